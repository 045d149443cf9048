// The system's ANSI code page: the encoding of a text file that carries no byte-order mark
// (report.json). The hosts' machines use Windows-1252, and so does the Linux build; a Windows
// machine may be set to another.
#ifndef TOLMREPORTS_PLATFORM_CODE_PAGE_H_
#define TOLMREPORTS_PLATFORM_CODE_PAGE_H_

#include <optional>
#include <string>
#include <string_view>

namespace tolmreports::platform {

// `bytes` decoded from the ANSI code page to UTF-8, or nullopt when that code page is
// Windows-1252, which the caller decodes with the library's own table (the same on every
// platform, its five undefined bytes included). Never throws.
std::optional<std::string> DecodeAnsiCodePage(std::string_view bytes);

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_CODE_PAGE_H_
