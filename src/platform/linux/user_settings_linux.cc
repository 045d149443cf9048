// The preview's settings on Linux: preview.ini in tolmreports/ of the user's XDG config
// folder, a "[Preview]" section of name=value lines. It is written whole to a file beside it
// that then replaces it, so that a run that ends half-way leaves the old file.
#include "platform/user_settings.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/environment.h"

namespace tolmreports::platform {
namespace {

constexpr char kSection[] = "[Preview]";

// $XDG_CONFIG_HOME when it is an absolute path (the XDG rule), else ~/.config; empty when
// neither is known.
std::filesystem::path ConfigFolder() {
  if (const auto xdg = EnvironmentVariable("XDG_CONFIG_HOME"); xdg && xdg->front() == '/') return *xdg;
  if (const auto home = EnvironmentVariable("HOME")) return std::filesystem::path(*home) / ".config";
  return {};
}

class FileSettings final : public UserSettings {
 public:
  explicit FileSettings(std::filesystem::path file) : file_(std::move(file)) {}

  SettingValues Load() override {
    SettingValues values;
    if (file_.empty()) return values;
    std::ifstream in(file_, std::ios::binary);
    std::string line;
    bool ours = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      if (line[0] == '[') {
        ours = line == kSection;
        continue;
      }
      const std::size_t equals = line.find('=');
      if (!ours || equals == std::string::npos || equals == 0) continue;  // not a setting: passed over
      values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
  }

  bool Store(const SettingValues& values) override {
    if (file_.empty()) return false;
    std::ostringstream text;
    text << kSection << '\n';
    for (const auto& [name, value] : values) {
      // A line each: what would break the file's lines is left out.
      if (name.empty() || name.find_first_of("=\n\r[") != std::string::npos || value.find_first_of("\n\r") != std::string::npos) continue;
      text << name << '=' << value << '\n';
    }
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    if (ec) return false;
    std::filesystem::path part = file_;
    part += ".part-" + std::to_string(getpid());
    {
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      out << text.str();
      out.close();
      if (!out) {
        std::filesystem::remove(part, ec);
        return false;
      }
    }
    std::filesystem::rename(part, file_, ec);
    if (ec) {
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
      return false;
    }
    return true;
  }

 private:
  std::filesystem::path file_;
};

}  // namespace

std::unique_ptr<UserSettings> NewPreviewSettings() {
  const std::filesystem::path folder = ConfigFolder();
  return std::make_unique<FileSettings>(folder.empty() ? std::filesystem::path() : folder / "tolmreports" / "preview.ini");
}

}  // namespace tolmreports::platform
