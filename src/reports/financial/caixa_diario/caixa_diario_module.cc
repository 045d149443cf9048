// TDatamoduleCaixaDiario: the module.
#include "reports/financial/caixa_diario/caixa_diario_module.h"

#include "reports/financial/caixa_diario/caixa_diario_steps.h"

namespace tolmreports::reports {

template <>
std::unique_ptr<DataModule> NewDataModule<TDatamoduleCaixaDiario>() {
  return std::make_unique<TDatamoduleCaixaDiario>();
}

TDatamoduleCaixaDiario::TDatamoduleCaixaDiario()
    : DataModule(kLayout, DataSetOrder::kFileOrder), frCaixaDiario(report()) {}

void TDatamoduleCaixaDiario::RunSteps(const exchange::TConfiguracao& configuracao, const RunContext& context) {
  PrepararRelatorio(configuracao, context);
  Imprimir(configuracao, frCaixaDiario, context);
}

void TDatamoduleCaixaDiario::PrepararRelatorio(const exchange::TConfiguracao& configuracao,
                                               const RunContext& context) {
  caixa_diario::PrepararRelatorio(frCaixaDiario, configuracao, context.folder);
}

void TDatamoduleCaixaDiario::Imprimir(const exchange::TConfiguracao& configuracao, engine::Report& report,
                                      const RunContext& context) {
  ImprimirRelatorio(configuracao, context, OutputRule::kPreviewWhenVisualizar,
                    [&report] { caixa_diario::VincularBandas(report); });
}

}  // namespace tolmreports::reports
