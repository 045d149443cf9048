// Text helpers over the library's UTF-8 decoding and the platform's character properties.
#include "engine/text.h"

#include <algorithm>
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

// Bytes below 0x80 are ASCII and pass through. 0x80 to 0x9F go through the table: 0x80 gives
// U+20AC, which takes three bytes in UTF-8.
std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  // Only a first guess at the size; text with many accented letters makes the string grow further.
  out.reserve(bytes.size() + bytes.size() / 8);
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else if (b < 0xA0) {
      utf8::Append(out, kCp1252High[b - 0x80]);
    } else {
      // From 0xA0 up, a Windows-1252 byte has the same number as its Unicode character, so 0xE9 is
      // U+00E9 and needs no table.
      utf8::Append(out, b);
    }
  }
  return out;
}

// The reverse of Cp1252ToUtf8, but lossy. A malformed sequence decodes to U+FFFD, which is not in
// the table and so comes out as '?'.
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
    // The index in the table gives the byte back: U+0192 stands at index 3 and becomes 0x83.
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

// Walks both texts in step without building folded copies. Each has its own index because equal
// characters may differ in byte length.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  const std::size_t na = a.size(), nb = b.size();
  while (i < na && j < nb) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {  // the common ASCII case, without ICU
      if (ca != cb && (ca | 0x20) != (cb | 0x20)) return false;
      // Setting bit 0x20 lowers a letter but also makes other pairs look alike, such as '[' (0x5B)
      // and '{' (0x7B). Differing bytes are therefore equal only if they are letters.
      if (ca != cb && !((ca | 0x20) >= 'a' && (ca | 0x20) <= 'z')) return false;
      ++i, ++j;
      continue;
    }
    // One non-ASCII side is enough to come here, as an ASCII letter can fold to the same character
    // as a longer one: 'k' and the Kelvin sign U+212A.
    if (platform::FoldCase(Next(a, i)) != platform::FoldCase(Next(b, j))) {
      return false;
    }
  }
  // Both texts must be used up, so "Memo" does not equal "Memo1".
  return i == na && j == nb;
}

// Uses the same folding as EqualsIgnoreCase, so names which that function finds equal share one
// map key. The key may differ in byte length from the name.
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
    // Digits count only after the first character: "x1" passes and "1x" fails.
    bool ok = c == '_' || platform::IsLetter(c) || (!first && platform::IsDigit(c));
    if (!ok) return false;
    first = false;
  }
  return true;
}

namespace {

// Appends text[begin, end) with every control character and every byte that starts no
// UTF-8 character written as an escape. `begin` and `end` fall on character boundaries.
void AppendEscaped(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  size_t i = 0;
  const size_t size = text.size();
  while (i < size) {
    const size_t start = i;
    const char32_t c = utf8::Decode(text, i);
    // A genuine U+FFFD in the text takes three bytes and is copied like any other character; a
    // shorter one marks malformed input.
    if (c == utf8::kReplacement && i - start != 3) {
      // Each byte of a malformed sequence is shown on its own.
      for (size_t k = start; k < i; ++k) {
        const auto b = static_cast<unsigned char>(text[static_cast<size_t>(k)]);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
      }
      continue;
    }
    switch (c) {
      case 0: out += "\\0"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The C0 controls without a short form, DEL and the C1 controls. U+0085, two bytes in
        // UTF-8, is written as the one escape \x85.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
          out += "\\x";
          if (c > 0xFF) out += kHex[(c >> 12) & 0xF], out += kHex[(c >> 8) & 0xF];
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out.append(text.substr(start, i - start));
        }
    }
  }
}

// The byte offset `count` characters after (count > 0) or before (count < 0) `offset`,
// stopping at the ends of the text.
size_t StepCharacters(std::string_view text, size_t offset, long long count) {
  // UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character.
  const auto is_continuation = [&](size_t k) { return (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80; };
  for (; count > 0 && offset < text.size(); --count) {
    ++offset;
    while (offset < text.size() && is_continuation(offset)) ++offset;
  }
  // Backwards, the step ends on a lead byte: from offset 3 in "aé" it passes the continuation byte
  // at 2 and stops at 1.
  for (; count < 0 && offset > 0; ++count) {
    --offset;
    while (offset > 0 && is_continuation(offset)) --offset;
  }
  return offset;
}

size_t CountCharacters(std::string_view text) {
  size_t n = 0;
  // Counts the bytes that start a character, the same unit by which StepCharacters moves.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

// The limit applies to characters of the source text; escapes, quote marks and the closing note
// come on top.
std::string Quote(std::string_view text, std::string_view open, std::string_view close, std::size_t limit) {
  const size_t characters = CountCharacters(text);
  std::string out(open);
  if (characters <= limit) {
    AppendEscaped(out, text);
    out += close;
    return out;
  }
  // Three quarters go to the beginning and the rest to the end: 150 and 50 for a limit of 200.
  // Subtracting limit / 4 keeps the sum exact for limits not divisible by four. Head and tail
  // cannot overlap, because the text is longer than the limit here.
  const size_t head_end = StepCharacters(text, 0, static_cast<long long>(limit - limit / 4));
  const size_t tail_start = StepCharacters(text, text.size(), -static_cast<long long>(limit / 4));
  AppendEscaped(out, text.substr(0, head_end));
  out += "...";
  AppendEscaped(out, text.substr(tail_start));
  out += close;
  out += " (" + std::to_string(characters) + " characters)";
  return out;
}

std::string QuoteAround(std::string_view text, std::size_t offset, std::string_view open, std::string_view close,
                        std::size_t limit) {
  const size_t characters = CountCharacters(text);
  if (characters <= limit) return Quote(text, open, close, limit);
  std::string out(open);
  // An offset past the end counts as the end. The loop below then moves back to the start of the
  // character, since AppendEscaped needs whole characters.
  offset = std::min(offset, text.size());
  while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) --offset;
  size_t begin = StepCharacters(text, offset, -static_cast<long long>(limit / 3));
  size_t end = StepCharacters(text, begin, static_cast<long long>(limit));
  // Near the end the window would be too short, so it is measured again from there. With 300 ASCII
  // characters, a limit of 200 and offset 290, begin is first 224 and end 300; begin then becomes
  // 100.
  if (end == text.size()) begin = StepCharacters(text, end, -static_cast<long long>(limit));
  // Dots mark only a side where text was left out.
  if (begin > 0) out += "...";
  AppendEscaped(out, text.substr(begin, end - begin));
  if (end < text.size()) out += "...";
  out += close;
  out += " (" + std::to_string(characters) + " characters)";
  return out;
}

}  // namespace tolmreports::text
