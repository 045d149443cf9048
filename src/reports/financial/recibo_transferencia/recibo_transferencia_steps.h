// The steps of the transfer receipt (TDataModuleReciboTransferencia); what it shares with the
// payment receipt is recibos/recibos_steps.h.
#ifndef TOLMREPORTS_REPORTS_FINANCIAL_RECIBO_TRANSFERENCIA_RECIBO_TRANSFERENCIA_STEPS_H_
#define TOLMREPORTS_REPORTS_FINANCIAL_RECIBO_TRANSFERENCIA_RECIBO_TRANSFERENCIA_STEPS_H_

#include "engine/report.h"
#include "reports/financial/recibos/recibos_steps.h"
#include "reports/run_context.h"

namespace tolmreports::reports::recibo_transferencia {

// The module's whole preparation, CarregarLogo: the logo from the context's folder
// (reports/carregar_logo.h); every other text comes from the first record of DataSetRecibo.
// Throws engine::ComponentError "Invalid class typecast" when PictureLogo is not a picture.
void CarregarLogo(engine::Report& report, const RunContext& context);

}  // namespace tolmreports::reports::recibo_transferencia

#endif  // TOLMREPORTS_REPORTS_FINANCIAL_RECIBO_TRANSFERENCIA_RECIBO_TRANSFERENCIA_STEPS_H_
