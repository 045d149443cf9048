// Number, money and date-time formatting as the platform's Format, FormatDateTime and
// FloatToStr print, and the display formats of text objects built on them.
//
// Numbers are formatted from their decimal digits, not from the binary double: a value is
// first written with 15 significant digits, as the platform does, and only those digits are
// rounded to the precision asked for. So a sum that carries binary error (12.4999999999999996)
// reads as 12.5 and still rounds up, and 0.125 rounds to 0,13.
#include "engine/display_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/errors.h"

namespace tolmreports::engine {
namespace {

// Turns numbers, money and date-times into text, and text back into numbers, using the separators,
// names and patterns of the RegionalSettings passed in. FormatNumber scans a pattern and hands a
// specifier to AppendConversion; a double then becomes decimal digits in ToDecimal, is rounded
// there and laid out by the fixed, scientific, general or money writer. FormatDateTime decodes the
// day number into calendar fields before AppendDateTime walks the pattern, calling itself for
// patterns the settings hold. ApplyDisplayFormat sits on top and picks a route from the kinds of
// format and value. The writers append to an Output owned by the caller, and unusable input raises
// FormatError.
constexpr int kSignificantDigits = 15;  // what the platform keeps of a double
constexpr int kMaxDigitsAsked = 18;     // precision clamp for e, f, n, m
constexpr int kMaxWidth = 4096;         // a larger width or precision is a malformed format
constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::int64_t kFirstDay = -693593;  // 01/01/0001
constexpr std::int64_t kLastDay = 2958465;   // 31/12/9999
constexpr std::int64_t kUnixEpochDay = 25569;  // 01/01/1970

// Works on ASCII letters alone, independent of the locale, so the bytes of a multi-byte UTF-8
// character pass through unchanged.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so widths are measured in
// characters: "añ" is three bytes but counts as 2.
size_t CountCodePoints(const char* s, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// Builds a text in a buffer on the stack, moving to the heap only when it outgrows it, so
// that a formatted value costs at most the one allocation of the returned string.
class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Append(std::string_view s) {
    // Once the text has spilled, the stack buffer is out of use and later appends go to the heap
    // string, even if Truncate has made the text short again.
    if (s.empty()) return;  // an empty view may have no data at all, which memcpy must not see
    if (!spilled_ && size_ + s.size() <= kCapacity) {
      std::memcpy(buffer_ + size_, s.data(), s.size());
      size_ += s.size();
      return;
    }
    Spill();
    heap_.append(s);
  }
  void Push(char c) {
    if (!spilled_ && size_ < kCapacity) {
      buffer_[size_++] = c;
      return;
    }
    Spill();
    heap_.push_back(c);
  }
  void AppendBlanks(size_t count) {
    for (size_t i = 0; i < count; ++i) Push(' ');
  }
  // Opens a gap in the middle of the text, which is how FormatNumber right-justifies a field after
  // writing it. `at` must not lie past the end.
  void InsertBlanks(size_t at, size_t count) {
    if (!spilled_ && size_ + count <= kCapacity) {
      // The tail and its new place can overlap, so this has to be memmove.
      std::memmove(buffer_ + at + count, buffer_ + at, size_ - at);
      std::memset(buffer_ + at, ' ', count);
      size_ += count;
      return;
    }
    Spill();
    heap_.insert(at, count, ' ');
  }
  // Keeps the first `size` bytes.
  void Truncate(size_t size) {
    // `size` must not exceed the current size; a larger one would expose bytes that were not
    // written.
    if (spilled_) {
      heap_.resize(size);
    } else {
      size_ = size;
    }
  }
  size_t size() const { return spilled_ ? heap_.size() : size_; }
  // The pointer changes when the text spills to the heap, so callers keep offsets across appends
  // rather than pointers.
  const char* data() const { return spilled_ ? heap_.data() : buffer_; }
  std::string_view view() const { return std::string_view(data(), size()); }
  // Moves the heap string out, so this must be the last use of the object.
  std::string Take() { return spilled_ ? std::move(heap_) : std::string(buffer_, size_); }

 private:
  static constexpr size_t kCapacity = 200;

  // Copies the stack bytes over once; later calls return at the flag, since copying again would
  // overwrite what the heap string has gained.
  void Spill() {
    if (spilled_) return;
    heap_.assign(buffer_, size_);
    spilled_ = true;
  }

  char buffer_[kCapacity];
  size_t size_ = 0;
  std::string heap_;
  bool spilled_ = false;
};

void AppendUnsigned(Output& out, std::uint64_t v, int min_digits = 1) {
  char buf[24];
  // In 32 bits where the value fits them: a 32-bit system divides 64-bit numbers in calls.
  auto [end, ec] = v <= 0xFFFFFFFFu ? std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(v))
                                    : std::to_chars(buf, buf + sizeof buf, v);
  for (int n = static_cast<int>(end - buf); n < min_digits; ++n) out.Push('0');
  out.Append(std::string_view(buf, static_cast<size_t>(end - buf)));
}

void AppendSigned(Output& out, std::int64_t v, int min_digits = 1) {
  std::uint64_t magnitude = static_cast<std::uint64_t>(v);
  if (v < 0) {
    out.Push('-');
    // Negating in unsigned arithmetic also works for the lowest int64, whose magnitude
    // 9223372036854775808 has no signed counterpart. The padding counts digits and not the sign,
    // so -5 with 3 gives -005.
    magnitude = ~magnitude + 1;
  }
  AppendUnsigned(out, magnitude, min_digits);
}

// ---------------------------------------------------------------------------------------
// Decimal digits of a double.

// value = 0.d1 d2 ... d[count] x 10^point; count 0 is zero. No trailing zero digits.
struct Decimal {
  // One place more than the significant digits, because ToDecimal stores a 16th digit here to
  // round by. Places from `count` on hold no meaningful data.
  char digits[kSignificantDigits + 1];
  int count = 0;
  int point = 0;
  bool negative = false;

  // Reads as '0' on both sides of the stored digits, which lets the writers pad without special
  // cases: 0.05 is digit 5 with point -1, so Digit(-1) supplies the zero after the separator.
  char Digit(int i) const { return (i >= 0 && i < count) ? digits[i] : '0'; }
  bool IsZero() const { return count == 0; }
};

void TrimZeros(Decimal& d) {
  while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
  // Zero has a single form, count 0 and point 0, whatever its magnitude was before rounding. The
  // sign flag is left alone, so writers test IsZero before printing a minus.
  if (d.count == 0) d.point = 0;
}

// Keeps the first `keep` digits, rounding the rest half away from zero.
void RoundToDigits(Decimal& d, int keep) {
  // Nothing to drop. The missing places are not filled in here; Digit supplies their zeros when
  // the number is written.
  if (keep >= d.count) return;
  // The first digit lies at least one place below the rounding digit, so the value is under a
  // tenth of the last kept unit and becomes zero: 0.06 to no decimals has point -1 and keep -1.
  if (keep < 0) {
    d.count = 0;
    d.point = 0;
    return;
  }
  // With keep 0 this looks at the first digit, which decides between zero and one unit: 0.6 to no
  // decimals has point 0, the digit 6 rounds up, and the carry branch below makes it 1.
  const bool up = d.digits[keep] >= '5';
  d.count = keep;
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') --i;
    // The carry ran off the front, so the number becomes a single 1 one place higher: 9.96 to one
    // decimal keeps "99", rounds up and ends as digit 1 with point 2, which is 10.0.
    if (i < 0) {
      d.digits[0] = '1';
      d.count = 1;
      d.point += 1;
      return;
    }
    d.digits[i]++;
    // The nines after the raised digit have become zeros, and cutting them here keeps the rule
    // that no trailing zeros are stored.
    d.count = i + 1;
  }
  // Needed when rounding down uncovers a zero: 1.04 kept to two digits leaves "10", which has to
  // become "1".
  TrimZeros(d);
}

// Reads to_chars' scientific form ("1.2345e+03", "5e-07") into digits (at most `max_digits`
// of them, the rest dropped), count and point.
void ReadScientific(const char* p, const char* end, Decimal& d, char* digits, int max_digits, int& count) {
  // Digits and count are separate parameters because ToDecimal also reads into a 17-digit array
  // that does not fit in Decimal; `d` itself receives just the point.
  count = 0;
  while (p < end && *p != 'e') {
    if (*p != '.' && count < max_digits) digits[count++] = *p;
    ++p;
  }
  int exponent = 0;
  // from_chars takes a '-' but no '+', so a plus is stepped over first.
  if (p < end) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  // The scientific form has one digit before the dot while Decimal has none, hence the extra 1:
  // 1.2345e+03 gives digits 12345 and point 4, and 5e-07 gives point -6.
  d.point = exponent + 1;
}

// The value's 15 significant digits, correctly rounded from the exact binary value.
// REQUIRES: value is finite.
Decimal ToDecimal(double value) {
  Decimal d;
  d.negative = std::signbit(value);
  value = std::fabs(value);
  if (value == 0) return d;
  // The shortest digits that read back as the value are about twice as fast to get as a
  // fixed number of them, and round to the same 15 digits unless they lie close to a
  // rounding midpoint of the 15th digit: with 16 or 17 digits, the 16th between 3 and 6.
  // (The shortest digits lie within half a unit in the last place of the value, which is
  // under 1.2 units of the 16th digit.) Only then are the 15 digits asked for directly, and
  // for subnormal values, whose last place is coarser.
  char buf[40];
  auto exact = [&] {
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, kSignificantDigits - 1);
    ReadScientific(buf, r.ptr, d, d.digits, kSignificantDigits, d.count);
    TrimZeros(d);
    return d;
  };
  if (value < std::numeric_limits<double>::min()) return exact();
  // Amounts and counts, the usual values, are whole numbers of hundredths: when the value is
  // the double nearest to n/100 with n under 10^15, n/100 lies within half a unit in its last
  // place, far closer than half a step of the 15th digit, so n's digits are the 15 rounded
  // ones, got without to_chars.
  if (value < 1e13) {
    // The nearest whole number of hundredths (a tie either way: the test below takes only
    // an n that gives the value back), in 32 bits where it fits them: a 32-bit system
    // converts 64-bit numbers, and rounds by the current mode, in calls.
    const double scaled = value * 100 + 0.5;
    const long long n = scaled < 2147483647.0 ? static_cast<long long>(static_cast<std::int32_t>(scaled))
                                              : static_cast<long long>(scaled);
    if (n > 0 && (n <= 0x7FFFFFFF ? static_cast<double>(static_cast<std::int32_t>(n)) : static_cast<double>(n)) / 100 == value) {
      char reversed[kSignificantDigits];
      int length = 0;
      // In 32 bits where the value fits them (most amounts): a 32-bit system divides 64-bit
      // numbers in calls.
      long long rest = n;
      for (; rest > 0xFFFFFFFFll; rest /= 10) reversed[length++] = static_cast<char>('0' + rest % 10);
      for (auto small = static_cast<std::uint32_t>(rest); small > 0; small /= 10) {
        reversed[length++] = static_cast<char>('0' + small % 10);
      }
      for (int i = 0; i < length; ++i) d.digits[i] = reversed[length - 1 - i];
      d.count = length;
      d.point = length - 2;
      TrimZeros(d);
      return d;
    }
  }
  char shortest[17];
  int shortest_count = 0;
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  ReadScientific(buf, end, d, shortest, 17, shortest_count);
  if (shortest_count > kSignificantDigits && shortest[kSignificantDigits] >= '3' &&
      shortest[kSignificantDigits] <= '6') {
    return exact();
  }
  // d.digits holds one digit more than the 15, for this rounding.
  d.count = std::min(shortest_count, kSignificantDigits + 1);
  std::memcpy(d.digits, shortest, static_cast<size_t>(d.count));
  RoundToDigits(d, kSignificantDigits);
  TrimZeros(d);
  return d;
}

void RoundToDecimals(Decimal& d, int decimals) {
  if (d.IsZero()) return;
  // The digits before the separator number `point`, so the count to keep is point plus decimals.
  // For 1234.567 and 2 decimals that is 6 digits; for 0.00567 it is 0, and the leading 5 rounds up
  // to 0.01.
  RoundToDigits(d, d.point + decimals);
}

// Call this after rounding, so that -0.004 at two decimals prints as 0.00 without a minus.
void AppendSign(Output& out, const Decimal& d) {
  if (d.negative && !d.IsZero()) out.Push('-');
}

// "ddd.ddd" without sign; thousands separators when `thousands` is not empty.
void AppendFixedDigits(Output& out, const Decimal& d, int decimals, std::string_view thousands,
                       std::string_view decimal_separator) {
  if (d.point <= 0) {
    out.Push('0');
  } else {
    for (int i = 0; i < d.point; ++i) {
      // A separator goes before a digit when the integer digits still to write, this one included,
      // are a multiple of three: for 1234567 that holds at positions 1 and 4, giving 1 234 567
      // with a blank as separator.
      if (i > 0 && !thousands.empty() && (d.point - i) % 3 == 0) out.Append(thousands);
      out.Push(d.Digit(i));
    }
  }
  if (decimals > 0) {
    out.Append(decimal_separator);
    // With a negative point the first indexes are negative too and read as zeros, so 0.05 prints
    // its leading zero decimal without a separate case.
    for (int j = 0; j < decimals; ++j) out.Push(d.Digit(d.point + j));
  }
}

void AppendExponentDigits(Output& out, int exponent, int min_digits, bool plus_sign) {
  if (exponent < 0) {
    out.Push('-');
  } else if (plus_sign) {
    out.Push('+');
  }
  AppendUnsigned(out, static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent), min_digits);
}

// The general format of a value already rounded to `precision` significant digits: fixed
// when the integer digits fit the precision and the value is at least 0.00001, else
// scientific with at least `exponent_digits` exponent digits and no '+'.
void AppendGeneral(Output& out, const Decimal& d, int precision, int exponent_digits,
                   std::string_view decimal_separator) {
  if (d.IsZero()) {
    out.Push('0');
    return;
  }
  AppendSign(out, d);
  // Point -4 is 0.00001, the smallest magnitude written fixed; 0.000001 becomes 1E-6. At the other
  // end, with precision 15, 123456789012345 stays fixed and 1E15 has point 16.
  if (d.point <= precision && d.point >= -4) {
    // Prints just the decimals that are stored, so no trailing zeros appear; when the integer part
    // uses up the digits there are none, and the separator is left out as well.
    AppendFixedDigits(out, d, d.count > d.point ? d.count - d.point : 0, {}, decimal_separator);
    return;
  }
  out.Push(d.digits[0]);
  if (d.count > 1) {
    out.Append(decimal_separator);
    out.Append(std::string_view(d.digits + 1, static_cast<size_t>(d.count - 1)));
  }
  out.Push('E');
  AppendExponentDigits(out, d.point - 1, exponent_digits, false);
}

// "INF", "-INF", "NAN"; false for a finite value.
bool AppendNonFinite(Output& out, double value) {
  // Must run before ToDecimal, which requires a finite value.
  if (std::isnan(value)) {
    out.Append("NAN");
    return true;
  }
  if (std::isinf(value)) {
    out.Append(value < 0 ? "-INF" : "INF");
    return true;
  }
  return false;
}

enum class Grouping { kNone, kThousands };

// f and n. A value with more integer digits than the platform keeps prints in the general
// format, as the platform's fixed format does.
void AppendFixed(Output& out, double value, int decimals, Grouping grouping, const RegionalSettings& rs) {
  if (AppendNonFinite(out, value)) return;
  Decimal d = ToDecimal(value);
  // Checked before rounding, on the 15-digit form. Beyond this the lower integer digits would be
  // invented zeros, so 1E15 prints as such instead of as a 1 and fifteen zeros.
  if (d.point > kSignificantDigits) {
    AppendGeneral(out, d, kSignificantDigits, 0, rs.decimal_separator);
    return;
  }
  RoundToDecimals(d, decimals);
  AppendSign(out, d);
  AppendFixedDigits(out, d, decimals,
                    grouping == Grouping::kThousands ? std::string_view(rs.thousand_separator) : std::string_view(),
                    rs.decimal_separator);
}

void AppendScientific(Output& out, double value, int precision, const RegionalSettings& rs) {
  if (AppendNonFinite(out, value)) return;
  Decimal d = ToDecimal(value);
  // Here precision counts the significant digits, the one before the separator included: 1234.5
  // with precision 3 prints 1.23E+003, with the regional separator in place of the dot.
  RoundToDigits(d, precision);
  AppendSign(out, d);
  out.Push(d.IsZero() ? '0' : d.digits[0]);
  if (precision > 1) {
    out.Append(rs.decimal_separator);
    for (int i = 1; i < precision; ++i) out.Push(d.Digit(i));
  }
  out.Push('E');
  // The exponent is one less than the point. Zero has point 0 and would otherwise show -1, so it
  // is given exponent 0.
  AppendExponentDigits(out, d.IsZero() ? 0 : d.point - 1, 3, true);
}

void AppendGeneralValue(Output& out, double value, int precision, int exponent_digits,
                        const RegionalSettings& rs) {
  if (AppendNonFinite(out, value)) return;
  Decimal d = ToDecimal(value);
  // AppendGeneral chooses between fixed and scientific by the point, so rounding has to come
  // first: 99.96 at 3 digits becomes 100 and its point grows from 2 to 3.
  RoundToDigits(d, precision);
  AppendGeneral(out, d, precision, exponent_digits, rs.decimal_separator);
}

// Indexed by the currency format codes of the regional settings. In a shape, '$' stands for the
// currency string and '1' for the digits; other characters are copied as they are.
constexpr const char* kPositiveCurrency[] = {"$1", "1$", "$ 1", "1 $"};
constexpr const char* kNegativeCurrency[] = {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-",
                                             "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};

void AppendMoney(Output& out, double value, int decimals, const RegionalSettings& rs) {
  if (AppendNonFinite(out, value)) return;
  Decimal d = ToDecimal(value);
  Output number;
  if (d.point > kSignificantDigits) {
    d.negative = false;
    AppendGeneral(number, d, kSignificantDigits, 0, rs.decimal_separator);
  } else {
    RoundToDecimals(d, decimals);
    // Written without a sign, as the shape chosen below places the minus or the parentheses.
    AppendFixedDigits(number, d, decimals, rs.thousand_separator, rs.decimal_separator);
  }
  const bool negative = d.negative && !d.IsZero();
  const char* shape;
  if (negative) {
    int code = rs.negative_currency_format;
    // A code outside the table falls back to "-$1", and a positive one to "$1", so a bad setting
    // cannot index past the arrays.
    shape = kNegativeCurrency[(code >= 0 && code < 16) ? code : 1];
  } else {
    int code = rs.currency_format;
    shape = kPositiveCurrency[(code >= 0 && code < 4) ? code : 0];
  }
  // The walk is over the shape and not over the text produced, so a '$' or '1' inside the currency
  // string or the number is not substituted again. With shape "(1 $)", 12.50 and EUR the result is
  // (12.50 EUR).
  for (const char* p = shape; *p != '\0'; ++p) {
    if (*p == '$') {
      out.Append(rs.currency_string);
    } else if (*p == '1') {
      out.Append(number.view());
    } else {
      out.Push(*p);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Format.

[[noreturn]] void ThrowIncompatible(std::string_view format) {
  throw FormatError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

[[noreturn]] void ThrowMalformed(std::string_view format, std::string_view what) {
  throw FormatError("Format '" + std::string(format) + "' invalid or incompatible with argument: " +
                    std::string(what));
}

// Accepts a number of another kind if it has no fraction and fits: 1000.0 gives 1000, while 2.5,
// NaN and infinities give nullopt, which the integer conversions turn into an error.
std::optional<std::int64_t> IntegerOf(const Value& value) {
  if (value.kind() == ValueKind::kInteger) return value.integer();
  if (!value.is_number()) return std::nullopt;
  const double v = value.number();
  // 2^63 is exact as a double; every double below it in magnitude fits an int64.
  if (!std::isfinite(v) || std::trunc(v) != v || v < -9223372036854775808.0 || v >= 9223372036854775808.0) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(v);
}

std::optional<double> NumberOf(const Value& value) {
  // Integers beyond 2^53 may lose their last digits in this conversion, which matters little as 15
  // digits are kept afterwards.
  if (value.kind() == ValueKind::kInteger) return static_cast<double>(value.integer());
  if (value.is_number()) return value.number();
  return std::nullopt;
}

// Reads decimal digits at `i`; nullopt when there are none. Throws for a number past
// kMaxWidth.
std::optional<int> ReadCount(std::string_view format, size_t& i) {
  if (i >= format.size() || format[i] < '0' || format[i] > '9') return std::nullopt;
  int n = 0;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    n = n * 10 + (format[i] - '0');
    // Checked after each digit, so `n` stays small enough that the multiplication cannot overflow
    // however long the run of digits is.
    if (n > kMaxWidth) ThrowMalformed(format, "width or precision above " + std::to_string(kMaxWidth));
    ++i;
  }
  return n;
}

// The integer conversions and 's' finish in the first switch; the floating ones leave it and share
// the number check. FormatNumber has already lowercased and validated `conversion`. `format` is
// passed for the error text.
void AppendConversion(Output& out, std::string_view format, char conversion, std::optional<int> precision,
                      const Value& value, const RegionalSettings& rs) {
  switch (conversion) {
    case 'd':
    case 'u':
    case 'x': {
      std::optional<std::int64_t> integer = IntegerOf(value);
      if (!integer) ThrowIncompatible(format);
      const int min_digits = precision.value_or(1);
      if (conversion == 'd') {
        AppendSigned(out, *integer, min_digits);
        return;
      }
      // Negative numbers print as their two's complement bits under 'u' and 'x': -1 in 'x' is
      // sixteen F digits.
      const auto bits = static_cast<std::uint64_t>(*integer);
      if (conversion == 'u') {
        AppendUnsigned(out, bits, min_digits);
        return;
      }
      char buf[20];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, bits, 16);
      for (int n = static_cast<int>(end - buf); n < min_digits; ++n) out.Push('0');
      for (char* p = buf; p < end; ++p) out.Push(AsciiUpper(*p));
      return;
    }
    case 's': {
      // Text already in the output must not count towards the precision, so the cut starts from
      // here.
      const size_t start = out.size();
      if (value.is_text()) {
        out.Append(value.text());
      } else {
        out.Append(DisplayText(value, rs));
      }
      if (precision) {
        // Cut after `precision` characters.
        size_t chars = 0;
        for (size_t i = start; i < out.size(); ++i) {
          // The counter advances on lead bytes alone, because the mask test comes first. The cut
          // falls on the lead byte after the last character kept, so a character is not split:
          // "añb" with precision 2 stops at b and leaves "añ".
          if ((static_cast<unsigned char>(out.data()[i]) & 0xC0) != 0x80 && chars++ == static_cast<size_t>(*precision)) {
            out.Truncate(i);
            break;
          }
        }
      }
      return;
    }
    default:
      break;
  }
  std::optional<double> number = NumberOf(value);
  if (!number) ThrowIncompatible(format);
  switch (conversion) {
    case 'f':
      AppendFixed(out, *number, std::min(precision.value_or(2), kMaxDigitsAsked), Grouping::kNone, rs);
      return;
    case 'n':
      AppendFixed(out, *number, std::min(precision.value_or(2), kMaxDigitsAsked), Grouping::kThousands, rs);
      return;
    case 'm':
      AppendMoney(out, *number, std::min(precision.value_or(rs.currency_decimals), kMaxDigitsAsked), rs);
      return;
    case 'e':
      // Precision 0 is raised to 1, since one digit is printed in any case. Asking for more than
      // 15 digits adds zeros here.
      AppendScientific(out, *number, std::clamp(precision.value_or(15), 1, kMaxDigitsAsked), rs);
      return;
    case 'g':
      AppendGeneralValue(out, *number, std::clamp(precision.value_or(15), 1, kSignificantDigits), 3, rs);
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------------------
// Dates.

// Days since 01/01/1970 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, so a leap day falls at the end of its year and January and
  // February belong to the year before.
  y -= m <= 2;
  // Rounds down for negative years as well; a plain division would round towards zero and make the
  // year of the era negative. An era is 400 years, or 146097 days.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // (153 * m + 2) / 5 gives the days before month m counted from March: 0, 31 and 61 for March,
  // April and May.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The last constant moves the origin from 01/03/0000 to 01/01/1970. For 01/01/1970 the era is 4,
  // the year in it 369 and the day of the year 306, so 584388 + 135080 - 719468 is 0.
  return era * 146097 + doe - 719468;
}

// REQUIRES: z within the years 1 to 10000, so that 32-bit arithmetic (faster to divide)
// holds every intermediate.
void CivilFromDays(std::int32_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int32_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int32_t doe = z - era * 146097;
  // Takes the leap days out of the day count before dividing by 365; the term for 146096 covers
  // the last day of the era, which would otherwise count as a 401st year.
  const std::int32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int32_t mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // January and February were counted with the previous March-based year, so they get the 1 back.
  // This undoes the first step of DaysFromCivil.
  year = yoe + era * 400 + (month <= 2);
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `m` must be 1 to 12, as it indexes the table; EncodeDateTime tests the month first for this
  // reason.
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Writes the shortest form for error messages, independent of the regional settings. It also copes
// with NaN and infinity, which the callers can be rejecting.
std::string DateTimeText(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

bool MatchesIgnoreCase(std::string_view s, size_t at, std::string_view word) {
  // `at` must not exceed the size, or the unsigned subtraction wraps. `word` has to be in lower
  // case, because just the text is folded. It matches a prefix, so callers that need a whole match
  // compare sizes too.
  if (s.size() - at < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (AsciiLower(s[at + k]) != word[k]) return false;
  }
  return true;
}

// Whether an am/pm marker follows `from` before the next hour field, outside quotes.
bool TwelveHourClock(std::string_view p, size_t from) {
  for (size_t j = from; j < p.size(); ++j) {
    const char c = p[j];
    if (c == '"' || c == '\'') {
      // Jumps to the closing quote, so that letters in quoted text are not taken for fields or
      // markers. An unclosed quote swallows the rest, as it does in AppendDateTime.
      j = p.find(c, j + 1);
      if (j == std::string_view::npos) return false;
      continue;
    }
    const char u = AsciiUpper(c);
    // The marker belongs to the nearest hour field before it: in "hh hh am/pm" the first hour
    // prints in 24-hour form and the second in 12-hour form.
    if (u == 'H') return false;
    if (u == 'A' && (MatchesIgnoreCase(p, j, "am/pm") || MatchesIgnoreCase(p, j, "a/p") ||
                     MatchesIgnoreCase(p, j, "ampm"))) {
      return true;
    }
  }
  return false;
}

// Length of the run of one letter in either case, so "Dd" counts as 2. `i` must be within the
// pattern.
size_t RunLength(std::string_view p, size_t i) {
  const char u = AsciiUpper(p[i]);
  size_t j = i + 1;
  while (j < p.size() && AsciiUpper(p[j]) == u) ++j;
  return j - i;
}

// The formats that the regional settings hold are patterns themselves; they expand only
// this deep, so that a format naming itself ("ddddd" in the short date) cannot recurse.
constexpr int kMaxNesting = 2;

void AppendDateTime(Output& out, std::string_view p, const CivilDateTime& t, const RegionalSettings& rs,
                    int depth) {
  // A pattern given by the caller runs at depth 0 and one from the settings at depth 1; a
  // reference inside the latter reaches depth 2 and prints nothing.
  if (depth >= kMaxNesting) return;
  const bool has_time = t.hour != 0 || t.minute != 0 || t.second != 0 || t.millisecond != 0;
  // Set by an hour field and cleared by the next date or time field; separators, quoted text and
  // am/pm leave it as it is. That makes "mm" the minute in "hh:mm" but the month in "dd/mm".
  bool after_hour = false;
  size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    switch (AsciiUpper(c)) {
      case '"':
      case '\'': {
        size_t end = p.find(c, i + 1);
        // Without a closing quote the rest of the pattern is literal text, and the index then
        // passes the end and stops the loop.
        if (end == std::string_view::npos) end = p.size();
        out.Append(p.substr(i + 1, end - i - 1));
        i = end + 1;
        break;
      }
      case '/':
        out.Append(rs.date_separator);
        ++i;
        break;
      case ':':
        out.Append(rs.time_separator);
        ++i;
        break;
      case 'C':
        AppendDateTime(out, rs.short_date_format, t, rs, depth + 1);
        // At exactly midnight the time is left out and just the date prints.
        if (has_time) {
          out.Push(' ');
          AppendDateTime(out, rs.long_time_format, t, rs, depth + 1);
        }
        after_hour = false;
        ++i;
        break;
      case 'D': {
        // Longer runs split: seven d's print the long date and then the day number. The months,
        // hours and the other capped fields split in the same way.
        const size_t n = std::min<size_t>(RunLength(p, i), 6);
        switch (n) {
          case 1: AppendUnsigned(out, t.day); break;
          case 2: AppendUnsigned(out, t.day, 2); break;
          case 3: out.Append(rs.short_day_names[t.day_of_week]); break;
          case 4: out.Append(rs.day_names[t.day_of_week]); break;
          case 5: AppendDateTime(out, rs.short_date_format, t, rs, depth + 1); break;
          default: AppendDateTime(out, rs.long_date_format, t, rs, depth + 1); break;
        }
        after_hour = false;
        i += n;
        break;
      }
      case 'M': {
        const size_t n = std::min<size_t>(RunLength(p, i), 4);
        // Three or four letters mean the month name even after an hour.
        if (after_hour && n <= 2) {
          AppendUnsigned(out, t.minute, static_cast<int>(n));
        } else if (n <= 2) {
          AppendUnsigned(out, t.month, static_cast<int>(n));
        } else {
          out.Append(n == 3 ? rs.short_month_names[t.month - 1] : rs.month_names[t.month - 1]);
        }
        after_hour = false;
        i += n;
        break;
      }
      case 'Y': {
        // The run is not capped, so the whole of it is one field: one or two letters give two
        // digits (2005 prints 05), more give four.
        const size_t n = RunLength(p, i);
        if (n <= 2) {
          AppendUnsigned(out, t.year % 100, 2);
        } else {
          AppendUnsigned(out, t.year, 4);
        }
        after_hour = false;
        i += n;
        break;
      }
      case 'H': {
        const size_t n = std::min<size_t>(RunLength(p, i), 2);
        int hour = t.hour;
        // Decided for this field by looking ahead, before the hour is written. Hours 0 and 12 both
        // become 12, and 13 becomes 1.
        if (TwelveHourClock(p, i + n)) {
          hour %= 12;
          if (hour == 0) hour = 12;
        }
        AppendUnsigned(out, hour, static_cast<int>(n));
        after_hour = true;
        i += n;
        break;
      }
      case 'N':
      case 'S': {
        const size_t n = std::min<size_t>(RunLength(p, i), 2);
        AppendUnsigned(out, AsciiUpper(c) == 'N' ? t.minute : t.second, static_cast<int>(n));
        after_hour = false;
        i += n;
        break;
      }
      case 'Z': {
        const size_t n = std::min<size_t>(RunLength(p, i), 3);
        // A single z prints the bare number and a longer run pads to three digits, so 7 ms is 7 or
        // 007.
        AppendUnsigned(out, t.millisecond, n == 1 ? 1 : 3);
        after_hour = false;
        i += n;
        break;
      }
      case 'T': {
        const size_t n = std::min<size_t>(RunLength(p, i), 2);
        AppendDateTime(out, n == 1 ? rs.short_time_format : rs.long_time_format, t, rs, depth + 1);
        after_hour = false;
        i += n;
        break;
      }
      case 'A': {
        const bool morning = t.hour < 12;
        if (MatchesIgnoreCase(p, i, "am/pm")) {
          // The half is copied out of the pattern and keeps its case: at 15:00 "AM/PM" gives PM
          // and "am/pm" gives pm. The regional am and pm texts are used for "ampm" alone.
          out.Append(p.substr(morning ? i : i + 3, 2));
          i += 5;
        } else if (MatchesIgnoreCase(p, i, "a/p")) {
          out.Push(p[morning ? i : i + 2]);
          i += 3;
        } else if (MatchesIgnoreCase(p, i, "ampm")) {
          out.Append(morning ? rs.time_am : rs.time_pm);
          i += 4;
        } else {
          // An 'a' that begins no marker is ordinary text.
          out.Push(c);
          ++i;
        }
        break;
      }
      default:
        out.Push(c);
        ++i;
        break;
    }
  }
}

// The default text of a value, by its kind, when no format applies. Nulls and blobs print nothing,
// and date kinds can throw through DecodeDateTime.
void AppendDisplayText(Output& out, const Value& value, const RegionalSettings& rs) {
  switch (value.kind()) {
    case ValueKind::kNull:
    case ValueKind::kBlob:
      return;
    case ValueKind::kText:
      out.Append(value.text());
      return;
    case ValueKind::kBoolean:
      out.Append(value.boolean() ? "True" : "False");
      return;
    case ValueKind::kInteger:
      AppendSigned(out, value.integer());
      return;
    case ValueKind::kFloat:
      AppendGeneralValue(out, value.number(), kSignificantDigits, 0, rs);
      return;
    case ValueKind::kCurrency:
      AppendMoney(out, value.number(), rs.currency_decimals, rs);
      return;
    case ValueKind::kDate:
      // Starts at depth 1 because the pattern already comes from the settings, just as if "ddddd"
      // had named it. The "c" below starts at 0, since it has yet to expand into them.
      AppendDateTime(out, rs.short_date_format, DecodeDateTime(value.number()), rs, 1);
      return;
    case ValueKind::kTime:
      AppendDateTime(out, rs.long_time_format, DecodeDateTime(value.number()), rs, 1);
      return;
    case ValueKind::kDateTime:
      AppendDateTime(out, "c", DecodeDateTime(value.number()), rs, 0);
      return;
  }
}

}  // namespace

std::int64_t RoundHalfEven(double value) {
  // nearbyint follows the current rounding mode, which by default takes ties to the even
  // neighbour: 2.5 gives 2 and 3.5 gives 4.
  const double rounded = std::nearbyint(value);
  // 2^63 itself is refused, being one more than the largest int64, while -2^63 fits. Testing
  // before the cast matters, as casting a value out of range is undefined.
  if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0) {
    throw FormatError("Round: " + DateTimeText(value) + " is not within the range of a whole number");
  }
  return static_cast<std::int64_t>(rounded);
}

namespace {

// One specifier of a Format, read.
struct Specifier {
  char conversion = 0;  // lower case
  int width = 0;
  std::optional<int> precision;
  bool left_justify = false;
};

// Reads the specifier that begins after the '%' at `percent`, from `i` up to and including its
// conversion letter (leaving `i` after it), and throws as FormatNumber does for a malformed
// one or one that is not of the one value there is.
Specifier ReadSpecifier(std::string_view format, size_t percent, size_t& i, int& next_argument) {
  // A '*' takes its width or precision from an argument, and the one value there is
  // cannot be both that and the value formatted.
  if (format[i] == '*') ThrowIncompatible(format);
  int argument = next_argument;
  std::optional<int> count = ReadCount(format, i);
  if (count && i < format.size() && format[i] == ':') {
    argument = *count;
    ++i;
    count.reset();
  }
  Specifier spec;
  if (!count && i < format.size() && format[i] == '-') {
    spec.left_justify = true;
    ++i;
  }
  if (!count) {
    if (i < format.size() && format[i] == '*') ThrowIncompatible(format);
    count = ReadCount(format, i);
  }
  spec.width = count.value_or(0);
  if (i < format.size() && format[i] == '.') {
    ++i;
    if (i < format.size() && format[i] == '*') ThrowIncompatible(format);
    spec.precision = ReadCount(format, i).value_or(0);
  }
  if (i >= format.size()) ThrowMalformed(format, "the specifier at " + std::to_string(percent + 1) + " has no conversion");
  spec.conversion = AsciiLower(format[i]);
  if (std::string_view("dusxefgnm").find(spec.conversion) == std::string_view::npos) {
    size_t end = i + 1;
    while (end < format.size() && (static_cast<unsigned char>(format[end]) & 0xC0) == 0x80) ++end;
    ThrowMalformed(format, "'" + std::string(format.substr(i, end - i)) + "' is not a conversion");
  }
  ++i;
  if (argument != 0) ThrowIncompatible(format);  // there is one value, number 0
  next_argument = argument + 1;
  return spec;
}

// Appends `value` as the specifier prints it, padded to its width. `format` is the whole
// Format, for the errors.
void AppendSpecifier(Output& out, std::string_view format, const Specifier& spec, const Value& value,
                     const RegionalSettings& rs) {
  const size_t start = out.size();
  AppendConversion(out, format, spec.conversion, spec.precision, value, rs);
  const size_t chars = CountCodePoints(out.data() + start, out.size() - start);
  if (chars < static_cast<size_t>(spec.width)) {
    if (spec.left_justify) {
      out.AppendBlanks(spec.width - chars);
    } else {
      out.InsertBlanks(start, spec.width - chars);
    }
  }
}

// Reads a Format's literal text up to its next specifier into `out` ("%%" as '%'): returns
// whether there is a specifier, `i` then after its '%' at `percent`.
bool ReadLiteral(std::string_view format, size_t& i, size_t& percent, Output& out) {
  while (i < format.size()) {
    percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out.Append(format.substr(i));
      i = format.size();
      return false;
    }
    out.Append(format.substr(i, percent - i));
    i = percent + 1;
    if (i >= format.size()) ThrowMalformed(format, "'%' at the end");
    if (format[i] != '%') return true;
    out.Push('%');
    ++i;
  }
  return false;
}

}  // namespace

std::string FormatNumber(std::string_view format, const Value& value, const RegionalSettings& rs) {
  Output out;
  int next_argument = 0;
  size_t i = 0, percent = 0;
  while (ReadLiteral(format, i, percent, out)) {
    const Specifier spec = ReadSpecifier(format, percent, i, next_argument);
    AppendSpecifier(out, format, spec, value, rs);
  }
  return out.Take();
}

CivilDateTime DecodeDateTime(double date_time) {
  if (!(date_time > static_cast<double>(kFirstDay - 1) && date_time < static_cast<double>(kLastDay + 1))) {
    throw FormatError("Invalid date-time value " + DateTimeText(date_time) +
                      ": not a date of the years 1 to 9999");
  }
  // Truncated towards zero, as std::trunc does, by the conversion; a date without a time (the
  // usual value) has no milliseconds to round.
  auto day = static_cast<std::int32_t>(date_time);
  const double fraction = std::fabs(date_time - static_cast<double>(day));
  auto ms = fraction == 0 ? 0 : static_cast<std::int32_t>(std::llround(fraction * static_cast<double>(kMsPerDay)));
  if (ms >= kMsPerDay) {
    ms -= static_cast<std::int32_t>(kMsPerDay);
    day += 1;
  }
  CivilDateTime t;
  CivilFromDays(day - static_cast<std::int32_t>(kUnixEpochDay), t.year, t.month, t.day);
  // Day 0, 30/12/1899, was a Saturday.
  t.day_of_week = ((day % 7) + 13) % 7;
  t.hour = ms / 3'600'000;
  t.minute = ms / 60'000 % 60;
  t.second = ms / 1000 % 60;
  t.millisecond = ms % 1000;
  return t;
}

// The inverse of DecodeDateTime; a field out of range gives nullopt instead of rolling over into
// the next unit.
std::optional<double> EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                                     int millisecond) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999) {
    return std::nullopt;
  }
  const double days = static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochDay);
  const double time =
      static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / static_cast<double>(kMsPerDay);
  // Before day 0 the time is subtracted, so that its magnitude ends up in the fraction: 29/12/1899
  // 18:00 is day -1 and gives -1.75.
  return days < 0 ? days - time : days + time;
}

std::string FormatDateTime(std::string_view pattern, double date_time, const RegionalSettings& rs) {
  const CivilDateTime t = DecodeDateTime(date_time);
  Output out;
  // An empty pattern counts as "c", the short date followed by the time unless that is midnight.
  AppendDateTime(out, pattern.empty() ? std::string_view("c") : pattern, t, rs, 0);
  return out.Take();
}

std::string DisplayText(const Value& value, const RegionalSettings& rs) {
  Output out;
  AppendDisplayText(out, value, rs);
  return out.Take();
}

std::string FloatToStr(double value, const RegionalSettings& rs) {
  Output out;
  AppendGeneralValue(out, value, kSignificantDigits, 0, rs);
  return out.Take();
}

// Accepts blanks around the number, a sign, digits with the regional decimal separator and an
// exponent. Thousands separators, inner blanks and words such as "inf" give nullopt, as does a
// number that a double cannot hold.
std::optional<double> TextToFloat(std::string_view text, const RegionalSettings& rs) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // Rewritten in the C form ("-1234.5e-3") for from_chars, which takes no '+'.
  std::string c_form;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') c_form.push_back('-');
    ++i;
  }
  int mantissa_digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    c_form.push_back(text[i++]);
    ++mantissa_digits;
  }
  const std::string_view separator = rs.decimal_separator;
  // An empty separator would match at every position, so it is excluded and the text can then hold
  // whole digits only.
  if (!separator.empty() && text.substr(i, separator.size()) == separator) {
    c_form.push_back('.');
    i += separator.size();
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      c_form.push_back(text[i++]);
      ++mantissa_digits;
    }
  }
  // Counts digits on both sides of the separator, so "5," and ",5" pass with a comma as separator,
  // while a lone sign or separator does not.
  if (mantissa_digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    c_form.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      if (text[i] == '-') c_form.push_back('-');
      ++i;
    }
    int exponent_digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      c_form.push_back(text[i++]);
      ++exponent_digits;
    }
    if (exponent_digits == 0) return std::nullopt;
  }
  // Whatever is left over makes the whole text no number; a valid beginning is not enough.
  if (i != text.size()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(c_form.data(), c_form.data() + c_form.size(), value);
  if (ec != std::errc() || end != c_form.data() + c_form.size()) return std::nullopt;
  return value;
}

std::string ApplyDisplayFormat(const DisplayFormat& df, const Value& value, const RegionalSettings& rs) {
  return PreparedDisplayFormat::ApplyTo(df, nullptr, value, rs);
}

PreparedDisplayFormat::PreparedDisplayFormat(DisplayFormat format) : format_(std::move(format)) {
  if (format_.kind != DisplayFormat::Kind::kNumeric || format_.format.empty()) return;
  // A format that is malformed, or not of one specifier, is read for each value as it was,
  // so that it fails (or prints) just as it does there.
  try {
    const std::string_view f = format_.format;
    Output before, after;
    int next_argument = 0;
    size_t i = 0, percent = 0;
    if (!ReadLiteral(f, i, percent, before)) return;
    const Specifier spec = ReadSpecifier(f, percent, i, next_argument);
    if (ReadLiteral(f, i, percent, after)) return;
    before_ = before.Take();
    after_ = after.Take();
    conversion_ = spec.conversion;
    width_ = spec.width;
    precision_ = spec.precision;
    left_justify_ = spec.left_justify;
    single_ = true;
  } catch (const FormatError&) {
  }
}

std::string PreparedDisplayFormat::Apply(const Value& value, const RegionalSettings& rs) const {
  return ApplyTo(format_, this, value, rs);
}

std::string PreparedDisplayFormat::FormatSingle(const Value& value, const RegionalSettings& rs) const {
  Output out;
  out.Append(before_);
  Specifier spec;
  spec.conversion = conversion_;
  spec.width = width_;
  spec.precision = precision_;
  spec.left_justify = left_justify_;
  AppendSpecifier(out, format_.format, spec, value, rs);
  out.Append(after_);
  return out.Take();
}

std::string PreparedDisplayFormat::ApplyTo(const DisplayFormat& df, const PreparedDisplayFormat* prepared,
                                           const Value& value, const RegionalSettings& rs) {
  if (value.is_null() || value.kind() == ValueKind::kBlob) return {};
  if (df.kind == DisplayFormat::Kind::kText || df.format.empty()) return DisplayText(value, rs);

  // The value as the number a numeric or date-time format takes; nullopt for a text that
  // prints as it stands.
  Value number = value;
  if (value.kind() == ValueKind::kBoolean) {
    number = Value::Number(value.boolean() ? -1.0 : 0.0);
  } else if (value.is_text() && df.kind != DisplayFormat::Kind::kBoolean) {
    std::optional<double> read;
    if (df.kind == DisplayFormat::Kind::kNumeric) read = TextToFloat(value.text(), rs);
    if (!read) return std::string(value.text());
    number = Value::Number(*read);
  }

  switch (df.kind) {
    case DisplayFormat::Kind::kNumeric: {
      std::string out = prepared != nullptr && prepared->single_ ? prepared->FormatSingle(number, rs)
                                                                 : FormatNumber(df.format, number, rs);
      if (!df.decimal_separator.empty() && !rs.decimal_separator.empty() &&
          df.decimal_separator != rs.decimal_separator) {
        const size_t at = out.rfind(rs.decimal_separator);
        if (at != std::string::npos) out.replace(at, rs.decimal_separator.size(), df.decimal_separator);
      }
      return out;
    }
    case DisplayFormat::Kind::kDateTime:
      return FormatDateTime(df.format, number.kind() == ValueKind::kInteger ? static_cast<double>(number.integer())
                                                                            : number.number(),
                            rs);
    case DisplayFormat::Kind::kBoolean: {
      bool truth;
      if (value.kind() == ValueKind::kBoolean) {
        truth = value.boolean();
      } else if (value.kind() == ValueKind::kInteger) {
        truth = value.integer() != 0;
      } else if (value.is_number()) {
        truth = value.number() != 0;
      } else {
        const std::string_view t = value.text();
        if (t.size() == 4 && MatchesIgnoreCase(t, 0, "true")) {
          truth = true;
        } else if (t.size() == 5 && MatchesIgnoreCase(t, 0, "false")) {
          truth = false;
        } else {
          return std::string(t);
        }
      }
      const size_t comma = df.format.find(',');
      if (comma == std::string::npos) return truth ? df.format : std::string();
      return truth ? df.format.substr(comma + 1) : df.format.substr(0, comma);
    }
    case DisplayFormat::Kind::kText:
      break;
  }
  return DisplayText(value, rs);
}

}  // namespace tolmreports::engine
