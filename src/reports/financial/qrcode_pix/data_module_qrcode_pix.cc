// TDataModuleQRCodePIX: the module, its run and its steps.
#include "reports/financial/qrcode_pix/data_module_qrcode_pix.h"

#include <cassert>

#include "reports/financial/qrcode_pix/qrcode_pix_steps.h"

namespace tolmreports::reports {

TDataModuleQRCodePIX::TDataModuleQRCodePIX() : ConfiguredDataModule(kLayout, DataSetOrder::kFileOrder), frReport(report()) {}

bool TDataModuleQRCodePIX::PrintQRCodePIX() {
  return RunDataModule("PrintQRCodePIX", [] { return std::unique_ptr<DataModule>(new TDataModuleQRCodePIX()); });
}

void TDataModuleQRCodePIX::RunSteps(const exchange::TConfiguracao&, ReportOutput& output) { Imprimir(output); }

void TDataModuleQRCodePIX::PrepararRelatorio() { qrcode_pix::PrepararRelatorio(frReport, folder()); }

void TDataModuleQRCodePIX::Imprimir(ReportOutput& output) {
  assert(Configuracao != nullptr);
  ImprimirRelatorio(*Configuracao, output, OutputRule::kPrint, [this] { PrepararRelatorio(); });
}

}  // namespace tolmreports::reports
