// The value of a dataset field or of an expression: a small tagged union that is cheap to
// copy and never allocates. Text is UTF-8 and borrowed: a field's text points into its
// dataset's storage (valid while the dataset stays loaded and unsorted), an expression's text
// into storage owned by the evaluation that produced it. Copy the text out to keep it longer.
//
// The kind keeps what the display text of a value depends on: a money amount prints with the
// currency string, a date without its time, a time without its date.
#ifndef TOLMREPORTS_ENGINE_VALUE_H_
#define TOLMREPORTS_ENGINE_VALUE_H_

#include <cstdint>
#include <string_view>

namespace tolmreports::engine {

enum class ValueKind : std::uint8_t {
  kNull,
  kBoolean,
  kInteger,   // every integer width of a packet
  kFloat,     // r4, r8, fixed, fixedFMT
  kCurrency,  // r8 with SUBTYPE "Money"
  kDate,      // date: days since 30/12/1899, no fraction
  kTime,      // time: the fraction of a day
  kDateTime,  // dateTime, SQLdateTime, SQLdateTimeOffset: days since 30/12/1899 with the time as fraction
  kText,      // string, string.uni, memos
  kBlob,      // other bin.hex fields: kept, never printed
};

class Value {
 public:
  constexpr Value() : kind_(ValueKind::kNull), integer_(0) {}

  static constexpr Value Null() { return Value(); }
  static constexpr Value Boolean(bool b) {
    Value v(ValueKind::kBoolean);
    v.boolean_ = b;
    return v;
  }
  static constexpr Value Integer(std::int64_t i) {
    Value v(ValueKind::kInteger);
    v.integer_ = i;
    return v;
  }
  // kind is one of kFloat, kCurrency, kDate, kTime, kDateTime.
  static constexpr Value Number(double d, ValueKind kind = ValueKind::kFloat) {
    Value v(kind);
    v.number_ = d;
    return v;
  }
  static constexpr Value Text(std::string_view s) {
    Value v(ValueKind::kText);
    v.text_ = s.data();
    v.size_ = s.size();
    return v;
  }
  static constexpr Value Blob(std::string_view bytes) {
    Value v(ValueKind::kBlob);
    v.text_ = bytes.data();
    v.size_ = bytes.size();
    return v;
  }

  constexpr ValueKind kind() const { return kind_; }
  constexpr bool is_null() const { return kind_ == ValueKind::kNull; }
  constexpr bool is_text() const { return kind_ == ValueKind::kText; }
  // kFloat, kCurrency and the three date-time kinds.
  constexpr bool is_number() const {
    return kind_ == ValueKind::kFloat || kind_ == ValueKind::kCurrency || kind_ == ValueKind::kDate ||
           kind_ == ValueKind::kTime || kind_ == ValueKind::kDateTime;
  }
  constexpr bool is_date_time() const {
    return kind_ == ValueKind::kDate || kind_ == ValueKind::kTime || kind_ == ValueKind::kDateTime;
  }

  // REQUIRES: the accessor matches the kind (boolean() for kBoolean, integer() for kInteger,
  // number() for is_number(), text() for kText and kBlob).
  constexpr bool boolean() const { return boolean_; }
  constexpr std::int64_t integer() const { return integer_; }
  constexpr double number() const { return number_; }
  constexpr std::string_view text() const { return std::string_view(text_, size_); }

 private:
  explicit constexpr Value(ValueKind kind) : kind_(kind), integer_(0) {}

  ValueKind kind_;
  std::uint32_t size_ = 0;
  union {
    bool boolean_;
    std::int64_t integer_;
    double number_;
    const char* text_;
  };
};

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_VALUE_H_
