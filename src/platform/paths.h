// Paths that the operating system knows: where the host process's executable lives, which
// is the exchange folder of a run unless the environment names another.
#ifndef TOLMREPORTS_PLATFORM_PATHS_H_
#define TOLMREPORTS_PLATFORM_PATHS_H_

#include <filesystem>

#include "tolmreports.h"

namespace tolmreports::platform {

// The folder of the executable file of the running process (the host's program, not this
// library's file), as an absolute path ending with a path separator.
// Throws Error naming the reason when the system does not tell it.
std::filesystem::path ExecutableFolder();

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_PATHS_H_
