// The preview's settings on Windows: string values of the user's registry key
// HKEY_CURRENT_USER\Software\TOLM\tolmreports\Preview.
#include "platform/user_settings.h"

#include <windows.h>

#include <vector>

#include "platform/windows/wide_string.h"

namespace tolmreports::platform {
namespace {

constexpr wchar_t kKey[] = L"Software\\TOLM\\tolmreports\\Preview";

class Key {
 public:
  ~Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The names of the key's values.
std::vector<std::wstring> ValueNames(HKEY key) {
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD length = static_cast<DWORD>(std::size(name));
    const LSTATUS status = RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;  // a name longer than any of ours
    if (status != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

class RegistrySettings final : public UserSettings {
 public:
  SettingValues Load() override {
    SettingValues values;
    Key key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, key.out()) != ERROR_SUCCESS) return values;
    for (const std::wstring& name : ValueNames(key.get())) {
      DWORD type = 0, bytes = 0;
      if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ ||
          bytes > 65536) {
        continue;  // not one of ours
      }
      std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
      DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
      if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS ||
          type != REG_SZ) {
        continue;
      }
      text.resize(size / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      values[WideToUtf8(name)] = WideToUtf8(text);
    }
    return values;
  }

  bool Store(const SettingValues& values) override {
    Key key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, key.out(), nullptr) != ERROR_SUCCESS) {
      return false;
    }
    bool stored = true;
    for (const std::wstring& name : ValueNames(key.get())) {
      if (values.count(WideToUtf8(name)) == 0) RegDeleteValueW(key.get(), name.c_str());
    }
    for (const auto& [name, value] : values) {
      const std::wstring wide = Utf8ToWide(value);
      stored &= RegSetValueExW(key.get(), Utf8ToWide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                               static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    return stored;
  }
};

}  // namespace

std::unique_ptr<UserSettings> NewPreviewSettings() { return std::make_unique<RegistrySettings>(); }

}  // namespace tolmreports::platform
