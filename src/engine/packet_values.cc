// Characters and values as a data packet writes them in its attributes.
#include "engine/packet_values.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/utf8.h"

namespace tolmreports::engine::packet {
namespace {

// Windows-1252 0x80..0x9F as code points; the five undefined positions keep their C1 code.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes that an attribute value cannot be copied through unchanged: a reference, the
// whitespace that XML turns into blanks, and (for the 8-bit code pages) every byte above 127.
struct SpecialBytes {
  bool utf8[256] = {};
  bool single_byte[256] = {};
  constexpr SpecialBytes() {
    for (unsigned char c : {'&', '\t', '\n', '\r'}) utf8[c] = single_byte[c] = true;
    // UTF-8 input leaves bytes above 127 unmarked because they already have the form that
    // AppendDecoded writes; in the 8-bit code pages each of them becomes a sequence of two or
    // three bytes.
    for (int c = 0x80; c < 0x100; ++c) single_byte[c] = true;
  }
};

constexpr SpecialBytes kSpecial;

// Decodes one reference that starts at raw[i] == '&'; on success appends its character and
// returns the index after the ';'. Returns 0 when the reference is malformed.
std::size_t DecodeReference(std::string_view raw, std::size_t i, std::string& out) {
  // The limit leaves room for the largest character number, &#1114111; with its ';' 9 bytes after
  // the '&', and a few leading zeros. It also keeps a lone '&' from being paired with a distant
  // ';'.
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
      // Checking after each digit keeps the product from overflowing: the code before the next
      // step is at most 0x10FFFF, and 16 times that still fits in 32 bits.
      if (code > 0x10FFFF) return 0;
    }
    // Zero and the surrogate range are not characters that XML or UTF-8 can carry, so a reference
    // to them counts as malformed.
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    utf8::Append(out, code);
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

// Days from 1 March of year 0 (proleptic Gregorian) to the given date.
std::int64_t DaysFromCivil(int y, int m, int d) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the end of the counted year and out of the month formula's way.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // The month term gives the days before a month counted from March: March 2 / 5 = 0, April 155 /
  // 5 = 31, May 308 / 5 = 61.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe;
}

// DaysFromCivil gives 693899 for this date: era 4 contributes 584388 and the day within the era
// 109511. ParseDate subtracts it, so 01/01/1900 becomes 2.
const std::int64_t kDay0 = DaysFromCivil(1899, 12, 30);

// Reads two characters without a length check, so callers test the size of their text first. On
// failure `v` is left as it was.
bool TwoDigits(const char* p, int& v) {
  if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return false;
  v = (p[0] - '0') * 10 + (p[1] - '0');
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

}  // namespace


// Copies stretches of ordinary bytes in one append: `run` marks where the pending stretch starts,
// and it is flushed before each special byte and once more at the end.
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
      // `i` is still the index of the '&', and `out` already has the text before it.
      if (next == 0) return i;
      i = next;
    } else if (c == '\r') {
      out.push_back(' ');
      i += (i + 1 < n && raw[i + 1] == '\n') ? 2 : 1;
    } else if (c < 0x80) {
      out.push_back(' ');
      ++i;
    } else {
      // Only Windows-1252 differs from Latin-1, and only below 0xA0: byte 0x80 becomes U+20AC
      // there but U+0080 in Latin-1. From 0xA0 on, the byte is its own code point.
      char32_t code = (encoding == Encoding::kCp1252 && c < 0xA0) ? kCp1252High[c - 0x80] : c;
      utf8::Append(out, code);
      ++i;
    }
    run = i;
  }
  out.append(raw.data() + run, n - run);
  return std::string_view::npos;
}

std::string BadReference(std::string_view rest) {
  std::size_t end = rest.find(';');
  // Quotes up to and including the ';' but at most 16 bytes, or 12 bytes when no ';' follows, so
  // that a long value does not flood the message.
  rest = rest.substr(0, end == std::string_view::npos ? 12 : std::min<std::size_t>(end + 1, 16));
  return "unknown or malformed reference '" + std::string(rest) + "'";
}

std::size_t ScanValue(const char* p, Encoding encoding, bool& needs_decoding) {
  const bool* special = encoding == Encoding::kUtf8 ? kSpecial.utf8 : kSpecial.single_byte;
  bool found = false;
  const char* q = p;
  // The flag is gathered without leaving the loop, since the length needs the walk to the NUL in
  // any case.
  for (; *q != 0; ++q) found |= special[static_cast<unsigned char>(*q)];
  needs_decoding = found;
  return static_cast<std::size_t>(q - p);
}

std::size_t FindInvalidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t word;
      // The copy reads eight bytes from any alignment. If none has its high bit set, all eight are
      // ASCII and are skipped together.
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
    // 0xC0 and 0xC1 could only start overlong forms and are left out here, so a two-byte sequence
    // needs no range check later.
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
    // Catches what the lead byte alone does not show: E0 80 80 decodes to 0, an overlong form, and
    // ED A0 80 to the surrogate 0xD800. The offset returned is that of the lead byte.
    if ((len == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (len == 4 && (code < 0x10000 || code > 0x10FFFF))) {
      return i;
    }
    i += len;
  }
  return std::string_view::npos;
}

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
  // Exact either way; from 32 bits where the digits fit them, which a 32-bit system converts
  // in an instruction rather than a call.
  const double whole = mantissa <= 0xFFFFFFFFu ? static_cast<double>(static_cast<std::uint32_t>(mantissa))
                                               : static_cast<double>(mantissa);
  value = whole / kPow10[decimals];
  if (negative) value = -value;
  return true;
}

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
  // The table allows 29 February in any year, so leap years are decided here: 20000229 passes and
  // 19000229 does not.
  if (m == 2 && d == 29 && !(year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) return false;
  days = static_cast<double>(DaysFromCivil(year, m, d) - kDay0);
  return true;
}

bool ParseTime(std::string_view s, double& fraction) {
  if (s.size() != 8 && s.size() != 11) return false;
  int h, n, sec, ms = 0;
  if (!TwoDigits(s.data(), h) || s[2] != ':' || !TwoDigits(s.data() + 3, n) || s[5] != ':' ||
      !TwoDigits(s.data() + 6, sec)) {
    return false;
  }
  if (s.size() == 11) {
    int hi, lo;
    // The milliseconds follow the seconds without a separator, so 06:00:00500 is six hours and 500
    // ms.
    if (s[8] < '0' || s[8] > '9' || !TwoDigits(s.data() + 9, lo)) return false;
    hi = s[8] - '0';
    ms = hi * 100 + lo;
  }
  if (h > 23 || n > 59 || sec > 59) return false;
  // The whole time is summed in integer milliseconds, at most 86399999, so rounding happens only
  // in the one division: 06:00:00 gives 21600000 / 86400000 = 0.25.
  fraction = static_cast<double>(((h * 60 + n) * 60 + sec) * 1000 + ms) / 86400000.0;
  return true;
}

// Before 30/12/1899 the days are negative and the time of day is still counted forward from
// midnight, so the fraction is subtracted: 29/12/1899 06:00 is -1.25.
bool ParseDateTime(std::string_view s, double& value) {
  double days;
  if (!ParseDate(s.substr(0, 8), days)) return false;
  double fraction = 0;
  if (s.size() > 8) {
    // A text that ends right after the 'T' hands ParseTime an empty string, which it refuses by
    // its length.
    if (s[8] != 'T' || !ParseTime(s.substr(9), fraction)) return false;
  }
  value = days < 0 ? days - fraction : days + fraction;
  return true;
}

// Collects six bits per digit and writes three bytes for each four digits. On failure `out` keeps
// the bytes appended so far.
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
  // One digit left over holds six bits, too few for a byte.
  if (count == 1 || padding > 2) return false;
  if (count == 2) {
    // Two digits left over hold 12 bits, of which the low four are filler: "QQ" is 16 and 16,
    // together 1040, and 1040 >> 4 is 65, the letter A.
    out.push_back(static_cast<char>(bits >> 4));
  } else if (count == 3) {
    out.push_back(static_cast<char>(bits >> 10));
    out.push_back(static_cast<char>(bits >> 2));
  }
  return true;
}

}  // namespace tolmreports::engine::packet
