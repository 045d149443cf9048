// Helpers of the Windows desktop tests, which run under Wine on the virtual display and
// print through the private CUPS scheduler that scripts/ci/services.sh starts: whether those
// services are there, and the programs of the Linux side (xdotool, xwd) that find windows
// and press keys, run from inside the Windows test (Wine starts a Unix program that
// CreateProcessW names by its path); the windows of the test's own process, found by their
// titles, and screenshots of the display.
#ifndef TOLMREPORTS_TESTS_DESKTOP_WINDOWS_WINE_DESKTOP_UTIL_H_
#define TOLMREPORTS_TESTS_DESKTOP_WINDOWS_WINE_DESKTOP_UTIL_H_

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "render/page_painter.h"

namespace tolmreports::winetest {

// The folder of the running services (TOLMREPORTS_TEST_SERVICES), or empty when the tests
// run without them.
inline std::filesystem::path ServicesFolder() {
  const char* folder = std::getenv("TOLMREPORTS_TEST_SERVICES");
  if (folder == nullptr || *folder == '\0' || std::getenv("CUPS_SERVER") == nullptr) return {};
  return folder;
}

// A Unix path as Windows names it here (Wine's drive Z: is the Unix root).
inline std::filesystem::path WindowsPath(const std::string& unix) {
  std::string path = "Z:" + unix;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return std::filesystem::path(path);
}

// The folder of the services as Windows names it.
inline std::filesystem::path ServicesPath(const std::string& relative) {
  return WindowsPath(ServicesFolder().string() + "/" + relative);
}

// Runs the Unix program `command_line` (an absolute path and its arguments, as a shell
// would split them, or several joined as a shell joins them; no double quotes) and returns its standard output without its last
// line end, waiting up to `timeout` for it to end.
// Wine starts a Unix program with this process's own Unix standard output, whatever handles
// the start-up information names, and does not wait for it: a shell sends the program's
// output to a file and renames the file once the program has ended.
inline std::string RunUnix(const std::string& command_line,
                           std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  // Named apart from those of other processes, also of other wine servers (whose process ids
  // repeat those of this one).
  static const std::string name = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(std::random_device()());
  static std::atomic<int> count{0};
  const std::string out = "/tmp/tolmreports-unix-" + name + "-" + std::to_string(++count) + ".out";
  std::string line = "/bin/sh -c \"(" + command_line + ") > " + out + ".part 2>/dev/null; mv " + out + ".part " + out + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Nor does it fill in `process`: what it leaves there are no handles to close.
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return {};
  const std::filesystem::path file = WindowsPath(out);
  const auto end = std::chrono::steady_clock::now() + timeout;
  std::error_code ec;
  while (!std::filesystem::exists(file, ec) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(file, ec);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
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


// --- The print jobs that the capture queues kept, and the windows of this process.

// The jobs captured in `queue` (Unix paths of capture/<queue>/<id>.pdf), oldest first.
inline std::vector<std::string> CapturedJobs(const std::string& queue) {
  std::vector<std::pair<int, std::string>> jobs;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(ServicesPath("capture/" + queue), ec)) {
    const std::filesystem::path name = entry.path().filename();
    if (name.extension() != ".pdf" || name.string()[0] == '.') continue;
    jobs.emplace_back(std::atoi(name.stem().string().c_str()),
                      ServicesFolder().string() + "/capture/" + queue + "/" + name.string());
  }
  std::sort(jobs.begin(), jobs.end());
  std::vector<std::string> paths;
  for (auto& job : jobs) paths.push_back(std::move(job.second));
  return paths;
}

// The jobs of `queue` once there are more than `before`, waiting up to `timeout`.
inline std::vector<std::string> WaitForJobs(const std::string& queue, std::size_t before,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  std::vector<std::string> jobs = CapturedJobs(queue);
  while (jobs.size() <= before && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    jobs = CapturedJobs(queue);
  }
  return jobs;
}

// The whole of a file given by its Unix path.
inline std::string FileContents(const std::string& unix) {
  std::ifstream in(WindowsPath(unix), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the capture backend noted of a job: "title=...\ncopies=...\noptions=...\nprinter=...".
inline std::string JobInfo(const std::string& job) { return FileContents(job.substr(0, job.size() - 4) + ".txt"); }

// The text of a captured PostScript job, as Ghostscript reads it.
inline std::string JobText(const std::string& job) {
  return RunUnix("/usr/bin/gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- " + job);
}

// The pages of a captured PostScript job, by its page comments.
inline int JobPages(const std::string& job) {
  const std::string text = FileContents(job);
  int pages = 0;
  for (std::size_t at = text.find("\n%%Page: "); at != std::string::npos; at = text.find("\n%%Page: ", at + 1)) ++pages;
  return pages;
}

// Gives the X window `id` the focus, as a click on it would.
inline void Activate(const std::string& id) {
  RunUnix("/usr/bin/xdotool windowactivate --sync " + id);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Saves a picture of the X window `id` (the whole screen when empty) as
// screenshots/<name>.xwd in the services folder, to be looked at.
inline void SaveScreenshot(const std::string& id, const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(ServicesPath("screenshots"), ec);
  RunUnix("/usr/bin/xwd -silent " + (id.empty() ? std::string("-root") : "-id " + id) + " -out " +
          ServicesFolder().string() + "/screenshots/" + name + ".xwd");
}

// The dialog of this process titled `title` (a dialog box, a message box), waiting up to
// `timeout`; null when none came.
inline HWND WaitForDialog(const wchar_t* title, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    HWND dialog = FindWindowW(L"#32770", title);
    if (dialog != nullptr && IsWindowVisible(dialog)) return dialog;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return nullptr;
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
inline std::string Utf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
  return out;
}
inline std::string WindowTextUtf8(HWND hwnd) { return Utf8(WindowText(hwnd)); }
// The text of a control as the control tells it (WM_GETTEXT: a drop-down list's choice), UTF-8.
inline std::string ControlText(HWND control) {
  wchar_t text[1024] = {};
  GetWindowTextW(control, text, 1024);
  return Utf8(text);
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
  if (x_window != 0) RunUnix("/usr/bin/xdotool windowactivate --sync " + std::to_string(x_window));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

// Types `text` (without single quotes) where the focus is.
inline void Type(const std::string& text) {
  RunUnix("/usr/bin/xdotool type --delay 15 '" + text + "'");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// A click of the left button at `point` of the screen.
inline void Click(POINT point) {
  RunUnix("/usr/bin/xdotool mousemove --sync " + std::to_string(point.x) + " " + std::to_string(point.y) +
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
    render::WriteRasterPng(render::PageRaster{width, height, pixels}, path);
  }
};

// Reads the screen with xwd into a file of the services folder and decodes it; an empty
// screenshot when that failed.
inline Screenshot TakeScreenshot() {
  RunUnix("/usr/bin/xwd -silent -root -out " + ServicesFolder().string() + "/screen.xwd");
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

// Clicks the middle of the window `window` of this process with the mouse.
inline void Click(HWND window) {
  RECT box{};
  GetWindowRect(window, &box);
  Click(POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
}

// The X id of the window `window` of this process, for xdotool.
inline std::string XWindowOf(HWND window) {
  return WaitForWindow("^" + WindowTextUtf8(window) + "$");
}

// Runs `modal` (a dialog or a window that returns once closed) on this thread while `drive`
// runs on a second one; after `drive`, `clean_up(tick)` is called every 100 ms, for up to ten
// seconds or until `modal` has returned, to close what a failed step left open, so that the
// test ends.
inline void RunWhileDriving(const std::function<void()>& modal, const std::function<void()>& drive,
                            const std::function<void(int tick)>& clean_up) {
  std::atomic<bool> returned{false};
  std::thread driver([&] {
    drive();
    for (int i = 0; i < 100 && !returned; ++i) {
      clean_up(i);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  try {
    modal();
  } catch (...) {
    returned = true;
    driver.join();
    throw;
  }
  returned = true;
  driver.join();
}

// --- Test programs run again in processes of their own.

// Whether this process is one that RunTestsInChild started.
inline bool InChildProcess() { return std::getenv("TOLMREPORTS_TEST_CHILD") != nullptr; }

// Runs the tests `filter` of this program (disabled ones included) in a process of its own,
// under Wine, with the environment changed by `environment` (words for env(1): "NAME=value",
// "-u NAME"), and returns what it printed.
inline std::string RunTestsInChild(const std::string& filter, const std::string& environment) {
  wchar_t own[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::string program = std::filesystem::path(own).string();
  if (program.rfind("Z:", 0) == 0 || program.rfind("z:", 0) == 0) program.erase(0, 2);
  for (char& c : program) {
    if (c == '\\') c = '/';
  }
  return RunUnix("/usr/bin/env " + environment + " TOLMREPORTS_TEST_CHILD=1 /usr/bin/wine " + program +
                     " --gtest_also_run_disabled_tests --gtest_filter=" + filter,
                 std::chrono::seconds(60));
}

// A Wine prefix of its own in the services folder: a copy of this process's (WINEPREFIX) whose
// files are links to its files but for the registry, which is copied. Its wine server is
// stopped and the folder removed when this goes. Empty when WINEPREFIX is not set.
class SeparatePrefix {
 public:
  SeparatePrefix() {
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr || *prefix == '\0') return;
    path_ = ServicesFolder().string() + "/prefix-" + std::to_string(GetCurrentProcessId());
    RunUnix("/bin/rm -rf " + path_ + " && /bin/mkdir -p " + path_ + " && /bin/cp -al " + prefix + "/. " + path_ +
            " && /bin/rm -f " + path_ + "/system.reg " + path_ + "/user.reg " + path_ + "/userdef.reg && /bin/cp " +
            prefix + "/system.reg " + prefix + "/user.reg " + prefix + "/userdef.reg " + path_);
  }
  ~SeparatePrefix() {
    if (!path_.empty()) RunUnix("/usr/bin/env WINEPREFIX=" + path_ + " /usr/bin/wineserver -k; /bin/rm -rf " + path_);
  }
  SeparatePrefix(const SeparatePrefix&) = delete;
  SeparatePrefix& operator=(const SeparatePrefix&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tolmreports::winetest

#endif  // TOLMREPORTS_TESTS_DESKTOP_WINDOWS_WINE_DESKTOP_UTIL_H_
