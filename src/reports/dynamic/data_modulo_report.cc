// TDataModuloReport: the module, its run and its steps.
#include "reports/dynamic/data_modulo_report.h"

#include "reports/dynamic/montar_layout.h"

namespace tolmreports::reports {

TDataModuloReport::TDataModuloReport() : DataModule(kLayout, DataSetOrder::kFileOrder), frReport(report()) {}

bool TDataModuloReport::PrintReportDinamico() {
  return RunDataModule("PrintReportDinamico", [] { return std::unique_ptr<DataModule>(new TDataModuloReport()); });
}

void TDataModuloReport::RunSteps(const exchange::TConfiguracao& configuracao, ReportOutput& output) {
  MontarLayout(configuracao);
  Imprimir(configuracao, output);
}

void TDataModuloReport::MontarLayout(const exchange::TConfiguracao& configuracao) {
  dinamico::LayoutContext context;
  context.folder = folder();
  context.regional = engine::RegionalSettings::FromEnvironment();
  dinamico::MontarLayout(frReport, configuracao, context);
}

void TDataModuloReport::Imprimir(const exchange::TConfiguracao& configuracao, ReportOutput& output) {
  ImprimirRelatorio(configuracao, output, OutputRule::kPreview);
}

}  // namespace tolmreports::reports
