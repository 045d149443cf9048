// The system's own reason for a failure of the file system, as the library puts it in its
// errors: errno's text on Linux, the system's message for the error code on Windows ("The
// system cannot find the path specified"), where the C++ library's text for the same code
// is often another error's ("File name too long" for a drive that does not exist).
#ifndef TOLMREPORTS_PLATFORM_SYSTEM_ERROR_H_
#define TOLMREPORTS_PLATFORM_SYSTEM_ERROR_H_

#include <filesystem>
#include <string>
#include <system_error>

namespace tolmreports::platform {

// The text of `error`, an error that std::filesystem gave.
std::string ErrorText(const std::error_code& error);

// Creates `folder` and the folders above it that do not exist. Returns true when `folder` is
// a folder then; false with the system's reason in `reason` ("Permission denied", "a file of
// that name is in the way").
bool CreateFolders(const std::filesystem::path& folder, std::string& reason);

// Gives the file `from` the name `to`, replacing a file of that name. Returns false with the
// system's reason in `reason`.
bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& reason);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_SYSTEM_ERROR_H_
