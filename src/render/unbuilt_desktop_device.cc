// Where the print dialog and the preview window are not built yet (the Windows build): no
// desktop device, so that the run refuses before it reads the host's files and names the way
// out, TOLMREPORTS_OUTPUT. CMake builds this file in place of desktop_device.cc there.
#include "render/desktop_output.h"

namespace tolmreports::render {

std::unique_ptr<OutputDevice> NewDesktopDevice(platform::FontService&) { return nullptr; }

std::unique_ptr<PreparationProgress> NewPreparationProgress(std::string) { return nullptr; }

}  // namespace tolmreports::render
