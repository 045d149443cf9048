// Printing through the private CUPS scheduler of scripts/ci/services.sh, without a display:
// the printer that a configured name preselects, the job that reaches the queue (the
// library's PDF, read back from what the capture backend kept), and a machine without
// printers. Skipped when the services are not running.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "engine/sample_sales.h"
#include "engine/preparation.h"
#include "entry/run_output.h"
#include "platform/linux/cups_spooler.h"
#include "platform/printers.h"
#include "render/desktop_device.h"
#include "x11_test_util.h"

namespace tolmreports::render {
namespace {

using tolmreports::x11test::CapturedJobs;
using tolmreports::x11test::PdfPages;
using tolmreports::x11test::PdfText;
using tolmreports::x11test::ServicesFolder;
using tolmreports::x11test::WaitForJobs;

class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ServicesFolder().empty()) {
      GTEST_SKIP() << "no private CUPS scheduler: run scripts/ci/services.sh start and source its env "
                      "(TOLMREPORTS_TEST_SERVICES, CUPS_SERVER)";
    }
    server_ = std::getenv("CUPS_SERVER");
    // Without a display: no dialog, the job goes straight to the printer.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    fonts_ = platform::NewFontService();
    report_ = engine::testing::SampleSalesReport();
    prepared_ = engine::PrepareReport(*report_, *fonts_, engine::RegionalSettings::PtBr());
  }
  void TearDown() override {
    if (!server_.empty()) UseServer(server_);
  }
  // libcups reads CUPS_SERVER once per process; this makes it read it again.
  static void UseServer(const std::string& server) {
    setenv("CUPS_SERVER", server.c_str(), 1);
    cupsSetServer(nullptr);
  }

  std::string server_;
  std::unique_ptr<platform::FontService> fonts_;
  std::unique_ptr<engine::Report> report_;
  engine::PreparedReport prepared_;
};

TEST_F(PrintingTest, PreselectsTheInstalledPrinterOfTheConfiguredNameElseTheDefault) {
  const platform::InstalledPrinters installed = platform::ListInstalledPrinters();
  EXPECT_EQ(installed.default_name, "Financeiro");
  struct Case {
    const char* configured;
    const char* preselected;
  };
  const Case kCases[] = {
      {"recepcao", "Recepcao"},    // another letter case: the installed spelling
      {"RECEPCAO", "Recepcao"},
      {"Padrão", "Financeiro"},    // a stored name that no printer has: the default
      {"Impressora Sumida", "Financeiro"},
      {"", "Financeiro"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.configured);
    EXPECT_EQ(entry::PreselectedPrinter(c.configured, installed), c.preselected);
  }
}

TEST_F(PrintingTest, WithoutADisplayTheJobGoesStraightToThePreselectedPrinter) {
  const std::size_t before = CapturedJobs("Recepcao").size();
  DesktopDevice device(*fonts_);
  OutputRequest request;
  request.entry_point = "PrintProbe";
  request.title = "Vendas";
  request.printer = entry::PreselectedPrinter("recepcao", platform::ListInstalledPrinters());
  device.Print(prepared_, request);

  const auto jobs = WaitForJobs("Recepcao", before);
  ASSERT_EQ(jobs.size(), before + 1);
  // What reached the queue is the library's PDF: every page, the text searchable.
  EXPECT_EQ(PdfPages(jobs.back()), 3);
  const std::string text = PdfText(jobs.back());
  for (const char* expected : {"All bands", "Page 3 of 3", "Jos\xC3\xA9 da Silva", "1.234,50"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  std::ifstream info(jobs.back().parent_path() / (jobs.back().stem().string() + ".txt"));
  std::string title;
  std::getline(info, title);
  EXPECT_EQ(title, "title=Vendas");
}

TEST_F(PrintingTest, WithoutPrintersOrADisplayPrintingIsAnErrorThatSaysSo) {
  // A scheduler that does not answer has no printers.
  UseServer((ServicesFolder() / "no-such.sock").string());
  EXPECT_TRUE(platform::ListInstalledPrinters().names.empty());
  EXPECT_EQ(entry::PreselectedPrinter("Financeiro", platform::ListInstalledPrinters()), "");
  DesktopDevice device(*fonts_);
  OutputRequest request;
  request.entry_point = "PrintRecibo";
  try {
    device.Print(prepared_, request);
    ADD_FAILURE() << "printing went through";
  } catch (const platform::PrintError& e) {
    EXPECT_STREQ(e.what(), "No printer is installed: PrintRecibo printed nothing (and there is no display to say so)");
  }
}

TEST_F(PrintingTest, TheSpoolerMakesTheCopiesAsked) {
  const std::size_t before = CapturedJobs("Financeiro").size();
  const std::filesystem::path pdf = ServicesFolder() / "copies.pdf";
  WritePdfPages(prepared_, {{0, 0}}, pdf, *fonts_, "Vendas");
  platform::SubmitPdf("Financeiro", pdf, platform::PrintJob{"Vendas", 3, true, {}});
  const auto jobs = WaitForJobs("Financeiro", before);
  ASSERT_EQ(jobs.size(), before + 1);
  EXPECT_EQ(PdfPages(jobs.back()), 1);
  std::ifstream info(jobs.back().parent_path() / (jobs.back().stem().string() + ".txt"));
  std::string title, copies;
  std::getline(info, title);
  std::getline(info, copies);
  EXPECT_EQ(copies, "copies=3");
}

TEST_F(PrintingTest, ASpoolerThatRefusesTheJobNamesThePrinter) {
  try {
    platform::SubmitPdf("Desligada", ServicesFolder() / "env", platform::PrintJob{"x", 1, true, {}});
    ADD_FAILURE() << "the job went through";
  } catch (const platform::PrintError& e) {
    EXPECT_NE(std::string(e.what()).find("The printer 'Desligada' did not take the job"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tolmreports::render
