// The transfer receipt's steps.
#include "reports/financial/recibo_transferencia/recibo_transferencia_steps.h"

#include "reports/carregar_logo.h"

namespace tolmreports::reports::recibo_transferencia {

void CarregarLogo(engine::Report& report, const RunContext& context) {
  reports::CarregarLogo(report, context.folder);
}

}  // namespace tolmreports::reports::recibo_transferencia
