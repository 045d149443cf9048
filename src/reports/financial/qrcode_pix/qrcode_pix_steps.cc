// The PIX voucher's steps. With the logo step, the one place where the library catches an
// error: a QR code that cannot be read leaves its place empty rather than stop the voucher.
#include "reports/financial/qrcode_pix/qrcode_pix_steps.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include "exchange/classe_le_imagem.h"
#include "platform/image_decoder.h"

namespace tolmreports::reports::qrcode_pix {
namespace {

// How much of source cell [i, i + 1) the destination span [begin, end) covers, for each
// source cell the span touches: the weights of one destination row or column.
struct Span {
  int first = 0;
  std::vector<double> weights;
};

std::vector<Span> Spans(int source_size, int target_size) {
  std::vector<Span> spans(static_cast<std::size_t>(target_size));
  const double scale = static_cast<double>(source_size) / target_size;
  for (int d = 0; d < target_size; ++d) {
    const double begin = d * scale, end = (d + 1) * scale;
    Span& span = spans[static_cast<std::size_t>(d)];
    span.first = static_cast<int>(std::floor(begin));
    const int last = std::min(source_size - 1, static_cast<int>(std::ceil(end)) - 1);
    for (int s = span.first; s <= last; ++s) {
      const double covered = std::min<double>(end, s + 1) - std::max<double>(begin, s);
      span.weights.push_back(covered / scale);
    }
  }
  return spans;
}

}  // namespace

std::shared_ptr<const engine::Image> RedimensionarImagem(const engine::Image* source, int width, int height) {
  platform::CheckImageSize("RedimensionarImagem", width, height);
  auto target = std::make_shared<engine::Image>();
  target->width = width;
  target->height = height;
  target->rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);
  if (source == nullptr || source->width <= 0 || source->height <= 0) return target;

  const std::vector<Span> columns = Spans(source->width, width);
  const std::vector<Span> rows = Spans(source->height, height);
  const std::size_t stride = static_cast<std::size_t>(source->width) * 4;
  std::uint8_t* out = target->rgba.data();
  for (const Span& row : rows) {
    for (const Span& column : columns) {
      double sum[3] = {0, 0, 0};
      for (std::size_t y = 0; y < row.weights.size(); ++y) {
        const std::uint8_t* line = source->rgba.data() + (row.first + y) * stride;
        for (std::size_t x = 0; x < column.weights.size(); ++x) {
          const std::uint8_t* pixel = line + (column.first + x) * 4;
          const double weight = row.weights[y] * column.weights[x];
          const double alpha = pixel[3] / 255.0;
          // The source drawn over the white bitmap.
          for (int c = 0; c < 3; ++c) sum[c] += weight * (pixel[c] * alpha + 255.0 * (1 - alpha));
        }
      }
      for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
      out[3] = 255;
      out += 4;
    }
  }
  return target;
}

void PrepararRelatorio(engine::Report& report, const std::filesystem::path& folder) {
  engine::PictureObject* qrcode = report.Find<engine::PictureObject>("QRCodePIX");
  if (qrcode == nullptr) return;
  std::error_code ec;
  if (!std::filesystem::exists(folder / kArquivoQRCode, ec)) return;
  try {
    const std::shared_ptr<const engine::Image> image =
        exchange::TClasseLeImagem::New()->LerImagem(folder, kArquivoQRCode);
    qrcode->picture = RedimensionarImagem(image.get(), kLadoQRCode, kLadoQRCode);
  } catch (...) {
    // The file, its content or memory: whatever failed, the voucher prints without the code.
    qrcode->picture = nullptr;
  }
}

}  // namespace tolmreports::reports::qrcode_pix
