// Character properties and collation through ICU.
#include "platform/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <vector>

#include "tolmreports.h"

namespace tolmreports::platform {

// Simple folding maps one code point to exactly one, so "ß" stays as it is and does not become
// "ss".
char32_t FoldCase(char32_t c) {
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

bool IsLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }
bool IsDigit(char32_t c) { return u_isdigit(static_cast<UChar32>(c)); }

namespace {

// Owns the ICU collator handed to it and closes it when destroyed.
class IcuCollator final : public Collator {
 public:
  explicit IcuCollator(UCollator* collator) : collator_(collator) {}
  ~IcuCollator() override { ucol_close(collator_); }

  // Appends to what `out` already holds. The key includes the zero byte with which ICU ends it,
  // and keys are compared byte by byte.
  void AppendSortKey(std::string_view utf8, std::string& out) const override {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // UTF-8 never yields more UTF-16 units than it has bytes, so this size always suffices;
    // malformed bytes become U+FFFD.
    utf16_.resize(utf8.size() + 1);
    u_strFromUTF8WithSub(utf16_.data(), static_cast<int32_t>(utf16_.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) length = 0;
    key_.resize(std::max<std::size_t>(key_.size(), 64));
    int32_t size = ucol_getSortKey(collator_, utf16_.data(), length, key_.data(),
                                   static_cast<int32_t>(key_.size()));
    // ICU returns the size it needs even when the buffer is too small, so a second call is enough.
    if (size > static_cast<int32_t>(key_.size())) {
      key_.resize(static_cast<std::size_t>(size));
      size = ucol_getSortKey(collator_, utf16_.data(), length, key_.data(), size);
    }
    out.append(reinterpret_cast<const char*>(key_.data()), static_cast<std::size_t>(size));
  }

 private:
  UCollator* collator_;
  // Working buffers kept between calls to save allocations; calls on one collator must therefore
  // not overlap.
  mutable std::vector<UChar> utf16_;
  mutable std::vector<uint8_t> key_;
};

}  // namespace

std::unique_ptr<Collator> NewCollator(const char* locale) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open(locale, &status);
  if (U_FAILURE(status)) {
    throw Error(std::string("cannot open the ") + locale + " collation: " + u_errorName(status));
  }
  // Tertiary strength tells accents and letter case apart.
  ucol_setStrength(collator, UCOL_TERTIARY);
  return std::make_unique<IcuCollator>(collator);
}

}  // namespace tolmreports::platform
