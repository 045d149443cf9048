// The preview window on Windows, with the Windows API and its common controls: a tool bar,
// a find bar, a tree view of the outline beside the pages, and a status bar. The pages stand
// one under another on a grey desk, in a child window that scrolls them itself: its scroll
// bars count pixels, scaled down when a report is taller than their int range can say. Each
// WM_PAINT draws only the pages that cross the update region, into a memory bitmap the
// size of the view that is then copied to the screen, so that nothing flickers.
//
// The window is modal over the host's active window and runs its own message loop until it
// is destroyed; the host's windows keep being served by that loop (they repaint, and their
// timers run). No C++ exception leaves a window procedure: an action's error is shown in a
// message box and the window stays open; an error while drawing ends the preview and
// RunPreviewWindow throws it once the window is gone.
//
// The title tells the page and the zoom ("Contas a Receber - página 3 de 12 - 100%"), so
// that the place in the report is visible in the task bar too.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/preview_layout.h"
#include "platform/preview_window.h"
#include "platform/windows/page_surface.h"
#include "platform/windows/modal_window.h"
#include "platform/windows/wide_string.h"
#include "tolmreports.h"

namespace tolmreports::platform {
namespace {

constexpr wchar_t kFrameClass[] = L"TolmReportsPreview";
constexpr wchar_t kPagesClass[] = L"TolmReportsPreviewPages";

constexpr int kGap = static_cast<int>(PreviewLayout::kGap);
constexpr int kShadow = 3;
constexpr int kOutlineWidth = 260;
constexpr int kFindBarHeight = 32;
// The largest range given to a scroll bar; beyond it a scroll unit is several pixels.
constexpr double kScrollRange = 1 << 30;

constexpr COLORREF kDesk = RGB(128, 128, 133);
constexpr COLORREF kShadowColour = RGB(77, 77, 77);
constexpr COLORREF kHighlight = RGB(255, 217, 0);
// Destination AND pattern: on a white page the hit turns yellow, and its text stays dark.
constexpr DWORD kRopMultiply = 0x00A000C9;

// Commands: the tool bar's buttons and the keys' shortcuts.
enum Command : int {
  kPrint = 1001,
  kOpen,
  kSave,
  kExport,
  kQuickExport,
  kZoomOut,
  kZoomIn,
  kZoomActual,
  kFitPage,
  kFitWidth,
  kFind,
  kOutline,
  kPageSetup,
  kFirstPage,
  kPreviousPage,
  kNextPage,
  kLastPage,
  kClose,
  kFindNext,
  kFindPrevious,
  kEscape,
};
// Child windows.
enum Control : int {
  kToolBarId = 2001,
  kStatusId,
  kPagesId,
  kOutlineId,
  kFindLabelId,
  kFindEditId,
  kFindPreviousId,
  kFindNextId,
  kPageEditId,
  kPageCountId,
};
// Messages the window posts to itself.
constexpr UINT kShownMessage = WM_APP + 1;  // the first frame is on screen: the `shown` hook
constexpr UINT kFailMessage = WM_APP + 2;   // drawing failed: the preview ends
constexpr UINT_PTR kBarsTimer = 1;          // the view's scroll bars are to be drawn

bool HasButton(const PreviewOptions& options, std::string_view name) {
  return std::find(options.buttons.begin(), options.buttons.end(), name) != options.buttons.end();
}

bool EndsWith(const std::wstring& text, std::wstring_view end) {
  return text.size() >= end.size() && _wcsicmp(text.c_str() + text.size() - end.size(), std::wstring(end).c_str()) == 0;
}

// The user's documents folder, else the profile folder.
std::filesystem::path DocumentsFolder() {
  wchar_t* path = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path != nullptr) folder = path;
  CoTaskMemFree(path);
  if (folder.empty()) {
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    folder = profile != nullptr ? profile : L".";
  }
  return folder;
}

// A GDI object deleted with its owner.
template <class Handle>
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(Handle handle) : handle_(handle) {}
  ~GdiObject() { Reset(); }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  void Reset(Handle handle = nullptr) {
    if (handle_ != nullptr) DeleteObject(handle_);
    handle_ = handle;
  }
  Handle get() const { return handle_; }

 private:
  Handle handle_ = nullptr;
};

// The view's memory bitmap, kept from one paint to the next and made anew when the view
// grows.
class BackBuffer {
 public:
  ~BackBuffer() { Reset(); }
  HDC Get(HDC screen, int width, int height) {
    if (dc_ == nullptr || width > width_ || height > height_) {
      Reset();
      width_ = std::max(width, 1);
      height_ = std::max(height, 1);
      dc_ = CreateCompatibleDC(screen);
      bitmap_ = CreateCompatibleBitmap(screen, width_, height_);
      if (dc_ == nullptr || bitmap_ == nullptr) {
        Reset();
        throw Error("The preview cannot make a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels to draw its pages on: " + SystemMessage(GetLastError()));
      }
      previous_ = SelectObject(dc_, bitmap_);
    }
    return dc_;
  }
  void Reset() {
    if (dc_ != nullptr) {
      SelectObject(dc_, previous_);
      DeleteDC(dc_);
    }
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    width_ = height_ = 0;
  }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  int width_ = 0, height_ = 0;
};

class PreviewWindow final : public PreviewControl {
 public:
  PreviewWindow(PreviewModel& model, const PreviewOptions& options, const PreviewHooks* hooks)
      : model_(model), options_(options), hooks_(hooks), zoom_(std::clamp(options.zoom_percent, 10, 400) / 100.0) {}

  ~PreviewWindow() override {
    if (frame_ != nullptr) {
      owner_.Release();
      DestroyWindow(frame_);
    }
    if (accelerators_ != nullptr) DestroyAcceleratorTable(accelerators_);
  }

  void Run() {
    Build();
    Relayout();
    ShowWindow(frame_, SW_SHOWMAXIMIZED);
    SetFocus(pages_);
    bool quit = false;
    WPARAM quit_code = 0;
    while (frame_ != nullptr) {
      MSG msg;
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == -1) break;
      if (got == 0) {
        // The host's program is ending: the preview closes, and the quit goes on to the
        // host's own loop once this one has ended.
        quit = true;
        quit_code = msg.wParam;
        Close();
        break;
      }
      const bool ours = msg.hwnd == frame_ || IsChild(frame_, msg.hwnd);
      if (ours && TranslateAcceleratorW(frame_, accelerators_, &msg)) continue;
      if (ours && IsDialogMessageW(frame_, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    owner_.Activate();
    if (quit) PostQuitMessage(static_cast<int>(quit_code));
    if (pending_error_) std::rethrow_exception(pending_error_);
  }

  // --- PreviewControl.
  void GoToPage(int page) override {
    const int count = model_.page_count();
    if (count == 0) return;
    page = std::clamp(page, 0, count - 1);
    const double top = top_;
    ScrollTo(layout_.top(page) - kGap / 2, left_);
    // A page asked for is drawn anew also when it is in view already, so that whoever asked
    // sees it drawn.
    if (top_ == top) {
      const RECT sheet{static_cast<LONG>(PageLeft(page) - left_), static_cast<LONG>(layout_.top(page) - top_),
                       static_cast<LONG>(PageLeft(page) - left_ + layout_.width_pixels(page)),
                       static_cast<LONG>(layout_.top(page) - top_ + layout_.height_pixels(page))};
      InvalidateRect(pages_, &sheet, FALSE);
    }
    current_page_ = page;
    UpdateTitle();
  }
  int current_page() const override { return current_page_; }
  void Close() override {
    if (frame_ == nullptr) return;
    owner_.Release();
    DestroyWindow(frame_);
  }

 private:
  // --- Window procedures: each message's work runs guarded, so that nothing is thrown
  // into the system's code that called the procedure.
  static LRESULT CALLBACK FrameProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* self = static_cast<PreviewWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      self->frame_ = hwnd;
    }
    auto* self = reinterpret_cast<PreviewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      self->frame_ = nullptr;
      return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    try {
      return self->OnFrameMessage(message, wparam, lparam);
    } catch (...) {
      self->Fail(std::current_exception());
      return 0;
    }
  }
  static LRESULT CALLBACK PagesProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* self = static_cast<PreviewWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      self->pages_ = hwnd;
    }
    auto* self = reinterpret_cast<PreviewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr || message == WM_NCDESTROY) return DefWindowProcW(hwnd, message, wparam, lparam);
    try {
      return self->OnPagesMessage(message, wparam, lparam);
    } catch (...) {
      self->Fail(std::current_exception());
      return 0;
    }
  }

  // An error that ends the preview: kept for Run to throw, and the window closed once the
  // message being handled is done with.
  void Fail(std::exception_ptr error) {
    if (!pending_error_) pending_error_ = error;
    if (frame_ != nullptr) PostMessageW(frame_, kFailMessage, 0, 0);
  }

  // Runs an action; its error is shown in a message box over the window, which stays open.
  template <class F>
  void Guarded(F&& work) {
    try {
      work();
    } catch (const std::exception& e) {
      MessageBoxW(frame_, Utf8ToWide(e.what()).c_str(), L"Visualiza\u00e7\u00e3o", MB_OK | MB_ICONWARNING);
    }
  }

  // --- Building the window.
  void Build() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterOwnWindowClass(kFrameClass, &FrameProcedure, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    RegisterOwnWindowClass(kPagesClass, &PagesProcedure, nullptr);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
      font_.Reset(CreateFontIndirectW(&metrics.lfMessageFont));
    }
    desk_brush_.Reset(CreateSolidBrush(kDesk));
    shadow_brush_.Reset(CreateSolidBrush(kShadowColour));
    highlight_brush_.Reset(CreateSolidBrush(kHighlight));

    CreateWindowExW(WS_EX_CONTROLPARENT, kFrameClass, Utf8ToWide(model_.title()).c_str(),
                    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 1000, 700, owner_.window(),
                    nullptr, OwnModule(), this);
    if (frame_ == nullptr) {
      throw Error("The preview window cannot be created: " + SystemMessage(GetLastError()));
    }
    BuildToolBar();
    BuildFindBar();
    outline_view_ = Child(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                          WS_TABSTOP | TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS | TVS_SHOWSELALWAYS, kOutlineId);
    pages_ = Child(0, kPagesClass, L"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL, kPagesId, this);
    status_ = Child(0, STATUSCLASSNAMEW, L"", WS_VISIBLE, kStatusId);
    BuildAccelerators();
  }

  HWND Child(DWORD ex_style, const wchar_t* cls, const wchar_t* text, DWORD style, int id, void* param = nullptr,
             HWND parent = nullptr) {
    HWND hwnd = CreateWindowExW(ex_style, cls, text, WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0,
                                parent != nullptr ? parent : frame_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                OwnModule(), param);
    if (hwnd == nullptr) {
      throw Error("The preview window cannot create its " + WideToUtf8(cls) + " control: " + SystemMessage(GetLastError()));
    }
    if (font_.get() != nullptr) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    return hwnd;
  }

  // A button of the tool bar; its label shows beside the icon when `shown` is kLabelled (as
  // the buttons that matter most, and those without an icon), else it is the tool tip's.
  enum Label { kIconOnly, kLabelled };
  struct Tip {
    int command;
    std::wstring text;
  };
  void AddButton(int image, int command, const wchar_t* label, const wchar_t* tip, Label shown = kIconOnly) {
    TBBUTTON button{};
    button.iBitmap = image;
    button.idCommand = command;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE | (shown == kLabelled || image == I_IMAGENONE ? BTNS_SHOWTEXT : 0);
    button.iString = reinterpret_cast<INT_PTR>(label);
    SendMessageW(toolbar_, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
    tips_.push_back(Tip{command, tip});
  }
  // A place in the tool bar `width` pixels wide, for a control; returns its index.
  int AddSlot(int width) {
    TBBUTTON slot{};
    slot.iBitmap = width;
    slot.fsStyle = BTNS_SEP;
    SendMessageW(toolbar_, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&slot));
    return static_cast<int>(SendMessageW(toolbar_, TB_BUTTONCOUNT, 0, 0)) - 1;
  }
  void AddSeparator() { AddSlot(8); }

  void BuildToolBar() {
    toolbar_ = Child(0, TOOLBARCLASSNAMEW, L"",
                     WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | CCS_TOP | CCS_NODIVIDER, kToolBarId);
    SendMessageW(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(toolbar_, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
    TBADDBITMAP standard{HINST_COMMCTRL, IDB_STD_SMALL_COLOR};
    const int std_base = static_cast<int>(SendMessageW(toolbar_, TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&standard)));
    TBADDBITMAP view{HINST_COMMCTRL, IDB_VIEW_SMALL_COLOR};
    const int view_base = static_cast<int>(SendMessageW(toolbar_, TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&view)));

    if (HasButton(options_, "pbPrint")) {
      AddButton(std_base + STD_PRINT, kPrint, L"Imprimir", L"Imprimir o relat\u00f3rio (Ctrl+P)", kLabelled);
    }
    if (HasButton(options_, "pbLoad")) {
      AddButton(std_base + STD_FILEOPEN, kOpen, L"Abrir", L"Abrir um relat\u00f3rio salvo (Ctrl+O)");
    }
    if (HasButton(options_, "pbSave")) {
      AddButton(std_base + STD_FILESAVE, kSave, L"Salvar", L"Salvar o relat\u00f3rio para abrir depois (Ctrl+S)");
    }
    if (HasButton(options_, "pbExport")) {
      AddButton(I_IMAGENONE, kExport, L"Exportar", L"Exportar como PDF ou PNG (Ctrl+E)", kLabelled);
    }
    if (HasButton(options_, "pbExportQuick")) {
      AddButton(I_IMAGENONE, kQuickExport, L"PDF", L"Exportar como PDF em um clique (Ctrl+Shift+E)");
    }
    AddSeparator();
    if (HasButton(options_, "pbZoom")) {
      AddButton(I_IMAGENONE, kZoomOut, L"-", L"Reduzir (Ctrl+-)");
      AddButton(I_IMAGENONE, kZoomIn, L"+", L"Ampliar (Ctrl++)");
      AddButton(I_IMAGENONE, kZoomActual, L"100%", L"Tamanho real (Ctrl+0)");
      AddButton(I_IMAGENONE, kFitPage, L"P\u00e1gina inteira", L"P\u00e1gina inteira (Ctrl+1)");
      AddButton(I_IMAGENONE, kFitWidth, L"Largura", L"Largura da p\u00e1gina (Ctrl+2)");
      AddSeparator();
    }
    if (HasButton(options_, "pbFind")) {
      AddButton(std_base + STD_FIND, kFind, L"Localizar", L"Localizar texto (Ctrl+F)", kLabelled);
    }
    if (HasButton(options_, "pbOutline")) {
      AddButton(view_base + VIEW_DETAILS, kOutline, L"Grupos", L"Estrutura do relat\u00f3rio (F9)");
    }
    if (HasButton(options_, "pbPageSetup")) {
      AddButton(std_base + STD_PROPERTIES, kPageSetup, L"P\u00e1gina", L"Configurar a p\u00e1gina (Ctrl+U)");
    }
    int page_slot = -1, count_slot = -1;
    if (HasButton(options_, "pbNavigator")) {
      AddSeparator();
      AddButton(I_IMAGENONE, kFirstPage, L"\u00ab", L"Primeira p\u00e1gina (Home)");
      AddButton(I_IMAGENONE, kPreviousPage, L"\u2039", L"P\u00e1gina anterior (Page Up)");
      page_slot = AddSlot(64);
      count_slot = AddSlot(72);
      AddButton(I_IMAGENONE, kNextPage, L"\u203a", L"Pr\u00f3xima p\u00e1gina (Page Down)");
      AddButton(I_IMAGENONE, kLastPage, L"\u00bb", L"\u00daltima p\u00e1gina (End)");
    }
    AddSeparator();
    AddButton(I_IMAGENONE, kClose, L"Fechar", L"Fechar a visualiza\u00e7\u00e3o (Esc)", kLabelled);
    SendMessageW(toolbar_, TB_AUTOSIZE, 0, 0);

    if (page_slot >= 0) {
      RECT slot{}, count{};
      SendMessageW(toolbar_, TB_GETITEMRECT, page_slot, reinterpret_cast<LPARAM>(&slot));
      SendMessageW(toolbar_, TB_GETITEMRECT, count_slot, reinterpret_cast<LPARAM>(&count));
      const int height = 22;
      const int top = std::max(0, static_cast<int>(slot.top + slot.bottom - height) / 2);
      page_edit_ = Child(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_VISIBLE | WS_TABSTOP | ES_RIGHT | ES_NUMBER | ES_AUTOHSCROLL,
                         kPageEditId, nullptr, toolbar_);
      MoveWindow(page_edit_, slot.left + 2, top, slot.right - slot.left - 4, height, FALSE);
      page_count_label_ = Child(0, L"STATIC", L"", WS_VISIBLE | SS_CENTERIMAGE, kPageCountId, nullptr, toolbar_);
      MoveWindow(page_count_label_, count.left + 4, top, count.right - count.left - 4, height, FALSE);
    }
  }

  void BuildFindBar() {
    find_label_ = Child(0, L"STATIC", L"Localizar:", SS_CENTERIMAGE, kFindLabelId);
    find_edit_ = Child(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kFindEditId);
    find_previous_ = Child(0, L"BUTTON", L"Anterior", WS_TABSTOP | BS_PUSHBUTTON, kFindPreviousId);
    find_next_ = Child(0, L"BUTTON", L"Pr\u00f3ximo", WS_TABSTOP | BS_PUSHBUTTON, kFindNextId);
  }

  // The shortcuts, as the tool tips name them.
  void BuildAccelerators() {
    const BYTE ctrl = FVIRTKEY | FCONTROL, ctrl_shift = FVIRTKEY | FCONTROL | FSHIFT;
    ACCEL keys[] = {
        {ctrl, 'P', kPrint},
        {ctrl, 'O', kOpen},
        {ctrl, 'S', kSave},
        {ctrl, 'E', kExport},
        {ctrl_shift, 'E', kQuickExport},
        {ctrl, 'F', kFind},
        {ctrl, 'U', kPageSetup},
        // "+" needs Shift on many keyboards.
        {ctrl, VK_OEM_PLUS, kZoomIn},
        {ctrl_shift, VK_OEM_PLUS, kZoomIn},
        {ctrl, VK_ADD, kZoomIn},
        {ctrl_shift, VK_ADD, kZoomIn},
        {ctrl, VK_OEM_MINUS, kZoomOut},
        {ctrl, VK_SUBTRACT, kZoomOut},
        {ctrl, '0', kZoomActual},
        {ctrl, VK_NUMPAD0, kZoomActual},
        {ctrl, '1', kFitPage},
        {ctrl, VK_NUMPAD1, kFitPage},
        {ctrl, '2', kFitWidth},
        {ctrl, VK_NUMPAD2, kFitWidth},
        {FVIRTKEY, VK_F9, kOutline},
        {FVIRTKEY, VK_F3, kFindNext},
        {FVIRTKEY | FSHIFT, VK_F3, kFindPrevious},
        {FVIRTKEY, VK_ESCAPE, kEscape},
    };
    accelerators_ = CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
    if (accelerators_ == nullptr) throw Error("The preview's shortcuts cannot be made: " + SystemMessage(GetLastError()));
  }

  // --- Layout of the children: the tool bar on top, the find bar under it when shown, the
  // outline on the left when shown, the status bar at the bottom, the pages in the rest.
  void LayoutChildren() {
    RECT client{};
    GetClientRect(frame_, &client);
    SendMessageW(toolbar_, TB_AUTOSIZE, 0, 0);
    SendMessageW(status_, WM_SIZE, 0, 0);
    RECT bar{}, status{};
    GetWindowRect(toolbar_, &bar);
    GetWindowRect(status_, &status);
    int top = bar.bottom - bar.top;
    const int bottom = client.bottom - (status.bottom - status.top);
    const bool find_shown = IsWindowVisible(find_edit_);
    if (find_shown) {
      const int y = top + 4, h = kFindBarHeight - 8;
      MoveWindow(find_label_, 8, y, 70, h, TRUE);
      MoveWindow(find_edit_, 80, y, 300, h, TRUE);
      MoveWindow(find_previous_, 388, y, 90, h, TRUE);
      MoveWindow(find_next_, 484, y, 90, h, TRUE);
      top += kFindBarHeight;
    }
    int left = 0;
    if (IsWindowVisible(outline_view_)) {
      MoveWindow(outline_view_, 0, top, kOutlineWidth, std::max(0, bottom - top), TRUE);
      left = kOutlineWidth;
    }
    MoveWindow(pages_, left, top, std::max(0, static_cast<int>(client.right) - left), std::max(0, bottom - top), TRUE);
  }

  SIZE ViewSize() const {
    RECT client{};
    GetClientRect(pages_, &client);
    return SIZE{client.right, client.bottom};
  }

  // --- Geometry: pages one under another, centred, kGap apart, in whole pixels.
  void Relayout() {
    layout_.Layout(model_, zoom_, true);
    UpdateScrollBars();
    UpdateOutline();
    UpdateTitle();
    InvalidateRect(pages_, nullptr, FALSE);
  }

  double TotalHeight() const { return layout_.desk_height(); }

  // A scroll bar of `total` pixels of which `view` are seen from `position`, in units that
  // fit its int range.
  static void SetBar(HWND hwnd, int bar, double total, double view, double position, double* unit) {
    *unit = std::max(1.0, std::ceil(total / kScrollRange));
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = std::max(0, static_cast<int>(std::ceil(total / *unit)) - 1);
    info.nPage = static_cast<UINT>(std::max(0.0, view / *unit));
    info.nPos = static_cast<int>(position / *unit);
    SetScrollInfo(hwnd, bar, &info, FALSE);
  }
  // The bars take their new place at once but are drawn a moment later, once the view
  // stands still: drawing a scroll bar costs Wine (and a themed Windows) several times
  // what drawing a page does, which would double the time a page takes to come up.
  void UpdateScrollBars() {
    const SIZE view = ViewSize();
    top_ = std::clamp(top_, 0.0, std::max(0.0, TotalHeight() - view.cy));
    left_ = std::clamp(left_, 0.0, std::max(0.0, layout_.desk_width() - view.cx));
    SetBar(pages_, SB_VERT, TotalHeight(), view.cy, top_, &vertical_unit_);
    SetBar(pages_, SB_HORZ, std::max<double>(layout_.desk_width(), view.cx), view.cx, left_, &horizontal_unit_);
    SetTimer(pages_, kBarsTimer, 60, nullptr);
  }
  // Draws the scroll bars (the non-client parts of the view), not the pages.
  void DrawScrollBars() {
    KillTimer(pages_, kBarsTimer);
    RECT client{}, window{};
    GetClientRect(pages_, &client);
    GetWindowRect(pages_, &window);
    POINT origin{0, 0};
    ClientToScreen(pages_, &origin);
    // The whole window in client coordinates, less the client area.
    HRGN frame = CreateRectRgn(window.left - origin.x, window.top - origin.y, window.right - origin.x, window.bottom - origin.y);
    HRGN inside = CreateRectRgnIndirect(&client);
    CombineRgn(frame, frame, inside, RGN_DIFF);
    RedrawWindow(pages_, nullptr, frame, RDW_INVALIDATE | RDW_FRAME | RDW_NOERASE);
    DeleteObject(inside);
    DeleteObject(frame);
  }

  // Scrolls the view to (left, top) pixels of the desk: the pixels still in view move, and
  // only the strip that comes into view is drawn anew.
  void ScrollTo(double top, double left) {
    const SIZE view = ViewSize();
    top = std::round(std::clamp(top, 0.0, std::max(0.0, TotalHeight() - view.cy)));
    left = std::round(std::clamp(left, 0.0, std::max(0.0, layout_.desk_width() - view.cx)));
    const double dy = top_ - top, dx = left_ - left;
    if (dy == 0 && dx == 0) return;
    top_ = top;
    left_ = left;
    UpdateScrollBars();
    // What is still to be drawn would not move with the pixels: then all of it is drawn.
    RECT pending{};
    if (std::abs(dy) < view.cy && std::abs(dx) < view.cx && !GetUpdateRect(pages_, &pending, FALSE)) {
      ScrollWindowEx(pages_, static_cast<int>(dx), static_cast<int>(dy), nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    } else {
      InvalidateRect(pages_, nullptr, FALSE);
    }
    UpdateCurrentPage();
  }

  // The page at the top of the view: the first whose lower half is still visible.
  void UpdateCurrentPage() {
    const int count = model_.page_count();
    if (count == 0) return;
    const int page = layout_.CurrentPage(top_);
    if (page != current_page_) {
      current_page_ = page;
      UpdateTitle();
    }
  }

  void UpdateTitle() {
    const int count = model_.page_count();
    const std::wstring shown = std::to_wstring(count == 0 ? 0 : current_page_ + 1);
    const std::wstring title = Utf8ToWide(PreviewTitle(model_.title(), current_page_, count, zoom_));
    SetWindowTextW(frame_, title.c_str());
    if (page_edit_ != nullptr) {
      SetWindowTextW(page_edit_, shown.c_str());
      SetWindowTextW(page_count_label_, (L"de " + std::to_wstring(count)).c_str());
    }
  }

  double PageLeft(int page) const { return layout_.PageLeft(page, ViewSize().cx); }

  // --- Drawing.
  void Paint() {
    PAINTSTRUCT ps;
    HDC screen = BeginPaint(pages_, &ps);
    std::vector<int> drawn;
    try {
      const SIZE view = ViewSize();
      HDC dc = buffer_.Get(screen, view.cx, view.cy);
      const RECT& area = ps.rcPaint;
      FillRect(dc, &area, desk_brush_.get());
      const int count = model_.page_count();
      if (count > 0 && !pending_error_) {
        const double top = top_ + area.top;
        const int first = layout_.PageAt(top);
        for (int page = first; page < count && layout_.top(page) - top_ < area.bottom; ++page) {
          const int x = static_cast<int>(PageLeft(page) - left_), y = static_cast<int>(layout_.top(page) - top_);
          const int w = static_cast<int>(layout_.width_pixels(page));
          const int h = static_cast<int>(layout_.height_pixels(page));
          const RECT shadow{x + kShadow, y + kShadow, x + w + kShadow, y + h + kShadow};
          RECT sheet{x, y, x + w, y + h}, crossing{};
          if (!IntersectRect(&crossing, &shadow, &area) && !IntersectRect(&crossing, &sheet, &area)) continue;
          FillRect(dc, &shadow, shadow_brush_.get());
          FillRect(dc, &sheet, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
          if (!IntersectRect(&crossing, &sheet, &area)) continue;
          const int saved = SaveDC(dc);
          IntersectClipRect(dc, crossing.left, crossing.top, crossing.right, crossing.bottom);
          PageSurface surface{dc, static_cast<double>(x), static_cast<double>(y), zoom_};
          try {
            model_.DrawPage(surface, page);
          } catch (...) {
            RestoreDC(dc, saved);
            throw;
          }
          // The find hit, over the page's drawing.
          if (hit_ && hit_->page == page) {
            HGDIOBJ previous = SelectObject(dc, highlight_brush_.get());
            PatBlt(dc, x + static_cast<int>(std::floor((hit_->x - 1) * zoom_)), y + static_cast<int>(std::floor((hit_->y - 1) * zoom_)),
                   static_cast<int>(std::ceil((hit_->width + 2) * zoom_)), static_cast<int>(std::ceil((hit_->height + 2) * zoom_)),
                   kRopMultiply);
            SelectObject(dc, previous);
          }
          RestoreDC(dc, saved);
          drawn.push_back(page);
        }
      }
      BitBlt(screen, area.left, area.top, area.right - area.left, area.bottom - area.top, dc, area.left, area.top, SRCCOPY);
    } catch (...) {
      EndPaint(pages_, &ps);
      throw;
    }
    EndPaint(pages_, &ps);
    if (hooks_ != nullptr) {
      if (!shown_ && hooks_->shown && IsWindowVisible(frame_)) {
        shown_ = true;
        PostMessageW(frame_, kShownMessage, 0, 0);
      }
      if (hooks_->drawn) {
        for (int page : drawn) hooks_->drawn(*this, page);
      }
    }
  }

  // --- Zoom.
  void SetZoom(double zoom) {
    const int page = current_page_;
    zoom_ = ClampZoom(zoom);
    Relayout();
    GoToPage(page);
    InvalidateRect(pages_, nullptr, FALSE);
  }
  void StepZoom(int direction) { SetZoom(platform::StepZoom(zoom_, direction)); }
  void FitWidth() {
    if (model_.page_count() == 0) return;
    SetZoom(layout_.FitWidthZoom(current_page_, ViewSize().cx));
  }
  void FitPage() {
    if (model_.page_count() == 0) return;
    const SIZE view = ViewSize();
    SetZoom(layout_.FitPageZoom(current_page_, view.cx, view.cy));
  }

  // --- Find.
  void ShowFindBar(bool shown) {
    for (HWND control : {find_label_, find_edit_, find_previous_, find_next_}) ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
    LayoutChildren();
    if (shown) {
      SetFocus(find_edit_);
      SendMessageW(find_edit_, EM_SETSEL, 0, -1);
    } else {
      SetFocus(pages_);
    }
  }
  std::string FindText() const {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(find_edit_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(find_edit_, text.data(), static_cast<int>(text.size()))));
    return WideToUtf8(text);
  }
  void FindNext(SearchDirection direction) {
    const std::string text = FindText();
    if (text.empty()) return;
    // Without a hit yet the search starts at the top of the page in view.
    const std::optional<PageArea> from = hit_ ? hit_ : std::optional<PageArea>(PageArea{current_page_, -1, -1, 0, 0});
    hit_ = model_.Find(text, from, direction);
    InvalidateRect(pages_, nullptr, FALSE);
    if (!hit_) {
      SetStatus("Texto n\u00e3o encontrado: " + text);
      return;
    }
    SetStatus("Encontrado na p\u00e1gina " + std::to_string(hit_->page + 1));
    // Scrolled so that the hit stands in the upper third of the view.
    const SIZE view = ViewSize();
    double top = top_, left = left_;
    const double y = layout_.top(hit_->page) + hit_->y * zoom_;
    if (y < top_ || y + hit_->height * zoom_ > top_ + view.cy) top = y - view.cy / 3.0;
    const double x = PageLeft(hit_->page) + hit_->x * zoom_;
    if (x < left_ || x + hit_->width * zoom_ > left_ + view.cx) left = x - view.cx / 3.0;
    ScrollTo(top, left);
    // The navigator shows the hit's page, also when it was in view already.
    current_page_ = hit_->page;
    UpdateTitle();
  }

  // --- Outline.
  void UpdateOutline() {
    outline_ = model_.Outline();
    TreeView_DeleteAllItems(outline_view_);
    std::vector<HTREEITEM> parents;
    std::vector<HTREEITEM> items;
    for (std::size_t i = 0; i < outline_.size(); ++i) {
      const OutlineItem& item = outline_[i];
      const int level = std::clamp(item.level, 0, static_cast<int>(parents.size()));
      parents.resize(level);
      std::wstring text = Utf8ToWide(item.text);
      TVINSERTSTRUCTW insert{};
      insert.hParent = parents.empty() ? TVI_ROOT : parents.back();
      insert.hInsertAfter = TVI_LAST;
      insert.item.mask = TVIF_TEXT | TVIF_PARAM;
      insert.item.pszText = text.data();
      insert.item.lParam = static_cast<LPARAM>(i);
      HTREEITEM handle = reinterpret_cast<HTREEITEM>(
          SendMessageW(outline_view_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
      parents.push_back(handle);
      items.push_back(handle);
    }
    for (HTREEITEM item : items) TreeView_Expand(outline_view_, item, TVE_EXPAND);
    const bool has_outline = !outline_.empty();
    SendMessageW(toolbar_, TB_ENABLEBUTTON, kOutline, MAKELPARAM(has_outline, 0));
    SendMessageW(toolbar_, TB_ENABLEBUTTON, kPageSetup, MAKELPARAM(model_.CurrentPageSetup().has_value(), 0));
    if (!has_outline && IsWindowVisible(outline_view_)) {
      ShowWindow(outline_view_, SW_HIDE);
      LayoutChildren();
    }
  }
  void ToggleOutline() {
    if (outline_.empty()) return;
    if (IsWindowVisible(outline_view_)) {
      ShowWindow(outline_view_, SW_HIDE);
      LayoutChildren();
      SetFocus(pages_);
    } else {
      // Shown with the focus on its first group, so that the arrow keys and Enter lead to a
      // group as a click does.
      ShowWindow(outline_view_, SW_SHOW);
      LayoutChildren();
      TreeView_SelectItem(outline_view_, TreeView_GetRoot(outline_view_));
      SetFocus(outline_view_);
    }
  }
  void GoToOutlineItem(HTREEITEM item) {
    if (item == nullptr) return;
    TVITEMW data{};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    if (!TreeView_GetItem(outline_view_, &data)) return;
    const auto index = static_cast<std::size_t>(data.lParam);
    if (index >= outline_.size()) return;
    const OutlineItem& entry = outline_[index];
    if (entry.page >= model_.page_count()) return;
    ScrollTo(layout_.top(entry.page) + entry.y * zoom_ - kGap, left_);
    // The navigator shows the group's page, also when it was in view already.
    current_page_ = entry.page;
    UpdateTitle();
  }
  // A click on a group leads to it.
  void OnOutlineClick() {
    const DWORD at = GetMessagePos();
    TVHITTESTINFO hit{};
    hit.pt = POINT{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    ScreenToClient(outline_view_, &hit.pt);
    HTREEITEM item = TreeView_HitTest(outline_view_, &hit);
    if (item == nullptr || (hit.flags & (TVHT_ONITEM | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT)) == 0) return;
    TreeView_SelectItem(outline_view_, item);
    GoToOutlineItem(item);
  }

  // --- Files, through the system's dialogs. `filters` are pairs of a name and a pattern.
  std::optional<std::wstring> ChooseFile(bool save, const wchar_t* title, const std::wstring& suggested,
                                         const std::vector<std::pair<std::wstring, std::wstring>>& filters,
                                         const wchar_t* default_extension, DWORD* chosen_filter = nullptr) {
    std::wstring filter;
    for (const auto& [name, pattern] : filters) {
      filter += name;
      filter.push_back(L'\0');
      filter += pattern;
      filter.push_back(L'\0');
    }
    std::vector<wchar_t> file(32768, L'\0');
    std::wstring name = suggested;
    for (wchar_t& c : name) {
      if (std::wcschr(L"\\/:*?\"<>|", c) != nullptr) c = L'_';
    }
    name.copy(file.data(), std::min(name.size(), file.size() - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = frame_;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = title;
    dialog.lpstrDefExt = default_extension;
    dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
                   (save ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    const BOOL ok = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!ok) {
      const DWORD error = CommDlgExtendedError();
      if (error != 0) throw Error("The file dialog cannot open (error " + std::to_string(error) + ")");
      return std::nullopt;
    }
    if (chosen_filter != nullptr) *chosen_filter = dialog.nFilterIndex;
    return std::wstring(file.data());
  }

  void OpenFile() {
    const auto file = ChooseFile(false, L"Abrir relat\u00f3rio", L"",
                                 {{L"Relat\u00f3rios salvos (*.tolmrep)", L"*.tolmrep"}, {L"Todos os arquivos", L"*.*"}},
                                 nullptr);
    if (!file) return;
    model_.Open(std::filesystem::path(*file));
    hit_.reset();
    current_page_ = 0;
    top_ = 0;
    left_ = 0;
    Relayout();
    SetStatus("Aberto: " + WideToUtf8(*file));
  }
  void SaveFile() {
    auto file = ChooseFile(true, L"Salvar relat\u00f3rio", Utf8ToWide(model_.title()) + L".tolmrep",
                           {{L"Relat\u00f3rios salvos (*.tolmrep)", L"*.tolmrep"}}, L"tolmrep");
    if (!file) return;
    if (!EndsWith(*file, L".tolmrep")) *file += L".tolmrep";
    model_.Save(std::filesystem::path(*file));
    SetStatus("Salvo: " + WideToUtf8(*file));
  }
  void ExportFile() {
    DWORD filter = 1;
    auto file = ChooseFile(true, L"Exportar", Utf8ToWide(model_.title()) + L".pdf",
                           {{L"PDF, todas as p\u00e1ginas (*.pdf)", L"*.pdf"}, {L"PNG, a p\u00e1gina atual (*.png)", L"*.png"}},
                           nullptr, &filter);
    if (!file) return;
    const bool png = EndsWith(*file, L".png") || (!EndsWith(*file, L".pdf") && filter == 2);
    if (png) {
      if (!EndsWith(*file, L".png")) *file += L".png";
      model_.ExportPng(std::filesystem::path(*file), current_page_);
    } else {
      if (!EndsWith(*file, L".pdf")) *file += L".pdf";
      model_.ExportPdf(std::filesystem::path(*file));
    }
    SetStatus("Exportado: " + WideToUtf8(*file));
  }
  void QuickExport() {
    std::filesystem::path folder = options_.quick_export_folder;
    if (folder.empty()) folder = DocumentsFolder();
    std::wstring stem = Utf8ToWide(model_.title());
    for (wchar_t& c : stem) {
      if (c == L'/' || c == L'\\') c = L'_';
    }
    std::filesystem::path file;
    for (int n = 1;; ++n) {
      file = folder / (stem + (n == 1 ? L"" : L" (" + std::to_wstring(n) + L")") + L".pdf");
      std::error_code ec;
      if (!std::filesystem::exists(file, ec)) break;
    }
    model_.ExportPdf(file);
    SetStatus("Exportado: " + WideToUtf8(file.wstring()));
  }

  // --- Page set-up: the system's dialog on the paper, orientation and margins; the report
  // is prepared anew.
  struct Paper {
    short code;
    double width, height;  // mm, portrait
  };
  static constexpr Paper kPapers[] = {{DMPAPER_A4, 210, 297},      {DMPAPER_A5, 148, 210},
                                      {DMPAPER_A3, 297, 420},      {DMPAPER_LETTER, 215.9, 279.4},
                                      {DMPAPER_LEGAL, 215.9, 355.6}};

  void PageSetupDialog() {
    std::optional<PageSetup> setup = model_.CurrentPageSetup();
    if (!setup) return;
    // The default printer's settings first, then the report's paper and orientation put
    // into them, so that the dialog opens on what the report has.
    PAGESETUPDLGW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = frame_;
    dialog.Flags = PSD_RETURNDEFAULT;
    if (!PageSetupDlgW(&dialog)) {
      throw Error("The page set-up needs a printer, and the system names none (error " +
                  std::to_string(CommDlgExtendedError()) + ")");
    }
    struct Globals {
      PAGESETUPDLGW& d;
      ~Globals() {
        if (d.hDevMode != nullptr) GlobalFree(d.hDevMode);
        if (d.hDevNames != nullptr) GlobalFree(d.hDevNames);
      }
    } globals{dialog};
    const double short_side = std::min(setup->width_mm, setup->height_mm);
    const double long_side = std::max(setup->width_mm, setup->height_mm);
    if (auto* mode = static_cast<DEVMODEW*>(GlobalLock(dialog.hDevMode)); mode != nullptr) {
      mode->dmFields |= DM_ORIENTATION;
      mode->dmOrientation = setup->landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
      const Paper* paper = nullptr;
      for (const Paper& p : kPapers) {
        if (std::abs(p.width - short_side) < 1 && std::abs(p.height - long_side) < 1) paper = &p;
      }
      if (paper != nullptr) {
        mode->dmFields = (mode->dmFields | DM_PAPERSIZE) & ~(DM_PAPERWIDTH | DM_PAPERLENGTH);
        mode->dmPaperSize = paper->code;
      } else {
        mode->dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
        mode->dmPaperSize = DMPAPER_USER;
        mode->dmPaperWidth = static_cast<short>(std::lround(short_side * 10));
        mode->dmPaperLength = static_cast<short>(std::lround(long_side * 10));
      }
      GlobalUnlock(dialog.hDevMode);
    }
    dialog.Flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
    dialog.rtMargin = RECT{static_cast<LONG>(std::lround(setup->margin_left * 100)),
                           static_cast<LONG>(std::lround(setup->margin_top * 100)),
                           static_cast<LONG>(std::lround(setup->margin_right * 100)),
                           static_cast<LONG>(std::lround(setup->margin_bottom * 100))};
    if (!PageSetupDlgW(&dialog)) {
      const DWORD error = CommDlgExtendedError();
      if (error != 0) throw Error("The page set-up dialog cannot open (error " + std::to_string(error) + ")");
      return;
    }
    bool landscape = setup->landscape;
    if (auto* mode = static_cast<DEVMODEW*>(GlobalLock(dialog.hDevMode)); mode != nullptr) {
      if (mode->dmFields & DM_ORIENTATION) landscape = mode->dmOrientation == DMORIENT_LANDSCAPE;
      GlobalUnlock(dialog.hDevMode);
    }
    const double a = dialog.ptPaperSize.x / 100.0, b = dialog.ptPaperSize.y / 100.0;
    if (a > 0 && b > 0) {
      setup->width_mm = landscape ? std::max(a, b) : std::min(a, b);
      setup->height_mm = landscape ? std::min(a, b) : std::max(a, b);
    } else {
      setup->width_mm = landscape ? long_side : short_side;
      setup->height_mm = landscape ? short_side : long_side;
    }
    setup->landscape = landscape;
    setup->margin_left = dialog.rtMargin.left / 100.0;
    setup->margin_top = dialog.rtMargin.top / 100.0;
    setup->margin_right = dialog.rtMargin.right / 100.0;
    setup->margin_bottom = dialog.rtMargin.bottom / 100.0;
    model_.ApplyPageSetup(*setup);
    hit_.reset();
    current_page_ = 0;
    top_ = 0;
    Relayout();
    SetStatus("P\u00e1gina configurada: " + std::to_string(model_.page_count()) + " p\u00e1ginas");
  }

  void SetStatus(const std::string& text) { SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Utf8ToWide(text).c_str())); }

  // --- Commands: the buttons and their shortcuts, each only when its button is there.
  void OnCommand(int command) {
    auto run = [&](std::string_view button, auto&& work) {
      if (!button.empty() && !HasButton(options_, button)) return;
      Guarded(work);
    };
    switch (command) {
      case kPrint: return run("pbPrint", [&] { model_.Print(current_page_); });
      case kOpen: return run("pbLoad", [&] { OpenFile(); });
      case kSave: return run("pbSave", [&] { SaveFile(); });
      case kExport: return run("pbExport", [&] { ExportFile(); });
      case kQuickExport: return run("pbExportQuick", [&] { QuickExport(); });
      case kZoomOut: return run("pbZoom", [&] { StepZoom(-1); });
      case kZoomIn: return run("pbZoom", [&] { StepZoom(+1); });
      case kZoomActual: return run("pbZoom", [&] { SetZoom(1.0); });
      case kFitPage: return run("pbZoom", [&] { FitPage(); });
      case kFitWidth: return run("pbZoom", [&] { FitWidth(); });
      case kFind: return run("pbFind", [&] { ShowFindBar(true); });
      case kFindNext: case kFindNextId: return run("pbFind", [&] { FindNext(SearchDirection::kForward); });
      case kFindPrevious: case kFindPreviousId: return run("pbFind", [&] { FindNext(SearchDirection::kBackward); });
      case kOutline: return run("pbOutline", [&] { ToggleOutline(); });
      case kPageSetup: return run("pbPageSetup", [&] { PageSetupDialog(); });
      case kFirstPage: return run("", [&] { GoToPage(0); });
      case kPreviousPage: return run("", [&] { GoToPage(current_page_ - 1); });
      case kNextPage: return run("", [&] { GoToPage(current_page_ + 1); });
      case kLastPage: return run("", [&] { GoToPage(model_.page_count() - 1); });
      case kClose: return Close();
      case kEscape: case IDCANCEL:
        if (IsWindowVisible(find_edit_) && GetFocus() == find_edit_) return ShowFindBar(false);
        return Close();
      case IDOK: {
        // Enter, in the control that has the focus.
        HWND focus = GetFocus();
        if (focus == find_edit_) return run("pbFind", [&] { FindNext(SearchDirection::kForward); });
        if (focus == outline_view_) return run("", [&] { GoToOutlineItem(TreeView_GetSelection(outline_view_)); });
        if (page_edit_ != nullptr && focus == page_edit_) {
          wchar_t text[32] = L"";
          GetWindowTextW(page_edit_, text, static_cast<int>(std::size(text)));
          GoToPage(static_cast<int>(std::wcstol(text, nullptr, 10)) - 1);
          SetFocus(pages_);
        }
        return;
      }
      default: return;
    }
  }

  LRESULT OnFrameMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_SIZE:
        if (pages_ != nullptr) {
          LayoutChildren();
          UpdateScrollBars();
          InvalidateRect(pages_, nullptr, FALSE);
        }
        return 0;
      case WM_COMMAND:
        OnCommand(LOWORD(wparam));
        return 0;
      case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        if (header->hwndFrom == toolbar_ && header->code == TBN_GETINFOTIPW) {
          auto* info = reinterpret_cast<NMTBGETINFOTIPW*>(lparam);
          for (const Tip& tip : tips_) {
            if (tip.command == info->iItem && info->cchTextMax > 0) {
              const std::size_t n = std::min(tip.text.size(), static_cast<std::size_t>(info->cchTextMax - 1));
              tip.text.copy(info->pszText, n);
              info->pszText[n] = L'\0';
            }
          }
          return 0;
        }
        if (header->hwndFrom == outline_view_ && header->code == NM_CLICK) {
          Guarded([&] { OnOutlineClick(); });
          return 0;
        }
        if (header->hwndFrom == outline_view_ && header->code == NM_RETURN) {
          Guarded([&] { GoToOutlineItem(TreeView_GetSelection(outline_view_)); });
          return 1;
        }
        break;
      }
      case WM_MOUSEWHEEL:
        return OnPagesMessage(message, wparam, lparam);
      case WM_ACTIVATE:
        if (LOWORD(wparam) == WA_INACTIVE) {
          HWND focus = GetFocus();
          if (focus != nullptr && IsChild(frame_, focus)) last_focus_ = focus;
          return 0;
        }
        break;
      case WM_SETFOCUS:
        SetFocus(last_focus_ != nullptr && IsWindowVisible(last_focus_) ? last_focus_ : pages_);
        return 0;
      case WM_CLOSE:
        Close();
        return 0;
      case kShownMessage:
        if (hooks_ != nullptr && hooks_->shown) hooks_->shown(*this);
        return 0;
      case kFailMessage:
        Close();
        return 0;
      default:
        break;
    }
    return DefWindowProcW(frame_, message, wparam, lparam);
  }

  void OnScroll(int bar, int request) {
    const bool vertical = bar == SB_VERT;
    const SIZE view = ViewSize();
    const double size = vertical ? view.cy : view.cx;
    const double unit = vertical ? vertical_unit_ : horizontal_unit_;
    double position = vertical ? top_ : left_;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_TRACKPOS;
    switch (request) {
      case SB_LINEUP: position -= 40; break;
      case SB_LINEDOWN: position += 40; break;
      case SB_PAGEUP: position -= size * 0.9; break;
      case SB_PAGEDOWN: position += size * 0.9; break;
      case SB_TOP: position = 0; break;
      case SB_BOTTOM: position = vertical ? TotalHeight() : layout_.desk_width(); break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION:
        GetScrollInfo(pages_, bar, &info);
        position = info.nTrackPos * unit;
        break;
      default: return;
    }
    if (vertical) {
      ScrollTo(position, left_);
    } else {
      ScrollTo(top_, position);
    }
  }

  LRESULT OnPagesMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_PAINT:
        Paint();
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_TIMER:
        if (wparam == kBarsTimer) {
          DrawScrollBars();
          return 0;
        }
        break;
      case WM_SIZE:
        UpdateScrollBars();
        InvalidateRect(pages_, nullptr, FALSE);
        return 0;
      case WM_VSCROLL:
        OnScroll(SB_VERT, LOWORD(wparam));
        return 0;
      case WM_HSCROLL:
        OnScroll(SB_HORZ, LOWORD(wparam));
        return 0;
      case WM_MOUSEWHEEL: {
        wheel_ += GET_WHEEL_DELTA_WPARAM(wparam);
        const int notches = wheel_ / WHEEL_DELTA;
        wheel_ -= notches * WHEEL_DELTA;
        if (notches == 0) return 0;
        if (GET_KEYSTATE_WPARAM(wparam) & MK_CONTROL) {
          Guarded([&] { StepZoom(notches > 0 ? +1 : -1); });
        } else {
          ScrollTo(top_ - notches * 80.0, left_);
        }
        return 0;
      }
      case WM_LBUTTONDOWN:
        SetFocus(pages_);
        return 0;
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case WM_KEYDOWN: {
        // The paging keys, while the pages have the focus.
        if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0 || GetKeyState(VK_SHIFT) < 0) break;
        const double height = ViewSize().cy;
        switch (wparam) {
          case VK_NEXT: Guarded([&] { GoToPage(current_page_ + 1); }); return 0;
          case VK_PRIOR: Guarded([&] { GoToPage(current_page_ - 1); }); return 0;
          case VK_HOME: Guarded([&] { GoToPage(0); }); return 0;
          case VK_END: Guarded([&] { GoToPage(model_.page_count() - 1); }); return 0;
          case VK_DOWN: ScrollTo(top_ + 40, left_); return 0;
          case VK_UP: ScrollTo(top_ - 40, left_); return 0;
          case VK_SPACE: ScrollTo(top_ + height * 0.9, left_); return 0;
          default: break;
        }
        break;
      }
      default:
        break;
    }
    return DefWindowProcW(pages_, message, wparam, lparam);
  }

  PreviewModel& model_;
  PreviewOptions options_;
  const PreviewHooks* hooks_;
  double zoom_;
  ModalOwner owner_;
  HWND frame_ = nullptr;
  HWND toolbar_ = nullptr;
  HWND pages_ = nullptr;
  HWND status_ = nullptr;
  HWND outline_view_ = nullptr;
  HWND find_label_ = nullptr, find_edit_ = nullptr, find_previous_ = nullptr, find_next_ = nullptr;
  HWND page_edit_ = nullptr, page_count_label_ = nullptr;
  HWND last_focus_ = nullptr;
  HACCEL accelerators_ = nullptr;
  std::vector<Tip> tips_;
  GdiObject<HFONT> font_;
  GdiObject<HBRUSH> desk_brush_, shadow_brush_, highlight_brush_;
  BackBuffer buffer_;
  PreviewLayout layout_;
  double top_ = 0, left_ = 0;  // the view's place on the desk, in pixels
  double vertical_unit_ = 1, horizontal_unit_ = 1;  // pixels per scroll-bar unit
  int wheel_ = 0;
  int current_page_ = 0;
  std::optional<PageArea> hit_;
  std::vector<OutlineItem> outline_;
  std::exception_ptr pending_error_;
  bool shown_ = false;
};

}  // namespace

void RunPreviewWindow(PreviewModel& model, const PreviewOptions& options, const PreviewHooks* hooks) {
  PreviewWindow window(model, options, hooks);
  window.Run();
}

}  // namespace tolmreports::platform
