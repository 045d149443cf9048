// The desktop device where the print dialog and the preview window are not built yet (the
// Windows build): printing and previewing end the run with an error that says so and names
// the way out, TOLMREPORTS_OUTPUT. CMake builds this file in place of desktop_device.cc there.
#include "render/desktop_output.h"

namespace tolmreports::render {
namespace {

class UnbuiltDesktopDevice final : public OutputDevice {
 public:
  void Print(const engine::PreparedReport&, const OutputRequest& request) override {
    throw Error(request.entry_point + ": the print dialog cannot open: it is not built for this platform yet (set "
                                      "TOLMREPORTS_OUTPUT to a folder to receive the report as a PDF)");
  }
  void Preview(const engine::PreparedReport&, const OutputRequest& request) override {
    throw Error(request.entry_point + ": the preview window cannot open: it is not built for this platform yet (set "
                                      "TOLMREPORTS_OUTPUT to a folder to receive the report as a PDF)");
  }
};

}  // namespace

std::unique_ptr<OutputDevice> NewDesktopDevice(platform::FontService&) {
  return std::make_unique<UnbuiltDesktopDevice>();
}

std::unique_ptr<PreparationProgress> NewPreparationProgress(std::string) { return nullptr; }

}  // namespace tolmreports::render
