// TDatamoduleCaixaDiario: the daily cash report, which a cashier prints at the end of the day
// and signs. Its stored layout (layouts/caixa_diario.xml) lists the cash movements of the
// first dataset by user and by cash closing, each closing with its boxed closing line and its
// four balances, then the summaries of receipts in cash and on credit with their subtotals
// and grand total; every page ends with two signature places.
// Its steps are caixa_diario_steps.h.
#ifndef TOLMREPORTS_REPORTS_FINANCIAL_CAIXA_DIARIO_CAIXA_DIARIO_MODULE_H_
#define TOLMREPORTS_REPORTS_FINANCIAL_CAIXA_DIARIO_CAIXA_DIARIO_MODULE_H_

#include "reports/data_module.h"

namespace tolmreports::reports {

class TDatamoduleCaixaDiario final : public DataModule {
 public:
  // The stored layout file of the module.
  static constexpr char kLayout[] = "caixa_diario.xml";

  // Reads the stored layout. Throws engine::LayoutError when it cannot be read.
  TDatamoduleCaixaDiario();

  // The report component.
  engine::Report& frCaixaDiario;

  // PrepararRelatorio, then Imprimir. Every dataset keeps the record order of its file: the
  // report does not sort, the host sends the movements by user and closing.
  void RunSteps(const exchange::TConfiguracao& configuracao, const RunContext& context) override;

 private:
  void PrepararRelatorio(const exchange::TConfiguracao& configuracao, const RunContext& context);
  // The printer choice, the band bindings, preparation, and the preview when visualizar is
  // true, else the print.
  void Imprimir(const exchange::TConfiguracao& configuracao, engine::Report& report, const RunContext& context);
};

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_FINANCIAL_CAIXA_DIARIO_CAIXA_DIARIO_MODULE_H_
