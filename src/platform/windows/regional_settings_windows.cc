// Regional settings on Windows: the user's locale as the Control Panel sets it, read with
// GetLocaleInfoEx, and letter case by the locale's rules with LCMapStringEx. Windows date and
// time patterns ("dd/MM/yyyy", "HH:mm") become the engine's FormatDateTime letters
// ("dd/mm/yyyy", "hh:mm"), the locale's separators standing as '/' and ':'.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/regional_settings.h"
#include "platform/windows/wide_string.h"

namespace tolmreports::platform {
namespace {

std::wstring LocaleString(const wchar_t* locale, LCTYPE type) {
  wchar_t buffer[256];
  const int n = GetLocaleInfoEx(locale, type, buffer, 256);
  return n > 1 ? std::wstring(buffer, static_cast<size_t>(n - 1)) : std::wstring();
}

std::optional<int> LocaleNumber(const wchar_t* locale, LCTYPE type) {
  DWORD value = 0;
  if (GetLocaleInfoEx(locale, type | LOCALE_RETURN_NUMBER, reinterpret_cast<wchar_t*>(&value),
                      sizeof value / sizeof(wchar_t)) == 0) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

// A Windows date or time pattern in FormatDateTime's letters. Quoted text stays as it is;
// M (month) and m (minute) both become m, which FormatDateTime reads as minutes after an
// hour; H and h become h; tt becomes ampm; the separators become '/' and ':'.
std::string ConvertPattern(std::wstring_view pattern, std::wstring_view date_separator,
                           std::wstring_view time_separator) {
  std::wstring out;
  for (size_t i = 0; i < pattern.size();) {
    const wchar_t c = pattern[i];
    if (c == L'\'') {
      const size_t close = pattern.find(L'\'', i + 1);
      const size_t end = close == std::wstring_view::npos ? pattern.size() : close + 1;
      out.append(pattern.substr(i, end - i));
      i = end;
      continue;
    }
    if (!date_separator.empty() && pattern.substr(i, date_separator.size()) == date_separator &&
        date_separator != L" ") {
      out += L'/';
      i += date_separator.size();
      continue;
    }
    if (!time_separator.empty() && pattern.substr(i, time_separator.size()) == time_separator &&
        time_separator != L" ") {
      out += L':';
      i += time_separator.size();
      continue;
    }
    if (c == L'M' || c == L'm') {
      out += L'm';
    } else if (c == L'H' || c == L'h') {
      out += L'h';
    } else if (c == L't') {
      size_t n = 0;
      while (i + n < pattern.size() && pattern[i + n] == L't') ++n;
      out += L"ampm";
      i += n;
      continue;
    } else if (c == L'g') {
      // The era has no letter in FormatDateTime; it is left out.
    } else {
      out += c;
    }
    ++i;
  }
  // A blank that a dropped era leaves at either end goes with it.
  while (!out.empty() && out.back() == L' ') out.pop_back();
  while (!out.empty() && out.front() == L' ') out.erase(out.begin());
  return WideToUtf8(out);
}

std::optional<RegionalSettings> ReadLocale(const std::wstring& name) {
  const wchar_t* locale = name.c_str();
  if (!IsValidLocaleName(locale)) return std::nullopt;
  RegionalSettings rs;
  rs.icu_locale = WideToUtf8(name);
  rs.decimal_separator = WideToUtf8(LocaleString(locale, LOCALE_SDECIMAL));
  rs.thousand_separator = WideToUtf8(LocaleString(locale, LOCALE_STHOUSAND));
  rs.currency_string = WideToUtf8(LocaleString(locale, LOCALE_SCURRENCY));
  rs.currency_format = LocaleNumber(locale, LOCALE_ICURRENCY).value_or(0);
  rs.negative_currency_format = LocaleNumber(locale, LOCALE_INEGCURR).value_or(1);
  if (rs.currency_format < 0 || rs.currency_format > 3) rs.currency_format = 0;
  if (rs.negative_currency_format < 0 || rs.negative_currency_format > 15) rs.negative_currency_format = 1;
  rs.currency_decimals = LocaleNumber(locale, LOCALE_ICURRDIGITS).value_or(2);
  const std::wstring date_separator = LocaleString(locale, LOCALE_SDATE);
  const std::wstring time_separator = LocaleString(locale, LOCALE_STIME);
  rs.date_separator = WideToUtf8(date_separator);
  rs.time_separator = WideToUtf8(time_separator);
  rs.short_date_format = ConvertPattern(LocaleString(locale, LOCALE_SSHORTDATE), date_separator, time_separator);
  rs.long_date_format = ConvertPattern(LocaleString(locale, LOCALE_SLONGDATE), L"", L"");
  rs.short_time_format = ConvertPattern(LocaleString(locale, LOCALE_SSHORTTIME), L"", time_separator);
  rs.long_time_format = ConvertPattern(LocaleString(locale, LOCALE_STIMEFORMAT), L"", time_separator);
  rs.time_am = WideToUtf8(LocaleString(locale, LOCALE_S1159));
  rs.time_pm = WideToUtf8(LocaleString(locale, LOCALE_S2359));
  for (int m = 0; m < 12; ++m) {
    rs.month_names[m] = WideToUtf8(LocaleString(locale, LOCALE_SMONTHNAME1 + m));
    rs.short_month_names[m] = WideToUtf8(LocaleString(locale, LOCALE_SABBREVMONTHNAME1 + m));
  }
  // Windows counts the days from Monday (name 1) to Sunday (name 7); the engine from Sunday.
  for (int d = 0; d < 7; ++d) {
    const int windows_day = d == 0 ? 6 : d - 1;
    rs.day_names[d] = WideToUtf8(LocaleString(locale, LOCALE_SDAYNAME1 + windows_day));
    rs.short_day_names[d] = WideToUtf8(LocaleString(locale, LOCALE_SABBREVDAYNAME1 + windows_day));
  }
  if (rs.decimal_separator.empty() || rs.short_date_format.empty() || rs.month_names[0].empty()) return std::nullopt;
  return rs;
}

std::string MapCase(std::string_view utf8, const std::string& locale, DWORD mapping) {
  const std::wstring wide = Utf8ToWide(utf8);
  if (wide.empty()) return std::string(utf8);
  std::wstring name = Utf8ToWide(locale);
  for (wchar_t& c : name) {
    if (c == L'_') c = L'-';
  }
  const wchar_t* locale_name = IsValidLocaleName(name.c_str()) ? name.c_str() : LOCALE_NAME_INVARIANT;
  const DWORD flags = mapping | LCMAP_LINGUISTIC_CASING;
  const int n = LCMapStringEx(locale_name, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                              nullptr, 0);
  if (n <= 0) return std::string(utf8);
  std::wstring out(static_cast<size_t>(n), L'\0');
  LCMapStringEx(locale_name, flags, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr, 0);
  return WideToUtf8(out);
}

}  // namespace

RegionalSettings ProcessRegionalSettings() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 1 && name[0] != L'\0') {
    if (std::optional<RegionalSettings> rs = ReadLocale(name)) return *rs;
  }
  return RegionalSettings::PtBr();
}

std::string RegionalSettings::ToUpper(std::string_view utf8) const { return MapCase(utf8, icu_locale, LCMAP_UPPERCASE); }
std::string RegionalSettings::ToLower(std::string_view utf8) const { return MapCase(utf8, icu_locale, LCMAP_LOWERCASE); }

}  // namespace tolmreports::platform
