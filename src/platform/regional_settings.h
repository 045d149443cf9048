// The regional settings that numbers, money, dates and times print with: separators, the
// currency string and its patterns, date and time formats in the pattern letters of the
// engine's FormatDateTime, month and day names, and the locale's rules of letter case.
// Brazilian Portuguese is built in, as the host's users see it; the settings of the process
// come from the operating system (Linux: the locale variables, read through ICU).
#ifndef TOLMREPORTS_PLATFORM_REGIONAL_SETTINGS_H_
#define TOLMREPORTS_PLATFORM_REGIONAL_SETTINGS_H_

#include <array>
#include <string>
#include <string_view>

namespace tolmreports::platform {

struct RegionalSettings {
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

  // Upper-cases by the rules of icu_locale: "são paulo" -> "SÃO PAULO".
  std::string ToUpper(std::string_view utf8) const;
  // Lower-cases by the same rules: "PORTRAIT" -> "portrait".
  std::string ToLower(std::string_view utf8) const;
};

// The settings of the process's locale, as the user set them in the operating system; when
// the system names no locale (or "C", "POSIX"), Brazilian Portuguese, the host's home locale.
// Never throws.
RegionalSettings ProcessRegionalSettings();

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_REGIONAL_SETTINGS_H_
