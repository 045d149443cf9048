// The built-in regional settings of Brazilian Portuguese, the host's home locale.
#include "platform/regional_settings.h"

namespace tolmreports::platform {
namespace {

// Fills in the Brazilian Portuguese settings on the first call of PtBr, which then hands out the
// same constant object each time.
RegionalSettings MakePtBr() {
  RegionalSettings rs;
  rs.icu_locale = "pt_BR";
  rs.decimal_separator = ",";
  rs.thousand_separator = ".";
  rs.currency_string = "R$";
  // Codes 2 and 9 both put a space after the currency string: "R$ 5,00" and "-R$ 5,00".
  rs.currency_format = 2;
  rs.negative_currency_format = 9;
  rs.currency_decimals = 2;
  rs.short_date_format = "dd/mm/yyyy";
  // The quotes keep the letters of "de" from being read as pattern letters: "sexta-feira, 25 de
  // novembro de 2022".
  rs.long_date_format = "dddd, d' de 'mmmm' de 'yyyy";
  rs.date_separator = "/";
  rs.short_time_format = "hh:mm";
  rs.long_time_format = "hh:mm:ss";
  rs.time_separator = ":";
  rs.time_am = "AM";
  rs.time_pm = "PM";
  rs.month_names = {"janeiro", "fevereiro",      "mar\u00E7o", "abril",   "maio",     "junho",
                    "julho",   "agosto",         "setembro",   "outubro", "novembro", "dezembro"};
  rs.short_month_names = {"jan", "fev", "mar", "abr", "mai", "jun",
                          "jul", "ago", "set", "out", "nov", "dez"};
  rs.day_names = {"domingo",       "segunda-feira", "ter\u00E7a-feira", "quarta-feira",
                  "quinta-feira",  "sexta-feira",   "s\u00E1bado"};
  rs.short_day_names = {"dom", "seg", "ter", "qua", "qui", "sex", "s\u00E1b"};
  return rs;
}

}  // namespace

const RegionalSettings& RegionalSettings::PtBr() {
  // A local static is initialised once even when threads race here, and the reference stays valid
  // until the program exits.
  static const RegionalSettings kPtBr = MakePtBr();
  return kPtBr;
}

}  // namespace tolmreports::platform
