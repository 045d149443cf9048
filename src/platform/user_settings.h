// A user's own settings of the preview, kept between runs: names and texts that the preview's
// controller chooses (the zoom, the panels shown, the last folder of the file dialogs). Linux
// keeps them in preview.ini of the user's XDG config folder ($XDG_CONFIG_HOME/tolmreports,
// else ~/.config/tolmreports), Windows in the user's registry key
// HKEY_CURRENT_USER\Software\TOLM\tolmreports\Preview. Settings are a comfort, never a
// reason to fail: a store that cannot be read gives what it can, one that cannot be written
// is left as it was, and neither throws.
#ifndef TOLMREPORTS_PLATFORM_USER_SETTINGS_H_
#define TOLMREPORTS_PLATFORM_USER_SETTINGS_H_

#include <map>
#include <memory>
#include <string>

namespace tolmreports::platform {

// Names and their texts (UTF-8).
using SettingValues = std::map<std::string, std::string>;

class UserSettings {
 public:
  virtual ~UserSettings() = default;
  // What is stored: empty when nothing is or the store cannot be read; of a store damaged
  // in part, the entries that can be read.
  virtual SettingValues Load() = 0;
  // Stores `values` in place of what was stored. False when the store cannot be written,
  // which then stays as it was.
  virtual bool Store(const SettingValues& values) = 0;
};

// The preview's settings of the user running the process, in the system's place for them.
std::unique_ptr<UserSettings> NewPreviewSettings();

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_USER_SETTINGS_H_
