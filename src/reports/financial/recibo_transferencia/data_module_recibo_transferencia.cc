// TDataModuleReciboTransferencia: the module, its run and its steps.
#include "reports/financial/recibo_transferencia/data_module_recibo_transferencia.h"

#include "reports/carregar_logo.h"
#include "reports/financial/recibo/recibo_steps.h"

namespace tolmreports::reports {

TDataModuleReciboTransferencia::TDataModuleReciboTransferencia()
    : ConfiguredDataModule(kLayout, DataSetOrder::kFileOrder), frReciboTransferencia(report()) {}

void TDataModuleReciboTransferencia::PrintReciboTransferencia() {
  RunDataModule("PrintReciboTransferencia",
                [] { return std::unique_ptr<DataModule>(new TDataModuleReciboTransferencia()); });
}

void TDataModuleReciboTransferencia::RunSteps(const exchange::TConfiguracao& configuracao, ReportOutput& output) {
  recibo::ExigirRegistroRecibo(frReciboTransferencia);
  CarregarLogo();
  Imprimir(configuracao, output);
}

void TDataModuleReciboTransferencia::CarregarLogo() { reports::CarregarLogo(frReciboTransferencia, folder()); }

void TDataModuleReciboTransferencia::Imprimir(const exchange::TConfiguracao& configuracao, ReportOutput& output) {
  ImprimirRelatorio(configuracao, output, OutputRule::kPrint);
}

}  // namespace tolmreports::reports
