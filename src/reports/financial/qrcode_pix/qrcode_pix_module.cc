// TDataModuleQRCodePIX: the module.
#include "reports/financial/qrcode_pix/qrcode_pix_module.h"

#include "reports/financial/qrcode_pix/qrcode_pix_steps.h"

namespace tolmreports::reports {

template <>
std::unique_ptr<DataModule> NewDataModule<TDataModuleQRCodePIX>() {
  return std::make_unique<TDataModuleQRCodePIX>();
}

TDataModuleQRCodePIX::TDataModuleQRCodePIX()
    : DataModule(kLayout, DataSetOrder::kFileOrder), frReport(report()) {}

void TDataModuleQRCodePIX::RunSteps(const exchange::TConfiguracao& configuracao, const RunContext& context) {
  Imprimir(configuracao, context);
}

void TDataModuleQRCodePIX::PrepararRelatorio(const RunContext& context) {
  qrcode_pix::PrepararRelatorio(frReport, context.folder);
}

void TDataModuleQRCodePIX::Imprimir(const exchange::TConfiguracao& configuracao, const RunContext& context) {
  ImprimirRelatorio(configuracao, context, OutputRule::kPrint, [&] { PrepararRelatorio(context); });
}

}  // namespace tolmreports::reports
