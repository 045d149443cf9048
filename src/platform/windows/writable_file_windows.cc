// Files that the library writes, on Windows: CreateFileW and WriteFile, with the system's
// message for GetLastError's code (a full disk is "There is not enough space on the disk",
// not the C runtime's "Invalid argument").
#include <windows.h>

#include <algorithm>

#include "platform/windows/wide_string.h"
#include "platform/writable_file.h"

namespace tolmreports::platform {
namespace {

class WindowsFile final : public WritableFile {
 public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}
  ~WindowsFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  bool Write(const void* data, std::size_t size, std::string& error) override {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      DWORD written = 0;
      if (!WriteFile(handle_, bytes, chunk, &written, nullptr)) {
        error = SystemMessage(GetLastError());
        return false;
      }
      if (written == 0) {
        error = FullDiskMessage();
        return false;
      }
      bytes += written;
      size -= written;
    }
    return true;
  }

  bool Close(std::string& error) override {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) {
      error = SystemMessage(GetLastError());
      return false;
    }
    return true;
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::string FullDiskMessage() { return SystemMessage(ERROR_DISK_FULL); }

namespace internal {

std::unique_ptr<WritableFile> CreateSystemFile(const std::filesystem::path& path, CreateMode mode,
                                               std::string& error, bool* exists) {
  // Shared for deletion, so that the file can be renamed and removed while it is open, as
  // on Linux.
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  mode == CreateMode::kExclusive ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (exists != nullptr) *exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    error = SystemMessage(code);
    return nullptr;
  }
  return std::make_unique<WindowsFile>(handle);
}

std::optional<std::uint64_t> SystemFreeSpace(const std::filesystem::path& folder) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return available.QuadPart;
}

}  // namespace internal
}  // namespace tolmreports::platform
