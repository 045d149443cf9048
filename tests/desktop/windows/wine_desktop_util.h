// Helpers of the Windows desktop tests, which run under Wine on the virtual display and
// print through the private CUPS scheduler that scripts/ci/services.sh starts: whether those
// services are there, and the programs of the Linux side (xdotool, xwd) that find windows
// and press keys, run from inside the Windows test (Wine starts a Unix program that
// CreateProcessW names by its path); the windows of the test's own process, found by their
// titles, and screenshots of the display.
#ifndef TOLMREPORTS_TESTS_DESKTOP_WINDOWS_WINE_DESKTOP_UTIL_H_
#define TOLMREPORTS_TESTS_DESKTOP_WINDOWS_WINE_DESKTOP_UTIL_H_

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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

// Runs the Unix command `command` (a shell's command line, without double quotes) and
// returns its standard output once it has ended, waiting up to `timeout`. Wine waits for
// no Unix program that it starts, nor keeps the pipe to one open, so RunUnix sees only what
// a program printed at once; here the output goes through a file of the services folder,
// and a second file, written last, says that the command has ended.
inline std::string RunUnixAndWait(const std::string& command, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  static std::atomic<int> counter{0};
  const std::string stem = "unix-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
  const std::string unix_stem = ServicesFolder().string() + "/" + stem;
  RunUnix("/bin/sh -c \"" + command + " > " + unix_stem + ".out 2>/dev/null; echo $? > " + unix_stem + ".done\"");
  const std::filesystem::path done = ServicesPath(stem + ".done"), out = ServicesPath(stem + ".out");
  const auto end = std::chrono::steady_clock::now() + timeout;
  std::error_code ec;
  while (!std::filesystem::exists(done, ec) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(out, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(done, ec);
  std::filesystem::remove(out, ec);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Presses keys ("ctrl+f", "Return") in the window that has the focus.
inline void Keys(const std::string& keys) {
  RunUnixAndWait("/usr/bin/xdotool key --delay 30 " + keys);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

// --- Windows of this process, the mouse and screenshots (the preview window's tests).

// The first visible top-level window of this process whose title begins with `title` (is
// `title`, with kExact), waiting up to `timeout`; nullptr when none came.
enum class TitleMatch { kPrefix, kExact };
inline HWND WaitForOwnWindow(const std::wstring& title, TitleMatch match = TitleMatch::kPrefix,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  struct Search {
    const std::wstring& title;
    TitleMatch match;
    HWND found = nullptr;
  } search{title, match};
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    EnumWindows(
        [](HWND hwnd, LPARAM data) WINAPI -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          DWORD process = 0;
          GetWindowThreadProcessId(hwnd, &process);
          if (process != GetCurrentProcessId() || !IsWindowVisible(hwnd)) return TRUE;
          wchar_t text[512] = L"";
          InternalGetWindowText(hwnd, text, 512);
          const std::wstring name = text;
          if (s->match == TitleMatch::kExact ? name == s->title : name.rfind(s->title, 0) == 0) {
            s->found = hwnd;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return nullptr;
}

// Whether `done()` became true, asking it until `timeout` has passed.
template <class Done>
bool WaitUntil(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return true;
}

// Whether `hwnd` is gone (or hidden), waiting up to `timeout`.
inline bool WaitForWindowGone(HWND hwnd, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (IsWindow(hwnd) && IsWindowVisible(hwnd)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The window's text, read without a message to its thread.
inline std::wstring WindowText(HWND hwnd) {
  wchar_t text[512] = L"";
  InternalGetWindowText(hwnd, text, 512);
  return text;
}

// Waits until the window's title contains `part`; returns the last title seen.
inline std::wstring WaitForTitle(HWND hwnd, const std::wstring& part,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  std::wstring title = WindowText(hwnd);
  while (title.find(part) == std::wstring::npos && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    title = WindowText(hwnd);
  }
  return title;
}

// Gives the window the input focus of the display, so that Keys and Type reach it.
inline void Activate(HWND hwnd) {
  const auto x_window = reinterpret_cast<std::uintptr_t>(GetPropW(hwnd, L"__wine_x11_whole_window"));
  if (x_window != 0) RunUnixAndWait("/usr/bin/xdotool windowactivate --sync " + std::to_string(x_window));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

// Types `text` (without single quotes) where the focus is.
inline void Type(const std::string& text) {
  RunUnixAndWait("/usr/bin/xdotool type --delay 15 '" + text + "'");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// A click of the left button at `point` of the screen.
inline void Click(POINT point) {
  RunUnixAndWait("/usr/bin/xdotool mousemove --sync " + std::to_string(point.x) + " " + std::to_string(point.y) +
                 " click 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

// The screen as the display shows it (xwd of the root window), pixels as 0xRRGGBB.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // The pixels of the rectangle [x0, x1) x [y0, y1) that `test` accepts.
  template <class Test>
  int Count(int x0, int y0, int x1, int y1, Test test) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) n += test(At(x, y)) ? 1 : 0;
    }
    return n;
  }
  // Writes an 8-bit RGB PNG, for a person to look at.
  void SavePng(const std::filesystem::path& path) const {
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<std::size_t>(height) * (width * 3 + 1));
    for (int y = 0; y < height; ++y) {
      raw.push_back(0);
      for (int x = 0; x < width; ++x) {
        const std::uint32_t p = At(x, y);
        raw.insert(raw.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                               static_cast<unsigned char>(p)});
      }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packed_size);
    compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packed_size);
    std::ofstream out(path, std::ios::binary);
    out.write("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&out](const char* type, const std::vector<unsigned char>& body) {
      auto u32 = [&out](std::uint32_t v) {
        const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
        out.write(b, 4);
      };
      u32(static_cast<std::uint32_t>(body.size()));
      std::vector<unsigned char> typed(type, type + 4);
      typed.insert(typed.end(), body.begin(), body.end());
      out.write(reinterpret_cast<const char*>(typed.data()), static_cast<std::streamsize>(typed.size()));
      u32(static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    };
    std::vector<unsigned char> header;
    for (std::uint32_t v : {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}) {
      for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<unsigned char>(v >> shift));
    }
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
  }
};

// Reads the screen with xwd into a file of the services folder and decodes it; an empty
// screenshot when that failed.
inline Screenshot TakeScreenshot() {
  RunUnixAndWait("/usr/bin/xwd -silent -root -out " + ServicesFolder().string() + "/screen.xwd");
  std::ifstream in(ServicesPath("screen.xwd"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto field = [&bytes](int index) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[index * 4 + i]);
    return v;
  };
  const std::size_t start = bytes.size() >= 100 ? field(0) + static_cast<std::size_t>(field(19)) * 12 : 0;
  const std::size_t size = bytes.size() >= 100 ? start + static_cast<std::size_t>(field(12)) * field(5) : 0;
  Screenshot shot;
  if (bytes.size() < 100 || bytes.size() < size || field(4) == 0) return shot;
  const std::uint32_t width = field(4), height = field(5), byte_order = field(7), bytes_per_line = field(12);
  // Three or four bytes a pixel, by the visual of the screen's root (Wine's running changes
  // it), in lines of bytes_per_line.
  const std::uint32_t stride = field(11) / 8;
  if ((stride != 3 && stride != 4) || bytes_per_line < width * stride) return shot;
  shot.width = static_cast<int>(width);
  shot.height = static_cast<int>(height);
  shot.pixels.resize(static_cast<std::size_t>(width) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + start + y * bytes_per_line + x * stride);
      const std::uint32_t v = byte_order == 0 ? p[0] | p[1] << 8 | p[2] << 16
                                              : p[stride - 1] | p[stride - 2] << 8 | p[stride - 3] << 16;
      shot.pixels[static_cast<std::size_t>(y) * width + x] = v & 0xFFFFFF;
    }
  }
  return shot;
}

}  // namespace tolmreports::winetest

#endif  // TOLMREPORTS_TESTS_DESKTOP_WINDOWS_WINE_DESKTOP_UTIL_H_
