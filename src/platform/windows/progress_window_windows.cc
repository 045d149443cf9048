// The progress window of a long preparation, on Windows: a small window over the host's
// window with a progress bar (moving on its own while the number of pages is not known),
// the text of the step and a "Cancelar" button. The preparation runs on the calling thread,
// so the window's messages, and the host's, are handled each time it reports its progress.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/desktop.h"
#include "platform/windows/modal_window.h"
#include "platform/windows/wide_string.h"
#include "tolmreports.h"

namespace tolmreports::platform {
namespace {

constexpr wchar_t kProgressClass[] = L"TolmReportsProgress";
constexpr int kBarId = 101, kTextId = 102;
constexpr int kWidth = 400, kMargin = 16;
constexpr int kBarSteps = 1000;

class WindowsProgressWindow final : public ProgressWindow {
 public:
  explicit WindowsProgressWindow(std::string_view title) {
    try {
      Build(title);
    } catch (...) {
      if (window_ != nullptr) DestroyWindow(window_);
      if (font_ != nullptr) DeleteObject(font_);
      throw;
    }
    ShowWindow(window_, SW_SHOW);
    SetFocus(cancel_);
    Pump();
  }

  ~WindowsProgressWindow() override {
    owner_.Release();
    if (window_ != nullptr) DestroyWindow(window_);
    if (font_ != nullptr) DeleteObject(font_);
    owner_.Activate();
    if (quit_) PostQuitMessage(static_cast<int>(quit_code_));
  }

  bool Update(std::string_view text, double fraction) override {
    if (window_ == nullptr) return false;
    const std::wstring wide = Utf8ToWide(text);
    if (wide != shown_text_) {
      shown_text_ = wide;
      SetWindowTextW(text_, wide.c_str());
    }
    const bool marquee = fraction < 0;
    if (marquee != marquee_) {
      marquee_ = marquee;
      const LONG_PTR style = GetWindowLongPtrW(bar_, GWL_STYLE);
      SetWindowLongPtrW(bar_, GWL_STYLE, marquee ? style | PBS_MARQUEE : style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
      SendMessageW(bar_, PBM_SETMARQUEE, marquee, 30);
    }
    if (!marquee) SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(std::lround(std::min(1.0, fraction) * kBarSteps)), 0);
    Pump();
    return !cancelled_;
  }

 private:
  void Build(std::string_view title) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    RegisterOwnWindowClass(kProgressClass, &Procedure, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
      font_ = CreateFontIndirectW(&metrics.lfMessageFont);
    }

    // The client area's size, then the window's, centred over the owner (else the screen).
    RECT frame{0, 0, kWidth, kMargin + 20 + 8 + 22 + 12 + 26 + kMargin};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU, ex_style = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT around{};
    if (owner_.window() == nullptr || !GetWindowRect(owner_.window(), &around)) {
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    }
    const int x = (around.left + around.right - width) / 2, y = (around.top + around.bottom - height) / 2;
    window_ = CreateWindowExW(ex_style, kProgressClass, Utf8ToWide(title).c_str(), style, x, y, width, height,
                              owner_.window(), nullptr, OwnModule(), this);
    if (window_ == nullptr) throw Error("The progress window cannot be created: " + SystemMessage(GetLastError()));
    const int inner = kWidth - 2 * kMargin;
    text_ = Child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kMargin, kMargin, inner, 20, kTextId);
    bar_ = Child(PROGRESS_CLASSW, L"", 0, kMargin, kMargin + 28, inner, 22, kBarId);
    SendMessageW(bar_, PBM_SETRANGE32, 0, kBarSteps);
    cancel_ = Child(L"BUTTON", L"&Cancelar", WS_TABSTOP | BS_DEFPUSHBUTTON, kWidth - kMargin - 100, kMargin + 62, 100, 26,
                    IDCANCEL);
  }

  HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id) {
    HWND hwnd = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, window_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), OwnModule(), nullptr);
    if (hwnd == nullptr) {
      throw Error("The progress window cannot create its " + WideToUtf8(cls) + " control: " + SystemMessage(GetLastError()));
    }
    if (font_ != nullptr) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return hwnd;
  }

  // Handles the messages waiting for this thread: the window's (its button, Escape, Alt+C)
  // and the host's. A WM_QUIT cancels the preparation and goes on to the host's loop once
  // the window is gone.
  void Pump() {
    MSG msg;
    while (!quit_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit_ = true;
        quit_code_ = msg.wParam;
        cancelled_ = true;
        break;
      }
      if (window_ != nullptr && IsDialogMessageW(window_, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<WindowsProgressWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr) {
      switch (message) {
        case WM_COMMAND:
          if (LOWORD(wparam) == IDCANCEL) self->cancelled_ = true;
          return 0;
        case WM_CLOSE:  // the close box: a cancel, the window stays until the preparation stops
          self->cancelled_ = true;
          return 0;
        case WM_NCDESTROY:
          SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
          self->window_ = nullptr;
          break;
        default:
          break;
      }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  ModalOwner owner_;
  HWND window_ = nullptr;
  HWND text_ = nullptr, bar_ = nullptr, cancel_ = nullptr;
  HFONT font_ = nullptr;
  std::wstring shown_text_;
  bool marquee_ = false;
  bool cancelled_ = false;
  bool quit_ = false;
  WPARAM quit_code_ = 0;
};

}  // namespace

std::unique_ptr<ProgressWindow> NewProgressWindow(std::string_view title) {
  return std::make_unique<WindowsProgressWindow>(title);
}

}  // namespace tolmreports::platform
