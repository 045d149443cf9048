// The window classes and the modal owner of the library's windows.
#include "platform/windows/modal_window.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/windows/wide_string.h"
#include "tolmreports.h"

namespace tolmreports::platform {
namespace {

// The classes this module registered. A static object: its destructor runs when the module
// unloads (the C runtime of a DLL runs it at DLL_PROCESS_DETACH), by then every window of
// the library is gone, as each is destroyed before the call that made it returns.
class ClassRegistry {
 public:
  ~ClassRegistry() {
    for (const std::wstring& name : names_) UnregisterClassW(name.c_str(), OwnModule());
  }

  void Register(const wchar_t* name, WNDPROC procedure, HBRUSH background) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::wstring& known : names_) {
      if (known == name) return;
    }
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = procedure;
    cls.hInstance = OwnModule();
    cls.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    cls.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    cls.hbrBackground = background;
    cls.lpszClassName = name;
    if (RegisterClassExW(&cls) == 0) {
      const DWORD code = GetLastError();
      // Left registered by an earlier copy of this module in the same process that did not
      // unload cleanly; its procedure may be gone, so the class is made anew.
      if (code == ERROR_CLASS_ALREADY_EXISTS && UnregisterClassW(name, OwnModule()) && RegisterClassExW(&cls) != 0) {
        names_.emplace_back(name);
        return;
      }
      throw Error("The window class '" + WideToUtf8(name) + "' cannot be registered: " + SystemMessage(code));
    }
    names_.emplace_back(name);
  }

 private:
  std::mutex mutex_;
  std::vector<std::wstring> names_;
};

ClassRegistry& Registry() {
  static ClassRegistry registry;
  return registry;
}

}  // namespace

HINSTANCE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&OwnModule), &module);
  return module;
}

void RegisterOwnWindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background) {
  Registry().Register(name, procedure, background);
}

ModalOwner::ModalOwner() : owner_(GetActiveWindow()) {
  if (owner_ != nullptr && IsWindowEnabled(owner_)) {
    EnableWindow(owner_, FALSE);
    disabled_ = true;
  }
}

void ModalOwner::Release() {
  if (disabled_) {
    disabled_ = false;
    if (IsWindow(owner_)) EnableWindow(owner_, TRUE);
  }
}

void ModalOwner::Activate() const {
  if (owner_ != nullptr && IsWindow(owner_)) {
    SetActiveWindow(owner_);
    SetForegroundWindow(owner_);
  }
}

}  // namespace tolmreports::platform
