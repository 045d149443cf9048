// UTF-8 encoding and decoding of single code points, shared by every layer (the text inside
// the library is UTF-8). Header-only and free of any operating-system type.
#ifndef TOLMREPORTS_PLATFORM_UTF8_H_
#define TOLMREPORTS_PLATFORM_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tolmreports::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at s[i] and advances i past it. An invalid, overlong, surrogate or
// truncated sequence gives U+FFFD and consumes one byte. REQUIRES: i < s.size().
inline char32_t Decode(std::string_view s, std::size_t& i) {
  const unsigned char c0 = static_cast<unsigned char>(s[i]);
  if (c0 < 0x80) {
    ++i;
    return c0;
  }
  const std::size_t left = s.size() - i;
  auto cont = [&](std::size_t k) { return (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  if (c0 >= 0xC2 && c0 <= 0xDF && left >= 2 && cont(1)) {
    const char32_t cp = ((c0 & 0x1F) << 6) | (s[i + 1] & 0x3F);
    i += 2;
    return cp;
  }
  if (c0 >= 0xE0 && c0 <= 0xEF && left >= 3 && cont(1) && cont(2)) {
    const char32_t cp = ((c0 & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
      i += 3;
      return cp;
    }
  } else if (c0 >= 0xF0 && c0 <= 0xF4 && left >= 4 && cont(1) && cont(2) && cont(3)) {
    const char32_t cp = ((c0 & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) |
                        (s[i + 3] & 0x3F);
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      i += 4;
      return cp;
    }
  }
  ++i;
  return kReplacement;
}

// Appends `c` to `out` in UTF-8. REQUIRES: c is a Unicode scalar value.
inline void Append(std::string& out, char32_t c) {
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

}  // namespace tolmreports::utf8

#endif  // TOLMREPORTS_PLATFORM_UTF8_H_
