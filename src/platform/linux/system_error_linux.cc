// The reasons of the file system's failures on Linux: errno's text, as std::filesystem gives it.
#include "platform/system_error.h"

namespace tolmreports::platform {

std::string ErrorText(const std::error_code& error) { return error.message(); }

bool CreateFolders(const std::filesystem::path& folder, std::string& reason) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::error_code is_ec;
  if (std::filesystem::is_directory(folder, is_ec)) return true;
  reason = ec ? ec.message() : "a file of that name is in the way";
  return false;
}

bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& reason) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (ec) reason = ec.message();
  return !ec;
}

}  // namespace tolmreports::platform
