// The preview window and the progress window of the Windows build, under Wine on the
// virtual display, driven as a clerk drives them: keys and clicks through xdotool, the
// screen read with xwd. The windows run on the test's thread, over a window of the test's
// own that stands for the host's; a second thread drives them. Screenshots go to
// screenshots/ beside the test program, to be looked at. Skipped without the services.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "desktop/windows/wine_desktop_util.h"
#include "engine/preparation.h"
#include "engine/sample_sales.h"
#include "platform/desktop.h"
#include "platform/preview_window.h"
#include "render/desktop_device.h"
#include "render/report_file.h"

namespace tolmreports {
namespace {

using namespace tolmreports::winetest;
using namespace std::chrono_literals;

const std::vector<std::string> kAllButtons = {"pbPrint",   "pbLoad",    "pbSave",      "pbExport", "pbZoom",
                                              "pbFind",    "pbOutline", "pbPageSetup", "pbTools",  "pbEdit",
                                              "pbNavigator", "pbExportQuick"};

bool IsWhite(std::uint32_t p) { return (p >> 16 & 0xFF) >= 250 && (p >> 8 & 0xFF) >= 250 && (p & 0xFF) >= 250; }
bool IsDesk(std::uint32_t p) { return p == 0x808085; }
bool IsHighlight(std::uint32_t p) { return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 150 && (p & 0xFF) < 80; }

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
  std::vector<platform::OutlineItem> Outline() const override { return model_.Outline(); }
  void Print(int current_page) override { printed.push_back(current_page); }
  void Save(const std::filesystem::path& file) override { model_.Save(file); }
  void Open(const std::filesystem::path& file) override { model_.Open(file); }
  void ExportPdf(const std::filesystem::path& file) override { model_.ExportPdf(file); }
  void ExportPng(const std::filesystem::path& file, int page) override { model_.ExportPng(file, page); }
  std::optional<platform::PageSetup> CurrentPageSetup() const override { return model_.CurrentPageSetup(); }
  void ApplyPageSetup(const platform::PageSetup& setup) override { model_.ApplyPageSetup(setup); }

  std::atomic<int> draws{0};
  std::vector<int> printed;  // read once the window is gone

 private:
  render::PreparedReportModel& model_;
};

// A top-level window of the test's own, shown and active: the host's window that the
// preview is modal over.
class HostWindow {
 public:
  HostWindow() {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    cls.lpszClassName = kClass;
    RegisterClassExW(&cls);
    hwnd_ = CreateWindowExW(0, kClass, L"Hospital", WS_OVERLAPPEDWINDOW, 40, 40, 500, 300, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    SetActiveWindow(hwnd_);
    Pump();
  }
  ~HostWindow() {
    DestroyWindow(hwnd_);
    UnregisterClassW(kClass, GetModuleHandleW(nullptr));
  }
  HWND hwnd() const { return hwnd_; }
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
  }

  // Runs the preview on this thread while `drive` runs on a second one; a window that a
  // failed step left open is closed, so that the test ends.
  void Drive(platform::PreviewModel& model, const std::function<void(HWND)>& drive,
             const platform::PreviewHooks* hooks = nullptr) {
    std::atomic<bool> returned{false};
    std::thread driver([&] {
      const HWND window = WaitForOwnWindow(L"Vendas - p\u00e1gina");
      if (window == nullptr) {
        ADD_FAILURE() << "no preview window";
      } else {
        Activate(window);
        drive(window);
      }
      for (int i = 0; i < 100 && !returned; ++i) {
        if (i >= 20) CloseEveryWindowButTheHost();
        std::this_thread::sleep_for(100ms);
      }
    });
    try {
      platform::RunPreviewWindow(model, options_, hooks);
    } catch (...) {
      returned = true;
      driver.join();
      throw;
    }
    returned = true;
    driver.join();
  }

  void CloseEveryWindowButTheHost() {
    EnumWindows(
        [](HWND hwnd, LPARAM host) WINAPI -> BOOL {
          DWORD process = 0;
          GetWindowThreadProcessId(hwnd, &process);
          if (process == GetCurrentProcessId() && hwnd != reinterpret_cast<HWND>(host) && IsWindowVisible(hwnd)) {
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
          }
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
  // The longest run of white pixels on the screen's row `y`: the width of the page there.
  static int WhiteWidth(const Screenshot& shot, int y) {
    int longest = 0, run = 0;
    for (int x = 0; x < shot.width; ++x) {
      run = IsWhite(shot.At(x, y)) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    return longest;
  }
  static int RightmostWhite(const Screenshot& shot, int y) {
    for (int x = shot.width - 1; x >= 0; --x) {
      if (IsWhite(shot.At(x, y))) return x;
    }
    return -1;
  }

  // The buttons of the preview's tool bar: each one's label and its middle on the screen.
  struct Button {
    std::wstring label;
    POINT middle;
  };
  static std::vector<Button> ToolBarButtons(HWND window) {
    HWND toolbar = FindWindowExW(window, nullptr, TOOLBARCLASSNAMEW, nullptr);
    std::vector<Button> buttons;
    const int count = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      TBBUTTON button{};
      SendMessageW(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
      if (button.fsStyle & BTNS_SEP) continue;
      wchar_t label[128] = L"";
      SendMessageW(toolbar, TB_GETBUTTONTEXTW, button.idCommand, reinterpret_cast<LPARAM>(label));
      RECT rect{};
      SendMessageW(toolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&rect));
      POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
      ClientToScreen(toolbar, &middle);
      buttons.push_back(Button{label, middle});
    }
    return buttons;
  }
  static POINT ButtonMiddle(HWND window, const std::wstring& label) {
    for (const Button& button : ToolBarButtons(window)) {
      if (button.label == label) return button.middle;
    }
    ADD_FAILURE() << "no button " << WideToUtf8(label);
    return POINT{0, 0};
  }
  static std::string WideToUtf8(const std::wstring& text) {
    std::string out(text.size() * 3 + 1, '\0');
    out.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                                            out.data(), static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
  }

  // A child control of `window` of the class `cls` (the first one).
  static HWND ChildOfClass(HWND window, const wchar_t* cls) {
    struct Search {
      const wchar_t* cls;
      HWND found = nullptr;
    } search{cls};
    EnumChildWindows(
        window,
        [](HWND hwnd, LPARAM data) WINAPI -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          wchar_t name[64] = L"";
          GetClassNameW(hwnd, name, 64);
          if (_wcsicmp(name, s->cls) != 0) return TRUE;
          s->found = hwnd;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  // Types a path into the file dialog titled `title` and confirms it.
  static void ChooseInFileDialog(const std::wstring& title, const std::filesystem::path& file) {
    HWND dialog = WaitForOwnWindow(title, TitleMatch::kExact);
    ASSERT_NE(dialog, nullptr) << "no dialog " << WideToUtf8(title);
    Activate(dialog);
    Keys("ctrl+a");
    Type(file.string());
    Keys("Return");
    EXPECT_TRUE(WaitForWindowGone(dialog)) << WideToUtf8(title);
  }

  HostWindow host_;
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

    // Page 1: a white page on the grey desk.
    const Screenshot first = Shot("preview-windows-1-opened");
    const int row = first.height / 2;
    const int page_width = WhiteWidth(first, row);
    EXPECT_GT(page_width, 300);
    EXPECT_GT(first.Count(0, row, first.width, row + 1, IsDesk), 100);
    EXPECT_GT(model.draws.load(), 0);

    // Zoom: in, out, whole page, page width, 100 %.
    Keys("ctrl+plus");
    EXPECT_EQ(WaitForTitle(window, L"125%"), L"Vendas - p\u00e1gina 1 de 3 - 125%");
    EXPECT_NEAR(WhiteWidth(Shot("preview-windows-2-zoom-125"), row), page_width * 1.25, page_width * 0.05);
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

    // The navigator's keys.
    Keys("End");
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 3"), L"Vendas - p\u00e1gina 3 de 3 - 100%");
    Keys("Prior");
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 2"), L"Vendas - p\u00e1gina 2 de 3 - 100%");
    Keys("Home");
    EXPECT_EQ(WaitForTitle(window, L"p\u00e1gina 1"), L"Vendas - p\u00e1gina 1 de 3 - 100%");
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

}  // namespace
}  // namespace tolmreports
