// TDataModuloReport: the module and its steps.
#include "reports/dynamic/data_modulo_report.h"

#include "reports/dynamic/montar_layout.h"

namespace tolmreports::reports {

template <>
std::unique_ptr<DataModule> NewDataModule<TDataModuloReport>() {
  return std::make_unique<TDataModuloReport>();
}

// The base is constructed first, so the layout is already loaded when frReport binds to the report
// it owns.
TDataModuloReport::TDataModuloReport() : DataModule(kLayout, DataSetOrder::kFileOrder), frReport(report()) {}

void TDataModuloReport::RunSteps(const exchange::TConfiguracao& configuracao, const RunContext& context) {
  // An empty datasets list throws here, so nothing is previewed.
  dinamico::MontarLayout(frReport, configuracao, context);
  Imprimir(configuracao, context);
}

void TDataModuloReport::Imprimir(const exchange::TConfiguracao& configuracao, const RunContext& context) {
  // No own_work is passed: MontarLayout has already bound md to its dataset.
  ImprimirRelatorio(configuracao, context, OutputRule::kPreview);
}

}  // namespace tolmreports::reports
