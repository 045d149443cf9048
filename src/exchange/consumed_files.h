// The exchange files that a run has read and is to delete: report.json and each packet
// loaded. A run deletes them when it fails on its input, or once its report has been
// delivered, and keeps them when the report could not come out for a reason of the output,
// so that the host still has what it wrote.
#ifndef TOLMREPORTS_EXCHANGE_CONSUMED_FILES_H_
#define TOLMREPORTS_EXCHANGE_CONSUMED_FILES_H_

#include <filesystem>
#include <vector>

namespace tolmreports::exchange {

class ConsumedFiles {
 public:
  // Adds `file`, to be deleted with the others.
  void Add(std::filesystem::path file) { files_.push_back(std::move(file)); }

  // Deletes the files added since the last DeleteAll or KeepAll; a file that cannot be
  // deleted stays, as the run does not look at the outcome of a deletion. Never throws.
  void DeleteAll() noexcept;

  // Forgets the files added: they stay where they are. Never throws.
  void KeepAll() noexcept { files_.clear(); }

  const std::vector<std::filesystem::path>& files() const { return files_; }

 private:
  std::vector<std::filesystem::path> files_;
};

}  // namespace tolmreports::exchange

#endif  // TOLMREPORTS_EXCHANGE_CONSUMED_FILES_H_
