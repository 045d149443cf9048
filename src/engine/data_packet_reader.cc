// The data-packet reader. The packet's bytes are brought to one 8-bit form (UTF-16 is
// converted to UTF-8; UTF-8, Windows-1252 and Latin-1 are kept as they are), parsed in place
// by pugixml with its own escaping and whitespace handling turned off, and every attribute
// value is then decoded once, straight into the column that keeps it: character references,
// the five escapes, attribute whitespace and the 8-bit code page to UTF-8 in one pass.
#include "engine/data_packet_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <pugixml.hpp>
#include <unordered_map>

#include "engine/errors.h"
#include "engine/text.h"

namespace tolmreports::engine {
namespace {

enum class Encoding { kUtf8, kCp1252, kLatin1 };

// How a field's attribute values are read.
enum class Reading { kInteger, kFloat, kBoolean, kDate, kTime, kDateTime, kText, kBlob, kNested };

struct FieldType {
  const char* name;
  Reading reading;
  std::int64_t min;
  std::int64_t max;
};

constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// ui8 values above the largest signed 64-bit integer cannot be held by a Value and are
// refused as out of range.
constexpr FieldType kFieldTypes[] = {
    {"i1", Reading::kInteger, -128, 127},
    {"ui1", Reading::kInteger, 0, 255},
    {"i2", Reading::kInteger, -32768, 32767},
    {"ui2", Reading::kInteger, 0, 65535},
    {"i4", Reading::kInteger, -2147483648LL, 2147483647LL},
    {"ui4", Reading::kInteger, 0, 4294967295LL},
    {"i8", Reading::kInteger, kInt64Min, kInt64Max},
    {"ui8", Reading::kInteger, 0, kInt64Max},
    {"r4", Reading::kFloat, 0, 0},
    {"r8", Reading::kFloat, 0, 0},
    {"fixed", Reading::kFloat, 0, 0},
    {"fixedFMT", Reading::kFloat, 0, 0},
    {"boolean", Reading::kBoolean, 0, 0},
    {"date", Reading::kDate, 0, 0},
    {"time", Reading::kTime, 0, 0},
    {"dateTime", Reading::kDateTime, 0, 0},
    {"SQLdateTime", Reading::kDateTime, 0, 0},
    {"SQLdateTimeOffset", Reading::kDateTime, 0, 0},
    {"string", Reading::kText, 0, 0},
    {"string.uni", Reading::kText, 0, 0},
    {"bin.hex", Reading::kBlob, 0, 0},
    {"nested", Reading::kNested, 0, 0},
};

bool EqualsAsciiIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// ---- Character decoding ------------------------------------------------------------------

// Windows-1252 0x80..0x9F as code points; the five undefined positions keep their C1 code.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Bytes that an attribute value cannot be copied through unchanged: a reference, the
// whitespace that XML turns into blanks, and (for the 8-bit code pages) every byte above 127.
struct SpecialBytes {
  bool utf8[256] = {};
  bool single_byte[256] = {};
  constexpr SpecialBytes() {
    for (unsigned char c : {'&', '\t', '\n', '\r'}) utf8[c] = single_byte[c] = true;
    for (int c = 0x80; c < 0x100; ++c) single_byte[c] = true;
  }
};
constexpr SpecialBytes kSpecial;

// Decodes one reference that starts at raw[i] == '&'; on success appends its character and
// returns the index after the ';'. Returns 0 when the reference is malformed.
std::size_t DecodeReference(std::string_view raw, std::size_t i, std::string& out) {
  std::size_t semi = raw.find(';', i + 1);
  if (semi == std::string_view::npos || semi - i > 12) return 0;
  std::string_view name = raw.substr(i + 1, semi - i - 1);
  if (name.size() >= 2 && name[0] == '#') {
    char32_t code = 0;
    bool hex = name[1] == 'x';
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    for (char d : digits) {
      int v;
      if (d >= '0' && d <= '9') {
        v = d - '0';
      } else if (hex && d >= 'a' && d <= 'f') {
        v = d - 'a' + 10;
      } else if (hex && d >= 'A' && d <= 'F') {
        v = d - 'A' + 10;
      } else {
        return 0;
      }
      code = code * (hex ? 16 : 10) + static_cast<char32_t>(v);
      if (code > 0x10FFFF) return 0;
    }
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    AppendCodePoint(out, code);
    return semi + 1;
  }
  char c;
  if (name == "amp") {
    c = '&';
  } else if (name == "lt") {
    c = '<';
  } else if (name == "gt") {
    c = '>';
  } else if (name == "quot") {
    c = '"';
  } else if (name == "apos") {
    c = '\'';
  } else {
    return 0;
  }
  out.push_back(c);
  return semi + 1;
}

// Appends the attribute value `raw`, as it stands in the packet, to `out` as UTF-8.
// Returns npos on success, else the index in `raw` of a malformed reference.
std::size_t AppendDecoded(std::string_view raw, Encoding encoding, std::string& out) {
  const bool* special = encoding == Encoding::kUtf8 ? kSpecial.utf8 : kSpecial.single_byte;
  const std::size_t n = raw.size();
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (!special[c]) {
      ++i;
      continue;
    }
    out.append(raw.data() + run, i - run);
    if (c == '&') {
      std::size_t next = DecodeReference(raw, i, out);
      if (next == 0) return i;
      i = next;
    } else if (c == '\r') {
      out.push_back(' ');
      i += (i + 1 < n && raw[i + 1] == '\n') ? 2 : 1;
    } else if (c < 0x80) {
      out.push_back(' ');
      ++i;
    } else {
      char32_t code = (encoding == Encoding::kCp1252 && c < 0xA0) ? kCp1252High[c - 0x80] : c;
      AppendCodePoint(out, code);
      ++i;
    }
    run = i;
  }
  out.append(raw.data() + run, n - run);
  return std::string_view::npos;
}

// The message for the malformed reference at the start of `rest`.
std::string BadReference(std::string_view rest) {
  std::size_t end = rest.find(';');
  rest = rest.substr(0, end == std::string_view::npos ? 12 : std::min<std::size_t>(end + 1, 16));
  return "unknown or malformed reference '" + std::string(rest) + "'";
}

bool NeedsDecoding(std::string_view raw, Encoding encoding) {
  const bool* special = encoding == Encoding::kUtf8 ? kSpecial.utf8 : kSpecial.single_byte;
  for (unsigned char c : raw) {
    if (special[c]) return true;
  }
  return false;
}

// The offset of the first byte of `bytes` that is not part of well-formed UTF-8, or npos.
std::size_t FindInvalidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t code;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      code = c & 0x07;
    } else {
      return i;
    }
    if (i + len > n) return i;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return i;
      code = (code << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (len == 4 && (code < 0x10000 || code > 0x10FFFF))) {
      return i;
    }
    i += len;
  }
  return std::string_view::npos;
}

// ---- Values ------------------------------------------------------------------------------

// Decimal text of at most 15 digits without an exponent ("1234.56", "-0.01"), the way
// money is written. Such a value and its power of ten are exact doubles, so one division
// gives the correctly rounded result, as the general parser would. False for anything else.
bool ParseShortDecimal(std::string_view s, double& value) {
  static constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = s.data();
  const char* end = p + s.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  std::uint64_t mantissa = 0;
  int digits = 0;
  int decimals = 0;
  bool point = false;
  for (; p < end; ++p) {
    if (*p >= '0' && *p <= '9') {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
      if (++digits > 15) return false;
      decimals += point;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  value = static_cast<double>(mantissa) / kPow10[decimals];
  if (negative) value = -value;
  return true;
}

// Days from 1 March of year 0 (proleptic Gregorian) to the given date.
std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe;
}

const std::int64_t kDay0 = DaysFromCivil(1899, 12, 30);

bool TwoDigits(const char* p, int& v) {
  if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return false;
  v = (p[0] - '0') * 10 + (p[1] - '0');
  return true;
}

// yyyymmdd to days since 30/12/1899.
bool ParseDate(std::string_view s, double& days) {
  if (s.size() != 8) return false;
  int c, y, m, d;
  if (!TwoDigits(s.data(), c) || !TwoDigits(s.data() + 2, y) || !TwoDigits(s.data() + 4, m) ||
      !TwoDigits(s.data() + 6, d)) {
    return false;
  }
  const int year = c * 100 + y;
  if (year < 1 || m < 1 || m > 12 || d < 1) return false;
  static constexpr int kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d > kMonthDays[m - 1]) return false;
  if (m == 2 && d == 29 && !(year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) return false;
  days = static_cast<double>(DaysFromCivil(year, m, d) - kDay0);
  return true;
}

// hh:nn:ss with three digits of milliseconds after the seconds (14:07:00000); the
// milliseconds may be left out. Gives the fraction of a day.
bool ParseTime(std::string_view s, double& fraction) {
  if (s.size() != 8 && s.size() != 11) return false;
  int h, n, sec, ms = 0;
  if (!TwoDigits(s.data(), h) || s[2] != ':' || !TwoDigits(s.data() + 3, n) || s[5] != ':' ||
      !TwoDigits(s.data() + 6, sec)) {
    return false;
  }
  if (s.size() == 11) {
    int hi, lo;
    if (s[8] < '0' || s[8] > '9' || !TwoDigits(s.data() + 9, lo)) return false;
    hi = s[8] - '0';
    ms = hi * 100 + lo;
  }
  if (h > 23 || n > 59 || sec > 59) return false;
  fraction = static_cast<double>(((h * 60 + n) * 60 + sec) * 1000 + ms) / 86400000.0;
  return true;
}

// date, or date 'T' time. Before 30/12/1899 the days are negative and the time fraction is
// still counted forward from midnight, so it is subtracted: 29/12/1899 06:00 is -1.25.
bool ParseDateTime(std::string_view s, double& value) {
  double days;
  if (!ParseDate(s.substr(0, 8), days)) return false;
  double fraction = 0;
  if (s.size() > 8) {
    if (s[8] != 'T' || !ParseTime(s.substr(9), fraction)) return false;
  }
  value = days < 0 ? days - fraction : days + fraction;
  return true;
}

int Base64Digit(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Appends the bytes that the Base64 text `s` encodes; blanks are skipped.
bool AppendBase64(std::string_view s, std::string& out) {
  std::uint32_t bits = 0;
  int count = 0;
  int padding = 0;
  for (unsigned char c : s) {
    if (c == ' ') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    int d = Base64Digit(c);
    if (d < 0 || padding > 0) return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(d);
    if (++count == 4) {
      out.push_back(static_cast<char>(bits >> 16));
      out.push_back(static_cast<char>(bits >> 8));
      out.push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  if (count == 1 || padding > 2) return false;
  if (count == 2) {
    out.push_back(static_cast<char>(bits >> 4));
  } else if (count == 3) {
    out.push_back(static_cast<char>(bits >> 10));
    out.push_back(static_cast<char>(bits >> 2));
  }
  return true;
}

// ---- The reader --------------------------------------------------------------------------

struct FieldReading {
  Reading reading;
  std::int64_t min = 0;
  std::int64_t max = 0;
  std::string raw_name;  // the name as it stands in the packet's bytes, for matching ROW attributes
  bool has_raw_name = true;
};

class PacketReader {
 public:
  PacketReader(std::string bytes, std::string_view source_name)
      : bytes_(std::move(bytes)), source_name_(source_name) {}

  std::unique_ptr<PacketData> Read();

 private:
  [[noreturn]] void Fail(std::size_t offset, const std::string& what) const;
  std::size_t OffsetOf(const char* p) const { return static_cast<std::size_t>(p - bytes_.data()); }
  std::size_t OffsetOf(const pugi::xml_node& node) const {
    return start_ + static_cast<std::size_t>(node.offset_debug());
  }
  std::size_t OffsetOf(const pugi::xml_attribute& attr) const { return OffsetOf(attr.value()); }

  void PrepareEncoding();
  void ConvertUtf16(bool big_endian, std::size_t bom);
  void IndexLines();
  void Parse(pugi::xml_document& doc);
  // The decoded value of `attr`, or "" when it is absent.
  std::string Attribute(const pugi::xml_node& node, const char* name);
  void ReadFields(const pugi::xml_node& fields);
  void ReadChangeLog(const pugi::xml_node& params);
  void ReadRows(const pugi::xml_node& rowdata);
  void ReadValue(int field, std::uint32_t row, const pugi::xml_attribute& attr);
  [[noreturn]] void FailValue(int field, const pugi::xml_attribute& attr, std::string_view value,
                              const char* why) const;
  int MatchField(const char* name, int hint) const;
  void BuildView();

  std::string bytes_;
  std::string_view source_name_;
  std::size_t start_ = 0;  // first byte given to the parser (after a byte-order mark)
  Encoding encoding_ = Encoding::kCp1252;
  std::vector<std::size_t> line_ends_;  // offsets of the '\n' bytes, taken before parsing
  std::unique_ptr<PacketData> data_;
  std::vector<FieldReading> readings_;
  std::unordered_map<std::string_view, int> field_by_raw_name_;
  std::vector<std::uint32_t> change_log_;
  std::size_t change_log_offset_ = 0;
  std::vector<std::uint8_t> row_states_;
  std::string scratch_;
};

void PacketReader::Fail(std::size_t offset, const std::string& what) const {
  const std::size_t line =
      1 + static_cast<std::size_t>(std::lower_bound(line_ends_.begin(), line_ends_.end(), offset) -
                                   line_ends_.begin());
  throw DataError(std::string(source_name_) + ":" + std::to_string(line) + ": " + what);
}

void PacketReader::IndexLines() {
  const char* begin = bytes_.data();
  const char* end = begin + bytes_.size();
  for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p)));
       ++p) {
    line_ends_.push_back(static_cast<std::size_t>(p - begin));
  }
}

void PacketReader::ConvertUtf16(bool big_endian, std::size_t bom) {
  if ((bytes_.size() - bom) % 2 != 0) {
    IndexLines();
    Fail(bytes_.size(), "the UTF-16 text ends in the middle of a character");
  }
  std::string out;
  out.reserve((bytes_.size() - bom) / 2 * 3 / 2 + 16);
  auto unit = [&](std::size_t i) -> char16_t {
    auto b0 = static_cast<unsigned char>(bytes_[i]);
    auto b1 = static_cast<unsigned char>(bytes_[i + 1]);
    return static_cast<char16_t>(big_endian ? (b0 << 8) | b1 : (b1 << 8) | b0);
  };
  for (std::size_t i = bom; i < bytes_.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes_.size()) {
      char16_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c == 0) {
      bytes_ = std::move(out);
      IndexLines();
      Fail(bytes_.size(), c == 0 ? "a NUL character" : "a UTF-16 surrogate without its pair");
    }
    AppendCodePoint(out, c);
  }
  bytes_ = std::move(out);
  start_ = 0;
  encoding_ = Encoding::kUtf8;
}

// Decides how the bytes are encoded: a byte-order mark first, else the encoding that the
// XML declaration names, else Windows-1252 (the host's ANSI code page).
void PacketReader::PrepareEncoding() {
  auto starts = [&](std::string_view prefix) {
    return std::string_view(bytes_).substr(0, prefix.size()) == prefix;
  };
  if (starts("\xFF\xFE") || starts(std::string_view("<\0?\0", 4))) {
    ConvertUtf16(false, starts("\xFF\xFE") ? 2 : 0);
    return;
  }
  if (starts("\xFE\xFF") || starts(std::string_view("\0<\0?", 4))) {
    ConvertUtf16(true, starts("\xFE\xFF") ? 2 : 0);
    return;
  }
  if (starts("\xEF\xBB\xBF")) {
    start_ = 3;
    encoding_ = Encoding::kUtf8;
    return;
  }
  encoding_ = Encoding::kCp1252;
  if (!starts("<?xml")) return;
  std::size_t close = bytes_.find("?>");
  if (close == std::string::npos) return;  // the parser reports the broken declaration
  std::string_view decl = std::string_view(bytes_).substr(0, close);
  std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return;
  std::size_t i = at + 8;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
  if (i < decl.size() && decl[i] == '=') ++i;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return;
  std::size_t end = decl.find(decl[i], i + 1);
  if (end == std::string_view::npos) return;
  std::string_view name = decl.substr(i + 1, end - i - 1);
  for (const char* utf8 : {"UTF-8", "UTF8", "US-ASCII", "ASCII"}) {
    if (EqualsAsciiIgnoreCase(name, utf8)) {
      encoding_ = Encoding::kUtf8;
      return;
    }
  }
  for (const char* cp1252 : {"Windows-1252", "CP1252"}) {
    if (EqualsAsciiIgnoreCase(name, cp1252)) return;
  }
  for (const char* latin1 : {"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "Latin1", "Latin-1"}) {
    if (EqualsAsciiIgnoreCase(name, latin1)) {
      encoding_ = Encoding::kLatin1;
      return;
    }
  }
  IndexLines();
  if (name.size() >= 6 && EqualsAsciiIgnoreCase(name.substr(0, 6), "UTF-16")) {
    Fail(i + 1, "the encoding is " + std::string(name) + " but the file has no byte-order mark");
  }
  Fail(i + 1, "unsupported encoding '" + std::string(name) + "'");
}

void PacketReader::Parse(pugi::xml_document& doc) {
  std::string_view content = std::string_view(bytes_).substr(start_);
  if (content.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    Fail(bytes_.size(), "the file is empty");
  }
  if (const void* nul = std::memchr(content.data(), 0, content.size())) {
    Fail(OffsetOf(static_cast<const char*>(nul)), "a NUL byte");
  }
  if (encoding_ == Encoding::kUtf8) {
    std::size_t bad = FindInvalidUtf8(content);
    if (bad != std::string_view::npos) Fail(start_ + bad, "invalid UTF-8");
  }
  pugi::xml_parse_result result =
      doc.load_buffer_inplace(bytes_.data() + start_, content.size(), pugi::parse_minimal,
                              pugi::encoding_utf8);
  if (result) return;
  const std::size_t offset = start_ + static_cast<std::size_t>(result.offset);
  if (result.status == pugi::status_no_document_element) {
    Fail(offset, "not an XML document: no element found");
  }
  // pugixml points at the start of the construct it could not finish, or at the last byte
  // when elements are left open; either way, when nothing closes after that point the bytes
  // simply stop.
  const std::size_t last = bytes_.find_last_not_of(" \t\r\n");
  if (offset >= last || (result.status != pugi::status_end_element_mismatch &&
                         bytes_.find('>', offset) == std::string::npos)) {
    Fail(offset, "the file ends before the document does (truncated?)");
  }
  Fail(offset, std::string("not well-formed XML: ") + result.description());
}

std::string PacketReader::Attribute(const pugi::xml_node& node, const char* name) {
  pugi::xml_attribute attr = node.attribute(name);
  std::string out;
  if (!attr) return out;
  std::string_view raw = attr.value();
  std::size_t bad = AppendDecoded(raw, encoding_, out);
  if (bad != std::string_view::npos) {
    Fail(OffsetOf(attr.value() + bad),
         "attribute " + std::string(name) + ": " + BadReference(raw.substr(bad)));
  }
  return out;
}

// The bytes that a field named `utf8` has as an attribute name in the packet, when the
// packet's encoding can write it.
bool EncodeName(std::string_view utf8, Encoding encoding, std::string& out) {
  if (encoding == Encoding::kUtf8) {
    out = utf8;
    return true;
  }
  if (encoding == Encoding::kCp1252) {
    out = text::Utf8ToCp1252(utf8);
    return text::Cp1252ToUtf8(out) == utf8;
  }
  out.clear();
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (utf8[i + 1] & 0x3F)));
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

void PacketReader::ReadFields(const pugi::xml_node& fields) {
  for (pugi::xml_node node = fields.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element || std::strcmp(node.name(), "FIELD") != 0) continue;
    FieldDef def;
    def.name = Attribute(node, "attrname");
    def.packet_type = Attribute(node, "fieldtype");
    def.subtype = Attribute(node, "SUBTYPE");
    if (def.name.empty()) Fail(OffsetOf(node), "a FIELD without attrname");
    if (def.packet_type.empty()) {
      Fail(OffsetOf(node), "field '" + def.name + "' has no fieldtype");
    }
    for (const FieldDef& earlier : data_->fields) {
      if (text::EqualsIgnoreCase(earlier.name, def.name)) {
        Fail(OffsetOf(node), "field '" + def.name + "' is declared twice");
      }
    }
    const FieldType* type = nullptr;
    for (const FieldType& t : kFieldTypes) {
      if (EqualsAsciiIgnoreCase(def.packet_type, t.name)) type = &t;
    }
    if (type == nullptr) {
      Fail(OffsetOf(node.attribute("fieldtype")),
           "field '" + def.name + "' has the unknown fieldtype '" + def.packet_type + "'");
    }
    std::string width = Attribute(node, "WIDTH");
    if (!width.empty()) {
      auto [end, ec] = std::from_chars(width.data(), width.data() + width.size(), def.width);
      if (ec != std::errc() || end != width.data() + width.size() || def.width < 0) {
        Fail(OffsetOf(node.attribute("WIDTH")),
             "field '" + def.name + "' has the invalid WIDTH '" + width + "'");
      }
    }
    FieldReading reading;
    reading.reading = type->reading;
    reading.min = type->min;
    reading.max = type->max;
    switch (type->reading) {
      case Reading::kInteger:
        def.kind = ValueKind::kInteger;
        break;
      case Reading::kFloat:
        def.kind = std::strcmp(type->name, "r8") == 0 && EqualsAsciiIgnoreCase(def.subtype, "Money")
                       ? ValueKind::kCurrency
                       : ValueKind::kFloat;
        break;
      case Reading::kBoolean:
        def.kind = ValueKind::kBoolean;
        break;
      case Reading::kDate:
        def.kind = ValueKind::kDate;
        break;
      case Reading::kTime:
        def.kind = ValueKind::kTime;
        break;
      case Reading::kDateTime:
        def.kind = ValueKind::kDateTime;
        break;
      case Reading::kText:
        def.kind = ValueKind::kText;
        break;
      case Reading::kBlob:
        if (EqualsAsciiIgnoreCase(def.subtype, "Text") || EqualsAsciiIgnoreCase(def.subtype, "WideText")) {
          reading.reading = Reading::kText;
          def.kind = ValueKind::kText;
        } else {
          def.kind = ValueKind::kBlob;
        }
        break;
      case Reading::kNested:
        def.kind = ValueKind::kNull;
        break;
    }
    reading.has_raw_name = EncodeName(def.name, encoding_, reading.raw_name);
    if (!reading.has_raw_name) reading.raw_name.clear();  // no attribute name is empty
    data_->fields.push_back(std::move(def));
    readings_.push_back(std::move(reading));
  }
  for (std::size_t i = 0; i < readings_.size(); ++i) {
    if (readings_[i].has_raw_name) field_by_raw_name_.emplace(readings_[i].raw_name, static_cast<int>(i));
  }
}

void PacketReader::ReadChangeLog(const pugi::xml_node& params) {
  pugi::xml_attribute attr = params.attribute("CHANGE_LOG");
  if (!attr) return;
  change_log_offset_ = OffsetOf(attr);
  std::string log = Attribute(params, "CHANGE_LOG");
  const char* p = log.data();
  const char* end = p + log.size();
  while (true) {
    while (p < end && *p == ' ') ++p;
    if (p == end) break;
    std::uint32_t v;
    auto [next, ec] = std::from_chars(p, end, v);
    if (ec != std::errc() || (next < end && *next != ' ')) {
      Fail(change_log_offset_, "CHANGE_LOG holds '" + std::string(p, std::find(p, end, ' ')) +
                                   "', not a number");
    }
    change_log_.push_back(v);
    p = next;
  }
  if (change_log_.size() % 3 != 0) {
    Fail(change_log_offset_, "CHANGE_LOG is not a list of triples (" +
                                 std::to_string(change_log_.size()) + " numbers)");
  }
}

int PacketReader::MatchField(const char* name, int hint) const {
  if (hint < static_cast<int>(readings_.size()) && readings_[hint].raw_name == name) return hint;
  auto it = field_by_raw_name_.find(std::string_view(name));
  return it == field_by_raw_name_.end() ? -1 : it->second;
}

void PacketReader::FailValue(int field, const pugi::xml_attribute& attr, std::string_view value,
                             const char* why) const {
  const FieldDef& def = data_->fields[field];
  std::string shown(value.substr(0, 60));
  if (value.size() > 60) {
    while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0) shown.pop_back();
    shown += "...";
  }
  Fail(OffsetOf(attr), "field '" + def.name + "' (" + def.packet_type + "): '" + shown + "' " + why);
}

void PacketReader::ReadValue(int field, std::uint32_t row, const pugi::xml_attribute& attr) {
  Column& column = data_->columns[field];
  const FieldReading& reading = readings_[field];
  std::string_view raw = attr.value();

  if (reading.reading == Reading::kNested) return;  // the nested rows are not kept
  if (reading.reading == Reading::kText) {
    const std::size_t begin = column.bytes.size();
    std::size_t bad = AppendDecoded(raw, encoding_, column.bytes);
    if (bad != std::string_view::npos) {
      Fail(OffsetOf(attr.value() + bad),
           "field '" + data_->fields[field].name + "': " + BadReference(raw.substr(bad)));
    }
    if (column.bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
      Fail(OffsetOf(attr), "field '" + data_->fields[field].name + "' holds more than 4 GB of text");
    }
    column.text_begin[row] = static_cast<std::uint32_t>(begin);
    column.text_size[row] = static_cast<std::uint32_t>(column.bytes.size() - begin);
    column.present[row >> 6] |= std::uint64_t{1} << (row & 63);
    return;
  }

  std::string_view value = raw;
  if (NeedsDecoding(raw, encoding_)) {
    scratch_.clear();
    std::size_t bad = AppendDecoded(raw, encoding_, scratch_);
    if (bad != std::string_view::npos) {
      Fail(OffsetOf(attr.value() + bad),
           "field '" + data_->fields[field].name + "': " + BadReference(raw.substr(bad)));
    }
    value = scratch_;
  }
  if (value.empty() && reading.reading != Reading::kBlob) FailValue(field, attr, value, "is empty");

  switch (reading.reading) {
    case Reading::kInteger: {
      std::int64_t v = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
      if (end != value.data() + value.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        FailValue(field, attr, value, "is not a whole number");
      }
      if (ec == std::errc::result_out_of_range || v < reading.min || v > reading.max) {
        FailValue(field, attr, value, "is out of range");
      }
      column.integers[row] = v;
      break;
    }
    case Reading::kFloat: {
      if (ParseShortDecimal(value, column.numbers[row])) break;
      double v = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
      if (end != value.data() + value.size() || ec == std::errc::invalid_argument) {
        FailValue(field, attr, value, "is not a number");
      }
      if (ec != std::errc() || !std::isfinite(v)) FailValue(field, attr, value, "is out of range");
      column.numbers[row] = v;
      break;
    }
    case Reading::kBoolean:
      if (EqualsAsciiIgnoreCase(value, "TRUE")) {
        column.booleans[row] = 1;
      } else if (!EqualsAsciiIgnoreCase(value, "FALSE")) {
        FailValue(field, attr, value, "is neither TRUE nor FALSE");
      }
      break;
    case Reading::kDate:
      if (!ParseDate(value, column.numbers[row])) {
        FailValue(field, attr, value, "is not a date (yyyymmdd)");
      }
      break;
    case Reading::kTime:
      if (!ParseTime(value, column.numbers[row])) {
        FailValue(field, attr, value, "is not a time (hh:nn:ss and milliseconds)");
      }
      break;
    case Reading::kDateTime:
      if (!ParseDateTime(value, column.numbers[row])) {
        FailValue(field, attr, value, "is not a date-time (yyyymmddThh:nn:ss and milliseconds)");
      }
      break;
    case Reading::kBlob: {
      const std::size_t begin = column.bytes.size();
      if (!AppendBase64(value, column.bytes)) FailValue(field, attr, value, "is not Base64");
      if (column.bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        Fail(OffsetOf(attr), "field '" + data_->fields[field].name + "' holds more than 4 GB");
      }
      column.text_begin[row] = static_cast<std::uint32_t>(begin);
      column.text_size[row] = static_cast<std::uint32_t>(column.bytes.size() - begin);
      break;
    }
    case Reading::kText:
    case Reading::kNested:
      break;
  }
  column.present[row >> 6] |= std::uint64_t{1} << (row & 63);
}

void PacketReader::ReadRows(const pugi::xml_node& rowdata) {
  std::size_t count = 0;
  for (pugi::xml_node row = rowdata.first_child(); row; row = row.next_sibling()) {
    if (row.type() == pugi::node_element && std::strcmp(row.name(), "ROW") == 0) ++count;
  }
  if (count > std::numeric_limits<std::uint32_t>::max() / 2) {
    Fail(OffsetOf(rowdata), "too many rows");
  }
  const std::size_t words = (count + 63) / 64;
  data_->columns.resize(data_->fields.size());
  for (std::size_t f = 0; f < data_->fields.size(); ++f) {
    Column& column = data_->columns[f];
    column.kind = data_->fields[f].kind;
    column.present.assign(words, 0);
    switch (column.kind) {
      case ValueKind::kInteger:
        column.integers.assign(count, 0);
        break;
      case ValueKind::kBoolean:
        column.booleans.assign(count, 0);
        break;
      case ValueKind::kText:
      case ValueKind::kBlob:
        column.text_begin.assign(count, 0);
        column.text_size.assign(count, 0);
        break;
      case ValueKind::kNull:
        break;
      default:
        column.numbers.assign(count, 0.0);
        break;
    }
  }

  const int field_count = static_cast<int>(data_->fields.size());
  std::uint32_t r = 0;
  for (pugi::xml_node row = rowdata.first_child(); row; row = row.next_sibling()) {
    if (row.type() != pugi::node_element || std::strcmp(row.name(), "ROW") != 0) continue;
    int hint = 0;
    for (pugi::xml_attribute attr = row.first_attribute(); attr; attr = attr.next_attribute()) {
      const char* name = attr.name();
      int field = MatchField(name, hint);
      if (field < 0) {
        if (std::strcmp(name, "RowState") == 0) {
          std::string_view value = attr.value();
          unsigned state = 0;
          auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), state);
          if (value.empty() || ec != std::errc() || end != value.data() + value.size() || state > 255) {
            Fail(OffsetOf(attr), "RowState '" + std::string(value) + "' is not a row state");
          }
          if (row_states_.empty()) row_states_.assign(count, 0);
          row_states_[r] = static_cast<std::uint8_t>(state);
        }
        continue;  // an attribute that names no field is not data
      }
      if (!data_->columns[field].IsNull(r)) {
        Fail(OffsetOf(attr), "attribute '" + data_->fields[field].name + "' repeated in a ROW");
      }
      ReadValue(field, r, attr);
      hint = field + 1 < field_count ? field + 1 : 0;
    }
    ++r;
  }
  for (Column& column : data_->columns) column.bytes.shrink_to_fit();
  data_->rows.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) data_->rows[i] = i;
}

// Applies the change log: a row that a later one replaces (RowState bit 1) or that was
// deleted (bit 2) is not part of the current view; every other row takes the place of the
// oldest image in its chain of replacements.
void PacketReader::BuildView() {
  if (row_states_.empty() && change_log_.empty()) return;  // every row, in file order
  const std::size_t rows = data_->rows.size();
  if (row_states_.empty()) row_states_.assign(rows, 0);

  std::vector<std::uint32_t> replaces(rows, 0);  // 1-based record replaced, 0 for none
  for (std::size_t i = 0; i < change_log_.size(); i += 3) {
    const std::uint32_t record = change_log_[i];
    const std::uint32_t previous = change_log_[i + 1];
    if (record == 0 || record > rows || previous > rows || previous == record) {
      Fail(change_log_offset_, "CHANGE_LOG names the record " +
                                   std::to_string(record == 0 || record > rows ? record : previous) +
                                   " of " + std::to_string(rows) + " (or a record replacing itself)");
    }
    replaces[record - 1] = previous;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> view;  // (place, row)
  for (std::uint32_t row = 0; row < rows; ++row) {
    if ((row_states_[row] & 3) != 0) continue;
    std::uint32_t place = row;
    std::size_t steps = 0;
    while (replaces[place] != 0) {
      place = replaces[place] - 1;
      if (++steps > rows) Fail(change_log_offset_, "CHANGE_LOG replaces records in a circle");
    }
    view.emplace_back(place, row);
  }
  std::stable_sort(view.begin(), view.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  data_->rows.clear();
  for (const auto& [place, row] : view) data_->rows.push_back(row);
  data_->rows.shrink_to_fit();
}

std::unique_ptr<PacketData> PacketReader::Read() {
  PrepareEncoding();
  IndexLines();
  data_ = std::make_unique<PacketData>();
  {
    pugi::xml_document doc;
    Parse(doc);
    pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "DATAPACKET") != 0) {
      Fail(OffsetOf(root), std::string("the root element is '") + root.name() + "', not DATAPACKET");
    }
    pugi::xml_node metadata, rowdata;
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
      if (node.type() != pugi::node_element) continue;
      if (std::strcmp(node.name(), "METADATA") == 0) {
        if (metadata) Fail(OffsetOf(node), "a second METADATA");
        metadata = node;
      } else if (std::strcmp(node.name(), "ROWDATA") == 0) {
        if (rowdata) Fail(OffsetOf(node), "a second ROWDATA");
        if (!metadata) Fail(OffsetOf(node), "ROWDATA comes before METADATA and its FIELDS");
        rowdata = node;
      } else if (std::strcmp(node.name(), "ROW") == 0 && !metadata) {
        Fail(OffsetOf(node), "a ROW before METADATA and its FIELDS");
      }
    }
    if (!metadata) Fail(OffsetOf(root), "DATAPACKET has no METADATA");
    pugi::xml_node fields = metadata.child("FIELDS");
    if (!fields) Fail(OffsetOf(metadata), "METADATA has no FIELDS");
    ReadFields(fields);
    if (pugi::xml_node params = metadata.child("PARAMS")) ReadChangeLog(params);
    ReadRows(rowdata);  // a packet without ROWDATA has no rows
    BuildView();
  }
  return std::move(data_);
}

}  // namespace

std::size_t Column::MemoryUsage() const {
  return sizeof(Column) + present.capacity() * sizeof(std::uint64_t) +
         integers.capacity() * sizeof(std::int64_t) + booleans.capacity() +
         numbers.capacity() * sizeof(double) + text_begin.capacity() * sizeof(std::uint32_t) +
         text_size.capacity() * sizeof(std::uint32_t) + bytes.capacity();
}

std::size_t PacketData::MemoryUsage() const {
  std::size_t total = sizeof(PacketData) + rows.capacity() * sizeof(std::uint32_t);
  for (const FieldDef& f : fields) {
    total += sizeof(FieldDef) + f.name.capacity() + f.packet_type.capacity() + f.subtype.capacity();
  }
  for (const Column& c : columns) total += c.MemoryUsage();
  return total;
}

std::unique_ptr<PacketData> ReadDataPacket(std::string bytes, std::string_view source_name) {
  return PacketReader(std::move(bytes), source_name).Read();
}

}  // namespace tolmreports::engine
