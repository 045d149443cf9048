// The steps of the PIX voucher (TDataModuleQRCodePIX): the host's QR code picture, brought
// to 180 x 180 pixels, into the picture object QRCodePIX.
#ifndef TOLMREPORTS_REPORTS_FINANCIAL_QRCODE_PIX_QRCODE_PIX_STEPS_H_
#define TOLMREPORTS_REPORTS_FINANCIAL_QRCODE_PIX_QRCODE_PIX_STEPS_H_

#include <filesystem>
#include <memory>

#include "engine/image.h"
#include "engine/report.h"

namespace tolmreports::reports::qrcode_pix {

// The file the host leaves with the QR code, in the exchange folder. Never changed or
// deleted; its content decides its format, whatever the name says.
inline constexpr char kArquivoQRCode[] = "pix.bmp";
// The size the QR code is brought to before it prints.
inline constexpr int kLadoQRCode = 180;

// A new opaque picture of `width` x `height` pixels: white, with `source` stretched over the
// whole of it, its proportions not kept (a 200 x 100 source is squashed into a square).
// Each pixel takes the average of the part of the source it covers, the source's alpha
// laid over the white; a null or empty `source` gives the white picture alone.
// Throws ImageError when the size is not positive or is larger than the decoders accept.
std::shared_ptr<const engine::Image> RedimensionarImagem(const engine::Image* source, int width, int height);

// PrepararRelatorio: when `report` has QRCodePIX and `folder` holds pix.bmp, reads the file
// with TClasseLeImagem, brings it to 180 x 180 and makes it QRCodePIX's picture. Any failure
// of reading, decoding or resizing empties QRCodePIX's picture and goes no further: the
// voucher prints with an empty QR code place.
// Throws engine::ComponentError "Invalid class typecast" when QRCodePIX is not a picture.
void PrepararRelatorio(engine::Report& report, const std::filesystem::path& folder);

}  // namespace tolmreports::reports::qrcode_pix

#endif  // TOLMREPORTS_REPORTS_FINANCIAL_QRCODE_PIX_QRCODE_PIX_STEPS_H_
