// Printing from the Windows build under Wine as a clerk does it, against the private CUPS
// scheduler and on the virtual display of scripts/ci/services.sh: the system's print dialog
// opened on the preselected printer (read from its own printer list), confirmed or cancelled
// with keys and filled in with the mouse and keys through xdotool; the job that Wine's
// PostScript driver hands to the queue (its pages, title and text); the entry points run
// through the dialog; and the machine without printers, seen from a Wine prefix of its own.
// A second thread drives the dialog while it runs on the test's thread.
// Skipped when the services are not running.
#include <windows.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desktop/windows/wine_desktop_util.h"
#include "engine/preparation.h"
#include "engine/sample_sales.h"
#include "entry/run_output.h"
#include "platform/desktop.h"
#include "platform/printers.h"
#include "render/desktop_device.h"
#include "tolmreports.h"

namespace tolmreports::render {
namespace {

using namespace tolmreports::winetest;
using namespace std::chrono_literals;

class PrintDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ServicesFolder().empty()) {
      GTEST_SKIP() << "no private CUPS scheduler and display: run scripts/ci/services.sh start and source its env";
    }
    if (!platform::HasDisplay()) GTEST_SKIP() << "no display: DISPLAY names none that Wine could open";
    fonts_ = platform::NewFontService();
    report_ = engine::testing::SampleSalesReport();
    prepared_ = engine::PrepareReport(*report_, *fonts_, engine::RegionalSettings::PtBr());
    request_.entry_point = "PrintProbe";
    request_.title = "Vendas";
  }

  // Runs `print` here while `drive` runs on a second thread; a dialog that `drive` left open
  // (a failed step) is cancelled, so that the test ends.
  static void Drive(const std::function<void()>& print, const std::function<void()>& drive) {
    RunWhileDriving(print, drive, [](int tick) {
      if (HWND left = FindWindowW(L"#32770", L"Imprimir"); left != nullptr && tick > 20) {
        PostMessageW(left, WM_COMMAND, IDCANCEL, 0);
      }
    });
  }

  // Presses `key` in `dialog` as the clerk would, once it has the focus; returns whether the
  // dialog went away.
  static bool Press(HWND dialog, const std::string& key) {
    const std::string window = XWindowOf(dialog);
    for (int attempt = 0; attempt < 3 && IsWindow(dialog); ++attempt) {
      // A key pressed while the dialog is still being set up may be lost.
      std::this_thread::sleep_for(300ms);
      if (!window.empty()) Activate(window);
      Keys(key);
      if (WaitForWindowGone(dialog, 2s)) return true;
    }
    return !IsWindow(dialog);
  }

  std::unique_ptr<platform::FontService> fonts_;
  std::unique_ptr<engine::Report> report_;
  engine::PreparedReport prepared_;
  OutputRequest request_;
};

// The configured name in another letter case, a name no printer has, and none: the dialog
// opens on Recepcao, the default Financeiro and the default; confirmed, the job lands there
// with every page, the report's title as its name and the report's words.
TEST_F(PrintDialogTest, OpensOnThePreselectedPrinterAndConfirmingPrintsThere) {
  struct Case {
    const char* configured;
    const char* queue;
    const char* other_queue;
  };
  const Case kCases[] = {
      {"recepcao", "Recepcao", "Financeiro"},
      {"Impressora Sumida", "Financeiro", "Recepcao"},
      {"", "Financeiro", "Recepcao"},
  };
  DesktopDevice device(*fonts_);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.configured);
    request_.printer = entry::PreselectedPrinter(c.configured, platform::ListInstalledPrinters());
    const std::size_t before = CapturedJobs(c.queue).size(), before_other = CapturedJobs(c.other_queue).size();
    std::string shown;
    Drive([&] { device.Print(prepared_, request_); }, [&] {
      HWND dialog = WaitForDialog(L"Imprimir");
      ASSERT_NE(dialog, nullptr) << "no print dialog";
      shown = ControlText(GetDlgItem(dialog, cmb4));
      EXPECT_TRUE(Press(dialog, "Return")) << "the dialog did not close";
    });
    EXPECT_EQ(shown, c.queue);
    const auto jobs = WaitForJobs(c.queue, before);
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(JobPages(jobs.back()), 3);
    EXPECT_EQ(JobInfo(jobs.back()).substr(0, 13), "title=Vendas\n");
    const std::string text = JobText(jobs.back());
    for (const char* expected : {"All bands", "Page 3 of 3", "Jos\xC3\xA9 da Silva", "1.234,50"}) {
      EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
    }
    EXPECT_EQ(CapturedJobs(c.other_queue).size(), before_other);
  }
}


// Pages 2 to 3 and two copies, typed into the dialog's fields after a click on each, the
// copies collated or not: the job holds those pages twice, in the order asked.
TEST_F(PrintDialogTest, ThePagesAndCopiesTypedIntoTheDialogArePrinted) {
  struct Case {
    bool collate;
    std::vector<int> order;  // the pages of the job, as its text numbers them
  };
  const Case kCases[] = {
      {true, {2, 3, 2, 3}},
      {false, {2, 2, 3, 3}},
  };
  DesktopDevice device(*fonts_);
  request_.printer = "Recepcao";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.collate ? "collated" : "not collated");
    const std::size_t before = CapturedJobs("Recepcao").size();
    Drive([&] { device.Print(prepared_, request_); }, [&] {
      HWND dialog = WaitForDialog(L"Imprimir");
      ASSERT_NE(dialog, nullptr) << "no print dialog";
      const std::string window = XWindowOf(dialog);
      std::this_thread::sleep_for(300ms);
      Activate(window);
      for (const auto& [field, value] : {std::pair{edt1, "2"}, std::pair{edt2, "3"}, std::pair{edt3, "2"}}) {
        Click(GetDlgItem(dialog, field));
        Keys(std::string("End BackSpace BackSpace BackSpace ") + value);
      }
      if ((IsDlgButtonChecked(dialog, chx2) == BST_CHECKED) != c.collate) Click(GetDlgItem(dialog, chx2));
      EXPECT_EQ(IsDlgButtonChecked(dialog, rad3), BST_CHECKED) << "the page range is not chosen";
      SaveScreenshot(window, std::string("print-dialog-pages-copies") + (c.collate ? "-collated" : ""));
      EXPECT_TRUE(Press(dialog, "Return")) << "the dialog did not close";
    });
    const auto jobs = WaitForJobs("Recepcao", before);
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(JobPages(jobs.back()), static_cast<int>(c.order.size()));
    const std::string text = JobText(jobs.back());
    std::vector<int> order;
    for (std::size_t at = text.find("Page "); at != std::string::npos; at = text.find("Page ", at + 1)) {
      order.push_back(std::atoi(text.c_str() + at + 5));
    }
    EXPECT_EQ(order, c.order) << text;
  }
}

// The entry points as the host calls them, on the examples' exchange folders: the receipt
// confirmed in the dialog reaches the default printer with the payer and the amount under
// the report's title; the PIX voucher cancelled prints nothing and still returns 1.
TEST_F(PrintDialogTest, AnEntryPointPrintsThroughTheDialogOrNothingWhenItIsCancelled) {
  struct Case {
    const char* example;
    const char* key;
    std::function<int()> call;
    const char* title;
    std::vector<const char*> words;
  };
  const Case kCases[] = {
      {"recibo", "Return", [] { PrintRecibo(); return 1; }, "Recibo", {"Maria Aparecida dos Santos", "1.250,50"}},
      {"qrcode_pix", "Escape", [] { return static_cast<int>(PrintQRCodePIX()); }, nullptr, {}},
  };
  unsetenv("TOLMREPORTS_OUTPUT");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.example);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tolmreports-print-" + std::to_string(GetCurrentProcessId()) + c.example);
    std::filesystem::remove_all(folder);
    std::filesystem::copy(std::filesystem::path(TOLMREPORTS_SOURCE_DIR) / "examples" / c.example, folder);
    setenv("TOLMREPORTS_FOLDER", folder.string().c_str(), 1);
    const std::size_t before = CapturedJobs("Financeiro").size(), before_other = CapturedJobs("Recepcao").size();
    int outcome = -1;
    Drive([&] { outcome = c.call(); }, [&] {
      HWND dialog = WaitForDialog(L"Imprimir");
      ASSERT_NE(dialog, nullptr) << "no print dialog";
      EXPECT_TRUE(Press(dialog, c.key)) << "the dialog did not close";
    });
    unsetenv("TOLMREPORTS_FOLDER");
    std::filesystem::remove_all(folder);
    EXPECT_EQ(outcome, 1);
    if (c.title == nullptr) {
      std::this_thread::sleep_for(500ms);  // a job, were there one, reaches the queue by now
      EXPECT_EQ(CapturedJobs("Financeiro").size(), before);
    } else {
      const auto jobs = WaitForJobs("Financeiro", before);
      ASSERT_EQ(jobs.size(), before + 1);
      EXPECT_EQ(JobPages(jobs.back()), 1);
      EXPECT_EQ(JobInfo(jobs.back()).substr(0, 13), std::string("title=") + c.title + "\n");
      const std::string text = JobText(jobs.back());
      for (const char* word : c.words) EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
    }
    EXPECT_EQ(CapturedJobs("Recepcao").size(), before_other);
  }
}

// --- A machine without printers and one without a display, each a process of its own.

BOOL CALLBACK AddStaticText(HWND child, LPARAM texts) {
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  if (std::wstring(name) == L"Static") reinterpret_cast<std::vector<std::string>*>(texts)->push_back(ControlText(child));
  return TRUE;
}

// The texts of the static controls of `window`: a message box's text is one.
std::vector<std::string> StaticTexts(HWND window) {
  std::vector<std::string> texts;
  EnumChildWindows(window, AddStaticText, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// In a Wine prefix of its own, so that the queues stay listed for every other program, and
// with a scheduler that is not there: the spooler lists no printer, the message box says so
// in Portuguese, and closing it ends the run normally with nothing printed.
TEST_F(PrintDialogTest, WithoutPrintersAMessageSaysSoAndNothingIsPrinted) {
  const SeparatePrefix prefix;
  if (prefix.path().empty()) GTEST_SKIP() << "WINEPREFIX is not set: no prefix to copy";
  const std::size_t before = CapturedJobs("Financeiro").size(), before_other = CapturedJobs("Recepcao").size();
  const std::string output = RunTestsInChild("InChildProcess.DISABLED_WithoutPrintersAMessageSaysSo",
                                             "WINEPREFIX=" + prefix.path() + " CUPS_SERVER=" +
                                                 ServicesFolder().string() + "/no-such.sock");
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(CapturedJobs("Financeiro").size(), before);
  EXPECT_EQ(CapturedJobs("Recepcao").size(), before_other);
}

TEST(InChildProcess, DISABLED_WithoutPrintersAMessageSaysSo) {
  ASSERT_TRUE(InChildProcess());
  ASSERT_TRUE(platform::ListInstalledPrinters().names.empty());
  ASSERT_TRUE(platform::HasDisplay());
  auto fonts = platform::NewFontService();
  const auto report = engine::testing::SampleSalesReport();
  const engine::PreparedReport prepared = engine::PrepareReport(*report, *fonts, engine::RegionalSettings::PtBr());
  OutputRequest request;
  request.entry_point = "PrintProbe";
  request.printer = entry::PreselectedPrinter("Recepcao", platform::ListInstalledPrinters());
  EXPECT_EQ(request.printer, "");
  DesktopDevice device(*fonts);
  std::thread driver([] {
    HWND box = WaitForDialog(L"Imprimir");
    ASSERT_NE(box, nullptr) << "no message box";
    const std::vector<std::string> texts = StaticTexts(box);
    EXPECT_NE(std::find(texts.begin(), texts.end(), kNoPrinterMessage), texts.end());
    const std::string window = XWindowOf(box);
    SaveScreenshot(window, "no-printer-message");
    std::this_thread::sleep_for(300ms);
    Activate(window);
    Keys("Return");
    if (!WaitForWindowGone(box, 3s)) PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  EXPECT_NO_THROW(device.Print(prepared, request));
  driver.join();
}

// Without a display (DISPLAY unset for the process), the job goes to the preselected printer
// without a dialog: each page in its own orientation, a landscape page turned on the paper;
// a printer that is not there is an error that names it and the call that failed.
TEST_F(PrintDialogTest, WithoutADisplayTheJobGoesStraightToThePrinter) {
  const std::size_t before = CapturedJobs("Recepcao").size();
  const std::string output = RunTestsInChild("InChildProcess.DISABLED_WithoutADisplayTheJobGoesToThePrinter", "-u DISPLAY");
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
  const auto jobs = WaitForJobs("Recepcao", before);
  ASSERT_EQ(jobs.size(), before + 1);
  EXPECT_EQ(JobInfo(jobs.back()).substr(0, 15), "title=Paisagem\n");
  // The pages at 10 dpi: the portrait page's band along its top edge is a row of the picture,
  // the landscape page's, turned with the page, a column.
  const std::string pictures = ServicesFolder().string() + "/orientation-" + std::to_string(GetCurrentProcessId());
  RunUnix("/usr/bin/gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r10 -sOutputFile=" + pictures + "-%d.pgm " +
          jobs.back());
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const std::string pgm = FileContents(pictures + "-" + std::to_string(page) + ".pgm");
    std::filesystem::remove(WindowsPath(pictures + "-" + std::to_string(page) + ".pgm"));
    // "P5", a comment line, the width and height, 255, then a byte a pixel.
    std::string header;
    std::size_t at = 0;
    for (int line = 0; line < 4 && at < pgm.size(); ++line) {
      const std::size_t end = pgm.find('\n', at);
      if (pgm[at] != '#') header += pgm.substr(at, end - at) + " ";
      at = end == std::string::npos ? pgm.size() : end + 1;
    }
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(header.c_str(), "P5 %d %d 255", &width, &height), 2) << header;
    const unsigned char* pixels = reinterpret_cast<const unsigned char*>(pgm.data()) + at;
    ASSERT_GE(pgm.size(), at + static_cast<std::size_t>(width) * height);
    auto dark = [&](int x, int y) { return pixels[y * width + x] < 128; };
    int dark_rows = 0, dark_columns = 0;
    for (int y = 0; y < height; ++y) {
      int n = 0;
      for (int x = 0; x < width; ++x) n += dark(x, y);
      dark_rows += n > width * 2 / 3;
    }
    for (int x = 0; x < width; ++x) {
      int n = 0;
      for (int y = 0; y < height; ++y) n += dark(x, y);
      dark_columns += n > height * 2 / 3;
    }
    EXPECT_EQ(dark_rows > 0, page == 1);
    EXPECT_EQ(dark_columns > 0, page == 2);
  }
}

TEST(InChildProcess, DISABLED_WithoutADisplayTheJobGoesToThePrinter) {
  ASSERT_TRUE(InChildProcess());
  ASSERT_FALSE(platform::HasDisplay());
  auto fonts = platform::NewFontService();
  // A4 upright and A4 turned, each with a wide band along its top edge.
  engine::PreparedReport report;
  report.pages.emplace_back(210, 297, engine::PageOrientation::kPortrait);
  report.pages.emplace_back(297, 210, engine::PageOrientation::kLandscape);
  for (engine::PreparedPage& page : report.pages) {
    page.AddLine(0, 40, static_cast<float>(page.width_units()), 40, 40);
  }
  DesktopDevice device(*fonts);
  OutputRequest request;
  request.entry_point = "PrintProbe";
  request.title = "Paisagem";
  request.printer = "Recepcao";
  EXPECT_NO_THROW(device.Print(report, request));

  request.printer = "Desligada";
  try {
    device.Print(report, request);
    ADD_FAILURE() << "a printer that is not there took the job";
  } catch (const platform::PrintError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("The spooler refused the job for 'Desligada': OpenPrinter failed (error ", 0), 0u)
        << e.what();
  }
}

}  // namespace
}  // namespace tolmreports::render
