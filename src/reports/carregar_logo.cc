// The logo step. The one place, with the PIX voucher's QR code, where the library catches an
// error: a damaged logo must not cost the hospital its report.
#include "reports/carregar_logo.h"

#include <system_error>

#include "exchange/classe_le_imagem.h"

namespace tolmreports::reports {

void CarregarLogo(engine::Report& report, const std::filesystem::path& folder) {
  engine::PictureObject* logo = report.Find<engine::PictureObject>("PictureLogo");
  if (logo == nullptr) return;

  std::error_code ec;
  if (!std::filesystem::exists(folder / "logo", ec)) {
    logo->visible = false;
    return;
  }
  try {
    logo->picture = exchange::TClasseLeImagem::New()->LerImagem(folder, "logo");
  } catch (...) {
    // Whatever went wrong (the file, its content, memory), the report prints without a logo.
    logo->picture = nullptr;
  }
}

}  // namespace tolmreports::reports
