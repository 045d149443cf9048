// What the tests share: reading a file whole, running a command for its output, a temporary
// folder that cleans up after itself, and the folder of the shared test corpora, which a
// clone of the repository may not have beside it.
#ifndef TOLMREPORTS_TESTS_TESTING_TEST_SUPPORT_H_
#define TOLMREPORTS_TESTS_TESTING_TEST_SUPPORT_H_

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <random>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace tolmreports::test {

// The bytes of `path`; empty when it cannot be read.
inline std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef _WIN32
namespace internal {

// A Windows path as the Linux host under Wine sees it ("C:\\users\\x" -> "/root/.wine/..."),
// through Wine's own kernel32 export; the path as it is elsewhere.
inline std::string HostPath(const std::string& windows_path) {
  using Convert = char* (__cdecl*)(const wchar_t*);
  static const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return windows_path;
  const std::wstring wide = std::filesystem::path(windows_path).wstring();
  char* unix_path = convert(wide.c_str());
  if (unix_path == nullptr) return windows_path;
  std::string out(unix_path);
  HeapFree(GetProcessHeap(), 0, unix_path);
  return out;
}

}  // namespace internal

// The standard output of a shell command. Under Wine the command is run by the Linux host's
// /bin/sh (the poppler tools are Linux programs); each single-quoted Windows path in it
// ('C:\\...') is given as the host's path.
inline std::string CommandOutput(const std::string& command) {
  std::string unix_command;
  for (std::size_t i = 0; i < command.size();) {
    const bool drive = command[i] == '\'' && i + 3 < command.size() && command[i + 2] == ':' && command[i + 3] == '\\';
    const std::size_t close = drive ? command.find('\'', i + 1) : std::string::npos;
    if (close == std::string::npos) {
      unix_command += command[i++];
      continue;
    }
    unix_command += "'" + internal::HostPath(command.substr(i + 1, close - i - 1)) + "'";
    i = close + 1;
  }
  std::wstring line = L"Z:\\bin\\sh -c \"";
  std::wstring wide(unix_command.size(), L'\0');
  wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, unix_command.data(),
                                                           static_cast<int>(unix_command.size()), wide.data(),
                                                           static_cast<int>(wide.size()))));
  for (wchar_t c : wide) {
    if (c == L'"' || c == L'\\') line += L'\\';
    line += c;
  }
  line += L"\"";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return {};
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(write_end);
  std::string out;
  if (started) {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(read_end);
  return out;
}
#else
// The standard output of a shell command.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}
#endif

// A fresh folder under the system's temporary folder, removed with its files at the end.
class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const auto candidate = std::filesystem::temp_directory_path() / ("tolmreports-" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) path_ = candidate;
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "tolmreports-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
#endif
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tolmreports::test

#endif  // TOLMREPORTS_TESTS_TESTING_TEST_SUPPORT_H_
