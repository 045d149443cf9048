// The module of the accounts reports.
#include "reports/financial/contas/contas_module.h"

#include "reports/financial/contas/contas_steps.h"

namespace tolmreports::reports {

TDatamoduloContas::TDatamoduloContas(std::string_view layout_file)
    : DataModule(layout_file, DataSetOrder::kOrdenacao) {}

void TDatamoduloContas::RunSteps(const exchange::TConfiguracao& configuracao, const RunContext& context) {
  PrepararRelatorio(configuracao, context);
  Imprimir(configuracao, report(), context);
}

void TDatamoduloContas::PrepararRelatorio(const exchange::TConfiguracao& configuracao, const RunContext& context) {
  contas::PrepararRelatorio(report(), configuracao, context);
}

void TDatamoduloContas::Imprimir(const exchange::TConfiguracao& configuracao, engine::Report& relatorio,
                                 const RunContext& context) {
  ImprimirRelatorio(configuracao, context, OutputRule::kPreviewWhenVisualizar,
                    [&relatorio] { contas::VincularDataBands(relatorio); });
}

}  // namespace tolmreports::reports
