// TDataModuleReciboTransferencia: the module.
#include "reports/financial/recibo_transferencia/recibo_transferencia_module.h"

#include "reports/financial/recibo_transferencia/recibo_transferencia_steps.h"

namespace tolmreports::reports {

template <>
std::unique_ptr<DataModule> NewDataModule<TDataModuleReciboTransferencia>() {
  return std::make_unique<TDataModuleReciboTransferencia>();
}

TDataModuleReciboTransferencia::TDataModuleReciboTransferencia()
    : DataModule(kLayout, DataSetOrder::kFileOrder), frReciboTransferencia(report()) {}

void TDataModuleReciboTransferencia::RunSteps(const exchange::TConfiguracao& configuracao,
                                              const RunContext& context) {
  recibo::ExigirRegistroRecibo(frReciboTransferencia);
  CarregarLogo(context);
  Imprimir(configuracao, context);
}

void TDataModuleReciboTransferencia::CarregarLogo(const RunContext& context) {
  recibo_transferencia::CarregarLogo(frReciboTransferencia, context);
}

void TDataModuleReciboTransferencia::Imprimir(const exchange::TConfiguracao& configuracao,
                                              const RunContext& context) {
  ImprimirRelatorio(configuracao, context, OutputRule::kPrint);
}

}  // namespace tolmreports::reports
