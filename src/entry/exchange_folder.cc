// The exchange folder.
#include "entry/exchange_folder.h"

#include "platform/environment.h"
#include "platform/paths.h"

namespace tolmreports::entry {

// Takes the folder from the environment or falls back to the executable's, giving a named folder
// its closing separator.
std::filesystem::path ExchangeFolder() {
  const std::optional<std::string> named = platform::EnvironmentVariable("TOLMREPORTS_FOLDER");
  if (!named) return platform::ExecutableFolder();
  std::filesystem::path folder = platform::PathFromUtf8(*named);
  // On POSIX "/tmp/x" becomes "/tmp/x/", while "/tmp/x/" stays unchanged.
  if (!folder.empty() && !folder.native().ends_with(std::filesystem::path::preferred_separator)) {
    folder += std::filesystem::path::preferred_separator;
  }
  return folder;
}

}  // namespace tolmreports::entry
