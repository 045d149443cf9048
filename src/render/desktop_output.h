// The output device of the desktop, behind a header that holds no drawing library, so that
// the run names it on every platform: the print dialog, the system's printers and the preview
// window (render/desktop_device.h): GTK and CUPS on Linux, the Windows API on Windows.
#ifndef TOLMREPORTS_RENDER_DESKTOP_OUTPUT_H_
#define TOLMREPORTS_RENDER_DESKTOP_OUTPUT_H_

#include <memory>
#include <string>

#include "engine/preparation.h"
#include "platform/font_service.h"
#include "render/output_device.h"

namespace tolmreports::render {

// `fonts` is the service that prepares the reports; borrowed, it must outlive the device.
// nullptr on a platform without a print dialog and a preview window.
std::unique_ptr<OutputDevice> NewDesktopDevice(platform::FontService& fonts);

// The progress of a long preparation in a window of the desktop, for engine::PrepareReport,
// or nullptr where there is none. The window shows after half a second when there is a
// display; its cancel button makes the callback return false.
class PreparationProgress {
 public:
  virtual ~PreparationProgress() = default;
  virtual const engine::PreparationProgress& callback() const = 0;
};
std::unique_ptr<PreparationProgress> NewPreparationProgress(std::string title);

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_RENDER_DESKTOP_OUTPUT_H_
