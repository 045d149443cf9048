// Lock files on Linux: flock on a descriptor opened without following links. A lock file is
// removed by its holder while it still holds the lock; whoever then gets the lock of the
// removed file sees that the name no longer leads to it (another inode, or none) and opens
// the name anew, so the lock of a name is held by one process at a time.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace tolmreports::platform {
namespace {

class LinuxFileLock final : public FileLock {
 public:
  LinuxFileLock(std::filesystem::path file, int fd) : file_(std::move(file)), fd_(fd) {}
  ~LinuxFileLock() override {
    ::unlink(file_.c_str());  // while the lock is held: nobody else has it
    ::close(fd_);
  }

 private:
  std::filesystem::path file_;
  int fd_;
};

// Whether `fd` is the file that `file` names now.
bool StillNamed(int fd, const std::filesystem::path& file) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(file.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

int OpenLockFile(const std::filesystem::path& file, int flags) {
  // Read-only is enough for flock, and opens a lock file that another user of the folder
  // made (a terminal server's users share one exchange folder).
  return ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags, 0666);
}

}  // namespace

std::unique_ptr<FileLock> LockFile(const std::filesystem::path& file, std::chrono::milliseconds wait,
                                   LockRefusal& refusal, std::string& error) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const int fd = OpenLockFile(file, O_CREAT);
    if (fd < 0) {
      refusal = LockRefusal::kCannotOpen;
      error = std::strerror(errno);
      return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(fd);
      refusal = LockRefusal::kCannotOpen;
      error = "it is not a regular file";
      return nullptr;
    }
    bool locked = false;
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        locked = true;
        break;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        error = std::strerror(errno);
        ::close(fd);
        refusal = LockRefusal::kCannotOpen;
        return nullptr;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!locked) {
      ::close(fd);
      refusal = LockRefusal::kBusy;
      return nullptr;
    }
    if (StillNamed(fd, file)) return std::make_unique<LinuxFileLock>(file, fd);
    ::close(fd);  // its holder removed it meanwhile: the name is free, or another's now
  }
}

std::unique_ptr<FileLock> TakeAbandonedLock(const std::filesystem::path& file) {
  const int fd = OpenLockFile(file, 0);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillNamed(fd, file)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<LinuxFileLock>(file, fd);
}

}  // namespace tolmreports::platform
