// TDataModuleQRCodePIX: the PIX voucher, one 80 x 130 mm page with the scheme's brand mark,
// the QR code that the host leaves as pix.bmp and the text "PIX", always printed. Its stored
// layout (layouts/qrcode_pix.xml) reads no dataset.
#ifndef TOLMREPORTS_REPORTS_FINANCIAL_QRCODE_PIX_QRCODE_PIX_MODULE_H_
#define TOLMREPORTS_REPORTS_FINANCIAL_QRCODE_PIX_QRCODE_PIX_MODULE_H_

#include "reports/data_module.h"

namespace tolmreports::reports {

class TDataModuleQRCodePIX final : public DataModule {
 public:
  // The stored layout file of the module.
  static constexpr char kLayout[] = "qrcode_pix.xml";

  // Reads the stored layout. Throws engine::LayoutError when it cannot be read.
  TDataModuleQRCodePIX();

  // The report component.
  engine::Report& frReport;

  // Datasets keep file order. A QR code that cannot be read is no error.
  void RunSteps(const exchange::TConfiguracao& configuracao, const RunContext& context) override;

 private:
  // The QR code picture from pix.bmp in the context's folder.
  void PrepararRelatorio(const RunContext& context);
  // The printer choice, PrepararRelatorio, preparation and printing, whatever visualizar says.
  void Imprimir(const exchange::TConfiguracao& configuracao, const RunContext& context);
};

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_FINANCIAL_QRCODE_PIX_QRCODE_PIX_MODULE_H_
