/*
 * Checks how a POSIX locale name, or the locale variables of an environment, turns into
 * separators, currency, date patterns and case rules. Sample pushes fixed values through the
 * engine's formatters and joins the results, so one string comparison covers several settings at
 * once. Names that give no usable locale are expected to yield the Brazilian Portuguese sample,
 * which is the shared fallback. Environments come in as lookup functions, so the tests need not
 * change the process's own variables.
 */
#include "platform/linux/posix_locale.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/display_format.h"

namespace tolmreports::platform {

using engine::FormatDateTime;
using engine::FormatNumber;
using engine::Value;
namespace {

const double kFriday = 44890 + 14.0 / 24 + 7.0 / 1440;  // 25/11/2022 14:07

// How a locale prints a few values: "<number> | <money> | <date and time> | <long date>".
std::string Sample(const RegionalSettings& rs) {
  // The negative amount shows where the sign goes as well as the symbol: -$1,234.50 for en_US, but
  // -1.234,50 € for de_DE.
  return FormatNumber("%2.2n", Value::Number(1234.5), rs) + " | " +
         FormatNumber("%2.2m", Value::Number(-1234.5), rs) + " | " + FormatDateTime("c", kFriday, rs) + " | " +
         FormatDateTime("dddddd", kFriday, rs);
}

const std::string kPtBrSample = "1.234,50 | -R$ 1.234,50 | 25/11/2022 14:07:00 | sexta-feira, 25 de novembro de 2022";

TEST(RegionalSettings, BrazilianPortugueseIsTheHostsTable) {
  const RegionalSettings& rs = RegionalSettings::PtBr();
  EXPECT_EQ(rs.decimal_separator, ",");
  EXPECT_EQ(rs.thousand_separator, ".");
  EXPECT_EQ(rs.currency_string, "R$");
  EXPECT_EQ(rs.currency_decimals, 2);
  EXPECT_EQ(rs.short_date_format, "dd/mm/yyyy");
  EXPECT_EQ(rs.short_time_format, "hh:mm");
  EXPECT_EQ(rs.long_time_format, "hh:mm:ss");
  EXPECT_EQ(Sample(rs), kPtBrSample);
  EXPECT_EQ(rs.ToUpper("s\u00E3o paulo, 25 de mar\u00E7o de 2026"), "S\u00C3O PAULO, 25 DE MAR\u00C7O DE 2026");
  EXPECT_EQ(rs.ToLower("PORTRAIT \u00C7\u00C3O"), "portrait \u00E7\u00E3o");
}

TEST(RegionalSettings, FallsBackToBrazilianPortuguese) {
  // The list mixes the C names, pt_BR spelled with codeset and modifier, a bare language, unknown
  // locales and malformed names. Each must give the whole fallback sample.
  for (const char* name : {"", "C", "POSIX", "C.UTF-8", "pt_BR.UTF-8", "pt_BR.utf8@euro", "pt", "xx_YY",
                           "zz", "not a locale", "en_USA", "e", "_US", "@euro", "12_34"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Sample(RegionalSettingsForLocale(name)), kPtBrSample);
  }
}

TEST(RegionalSettings, ReadsOtherLocalesFromIcu) {
  const RegionalSettings en = RegionalSettingsForLocale("en_US.UTF-8");
  EXPECT_EQ(en.decimal_separator, ".");
  EXPECT_EQ(en.thousand_separator, ",");
  EXPECT_EQ(en.currency_string, "$");
  EXPECT_EQ(Sample(en), "1,234.50 | -$1,234.50 | 11/25/2022 2:07:00 PM | Friday, November 25, 2022");
  EXPECT_EQ(FormatDateTime("t", kFriday, en), "2:07 PM");
  EXPECT_EQ(FormatNumber("%2.2m", Value::Number(1234.5), en), "$1,234.50");

  const RegionalSettings de = RegionalSettingsForLocale("de_DE@euro");
  EXPECT_EQ(de.decimal_separator, ",");
  EXPECT_EQ(de.thousand_separator, ".");
  EXPECT_EQ(de.date_separator, ".");
  EXPECT_EQ(Sample(de), "1.234,50 | -1.234,50 \u20AC | 25.11.2022 14:07:00 | Freitag, 25. November 2022");
  // A slash in a date format stands for the locale's date separator, so it prints as a dot here.
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", kFriday, de), "25.11.2022");

  // Quoted words of ICU's patterns stay words, not pattern letters.
  const RegionalSettings es = RegionalSettingsForLocale("es_ES");
  EXPECT_EQ(FormatDateTime("dddddd", kFriday, es), "viernes, 25 de noviembre de 2022");

  // Turkish keeps the dot when it capitalises i, giving U+0130 instead of a plain I.
  EXPECT_EQ(RegionalSettingsForLocale("tr_TR").ToUpper("istanbul"), "\u0130STANBUL");
}

TEST(RegionalSettings, TakesEachPartFromItsLocaleCategory) {
  using Env = std::map<std::string, std::string>;
  struct Case { Env env; const char* sample; };
  // LC_ALL beats both LANG and a specific category. Otherwise the category beats LANG for its own
  // part only: LC_NUMERIC=de_DE over an en_US LANG gives -$1.234,50, with German separators around
  // the American symbol and sign position. LC_TIME=C sends just the dates to the fallback.
  const Case kCases[] = {
      {{}, kPtBrSample.c_str()},
      {{{"LANG", "C"}}, kPtBrSample.c_str()},
      {{{"LANG", "POSIX"}, {"LC_ALL", ""}}, kPtBrSample.c_str()},
      {{{"LANG", "pt_BR.UTF-8"}}, kPtBrSample.c_str()},
      {{{"LANG", "en_US.UTF-8"}},
       "1,234.50 | -$1,234.50 | 11/25/2022 2:07:00 PM | Friday, November 25, 2022"},
      {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}, {"LC_NUMERIC", "en_US"}},
       "1.234,50 | -1.234,50 \u20AC | 25.11.2022 14:07:00 | Freitag, 25. November 2022"},
      {{{"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "de_DE"}},
       "1.234,50 | -$1.234,50 | 11/25/2022 2:07:00 PM | Friday, November 25, 2022"},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MONETARY", "de_DE"}, {"LC_TIME", "C"}},
       "1,234.50 | -1,234.50 \u20AC | 25/11/2022 14:07:00 | sexta-feira, 25 de novembro de 2022"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sample);
    const RegionalSettings rs = RegionalSettingsFromEnvironment([&](const char* name) -> const char* {
      auto it = c.env.find(name);
      // Null means unset, as with getenv. The returned pointer belongs to the map in c, which
      // outlives the call.
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(Sample(rs), c.sample);
  }
}

TEST(RegionalSettings, UpperCasesByTheCtypeLocale) {
  // With LC_CTYPE alone set, case follows Turkish while the numbers keep a decimal comma.
  const RegionalSettings rs = RegionalSettingsFromEnvironment([](const char* name) -> const char* {
    return std::string(name) == "LC_CTYPE" ? "tr_TR.UTF-8" : nullptr;
  });
  EXPECT_EQ(rs.ToUpper("istanbul"), "\u0130STANBUL");
  EXPECT_EQ(rs.decimal_separator, ",");
}

}  // namespace
}  // namespace tolmreports::platform
