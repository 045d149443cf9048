// TDataModuleReciboTransferencia: the module and its steps.
#include "reports/financial/recibo_transferencia/data_module_recibo_transferencia.h"

#include "reports/carregar_logo.h"
#include "reports/financial/recibo/recibo_steps.h"

namespace tolmreports::reports {

// Creates the transfer receipt module and runs it: the record check shared with the other receipt,
// the logo, then printing, all on the one report that frReciboTransferencia refers to.
template <>
std::unique_ptr<DataModule> NewDataModule<TDataModuleReciboTransferencia>() {
  return std::make_unique<TDataModuleReciboTransferencia>();
}

TDataModuleReciboTransferencia::TDataModuleReciboTransferencia()
    : ConfiguredDataModule(kLayout, DataSetOrder::kFileOrder), frReciboTransferencia(report()) {}

void TDataModuleReciboTransferencia::RunSteps(const exchange::TConfiguracao& configuracao,
                                              const RunContext& context) {
  // An exception here skips both steps below, so no blank receipt comes out.
  recibo::ExigirRegistroRecibo(frReciboTransferencia);
  CarregarLogo(context);
  Imprimir(configuracao, context);
}

void TDataModuleReciboTransferencia::CarregarLogo(const RunContext& context) {
  // The reports:: qualifier is needed: inside the class the plain name finds this one-parameter
  // member, which hides the free function.
  reports::CarregarLogo(frReciboTransferencia, context.folder);
}

void TDataModuleReciboTransferencia::Imprimir(const exchange::TConfiguracao& configuracao,
                                              const RunContext& context) {
  ImprimirRelatorio(configuracao, context, OutputRule::kPrint);
}

}  // namespace tolmreports::reports
