// TDataModuloReport: the module and its steps.
#include "reports/dinamico/dinamico_module.h"

#include "reports/dinamico/dinamico_steps.h"

namespace tolmreports::reports {

template <>
std::unique_ptr<DataModule> NewDataModule<TDataModuloReport>() {
  return std::make_unique<TDataModuloReport>();
}

TDataModuloReport::TDataModuloReport() : DataModule(kLayout, DataSetOrder::kFileOrder), frReport(report()) {}

void TDataModuloReport::RunSteps(const exchange::TConfiguracao& configuracao, const RunContext& context) {
  dinamico::MontarLayout(frReport, configuracao, context);
  Imprimir(configuracao, context);
}

void TDataModuloReport::Imprimir(const exchange::TConfiguracao& configuracao, const RunContext& context) {
  ImprimirRelatorio(configuracao, context, OutputRule::kPreview);
}

}  // namespace tolmreports::reports
