// The module that both accounts reports derive from, receivable (TDatamoduloContasReceber,
// contas_receber/) and payable (TDatamoduleContasPagar, contas_pagar/): the run attaches the
// datasets ordered by ordenacao, then PrepararRelatorio and Imprimir run. The steps
// themselves are the free functions of contas_steps.h, so that tests reach them without a run.
#ifndef TOLMREPORTS_REPORTS_FINANCIAL_CONTAS_CONTAS_MODULE_H_
#define TOLMREPORTS_REPORTS_FINANCIAL_CONTAS_CONTAS_MODULE_H_

#include <string_view>

#include "exchange/configuracao.h"
#include "reports/data_module.h"
#include "reports/run_context.h"

namespace tolmreports::reports {

class TDatamoduloContas : public DataModule {
 public:
  void RunSteps(const exchange::TConfiguracao& configuracao, const RunContext& context) override;

 protected:
  // Reads the stored layout `layout_file`. Throws engine::LayoutError.
  explicit TDatamoduloContas(std::string_view layout_file);

 private:
  void PrepararRelatorio(const exchange::TConfiguracao& configuracao, const RunContext& context);
  // The printer choice, the bindings of md and mdImpostoResumo, preparation, and the preview
  // when visualizar is true, else printing.
  void Imprimir(const exchange::TConfiguracao& configuracao, engine::Report& relatorio, const RunContext& context);
};

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_FINANCIAL_CONTAS_CONTAS_MODULE_H_
