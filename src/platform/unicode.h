// Unicode character properties and the collation of texts, as the operating system's text
// services give them (Linux: ICU; Windows: the national language support functions).
// Free of any operating-system type.
#ifndef TOLMREPORTS_PLATFORM_UNICODE_H_
#define TOLMREPORTS_PLATFORM_UNICODE_H_

#include <memory>
#include <string>
#include <string_view>

namespace tolmreports::platform {

// The simple case folding of a code point ('A' -> 'a', 'Ç' -> 'ç'); a code point without one
// is returned as it is.
char32_t FoldCase(char32_t c);

// A letter of any script, accented ones included.
bool IsLetter(char32_t c);
// A decimal digit of any script.
bool IsDigit(char32_t c);

// Orders texts by the rules of a language: byte-wise comparison of two texts' sort keys
// (std::string's operator<) gives their order, and equal keys mean equal texts.
class Collator {
 public:
  virtual ~Collator() = default;
  // Appends the sort key of a UTF-8 text to `out`. Invalid bytes count as U+FFFD.
  virtual void AppendSortKey(std::string_view utf8, std::string& out) const = 0;
};

// The collation of `locale` ("pt_BR"), telling apart accents and letter case (tertiary
// strength). Throws Error naming the locale when the system has no collation for it.
std::unique_ptr<Collator> NewCollator(const char* locale);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_UNICODE_H_
