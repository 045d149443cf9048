// The exchange folder.
#include "entry/exchange_folder.h"

#include <charconv>
#include <chrono>

#include "platform/environment.h"
#include "platform/paths.h"
#include "tolmreports.h"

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

std::unique_ptr<platform::FileLock> LockExchangeFolder(const std::filesystem::path& folder,
                                                       std::string_view entry_point) {
  long long wait_ms = 30000;
  if (const std::optional<std::string> named = platform::EnvironmentVariable("TOLMREPORTS_FOLDER_WAIT_MS")) {
    long long value = 0;
    const auto [end, error] = std::from_chars(named->data(), named->data() + named->size(), value);
    if (error == std::errc() && end == named->data() + named->size() && value >= 0) wait_ms = value;
  }
  platform::LockRefusal refusal = platform::LockRefusal::kBusy;
  std::string reason;
  std::unique_ptr<platform::FileLock> lock =
      platform::LockFile(folder / kExchangeLockName, std::chrono::milliseconds(wait_ms), refusal, reason);
  if (lock != nullptr || refusal == platform::LockRefusal::kCannotOpen) return lock;
  const std::string seconds = wait_ms % 1000 == 0 ? std::to_string(wait_ms / 1000) + " s" : std::to_string(wait_ms) + " ms";
  throw Error(std::string(entry_point) + ": the exchange folder '" + platform::PathToUtf8(folder) +
              "' is in use by a run of another process, which has not ended within " + seconds +
              "; no file of the exchange folder was read or deleted");
}

}  // namespace tolmreports::entry
