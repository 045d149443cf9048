// The logo step, shared by every report whose layout has a PictureLogo: the host's "logo"
// file, when it left one, becomes the picture of PictureLogo; without the file the logo is
// hidden. A logo that cannot be read or decoded never stops a report.
#ifndef TOLMREPORTS_REPORTS_CARREGAR_LOGO_H_
#define TOLMREPORTS_REPORTS_CARREGAR_LOGO_H_

#include <filesystem>

#include "engine/report.h"

namespace tolmreports::reports {

// CarregarLogo, on `report`, with `folder` the run's exchange folder:
//   - no object PictureLogo (names compared without regard to case): nothing is done;
//   - no file folder + "logo": PictureLogo is hidden and prints nothing;
//   - otherwise PictureLogo shows the file's picture, read by TClasseLeImagem; when the file
//     cannot be read or decoded, or starts with no known pair of bytes, PictureLogo stays
//     visible with no picture, and the error goes no further.
// PictureLogo keeps the position, size and drawing settings of its layout. The file is never
// changed or deleted.
// Throws engine::ComponentError "Invalid class typecast" when PictureLogo is not a picture.
void CarregarLogo(engine::Report& report, const std::filesystem::path& folder);

}  // namespace tolmreports::reports

#endif  // TOLMREPORTS_REPORTS_CARREGAR_LOGO_H_
