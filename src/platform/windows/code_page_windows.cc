// The ANSI code page on Windows: GetACP(), decoded by MultiByteToWideChar.
#include <windows.h>

#include "platform/code_page.h"
#include "platform/windows/wide_string.h"

namespace tolmreports::platform {

// Measures first, then converts to UTF-16 and on to UTF-8. Code page 1252, empty input and a
// failed measurement give nullopt.
std::optional<std::string> DecodeAnsiCodePage(std::string_view bytes) {
  const UINT code_page = GetACP();
  if (code_page == 1252 || bytes.empty()) return std::nullopt;
  // With an explicit byte count, n includes no added terminator, so the string is sized exactly.
  const int n = MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return WideToUtf8(wide);
}

}  // namespace tolmreports::platform
