// Paths on Windows: the host's executable is the module that started the process
// (GetModuleFileNameW with no module: the program, not this DLL).
#include <windows.h>

#include <string>

#include "platform/paths.h"
#include "platform/windows/wide_string.h"

namespace tolmreports::platform {

std::filesystem::path ExecutableFolder() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) throw Error("Cannot find the folder of the program: " + SystemMessage(GetLastError()));
    if (n < name.size()) {
      name.resize(n);
      break;
    }
    name.resize(name.size() * 2);  // a long path: the name was cut
  }
  std::filesystem::path folder = std::filesystem::path(name).parent_path();
  folder += std::filesystem::path::preferred_separator;
  return folder;
}

}  // namespace tolmreports::platform
