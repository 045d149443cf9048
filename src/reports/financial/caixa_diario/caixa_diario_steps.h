// The steps of the daily cash report (TDatamoduleCaixaDiario), free functions over the report
// component so that tests reach them without a run; the module (caixa_diario_module.h) calls
// them in the order of its run.
#ifndef TOLMREPORTS_REPORTS_FINANCIAL_CAIXA_DIARIO_CAIXA_DIARIO_STEPS_H_
#define TOLMREPORTS_REPORTS_FINANCIAL_CAIXA_DIARIO_CAIXA_DIARIO_STEPS_H_

#include <filesystem>

#include "engine/report.h"
#include "exchange/configuracao.h"

namespace tolmreports::reports::caixa_diario {

// PrepararRelatorio on `report`, in this order:
//   1. memHospital, memFiltro and memUsuario get instituicao, filtrosstr and username as
//      their content;
//   2. the user grouping: when the report has both gpUsuario and gfUsuario and the first
//      filter entry's key is exactly "agrupar_usuario", both bands are shown when its value
//      is exactly "True" and hidden for any other value; an empty filter list, another key
//      at the first position, or the key further down the list leave both as stored (shown);
//   3. the logo from `folder` (CarregarLogo).
// Throws engine::ComponentError "Invalid class typecast" when one of those names is another
// kind of object or band.
void PrepararRelatorio(engine::Report& report, const exchange::TConfiguracao& configuracao,
                       const std::filesystem::path& folder);

// Binds the data bands by position: md to the first dataset of the report's list,
// ResumoAVista to the second and ResumoAPrazo to the third (a band the report lacks is
// skipped). Throws engine::ComponentError "Argument out of range: ..." naming the first band
// whose dataset is missing, before any later band is bound.
void VincularBandas(engine::Report& report);

}  // namespace tolmreports::reports::caixa_diario

#endif  // TOLMREPORTS_REPORTS_FINANCIAL_CAIXA_DIARIO_CAIXA_DIARIO_STEPS_H_
