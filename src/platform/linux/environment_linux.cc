// The environment on Linux: the C library's copy of it.
#include "platform/environment.h"

#include <cstdlib>

namespace tolmreports::platform {

std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace tolmreports::platform
