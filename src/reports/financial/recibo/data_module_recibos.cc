// TDataModuleRecibos: the module, its run and its steps.
#include "reports/financial/recibo/data_module_recibos.h"

#include "reports/financial/recibo/recibo_steps.h"

namespace tolmreports::reports {

TDataModuleRecibos::TDataModuleRecibos() : ConfiguredDataModule(kLayout, DataSetOrder::kFileOrder), frRecibo(report()) {}

void TDataModuleRecibos::PrintRecibo() {
  RunDataModule("PrintRecibo", [] { return std::unique_ptr<DataModule>(new TDataModuleRecibos()); });
}

void TDataModuleRecibos::RunSteps(const exchange::TConfiguracao& configuracao, ReportOutput& output) {
  recibo::ExigirRegistroRecibo(frRecibo);
  PrepararRelatorio();
  Imprimir(configuracao, output);
}

void TDataModuleRecibos::PrepararRelatorio() {
  recibo::PrepararRelatorio(frRecibo, folder(), engine::RegionalSettings::FromEnvironment(), platform::LocalNow());
}

void TDataModuleRecibos::Imprimir(const exchange::TConfiguracao& configuracao, ReportOutput& output) {
  ImprimirRelatorio(configuracao, output, OutputRule::kPrint);
}

}  // namespace tolmreports::reports
