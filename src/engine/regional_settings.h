// The regional settings that numbers, money, dates and times print with: separators, the
// currency string and its patterns, date and time formats in the pattern letters of
// FormatDateTime (display_format.h), month and day names. Brazilian Portuguese is built in,
// as the host's users see it; every other locale is read from ICU.
#ifndef TOLMREPORTS_ENGINE_REGIONAL_SETTINGS_H_
#define TOLMREPORTS_ENGINE_REGIONAL_SETTINGS_H_

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace tolmreports::engine {

struct RegionalSettings {
  // Looks up an environment variable; returns nullptr when it is unset.
  using EnvironmentLookup = std::function<const char*(const char* name)>;

  std::string icu_locale;  // "pt_BR": the ICU locale whose rules ToUpper follows
  std::string decimal_separator, thousand_separator;  // UTF-8, usually one character
  std::string currency_string;                        // "R$"
  // Where the currency string goes, by the codes of the Windows regional settings:
  // positive 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $";
  // negative 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-",
  // 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
  // A code out of range reads as 0 (positive) or 1 (negative).
  int currency_format = 2;
  int negative_currency_format = 9;
  int currency_decimals = 2;
  // Formats in FormatDateTime's pattern letters; '/' and ':' in them stand for the
  // separators below.
  std::string short_date_format, long_date_format, date_separator;
  std::string short_time_format, long_time_format, time_separator, time_am, time_pm;
  std::array<std::string, 12> month_names, short_month_names;  // January first
  std::array<std::string, 7> day_names, short_day_names;       // Sunday first

  // Brazilian Portuguese as the host's Windows users have it: "1.234,56", "R$ 1.234,56",
  // "-R$ 1.234,56", "25/11/2022", "14:07:00", Portuguese month and day names.
  static const RegionalSettings& PtBr();

  // The settings of a POSIX locale name: language, optional territory, codeset and modifier
  // ("pt_BR.UTF-8", "en_US", "de_DE@euro"). Brazilian Portuguese ("pt", "pt_BR" with any
  // codeset) gives PtBr(); other locales come from ICU. An empty name, "C", "POSIX", a
  // malformed name or a locale ICU has no data for also gives PtBr(). Never throws.
  static RegionalSettings ForLocale(std::string_view posix_name);

  // The settings of the process's locale: each part from LC_ALL when set, else from its
  // category (numbers from LC_NUMERIC, money from LC_MONETARY, dates, times and names from
  // LC_TIME, upper-casing from LC_CTYPE), else from LANG; a category left unset, "C" or
  // "POSIX" takes Brazilian Portuguese, the host's home locale. Never throws.
  static RegionalSettings FromEnvironment();
  // The same over another environment (tests).
  static RegionalSettings FromEnvironment(const EnvironmentLookup& lookup);

  // Upper-cases by the rules of icu_locale: "são paulo" -> "SÃO PAULO".
  std::string ToUpper(std::string_view utf8) const;
};

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_REGIONAL_SETTINGS_H_
