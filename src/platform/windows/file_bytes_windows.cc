// File bytes on Windows: ReadFile at an offset on a handle kept open (no mapping, whose
// in-page errors would be access violations), shared with others who read, write or delete it.
#include <windows.h>

#include <algorithm>

#include "platform/file_bytes.h"
#include "platform/windows/wide_string.h"

namespace tolmreports::platform {
namespace {

class ReadHandle final : public FileBytes {
 public:
  ReadHandle(HANDLE handle, std::uint64_t size, FILETIME changed) : handle_(handle), size_(size), changed_(changed) {}
  ~ReadHandle() override { CloseHandle(handle_); }
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;

  std::uint64_t size() const override { return size_; }

  std::int64_t ReadAt(std::uint64_t offset, char* buffer, std::size_t count, std::string& error) override {
    std::size_t done = 0;
    while (done < count) {
      const std::uint64_t at = offset + done;
      OVERLAPPED place{};
      place.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
      place.OffsetHigh = static_cast<DWORD>(at >> 32);
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
      DWORD got = 0;
      if (!::ReadFile(handle_, buffer + done, want, &got, &place)) {
        const DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF) break;
        error = SystemMessage(code);
        return -1;
      }
      if (got == 0) break;  // the end of the file as it is now
      done += got;
    }
    return static_cast<std::int64_t>(done);
  }

  bool ChangedSinceOpened() const override {
    LARGE_INTEGER size{};
    FILETIME changed{};
    if (!GetFileSizeEx(handle_, &size) || !GetFileTime(handle_, nullptr, nullptr, &changed)) return true;
    return static_cast<std::uint64_t>(size.QuadPart) != size_ || CompareFileTime(&changed, &changed_) != 0;
  }

 private:
  HANDLE handle_;
  std::uint64_t size_;
  FILETIME changed_;
};

}  // namespace

std::unique_ptr<FileBytes> OpenFileBytes(const std::filesystem::path& file, std::string& error) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = "it is a folder";
    return nullptr;
  }
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = SystemMessage(GetLastError());
    return nullptr;
  }
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    error = "it is not a regular file";
    CloseHandle(handle);
    return nullptr;
  }
  FILETIME changed{};
  GetFileTime(handle, nullptr, nullptr, &changed);
  return std::make_unique<ReadHandle>(handle, static_cast<std::uint64_t>(size.QuadPart), changed);
}

}  // namespace tolmreports::platform
