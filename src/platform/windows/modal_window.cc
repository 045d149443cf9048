// The window classes and the modal owner of the library's windows.
#include "platform/windows/modal_window.h"

#include <algorithm>
#include <mutex>
#include <string_view>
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

namespace {

thread_local HWND centred_owner = nullptr;
thread_local HHOOK centred_hook = nullptr;
constexpr wchar_t kCentredProperty[] = L"TolmReportsCentred";

// Centres a dialog box owned by the owner when it is first activated.
LRESULT CALLBACK CentreDialogs(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_DESTROYWND) RemovePropW(reinterpret_cast<HWND>(wparam), kCentredProperty);
  if (code == HCBT_ACTIVATE) {
    HWND dialog = reinterpret_cast<HWND>(wparam);
    wchar_t cls[16] = L"";
    GetClassNameW(dialog, cls, static_cast<int>(std::size(cls)));
    if (std::wstring_view(cls) == L"#32770" && GetWindow(dialog, GW_OWNER) == centred_owner &&
        GetPropW(dialog, kCentredProperty) == nullptr) {
      SetPropW(dialog, kCentredProperty, reinterpret_cast<HANDLE>(1));
      RECT over{}, box{};
      GetWindowRect(centred_owner, &over);
      GetWindowRect(dialog, &box);
      const int x = (over.left + over.right - (box.right - box.left)) / 2;
      const int y = (over.top + over.bottom - (box.bottom - box.top)) / 2;
      SetWindowPos(dialog, nullptr, std::max(0, x), std::max(0, y), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

CentredDialogs::CentredDialogs(HWND owner) {
  if (centred_hook != nullptr || owner == nullptr) return;
  hook_ = SetWindowsHookExW(WH_CBT, &CentreDialogs, nullptr, GetCurrentThreadId());
  if (hook_ == nullptr) return;  // the dialogs open where the system puts them
  centred_hook = hook_;
  centred_owner = owner;
}

CentredDialogs::~CentredDialogs() {
  if (hook_ == nullptr) return;
  UnhookWindowsHookEx(hook_);
  centred_hook = nullptr;
  centred_owner = nullptr;
}

}  // namespace tolmreports::platform
