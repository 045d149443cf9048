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
// What the buttons and keys do is the controller's (platform/preview_controller.h); this
// file builds the controls, turns their messages into the controller's calls and draws.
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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/preview_controller.h"
#include "platform/preview_window.h"
#include "platform/user_settings.h"
#include "platform/windows/page_surface.h"
#include "platform/windows/modal_window.h"
#include "platform/windows/wide_string.h"
#include "tolmreports.h"

namespace tolmreports::platform {
namespace {

constexpr wchar_t kFrameClass[] = L"TolmReportsPreview";
constexpr wchar_t kPagesClass[] = L"TolmReportsPreviewPages";
constexpr wchar_t kThumbnailsClass[] = L"TolmReportsPreviewThumbnails";

constexpr int kGap = static_cast<int>(PreviewLayout::kGap);
constexpr int kShadow = 3;
constexpr int kOutlineWidth = 360;
constexpr int kFindBarHeight = 32;
// The largest range given to a scroll bar; beyond it a scroll unit is several pixels.
constexpr double kScrollRange = 1 << 30;

constexpr COLORREF kDesk = RGB(128, 128, 133);
constexpr COLORREF kThumbnailsDesk = RGB(102, 102, 107);  // darker, so that the panel stands apart
constexpr COLORREF kShadowColour = RGB(77, 77, 77);
constexpr COLORREF kHighlight = RGB(255, 217, 0);
constexpr COLORREF kMark = RGB(51, 115, 230);  // the frame of the current page
constexpr COLORREF kOtherHighlight = RGB(255, 240, 140);  // the find's other hits
// Destination AND pattern: on a white page the hit turns yellow, and its text stays dark.
constexpr DWORD kRopMultiply = 0x00A000C9;

// Commands: the tool bar's buttons and the keys' shortcuts, a PreviewCommand each.
constexpr int kCommandBase = 1001;
constexpr int CommandId(PreviewCommand command) { return kCommandBase + static_cast<int>(command); }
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
  kThumbnailsId,
};
// Messages the window posts to itself.
constexpr UINT kShownMessage = WM_APP + 1;  // the first frame is on screen: the `shown` hook
constexpr UINT kFailMessage = WM_APP + 2;   // drawing failed: the preview ends
constexpr UINT_PTR kBarsTimer = 1;          // the view's scroll bars are to be drawn
// The controller's timers, on the frame: kControllerTimer + a PreviewTimer.
constexpr UINT_PTR kControllerTimer = 10;

// The user's documents folder, else the profile folder.
std::filesystem::path UserDocumentsFolder() {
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
  GdiObject(GdiObject&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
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
  // Returns a memory DC at least as large as asked, still owned by this object; the caller must
  // not delete it. A buffer of 800 x 600 serves a view of 700 x 500 unchanged, while 700 x 900
  // replaces it with one of exactly 700 x 900.
  HDC Get(HDC screen, int width, int height) {
    if (dc_ == nullptr || width > width_ || height > height_) {
      Reset();
      // At least one pixel each way, as a minimised or very small window leaves a view with no
      // area.
      width_ = std::max(width, 1);
      height_ = std::max(height, 1);
      dc_ = CreateCompatibleDC(screen);
      // Made from the screen's DC, not from dc_: a new memory DC holds a one-pixel monochrome
      // bitmap, and a bitmap compatible with it would be monochrome too.
      bitmap_ = CreateCompatibleBitmap(screen, width_, height_);
      if (dc_ == nullptr || bitmap_ == nullptr) {
        Reset();
        throw Error("The preview cannot make a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels to draw its pages on: " + SystemMessage(GetLastError()));
      }
      // The DC's first bitmap is kept so that Reset can put it back before it deletes ours.
      previous_ = SelectObject(dc_, bitmap_);
    }
    return dc_;
  }
  // The order matters: the bitmap is taken out of the DC, then the DC is deleted, then the bitmap,
  // since a bitmap still selected cannot be deleted. The sizes go to 0, so the next Get builds a
  // new buffer.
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

namespace text = preview_text;
using C = PreviewCommand;

// The standard bitmap of a command's button (in the common controls' small colour images),
// or -1 for a button of text alone.
int StandardImage(PreviewCommand command) {
  switch (command) {
    case C::kPrint: return STD_PRINT;
    case C::kOpen: return STD_FILEOPEN;
    case C::kSave: return STD_FILESAVE;
    case C::kFind: return STD_FIND;
    case C::kPageSetup: return STD_PROPERTIES;
    default: return -1;
  }
}

class PreviewWindow final : public PreviewView {
 public:
  PreviewWindow(PreviewModel& model, const PreviewOptions& options, const PreviewHooks* hooks)
      : model_(model),
        options_(options),
        hooks_(hooks),
        settings_(NewPreviewSettings()),
        controller_(model, options, *this, true, settings_.get()) {}

  // Covers the ways out of Run that leave the window standing, such as an exception from Build.
  // The window is destroyed here in the body, while the members are still alive: the font and
  // brushes its controls and painting use are deleted only afterwards.
  ~PreviewWindow() override {
    if (frame_ != nullptr) {
      owner_.Release();
      DestroyWindow(frame_);
    }
    if (accelerators_ != nullptr) DestroyAcceleratorTable(accelerators_);
  }

  void Run() {
    Build();
    controller_.Start();
    ShowWindow(frame_, SW_SHOWMAXIMIZED);
    controller_.Opened();
    SetFocus(pages_);
    const CentredDialogs centred(frame_);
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
        CloseWindow();
        break;
      }
      const bool ours = msg.hwnd == frame_ || IsChild(frame_, msg.hwnd);
      if (ours && SelectAll(msg)) continue;
      if (ours && TranslateAcceleratorW(frame_, accelerators_, &msg)) continue;
      if (ours && IsDialogMessageW(frame_, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    owner_.Activate();
    if (quit) PostQuitMessage(static_cast<int>(quit_code));
    if (pending_error_) std::rethrow_exception(pending_error_);
  }

  // --- PreviewView.
  double view_width() const override { return ViewSize().cx; }
  double view_height() const override { return ViewSize().cy; }
  double scroll_top() const override { return top_; }
  double scroll_left() const override { return left_; }
  // The pixels still in view move, and only the strip that comes into view is drawn anew.
  void ScrollTo(double top, double left) override {
    const SIZE view = ViewSize();
    top = std::round(top);
    left = std::round(left);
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
  }
  void DeskChanged() override {
    UpdateScrollBars();
    InvalidateRect(pages_, nullptr, FALSE);
  }
  void Redraw() override { InvalidateRect(pages_, nullptr, FALSE); }
  void RedrawPage(int page) override {
    const PreviewLayout& layout = controller_.layout();
    RECT sheet{static_cast<LONG>(controller_.PageLeft(page) - left_), static_cast<LONG>(layout.top(page) - top_),
               static_cast<LONG>(controller_.PageLeft(page) - left_ + layout.width_pixels(page)),
               static_cast<LONG>(layout.top(page) - top_ + layout.height_pixels(page))};
    InflateRect(&sheet, kMarkWidth + 1, kMarkWidth + 1);  // the current page's frame, around it
    InvalidateRect(pages_, &sheet, FALSE);
  }
  void ShowPlace(const std::string& title, const std::string& number, const std::string& count) override {
    SetWindowTextW(frame_, Utf8ToWide(title).c_str());
    if (page_edit_ != nullptr) {
      SetWindowTextW(page_edit_, Utf8ToWide(number).c_str());
      SetWindowTextW(page_count_label_, Utf8ToWide(count).c_str());
    }
  }
  void ShowStatus(const std::string& status) override {
    SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Utf8ToWide(status).c_str()));
  }
  void ShowError(const std::string& error) override {
    MessageBoxW(frame_, Utf8ToWide(error).c_str(), Utf8ToWide(text::kMessageTitle).c_str(), MB_OK | MB_ICONWARNING);
  }
  void EnableButton(PreviewCommand command, bool enabled) override {
    SendMessageW(toolbar_, TB_ENABLEBUTTON, CommandId(command), MAKELPARAM(enabled, 0));
  }
  std::string FindText() const override {
    std::wstring find(static_cast<std::size_t>(GetWindowTextLengthW(find_edit_)) + 1, L'\0');
    find.resize(static_cast<std::size_t>(GetWindowTextW(find_edit_, find.data(), static_cast<int>(find.size()))));
    return WideToUtf8(find);
  }
  void ShowFindBar(bool shown) override {
    for (HWND control : {find_label_, find_edit_, find_previous_, find_next_}) ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
    LayoutChildren();
    if (shown) {
      SetFocus(find_edit_);
      SendMessageW(find_edit_, EM_SETSEL, 0, -1);
    } else {
      SetFocus(pages_);
    }
  }
  PreviewPanel FocusedPanel() const override {
    HWND focus = GetFocus();
    if (focus == nullptr) return PreviewPanel::kNone;
    for (HWND control : {find_edit_, find_previous_, find_next_}) {
      if (focus == control && IsWindowVisible(control)) return PreviewPanel::kFindBar;
    }
    if (IsWindowVisible(outline_view_) && (focus == outline_view_ || IsChild(outline_view_, focus))) return PreviewPanel::kOutline;
    if (IsWindowVisible(thumbs_) && focus == thumbs_) return PreviewPanel::kThumbnails;
    return PreviewPanel::kNone;
  }
  void SetOutline(const std::vector<OutlineItem>& items) override {
    TreeView_DeleteAllItems(outline_view_);
    std::vector<HTREEITEM> parents;
    std::vector<HTREEITEM> handles;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const int level = std::clamp(items[i].level, 0, static_cast<int>(parents.size()));
      parents.resize(level);
      // The entry and its page; the tree shows an entry that does not fit whole in a tip.
      std::wstring entry = Utf8ToWide(items[i].text + "  (" + text::kOutlinePage + std::to_string(items[i].page + 1) + ")");
      TVINSERTSTRUCTW insert{};
      insert.hParent = parents.empty() ? TVI_ROOT : parents.back();
      insert.hInsertAfter = TVI_LAST;
      insert.item.mask = TVIF_TEXT | TVIF_PARAM;
      insert.item.pszText = entry.data();
      insert.item.lParam = static_cast<LPARAM>(i);
      HTREEITEM handle = reinterpret_cast<HTREEITEM>(SendMessageW(outline_view_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
      parents.push_back(handle);
      handles.push_back(handle);
    }
    for (HTREEITEM handle : handles) TreeView_Expand(outline_view_, handle, TVE_EXPAND);
  }
  bool OutlineShown() const override { return IsWindowVisible(outline_view_); }
  void ShowOutline(bool shown) override {
    ShowWindow(outline_view_, shown ? SW_SHOW : SW_HIDE);
    LayoutChildren();
    if (!shown) {
      SetFocus(pages_);
      return;
    }
    // Shown with the focus on its first group, so that the arrow keys and Enter lead to a
    // group as a click does.
    TreeView_SelectItem(outline_view_, TreeView_GetRoot(outline_view_));
    SetFocus(outline_view_);
  }
  std::optional<PreviewChosenFile> ChooseFile(const PreviewFileRequest& request) override;
  bool EditPageSetup(PageSetup& setup) override;
  // The system's message box, whose buttons are OK (the question's accept) and Cancel (its
  // reject, the default, and Escape): the common controls that would label them otherwise
  // (task dialogs) need a manifest that the host may not have.
  bool Confirm(const PreviewQuestion& question) override {
    return MessageBoxW(frame_, Utf8ToWide(question.text).c_str(), Utf8ToWide(question.title).c_str(),
                       MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) == IDOK;
  }
  std::filesystem::path DocumentsFolder() const override { return UserDocumentsFolder(); }
  void CloseWindow() override {
    if (frame_ == nullptr) return;
    owner_.Release();
    DestroyWindow(frame_);
  }
  bool ThumbnailsShown() const override { return IsWindowVisible(thumbs_); }
  void ShowThumbnails(bool shown) override {
    ShowWindow(thumbs_, shown ? SW_SHOW : SW_HIDE);
    LayoutChildren();
    SetFocus(shown ? thumbs_ : pages_);
  }
  double thumbnails_height() const override {
    RECT client{};
    GetClientRect(thumbs_, &client);
    return client.bottom;
  }
  double thumbnails_top() const override { return thumbs_top_; }
  void ScrollThumbnailsTo(double top) override {
    thumbs_top_ = std::round(top);
    UpdateThumbnailsBar();
    InvalidateRect(thumbs_, nullptr, FALSE);
  }
  void RedrawThumbnails(ThumbnailsChange change) override {
    if (change == ThumbnailsChange::kPages) {
      thumbs_cache_.Clear();
      UpdateThumbnailsBar();
    }
    InvalidateRect(thumbs_, nullptr, FALSE);
  }
  // WM_TIMER comes after input and painting: a long search's slices leave them first.
  void StartTimer(PreviewTimer timer, int milliseconds) override {
    if (frame_ != nullptr) SetTimer(frame_, kControllerTimer + static_cast<UINT_PTR>(timer), static_cast<UINT>(std::max(milliseconds, 1)), nullptr);
  }
  void StopTimer(PreviewTimer timer) override {
    if (frame_ != nullptr) KillTimer(frame_, kControllerTimer + static_cast<UINT_PTR>(timer));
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
  // The panes in the frame, the pages' and the thumbnails': `kPane` is the member that holds
  // the pane's window, `kOnMessage` the member that handles its messages.
  template <HWND PreviewWindow::*kPane, LRESULT (PreviewWindow::*kOnMessage)(UINT, WPARAM, LPARAM)>
  static LRESULT CALLBACK PaneProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* self = static_cast<PreviewWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      self->*kPane = hwnd;
    }
    auto* self = reinterpret_cast<PreviewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr || message == WM_NCDESTROY) return DefWindowProcW(hwnd, message, wparam, lparam);
    try {
      return (self->*kOnMessage)(message, wparam, lparam);
    } catch (...) {
      self->Fail(std::current_exception());
      return 0;
    }
  }

  // Ctrl+A in the find box or the page number selects its text, which an edit control does
  // not do itself.
  bool SelectAll(const MSG& msg) const {
    if (msg.message != WM_KEYDOWN || msg.wParam != 'A' || GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_SHIFT) < 0 ||
        GetKeyState(VK_MENU) < 0) {
      return false;
    }
    if (msg.hwnd != find_edit_ && (page_edit_ == nullptr || msg.hwnd != page_edit_)) return false;
    SendMessageW(msg.hwnd, EM_SETSEL, 0, -1);
    return true;
  }

  // An error that ends the preview: kept for Run to throw, and the window closed once the
  // message being handled is done with.
  void Fail(std::exception_ptr error) {
    // The first error is kept. Later ones, perhaps caused by it, do not replace it.
    if (!pending_error_) pending_error_ = error;
    if (frame_ != nullptr) PostMessageW(frame_, kFailMessage, 0, 0);
  }

  // --- Building the window.
  void Build() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterOwnWindowClass(kFrameClass, &FrameProcedure, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    RegisterOwnWindowClass(kPagesClass, &PaneProcedure<&PreviewWindow::pages_, &PreviewWindow::OnPagesMessage>, nullptr);
    RegisterOwnWindowClass(kThumbnailsClass, &PaneProcedure<&PreviewWindow::thumbs_, &PreviewWindow::OnThumbnailsMessage>,
                           nullptr);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
      font_.Reset(CreateFontIndirectW(&metrics.lfMessageFont));
    }
    desk_brush_.Reset(CreateSolidBrush(kDesk));
    shadow_brush_.Reset(CreateSolidBrush(kShadowColour));
    highlight_brush_.Reset(CreateSolidBrush(kHighlight));
    mark_brush_.Reset(CreateSolidBrush(kMark));
    thumbs_desk_brush_.Reset(CreateSolidBrush(kThumbnailsDesk));
    LOGFONTW bold{};
    if (font_.get() != nullptr && GetObjectW(font_.get(), sizeof bold, &bold) != 0) {
      bold.lfWeight = FW_BOLD;
      bold_font_.Reset(CreateFontIndirectW(&bold));
    }
    other_highlight_brush_.Reset(CreateSolidBrush(kOtherHighlight));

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
    thumbs_ = Child(0, kThumbnailsClass, L"", WS_TABSTOP | WS_VSCROLL, kThumbnailsId, this);
    pages_ = Child(0, kPagesClass, L"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL, kPagesId, this);
    status_ = Child(0, STATUSCLASSNAMEW, L"", WS_VISIBLE, kStatusId);
    BuildAccelerators();
  }

  HWND Child(DWORD ex_style, const wchar_t* cls, const wchar_t* label, DWORD style, int id, void* param = nullptr,
             HWND parent = nullptr) {
    HWND hwnd = CreateWindowExW(ex_style, cls, label, WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0,
                                parent != nullptr ? parent : frame_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                OwnModule(), param);
    if (hwnd == nullptr) {
      throw Error("The preview window cannot create its " + WideToUtf8(cls) + " control: " + SystemMessage(GetLastError()));
    }
    if (font_.get() != nullptr) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    return hwnd;
  }

  // A button of the tool bar; its label shows beside the icon when the item is labelled (as
  // the buttons that matter most), and on the buttons without an icon; the tool tip tells
  // the rest.
  struct Tip {
    int command;
    std::wstring text;
  };
  void AddButton(const PreviewToolItem& item, int image) {
    labels_.push_back(Utf8ToWide(item.symbol != nullptr ? item.symbol : PlainLabel(item.label)));
    TBBUTTON button{};
    button.iBitmap = image;
    button.idCommand = CommandId(item.command);
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE | (item.labelled || image == I_IMAGENONE ? BTNS_SHOWTEXT : 0);
    button.iString = reinterpret_cast<INT_PTR>(labels_.back().c_str());
    SendMessageW(toolbar_, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
    tips_.push_back(Tip{button.idCommand, Utf8ToWide(item.tip)});
  }
  // A place in the tool bar `width` pixels wide, for a control; returns its index.
  int AddSlot(int width) {
    TBBUTTON slot{};
    slot.iBitmap = width;
    slot.fsStyle = BTNS_SEP;
    SendMessageW(toolbar_, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&slot));
    return static_cast<int>(SendMessageW(toolbar_, TB_BUTTONCOUNT, 0, 0)) - 1;
  }

  void BuildToolBar() {
    toolbar_ = Child(0, TOOLBARCLASSNAMEW, L"",
                     WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | CCS_TOP | CCS_NODIVIDER, kToolBarId);
    SendMessageW(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(toolbar_, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
    TBADDBITMAP standard{HINST_COMMCTRL, IDB_STD_SMALL_COLOR};
    const int std_base = static_cast<int>(SendMessageW(toolbar_, TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&standard)));
    TBADDBITMAP view{HINST_COMMCTRL, IDB_VIEW_SMALL_COLOR};
    const int view_base = static_cast<int>(SendMessageW(toolbar_, TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&view)));

    int page_slot = -1, count_slot = -1;
    for (const PreviewToolItem& item : PreviewToolBar(options_)) {
      switch (item.kind) {
        case PreviewToolItem::kButton: {
          const int standard_image = StandardImage(item.command);
          AddButton(item, item.command == C::kOutline      ? view_base + VIEW_DETAILS
                          : item.command == C::kThumbnails ? view_base + VIEW_LARGEICONS
                          : standard_image >= 0            ? std_base + standard_image
                                                           : I_IMAGENONE);
          break;
        }
        case PreviewToolItem::kSeparator: AddSlot(8); break;
        case PreviewToolItem::kPageNumber:
          page_slot = AddSlot(64);
          count_slot = AddSlot(72);
          break;
      }
    }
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
    find_label_ = Child(0, L"STATIC", Utf8ToWide(text::kFindLabel).c_str(), SS_CENTERIMAGE, kFindLabelId);
    find_edit_ = Child(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kFindEditId);
    // Searched as typed: EN_CHANGE reaches OnCommand.
    find_previous_ = Child(0, L"BUTTON", Utf8ToWide(text::kFindPrevious).c_str(), WS_TABSTOP | BS_PUSHBUTTON, kFindPreviousId);
    find_next_ = Child(0, L"BUTTON", Utf8ToWide(text::kFindNext).c_str(), WS_TABSTOP | BS_PUSHBUTTON, kFindNextId);
  }

  // The shortcuts, as the tool tips name them.
  void BuildAccelerators() {
    const BYTE ctrl = FVIRTKEY | FCONTROL, ctrl_shift = FVIRTKEY | FCONTROL | FSHIFT;
    struct Key {
      BYTE flags;
      WORD key;
      PreviewCommand command;
    };
    static constexpr Key kKeys[] = {
        {ctrl, 'P', C::kPrint},
        {ctrl, 'O', C::kOpen},
        {ctrl, 'S', C::kSave},
        {ctrl, 'E', C::kExport},
        {ctrl_shift, 'E', C::kQuickExport},
        {ctrl, 'F', C::kFind},
        {ctrl, 'U', C::kPageSetup},
        // "+" needs Shift on many keyboards.
        {ctrl, VK_OEM_PLUS, C::kZoomIn},
        {ctrl_shift, VK_OEM_PLUS, C::kZoomIn},
        {ctrl, VK_ADD, C::kZoomIn},
        {ctrl_shift, VK_ADD, C::kZoomIn},
        {ctrl, VK_OEM_MINUS, C::kZoomOut},
        {ctrl, VK_SUBTRACT, C::kZoomOut},
        {ctrl, '0', C::kZoomActual},
        {ctrl, VK_NUMPAD0, C::kZoomActual},
        {ctrl, '1', C::kFitPage},
        {ctrl, VK_NUMPAD1, C::kFitPage},
        {ctrl, '2', C::kFitWidth},
        {ctrl, VK_NUMPAD2, C::kFitWidth},
        {FVIRTKEY, VK_F9, C::kOutline},
        {FVIRTKEY, VK_F4, C::kThumbnails},
        {FVIRTKEY, VK_F3, C::kFindNext},
        {FVIRTKEY | FSHIFT, VK_F3, C::kFindPrevious},
        {FVIRTKEY, VK_ESCAPE, C::kEscape},
    };
    std::vector<ACCEL> keys;
    for (const Key& key : kKeys) keys.push_back(ACCEL{key.flags, key.key, static_cast<WORD>(CommandId(key.command))});
    accelerators_ = CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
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
    if (IsWindowVisible(thumbs_)) {
      const int width = static_cast<int>(thumbnails::kPanelWidth) + GetSystemMetrics(SM_CXVSCROLL);
      MoveWindow(thumbs_, left, top, width, std::max(0, bottom - top), TRUE);
      left += width;
    }
    MoveWindow(pages_, left, top, std::max(0, static_cast<int>(client.right) - left), std::max(0, bottom - top), TRUE);
  }

  SIZE ViewSize() const {
    RECT client{};
    GetClientRect(pages_, &client);
    return SIZE{client.right, client.bottom};
  }

  // --- Scroll bars.
  double TotalHeight() const { return controller_.layout().desk_height(); }

  // A scroll bar of `total` pixels of which `view` are seen from `position`, in units that
  // fit its int range. The vertical bar stays (disabled) when everything is in view, so that
  // the view's width does not change; the horizontal one goes.
  static void SetBar(HWND hwnd, int bar, double total, double view, double position, double* unit) {
    *unit = std::max(1.0, std::ceil(total / kScrollRange));
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | (bar == SB_VERT ? SIF_DISABLENOSCROLL : 0);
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
    const double desk_width = controller_.layout().desk_width();
    top_ = std::clamp(top_, 0.0, std::max(0.0, TotalHeight() - view.cy));
    left_ = std::clamp(left_, 0.0, std::max(0.0, desk_width - view.cx));
    SetBar(pages_, SB_VERT, TotalHeight(), view.cy, top_, &vertical_unit_);
    SetBar(pages_, SB_HORZ, std::max<double>(desk_width, view.cx), view.cx, left_, &horizontal_unit_);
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

  // --- Drawing.
  void Paint() {
    PAINTSTRUCT ps;
    HDC screen = BeginPaint(pages_, &ps);
    std::vector<int> drawn;
    try {
      const PreviewLayout& layout = controller_.layout();
      const double zoom = controller_.zoom();
      const std::optional<PageArea>& hit = controller_.hit();
      const SIZE view = ViewSize();
      HDC dc = buffer_.Get(screen, view.cx, view.cy);
      const RECT& area = ps.rcPaint;
      FillRect(dc, &area, desk_brush_.get());
      const int count = model_.page_count();
      if (count > 0 && !pending_error_) {
        const double top = top_ + area.top;
        const int first = layout.PageAt(top);
        for (int page = first; page < count && layout.top(page) - top_ < area.bottom; ++page) {
          const int x = static_cast<int>(controller_.PageLeft(page) - left_), y = static_cast<int>(layout.top(page) - top_);
          const int w = static_cast<int>(layout.width_pixels(page));
          const int h = static_cast<int>(layout.height_pixels(page));
          const RECT shadow{x + kShadow, y + kShadow, x + w + kShadow, y + h + kShadow};
          RECT sheet{x, y, x + w, y + h}, crossing{};
          if (!IntersectRect(&crossing, &shadow, &area) && !IntersectRect(&crossing, &sheet, &area)) continue;
          FillRect(dc, &shadow, shadow_brush_.get());
          FillRect(dc, &sheet, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
          if (!IntersectRect(&crossing, &sheet, &area)) continue;
          const int saved = SaveDC(dc);
          IntersectClipRect(dc, crossing.left, crossing.top, crossing.right, crossing.bottom);
          PageSurface surface{dc, static_cast<double>(x), static_cast<double>(y), zoom};
          try {
            model_.DrawPage(surface, page);
          } catch (...) {
            RestoreDC(dc, saved);
            throw;
          }
          // The find's hits, over the page's drawing: the others pale, the hit found strong.
          auto mark = [&](const PageArea& area, HBRUSH brush) {
            HGDIOBJ previous = SelectObject(dc, brush);
            PatBlt(dc, x + static_cast<int>(std::floor((area.x - 1) * zoom)), y + static_cast<int>(std::floor((area.y - 1) * zoom)),
                   static_cast<int>(std::ceil((area.width + 2) * zoom)), static_cast<int>(std::ceil((area.height + 2) * zoom)),
                   kRopMultiply);
            SelectObject(dc, previous);
          };
          try {
            for (const PageArea& other : controller_.OtherHitsOnPage(page)) mark(other, other_highlight_brush_.get());
          } catch (...) {
            RestoreDC(dc, saved);
            throw;
          }
          if (hit && hit->page == page) mark(*hit, highlight_brush_.get());
          RestoreDC(dc, saved);
          if (page == controller_.current_page() && layout.columns() > 1) MarkPage(dc, sheet);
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
        for (int page : drawn) hooks_->drawn(controller_, page);
      }
    }
  }

  // --- Outline: the entry of a tree item.
  void GoToOutlineItem(HTREEITEM item) {
    if (item == nullptr) return;
    TVITEMW data{};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    if (!TreeView_GetItem(outline_view_, &data)) return;
    controller_.GoToOutline(static_cast<int>(data.lParam));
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

  // --- Commands: the buttons, their shortcuts and the find bar's buttons; Enter and Esc in
  // the dialog-like frame.
  void OnCommand(int id, int code) {
    if (id == kFindEditId) {
      if (code == EN_CHANGE) controller_.FindTextEdited();
      return;
    }
    switch (id) {
      case kFindNextId: controller_.Run(C::kFindNext); return;
      case kFindPreviousId: controller_.Run(C::kFindPrevious); return;
      case IDCANCEL: controller_.Run(C::kEscape); return;
      case IDOK: {
        // Enter, in the control that has the focus.
        HWND focus = GetFocus();
        if (focus == find_edit_) {
          controller_.Run(C::kFindNext);
        } else if (focus == outline_view_) {
          GoToOutlineItem(TreeView_GetSelection(outline_view_));
        } else if (page_edit_ != nullptr && focus == page_edit_) {
          wchar_t number[32] = L"";
          GetWindowTextW(page_edit_, number, static_cast<int>(std::size(number)));
          controller_.GoToTypedPage(WideToUtf8(number));
          SetFocus(pages_);
        }
        return;
      }
      default:
        if (id >= CommandId(C::kPrint) && id <= CommandId(C::kClose)) controller_.Run(static_cast<PreviewCommand>(id - kCommandBase));
        return;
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
        OnCommand(LOWORD(wparam), HIWORD(wparam));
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
          OnOutlineClick();
          return 0;
        }
        if (header->hwndFrom == outline_view_ && header->code == NM_RETURN) {
          GoToOutlineItem(TreeView_GetSelection(outline_view_));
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
      case WM_CLOSE:  // the title bar's close, Alt+F4: as the close button, the settings stored
        controller_.Close();
        return 0;
      case WM_TIMER:
        if (wparam >= kControllerTimer && wparam <= kControllerTimer + static_cast<UINT_PTR>(PreviewTimer::kCount)) {
          KillTimer(frame_, wparam);
          controller_.TimerFired(static_cast<PreviewTimer>(wparam - kControllerTimer));
          return 0;
        }
        break;
      case kShownMessage:
        if (hooks_ != nullptr && hooks_->shown) hooks_->shown(controller_);
        return 0;
      case kFailMessage:
        CloseWindow();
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
      case SB_LINEUP: position -= PreviewController::kLine; break;
      case SB_LINEDOWN: position += PreviewController::kLine; break;
      case SB_PAGEUP: position -= size * PreviewController::kScreen; break;
      case SB_PAGEDOWN: position += size * PreviewController::kScreen; break;
      case SB_TOP: position = 0; break;
      case SB_BOTTOM: position = vertical ? TotalHeight() : controller_.layout().desk_width(); break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION:
        GetScrollInfo(pages_, bar, &info);
        position = info.nTrackPos * unit;
        break;
      default: return;
    }
    if (vertical) {
      controller_.ScrollTo(position, left_);
    } else {
      controller_.ScrollTo(top_, position);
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
        controller_.Resized();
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
        POINT pointer{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};  // on the screen
        ScreenToClient(pages_, &pointer);
        controller_.Wheel(-notches, (GET_KEYSTATE_WPARAM(wparam) & MK_CONTROL) != 0, ViewPoint{static_cast<double>(pointer.x), static_cast<double>(pointer.y)});
        return 0;
      }
      // A click gives the pages the focus; a drag with the left button moves them.
      case WM_LBUTTONDOWN:
        SetFocus(pages_);
        SetCapture(pages_);
        controller_.StartDrag(ViewPoint{static_cast<double>(static_cast<short>(LOWORD(lparam))),
                                        static_cast<double>(static_cast<short>(HIWORD(lparam)))});
        return 0;
      case WM_MOUSEMOVE:
        if ((wparam & MK_LBUTTON) != 0 && controller_.dragging()) {
          controller_.DragTo(ViewPoint{static_cast<double>(static_cast<short>(LOWORD(lparam))),
                                       static_cast<double>(static_cast<short>(HIWORD(lparam)))});
        }
        return 0;
      case WM_LBUTTONUP:
        if (GetCapture() == pages_) ReleaseCapture();
        controller_.EndDrag();
        return 0;
      case WM_CAPTURECHANGED:
        controller_.EndDrag();
        return 0;
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case WM_KEYDOWN: {
        // The paging keys, while the pages have the focus.
        if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0 || GetKeyState(VK_SHIFT) < 0) break;
        switch (wparam) {
          case VK_NEXT: controller_.Run(C::kNextPage); return 0;
          case VK_PRIOR: controller_.Run(C::kPreviousPage); return 0;
          case VK_HOME: controller_.Run(C::kFirstPage); return 0;
          case VK_END: controller_.Run(C::kLastPage); return 0;
          case VK_DOWN: controller_.Run(C::kLineDown); return 0;
          case VK_UP: controller_.Run(C::kLineUp); return 0;
          case VK_SPACE: controller_.Run(C::kScreenDown); return 0;
          default: break;
        }
        break;
      }
      default:
        break;
    }
    return DefWindowProcW(pages_, message, wparam, lparam);
  }

  // --- The thumbnails' panel: a child window of its own with a scroll bar, left of the
  // pages. The small pages are drawn as they come into view and kept (kThumbnailsKept of
  // them), so that the mark moving or the panel scrolling back draws no page again.
  static constexpr std::size_t kThumbnailsKept = 64;
  static constexpr int kMarkWidth = 3;

  // The frame that marks the current page, around `sheet`.
  void MarkPage(HDC dc, RECT sheet) const {
    for (int i = 1; i <= kMarkWidth; ++i) {
      InflateRect(&sheet, 1, 1);
      FrameRect(dc, &sheet, mark_brush_.get());
    }
  }

  void UpdateThumbnailsBar() {
    const double height = thumbnails_height();
    const double total = thumbnails::DeskHeight(controller_.layout());
    thumbs_top_ = std::clamp(thumbs_top_, 0.0, std::max(0.0, total - height));
    SetBar(thumbs_, SB_VERT, total, height, thumbs_top_, &thumbs_unit_);
    RedrawWindow(thumbs_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOERASE);
  }

  // The small page, from those kept or drawn now.
  HBITMAP Thumbnail(HDC screen, int page, const ThumbnailPlace& place) {
    if (const auto* kept = thumbs_cache_.Find(page)) return kept->get();
    const int w = static_cast<int>(place.width), h = static_cast<int>(place.height);
    GdiObject<HBITMAP> picture(CreateCompatibleBitmap(screen, w, h));
    HDC dc = CreateCompatibleDC(screen);
    if (picture.get() == nullptr || dc == nullptr) {
      if (dc != nullptr) DeleteDC(dc);
      throw Error("The preview cannot make a picture of " + std::to_string(w) + " x " + std::to_string(h) +
                  " pixels for a page's thumbnail: " + SystemMessage(GetLastError()));
    }
    HGDIOBJ previous = SelectObject(dc, picture.get());
    const RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    try {
      PageSurface surface{dc, 0, 0, place.zoom};
      model_.DrawPage(surface, page);
    } catch (...) {
      SelectObject(dc, previous);
      DeleteDC(dc);
      throw;
    }
    SelectObject(dc, previous);
    DeleteDC(dc);
    return thumbs_cache_.Put(page, std::move(picture)).get();
  }

  void PaintThumbnails() {
    PAINTSTRUCT ps;
    HDC screen = BeginPaint(thumbs_, &ps);
    try {
      RECT client{};
      GetClientRect(thumbs_, &client);
      HDC dc = thumbs_buffer_.Get(screen, client.right, client.bottom);
      FillRect(dc, &client, thumbs_desk_brush_.get());
      const int count = model_.page_count();
      const PreviewLayout& layout = controller_.layout();
      if (count > 0 && !pending_error_ && layout.page_count() == count) {
        HDC picture_dc = CreateCompatibleDC(screen);
        HGDIOBJ first_picture = nullptr;
        const HGDIOBJ previous_font = SelectObject(dc, font_.get() != nullptr ? font_.get() : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        try {
          for (int page = thumbnails::FirstInView(layout, thumbs_top_);
               page < count && thumbnails::SlotTop(layout, page) < thumbs_top_ + client.bottom; ++page) {
            const ThumbnailPlace place = thumbnails::Place(layout, page);
            HBITMAP picture = Thumbnail(screen, page, place);
            const int x = static_cast<int>(place.x), y = static_cast<int>(place.y - thumbs_top_);
            const int w = static_cast<int>(place.width), h = static_cast<int>(place.height);
            const RECT shadow{x + 2, y + 2, x + w + 2, y + h + 2};
            FillRect(dc, &shadow, shadow_brush_.get());
            HGDIOBJ previous = SelectObject(picture_dc, picture);
            if (first_picture == nullptr) first_picture = previous;
            BitBlt(dc, x, y, w, h, picture_dc, 0, 0, SRCCOPY);
            const bool current = page == controller_.current_page();
            if (current) MarkPage(dc, RECT{x, y, x + w, y + h});
            // The page's number under it, white on the desk (bold for the current page).
            if (current && bold_font_.get() != nullptr) SelectObject(dc, bold_font_.get());
            RECT label{0, static_cast<LONG>(place.label_y - thumbs_top_), static_cast<LONG>(thumbnails::kPanelWidth),
                       static_cast<LONG>(place.label_y - thumbs_top_ + thumbnails::kLabelHeight)};
            const std::wstring number = std::to_wstring(page + 1);
            DrawTextW(dc, number.c_str(), static_cast<int>(number.size()), &label, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
            if (current) SelectObject(dc, font_.get() != nullptr ? font_.get() : GetStockObject(DEFAULT_GUI_FONT));
          }
        } catch (...) {
          if (first_picture != nullptr) SelectObject(picture_dc, first_picture);
          DeleteDC(picture_dc);
          SelectObject(dc, previous_font);
          throw;
        }
        if (first_picture != nullptr) SelectObject(picture_dc, first_picture);
        DeleteDC(picture_dc);
        SelectObject(dc, previous_font);
      }
      const RECT& area = ps.rcPaint;
      BitBlt(screen, area.left, area.top, area.right - area.left, area.bottom - area.top, dc, area.left, area.top, SRCCOPY);
    } catch (...) {
      EndPaint(thumbs_, &ps);
      throw;
    }
    EndPaint(thumbs_, &ps);
  }

  void ScrollThumbnails(double top) {
    const double end = std::max(0.0, thumbnails::DeskHeight(controller_.layout()) - thumbnails_height());
    ScrollThumbnailsTo(std::clamp(top, 0.0, end));
  }

  LRESULT OnThumbnailsMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_PAINT:
        PaintThumbnails();
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_SIZE:
        UpdateThumbnailsBar();
        controller_.ThumbnailsResized();
        InvalidateRect(thumbs_, nullptr, FALSE);
        return 0;
      case WM_VSCROLL: {
        const double height = thumbnails_height();
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        switch (LOWORD(wparam)) {
          case SB_LINEUP: ScrollThumbnails(thumbs_top_ - PreviewController::kLine); break;
          case SB_LINEDOWN: ScrollThumbnails(thumbs_top_ + PreviewController::kLine); break;
          case SB_PAGEUP: ScrollThumbnails(thumbs_top_ - height * PreviewController::kScreen); break;
          case SB_PAGEDOWN: ScrollThumbnails(thumbs_top_ + height * PreviewController::kScreen); break;
          case SB_TOP: ScrollThumbnails(0); break;
          case SB_BOTTOM: ScrollThumbnails(thumbnails::DeskHeight(controller_.layout())); break;
          case SB_THUMBTRACK:
          case SB_THUMBPOSITION:
            GetScrollInfo(thumbs_, SB_VERT, &info);
            ScrollThumbnails(info.nTrackPos * thumbs_unit_);
            break;
          default: break;
        }
        return 0;
      }
      case WM_MOUSEWHEEL: {
        thumbs_wheel_ += GET_WHEEL_DELTA_WPARAM(wparam);
        const int notches = thumbs_wheel_ / WHEEL_DELTA;
        thumbs_wheel_ -= notches * WHEEL_DELTA;
        ScrollThumbnails(thumbs_top_ - notches * PreviewController::kWheelStep);
        return 0;
      }
      case WM_LBUTTONDOWN:
        SetFocus(thumbs_);
        controller_.ThumbnailClicked(static_cast<short>(HIWORD(lparam)));
        return 0;
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
      case WM_KEYDOWN: {
        // The paging keys as on the pages; the arrows go from page to page, as in a list.
        if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0 || GetKeyState(VK_SHIFT) < 0) break;
        switch (wparam) {
          case VK_NEXT: case VK_DOWN: controller_.Run(C::kNextPage); return 0;
          case VK_PRIOR: case VK_UP: controller_.Run(C::kPreviousPage); return 0;
          case VK_HOME: controller_.Run(C::kFirstPage); return 0;
          case VK_END: controller_.Run(C::kLastPage); return 0;
          default: break;
        }
        break;
      }
      default:
        break;
    }
    return DefWindowProcW(thumbs_, message, wparam, lparam);
  }

  PreviewModel& model_;
  PreviewOptions options_;
  const PreviewHooks* hooks_;
  std::unique_ptr<UserSettings> settings_;
  PreviewController controller_;
  HWND thumbs_ = nullptr;
  double thumbs_top_ = 0, thumbs_unit_ = 1;
  int thumbs_wheel_ = 0;
  ThumbnailCache<GdiObject<HBITMAP>> thumbs_cache_{kThumbnailsKept};
  BackBuffer thumbs_buffer_;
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
  std::vector<std::wstring> labels_;  // the buttons' texts, which the tool bar points to until it is built
  std::vector<Tip> tips_;
  GdiObject<HFONT> font_;
  GdiObject<HBRUSH> desk_brush_, shadow_brush_, highlight_brush_, other_highlight_brush_, mark_brush_, thumbs_desk_brush_;
  GdiObject<HFONT> bold_font_;
  BackBuffer buffer_;
  double top_ = 0, left_ = 0;  // the view's place on the desk, in pixels
  double vertical_unit_ = 1, horizontal_unit_ = 1;  // pixels per scroll-bar unit
  int wheel_ = 0;
  std::exception_ptr pending_error_;
  bool shown_ = false;
};

// --- Files, through the system's dialogs.
std::optional<PreviewChosenFile> PreviewWindow::ChooseFile(const PreviewFileRequest& request) {
  std::wstring filter;
  for (const PreviewFileFilter& f : request.filters) {
    filter += Utf8ToWide(f.name);
    filter.push_back(L'\0');
    // "*" is every file to GTK; the dialog here wants "*.*".
    filter += std::string_view(f.pattern) == "*" ? L"*.*" : Utf8ToWide(f.pattern);
    filter.push_back(L'\0');
  }
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring name = Utf8ToWide(request.suggested);
  name.copy(file.data(), std::min(name.size(), file.size() - 1));
  const std::wstring title = Utf8ToWide(request.title);
  const std::wstring extension = request.default_extension != nullptr ? Utf8ToWide(request.default_extension) : L"";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = frame_;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrTitle = title.c_str();
  const std::wstring folder = request.folder.wstring();
  if (!folder.empty()) dialog.lpstrInitialDir = folder.c_str();
  dialog.lpstrDefExt = request.default_extension != nullptr ? extension.c_str() : nullptr;
  dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
                 (request.save ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
  const BOOL ok = request.save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  if (!ok) {
    const DWORD error = CommDlgExtendedError();
    if (error != 0) throw Error("The file dialog cannot open (error " + std::to_string(error) + ")");
    return std::nullopt;
  }
  return PreviewChosenFile{std::filesystem::path(std::wstring(file.data())), static_cast<int>(dialog.nFilterIndex) - 1};
}

// --- Page set-up: the system's dialog on the paper, orientation and margins.
// The DEVMODE's paper of each of kPreviewPapers.
constexpr short kPaperCodes[] = {DMPAPER_A4, DMPAPER_A5, DMPAPER_A3, DMPAPER_LETTER, DMPAPER_LEGAL};
static_assert(std::size(kPaperCodes) == std::size(kPreviewPapers));

bool PreviewWindow::EditPageSetup(PageSetup& setup) {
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
  const double short_side = std::min(setup.width_mm, setup.height_mm);
  const double long_side = std::max(setup.width_mm, setup.height_mm);
  if (auto* mode = static_cast<DEVMODEW*>(GlobalLock(dialog.hDevMode)); mode != nullptr) {
    mode->dmFields |= DM_ORIENTATION;
    mode->dmOrientation = setup.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    const int paper = KnownPaper(short_side, long_side);
    if (paper >= 0) {
      mode->dmFields = (mode->dmFields | DM_PAPERSIZE) & ~(DM_PAPERWIDTH | DM_PAPERLENGTH);
      mode->dmPaperSize = kPaperCodes[paper];
    } else {
      mode->dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
      mode->dmPaperSize = DMPAPER_USER;
      mode->dmPaperWidth = static_cast<short>(std::lround(short_side * 10));
      mode->dmPaperLength = static_cast<short>(std::lround(long_side * 10));
    }
    GlobalUnlock(dialog.hDevMode);
  }
  dialog.Flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
  dialog.rtMargin = RECT{static_cast<LONG>(std::lround(setup.margin_left * 100)),
                         static_cast<LONG>(std::lround(setup.margin_top * 100)),
                         static_cast<LONG>(std::lround(setup.margin_right * 100)),
                         static_cast<LONG>(std::lround(setup.margin_bottom * 100))};
  if (!PageSetupDlgW(&dialog)) {
    const DWORD error = CommDlgExtendedError();
    if (error != 0) throw Error("The page set-up dialog cannot open (error " + std::to_string(error) + ")");
    return false;
  }
  bool landscape = setup.landscape;
  if (auto* mode = static_cast<DEVMODEW*>(GlobalLock(dialog.hDevMode)); mode != nullptr) {
    if (mode->dmFields & DM_ORIENTATION) landscape = mode->dmOrientation == DMORIENT_LANDSCAPE;
    GlobalUnlock(dialog.hDevMode);
  }
  const double a = dialog.ptPaperSize.x / 100.0, b = dialog.ptPaperSize.y / 100.0;
  if (a > 0 && b > 0) {
    setup.width_mm = landscape ? std::max(a, b) : std::min(a, b);
    setup.height_mm = landscape ? std::min(a, b) : std::max(a, b);
  } else {
    setup.width_mm = landscape ? long_side : short_side;
    setup.height_mm = landscape ? short_side : long_side;
  }
  // The dialog's size comes from the driver's points (A4 as 595 x 842 pt, 209.9 x 297 mm).
  ExactPaperSize(&setup.width_mm, &setup.height_mm);
  setup.landscape = landscape;
  setup.margin_left = dialog.rtMargin.left / 100.0;
  setup.margin_top = dialog.rtMargin.top / 100.0;
  setup.margin_right = dialog.rtMargin.right / 100.0;
  setup.margin_bottom = dialog.rtMargin.bottom / 100.0;
  return true;
}

}  // namespace

// Returns when the preview has closed. The window object lives on this stack frame, so its
// destructor also tidies up when Run throws.
void RunPreviewWindow(PreviewModel& model, const PreviewOptions& options, const PreviewHooks* hooks) {
  PreviewWindow window(model, options, hooks);
  window.Run();
}

}  // namespace tolmreports::platform
