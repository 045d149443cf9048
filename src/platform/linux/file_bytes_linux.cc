// File bytes on Linux: a private read-only mapping of the file. Released parts are dropped
// from the process with madvise; the page cache keeps them for a second reading.
#include "platform/file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolmreports::platform {
namespace {

class MappedFile final : public FileBytes {
 public:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
  ~MappedFile() override {
    if (data_ != nullptr) ::munmap(data_, size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view bytes() const override { return {static_cast<const char*>(data_), size_}; }

  void Release(std::size_t offset) override {
    // In steps of a few megabytes: each call costs a system call.
    constexpr std::size_t kStep = 8u << 20;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t end = std::min(offset, size_) / page * page;
    if (end < released_) released_ = 0;  // a new pass over the file from its start
    if (data_ == nullptr || end < released_ + kStep) return;
    ::madvise(static_cast<char*>(data_) + released_, end - released_, MADV_DONTNEED);
    released_ = end;
  }

 private:
  void* data_;
  std::size_t size_;
  std::size_t released_ = 0;  // where the last release ended
};

}  // namespace

std::unique_ptr<FileBytes> OpenFileBytes(const std::filesystem::path& file, std::string& error) {
  // Without blocking: opening a pipe for reading would wait for a writer.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    error = S_ISDIR(status.st_mode) ? "it is a folder" : !S_ISREG(status.st_mode) ? "it is not a regular file"
                                                                                  : std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  void* data = nullptr;
  if (size > 0) {
    data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      error = std::strerror(errno);
      ::close(fd);
      return nullptr;
    }
    ::madvise(data, size, MADV_SEQUENTIAL);
  }
  ::close(fd);
  return std::make_unique<MappedFile>(data, size);
}

}  // namespace tolmreports::platform
