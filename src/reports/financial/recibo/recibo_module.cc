// TDataModuleRecibos: the module.
#include "reports/financial/recibo/recibo_module.h"

#include "reports/financial/recibo/recibo_steps.h"

namespace tolmreports::reports {

template <>
std::unique_ptr<DataModule> NewDataModule<TDataModuleRecibos>() {
  return std::make_unique<TDataModuleRecibos>();
}

TDataModuleRecibos::TDataModuleRecibos()
    : DataModule(kLayout, DataSetOrder::kFileOrder), frRecibo(report()) {}

void TDataModuleRecibos::RunSteps(const exchange::TConfiguracao& configuracao, const RunContext& context) {
  recibo::ExigirRegistroRecibo(frRecibo);
  PrepararRelatorio(context);
  Imprimir(configuracao, context);
}

void TDataModuleRecibos::PrepararRelatorio(const RunContext& context) { recibo::PrepararRelatorio(frRecibo, context); }

void TDataModuleRecibos::Imprimir(const exchange::TConfiguracao& configuracao, const RunContext& context) {
  ImprimirRelatorio(configuracao, context, OutputRule::kPrint);
}

}  // namespace tolmreports::reports
