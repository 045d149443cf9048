// Paths that the operating system knows: where the host process's executable lives, which
// is the exchange folder of a run unless the environment names another.
#ifndef TOLMREPORTS_PLATFORM_PATHS_H_
#define TOLMREPORTS_PLATFORM_PATHS_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "tolmreports.h"

namespace tolmreports::platform {

// The folder of the executable file of the running process (the host's program, not this
// library's file), as an absolute path ending with a path separator.
// Throws Error naming the reason when the system does not tell it.
std::filesystem::path ExecutableFolder();

// The library's text is UTF-8 and Windows paths are UTF-16: these convert between the two
// without the ANSI code page in between (which std::filesystem::path's narrow strings use on
// Windows, and which cannot hold every letter of a file name).
inline std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}
inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
// `path` with `suffix` appended to its last name: "x.pdf" -> "x.pdf.part".
inline std::filesystem::path WithSuffix(std::filesystem::path path, std::string_view suffix) {
  path += PathFromUtf8(suffix).native();
  return path;
}

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_PATHS_H_
