// The ANSI code page on Linux is the hosts' one, Windows-1252.
#include "platform/code_page.h"

namespace tolmreports::platform {

std::optional<std::string> DecodeAnsiCodePage(std::string_view) { return std::nullopt; }

}  // namespace tolmreports::platform
