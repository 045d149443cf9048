// Reading the configuration document with RapidJSON's SAX reader, and writing it back.
//
// The reader runs iteratively (kParseIterativeFlag), so no depth of nesting can exhaust the
// stack; numbers arrive as the text the document wrote (kParseNumbersAsStringsFlag), which a
// text field keeps digit for digit and a number field reads with long double precision.
// One table per class (ConfiguracaoFields::Visit) lists the fields in declaration order with
// their names; the reader finds a member's field in it and the writer walks it.
#include "exchange/configuracao.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <system_error>
#include <type_traits>

#include "engine/text.h"
#include "platform/decimal.h"

namespace tolmreports::exchange {

// Each Visit calls visit(field, property, member) for every field, in declaration order:
// `field` is the field's name without its leading "F" (what a member's name is matched
// against, and, with a lower-case first letter, what ToJsonString writes), `property` the
// property's name (what error messages name).
struct ConfiguracaoFields {
  template <class Self, class Visitor>
    requires std::same_as<std::remove_const_t<Self>, TConfiguracao>
  static void Visit(Self& c, Visitor&& visit) {
    visit("Printer", "printer", c.printer_);
    visit("Titulo", "titulo", c.titulo_);
    visit("Visualizar", "visualizar", c.visualizar_);
    visit("Zebrado", "zebrado", c.zebrado_);
    visit("Instituicao", "instituicao", c.instituicao_);
    visit("Filtros", "filtros", c.filtros_);
    visit("Orientacao", "orientacao", c.orientacao_);
    visit("Tracejarcolunas", "tracejarcolunas", c.tracejarcolunas_);
    visit("Campoobservacao", "campoobservacao", c.campoobservacao_);
    visit("Datasets", "datasets", c.datasets_);
    visit("Ordenacao", "ordenacao", c.ordenacao_);
    visit("SomarInteiros", "somarinteiros", c.somar_inteiros_);
    visit("Somarfloats", "somarfloats", c.somarfloats_);
    visit("Contarregistros", "contarregistros", c.contarregistros_);
    visit("campoid", "campoid", c.campoid_);
    visit("UserName", "username", c.user_name_);
    visit("FiltrosStr", "filtrosstr", c.filtros_str_);
  }

  template <class Self, class Visitor>
    requires std::same_as<std::remove_const_t<Self>, TDataSetsClass>
  static void Visit(Self& d, Visitor&& visit) {
    visit("Datasetname", "datasetname", d.datasetname_);
    visit("Campos", "campos", d.campos_);
  }

  template <class Self, class Visitor>
    requires std::same_as<std::remove_const_t<Self>, TCamposClass>
  static void Visit(Self& c, Visitor&& visit) {
    visit("Display", "display", c.display_);
    visit("FieldName", "fieldName", c.field_name_);
    visit("Width", "width", c.width_);
    visit("Fieldtype", "fieldtype", c.fieldtype_);
  }

  template <class Self, class Visitor>
    requires std::same_as<std::remove_const_t<Self>, TFiltrosClass>
  static void Visit(Self& f, Visitor&& visit) {
    visit("Valor", "valor", f.valor_);
    visit("Filtro", "filtro", f.filtro_);
  }

  template <class Self, class Visitor>
    requires std::same_as<std::remove_const_t<Self>, TOrdenacaoClass>
  static void Visit(Self& o, Visitor&& visit) {
    visit("DataSetName", "DataSetName", o.data_set_name_);
    visit("IndexFieldNames", "IndexFieldNames", o.index_field_names_);
  }
};

namespace {

constexpr char kNotAnObject[] = "The input value is not a valid Object";

// What a list's entries are called in messages ("datasets[2]: null is not a dataset object").
template <class T>
constexpr const char* EntryName() {
  if constexpr (std::is_same_v<T, TDataSetsClass>) return "dataset";
  if constexpr (std::is_same_v<T, TCamposClass>) return "field";
  if constexpr (std::is_same_v<T, TFiltrosClass>) return "filter";
  if constexpr (std::is_same_v<T, TOrdenacaoClass>) return "ordering";
}

std::string WithArticle(std::string_view noun) {
  return (noun.starts_with('o') ? "an " : "a ") + std::string(noun);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------------------------------
// Numbers

enum class NumberRead { kNumber, kNoNumber, kOutOfRange };

// The decimal exponent of the leading digit of whole.fraction × 10^±exponent; the exponent
// saturates, which keeps the sign right for any length of digits.
long long Magnitude(std::string_view whole, std::string_view fraction, std::string_view exponent,
                    bool exponent_negative) {
  long long position = 0;
  if (size_t k = whole.find_first_not_of('0'); k != std::string_view::npos) {
    position = static_cast<long long>(whole.size() - 1 - k);
  } else if (size_t f = fraction.find_first_not_of('0'); f != std::string_view::npos) {
    position = -static_cast<long long>(f + 1);
  }
  long long value = 0;
  for (char c : exponent) {
    value = value * 10 + (c - '0');
    if (value > 1'000'000'000) break;
  }
  return position + (exponent_negative ? -value : value);
}

// Reads a decimal number written with a point: blanks around it allowed, an optional sign,
// digits with an optional fraction (".5" and "5." count), an optional exponent. This is
// the whole of a JSON number's syntax and what a host writes into a string. A value too
// small for long double reads as 0; one too large is kOutOfRange.
NumberRead ReadDecimal(std::string_view s, long double& out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  size_t i = 0;
  const auto digits = [&] {
    const size_t start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    return s.substr(start, i - start);
  };
  const auto take_sign = [&] {
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) return s[i++] == '-';
    return false;
  };
  const bool negative = take_sign();
  const std::string_view whole = digits();
  std::string_view fraction;
  if (i < s.size() && s[i] == '.') {
    ++i;
    fraction = digits();
  }
  if (whole.empty() && fraction.empty()) return NumberRead::kNoNumber;
  std::string_view exponent;
  bool exponent_negative = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    exponent_negative = take_sign();
    exponent = digits();
    if (exponent.empty()) return NumberRead::kNoNumber;
  }
  if (i != s.size()) return NumberRead::kNoNumber;

  // from_chars takes no '+' and wants digits on both sides of the point; it is
  // independent of the process locale, whose decimal separator may be a comma.
  std::string normal;
  normal.reserve(s.size() + 4);
  if (negative) normal += '-';
  normal += whole.empty() ? std::string_view("0") : whole;
  normal += '.';
  normal += fraction.empty() ? std::string_view("0") : fraction;
  if (!exponent.empty()) {
    normal += exponent_negative ? "e-" : "e";
    normal += exponent;
  }
  long double value = 0;
  const auto [end, error] = platform::DecimalToLongDouble(normal.data(), normal.data() + normal.size(), value);
  if (error == std::errc() && end == normal.data() + normal.size()) {
    // The number fields hold extended precision, but what reads them (widths, type codes)
    // works in doubles: a value beyond a double's range would become infinite there.
    if (std::fabs(value) > std::numeric_limits<double>::max()) return NumberRead::kOutOfRange;
    out = value;
    return NumberRead::kNumber;
  }
  if (error == std::errc::result_out_of_range &&
      Magnitude(whole, fraction, exponent, exponent_negative) < 0) {
    out = 0;
    return NumberRead::kNumber;
  }
  return NumberRead::kOutOfRange;
}

// A JSON number is zero when its digits before the exponent are all zeros.
bool IsZeroNumber(std::string_view json_number) {
  for (char c : json_number) {
    if (c == 'e' || c == 'E') break;
    if (c >= '1' && c <= '9') return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// The fields, as the reader sees them

enum class FieldKind { kNone, kText, kBoolean, kNumber, kList };

struct Slot;

// An object being filled: where it is and how to find its fields by a member's name.
struct Target {
  void* object = nullptr;
  Slot (*find)(void* object, std::string_view member) = nullptr;
};

// A list field, whatever its entry class.
struct ListSlot {
  void* list = nullptr;
  void (*clear)(void* list) = nullptr;
  Target (*append)(void* list) = nullptr;  // a new empty entry at the end
  const char* entry_name = "";
};

// The field that a member names; kind kNone when it names none.
struct Slot {
  FieldKind kind = FieldKind::kNone;
  std::string_view property;
  std::string* text = nullptr;
  bool* boolean = nullptr;
  long double* number = nullptr;
  ListSlot list;
};

const char* KindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::kText: return "a text";
    case FieldKind::kBoolean: return "a Boolean";
    case FieldKind::kNumber: return "a number";
    default: return "a field";
  }
}

Slot NewSlot(FieldKind kind, std::string_view property) {
  Slot slot;
  slot.kind = kind;
  slot.property = property;
  return slot;
}

Slot MakeSlot(std::string_view property, std::string& field) {
  Slot slot = NewSlot(FieldKind::kText, property);
  slot.text = &field;
  return slot;
}

Slot MakeSlot(std::string_view property, bool& field) {
  Slot slot = NewSlot(FieldKind::kBoolean, property);
  slot.boolean = &field;
  return slot;
}

Slot MakeSlot(std::string_view property, long double& field) {
  Slot slot = NewSlot(FieldKind::kNumber, property);
  slot.number = &field;
  return slot;
}

template <class T>
Target MakeTarget(T& object);

template <class T>
Slot MakeSlot(std::string_view property, std::vector<std::unique_ptr<T>>& field) {
  using List = std::vector<std::unique_ptr<T>>;
  Slot slot = NewSlot(FieldKind::kList, property);
  slot.list.list = &field;
  slot.list.clear = [](void* list) { static_cast<List*>(list)->clear(); };
  slot.list.append = [](void* list) {
    List& entries = *static_cast<List*>(list);
    entries.push_back(std::make_unique<T>());
    return MakeTarget(*entries.back());
  };
  slot.list.entry_name = EntryName<T>();
  return slot;
}

template <class T>
Slot FindSlot(void* object, std::string_view member) {
  Slot slot;
  ConfiguracaoFields::Visit(*static_cast<T*>(object),
                            [&](std::string_view field, std::string_view property, auto& value) {
                              if (slot.kind == FieldKind::kNone &&
                                  EqualsIgnoringAsciiCase(member, field)) {
                                slot = MakeSlot(property, value);
                              }
                            });
  return slot;
}

template <class T>
Target MakeTarget(T& object) {
  return Target{&object, &FindSlot<T>};
}

// ---------------------------------------------------------------------------------------
// The reader

enum class ValueKind { kString, kNumber, kBoolean, kNull };

struct Scalar {
  ValueKind kind;
  std::string_view text;  // a string's value or a number's text
  bool boolean = false;
};

std::string Describe(const Scalar& value) {
  switch (value.kind) {
    case ValueKind::kString: return "the string " + text::Quote(value.text, "\"", "\"", 40);
    case ValueKind::kNumber: return "the number " + text::Quote(value.text, "", "", 40);
    case ValueKind::kBoolean: return value.boolean ? "the value true" : "the value false";
    case ValueKind::kNull: return "null";
  }
  return "";
}

// Fills one object from the SAX events of its document. Member errors are kept, not
// returned as a stop, so that the parser still checks the rest of the text: a text that
// is not JSON must fail as such whatever its members hold. Only a top level other than an
// object, or a string that is not UTF-8 (a lone surrogate of a \u escape), stops the parse.
class DocumentReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DocumentReader> {
 public:
  // `stream` and `numbers`: a document whose numbers were written as strings (see
  // QuoteNumbers); a string that ends at one of the offsets of `numbers` is a number.
  explicit DocumentReader(Target root, const rapidjson::MemoryStream* stream = nullptr,
                          const std::vector<size_t>* numbers = nullptr)
      : root_(root), stream_(stream), numbers_(numbers) {}

  bool Null() { return TakeScalar({ValueKind::kNull, {}}); }
  bool Bool(bool value) { return TakeScalar({ValueKind::kBoolean, {}, value}); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    return TakeScalar({ValueKind::kNumber, {text, length}});
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view value(text, length);
    if (IsQuotedNumber()) return TakeScalar({ValueKind::kNumber, value});
    if (!text::IsValidUtf8(value)) return Refuse();
    return TakeScalar({ValueKind::kString, value});
  }

  // Whether the string just read was a number of the document (see QuoteNumbers).
  bool IsQuotedNumber() {
    if (numbers_ == nullptr) return false;
    while (next_number_ < numbers_->size() && (*numbers_)[next_number_] < stream_->Tell()) ++next_number_;
    return next_number_ < numbers_->size() && (*numbers_)[next_number_] == stream_->Tell();
  }

  bool Key(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view name(text, length);
    if (!text::IsValidUtf8(name) || IsQuotedNumber()) return Refuse();
    if (Ignoring()) return true;
    Frame& frame = frames_.back();
    frame.pending = frame.target.find(frame.target.object, name);
    return true;
  }

  bool StartObject() {
    if (!started_) {
      started_ = true;
      frames_.push_back(ObjectFrame(root_, ""));
      return true;
    }
    if (Ignoring()) return Enter();
    Frame& frame = frames_.back();
    if (frame.is_list) {
      std::string path = ElementPath(frame);
      ++frame.elements;
      const Target entry = frame.list.append(frame.list.list);
      frames_.push_back(ObjectFrame(entry, std::move(path)));
      return true;
    }
    frame.pending = {};
    return Enter();  // an object for a field is ignored, with all it holds
  }

  bool StartArray() {
    if (!started_) return Refuse();
    if (Ignoring()) return Enter();
    Frame& frame = frames_.back();
    if (frame.is_list) {
      Fail(ElementPath(frame), "an array is not " + WithArticle(frame.list.entry_name) + " object");
      return true;
    }
    const Slot slot = std::exchange(frame.pending, {});
    if (slot.kind == FieldKind::kNone) return Enter();
    std::string path = MemberPath(frame, slot.property);
    if (slot.kind != FieldKind::kList) {
      Fail(path, std::string("an array cannot be read into ") + KindName(slot.kind));
      return true;
    }
    slot.list.clear(slot.list.list);  // a later list replaces an earlier one
    frames_.push_back(ListFrame(slot.list, std::move(path)));
    return true;
  }

  bool EndObject(rapidjson::SizeType) { return Leave(); }
  bool EndArray(rapidjson::SizeType) { return Leave(); }

  // Whether the text was refused: its top level is no object, or a string is not UTF-8.
  bool refused() const { return refused_; }
  // The first member error, in document order.
  const std::optional<std::string>& error() const { return error_; }

 private:
  struct Frame {
    Target target;            // an object frame: the object being filled
    ListSlot list;            // a list frame: the list being filled
    bool is_list = false;
    std::string path;         // "" for the document, "datasets[1]", "datasets[1].campos"
    size_t elements = 0;      // a list frame: the elements seen so far
    Slot pending;             // an object frame: the field that the last member names
  };

  static Frame ObjectFrame(Target target, std::string path) {
    Frame frame;
    frame.target = target;
    frame.path = std::move(path);
    return frame;
  }
  static Frame ListFrame(ListSlot list, std::string path) {
    Frame frame;
    frame.list = list;
    frame.is_list = true;
    frame.path = std::move(path);
    return frame;
  }

  static std::string MemberPath(const Frame& frame, std::string_view property) {
    return frame.path.empty() ? std::string(property) : frame.path + "." + std::string(property);
  }
  static std::string ElementPath(const Frame& frame) {
    return frame.path + "[" + std::to_string(frame.elements) + "]";
  }

  bool Refuse() {
    refused_ = true;
    return false;
  }
  void Fail(const std::string& path, const std::string& what) {
    if (!error_) error_ = path + ": " + what;
  }
  // After a member error nothing more is taken; inside a skipped value, nothing either.
  bool Ignoring() const { return error_.has_value() || skip_depth_ > 0; }
  // Opens a value that is skipped whole; the parser has checked its syntax.
  bool Enter() {
    ++skip_depth_;
    return true;
  }
  bool Leave() {
    if (skip_depth_ > 0) {
      --skip_depth_;
    } else if (!error_) {
      frames_.pop_back();
    }
    return true;
  }

  bool TakeScalar(const Scalar& value) {
    if (!started_) return Refuse();
    if (Ignoring()) return true;
    Frame& frame = frames_.back();
    if (frame.is_list) {
      Fail(ElementPath(frame),
           Describe(value) + " is not " + WithArticle(frame.list.entry_name) + " object");
      return true;
    }
    const Slot slot = std::exchange(frame.pending, {});
    if (slot.kind != FieldKind::kNone) Apply(slot, value, MemberPath(frame, slot.property));
    return true;
  }

  void Apply(const Slot& slot, const Scalar& value, const std::string& path) {
    switch (slot.kind) {
      case FieldKind::kNone:
        return;
      case FieldKind::kText:
        switch (value.kind) {
          case ValueKind::kString:
          case ValueKind::kNumber: slot.text->assign(value.text); return;
          case ValueKind::kBoolean: *slot.text = value.boolean ? "True" : "False"; return;
          case ValueKind::kNull: slot.text->clear(); return;
        }
        return;
      case FieldKind::kBoolean:
        switch (value.kind) {
          case ValueKind::kString:
            if (EqualsIgnoringAsciiCase(value.text, "true")) {
              *slot.boolean = true;
            } else if (EqualsIgnoringAsciiCase(value.text, "false")) {
              *slot.boolean = false;
            } else {
              Fail(path, Describe(value) + " is not a Boolean: write true or false");
            }
            return;
          case ValueKind::kNumber: *slot.boolean = !IsZeroNumber(value.text); return;
          case ValueKind::kBoolean: *slot.boolean = value.boolean; return;
          case ValueKind::kNull: *slot.boolean = false; return;
        }
        return;
      case FieldKind::kNumber:
        switch (value.kind) {
          case ValueKind::kString:
          case ValueKind::kNumber: {
            long double number = 0;
            switch (ReadDecimal(value.text, number)) {
              case NumberRead::kNumber: *slot.number = number; return;
              case NumberRead::kNoNumber: *slot.number = 0; return;
              case NumberRead::kOutOfRange:
                Fail(path, Describe(value) + " is out of the range of numbers");
                return;
            }
            return;
          }
          case ValueKind::kBoolean: *slot.number = value.boolean ? 1 : 0; return;
          case ValueKind::kNull: *slot.number = 0; return;
        }
        return;
      case FieldKind::kList:
        if (value.kind == ValueKind::kNull) {
          slot.list.clear(slot.list.list);
        } else {
          Fail(path, Describe(value) + " cannot be read into a list of " + slot.list.entry_name +
                         " objects");
        }
        return;
    }
  }

  Target root_;
  const rapidjson::MemoryStream* stream_;
  const std::vector<size_t>* numbers_;
  size_t next_number_ = 0;
  std::vector<Frame> frames_;
  bool started_ = false;
  bool refused_ = false;
  size_t skip_depth_ = 0;
  std::optional<std::string> error_;
};

// RapidJSON refuses a number beyond a double's range (1e999, 400 digits) even when it hands
// numbers over as text, which would make the whole document unreadable for one member. Such
// a document is read a second time with every number written as a string: `numbers` then
// holds, in document order, the offset just past each string that was a number, so that the
// reader still takes it as a number (a text field keeps it as written; a number field says
// that it is out of range). Returns false when the text holds something that is no JSON.
bool IsJsonNumber(std::string_view s) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i - start;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (digits() == 0) {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

bool QuoteNumbers(std::string_view json, std::string& quoted, std::vector<size_t>& numbers) {
  quoted.clear();
  quoted.reserve(json.size() + json.size() / 8 + 16);
  numbers.clear();
  bool in_string = false;
  for (size_t i = 0; i < json.size();) {
    const char c = json[i];
    if (in_string) {
      quoted += c;
      ++i;
      if (c == '\\' && i < json.size()) quoted += json[i++];
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
      quoted += c;
      ++i;
      continue;
    }
    if (c == '-' || IsDigit(c)) {
      size_t end = i + 1;
      while (end < json.size() && (IsDigit(json[end]) || json[end] == '.' || json[end] == 'e' ||
                                   json[end] == 'E' || json[end] == '+' || json[end] == '-')) {
        ++end;
      }
      if (!IsJsonNumber(json.substr(i, end - i))) return false;
      quoted += '"';
      quoted.append(json.substr(i, end - i));
      quoted += '"';
      numbers.push_back(quoted.size());
      i = end;
      continue;
    }
    quoted += c;
    ++i;
  }
  return true;
}

template <class T>
std::unique_ptr<T> ReadDocument(std::string_view json) {
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag |
                              rapidjson::kParseValidateEncodingFlag;
  {
    auto object = std::make_unique<T>();
    DocumentReader handler(MakeTarget(*object));
    rapidjson::MemoryStream stream(json.data(), json.size());
    rapidjson::Reader reader;
    const rapidjson::ParseResult parsed = reader.Parse<kFlags>(stream, handler);
    // The stream reads a NUL byte as the end of the text, so a text that goes on after one
    // would pass for a whole document; it is not one.
    if (parsed && !handler.refused() && stream.Tell() == json.size()) {
      if (handler.error()) throw ConversionError(*handler.error());
      return object;
    }
    if (parsed.Code() != rapidjson::kParseErrorNumberTooBig) throw ConversionError(kNotAnObject);
  }
  // A number too large for a double: read again with the numbers as strings.
  std::string quoted;
  std::vector<size_t> numbers;
  if (!QuoteNumbers(json, quoted, numbers)) throw ConversionError(kNotAnObject);
  auto object = std::make_unique<T>();
  rapidjson::MemoryStream stream(quoted.data(), quoted.size());
  DocumentReader handler(MakeTarget(*object), &stream, &numbers);
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed = reader.Parse<kFlags>(stream, handler);
  if (!parsed || handler.refused() || stream.Tell() != quoted.size()) throw ConversionError(kNotAnObject);
  if (handler.error()) throw ConversionError(*handler.error());
  return object;
}

// ---------------------------------------------------------------------------------------
// The writer

void WriteString(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void WriteValue(std::string& out, const std::string& text) { WriteString(out, text); }

void WriteValue(std::string& out, bool value) { out += value ? "true" : "false"; }

void WriteValue(std::string& out, long double value) {
  if (!std::isfinite(value)) {
    out += "null";  // JSON has no such numbers
    return;
  }
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, error == std::errc() ? end : buffer);
}

template <class T>
void WriteObject(std::string& out, const T& object);

template <class T>
void WriteValue(std::string& out, const std::vector<std::unique_ptr<T>>& entries) {
  out += '[';
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ',';
    WriteObject(out, *entries[i]);
  }
  out += ']';
}

template <class T>
void WriteObject(std::string& out, const T& object) {
  out += '{';
  bool first = true;
  ConfiguracaoFields::Visit(object, [&](std::string_view field, std::string_view, const auto& value) {
    if (!first) out += ',';
    first = false;
    std::string name(field);
    if (name[0] >= 'A' && name[0] <= 'Z') name[0] = static_cast<char>(name[0] - 'A' + 'a');
    WriteString(out, name);
    out += ':';
    WriteValue(out, value);
  });
  out += '}';
}

template <class T>
std::string WriteDocument(const T& object) {
  std::string out;
  WriteObject(out, object);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------

std::unique_ptr<TCamposClass> TCamposClass::FromJsonString(std::string_view json) {
  return ReadDocument<TCamposClass>(json);
}
std::string TCamposClass::ToJsonString() const { return WriteDocument(*this); }

std::unique_ptr<TFiltrosClass> TFiltrosClass::FromJsonString(std::string_view json) {
  return ReadDocument<TFiltrosClass>(json);
}
std::string TFiltrosClass::ToJsonString() const { return WriteDocument(*this); }

std::unique_ptr<TOrdenacaoClass> TOrdenacaoClass::FromJsonString(std::string_view json) {
  return ReadDocument<TOrdenacaoClass>(json);
}

std::unique_ptr<TDataSetsClass> TDataSetsClass::FromJsonString(std::string_view json) {
  return ReadDocument<TDataSetsClass>(json);
}
std::string TDataSetsClass::ToJsonString() const { return WriteDocument(*this); }

TCamposClass& TDataSetsClass::AddCampo() {
  campos_.push_back(std::make_unique<TCamposClass>());
  return *campos_.back();
}

TConfiguracao::~TConfiguracao() {
  datasets_.clear();
  filtros_.clear();
  ordenacao_.clear();
}

std::unique_ptr<TConfiguracao> TConfiguracao::FromJsonString(std::string_view json) {
  return ReadDocument<TConfiguracao>(json);
}
std::string TConfiguracao::ToJsonString() const { return WriteDocument(*this); }

TDataSetsClass& TConfiguracao::AddDataSet() {
  datasets_.push_back(std::make_unique<TDataSetsClass>());
  return *datasets_.back();
}

TFiltrosClass& TConfiguracao::AddFiltro() {
  filtros_.push_back(std::make_unique<TFiltrosClass>());
  return *filtros_.back();
}

TOrdenacaoClass& TConfiguracao::AddOrdenacao() {
  ordenacao_.push_back(std::make_unique<TOrdenacaoClass>());
  return *ordenacao_.back();
}

void TConfiguracao::LimparFiltros() { filtros_.clear(); }

}  // namespace tolmreports::exchange
