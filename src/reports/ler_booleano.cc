// The Boolean reading of a switch value.
#include "reports/ler_booleano.h"

#include <optional>
#include <string>

#include "engine/display_format.h"
#include "exchange/configuracao.h"
#include "engine/text.h"

namespace tolmreports::reports {

bool LerBooleano(std::string_view value, const engine::RegionalSettings& regional, std::string_view what) {
  if (text::EqualsIgnoreCase(value, "True")) return true;
  if (text::EqualsIgnoreCase(value, "False")) return false;
  if (std::optional<double> number = engine::TextToFloat(value, regional)) return *number != 0;
  throw ConversionError(text::Quote(value) + " is not a valid boolean value: " + std::string(what));
}

}  // namespace tolmreports::reports
