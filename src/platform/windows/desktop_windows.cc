// The desktop on Windows: whether windows can be shown, message boxes and the print dialog.
#include "platform/desktop.h"

#include "tolmreports.h"

namespace tolmreports::platform {

bool HasDisplay() { return false; }

void ShowMessage(std::string_view, std::string_view) {}

std::optional<PrintChoice> RunPrintDialog(const std::string&, int, int) { return std::nullopt; }

}  // namespace tolmreports::platform
