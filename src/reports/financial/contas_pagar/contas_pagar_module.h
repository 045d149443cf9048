// TDatamoduleContasPagar: the accounts payable report, the twin of the receivable one
// (contas/contas_steps.h) on its own layout, layouts/contas_pagar.xml, which differs only in the
// title, some column positions and the bill's number field (cod_conta_pagar).
#ifndef TOLMREPORTS_REPORTS_FINANCIAL_CONTAS_PAGAR_CONTAS_PAGAR_MODULE_H_
#define TOLMREPORTS_REPORTS_FINANCIAL_CONTAS_PAGAR_CONTAS_PAGAR_MODULE_H_

#include "reports/financial/contas/contas_module.h"

namespace tolmreports::reports {

class TDatamoduleContasPagar final : public TDatamoduloContas {
 public:
  static constexpr char kLayout[] = "contas_pagar.xml";

  // Reads the stored layout. Throws engine::LayoutError when it cannot be read.
  TDatamoduleContasPagar();

  // The report component.
  engine::Report& frContasPagar;
};

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_FINANCIAL_CONTAS_PAGAR_CONTAS_PAGAR_MODULE_H_
