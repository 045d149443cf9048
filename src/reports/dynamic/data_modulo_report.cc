// TDataModuloReport: the module, its run and its steps.
#include "reports/dynamic/data_modulo_report.h"

namespace tolmreports::reports {

TDataModuloReport::TDataModuloReport() : DataModule(kLayout, DataSetOrder::kFileOrder), frReport(report()) {}

bool TDataModuloReport::PrintReportDinamico() {
  return RunDataModule("PrintReportDinamico", [] { return std::unique_ptr<DataModule>(new TDataModuloReport()); });
}

void TDataModuloReport::RunSteps(const exchange::TConfiguracao& configuracao, ReportOutput& output) {
  MontarLayout(configuracao);
  Imprimir(configuracao, output);
}

// FIXME: the page set-up, the header and footer texts and the column builder; until then
// the frame prints as stored.
void TDataModuloReport::MontarLayout(const exchange::TConfiguracao& configuracao) {}

void TDataModuloReport::Imprimir(const exchange::TConfiguracao& configuracao, ReportOutput& output) {
  ImprimirRelatorio(configuracao, output, OutputRule::kPreview);
}

}  // namespace tolmreports::reports
