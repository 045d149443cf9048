// Helpers of the Windows desktop tests, which run under Wine on the virtual display and
// print through the private CUPS scheduler that scripts/ci/services.sh starts: whether those
// services are there, and the programs of the Linux side (xdotool, xwd) that find windows
// and press keys, run from inside the Windows test (Wine starts a Unix program that
// CreateProcessW names by its path).
#ifndef TOLMREPORTS_TESTS_DESKTOP_WINDOWS_WINE_DESKTOP_UTIL_H_
#define TOLMREPORTS_TESTS_DESKTOP_WINDOWS_WINE_DESKTOP_UTIL_H_

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace tolmreports::winetest {

// The folder of the running services (TOLMREPORTS_TEST_SERVICES), or empty when the tests
// run without them.
inline std::filesystem::path ServicesFolder() {
  const char* folder = std::getenv("TOLMREPORTS_TEST_SERVICES");
  if (folder == nullptr || *folder == '\0' || std::getenv("CUPS_SERVER") == nullptr) return {};
  return folder;
}

// The folder of the services as Windows names it (Wine's drive Z: is the Unix root).
inline std::filesystem::path ServicesPath(const std::string& relative) {
  std::string unix = ServicesFolder().string() + "/" + relative;
  for (char& c : unix) {
    if (c == '/') c = '\\';
  }
  return std::filesystem::path("Z:" + unix);
}

// Runs the Unix program `command_line` (an absolute path and its arguments, as a shell
// would split them on spaces) and returns its standard output without its last line end.
inline std::string RunUnix(const std::string& command_line) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return {};
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  std::string line = command_line;
  const BOOL started =
      CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(write);
  std::string out;
  if (started) {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(read);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The X id of the first visible window whose title matches the regular expression `title`
// (no spaces: the command line is split on them), waiting up to `timeout`; empty when none came.
inline std::string WaitForWindow(const std::string& title, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    std::string ids = RunUnix("/usr/bin/xdotool search --onlyvisible --name " + title);
    if (!ids.empty()) return ids.substr(0, ids.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return {};
}

// Presses keys ("ctrl+f", "Return") in the window that has the focus.
inline void Keys(const std::string& keys) {
  RunUnix("/usr/bin/xdotool key --delay 30 " + keys);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

}  // namespace tolmreports::winetest

#endif  // TOLMREPORTS_TESTS_DESKTOP_WINDOWS_WINE_DESKTOP_UTIL_H_
