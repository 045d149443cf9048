// The steps of the receipt (TDataModuleRecibos); what it shares with the transfer receipt is
// recibos/recibos_steps.h.
#ifndef TOLMREPORTS_REPORTS_FINANCIAL_RECIBO_RECIBO_STEPS_H_
#define TOLMREPORTS_REPORTS_FINANCIAL_RECIBO_RECIBO_STEPS_H_

#include <string>

#include "engine/regional_settings.h"
#include "engine/report.h"
#include "platform/clock.h"
#include "reports/financial/recibos/recibos_steps.h"
#include "reports/run_context.h"

namespace tolmreports::reports::recibo {

// The text of memLocalDataExtenso for the date of `now`: the city's expression, a comma, a
// blank and the date as "dd "de" mmmm "de" yyyy" with the month names of `regional`, the
// date upper-cased by the rules of `regional`'s locale:
//   [DataSetRecibo."municipio"], 05 DE MARÇO DE 2026
// When the copy prints, the expression gives the city as stored, in its own letter case.
std::string LocalDataExtenso(const platform::LocalDateTime& now, const engine::RegionalSettings& regional);

// PrepararRelatorio: the logo (CarregarLogo, from the context's folder), then the
// place-and-date line as the whole text of memLocalDataExtenso, dated by the context's clock,
// read once, with its regional settings. A layout without memLocalDataExtenso gets no line.
// Throws engine::ComponentError "Invalid class typecast" when PictureLogo is not a picture
// or memLocalDataExtenso not a text object.
void PrepararRelatorio(engine::Report& report, const RunContext& context);

}  // namespace tolmreports::reports::recibo

#endif  // TOLMREPORTS_REPORTS_FINANCIAL_RECIBO_RECIBO_STEPS_H_
