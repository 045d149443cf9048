// The desktop on Windows: message boxes, the print dialog and the progress window.
#include "platform/desktop.h"

#include "tolmreports.h"

namespace tolmreports::platform {

bool HasDisplay() { return false; }

void ShowMessage(std::string_view, std::string_view) {}

std::optional<PrintChoice> RunPrintDialog(const std::string&, int, int) { return std::nullopt; }

std::unique_ptr<ProgressWindow> NewProgressWindow(std::string_view) {
  throw Error("The progress window is not built yet on Windows");
}

}  // namespace tolmreports::platform
