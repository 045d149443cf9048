// The environment on Windows: the process's wide-character block, so that a folder with
// letters outside the ANSI code page comes through.
#include <windows.h>

#include "platform/environment.h"
#include "platform/windows/wide_string.h"

namespace tolmreports::platform {

std::optional<std::string> EnvironmentVariable(const char* name) {
  const std::wstring wide_name = Utf8ToWide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return std::nullopt;  // unset (ERROR_ENVVAR_NOT_FOUND) or empty
    if (n < value.size()) {
      value.resize(n);
      return WideToUtf8(value);
    }
    value.resize(n);  // n is the size needed, terminator included
  }
}

}  // namespace tolmreports::platform
