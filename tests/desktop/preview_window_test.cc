// The real windows on the virtual display of scripts/ci/services.sh, driven with xdotool as
// a clerk drives them: the preview window with each of its buttons (through their keys) and
// what its status bar says, the settings it keeps for the next preview, the print dialog
// confirmed and cancelled, the message of a machine without printers, and the progress
// window cancelled. A second thread presses the keys while the windows run on the test's
// thread. Screenshots go to the services folder's screenshots/, to be looked at. Each test
// keeps the user's settings in a folder of its own. Skipped when the services are not
// running.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "engine/sample_sales.h"
#include "engine/preparation.h"
#include "platform/desktop.h"
#include "render/desktop_device.h"
#include "render/report_file.h"
#include "x11_test_util.h"

namespace tolmreports::render {
namespace {

using namespace tolmreports::x11test;
using namespace std::chrono_literals;

const std::vector<std::string> kAllButtons = {"pbPrint",   "pbLoad",    "pbSave",      "pbExport", "pbZoom",
                                              "pbFind",    "pbOutline", "pbPageSetup", "pbTools",  "pbEdit",
                                              "pbNavigator", "pbExportQuick"};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ServicesFolder().empty() || std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "no virtual display and CUPS scheduler: run scripts/ci/services.sh start and source its env";
    }
    ASSERT_TRUE(platform::HasDisplay());
    // The settings that the preview keeps, this test's own.
    config_ = ServicesFolder() / "config" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(config_);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    shots_ = ServicesFolder() / "screenshots";
    std::filesystem::create_directories(shots_);
    fonts_ = platform::NewFontService();
    report_ = engine::testing::SampleSalesReport();
    prepared_ = engine::PrepareReport(*report_, *fonts_, engine::RegionalSettings::PtBr());
    request_.entry_point = "PrintProbe";
    request_.title = "Vendas";
    request_.printer = "Recepcao";
    request_.preview_buttons = kAllButtons;
  }

  // Runs `drive` on a second thread while `show` runs the windows here; `drive` may only
  // use xdotool, xwd and the files.
  void Drive(const std::function<void()>& show, const std::function<void()>& drive) {
    std::atomic<bool> shown_returned{false};
    std::thread driver([&] {
      drive();
      // A window left open by a failed step is closed, so that the test ends.
      for (int i = 0; i < 50 && !shown_returned; ++i) {
        if (i > 20) Keys("Escape");
        std::this_thread::sleep_for(100ms);
      }
    });
    try {
      show();
    } catch (...) {
      shown_returned = true;
      driver.join();
      throw;
    }
    shown_returned = true;
    driver.join();
  }

  // The print dialog once it is up with the preselected printer chosen; empty (a failure
  // noted) when it did not come.
  static std::string WaitForPrintDialog() {
    const std::string dialog = WaitForWindow("^Imprimir$");
    if (dialog.empty()) {
      ADD_FAILURE() << "no print dialog";
      return dialog;
    }
    // GTK lists the printers of CUPS, then selects the preselected one.
    EXPECT_TRUE(WaitForPixels(IsSelection, 2000)) << "no printer selected";
    return dialog;
  }

  // The preview's file dialogs open in `folder`, as if the last one had been there, so that
  // names are typed without a path: GTK's chooser then lists, and guesses the types of, that
  // folder's few files only, never those of /tmp as a typed path completes. (GLib 2.74's
  // guess of a name of two types, "x.py", can read the MIME database it has just dropped
  // for a newer one, and that kills the process.)
  void FileDialogsOpenIn(const std::filesystem::path& folder) {
    std::filesystem::create_directories(config_ / "tolmreports");
    std::ofstream(config_ / "tolmreports" / "preview.ini") << "[Preview]\nfolder=" << folder.string() << "\n";
  }

  Screenshot Shot(const std::string& name) {
    std::this_thread::sleep_for(300ms);  // the frame drawn
    Screenshot shot = TakeScreenshot();
    shot.Save(shots_ / (name + ".png"));
    return shot;
  }

  static bool IsDesk(std::uint32_t p) {
    return ((p >> 16) & 0xFF) >= 124 && ((p >> 16) & 0xFF) <= 131 && (p & 0xFF) >= 129 && (p & 0xFF) <= 136;
  }
  // The blue frame that marks the current page.
  static bool IsMark(std::uint32_t p) {
    return ((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) > 90 && ((p >> 8) & 0xFF) < 140 && (p & 0xFF) > 200;
  }
  // The pages that the screen's row `y` crosses, from the left: on the desk (right of the
  // panels), the runs of more than 20 pixels of neither the desk nor the current page's
  // frame that hold white; where each begins and how wide it is (with its shadow's 3
  // pixels).
  struct PageSpan {
    int left, width;
  };
  static std::vector<PageSpan> PagesOnRow(const Screenshot& shot, int y) {
    std::vector<PageSpan> pages;
    int x = 0;
    while (x < shot.width && !IsDesk(shot.At(x, y))) ++x;
    for (; x < shot.width; ++x) {
      if (IsDesk(shot.At(x, y)) || IsMark(shot.At(x, y))) continue;
      const int left = x;
      bool white = false;
      for (; x < shot.width && !IsDesk(shot.At(x, y)) && !IsMark(shot.At(x, y)); ++x) white = white || IsWhite(shot.At(x, y));
      if (white && x - left > 20) pages.push_back({left, x - left});
    }
    return pages;
  }
  // The width of the first page on the row, 0 without one.
  static int PageWidth(const Screenshot& shot, int y) {
    const std::vector<PageSpan> pages = PagesOnRow(shot, y);
    return pages.empty() ? 0 : pages.front().width;
  }
  // The first row from `y` down where the column `x` shows the grey desk.
  static int DeskRowBelow(const Screenshot& shot, int x, int y) {
    for (; y < shot.height; ++y) {
      if (IsDesk(shot.At(x, y))) return y;
    }
    return -1;
  }
  // What the column `x` shows just above the status bar (the window's light grey at the
  // bottom, and its edge): the desk, or a horizontal scroll bar.
  static std::uint32_t AboveTheStatusBar(const Screenshot& shot, int x) {
    auto light = [](std::uint32_t p) { return ((p >> 16) & 0xFF) > 225 && ((p >> 8) & 0xFF) > 225 && (p & 0xFF) > 225; };
    int y = shot.height - 1;
    while (y > 0 && light(shot.At(x, y))) --y;
    return shot.At(x, std::max(0, y - 3));
  }
  // The text of the preview's status bar, read on the windows' thread (where GTK runs) from
  // the driving thread; "(no answer)" when the windows' thread did not answer.
  static std::string StatusText() {
    struct Answer {
      std::mutex mutex;
      std::condition_variable done;
      std::optional<std::string> text;
    };
    auto answer = std::make_shared<Answer>();
    g_idle_add(+[](gpointer data) -> gboolean {
                 std::unique_ptr<std::shared_ptr<Answer>> asked(static_cast<std::shared_ptr<Answer>*>(data));
                 std::string text;
                 GList* windows = gtk_window_list_toplevels();
                 for (GList* w = windows; w != nullptr && text.empty(); w = w->next) {
                   if (GtkWidget* label = NamedLabel(GTK_WIDGET(w->data), "status")) text = gtk_label_get_text(GTK_LABEL(label));
                 }
                 g_list_free(windows);
                 std::lock_guard lock((*asked)->mutex);
                 (*asked)->text = text;
                 (*asked)->done.notify_all();
                 return G_SOURCE_REMOVE;
               },
               new std::shared_ptr<Answer>(answer));
    std::unique_lock lock(answer->mutex);
    answer->done.wait_for(lock, 5s, [&] { return answer->text.has_value(); });
    return answer->text.value_or("(no answer)");
  }
  static GtkWidget* NamedLabel(GtkWidget* widget, const char* name) {
    if (GTK_IS_LABEL(widget) && std::strcmp(gtk_widget_get_name(widget), name) == 0) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* c = children; c != nullptr && found == nullptr; c = c->next) found = NamedLabel(GTK_WIDGET(c->data), name);
    g_list_free(children);
    return found;
  }
  // Waits until the status bar says `expected`; returns what it says then.
  static std::string WaitForStatus(const std::string& expected) {
    std::string text;
    for (int i = 0; i < 50; ++i) {
      text = StatusText();
      if (text == expected) break;
      std::this_thread::sleep_for(100ms);
    }
    return text;
  }
  // The find's other hits: pale yellow.
  static bool IsOtherHit(std::uint32_t p) {
    return ((p >> 16) & 0xFF) >= 250 && ((p >> 8) & 0xFF) >= 228 && ((p >> 8) & 0xFF) <= 248 && (p & 0xFF) >= 110 &&
           (p & 0xFF) <= 160;
  }

  // The thumbnails' panel's grey, or the frame of its current page.
  static bool IsPanel(std::uint32_t p) { return p == 0x66666B || IsMark(p); }
  // The small pages that the screen's column `x` crosses from `y` down, as (top, bottom):
  // the runs of more than 30 pixels of neither the panel's darker grey nor the frame.
  static std::vector<std::pair<int, int>> ThumbnailsDown(const Screenshot& shot, int x, int y) {
    std::vector<std::pair<int, int>> runs;
    for (; y < shot.height; ++y) {
      if (IsPanel(shot.At(x, y))) continue;
      const int top = y;
      while (y < shot.height && !IsPanel(shot.At(x, y))) ++y;
      if (y - top > 30) runs.emplace_back(top, y);
    }
    return runs;
  }

  std::filesystem::path shots_, config_;
  std::unique_ptr<platform::FontService> fonts_;
  std::unique_ptr<engine::Report> report_;
  engine::PreparedReport prepared_;
  OutputRequest request_;
};

TEST_F(WindowTest, PreviewWindowOpensMaximisedAndEachButtonDoesItsJob) {
  const std::filesystem::path files = ServicesFolder() / "preview-files";
  std::filesystem::remove_all(files);
  std::filesystem::create_directories(files);
  setenv("TOLMREPORTS_QUICK_EXPORT", files.c_str(), 1);
  // A saved report of one page, for the open button.
  engine::PreparedReport one_page;
  one_page.pages.push_back(engine::PrepareReport(*report_, *fonts_, engine::RegionalSettings::PtBr()).pages[2]);
  SaveReport(one_page, *fonts_, files / "one.tolmrep");
  FileDialogsOpenIn(files);

  int preparations = 0;
  request_.prepare_again = [&](const platform::PageSetup& setup) -> std::unique_ptr<engine::PageSource> {
    ++preparations;
    for (const auto& page : report_->pages()) {
      page->paper_width = setup.width_mm;
      page->paper_height = setup.height_mm;
    }
    return std::make_unique<engine::ReportPages>(engine::PrepareReport(*report_, *fonts_, engine::RegionalSettings::PtBr()));
  };
  request_.page_setup = platform::PageSetup{report_->pages()[1]->paper_width, report_->pages()[1]->paper_height};
  const std::size_t jobs_before = CapturedJobs("Recepcao").size();
  DesktopDevice device(*fonts_);

  Drive([&] { device.Preview(prepared_, request_); }, [&] {
    const std::string window = WaitForWindow("^Vendas - página");
    ASSERT_FALSE(window.empty()) << "no preview window";
    Activate(window);
    const WindowGeometry geometry = GeometryOf(window);
    const Screenshot first = Shot("preview-1-opened");
    EXPECT_EQ(geometry.width, first.width) << "not maximised";
    EXPECT_GT(geometry.height, first.height - 60) << "not maximised";
    EXPECT_EQ(WindowName(window), "Vendas - página 1 de 3 - 100%");
    // Page 1 is drawn: a white page with dark text on it.
    // The row through the first row of pages, which at 100 % (pages 384 pixels wide) holds
    // the three side by side.
    const int row = first.height / 4;
    const int page_width = PageWidth(first, row);
    EXPECT_GT(page_width, 300);
    EXPECT_EQ(PagesOnRow(first, row).size(), 3u);
    EXPECT_GT(first.Count(0, 0, first.width, first.height, IsDark), 500);
    EXPECT_TRUE(IsDesk(AboveTheStatusBar(first, 5))) << "a horizontal scroll bar, though the page fits";

    // Zoom: in, 100 %, whole page, page width.
    Keys("ctrl+plus");
    EXPECT_EQ(WaitForTitle(window, "125%"), "Vendas - página 1 de 3 - 125%");
    const Screenshot zoomed = Shot("preview-2-zoom-125");
    EXPECT_NEAR(PageWidth(zoomed, row), page_width * 1.25, page_width * 0.05);
    EXPECT_EQ(PagesOnRow(zoomed, row).size(), 2u);
    Keys("ctrl+minus");
    EXPECT_NE(WaitForTitle(window, "- 100%").find("- 100%"), std::string::npos);
    Keys("ctrl+1");
    const std::string whole = WaitForTitleChange(window, "Vendas - página 1 de 3 - 100%");
    EXPECT_EQ(whole.find("100%"), std::string::npos) << whole;
    Keys("ctrl+2");
    EXPECT_NE(WaitForTitleChange(window, whole), whole);
    Shot("preview-2b-page-width");
    Keys("ctrl+0");
    EXPECT_NE(WaitForTitle(window, "- 100%").find("- 100%"), std::string::npos);
    // At 400 % the pages are wider than the view: the horizontal scroll bar is there.
    Keys("ctrl+plus ctrl+plus ctrl+plus ctrl+plus ctrl+plus");
    EXPECT_NE(WaitForTitle(window, "400%").find("400%"), std::string::npos);
    EXPECT_FALSE(IsDesk(AboveTheStatusBar(Shot("preview-2e-zoom-400"), 5)));
    Keys("ctrl+0");
    EXPECT_NE(WaitForTitle(window, "- 100%").find("- 100%"), std::string::npos);

    // Navigator.
    Keys("End");
    EXPECT_EQ(WaitForTitle(window, "página 3"), "Vendas - página 3 de 3 - 100%");
    Keys("Page_Up");
    EXPECT_EQ(WaitForTitle(window, "página 2"), "Vendas - página 2 de 3 - 100%");
    Keys("Home");
    EXPECT_EQ(WaitForTitle(window, "página 1"), "Vendas - página 1 de 3 - 100%");

    // Ctrl+wheel zooms about the pointer: from 200 % (a page to a row, the desk taller than
    // the view), 100 pixels above page 1's lower edge, the edge goes 50 pixels down at
    // 300 % (to the page's top, it would go 240).
    {
      Keys("ctrl+plus ctrl+plus ctrl+plus Home");
      EXPECT_NE(WaitForTitle(window, "200%").find("- 200%"), std::string::npos);
      const int x = first.width / 2;
      const Screenshot before = Shot("preview-2c-before-wheel");
      EXPECT_EQ(PagesOnRow(before, row).size(), 1u);
      const int edge = DeskRowBelow(before, x, first.height / 4);
      ASSERT_GT(edge, 0);
      x11test::Run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(edge - 100) +
          " keydown ctrl click 4 keyup ctrl");
      EXPECT_EQ(WaitForTitle(window, "300%"), "Vendas - página 1 de 3 - 300%");
      EXPECT_NEAR(DeskRowBelow(Shot("preview-2d-wheel-300"), x, edge - 100), edge + 50, 2);
      Keys("ctrl+0");
      EXPECT_NE(WaitForTitle(window, "- 100%").find("- 100%"), std::string::npos);
      Keys("Home");
    }
    // Dragging the page moves it with the pointer: 100 pixels up (at 200 %, where the
    // pages are taller than the view).
    {
      Keys("ctrl+plus ctrl+plus ctrl+plus Home");
      EXPECT_NE(WaitForTitle(window, "200%").find("- 200%"), std::string::npos);
      const int x = first.width / 2;
      const int edge = DeskRowBelow(Shot("preview-2g-before-drag"), x, first.height / 4);
      ASSERT_GT(edge, 0);
      x11test::Run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(edge - 50) + " mousedown 1 mousemove --sync " +
                   std::to_string(x) + " " + std::to_string(edge - 150) + " mouseup 1");
      EXPECT_NEAR(DeskRowBelow(Shot("preview-2h-dragged"), x, edge - 150), edge - 100, 2);
      Keys("ctrl+0 Home");
      EXPECT_NE(WaitForTitle(window, "- 100%").find("- 100%"), std::string::npos);
    }

    // Find, as one types: after a pause the first hit ("Pedro" twice on page 2, once on
    // page 3) is highlighted and scrolled into view, the others marked paler.
    EXPECT_EQ(Shot("preview-3-before-find").Count(0, 0, first.width, first.height, IsHighlight), 0);
    Keys("ctrl+f");
    Type("pedro");
    EXPECT_EQ(WaitForTitle(window, "página 2"), "Vendas - página 2 de 3 - 100%");
    EXPECT_EQ(WaitForStatus("Encontrado na página 2 (1 de 3)"), "Encontrado na página 2 (1 de 3)");
    const Screenshot found = Shot("preview-4-found");
    EXPECT_GT(found.Count(0, 0, found.width, found.height, IsHighlight), 100);
    EXPECT_GT(found.Count(0, 0, found.width, found.height, IsOtherHit), 100);
    Keys("Return");  // the next hit, the same page's other
    EXPECT_EQ(WaitForStatus("Encontrado na página 2 (2 de 3)"), "Encontrado na página 2 (2 de 3)");
    Keys("ctrl+a");
    Type("nowhere");
    EXPECT_EQ(WaitForStatus("Texto não encontrado: nowhere"), "Texto não encontrado: nowhere");
    Keys("ctrl+a");
    Type("pedro");
    Keys("Return");  // before the pause is over: the first hit at once
    EXPECT_EQ(WaitForStatus("Encontrado na página 2 (1 de 3)"), "Encontrado na página 2 (1 de 3)");
    Keys("Escape");  // the find bar closes with its hits' marks, the window stays
    EXPECT_FALSE(WaitForWindow("^Vendas - página").empty());
    const Screenshot closed = Shot("preview-4b-find-closed");
    EXPECT_EQ(closed.Count(0, 0, found.width, found.height, IsHighlight), 0);
    EXPECT_EQ(closed.Count(0, 0, found.width, found.height, IsOtherHit), 0);

    // Outline: the tree of groups opens beside the pages, which move right (two to a row
    // in the narrower view).
    Keys("Home");
    const int left_before = PagesOnRow(Shot("preview-5-before-outline"), row).front().left;
    Keys("F9");
    const Screenshot outlined = Shot("preview-6-outline");
    EXPECT_GT(PagesOnRow(outlined, row).front().left, left_before + 50);
    EXPECT_EQ(PagesOnRow(outlined, row).size(), 2u);
    // North, A, B, South: the fourth group leads to page 2.
    Keys("Down Down Down Return");
    EXPECT_EQ(WaitForTitle(window, "página 2"), "Vendas - página 2 de 3 - 100%");
    // Escape in the outline closes the outline, not the window.
    Keys("Escape");
    EXPECT_EQ(PagesOnRow(Shot("preview-6b-outline-closed"), row).front().left, left_before);
    EXPECT_EQ(WindowName(window), "Vendas - página 2 de 3 - 100%");
    Keys("Home");

    // Export as PDF and as PNG, through the file chooser.
    Keys("ctrl+e");
    ASSERT_FALSE(WaitForDialog("^Exportar$").empty());
    Keys("ctrl+a");
    Type("export.pdf");
    Keys("Return");
    EXPECT_TRUE(WaitForWindowGone("^Exportar$"));
    EXPECT_EQ(WaitForStatus("Exportado: " + (files / "export.pdf").string()), "Exportado: " + (files / "export.pdf").string());
    Keys("ctrl+e");
    ASSERT_FALSE(WaitForDialog("^Exportar$").empty());
    Keys("ctrl+a");
    Type("page.png");
    Keys("Return");
    EXPECT_TRUE(WaitForWindowGone("^Exportar$"));
    // Quick export: one key, a PDF in the quick export folder.
    Keys("ctrl+shift+e");
    // Save, to open again.
    Keys("ctrl+s");
    ASSERT_FALSE(WaitForDialog("^Salvar relatório$").empty());
    Keys("ctrl+a");
    Type("saved.tolmrep");
    Keys("Return");
    EXPECT_TRUE(WaitForWindowGone("^Salvar relatório$"));

    // Print: the dialog opens on the request's printer; confirming prints there.
    Keys("ctrl+p");
    const std::string dialog = WaitForWindow("^Imprimir$");
    ASSERT_FALSE(dialog.empty()) << "no print dialog";
    // GTK lists the printers of CUPS, then selects the preselected one.
    EXPECT_TRUE(WaitForPixels(IsSelection, 2000, dialog)) << "no printer selected";
    TakeScreenshot(dialog).Save(shots_ / "preview-7-print-dialog.png");
    Keys("Return");
    EXPECT_TRUE(WaitForWindowGone("^Imprimir$"));
    EXPECT_EQ(WaitForJobs("Recepcao", jobs_before).size(), jobs_before + 1);
    EXPECT_EQ(WaitForStatus("Impresso em 'Recepcao': 3 páginas"), "Impresso em 'Recepcao': 3 páginas");

    // Page set-up: portrait puts the paper's short side (63.5 of 101.6 mm) across and
    // prepares the report anew on the narrower pages, which cut off the rows' right: asked
    // whether to go on, the clerk first goes back to the pages shown, then goes on.
    for (const char* answer : {"Escape", "alt+a"}) {
      Keys("ctrl+u");
      ASSERT_FALSE(WaitForDialog("^Configurar página$").empty());
      Keys("alt+r");
      TakeScreenshot(WaitForWindow("^Configurar página$")).Save(shots_ / "preview-8-page-setup.png");
      Keys("alt+o");
      EXPECT_TRUE(WaitForWindowGone("^Configurar página$"));
      const std::string question = WaitForDialog("^O relatório não cabe na página$");
      ASSERT_FALSE(question.empty()) << "no question about what the pages cut off";
      TakeScreenshot(question).Save(shots_ / "preview-8b-page-cut-question.png");
      Keys(answer);
      EXPECT_TRUE(WaitForWindowGone("^O relatório não cabe na página$"));
      if (std::string_view(answer) == "Escape") {
        EXPECT_NEAR(PageWidth(Shot("preview-8c-page-setup-kept"), row), page_width, page_width * 0.05);
      }
    }
    const Screenshot portrait = Shot("preview-9-portrait");
    EXPECT_NEAR(PageWidth(portrait, row), page_width * 63.5 / 101.6, page_width * 0.05);

    // Open: the saved page replaces the pages shown.
    Keys("ctrl+o");
    ASSERT_FALSE(WaitForDialog("^Abrir relatório$").empty());
    Keys("ctrl+l");
    Type("one.tolmrep");
    Shot("preview-10-open-dialog");
    Keys("Return");
    EXPECT_EQ(WaitForTitle(window, "de 1 "), "Vendas - página 1 de 1 - 100%");
    EXPECT_TRUE(WaitForWindowGone("^Abrir relatório$"));
    Shot("preview-11-opened-file");

    // In a narrow window the buttons lose their labels before the navigator (its white
    // page number, in the tool bar's right half) goes into the overflow menu. The window
    // is made smaller once a double click on its title has ended its maximised state.
    x11test::Run("xdotool mousemove --sync " + std::to_string(first.width / 2) + " 8 click --repeat 2 --delay 80 1");
    std::this_thread::sleep_for(300ms);
    x11test::Run("xdotool windowsize " + window + " 760 500");
    std::this_thread::sleep_for(500ms);
    Shot("preview-12-narrow");
    const Screenshot narrow = TakeScreenshot(window);
    EXPECT_LT(narrow.width, 800);
    const int white = narrow.Count(narrow.width / 2, 0, narrow.width, 45, IsWhite);
    EXPECT_GT(white, 1500) << white;

    Keys("Escape");
    EXPECT_TRUE(WaitForWindowGone("^Vendas - página"));
  });

  EXPECT_EQ(preparations, 2);  // portrait, gone back from, then gone on with
  EXPECT_EQ(PdfPages(files / "export.pdf"), 3);
  EXPECT_NE(PdfText(files / "export.pdf").find("Page 3 of 3"), std::string::npos);
  EXPECT_GT(std::filesystem::file_size(files / "page.png"), 100u);
  EXPECT_EQ(PdfPages(files / "Vendas.pdf"), 3);
  const engine::PreparedReport saved = LoadReport(files / "saved.tolmrep", *fonts_);
  EXPECT_EQ(engine::DumpPreparedReport(saved, fonts_.get()), engine::DumpPreparedReport(prepared_, fonts_.get()));
}

// The zoom and the outline that a preview closed with (here by the title bar's close) are
// those the next one opens with, and the file dialogs open in the last folder chosen.
TEST_F(WindowTest, TheNextPreviewOpensAsTheLastClosed) {
  const std::filesystem::path files = ServicesFolder() / "preview-settings-files";
  std::filesystem::remove_all(files);
  std::filesystem::create_directories(files / "elsewhere");
  FileDialogsOpenIn(files / "elsewhere");
  DesktopDevice device(*fonts_);
  int left_before = 0;
  Drive([&] { device.Preview(prepared_, request_); }, [&] {
    const std::string window = WaitForWindow("^Vendas - página");
    ASSERT_FALSE(window.empty()) << "no preview window";
    Activate(window);
    Keys("ctrl+plus");
    EXPECT_EQ(WaitForTitle(window, "125%"), "Vendas - página 1 de 3 - 125%");
    const Screenshot zoomed = Shot("settings-1-zoomed");
    left_before = PagesOnRow(zoomed, zoomed.height / 3).front().left;
    Keys("F9");
    Keys("ctrl+e");
    ASSERT_FALSE(WaitForDialog("^Exportar$").empty());
    Keys("ctrl+a");
    Type("../export.pdf");  // in the folder above the one the dialog opened in
    Keys("Return");
    EXPECT_TRUE(WaitForWindowGone("^Exportar$"));
    Keys("alt+F4");
    EXPECT_TRUE(WaitForWindowGone("^Vendas - página"));
  });
  std::ifstream in(config_ / "tolmreports" / "preview.ini");
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(stored, "[Preview]\nfolder=" + files.string() + "\noutline=1\nthumbnails=0\nzoom=125\n");

  request_.preview_zoom = 100;
  Drive([&] { device.Preview(prepared_, request_); }, [&] {
    const std::string window = WaitForWindow("^Vendas - página");
    ASSERT_FALSE(window.empty()) << "no preview window";
    Activate(window);
    EXPECT_EQ(WindowName(window), "Vendas - página 1 de 3 - 125%");
    const Screenshot next = Shot("settings-2-next");
    // The pages stand right of the outline.
    EXPECT_GT(PagesOnRow(next, next.height / 3).front().left, left_before + 50) << "no outline";
    // The pages have the focus: Page Down pages.
    Keys("Next");
    EXPECT_EQ(WaitForTitle(window, "página 2"), "Vendas - página 2 de 3 - 125%");
    // The save dialog opens in the export's folder: a bare name is saved there.
    Keys("ctrl+s");
    ASSERT_FALSE(WaitForDialog("^Salvar relatório$").empty());
    Keys("ctrl+a");
    Type("again.tolmrep");
    Keys("Return");
    EXPECT_TRUE(WaitForWindowGone("^Salvar relatório$"));
    Keys("Escape");
    EXPECT_TRUE(WaitForWindowGone("^Vendas - página"));
  });
  EXPECT_TRUE(std::filesystem::exists(files / "again.tolmrep"));
}

TEST_F(WindowTest, PrintDialogPrintsOnThePreselectedPrinterOrNothingWhenCancelled) {
  DesktopDevice device(*fonts_);
  struct Case {
    const char* key;
    const char* queue;
    std::size_t new_jobs;
  };
  const Case kCases[] = {{"Return", "Recepcao", 1}, {"Escape", "Recepcao", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    const std::size_t before = CapturedJobs(c.queue).size();
    const std::size_t before_default = CapturedJobs("Financeiro").size();
    Drive([&] { device.Print(prepared_, request_); }, [&] {
      ASSERT_FALSE(WaitForWindow("^Imprimir$").empty()) << "no print dialog";
      EXPECT_TRUE(WaitForPixels(IsSelection, 2000)) << "no printer selected";
      Shot(std::string("print-dialog-") + c.key);
      Keys(c.key);
      EXPECT_TRUE(WaitForWindowGone("^Imprimir$"));
    });
    if (c.new_jobs > 0) {
      const auto jobs = WaitForJobs(c.queue, before);
      ASSERT_EQ(jobs.size(), before + 1);
      EXPECT_EQ(PdfPages(jobs.back()), 3);
    } else {
      std::this_thread::sleep_for(500ms);
      EXPECT_EQ(CapturedJobs(c.queue).size(), before);
    }
    EXPECT_EQ(CapturedJobs("Financeiro").size(), before_default);  // never the default
  }
}

// Pages per side, a choice of the dialog's Page Setup tab, reach the queue as the job's
// number-up.
TEST_F(WindowTest, PagesPerSideReachTheQueue) {
  DesktopDevice device(*fonts_);
  const std::size_t before = CapturedJobs("Recepcao").size();
  Drive([&] { device.Print(prepared_, request_); }, [&] {
    const std::string dialog = WaitForPrintDialog();
    ASSERT_FALSE(dialog.empty());
    Keys("ctrl+Page_Down");  // the Page Setup tab
    Keys("Tab Down");        // pages per side: 2
    std::this_thread::sleep_for(300ms);
    const Screenshot shot = TakeScreenshot(dialog);
    shot.Save(shots_ / "print-dialog-pages-per-side.png");
    // The Print button, at the dialog's lower right.
    x11test::Run("xdotool mousemove --window " + dialog + " " + std::to_string(shot.width - 55) + " " +
                 std::to_string(shot.height - 27) + " click 1");
    EXPECT_TRUE(WaitForWindowGone("^Imprimir$"));
  });
  const auto jobs = WaitForJobs("Recepcao", before);
  ASSERT_EQ(jobs.size(), before + 1);
  std::filesystem::path info = jobs.back();
  info.replace_extension(".txt");
  std::ifstream in(info);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("number-up=2"), std::string::npos) << text;
}

// Pages that the report does not have: the dialog says there is nothing to print and stays
// open for another choice; cancelled then, nothing is printed.
TEST_F(WindowTest, APageRangeOutsideTheReportIsRefusedInTheDialog) {
  DesktopDevice device(*fonts_);
  const std::size_t before = CapturedJobs("Recepcao").size();
  Drive([&] { device.Print(prepared_, request_); }, [&] {
    const std::string dialog = WaitForPrintDialog();
    ASSERT_FALSE(dialog.empty());
    Keys("alt+e");  // "Pages:", whose entry takes the range
    Type("7-9");
    Shot("print-dialog-range");
    Keys("Return");
    // In the dialog's language: English in the tests' locale.
    const std::string message = WaitForWindow("^Nothing to print$");
    ASSERT_FALSE(message.empty()) << "no message";
    EXPECT_TRUE(WaitForPixels([](std::uint32_t p) { return p == 0xF6F5F4; }, 5000, message)) << "the message is not drawn";
    TakeScreenshot(message).Save(shots_ / "print-dialog-nothing-to-print.png");
    Keys("Return");
    EXPECT_TRUE(WaitForWindowGone("^Nothing to print$"));
    EXPECT_FALSE(WaitForWindow("^Imprimir$").empty()) << "the dialog did not stay";
    Activate(dialog);
    Keys("Escape");
    EXPECT_TRUE(WaitForWindowGone("^Imprimir$"));
  });
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(CapturedJobs("Recepcao").size(), before);
}

TEST_F(WindowTest, WithoutPrintersAMessageSaysSoAndNothingIsPrinted) {
  const std::string server = std::getenv("CUPS_SERVER");
  setenv("CUPS_SERVER", (ServicesFolder() / "no-such.sock").c_str(), 1);
  cupsSetServer(nullptr);
  DesktopDevice device(*fonts_);
  std::string text;
  Drive([&] { device.Print(prepared_, request_); }, [&] {
    const std::string box = WaitForWindow("^Imprimir$");
    ASSERT_FALSE(box.empty()) << "no message box";
    const Screenshot shot = Shot("no-printer-message");
    EXPECT_GT(shot.Count(0, 0, shot.width, shot.height, IsDark), 100);
    Keys("Return");
    EXPECT_TRUE(WaitForWindowGone("^Imprimir$"));
  });
  setenv("CUPS_SERVER", server.c_str(), 1);
  cupsSetServer(nullptr);
}

TEST_F(WindowTest, CancellingTheProgressWindowStopsThePreparation) {
  for (const char* key : {"alt+c", "Escape"}) {
    SCOPED_TRACE(key);
    bool stopped = false;
    Drive([&] {
      PreparationProgressWindow window("Vendas", 0ms);
      // Slow pages, so that the window stays up long enough to be cancelled.
      const engine::PreparationProgress slow = [&](int pass, int passes, int pages, int total) {
        std::this_thread::sleep_for(400ms);
        return window.callback()(pass, passes, pages, total);
      };
      try {
        for (int i = 0; i < 10; ++i) engine::PrepareReport(*report_, *fonts_, engine::RegionalSettings::PtBr(), nullptr, &slow);
      } catch (const engine::PreparationCancelled&) {
        stopped = true;
      }
    }, [&] {
      const std::string window = WaitForWindow("^Preparando: Vendas$");
      ASSERT_FALSE(window.empty()) << "no progress window";
      Activate(window);
      // The step, dark on the window's light grey, above the bar.
      bool step_shown = false;
      for (int i = 0; i < 20 && !step_shown; ++i) {
        const Screenshot shot = TakeScreenshot(window);
        step_shown = shot.Count(0, 0, shot.width, shot.height / 3, IsDark) > 40;
        if (!step_shown) std::this_thread::sleep_for(100ms);
      }
      EXPECT_TRUE(step_shown);
      Shot("progress-window");
      Keys(key);
      EXPECT_TRUE(WaitForWindowGone("^Preparando: Vendas$"));
    });
    EXPECT_TRUE(stopped);
  }
}

// The thumbnails' panel: F4 opens it left of the pages with a small page for each, the
// current one framed; a click leads to its page, whose frame on the desk (three pages to a
// row at 100 %) and in the panel follows; Escape in the panel closes it, then the window.
TEST_F(WindowTest, TheThumbnailsShowTheSmallPagesAndLeadToTheOneClicked) {
  DesktopDevice device(*fonts_);
  Drive([&] { device.Preview(prepared_, request_); }, [&] {
    const std::string window = WaitForWindow("^Vendas - página");
    ASSERT_FALSE(window.empty()) << "no preview window";
    Activate(window);
    const Screenshot first = Shot("thumbnails-1-pages");
    const int row = first.height / 4;
    const int left_before = PagesOnRow(first, row).front().left;
    Keys("F4");
    const Screenshot shown = Shot("thumbnails-2-shown");
    // The panel's middle column crosses the three small pages, 120 pixels wide each.
    const int middle = 84;
    const std::vector<std::pair<int, int>> thumbs = ThumbnailsDown(shown, middle, 70);
    ASSERT_EQ(thumbs.size(), 3u);
    const int across = (thumbs[0].first + thumbs[0].second) / 2;
    EXPECT_NEAR(shown.Count(0, across, middle * 2, across + 1, [](std::uint32_t p) { return !IsPanel(p); }), 122, 2);  // and its shadow
    EXPECT_GT(shown.Count(0, thumbs[0].first, 170, thumbs[0].second, IsDark), 20) << "page 1's small page is blank";
    // The pages moved right of the panel.
    EXPECT_GT(PagesOnRow(shown, row).front().left, left_before + 150);
    auto marked = [&](const Screenshot& shot, std::pair<int, int> thumb) {
      return shot.Count(0, thumb.first - 6, 170, thumb.second + 6, IsMark);
    };
    EXPECT_GT(marked(shown, thumbs[0]), 100);
    EXPECT_EQ(marked(shown, thumbs[2]), 0);

    x11test::Run("xdotool mousemove " + std::to_string(middle) + " " + std::to_string((thumbs[2].first + thumbs[2].second) / 2) +
                 " click 1");
    EXPECT_EQ(WaitForTitle(window, "página 3"), "Vendas - página 3 de 3 - 100%");
    const Screenshot clicked = Shot("thumbnails-3-page-3");
    EXPECT_EQ(marked(clicked, thumbs[0]), 0);
    EXPECT_GT(marked(clicked, thumbs[2]), 100);
    // On the desk, page 3 (the first of the second row, two to a row beside the panel) is
    // framed, and page 1 no longer.
    const std::vector<PageSpan> pages = PagesOnRow(clicked, row);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(clicked.Count(pages[0].left - 6, row - 100, pages[0].left, row + 20, IsMark), 0);
    EXPECT_GT(clicked.Count(190, 0, clicked.width, clicked.height, IsMark), 100);

    Keys("Escape");  // the panel, which has the focus, closes; the window stays
    EXPECT_EQ(PagesOnRow(Shot("thumbnails-4-closed"), row).front().left, left_before);
    EXPECT_EQ(WindowName(window), "Vendas - página 3 de 3 - 100%");
    Keys("Escape");
    EXPECT_TRUE(WaitForWindowGone("^Vendas - página"));
  });
}

}  // namespace
}  // namespace tolmreports::render
