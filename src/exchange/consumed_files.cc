// The exchange files that a run has read.
#include "exchange/consumed_files.h"

#include <system_error>

namespace tolmreports::exchange {

void ConsumedFiles::DeleteAll() noexcept {
  for (const std::filesystem::path& file : files_) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }
  files_.clear();
}

}  // namespace tolmreports::exchange
