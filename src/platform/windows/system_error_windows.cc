// The reasons of the file system's failures on Windows: the system's message for its error
// code. The C++ library of the cross compiler turns some codes into errno values of other
// meanings, so folders are made here with the Windows API itself.
#include <windows.h>

#include "platform/system_error.h"
#include "platform/windows/wide_string.h"

namespace tolmreports::platform {

std::string ErrorText(const std::error_code& error) {
  if (error.category() == std::system_category()) return SystemMessage(static_cast<DWORD>(error.value()));
  return error.message();
}

namespace {

bool IsFolder(const std::filesystem::path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool CreateFolders(const std::filesystem::path& folder, std::string& reason) {
  // One look at the name: a folder that another process makes meanwhile is no file in the way.
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    reason = "a file of that name is in the way";
    return false;
  }
  const std::filesystem::path parent = folder.parent_path();
  // A drive's root, or a share's, is never made: it is there or the path leads nowhere.
  if (!parent.empty() && parent != folder && folder.has_relative_path() && !CreateFolders(parent, reason)) {
    return false;
  }
  if (CreateDirectoryW(folder.c_str(), nullptr) || IsFolder(folder)) return true;
  const DWORD code = GetLastError();
  reason = code == ERROR_ALREADY_EXISTS ? "a file of that name is in the way" : SystemMessage(code);
  return false;
}

bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& reason) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  reason = SystemMessage(GetLastError());
  return false;
}

}  // namespace tolmreports::platform
