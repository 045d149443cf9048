// TDatamoduloContasReceber: the accounts receivable report, every receivable bill that the
// host selected, grouped by payment type, with the switchable outer grouping and the tax
// summary (contas/contas_steps.h). Its stored layout is layouts/contas_receber.xml.
#ifndef TOLMREPORTS_REPORTS_FINANCIAL_CONTAS_RECEBER_CONTAS_RECEBER_MODULE_H_
#define TOLMREPORTS_REPORTS_FINANCIAL_CONTAS_RECEBER_CONTAS_RECEBER_MODULE_H_

#include "reports/financial/contas/contas_module.h"

namespace tolmreports::reports {

class TDatamoduloContasReceber final : public TDatamoduloContas {
 public:
  static constexpr char kLayout[] = "contas_receber.xml";

  // Reads the stored layout. Throws engine::LayoutError when it cannot be read.
  TDatamoduloContasReceber();

  // The report component.
  engine::Report& frContasReceber;
};

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_FINANCIAL_CONTAS_RECEBER_CONTAS_RECEBER_MODULE_H_
