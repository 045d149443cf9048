// File bytes on Linux: pread on a descriptor kept open, so a file that shrinks while it is read
// gives a short read (not SIGBUS, as a mapping's pages past the new end would).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_bytes.h"

namespace tolmreports::platform {
namespace {

class ReadFile final : public FileBytes {
 public:
  ReadFile(int fd, const struct stat& status)
      : fd_(fd), size_(static_cast<std::uint64_t>(status.st_size)), changed_(status.st_mtim) {}
  ~ReadFile() override { ::close(fd_); }
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;

  std::uint64_t size() const override { return size_; }

  std::int64_t ReadAt(std::uint64_t offset, char* buffer, std::size_t count, std::string& error) override {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::pread(fd_, buffer + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        error = std::strerror(errno);
        return -1;
      }
      if (n == 0) break;  // the end of the file as it is now
      done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
  }

  bool ChangedSinceOpened() const override {
    struct stat now {};
    if (::fstat(fd_, &now) != 0) return true;
    return static_cast<std::uint64_t>(now.st_size) != size_ || now.st_mtim.tv_sec != changed_.tv_sec ||
           now.st_mtim.tv_nsec != changed_.tv_nsec;
  }

 private:
  int fd_;
  std::uint64_t size_;
  struct timespec changed_;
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
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::make_unique<ReadFile>(fd, status);
}

}  // namespace tolmreports::platform
