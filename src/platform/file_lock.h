// Locks that processes take on lock files: a run holds one on its exchange folder for its
// whole length, and one on each set of temporary files it writes, so that another process can
// tell a live owner from one that was killed. The lock belongs to the open file, not to a
// name, so the system drops it when its process ends, however it ends (Linux: flock; Windows:
// LockFileEx).
#ifndef TOLMREPORTS_PLATFORM_FILE_LOCK_H_
#define TOLMREPORTS_PLATFORM_FILE_LOCK_H_

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace tolmreports::platform {

// An exclusive lock held on a lock file. Destroying it removes the lock file (unless another
// process has it open, waiting for it, on Windows; or the folder forbids it) and then
// releases the lock. Never throws.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// What LockFile found when it returns no lock.
enum class LockRefusal {
  kBusy,        // another process held the lock for longer than the wait
  kCannotOpen,  // the lock file cannot be opened or made (the reason in `error`)
};

// Takes the exclusive lock of the lock file `file`, creating it when it does not exist. The
// file is opened without following a link and is never truncated or written. Waits at most
// `wait` for a lock that another process holds. Returns the lock, or nullptr with `refusal`
// (and, for kCannotOpen, the system's reason in `error`: "Permission denied", "Too many
// levels of symbolic links"). A lock file that its holder removed while this waited is made
// anew, so that two processes never both hold the lock of one name.
std::unique_ptr<FileLock> LockFile(const std::filesystem::path& file, std::chrono::milliseconds wait,
                                   LockRefusal& refusal, std::string& error);

// The lock of an existing lock file whose holder may be gone: returned when no live process
// holds it (its holder ended or was killed); nullptr when one does, or when `file` is gone or
// is no longer the file it was (a holder made it anew). Never waits, never creates the file.
std::unique_ptr<FileLock> TakeAbandonedLock(const std::filesystem::path& file);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_FILE_LOCK_H_
