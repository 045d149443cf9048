// Text helpers over the library's UTF-8 decoding and the platform's character properties.
#include "engine/text.h"

#include <memory>

#include "platform/unicode.h"
#include "platform/utf8.h"

namespace tolmreports::text {
namespace {

// Windows-1252 0x80..0x9F; the undefined positions keep their C1 code.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};


// Decodes one code point at `i`, advancing it; malformed bytes give U+FFFD.
char32_t Next(std::string_view s, std::size_t& i) { return utf8::Decode(s, i); }

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else if (b < 0xA0) {
      utf8::Append(out, kCp1252High[b - 0x80]);
    } else {
      utf8::Append(out, b);
    }
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = Next(utf8, i);
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k) {
      if (kCp1252High[k] == c) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    }
    out.push_back(mapped);
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t at = i;
    // U+FFFD is valid when it was written as such (three bytes).
    if (utf8::Decode(bytes, i) == utf8::kReplacement && i - at != 3) return false;
  }
  return true;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  const std::size_t na = a.size(), nb = b.size();
  while (i < na && j < nb) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {  // the common ASCII case, without ICU
      if (ca != cb && (ca | 0x20) != (cb | 0x20)) return false;
      if (ca != cb && !((ca | 0x20) >= 'a' && (ca | 0x20) <= 'z')) return false;
      ++i, ++j;
      continue;
    }
    if (platform::FoldCase(Next(a, i)) != platform::FoldCase(Next(b, j))) {
      return false;
    }
  }
  return i == na && j == nb;
}

std::string FoldCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) utf8::Append(out, platform::FoldCase(Next(utf8, i)));
  return out;
}

bool IsValidIdentifier(std::string_view utf8) {
  if (utf8.empty()) return false;
  if (!IsValidUtf8(utf8)) return false;
  std::size_t i = 0;
  bool first = true;
  while (i < utf8.size()) {
    const char32_t c = Next(utf8, i);
    bool ok = c == '_' || platform::IsLetter(c) || (!first && platform::IsDigit(c));
    if (!ok) return false;
    first = false;
  }
  return true;
}

}  // namespace tolmreports::text
