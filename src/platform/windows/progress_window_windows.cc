// The progress window of a long preparation, on Windows.
#include "platform/desktop.h"
#include "tolmreports.h"

namespace tolmreports::platform {

std::unique_ptr<ProgressWindow> NewProgressWindow(std::string_view) {
  throw Error("The progress window is not built yet on Windows");
}

}  // namespace tolmreports::platform
