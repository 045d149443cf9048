// The preview window on Windows.
#include "platform/preview_window.h"

#include "tolmreports.h"

namespace tolmreports::platform {

void RunPreviewWindow(PreviewModel&, const PreviewOptions&, const PreviewHooks*) {
  throw Error("The preview window is not built yet on Windows");
}

}  // namespace tolmreports::platform
