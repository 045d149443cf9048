// Helpers shared by the device tests: a temporary folder, and running a poppler tool on a
// file to read what it says.
#ifndef TOLMREPORTS_TESTS_RENDER_RENDER_TEST_UTIL_H_
#define TOLMREPORTS_TESTS_RENDER_RENDER_TEST_UTIL_H_

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace tolmreports::render {

// A fresh folder under the system's temporary folder, removed with its files at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolmreports-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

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

}  // namespace tolmreports::render

#endif  // TOLMREPORTS_TESTS_RENDER_RENDER_TEST_UTIL_H_
