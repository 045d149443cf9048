// Helpers of the tests that drive real windows on the virtual display and print through the
// private CUPS scheduler that scripts/ci/services.sh starts: whether those services are
// there, xdotool to find windows and press keys, screenshots taken with xwd, and the jobs
// that the capture backend wrote.
#ifndef TOLMREPORTS_TESTS_DESKTOP_X11_TEST_UTIL_H_
#define TOLMREPORTS_TESTS_DESKTOP_X11_TEST_UTIL_H_

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/test_support.h"

namespace tolmreports::x11test {

// The folder of the running services (TOLMREPORTS_TEST_SERVICES), or empty when the tests
// run without them.
inline std::filesystem::path ServicesFolder() {
  const char* folder = std::getenv("TOLMREPORTS_TEST_SERVICES");
  if (folder == nullptr || *folder == '\0' || std::getenv("CUPS_SERVER") == nullptr) return {};
  return folder;
}

// The standard output of a shell command without its last line end.
inline std::string Run(const std::string& command) {
  std::string out = test::CommandOutput(command);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The id of the first visible window whose title matches the regular expression `title`,
// waiting up to `timeout`; empty when none came.
inline std::string WaitForWindow(const std::string& title, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    std::string id = Run("xdotool search --onlyvisible --name " + Quote(title) + " 2>/dev/null | head -n 1");
    if (!id.empty()) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return {};
}

// Whether no visible window matches `title` any more, waiting up to `timeout`.
inline bool WaitForWindowGone(const std::string& title, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    if (Run("xdotool search --onlyvisible --name " + Quote(title) + " 2>/dev/null | head -n 1").empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

inline std::string WindowName(const std::string& id) { return Run("xdotool getwindowname " + id + " 2>/dev/null"); }

// Waits until the window's title contains `part`; returns the last title seen.
inline std::string WaitForTitle(const std::string& id, const std::string& part,
                                std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  std::string name;
  do {
    name = WindowName(id);
    if (name.find(part) != std::string::npos) return name;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return name;
}

// Waits until the window's title is another than `old`; returns the last title seen.
inline std::string WaitForTitleChange(const std::string& id, const std::string& old,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  std::string name;
  do {
    name = WindowName(id);
    if (name != old) return name;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return name;
}

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};
inline WindowGeometry GeometryOf(const std::string& id) {
  WindowGeometry g;
  const std::string shell = Run("xdotool getwindowgeometry --shell " + id + " 2>/dev/null");
  std::sscanf(shell.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &g.x, &g.y, &g.width, &g.height);
  return g;
}

// Waits for a dialog titled `title` to be on screen and drawn, and gives it the focus;
// returns its id, empty when it did not come.
inline std::string WaitForDialog(const std::string& title) {
  const std::string id = WaitForWindow(title);
  if (id.empty()) return id;
  Run("xdotool windowactivate --sync " + id + " 2>/dev/null");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return id;
}

// Presses keys ("ctrl+plus", "Return") in the window that has the focus.
inline void Keys(const std::string& keys) {
  Run("xdotool key --delay 30 " + keys);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}
inline void Type(const std::string& text) {
  Run("xdotool type --delay 5 " + Quote(text));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
inline void Activate(const std::string& id) {
  Run("xdotool windowactivate --sync " + id + " 2>/dev/null");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

struct Screenshot;
inline Screenshot TakeScreenshot(const std::string& window = "");

// A picture of the whole screen, 0xRRGGBB per pixel.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // Pixels of the rectangle for which `test` holds.
  template <class Test>
  int Count(int x0, int y0, int x1, int y1, Test test) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) n += test(At(x, y)) ? 1 : 0;
    }
    return n;
  }
  // Writes it as PNG, to be looked at.
  void Save(const std::filesystem::path& path) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) reinterpret_cast<std::uint32_t*>(data + y * stride)[x] = At(x, y);
    }
    cairo_surface_mark_dirty(surface);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
  }
};

inline std::uint32_t ReadBig32(const std::string& data, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 3]));
}

// The screen, or one window, as xwd dumps it (a TrueColor screen of 24 or 32 bits a pixel;
// Xvfb's 24-bit screens pack 3 bytes a pixel). Empty when xwd is missing.
// A dialog opened from inside another modal window may stand black in a picture of the
// whole virtual screen while it is drawn in its own: take such a window by its id.
inline Screenshot TakeScreenshot(const std::string& window) {
  Screenshot shot;
  std::string data;
  const std::string command = "xwd -silent " + (window.empty() ? std::string("-root") : "-id " + window) + " 2>/dev/null";
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) data.append(buffer, n);
    pclose(pipe);
  }
  if (data.size() < 100) return shot;
  const std::uint32_t header_size = ReadBig32(data, 0);
  const std::uint32_t width = ReadBig32(data, 16), height = ReadBig32(data, 20);
  const std::uint32_t byte_order = ReadBig32(data, 28);
  const std::uint32_t bits_per_pixel = ReadBig32(data, 44), bytes_per_line = ReadBig32(data, 48);
  const std::uint32_t colors = ReadBig32(data, 76);
  const std::size_t start = header_size + static_cast<std::size_t>(colors) * 12;
  const std::size_t bytes = bits_per_pixel / 8;
  if ((bytes != 3 && bytes != 4) || data.size() < start + static_cast<std::size_t>(bytes_per_line) * height) return shot;
  shot.width = static_cast<int>(width);
  shot.height = static_cast<int>(height);
  shot.pixels.resize(static_cast<std::size_t>(width) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = start + static_cast<std::size_t>(y) * bytes_per_line + x * bytes;
      const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + i])); };
      // Least significant byte first (byte order 0): blue, green, red.
      const std::uint32_t pixel = byte_order == 0 ? (b(0) | b(1) << 8 | b(2) << 16)
                                                  : (b(bytes - 1) | b(bytes - 2) << 8 | b(bytes - 3) << 16);
      shot.pixels[static_cast<std::size_t>(y) * width + x] = pixel & 0xFFFFFF;
    }
  }
  return shot;
}

// Waits until the screen (or `window`) shows at least `count` pixels for which `test`
// holds; returns whether it did within `timeout`.
template <class Test>
bool WaitForPixels(Test test, int count, const std::string& window = "",
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    const Screenshot shot = TakeScreenshot(window);
    if (shot.Count(0, 0, shot.width, shot.height, test) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// The selected row of a GTK list (Adwaita's blue).
inline bool IsSelection(std::uint32_t p) { return p == 0x3584E4; }

inline bool IsWhite(std::uint32_t p) { return p == 0xFFFFFF; }
inline bool IsDark(std::uint32_t p) { return ((p >> 16) & 0xFF) < 80 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80; }
// The find highlight: strong yellow.
inline bool IsHighlight(std::uint32_t p) {
  return ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) > 140 && ((p >> 8) & 0xFF) < 235 && (p & 0xFF) < 60;
}

// The jobs that the capture backend wrote for `queue`, oldest first.
inline std::vector<std::filesystem::path> CapturedJobs(const std::string& queue) {
  std::vector<std::filesystem::path> jobs;
  const std::filesystem::path folder = ServicesFolder() / "capture" / queue;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".pdf") jobs.push_back(entry.path());
  }
  std::sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) {
    return std::stoi(a.stem().string()) < std::stoi(b.stem().string());
  });
  return jobs;
}

// Waits until `queue` has more than `count` captured jobs; returns them.
inline std::vector<std::filesystem::path> WaitForJobs(const std::string& queue, std::size_t count,
                                                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  std::vector<std::filesystem::path> jobs;
  do {
    jobs = CapturedJobs(queue);
    if (jobs.size() > count) return jobs;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return jobs;
}

inline std::string PdfText(const std::filesystem::path& pdf) {
  return Run("pdftotext -layout " + Quote(pdf.string()) + " - 2>/dev/null");
}
inline int PdfPages(const std::filesystem::path& pdf) {
  const std::string info = Run("pdfinfo " + Quote(pdf.string()) + " 2>/dev/null | grep '^Pages:'");
  int pages = -1;
  std::sscanf(info.c_str(), "Pages: %d", &pages);
  return pages;
}

}  // namespace tolmreports::x11test

#endif  // TOLMREPORTS_TESTS_DESKTOP_X11_TEST_UTIL_H_
