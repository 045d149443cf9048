// The exchange folder.
#include "entry/exchange_folder.h"

#include <cstdlib>

#include "platform/paths.h"

namespace tolmreports::entry {

std::filesystem::path ExchangeFolder() {
  const char* named = std::getenv("TOLMREPORTS_FOLDER");
  if (named == nullptr || *named == '\0') return platform::ExecutableFolder();
  std::filesystem::path folder(named);
  if (!folder.empty() && !folder.native().ends_with(std::filesystem::path::preferred_separator)) {
    folder += std::filesystem::path::preferred_separator;
  }
  return folder;
}

}  // namespace tolmreports::entry
