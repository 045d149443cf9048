// Lock files on Windows: LockFileEx on the file's first byte, on a handle that shares reading,
// writing and deletion. The holder marks the file for deletion while it still holds the lock
// and then closes its handle: the name goes when the last handle to the file closes, and a
// process that opens the name meanwhile is refused (the file is being deleted) and waits
// until it is gone, so the lock of a name is held by one process at a time and a lock file
// never outlives its last holder. A process that opened the file before it was marked may
// still take its lock; it deletes it in its turn.
#include "platform/file_lock.h"

#include <windows.h>

#include <thread>

#include "platform/windows/wide_string.h"

namespace tolmreports::platform {
namespace {

class WindowsFileLock final : public FileLock {
 public:
  WindowsFileLock(std::filesystem::path file, HANDLE handle) : file_(std::move(file)), handle_(handle) {}
  ~WindowsFileLock() override {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    const bool marked = SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition, sizeof disposition) != 0;
    CloseHandle(handle_);  // releases the lock
    if (!marked) DeleteFileW(file_.c_str());
  }

 private:
  std::filesystem::path file_;
  HANDLE handle_;
};

HANDLE OpenLockFile(const std::filesystem::path& file, DWORD disposition) {
  return CreateFileW(file.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, disposition,
                     FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool TryLock(HANDLE handle) {
  OVERLAPPED at{};
  return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

bool IsRegularFile(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

}  // namespace

std::unique_ptr<FileLock> LockFile(const std::filesystem::path& file, std::chrono::milliseconds wait,
                                   LockRefusal& refusal, std::string& error) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (;;) {
    handle = OpenLockFile(file, OPEN_ALWAYS);
    if (handle != INVALID_HANDLE_VALUE) break;
    const DWORD code = GetLastError();
    // A sharing violation, or access refused to a file that exists (or whose attributes are
    // refused too, as those of a file marked for deletion are): the file is being deleted by
    // its last holder, and the name is free in a moment.
    const bool being_deleted =
        code == ERROR_SHARING_VIOLATION ||
        (code == ERROR_ACCESS_DENIED && (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES ||
                                         GetLastError() == ERROR_ACCESS_DENIED));
    if (!being_deleted || std::chrono::steady_clock::now() >= deadline) {
      refusal = being_deleted ? LockRefusal::kBusy : LockRefusal::kCannotOpen;
      error = SystemMessage(code);
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!IsRegularFile(handle)) {
    CloseHandle(handle);
    refusal = LockRefusal::kCannotOpen;
    error = "it is not a regular file";
    return nullptr;
  }
  for (;;) {
    if (TryLock(handle)) return std::make_unique<WindowsFileLock>(file, handle);
    const DWORD code = GetLastError();
    if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
      CloseHandle(handle);
      refusal = LockRefusal::kCannotOpen;
      error = SystemMessage(code);
      return nullptr;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      CloseHandle(handle);
      refusal = LockRefusal::kBusy;
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::unique_ptr<FileLock> TakeAbandonedLock(const std::filesystem::path& file) {
  const HANDLE handle = OpenLockFile(file, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  if (!IsRegularFile(handle) || !TryLock(handle)) {
    CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<WindowsFileLock>(file, handle);
}

}  // namespace tolmreports::platform
