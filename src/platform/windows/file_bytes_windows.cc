// A file's bytes on Windows: a read-only view of a file mapping. The view is of the file as it
// was opened; others may go on reading it (and deleting it: the mapping keeps the bytes).
#include <windows.h>

#include "platform/file_bytes.h"
#include "platform/windows/wide_string.h"

namespace tolmreports::platform {
namespace {

class MappedView final : public FileBytes {
 public:
  MappedView(const void* view, std::size_t size) : view_(view), size_(size) {}
  ~MappedView() override {
    if (view_ != nullptr) UnmapViewOfFile(view_);
  }
  std::string_view bytes() const override {
    return size_ == 0 ? std::string_view() : std::string_view(static_cast<const char*>(view_), size_);
  }

 private:
  const void* view_;
  std::size_t size_;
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
  if (static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX / 2) {
    error = "it is too large for this 32-bit process";
    CloseHandle(handle);
    return nullptr;
  }
  const void* view = nullptr;
  if (size.QuadPart > 0) {
    HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping != nullptr) {
      view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
      CloseHandle(mapping);  // the view keeps the mapping
    }
    if (view == nullptr) {
      error = SystemMessage(GetLastError());
      CloseHandle(handle);
      return nullptr;
    }
  }
  CloseHandle(handle);
  return std::make_unique<MappedView>(view, static_cast<std::size_t>(size.QuadPart));
}

}  // namespace tolmreports::platform
