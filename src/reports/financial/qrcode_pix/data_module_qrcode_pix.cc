// TDataModuleQRCodePIX: the module and its steps.
#include "reports/financial/qrcode_pix/data_module_qrcode_pix.h"

#include <cassert>

#include "reports/financial/qrcode_pix/qrcode_pix_steps.h"

namespace tolmreports::reports {

// Creates the PIX voucher module and runs it: RunSteps goes straight to Imprimir, which hands
// PrepararRelatorio to the shared print sequence as a callback.
template <>
std::unique_ptr<DataModule> NewDataModule<TDataModuleQRCodePIX>() {
  return std::make_unique<TDataModuleQRCodePIX>();
}

TDataModuleQRCodePIX::TDataModuleQRCodePIX()
    : ConfiguredDataModule(kLayout, DataSetOrder::kFileOrder), frReport(report()) {}

void TDataModuleQRCodePIX::RunSteps(const exchange::TConfiguracao&, const RunContext& context) { Imprimir(context); }

void TDataModuleQRCodePIX::PrepararRelatorio(const RunContext& context) {
  qrcode_pix::PrepararRelatorio(frReport, context.folder);
}

void TDataModuleQRCodePIX::Imprimir(const RunContext& context) {
  // RunSteps drops its configuration argument, so the member pointer must be set before the steps
  // run.
  assert(Configuracao != nullptr);
  // The lambda borrows context, which outlives this call.
  ImprimirRelatorio(*Configuracao, context, OutputRule::kPrint, [&] { PrepararRelatorio(context); });
}

}  // namespace tolmreports::reports
