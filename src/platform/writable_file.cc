// Files that the library writes: the simulated full disk of the tests, over each system's
// own files.
#include "platform/writable_file.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace tolmreports::platform {
namespace {

// The bytes that writes may still take while a full disk is simulated; -1 when none is.
std::atomic<std::int64_t> simulated_space{-1};
// What FreeSpace says meanwhile; -1 for nothing.
std::atomic<std::int64_t> simulated_free{-1};

class SimulatedDiskFile final : public WritableFile {
 public:
  explicit SimulatedDiskFile(std::unique_ptr<WritableFile> file) : file_(std::move(file)) {}

  bool Write(const void* data, std::size_t size, std::string& error) override {
    const std::int64_t space = simulated_space.load();
    if (space < 0) return file_->Write(data, size, error);
    const std::size_t allowed = static_cast<std::size_t>(std::min<std::int64_t>(space, static_cast<std::int64_t>(size)));
    simulated_space -= static_cast<std::int64_t>(allowed);
    if (allowed > 0 && !file_->Write(data, allowed, error)) return false;
    if (allowed == size) return true;
    error = FullDiskMessage();
    return false;
  }
  bool Close(std::string& error) override { return file_->Close(error); }

 private:
  std::unique_ptr<WritableFile> file_;
};

class SimulatedDiskScratchFile final : public ScratchFile {
 public:
  explicit SimulatedDiskScratchFile(std::unique_ptr<ScratchFile> file) : file_(std::move(file)) {}

  bool Write(std::uint64_t offset, const void* data, std::size_t size, std::string& error) override {
    const std::int64_t space = simulated_space.load();
    if (space < 0) return file_->Write(offset, data, size, error);
    if (static_cast<std::int64_t>(size) > space) {
      simulated_space = 0;
      error = FullDiskMessage();
      return false;
    }
    simulated_space -= static_cast<std::int64_t>(size);
    return file_->Write(offset, data, size, error);
  }
  bool Read(std::uint64_t offset, void* data, std::size_t size, std::string& error) override {
    return file_->Read(offset, data, size, error);
  }

 private:
  std::unique_ptr<ScratchFile> file_;
};

}  // namespace

std::unique_ptr<ScratchFile> CreateScratchFile(std::string& error, std::filesystem::path* folder) {
  std::filesystem::path where;
  std::unique_ptr<ScratchFile> file = internal::CreateSystemScratchFile(error, where);
  if (folder != nullptr) *folder = where;
  if (file == nullptr) return nullptr;
  return std::make_unique<SimulatedDiskScratchFile>(std::move(file));
}

std::unique_ptr<WritableFile> CreateWritableFile(const std::filesystem::path& path, CreateMode mode,
                                                 std::string& error, bool* exists) {
  std::unique_ptr<WritableFile> file = internal::CreateSystemFile(path, mode, error, exists);
  if (file == nullptr) return nullptr;
  return std::make_unique<SimulatedDiskFile>(std::move(file));
}

std::optional<std::uint64_t> FreeSpace(const std::filesystem::path& folder) {
  if (simulated_space.load() >= 0) {
    const std::int64_t free = simulated_free.load();
    return free >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(free)) : std::nullopt;
  }
  return internal::SystemFreeSpace(folder);
}

void SimulateFullDisk(std::optional<std::uint64_t> bytes, std::optional<std::uint64_t> free_space) {
  const auto clamp = [](std::uint64_t n) { return static_cast<std::int64_t>(std::min<std::uint64_t>(n, INT64_MAX)); };
  simulated_free = free_space ? clamp(*free_space) : -1;
  simulated_space = bytes ? clamp(*bytes) : -1;
}

}  // namespace tolmreports::platform
