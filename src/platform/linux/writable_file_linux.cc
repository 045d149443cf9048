// Files that the library writes, on Linux: open, write and close, with errno's reason; the
// scratch file is made with O_TMPFILE, or made and unlinked at once where the file system
// has no O_TMPFILE.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/writable_file.h"

namespace tolmreports::platform {
namespace {

class LinuxFile final : public WritableFile {
 public:
  explicit LinuxFile(int fd) : fd_(fd) {}
  ~LinuxFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Write(const void* data, std::size_t size, std::string& error) override {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = ::write(fd_, bytes, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        error = std::strerror(errno);
        return false;
      }
      bytes += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool Close(std::string& error) override {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {  // a file system that writes late (NFS) says here that it is full
      error = std::strerror(errno);
      return false;
    }
    return true;
  }

 private:
  int fd_;
};

class LinuxScratchFile final : public ScratchFile {
 public:
  explicit LinuxScratchFile(int fd) : fd_(fd) {}
  ~LinuxScratchFile() override { ::close(fd_); }

  bool Write(std::uint64_t offset, const void* data, std::size_t size, std::string& error) override {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        error = std::strerror(errno);
        return false;
      }
      bytes += n;
      offset += static_cast<std::uint64_t>(n);
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool Read(std::uint64_t offset, void* data, std::size_t size, std::string& error) override {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
      const ssize_t n = ::pread(fd_, bytes, size, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        error = std::strerror(errno);
        return false;
      }
      if (n == 0) {
        error = "the file ends too soon";
        return false;
      }
      bytes += n;
      offset += static_cast<std::uint64_t>(n);
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

}  // namespace

std::string FullDiskMessage() { return std::strerror(ENOSPC); }

namespace internal {

std::unique_ptr<WritableFile> CreateSystemFile(const std::filesystem::path& path, CreateMode mode,
                                               std::string& error, bool* exists) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == CreateMode::kExclusive ? O_EXCL : O_TRUNC);
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    if (exists != nullptr) *exists = errno == EEXIST;
    error = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<LinuxFile>(fd);
}

std::optional<std::uint64_t> SystemFreeSpace(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::unique_ptr<ScratchFile> CreateSystemScratchFile(std::string& error, std::filesystem::path& folder) {
  const char* tmpdir = std::getenv("TMPDIR");
  folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && errno != ENOENT && errno != EACCES && errno != ENOSPC && errno != EROFS) {
    // A file system without O_TMPFILE: a named file, unlinked before anything is written.
    std::string name = (folder / "tolmreports-pages-XXXXXX").string();
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<LinuxScratchFile>(fd);
}

}  // namespace internal
}  // namespace tolmreports::platform
