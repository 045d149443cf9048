// UTF-8 and UTF-16 conversions for the calls of the Windows API (whose strings are UTF-16).
#ifndef TOLMREPORTS_PLATFORM_WINDOWS_WIDE_STRING_H_
#define TOLMREPORTS_PLATFORM_WINDOWS_WIDE_STRING_H_

#include <windows.h>

#include <string>
#include <string_view>

namespace tolmreports::platform {

// Invalid UTF-8 becomes U+FFFD, as elsewhere in the library.
inline std::wstring Utf8ToWide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// An unpaired surrogate becomes U+FFFD.
inline std::string WideToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The text of a Windows error code: "The system cannot find the file specified." (no line end).
inline std::string SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : L"error " + std::to_wstring(code);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) text.pop_back();
  return WideToUtf8(text);
}

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_WINDOWS_WIDE_STRING_H_
