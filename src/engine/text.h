// Text helpers shared by every layer. All text inside the library is UTF-8; Windows-1252
// is the ANSI code page of the host's files (data packets without a declared encoding,
// report.json without a byte-order mark).
#ifndef TOLMREPORTS_ENGINE_TEXT_H_
#define TOLMREPORTS_ENGINE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tolmreports::text {

// Windows-1252 bytes to UTF-8. The five bytes that the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same number.
std::string Cp1252ToUtf8(std::string_view bytes);

// UTF-8 to Windows-1252; a character the code page lacks becomes '?'.
std::string Utf8ToCp1252(std::string_view utf8);

bool IsValidUtf8(std::string_view bytes);

// Compares without regard to letter case (Unicode simple case folding), so "Data", "DATA"
// and "data" are one name, and so are "Código" and "CÓDIGO".
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The case-folded form of a name, for use as a key of a map that ignores letter case.
std::string FoldCase(std::string_view utf8);

// A component name: a letter or an underscore first, then letters, digits and underscores;
// letters in the Unicode sense, accented ones included.
bool IsValidIdentifier(std::string_view utf8);

// Texts quoted in error messages. A message is read by a person and carried through a
// NUL-terminated C string (what(), the Windows exception's parameter), so a quoted text
// keeps it one readable line of bounded length:
//   - control characters and bytes that are not UTF-8 become visible escapes ("\0" for a
//     NUL, "\n", "\x1F"), so that a NUL cannot cut the message short;
//   - a text longer than kMessageQuoteLimit characters is cut, and the quote says how long
//     the whole was: 'abc...xyz' (300001 characters).
constexpr std::size_t kMessageQuoteLimit = 200;

// `text` between `open` and `close` ("'", "[" and "]"): the whole of a short text, or its
// beginning and its end.
std::string Quote(std::string_view text, std::string_view open = "'", std::string_view close = "'",
                  std::size_t limit = kMessageQuoteLimit);

// The same, for a text with a fault at byte `offset`: a long text is quoted around that
// place, a third of the quote before it.
std::string QuoteAround(std::string_view text, std::size_t offset, std::string_view open = "'",
                        std::string_view close = "'", std::size_t limit = kMessageQuoteLimit);

}  // namespace tolmreports::text

#endif  // TOLMREPORTS_ENGINE_TEXT_H_
