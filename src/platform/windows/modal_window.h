// What the library's own windows on Windows (the preview and the progress window) share:
// their window classes, registered with the module that holds this code (the DLL, or a
// program that links the library statically) and unregistered when that module unloads, so
// that a host that frees the DLL keeps no class whose window procedure is gone; and the
// host's window that they are modal over.
#ifndef TOLMREPORTS_PLATFORM_WINDOWS_MODAL_WINDOW_H_
#define TOLMREPORTS_PLATFORM_WINDOWS_MODAL_WINDOW_H_

#include <windows.h>

namespace tolmreports::platform {

// The module that holds the library's code: the DLL when the host loaded it.
HINSTANCE OwnModule();

// Registers the window class `name` of OwnModule() with `procedure`, once per process;
// later calls find it registered. The class is unregistered when the module unloads (at
// DLL_PROCESS_DETACH, with the library's static objects). Throws Error naming the class and
// the system's reason when it cannot be registered.
void RegisterOwnWindowClass(const wchar_t* name, WNDPROC procedure, HBRUSH background);

// The host's window that a window of the library is modal over: the calling thread's active
// window (none when the thread has no window, as in a console program), disabled from
// construction until Release or destruction, so that the host's windows still repaint but
// take no input. Release enables it again before the library's window is destroyed, so that
// Windows hands the activation back to it.
class ModalOwner {
 public:
  ModalOwner();
  ~ModalOwner() { Release(); }
  ModalOwner(const ModalOwner&) = delete;
  ModalOwner& operator=(const ModalOwner&) = delete;

  HWND window() const { return owner_; }
  void Release();
  // Makes the owner the active window again, when there is one and it still exists.
  void Activate() const;

 private:
  HWND owner_ = nullptr;
  bool disabled_ = false;  // this object disabled it (it was enabled before)
};

// While it lives, each dialog box (message boxes, the file, print and page set-up dialogs)
// that the calling thread opens over `owner` opens centred over it, not where the system
// puts it (Wine: the screen's top-left corner). One per thread at a time.
class CentredDialogs {
 public:
  explicit CentredDialogs(HWND owner);
  ~CentredDialogs();
  CentredDialogs(const CentredDialogs&) = delete;
  CentredDialogs& operator=(const CentredDialogs&) = delete;

 private:
  HHOOK hook_ = nullptr;
};

}  // namespace tolmreports::platform

#endif  // TOLMREPORTS_PLATFORM_WINDOWS_MODAL_WINDOW_H_
