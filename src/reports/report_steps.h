// Steps that the fixed reports share: the page-header texts, the binding of a data band to a
// dataset of the report's list by its position, and reading a switch value as a Boolean.
#ifndef TOLMREPORTS_REPORTS_REPORT_STEPS_H_
#define TOLMREPORTS_REPORTS_REPORT_STEPS_H_

#include <cstddef>
#include <string_view>

#include "engine/regional_settings.h"
#include "engine/report.h"
#include "exchange/configuracao.h"

namespace tolmreports::reports {

// The page header: the whole text of memHospital becomes the configuration's instituicao,
// that of memFiltro its filtrosstr and that of memUsuario its username, each as it stands (so
// a part in square brackets is an expression). A missing object is left out.
// Throws engine::ComponentError "Invalid class typecast" when one is not a text object.
void PreencherCabecalho(engine::Report& report, const exchange::TConfiguracao& configuracao);

// Binds the master data band `band` (when the report has one) to the dataset at `position`
// of the report's dataset list, and names it by that dataset's user name.
// Throws engine::ComponentError "Argument out of range: <band> is bound to the dataset at
// position N and the configuration has M datasets" when the list is shorter, and "Invalid
// class typecast" when `band` is not a master data band.
void VincularDataBand(engine::Report& report, std::string_view band, std::size_t position);

// The Boolean reading of a switch value, as the platform's StrToBool: "True" or "False" in any
// letter case, or a number in the regional format (blanks around it allowed), 0 false and any
// other number true. `what` names the switch for the message.
// Throws ConversionError "'<value>' is not a valid boolean value: <what>" for any other text,
// the empty text included.
bool LerBooleano(std::string_view value, const engine::RegionalSettings& regional, std::string_view what);

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_REPORT_STEPS_H_
