// Character properties and collation through the national language support functions. The
// properties of the Basic Multilingual Plane are read once into tables (one call each for
// all 65,536 code units), so a lookup costs what ICU's does; code points beyond it have no
// case and count as letters, as the scripts there mostly are.
#include <windows.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/unicode.h"
#include "platform/utf8.h"
#include "platform/windows/wide_string.h"
#include "tolmreports.h"

namespace tolmreports::platform {
namespace {

struct BmpTables {
  std::vector<wchar_t> lower = std::vector<wchar_t>(0x10000);
  std::vector<WORD> type = std::vector<WORD>(0x10000);

  BmpTables() {
    std::vector<wchar_t> all(0x10000);
    for (size_t c = 0; c < all.size(); ++c) {
      // Surrogates are no characters on their own: they stand for themselves.
      all[c] = (c >= 0xD800 && c <= 0xDFFF) || c == 0 ? L' ' : static_cast<wchar_t>(c);
    }
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, all.data(), 0x10000, lower.data(), 0x10000,
                      nullptr, nullptr, 0) != 0x10000) {
      for (size_t c = 0; c < lower.size(); ++c) lower[c] = static_cast<wchar_t>(c);
    }
    if (!GetStringTypeW(CT_CTYPE1, all.data(), 0x10000, type.data())) type.assign(0x10000, 0);
    for (size_t c = 0xD800; c <= 0xDFFF; ++c) {
      lower[c] = static_cast<wchar_t>(c);
      type[c] = 0;
    }
    lower[0] = 0;
    type[0] = 0;
    // The invariant lower case keeps these apart; the folding that names are compared by
    // joins them (the Kelvin sign is K, the long s is s, the micro sign is mu).
    lower[0x212A] = L'k';
    lower[0x017F] = L's';
    lower[0x00B5] = 0x03BC;
  }
};

const BmpTables& Tables() {
  static const BmpTables tables;
  return tables;
}

class WindowsCollator final : public Collator {
 public:
  explicit WindowsCollator(std::wstring locale) : locale_(std::move(locale)) {}

  void AppendSortKey(std::string_view utf8, std::string& out) const override {
    const std::wstring wide = Utf8ToWide(utf8);
    if (wide.empty()) {
      out.push_back('\0');
      return;
    }
    const int length = static_cast<int>(wide.size());
    int size = LCMapStringEx(locale_.c_str(), LCMAP_SORTKEY, wide.data(), length, nullptr, 0, nullptr, nullptr, 0);
    key_.resize(static_cast<size_t>(size > 0 ? size : 0));
    if (size > 0) {
      size = LCMapStringEx(locale_.c_str(), LCMAP_SORTKEY, wide.data(), length,
                           reinterpret_cast<wchar_t*>(key_.data()), size, nullptr, nullptr, 0);
    }
    // The key ends with a NUL byte, which keeps a prefix before the texts it begins.
    out.append(reinterpret_cast<const char*>(key_.data()), static_cast<size_t>(size > 0 ? size : 0));
  }

 private:
  std::wstring locale_;
  mutable std::vector<BYTE> key_;
};

}  // namespace

char32_t FoldCase(char32_t c) {
  if (c >= 0x10000) return c;
  return static_cast<char32_t>(Tables().lower[c]);
}

bool IsLetter(char32_t c) {
  if (c >= 0x10000) return c <= 0x10FFFF;
  return (Tables().type[c] & C1_ALPHA) != 0;
}

bool IsDigit(char32_t c) {
  if (c >= 0x10000) return false;
  return (Tables().type[c] & C1_DIGIT) != 0;
}

std::unique_ptr<Collator> NewCollator(const char* locale) {
  std::wstring name = Utf8ToWide(locale);
  for (wchar_t& c : name) {
    if (c == L'_') c = L'-';  // "pt_BR" is "pt-BR" to Windows
  }
  if (!IsValidLocaleName(name.c_str())) throw Error(std::string("cannot open the ") + locale + " collation: the system has no such locale");
  return std::make_unique<WindowsCollator>(std::move(name));
}

}  // namespace tolmreports::platform
