// The preview window and the progress window of the Windows build, under Wine on the
// virtual display, driven as a clerk drives them: keys and clicks through xdotool, the
// screen read with xwd. The windows run on the test's thread, over a window of the test's
// own that stands for the host's; a second thread drives them. Screenshots go to
// screenshots/ beside the test program, to be looked at. The user's registry key that the
// preview keeps its settings in is a test key of each test's own (HKEY_CURRENT_USER
// overridden for the process). Skipped without the services.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "desktop/windows/wine_desktop_util.h"
#include "engine/preparation.h"
#include "engine/sample_sales.h"
#include "platform/desktop.h"
#include "platform/preview_layout.h"
#include "platform/preview_window.h"
#include "platform/windows/page_surface.h"
#include "render/desktop_device.h"
#include "render/report_file.h"
#include "tolmreports.h"

namespace tolmreports {
namespace {

using namespace tolmreports::winetest;
using namespace std::chrono_literals;

// The window tests hand this list to the request and to the window's options. One name can stand
// for several tool bar buttons: `pbNavigator` alone yields the four arrow buttons, and "Fechar"
// appears even when no name asks for it.
const std::vector<std::string> kAllButtons = {"pbPrint",   "pbLoad",    "pbSave",      "pbExport", "pbZoom",
                                              "pbFind",    "pbOutline", "pbPageSetup", "pbTools",  "pbEdit",
                                              "pbNavigator", "pbExportQuick"};

bool IsWhite(std::uint32_t p) { return (p >> 16 & 0xFF) >= 250 && (p >> 8 & 0xFF) >= 250 && (p & 0xFF) >= 250; }
bool IsDesk(std::uint32_t p) { return p == 0x808085; }
bool IsDark(std::uint32_t p) { return (p >> 16 & 0xFF) < 100 && (p >> 8 & 0xFF) < 100 && (p & 0xFF) < 100; }
// The find hit's yellow, over white or over a band's grey.
bool IsHighlight(std::uint32_t p) { return (p >> 16 & 0xFF) > 150 && (p >> 8 & 0xFF) > 120 && (p & 0xFF) < 60; }
// The find's other hits: pale yellow on white.
bool IsOtherHit(std::uint32_t p) {
  return (p >> 16 & 0xFF) >= 250 && (p >> 8 & 0xFF) >= 228 && (p >> 8 & 0xFF) <= 248 && (p & 0xFF) >= 110 && (p & 0xFF) <= 160;
}

// Binary mode keeps the runtime from translating line ends. A file that cannot be opened gives an
// empty string, so a check of its first bytes fails instead of throwing.
std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The model of a prepared report, with what the window asks of it counted; printing is
// only recorded (the print dialog has tests of its own).
class RecordingModel final : public platform::PreviewModel {
 public:
  explicit RecordingModel(render::PreparedReportModel& model) : model_(model) {}
  std::string title() const override { return model_.title(); }
  int page_count() const override { return model_.page_count(); }
  void PageSize(int page, double* width, double* height) const override { model_.PageSize(page, width, height); }
  void DrawPage(platform::PageSurface& surface, int page) override {
    ++draws;
    model_.DrawPage(surface, page);
  }
  std::optional<platform::PageArea> Find(std::string_view text, const std::optional<platform::PageArea>& from,
                                         platform::SearchDirection direction) override {
    return model_.Find(text, from, direction);
  }
  std::vector<platform::PageArea> HitsOnPage(std::string_view text, int page) override { return model_.HitsOnPage(text, page); }
  int HitCountOnPage(std::string_view text, int page) override { return model_.HitCountOnPage(text, page); }
  std::vector<platform::OutlineItem> Outline() const override { return model_.Outline(); }
  platform::PrintOutcome Print(int current_page) override {
    printed.push_back(current_page);
    return {true, "Financeiro", {}, model_.page_count(), 1};
  }
  void Save(const std::filesystem::path& file) override { model_.Save(file); }
  void Open(const std::filesystem::path& file) override { model_.Open(file); }
  void ExportPdf(const std::filesystem::path& file) override { model_.ExportPdf(file); }
  void ExportPng(const std::filesystem::path& file, int page) override { model_.ExportPng(file, page); }
  std::optional<platform::PageSetup> CurrentPageSetup() const override { return model_.CurrentPageSetup(); }
  platform::PageSetupOutcome ApplyPageSetup(const platform::PageSetup& setup,
                                            const std::function<bool(const platform::PageCut&)>& go_on) override {
    return model_.ApplyPageSetup(setup, go_on);
  }

  // Atomic because the driver reads it while the window is still drawing.
  std::atomic<int> draws{0};
  std::vector<int> printed;  // read once the window is gone

 private:
  render::PreparedReportModel& model_;
};

// A top-level window of the test's own, shown and active: the host's window that the
// preview is modal over.
class HostWindow {
 public:
  // The window belongs to the thread that builds it, here the test's thread, which also runs the
  // preview. Ownership, activation and the message queue are therefore shared between the two.
  HostWindow() {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    // The window has no behaviour of its own; the re-entry test swaps this procedure for one that
    // answers a timer.
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    // Windows takes a system colour in place of a brush as its index plus one, so that index 0 is
    // not mistaken for no brush.
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    cls.lpszClassName = kClass;
    RegisterClassExW(&cls);
    hwnd_ = CreateWindowExW(0, kClass, L"Hospital", WS_OVERLAPPEDWINDOW, 40, 40, 500, 300, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    SetActiveWindow(hwnd_);
    // Works off the messages that showing and activating produced, so that the host stands
    // finished before a preview opens over it.
    Pump();
  }
  ~HostWindow() {
    // The window goes before its class: a class cannot be unregistered while a window of it
    // exists, and the next test registers the same name again.
    DestroyWindow(hwnd_);
    UnregisterClassW(kClass, GetModuleHandleW(nullptr));
  }
  HWND hwnd() const { return hwnd_; }
  // Empties the queue and returns without waiting for further messages.
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

 private:
  static constexpr wchar_t kClass[] = L"TolmReportsTestHost";
  HWND hwnd_ = nullptr;
};

class PreviewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ServicesFolder().empty() || std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "no virtual display and CUPS scheduler: run scripts/ci/services.sh start and source its env";
    }
    wchar_t own[MAX_PATH];
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    shots_ = std::filesystem::path(own).parent_path() / "screenshots";
    std::filesystem::create_directories(shots_);
    files_ = ServicesPath("preview-files-windows");
    std::filesystem::remove_all(files_);
    std::filesystem::create_directories(files_);
    fonts_ = platform::NewFontService();
    report_ = engine::testing::SampleSalesReport();
    prepared_ = engine::PrepareReport(*report_, *fonts_, engine::RegionalSettings::PtBr());
    request_.entry_point = "PrintProbe";
    request_.title = "Vendas";
    request_.preview_buttons = kAllButtons;
    options_.buttons = kAllButtons;
    options_.quick_export_folder = files_;
    // HKEY_CURRENT_USER is a fresh key of the test's own while it runs, with the user's
    // printers (the default one that the page set-up starts from) and Wine's own settings.
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestUserKey);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestUserKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &test_user_, nullptr),
              ERROR_SUCCESS);
    for (const wchar_t* kept : {L"Software\\Microsoft\\Windows NT\\CurrentVersion", L"Software\\Wine", L"Printers"}) {
      HKEY from = nullptr, to = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, kept, 0, KEY_READ, &from) != ERROR_SUCCESS) continue;
      if (RegCreateKeyExW(test_user_, kept, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &to, nullptr) == ERROR_SUCCESS) {
        RegCopyTreeW(from, nullptr, to);
        RegCloseKey(to);
      }
      RegCloseKey(from);
    }
    ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, test_user_), ERROR_SUCCESS);
  }
  void TearDown() override {
    if (test_user_ == nullptr) return;
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(test_user_);
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestUserKey);
  }
  static constexpr wchar_t kTestUserKey[] = L"Software\\TOLM\\tolmreports-tests\\User";
  // A string value of the preview's settings, or "(none)".
  static std::wstring Setting(const wchar_t* name) {
    wchar_t value[512] = L"";
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\TOLM\\tolmreports\\Preview", name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
      return L"(none)";
    }
    return value;
  }

  // Runs the preview on this thread while `drive` runs on a second one; a window that a
  // failed step left open is closed, so that the test ends.
  void Drive(platform::PreviewModel& model, const std::function<void(HWND)>& drive,
             const platform::PreviewHooks* hooks = nullptr) {
    // The preview call blocks until its window closes, so it stays on this thread, which owns the
    // host window, and the steps run beside it.
    RunWhileDriving([&] { platform::RunPreviewWindow(model, options_, hooks); },
                    [&] {
                      // Looked up by the start of the title, since the page number and the zoom
                      // that follow change during a test.
                      const HWND window = WaitForOwnWindow(L"Vendas - p\u00e1gina");
                      if (window == nullptr) {
                        ADD_FAILURE() << "no preview window";
                      } else {
                        // Keys go to whichever window has the focus, so the preview must be in
                        // front before the first step.
                        Activate(window);
                        drive(window);
                      }
                    },
                    [&](int tick) {
                      // Ticks 0 to 19 leave the window alone. From tick 20 on, each tick asks
                      // again, so a preview that was blocked by its own dialog gets another
                      // request after the dialog has gone.
                      if (tick >= 20) CloseEveryWindowButTheHost();
                    });
  }

  void CloseEveryWindowButTheHost() {
    // EnumWindows goes through the top-level windows of the whole desktop, hence the process
    // check. The callback cannot capture anything, so the host's handle travels in the LPARAM.
    EnumWindows(
        [](HWND hwnd, LPARAM host) WINAPI -> BOOL {
          DWORD process = 0;
          GetWindowThreadProcessId(hwnd, &process);
          // The host is spared because its default procedure answers WM_CLOSE by destroying the
          // window, and the fixture still needs it.
          if (process == GetCurrentProcessId() && hwnd != reinterpret_cast<HWND>(host) && IsWindowVisible(hwnd)) {
            // Posted, not sent: the caller does not wait for a window that may be busy or showing
            // a dialog.
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
          }
          // TRUE carries the enumeration on to the next window.
          return TRUE;
        },
        reinterpret_cast<LPARAM>(host_.hwnd()));
  }

  // The screen once the window has drawn: taken until the pages stand on it.
  Screenshot Shot(const std::string& name) {
    std::this_thread::sleep_for(250ms);
    Screenshot shot = TakeScreenshot();
    shot.SavePng(shots_ / (name + ".png"));
    return shot;
  }
  // The widest run of white pixels on a row of the screen: the page's width, and where it
  // ends on the right.
  struct Span {
    int width = 0, right = -1;
  };
  static Span PageSpan(const Screenshot& shot) {
    Span widest;
    for (int y = 0; y < shot.height; ++y) {
      int run = 0;
      for (int x = 0; x < shot.width; ++x) {
        run = IsWhite(shot.At(x, y)) ? run + 1 : 0;
        if (run > widest.width) widest = Span{run, x};
      }
    }
    return widest;
  }
  // The text of the status bar.
  // The first row from `y` down where the column `x` shows the grey desk, or -1.
  static int DeskRowBelow(const Screenshot& shot, int x, int y) {
    for (; y < shot.height; ++y) {
      if (IsDesk(shot.At(x, y))) return y;
    }
    return -1;
  }
  // What the column `x` shows just above the status bar (the window's light grey at the
  // bottom, and its edge): the desk, or a horizontal scroll bar.
  static std::uint32_t AboveTheStatusBar(const Screenshot& shot, int x) {
    auto light = [](std::uint32_t p) { return (p >> 16 & 0xFF) > 225 && (p >> 8 & 0xFF) > 225 && (p & 0xFF) > 225; };
    int y = shot.height - 1;
    while (y > 0 && light(shot.At(x, y))) --y;
    return shot.At(x, std::max(0, y - 3));
  }
  // Whether a dialog stands centred over the window (within a few pixels).
  static bool CentredOver(HWND dialog, HWND window) {
    RECT box{}, over{};
    GetWindowRect(dialog, &box);
    GetWindowRect(window, &over);
    return std::abs((box.left + box.right) - (over.left + over.right)) <= 8 &&
           std::abs((box.top + box.bottom) - (over.top + over.bottom)) <= 8;
  }
  static std::wstring StatusText(HWND window) {
    wchar_t text[256] = L"";
    SendMessageW(ChildOfClass(window, STATUSCLASSNAMEW), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    return text;
  }

  // The buttons of the preview's tool bar: each one's label and its middle on the screen.
  struct Button {
    std::wstring label;
    POINT middle;
  };
  static std::vector<Button> ToolBarButtons(HWND window) {
    // The tool bar is a direct child of the preview. Positions are read afresh at each call, so
    // they match the bar as it stands.
    HWND toolbar = FindWindowExW(window, nullptr, TOOLBARCLASSNAMEW, nullptr);
    std::vector<Button> buttons;
    const int count = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      TBBUTTON button{};
      SendMessageW(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
      // Separators take up an index but are not buttons, so `i` can run ahead of the size of the
      // result.
      if (button.fsStyle & BTNS_SEP) continue;
      wchar_t label[128] = L"";
      // This message wants the button's command id, while TB_GETBUTTON and TB_GETITEMRECT want its
      // index.
      SendMessageW(toolbar, TB_GETBUTTONTEXTW, button.idCommand, reinterpret_cast<LPARAM>(label));
      RECT rect{};
      SendMessageW(toolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&rect));
      POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
      // The rectangle is relative to the tool bar, but clicks are given in screen coordinates.
      ClientToScreen(toolbar, &middle);
      buttons.push_back(Button{label, middle});
    }
    return buttons;
  }
  static POINT ButtonMiddle(HWND window, const std::wstring& label) {
    for (const Button& button : ToolBarButtons(window)) {
      // The whole label must match, so L"-" finds only the button with exactly that label.
      if (button.label == label) return button.middle;
    }
    // A missing button is recorded as a failure and the steps go on, with a click at the corner of
    // the screen that leaves the later checks to fail as well.
    ADD_FAILURE() << "no button " << WideToUtf8(label);
    return POINT{0, 0};
  }
  static std::string WideToUtf8(const std::wstring& text) {
    // One UTF-16 unit needs at most three bytes in UTF-8. The six units of "página" get 19 bytes,
    // of which 7 are used, and the resize cuts the rest. The extra byte keeps the buffer from
    // being empty when the text is.
    std::string out(text.size() * 3 + 1, '\0');
    out.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                                            out.data(), static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
  }

  // The first control of the class `cls` among the children of `window` (not their own).
  static HWND ChildOfClass(HWND window, const wchar_t* cls) {
    // Carries the search into the callback and the result out of it; `found` stays null when no
    // child matches.
    struct Search {
      HWND parent;
      const wchar_t* cls;
      HWND found = nullptr;
    } search{window, cls};
    // Hidden children are found as well, so the tests ask separately whether a control is visible.
    EnumChildWindows(
        window,
        [](HWND hwnd, LPARAM data) WINAPI -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          wchar_t name[64] = L"";
          GetClassNameW(hwnd, name, 64);
          // EnumChildWindows also visits the children of children. The parent check keeps the find
          // bar's Edit apart from the page number's Edit, which sits inside the tool bar.
          if (GetParent(hwnd) != s->parent || _wcsicmp(name, s->cls) != 0) return TRUE;
          s->found = hwnd;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  // Types a path into the file dialog titled `title` and confirms it.
  static void ChooseInFileDialog(const std::wstring& title, const std::filesystem::path& file) {
    HWND dialog = WaitForOwnWindow(title, TitleMatch::kExact);
    // A failed ASSERT leaves only this helper; the steps of the calling test go on without a
    // dialog.
    ASSERT_NE(dialog, nullptr) << "no dialog " << WideToUtf8(title);
    Activate(dialog);
    Keys("End shift+Home");  // the name it suggests, selected
    Type(file.string());
    Keys("Return");
    // The steps that follow type into the preview, so the dialog must be gone first.
    EXPECT_TRUE(WaitForWindowGone(dialog)) << WideToUtf8(title);
  }

  // The dialog (a window of the system's dialog class) that `owner` owns, waiting for it.
  static HWND WaitForDialogOf(HWND owner, std::chrono::milliseconds timeout = 5s) {
    struct Search {
      HWND owner;
      HWND found = nullptr;
    } search{owner};
    // Enumerates again at each poll until a dialog turns up. On a timeout the result is null,
    // which callers have to check.
    WaitUntil(
        [&] {
          EnumWindows(
              [](HWND hwnd, LPARAM data) WINAPI -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                wchar_t name[16] = L"";
                GetClassNameW(hwnd, name, 16);
                // #32770 is the class of the system's dialogs, message boxes included. The owner
                // check leaves out dialogs of other windows. A longer class name is cut to 15
                // characters and cannot compare equal.
                if (GetWindow(hwnd, GW_OWNER) != s->owner || !IsWindowVisible(hwnd) || std::wcscmp(name, L"#32770") != 0) {
                  return TRUE;
                }
                s->found = hwnd;
                return FALSE;
              },
              reinterpret_cast<LPARAM>(&search));
          return search.found != nullptr;
        },
        timeout);
    return search.found;
  }
  // The texts of the static controls of a dialog (a message box's message).
  static std::wstring StaticTexts(HWND dialog) {
    // Walks the direct children and ends each text with a line break, so a caller can search the
    // message without knowing which control holds it.
    std::wstring texts;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t name[16] = L"";
      GetClassNameW(child, name, 16);
      if (_wcsicmp(name, L"Static") == 0) texts += WindowText(child) + L"\n";
    }
    return texts;
  }

  HostWindow host_;
  HKEY test_user_ = nullptr;
  std::filesystem::path shots_, files_;
  std::unique_ptr<platform::FontService> fonts_;
  std::unique_ptr<engine::Report> report_;
  engine::PreparedReport prepared_;
  render::OutputRequest request_;
  platform::PreviewOptions options_;
};

TEST_F(PreviewWindowTest, OpensMaximisedOverItsDisabledOwnerAndZoomsAndPagesByItsKeys) {
  render::PreparedReportModel prepared(prepared_, request_, *fonts_, nullptr);
  RecordingModel model(prepared);
  Drive(model, [&](HWND window) {
    EXPECT_FALSE(IsWindowEnabled(host_.hwnd())) << "the owner takes input while the preview is open";
    EXPECT_EQ(GetWindow(window, GW_OWNER), host_.hwnd());
    RECT work{}, frame{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The window manager maximises it a moment after it is shown.
    EXPECT_TRUE(WaitUntil([&] {
      GetWindowRect(window, &frame);
      return IsZoomed(window) && frame.right - frame.left >= work.right - work.left;
    }));
    EXPECT_LE(frame.left, work.left + 8);
    EXPECT_GE(frame.right, work.right - 8);
    EXPECT_GE(frame.bottom - frame.top, work.bottom - work.top - 40);
    EXPECT_EQ(WindowText(window), L"Vendas - p\u00e1gina 1 de 3 - 100%");

    // Page 1: a white page on the grey desk, with dark text on it.
    const Screenshot first = Shot("preview-windows-1-opened");
    const Span page = PageSpan(first);
    EXPECT_GT(page.width, 300);
    EXPECT_GT(first.Count(0, first.height / 2, first.width, first.height / 2 + 1, IsDesk), 100);
    const int page_left = page.right - page.width + 1;
    EXPECT_GT(first.Count(page_left, 45, page.right, 300, IsDark), 500) << "no text on page 1";
    EXPECT_GT(model.draws.load(), 0);
    EXPECT_TRUE(IsDesk(AboveTheStatusBar(first, 5))) << "a horizontal scroll bar, though the page fits";

    // Zoom: in, out, whole page, page width, 100 %.
    Keys("ctrl+plus");
    EXPECT_EQ(WaitForTitle(window, L"125%"), L"Vendas - p\u00e1gina 1 de 3 - 125%");
    EXPECT_NEAR(PageSpan(Shot("preview-windows-2-zoom-125")).width, page.width * 1.25, page.width * 0.05);
    Keys("ctrl+minus");
    EXPECT_EQ(WaitForTitle(window, L"- 100%"), L"Vendas - p\u00e1gina 1 de 3 - 100%");
    Keys("ctrl+1");
    const std::wstring whole = WaitForTitle(window, L"- 1", 1s);
    EXPECT_EQ(whole.find(L"100%"), std::wstring::npos) << WideToUtf8(whole);
    Keys("ctrl+2");
    std::this_thread::sleep_for(200ms);
    EXPECT_NE(WindowText(window), whole);
    Shot("preview-windows-3-page-width");
    Keys("ctrl+0");
    EXPECT_EQ(WaitForTitle(window, L"- 100%"), L"Vendas - p\u00e1gina 1 de 3 - 100%");
    // At 400 % the pages are wider than the view: the horizontal scroll bar is there.
    Keys("ctrl+plus ctrl+plus ctrl+plus ctrl+plus ctrl+plus");
    EXPECT_NE(WaitForTitle(window, L"400%").find(L"- 400%"), std::wstring::npos);
    std::this_thread::sleep_for(200ms);  // the bars are drawn a moment after the view stands
    EXPECT_FALSE(IsDesk(AboveTheStatusBar(Shot("preview-windows-3b-zoom-400"), 5)));
    // Back at 100 %, where the three pages stand in one row, the current page is the one
    // that the zoom kept at the view's centre.
    Keys("ctrl+0");
    EXPECT_NE(WaitForTitle(window, L"- 100%").find(L"- 100%"), std::wstring::npos);

    // The navigator's keys.
    Keys("End");
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 3"), L"Vendas - p\u00e1gina 3 de 3 - 100%");
    Keys("Prior");
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 2"), L"Vendas - p\u00e1gina 2 de 3 - 100%");
    Keys("Home");
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 1"), L"Vendas - p\u00e1gina 1 de 3 - 100%");

    // Ctrl+wheel zooms about the pointer: from 200 % (a page to a row, the desk taller than
    // the view), 100 pixels above page 1's lower edge, the edge goes 50 pixels down at
    // 300 % (to the page's top, it would go 240).
    {
      Keys("ctrl+plus ctrl+plus ctrl+plus Home");
      EXPECT_NE(WaitForTitle(window, L"200%").find(L"- 200%"), std::wstring::npos);
      const int x = first.width / 2;
      const int edge = DeskRowBelow(Shot("preview-windows-2c-before-wheel"), x, first.height / 4);
      ASSERT_GT(edge, 0);
      RunUnix("/usr/bin/xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(edge - 100) +
              " keydown ctrl click 4 keyup ctrl");
      EXPECT_EQ(WaitForTitle(window, L"300%"), L"Vendas - p\u00e1gina 1 de 3 - 300%");
      EXPECT_NEAR(DeskRowBelow(Shot("preview-windows-2d-wheel-300"), x, edge - 100), edge + 50, 2);
      Keys("ctrl+0");
      EXPECT_EQ(WaitForTitle(window, L"- 100%"), L"Vendas - p\u00e1gina 1 de 3 - 100%");
      Keys("Home");
    }
    // Dragging the page moves it with the pointer: 100 pixels up (at 200 %, where the
    // pages are taller than the view).
    {
      Keys("ctrl+plus ctrl+plus ctrl+plus Home");
      EXPECT_NE(WaitForTitle(window, L"200%").find(L"- 200%"), std::wstring::npos);
      const int x = first.width / 2;
      const int edge = DeskRowBelow(Shot("preview-windows-2e-before-drag"), x, first.height / 4);
      ASSERT_GT(edge, 0);
      RunUnix("/usr/bin/xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(edge - 50) +
              " mousedown 1 mousemove --sync " + std::to_string(x) + " " + std::to_string(edge - 150) + " mouseup 1");
      EXPECT_NEAR(DeskRowBelow(Shot("preview-windows-2f-dragged"), x, edge - 150), edge - 100, 2);
      Keys("ctrl+0 Home");
      EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 1 de 3 - 100%"), L"Vendas - p\u00e1gina 1 de 3 - 100%");
    }
    Keys("Next");
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 2"), L"Vendas - p\u00e1gina 2 de 3 - 100%");

    Keys("Escape");
    EXPECT_TRUE(WaitForWindowGone(window));
  });
  EXPECT_TRUE(IsWindowEnabled(host_.hwnd())) << "the owner was left disabled";
  EXPECT_EQ(GetActiveWindow(), host_.hwnd());
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"TolmReportsPreview", &cls));
}


TEST_F(PreviewWindowTest, ToolBarHoldsTheLayoutsButtonsInOrderAndEachClickDoesItsJob) {
  render::PreparedReportModel prepared(prepared_, request_, *fonts_, nullptr);
  RecordingModel model(prepared);
  Drive(model, [&](HWND window) {
    std::vector<std::wstring> labels;
    for (const Button& button : ToolBarButtons(window)) labels.push_back(button.label);
    const std::vector<std::wstring> expected = {
        L"Imprimir", L"Abrir", L"Salvar", L"Exportar", L"PDF", L"-", L"+", L"100%", L"P\u00e1gina inteira", L"Largura",
        L"Localizar", L"Grupos", L"Miniaturas", L"P\u00e1gina", L"\u00ab", L"\u2039", L"\u203a", L"\u00bb", L"Fechar"};
    EXPECT_EQ(labels, expected);

    struct Case {
      const wchar_t* button;
      const wchar_t* title;  // what the title says after the click
    };
    const Case kCases[] = {
        {L"\u203a", L"p\u00e1gina 2 de 3 - 100%"}, {L"\u00bb", L"p\u00e1gina 3 de 3 - 100%"},
        {L"\u2039", L"p\u00e1gina 2 de 3 - 100%"}, {L"\u00ab", L"p\u00e1gina 1 de 3 - 100%"},
        {L"+", L"p\u00e1gina 1 de 3 - 125%"},      {L"-", L"p\u00e1gina 1 de 3 - 100%"},
        {L"Largura", L"p\u00e1gina 1 de 3 - 3"},   {L"100%", L"p\u00e1gina 1 de 3 - 100%"},
        {L"P\u00e1gina inteira", L"p\u00e1gina 1 de 3 - 2"},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(WideToUtf8(c.button));
      Click(ButtonMiddle(window, c.button));
      const std::wstring title = WaitForTitle(window, c.title);
      EXPECT_NE(title.find(c.title), std::wstring::npos) << WideToUtf8(title);
    }
    Click(ButtonMiddle(window, L"100%"));

    // The navigator's page number.
    HWND page_number = ChildOfClass(FindWindowExW(window, nullptr, TOOLBARCLASSNAMEW, nullptr), L"Edit");
    ASSERT_NE(page_number, nullptr);
    RECT rect{};
    GetWindowRect(page_number, &rect);
    Click(POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    Keys("End shift+Home");
    Type("3");
    Keys("Return");
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 3"), L"Vendas - p\u00e1gina 3 de 3 - 100%");

    Click(ButtonMiddle(window, L"Imprimir"));
    EXPECT_TRUE(WaitUntil([&] { return StatusText(window) == L"Impresso em 'Financeiro': 3 p\u00e1ginas"; }))
        << WideToUtf8(StatusText(window));
    Click(ButtonMiddle(window, L"Localizar"));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(ChildOfClass(window, L"Edit")); })) << "no find bar";
    Click(ButtonMiddle(window, L"Grupos"));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(ChildOfClass(window, WC_TREEVIEWW)); })) << "no outline";
    Shot("preview-windows-4-find-bar-and-outline");
    Click(ButtonMiddle(window, L"Fechar"));
    EXPECT_TRUE(WaitForWindowGone(window));
  });
  EXPECT_EQ(model.printed, std::vector<int>{2});
}

TEST_F(PreviewWindowTest, WithoutTheirButtonsTheShortcutsDoNothing) {
  options_.buttons = {"pbNavigator"};
  render::PreparedReportModel prepared(prepared_, request_, *fonts_, nullptr);
  RecordingModel model(prepared);
  Drive(model, [&](HWND window) {
    std::vector<std::wstring> labels;
    for (const Button& button : ToolBarButtons(window)) labels.push_back(button.label);
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"Miniaturas", L"\u00ab", L"\u2039", L"\u203a", L"\u00bb", L"Fechar"}));
    Keys("ctrl+p ctrl+plus ctrl+f F9");
    Keys("End");  // the navigator's keys work
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 3"), L"Vendas - p\u00e1gina 3 de 3 - 100%");
    EXPECT_FALSE(IsWindowVisible(ChildOfClass(window, L"Edit")));
    EXPECT_FALSE(IsWindowVisible(ChildOfClass(window, WC_TREEVIEWW)));
    Keys("Escape");
    EXPECT_TRUE(WaitForWindowGone(window));
  });
  EXPECT_TRUE(model.printed.empty());
}

// The thumbnails' panel: F4 opens it left of the pages with a small page for each, the
// current one framed; a click leads to its page, whose frame on the desk (two pages to a
// row beside the panel at 100 %) and in the panel follows; Escape in the panel closes it,
// then the window.
TEST_F(PreviewWindowTest, TheThumbnailsShowTheSmallPagesAndLeadToTheOneClicked) {
  render::PreparedReportModel prepared(prepared_, request_, *fonts_, nullptr);
  RecordingModel model(prepared);
  Drive(model, [&](HWND window) {
    auto is_mark = [](std::uint32_t p) { return p == 0x3373E6; };
    Keys("F4");
    HWND panel = ChildOfClass(window, L"TolmReportsPreviewThumbnails");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(panel) != FALSE; })) << "no thumbnails";
    const Screenshot shown = Shot("preview-windows-thumbnails-1-shown");
    RECT area{};
    GetWindowRect(panel, &area);
    // The small page of page `page` (from 0) on the screen, where the window's layout of
    // the same pages puts it.
    platform::PreviewLayout layout;
    layout.Layout(model, 1, true, 1000);
    auto thumbnail = [&](int page) {
      const double top = area.top + platform::thumbnails::SlotTop(layout, page);
      return RECT{area.left, static_cast<LONG>(top), static_cast<LONG>(area.left + platform::thumbnails::kPanelWidth),
                  static_cast<LONG>(top + layout.thumbnail_box_height() + 4)};
    };
    auto count = [](const Screenshot& shot, RECT r, auto test) { return shot.Count(r.left, r.top, r.right, r.bottom, test); };
    for (int page = 0; page < 3; ++page) {
      EXPECT_GT(count(shown, thumbnail(page), IsWhite), 120 * 40) << "no small page " << page + 1;
      EXPECT_GT(count(shown, thumbnail(page), IsDark), 20) << "small page " << page + 1 << " is blank";
    }
    EXPECT_GT(count(shown, thumbnail(0), is_mark), 100);
    EXPECT_EQ(count(shown, thumbnail(2), is_mark), 0);

    const RECT third = thumbnail(2);
    Click(POINT{(third.left + third.right) / 2, third.bottom - 40});
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 3"), L"Vendas - p\u00e1gina 3 de 3 - 100%");
    const Screenshot clicked = Shot("preview-windows-thumbnails-2-page-3");
    EXPECT_EQ(count(clicked, thumbnail(0), is_mark), 0);
    EXPECT_GT(count(clicked, thumbnail(2), is_mark), 100);
    // On the desk the frame is page 3's, in the second row.
    const int desk_left = area.right + 2;
    EXPECT_GT(clicked.Count(desk_left, clicked.height / 2 - 100, clicked.width, clicked.height, is_mark), 100);
    EXPECT_EQ(clicked.Count(desk_left, 0, clicked.width, 90, is_mark), 0);

    Keys("Escape");  // the panel, which has the focus, closes; the window stays
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(panel); })) << "the panel stayed";
    EXPECT_TRUE(IsWindowVisible(window));
    Keys("Escape");
    EXPECT_TRUE(WaitForWindowGone(window));
  });
}

TEST_F(PreviewWindowTest, FindHighlightsTheHitOnItsPageAndTheOutlineLeadsToAGroup) {
  render::PreparedReportModel prepared(prepared_, request_, *fonts_, nullptr);
  RecordingModel model(prepared);
  Drive(model, [&](HWND window) {
    EXPECT_EQ(Shot("preview-windows-5-before-find").Count(0, 0, 1280, 800, IsHighlight), 0);
    Keys("ctrl+f");
    HWND find = ChildOfClass(window, L"Edit");
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(find); }));
    Type("pedro");  // searched as typed, after a pause
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 2"), L"Vendas - p\u00e1gina 2 de 3 - 100%");
    // "Pedro" stands twice on page 2 and once on page 3: the count is of every page's.
    EXPECT_TRUE(WaitUntil([&] { return StatusText(window) == L"Encontrado na p\u00e1gina 2 (1 de 3)"; }))
        << WideToUtf8(StatusText(window));
    GUITHREADINFO focus{};
    focus.cbSize = sizeof focus;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &focus);
    EXPECT_EQ(focus.hwndFocus, find) << "the focus left the find box";
    // The hit found strong yellow, the page's other hit pale.
    const Screenshot found = Shot("preview-windows-6-found");
    EXPECT_GT(found.Count(0, 0, found.width, found.height, IsHighlight), 100);
    EXPECT_GT(found.Count(0, 0, found.width, found.height, IsOtherHit), 100);
    Keys("F3");  // the next hit, on the same page
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 2"), L"Vendas - p\u00e1gina 2 de 3 - 100%");
    EXPECT_TRUE(WaitUntil([&] { return StatusText(window) == L"Encontrado na p\u00e1gina 2 (2 de 3)"; }))
        << WideToUtf8(StatusText(window));
    Keys("ctrl+a");  // the edit control's text selected, to be typed over
    Type("nowhere");
    Keys("shift+F3");
    EXPECT_TRUE(WaitUntil([&] { return StatusText(window) == L"Texto n\u00e3o encontrado: nowhere"; }))
        << WideToUtf8(StatusText(window));
    Keys("ctrl+a");
    Type("pedro");
    Keys("Return");  // the hit marked again
    EXPECT_TRUE(WaitUntil([&] { return StatusText(window) == L"Encontrado na p\u00e1gina 2 (1 de 3)"; }));
    Keys("Escape");  // the find bar closes with its hit's mark, the window stays
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(find); }));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(Shot("preview-windows-6b-find-closed").Count(0, 0, found.width, found.height, IsHighlight), 0);

    // The outline: the tree of groups opens beside the pages, which move right. North (A,
    // B), South (B): the fourth group leads to page 2, by keys and by a click.
    Keys("Home");
    const int right_before = PageSpan(Shot("preview-windows-7-before-outline")).right;
    Keys("F9");
    HWND tree = ChildOfClass(window, WC_TREEVIEWW);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(tree); }));
    EXPECT_EQ(TreeView_GetCount(tree), 5u);
    EXPECT_GT(PageSpan(Shot("preview-windows-8-outline")).right, right_before + 50);
    Keys("Down Down Down Return");
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 2"), L"Vendas - p\u00e1gina 2 de 3 - 100%");
    Click(ButtonMiddle(window, L"\u00ab"));  // Home would move in the tree, which has the focus
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 1"), L"Vendas - p\u00e1gina 1 de 3 - 100%");
    HTREEITEM south = TreeView_GetNextSibling(tree, TreeView_GetRoot(tree));
    RECT item{};
    ASSERT_TRUE(TreeView_GetItemRect(tree, south, &item, TRUE));
    POINT middle{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ClientToScreen(tree, &middle);
    Click(middle);
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 2"), L"Vendas - p\u00e1gina 2 de 3 - 100%");
    Keys("F9");
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(tree); }));
    // Escape in the outline closes the outline, not the window; from the pages, the window.
    Keys("F9");
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(tree); }));
    Keys("Escape");
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(tree); }));
    EXPECT_TRUE(IsWindow(window));
    Keys("Escape");
    EXPECT_TRUE(WaitForWindowGone(window));
  });
}

// The zoom and the outline that a preview closed with (here by the title bar's close) are
// those the next one opens with, and the file dialogs open in the last folder chosen; all
// of it in the user's registry key.
TEST_F(PreviewWindowTest, TheNextPreviewOpensAsTheLastClosed) {
  render::PreparedReportModel prepared(prepared_, request_, *fonts_, nullptr);
  RecordingModel model(prepared);
  Drive(model, [&](HWND window) {
    Keys("ctrl+plus");
    EXPECT_EQ(WaitForTitle(window, L"125%"), L"Vendas - p\u00e1gina 1 de 3 - 125%");
    Keys("F9");
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(ChildOfClass(window, WC_TREEVIEWW)); }));
    Keys("ctrl+e");
    ChooseInFileDialog(L"Exportar", files_ / "export.pdf");
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitForWindowGone(window));
  });
  EXPECT_EQ(Setting(L"zoom"), L"125");
  EXPECT_EQ(Setting(L"outline"), L"1");
  EXPECT_EQ(std::filesystem::path(Setting(L"folder")), files_);

  options_.zoom_percent = 100;
  Drive(model, [&](HWND window) {
    EXPECT_EQ(WindowText(window), L"Vendas - p\u00e1gina 1 de 3 - 125%");
    EXPECT_TRUE(IsWindowVisible(ChildOfClass(window, WC_TREEVIEWW)));
    Shot("preview-windows-settings-next");
    Keys("Next");  // the pages have the focus
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 2"), L"Vendas - p\u00e1gina 2 de 3 - 125%");
    Keys("ctrl+s");
    ChooseInFileDialog(L"Salvar relat\u00f3rio", "again.tolmrep");  // in the last folder
    Keys("Escape");
    EXPECT_TRUE(WaitForWindowGone(window));
  });
  EXPECT_TRUE(std::filesystem::exists(files_ / "again.tolmrep"));
}

TEST_F(PreviewWindowTest, FilesAreSavedOpenedAndExportedThroughTheSystemsDialogs) {
  // The sample's pages and one more, saved by the Linux build.
  std::string linux_saved = "Z:" TOLMREPORTS_SOURCE_DIR "/tests/render/fixtures/saved_on_linux.tolmrep";
  std::replace(linux_saved.begin(), linux_saved.end(), '/', '\\');
  std::ofstream(files_ / "damaged.tolmrep", std::ios::binary) << "TOLMREP\x01 not a saved report";
  render::PreparedReportModel prepared(prepared_, request_, *fonts_, nullptr);
  RecordingModel model(prepared);
  Drive(model, [&](HWND window) {
    Keys("ctrl+s");
    ChooseInFileDialog(L"Salvar relat\u00f3rio", files_ / "saved");  // the extension is added
    Keys("ctrl+e");
    ChooseInFileDialog(L"Exportar", files_ / "export.pdf");
    Keys("ctrl+shift+e");
    Keys("ctrl+shift+e");
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(files_ / "Vendas (2).pdf"); }));

    // A report saved by the Linux build opens here: its four pages replace the three.
    Keys("ctrl+o");
    ChooseInFileDialog(L"Abrir relat\u00f3rio", linux_saved);
    EXPECT_EQ(WaitForTitle(window, L"de 4 "), L"Vendas - p\u00e1gina 1 de 4 - 100%");
    Shot("preview-windows-9-opened-linux-file");

    // A damaged file: its error in a message box, and the window stays as it was.
    Keys("ctrl+o");
    ChooseInFileDialog(L"Abrir relat\u00f3rio", files_ / "damaged.tolmrep");
    HWND box = WaitForDialogOf(window);
    ASSERT_NE(box, nullptr) << "no message box";
    EXPECT_TRUE(WaitUntil([&] { return CentredOver(box, window); })) << "not centred over the preview";
    EXPECT_EQ(WindowText(box), L"Visualiza\u00e7\u00e3o");
    EXPECT_NE(StaticTexts(box).find(L"damaged.tolmrep"), std::wstring::npos) << WideToUtf8(StaticTexts(box));
    Activate(box);
    Keys("Return");
    EXPECT_TRUE(WaitForWindowGone(box));
    EXPECT_EQ(WindowText(window), L"Vendas - p\u00e1gina 1 de 4 - 100%");
    Activate(window);
    Keys("Escape");
    EXPECT_TRUE(WaitForWindowGone(window));
  });
  const engine::PreparedReport saved = render::LoadReport(files_ / "saved.tolmrep", *fonts_);
  EXPECT_EQ(engine::DumpPreparedReport(saved, fonts_.get()), engine::DumpPreparedReport(prepared_, fonts_.get()));
  for (const char* pdf : {"export.pdf", "Vendas.pdf", "Vendas (2).pdf"}) {
    SCOPED_TRACE(pdf);
    EXPECT_EQ(Contents(files_ / pdf).rfind("%PDF-", 0), 0u);
  }
}

TEST_F(PreviewWindowTest, PrintAndPageSetUpReachTheModelWithTheirChoices) {
  int preparations = 0;
  std::optional<platform::PageSetup> applied;
  // A4 across, as the accounts reports have it.
  request_.page_setup = platform::PageSetup{297, 210, true, 10, 12, 10, 12};
  request_.prepare_again = [&](const platform::PageSetup& setup) -> std::unique_ptr<engine::PageSource> {
    ++preparations;
    applied = setup;
    return std::make_unique<engine::ReportPages>(engine::PrepareReport(*report_, *fonts_, engine::RegionalSettings::PtBr()));
  };
  render::PreparedReportModel prepared(prepared_, request_, *fonts_, nullptr);
  RecordingModel model(prepared);
  Drive(model, [&](HWND window) {
    Keys("ctrl+p");
    Keys("End");
    Keys("ctrl+p");
    // Cancelled, then confirmed as it opened: the report is prepared anew once.
    Keys("ctrl+u");
    HWND dialog = WaitForDialogOf(window);
    ASSERT_NE(dialog, nullptr) << "no page set-up dialog";
    EXPECT_TRUE(WaitUntil([&] { return CentredOver(dialog, window); })) << "not centred over the preview";
    Activate(dialog);
    Keys("Escape");
    EXPECT_TRUE(WaitForWindowGone(dialog));
    Keys("ctrl+u");
    dialog = WaitForDialogOf(window);
    ASSERT_NE(dialog, nullptr) << "no page set-up dialog";
    Activate(dialog);
    Keys("Return");
    EXPECT_TRUE(WaitForWindowGone(dialog));
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 1"), L"Vendas - p\u00e1gina 1 de 3 - 100%");
    Keys("Escape");
    EXPECT_TRUE(WaitForWindowGone(window));
  });
  EXPECT_EQ(model.printed, (std::vector<int>{0, 2}));
  EXPECT_EQ(preparations, 1);
  ASSERT_TRUE(applied.has_value());
  // A4 exactly, not the dialog's 296.9 x 209.9 mm of the driver's points.
  EXPECT_EQ(applied->width_mm, 297);
  EXPECT_EQ(applied->height_mm, 210);
  EXPECT_TRUE(applied->landscape);
  EXPECT_NEAR(applied->margin_top, 12, 0.5);
  EXPECT_NEAR(applied->margin_left, 10, 0.5);
}

// Wider margins than the report was made for cut off its rows' right: a message box over the
// preview says so, and its Cancel keeps the pages shown, its OK takes the new ones.
TEST_F(PreviewWindowTest, APageSetUpThatCutsTheReportOffAsksBeforeItsPagesReplaceThoseShown) {
  request_.page_setup = platform::PageSetup{101.6, 63.5, true, 0, 0, 0, 0};
  request_.prepare_again = [&](const platform::PageSetup&) -> std::unique_ptr<engine::PageSource> {
    for (const auto& page : report_->pages()) page->margin_right = 40;
    return std::make_unique<engine::ReportPages>(engine::PrepareReport(*report_, *fonts_, engine::RegionalSettings::PtBr()));
  };
  render::PreparedReportModel prepared(prepared_, request_, *fonts_, nullptr);
  RecordingModel model(prepared);
  Drive(model, [&](HWND window) {
    for (const bool go_on : {false, true}) {
      Keys("ctrl+u");
      HWND dialog = WaitForDialogOf(window);
      ASSERT_NE(dialog, nullptr) << "no page set-up dialog";
      Activate(dialog);
      Keys("Return");
      EXPECT_TRUE(WaitForWindowGone(dialog));
      HWND box = WaitForDialogOf(window);
      ASSERT_NE(box, nullptr) << "no question about what the pages cut off";
      EXPECT_TRUE(WaitUntil([&] { return CentredOver(box, window); })) << "not centred over the preview";
      EXPECT_EQ(WindowText(box), L"O relat\u00f3rio n\u00e3o cabe na p\u00e1gina");
      EXPECT_NE(StaticTexts(box).find(L"Largura cortada: 40 mm"), std::wstring::npos) << WideToUtf8(StaticTexts(box));
      Activate(box);
      if (go_on) {
        PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
      } else {
        Keys("Escape");
      }
      EXPECT_TRUE(WaitForWindowGone(box));
      const std::wstring status = go_on ? L"P\u00e1gina configurada: 3 p\u00e1ginas" : L"A configura\u00e7\u00e3o da p\u00e1gina n\u00e3o mudou";
      EXPECT_TRUE(WaitUntil([&] { return StatusText(window) == status; })) << WideToUtf8(StatusText(window));
    }
    Keys("Escape");
    EXPECT_TRUE(WaitForWindowGone(window));
  });
  EXPECT_NEAR(prepared.pages().cut_off().width_mm, 40, 0.01);  // the new pages, once the clerk went on
}

TEST_F(PreviewWindowTest, EachWayOfClosingEndsTheRunAndGivesTheOwnerBack) {
  struct Case {
    const char* way;
    std::function<void(HWND)> close;
  };
  // Covers a posted message and two key presses. Each of them must also enable the host again and
  // make it active.
  const Case kCases[] = {
      {"WM_CLOSE", [](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }},
      {"Escape", [](HWND) { Keys("Escape"); }},
      {"alt+F4", [](HWND) { Keys("alt+F4"); }},
  };
  render::PreparedReportModel prepared(prepared_, request_, *fonts_, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.way);
    // New for each case, while the prepared report beneath it is shared, so the same report must
    // open three times in a row.
    RecordingModel model(prepared);
    Drive(model, [&](HWND window) {
      EXPECT_FALSE(IsWindowEnabled(host_.hwnd()));
      c.close(window);
      EXPECT_TRUE(WaitForWindowGone(window));
    });
    EXPECT_TRUE(IsWindowEnabled(host_.hwnd()));
    EXPECT_EQ(GetActiveWindow(), host_.hwnd());
  }
}

// Needs no second thread: the hooks steer the window from within and close it, so RunPreviewWindow
// returns by itself.
TEST_F(PreviewWindowTest, HooksSeeTheWindowShownAndEachPageDrawnAndDriveIt) {
  render::PreparedReportModel model(prepared_, request_, *fonts_, nullptr);
  std::vector<int> drawn;
  bool shown = false;
  platform::PreviewHooks hooks;
  hooks.shown = [&](platform::PreviewControl& control) {
    shown = true;
    EXPECT_EQ(control.current_page(), 0);
    control.GoToPage(2);
    // The jump must take effect within the call, before anything is drawn again.
    EXPECT_EQ(control.current_page(), 2);
  };
  hooks.drawn = [&](platform::PreviewControl& control, int page) {
    drawn.push_back(page);
    // This ends the run, so the test finishes only if the jump really brings page 3 onto the
    // screen.
    if (shown && page == 2) control.Close();
  };
  options_.zoom_percent = 300;  // page 3 out of view at first
  platform::RunPreviewWindow(model, options_, &hooks);
  EXPECT_TRUE(shown);
  ASSERT_FALSE(drawn.empty());
  // The first page is drawn first even though the `shown` hook jumps to the third.
  EXPECT_EQ(drawn.front(), 0);
  EXPECT_EQ(drawn.back(), 2);
  // With no time allowed this is a single look: the window must be gone when the call returns, not
  // shortly after.
  EXPECT_EQ(WaitForOwnWindow(L"Vendas - p\u00e1gina", TitleMatch::kPrefix, 0ms), nullptr);
  EXPECT_TRUE(IsWindowEnabled(host_.hwnd()));
}

// A model whose pages cannot be drawn (a font that cannot be made, say).
class BrokenModel final : public platform::PreviewModel {
 public:
  std::string title() const override { return "Vendas"; }
  int page_count() const override { return 2; }
  void PageSize(int, double* width, double* height) const override {
    *width = 400;
    *height = 300;
  }
  void DrawPage(platform::PageSurface&, int) override { throw Error("the font 'Arial' cannot be made"); }
  std::optional<platform::PageArea> Find(std::string_view, const std::optional<platform::PageArea>&,
                                         platform::SearchDirection) override {
    return std::nullopt;
  }
  std::vector<platform::PageArea> HitsOnPage(std::string_view, int) override { return {}; }
  int HitCountOnPage(std::string_view, int) override { return 0; }
  std::vector<platform::OutlineItem> Outline() const override { return {}; }
  platform::PrintOutcome Print(int) override { return {}; }
  void Save(const std::filesystem::path&) override {}
  void Open(const std::filesystem::path&) override {}
  void ExportPdf(const std::filesystem::path&) override {}
  void ExportPng(const std::filesystem::path&, int) override {}
  std::optional<platform::PageSetup> CurrentPageSetup() const override { return std::nullopt; }
  platform::PageSetupOutcome ApplyPageSetup(const platform::PageSetup&,
                                            const std::function<bool(const platform::PageCut&)>&) override {
    return platform::PageSetupOutcome::kKept;
  }
};

TEST_F(PreviewWindowTest, AnErrorWhileDrawingEndsThePreviewAndIsThrownOnceTheWindowIsGone) {
  BrokenModel model;
  try {
    platform::RunPreviewWindow(model, options_);
    // Reached only when the preview returns normally.
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "the font 'Arial' cannot be made");
  }
  EXPECT_EQ(WaitForOwnWindow(L"Vendas - p\u00e1gina", TitleMatch::kPrefix, 0ms), nullptr);
  EXPECT_TRUE(IsWindowEnabled(host_.hwnd()));
}

TEST_F(PreviewWindowTest, AQuitMeantForTheHostClosesThePreviewAndReachesTheHostsLoop) {
  render::PreparedReportModel model(prepared_, request_, *fonts_, nullptr);
  platform::PreviewHooks hooks;
  // Posts the quit on the thread that runs the preview, where the preview's own loop meets it
  // first. The 7 lets it be recognised later.
  hooks.shown = [](platform::PreviewControl&) { PostQuitMessage(7); };
  platform::RunPreviewWindow(model, options_, &hooks);
  MSG msg{};
  // Taking the message out also keeps it from ending the message loop of a later test on this
  // thread.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit was eaten";
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_TRUE(IsWindowEnabled(host_.hwnd()));
}

// Drive does not fit here, as no single call blocks until the window closes: the test's thread
// calls Update again and again and learns of the cancelling from its result, while the driver
// watches the window and presses the key.
TEST_F(PreviewWindowTest, TheProgressWindowShowsTheStepOverItsDisabledOwnerAndCancels) {
  std::atomic<bool> done{false};
  std::thread driver([&] {
    HWND window = WaitForOwnWindow(L"Preparando: Vendas", TitleMatch::kExact);
    if (window == nullptr) {
      ADD_FAILURE() << "no progress window";
      // Without a driver nobody cancels, so the loop below runs to its time limit and then fails
      // as well.
      return;
    }
    EXPECT_FALSE(IsWindowEnabled(host_.hwnd()));
    HWND text = ChildOfClass(window, L"Static");
    EXPECT_TRUE(WaitUntil([&] { return WindowText(text) == L"P\u00e1gina 1 de 4"; })) << WideToUtf8(WindowText(text));
    HWND bar = ChildOfClass(window, PROGRESS_CLASSW);
    // The second kind of update, with a share of -1, must turn the bar into one that runs without
    // a measure.
    EXPECT_TRUE(WaitUntil([&] { return (GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE) != 0; })) << "no marquee";
    Activate(window);
    Shot("progress-window-windows");
    Keys("alt+c");
    EXPECT_TRUE(WaitForWindowGone(window));
    done = true;
  });
  {
    std::unique_ptr<platform::ProgressWindow> progress = platform::NewProgressWindow("Preparando: Vendas");
    bool going = true;
    // An upper limit, so that a cancel that does not arrive ends in a failure and not in an
    // endless loop.
    const auto end = std::chrono::steady_clock::now() + 10s;
    for (int i = 0; going && std::chrono::steady_clock::now() < end; ++i) {
      // The first twenty rounds, about 400 ms, show a known share of a quarter; after that the
      // total is unknown and -1 is passed. A false result means cancelled and ends the loop.
      going = i < 20 ? progress->Update("P\u00e1gina 1 de 4", 0.25) : progress->Update("Contando as p\u00e1ginas: 9", -1);
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(going) << "not cancelled";
  }
  // Joined after the inner block has destroyed the progress window, because the driver waits for
  // that window to go.
  driver.join();
  EXPECT_TRUE(IsWindowEnabled(host_.hwnd()));
  // Shows that the driver came to its last step and did not give up early.
  EXPECT_TRUE(done);
}


// While a run's preview is open its message loop serves the host's windows too; an entry
// point called from one of them (here from a timer of the host's window) is refused at once
// with the run's error, and the first run goes on.
std::string reentry_error;
// Takes the place of the host's procedure during the run. The timer keeps firing until the preview
// exists; the first tick that finds it makes the nested call and then closes the preview. The
// outcome goes into a global, since a window procedure has no captures.
LRESULT CALLBACK ReentrantHost(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER) {
    // No waiting here: this runs on the thread that must also serve the preview, so a tick that
    // comes too early just leaves the work to the next one.
    HWND preview = WaitForOwnWindow(L"Contas a Receber - p\u00e1gina", TitleMatch::kPrefix, 0ms);
    if (preview != nullptr) {
      // Stopped before the nested call, so that the call is made only once.
      KillTimer(hwnd, wparam);
      try {
        PrintRecibo();
        // Cannot match the expected message, so a call that goes through fails the test.
        reentry_error = "no error";
      } catch (const Error& e) {
        // Caught here because an exception must not pass through the system's call of a window
        // procedure.
        reentry_error = e.what();
      }
      // Ends the outer run, which would otherwise wait for someone to close its preview.
      PostMessageW(preview, WM_CLOSE, 0, 0);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

TEST_F(PreviewWindowTest, AnEntryPointCalledFromTheHostsWindowDuringAPreviewIsRefused) {
  if (!platform::HasDisplay()) {
    GTEST_SKIP() << "the Windows desktop reports no display (platform::HasDisplay), so a run opens no preview";
  }
  std::string examples = "Z:" TOLMREPORTS_SOURCE_DIR "/examples/contas_receber";
  std::replace(examples.begin(), examples.end(), '/', '\\');
  // A new copy for each run, so that the run works on a folder of its own and not on the example
  // itself.
  const std::filesystem::path folder = ServicesPath("reentry-folder");
  std::filesystem::remove_all(folder);
  std::filesystem::copy(examples, folder);
  setenv("TOLMREPORTS_FOLDER", folder.string().c_str(), 1);
  // With this variable set, the run would not be sure to open the real window that the timer looks
  // for.
  unsetenv("TOLMREPORTS_OUTPUT");
  reentry_error.clear();
  // The old procedure is kept and put back after the run, so the host is an ordinary window again
  // when it is destroyed.
  const LONG_PTR procedure = SetWindowLongPtrW(host_.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ReentrantHost));
  // The timer belongs to the host's window, and the preview's message loop delivers its ticks.
  // Being disabled does not keep a window from receiving them.
  SetTimer(host_.hwnd(), 1, 100, nullptr);
  // Returns only after the timer's handler has closed the preview.
  PrintContasReceber();
  SetWindowLongPtrW(host_.hwnd(), GWLP_WNDPROC, procedure);
  unsetenv("TOLMREPORTS_FOLDER");
  // Compares the start of the message only; what follows the closing bracket is left open.
  EXPECT_EQ(reentry_error.rfind("PrintRecibo: the run of PrintContasReceber is still in progress in this process "
                                "(called again from inside it)", 0),
            0u)
      << reentry_error;
  EXPECT_FALSE(std::filesystem::exists(folder / "report.json"));
  EXPECT_TRUE(IsWindowEnabled(host_.hwnd()));
}

}  // namespace
}  // namespace tolmreports
