// The process's environment variables, as the operating system keeps them. Only the run reads
// them (the exchange folder, the output folder); the engine and the reports never do.
#ifndef TOLMREPORTS_PLATFORM_ENVIRONMENT_H_
#define TOLMREPORTS_PLATFORM_ENVIRONMENT_H_

#include <optional>
#include <string>

namespace tolmreports::platform {

// The value of the variable `name` (UTF-8), or nullopt when it is unset or empty.
std::optional<std::string> EnvironmentVariable(const char* name);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_ENVIRONMENT_H_
