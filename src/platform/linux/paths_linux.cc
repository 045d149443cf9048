// Paths on Linux: the executable comes from /proc/self/exe, which names the program that
// the process runs whatever the current directory or the name it was started by.
#include "platform/paths.h"

#include <system_error>

namespace tolmreports::platform {

std::filesystem::path ExecutableFolder() {
  std::error_code ec;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw Error("Cannot find the folder of the program: /proc/self/exe: " + ec.message());
  std::filesystem::path folder = executable.parent_path();
  folder += std::filesystem::path::preferred_separator;
  return folder;
}

}  // namespace tolmreports::platform
