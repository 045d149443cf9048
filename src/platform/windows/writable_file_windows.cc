// Files that the library writes, on Windows: CreateFileW and WriteFile, with the system's
// message for GetLastError's code (a full disk is "There is not enough space on the disk",
// not the C runtime's "Invalid argument"). The scratch file is a temporary file opened with
// FILE_FLAG_DELETE_ON_CLOSE, which the system removes when its handle closes, even when the
// process is ended.
#include <windows.h>

#include <algorithm>
#include <optional>

#include "platform/windows/wide_string.h"
#include "platform/writable_file.h"

namespace tolmreports::platform {
namespace {

OVERLAPPED Offset(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Writes all `size` bytes, in pieces that WriteFile takes: at the file's position, or at
// `offset` when there is one.
bool WriteAll(HANDLE handle, const void* data, std::size_t size, std::optional<std::uint64_t> offset, std::string& error) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    OVERLAPPED at = Offset(offset.value_or(0));
    DWORD written = 0;
    if (!WriteFile(handle, bytes, chunk, &written, offset ? &at : nullptr)) {
      error = SystemMessage(GetLastError());
      return false;
    }
    if (written == 0) {
      error = FullDiskMessage();
      return false;
    }
    bytes += written;
    if (offset) *offset += written;
    size -= written;
  }
  return true;
}

class WindowsFile final : public WritableFile {
 public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}
  ~WindowsFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  bool Write(const void* data, std::size_t size, std::string& error) override {
    return WriteAll(handle_, data, size, std::nullopt, error);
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

class WindowsScratchFile final : public ScratchFile {
 public:
  explicit WindowsScratchFile(HANDLE handle) : handle_(handle) {}
  ~WindowsScratchFile() override { CloseHandle(handle_); }

  bool Write(std::uint64_t offset, const void* data, std::size_t size, std::string& error) override {
    return WriteAll(handle_, data, size, offset, error);
  }

  bool Read(std::uint64_t offset, void* data, std::size_t size, std::string& error) override {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      OVERLAPPED at = Offset(offset);
      DWORD read = 0;
      if (!ReadFile(handle_, bytes, chunk, &read, &at)) {
        const DWORD code = GetLastError();
        error = code == ERROR_HANDLE_EOF ? "the file ends too soon" : SystemMessage(code);
        return false;
      }
      if (read == 0) {
        error = "the file ends too soon";
        return false;
      }
      bytes += read;
      offset += read;
      size -= read;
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

std::unique_ptr<ScratchFile> CreateSystemScratchFile(std::string& error, std::filesystem::path& folder) {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, path);
  if (length == 0 || length > MAX_PATH) {
    error = SystemMessage(GetLastError());
    return nullptr;
  }
  folder = std::filesystem::path(std::wstring(path, length));
  wchar_t name[MAX_PATH + 1];
  if (GetTempFileNameW(path, L"tlm", 0, name) == 0) {
    error = SystemMessage(GetLastError());
    return nullptr;
  }
  // GetTempFileName made the file; it is opened anew to be deleted when the handle closes.
  const HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = SystemMessage(GetLastError());
    DeleteFileW(name);
    return nullptr;
  }
  return std::make_unique<WindowsScratchFile>(handle);
}

}  // namespace internal
}  // namespace tolmreports::platform
