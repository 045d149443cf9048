// A run without TOLMREPORTS_OUTPUT reaches the real outputs: each printing rule of Imprimir
// the spooler (the private CUPS scheduler of scripts/ci/services.sh) when there is no
// display, and the command-line host's preview the real window when there is one.
// Skipped when the services are not running.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "entry/run.h"
#include "exchange/configuracao.h"
#include "reports/data_module.h"
#include "reports/dinamico/dinamico_module.h"
#include "testing/test_support.h"
#include "x11_test_util.h"

namespace tolmreports::reports {
namespace {

using namespace tolmreports::x11test;
using namespace std::chrono_literals;

OutputRule printing_rule = OutputRule::kPrint;

// A module on the dynamic report's layout whose Imprimir follows `printing_rule`.
class PrintingModule final : public DataModule {
 public:
  PrintingModule() : DataModule(TDataModuloReport::kLayout, DataSetOrder::kFileOrder) {}
  static std::unique_ptr<DataModule> Create() { return std::make_unique<PrintingModule>(); }
  void RunSteps(const exchange::TConfiguracao& configuracao, const RunContext& context) override {
    ImprimirRelatorio(configuracao, context, printing_rule);
  }
};

class RunOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ServicesFolder().empty()) GTEST_SKIP() << "no private CUPS scheduler and display (scripts/ci/services.sh)";
    unsetenv("TOLMREPORTS_OUTPUT");
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(folder_.path() / name) << text; }

  test::TempDir folder_;
};

TEST_F(RunOutputTest, WithoutADisplayEachPrintingRuleReachesThePreselectedPrinter) {
  const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  setenv("TOLMREPORTS_FOLDER", folder_.path().c_str(), 1);
  struct Case {
    OutputRule rule;
    const char* document;
    const char* queue;
  };
  const Case kCases[] = {
      {OutputRule::kPrint, R"({"printer": "recepcao", "visualizar": true})", "Recepcao"},
      {OutputRule::kPreviewWhenVisualizar, R"({"visualizar": false})", "Financeiro"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.queue);
    const std::size_t before = CapturedJobs(c.queue).size();
    printing_rule = c.rule;
    Write("report.json", c.document);
    EXPECT_TRUE(entry::Run("PrintProbe", &PrintingModule::Create));
    const auto jobs = WaitForJobs(c.queue, before);
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(PdfPages(jobs.back()), 1);
    EXPECT_EQ(test::Contents(jobs.back().parent_path() / (jobs.back().stem().string() + ".txt")).substr(0, 17),
              "title=PrintProbe\n");
  }
  unsetenv("TOLMREPORTS_FOLDER");
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}

// Without a display a run that cannot deliver leaves the host's files as they were: a report
// that always previews fails before it reads them (its damaged report.json, which reading
// would have deleted, is still there), and one whose printer refuses the job fails after
// loading them, keeping them all.
TEST_F(RunOutputTest, WithoutADisplayARunThatCannotDeliverKeepsTheHostsFiles) {
  const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  setenv("TOLMREPORTS_FOLDER", folder_.path().c_str(), 1);
  printing_rule = OutputRule::kPrint;
  // A queue that is installed and refuses every job.
  ASSERT_EQ(std::system("lpadmin -p Recusa -E -v file:/dev/null -m raw 2>/dev/null && cupsreject Recusa"), 0);
  const std::string packet =
      "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"nome\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS><PARAMS/></METADATA>"
      "<ROWDATA><ROW nome=\"a\"/></ROWDATA></DATAPACKET>";
  struct Case {
    const char* entry_point;
    const char* document;
    const char* error;
  };
  const Case kCases[] = {
      {"PrintReportDinamico", "{\"datasets\": [", "PrintReportDinamico: the preview window cannot open: there is no display"},
      {"PrintProbe", R"({"printer": "Recusa", "datasets": [{"datasetname": "A"}]})",
       "The printer 'Recusa' did not take the job"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.entry_point);
    Write("report.json", c.document);
    Write("A.xml", packet);
    try {
      entry::Run(c.entry_point, &PrintingModule::Create);
      ADD_FAILURE() << "the run went through";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::Contents(folder_.path() / "report.json"), c.document);
    EXPECT_EQ(test::Contents(folder_.path() / "A.xml"), packet);
  }
  std::system("lpadmin -x Recusa");
  unsetenv("TOLMREPORTS_FOLDER");
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}

// The documented command: the command-line host previews an example in the real window,
// which opens maximised on page 1 and ends the run when it closes: the dynamic report, which
// always previews, and the daily cash report, whose example asks for the preview
// ("visualizar": true).
TEST_F(RunOutputTest, TheCommandLineHostShowsThePreviewWindowUntilItIsClosed) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  struct Case {
    const char* entry_point;
    const char* example;
    const char* title;
  };
  const Case kCases[] = {
      // The dynamic report's title is its configuration's.
      {"PrintReportDinamico", "dinamico", "Atendimentos do período de 01/11/2022 a 20/11/2022 - página 1 de 3 - 100%"},
      {"PrintCaixaDiario", "caixa_diario", "Caixa Diário - página 1 de 3 - 100%"},
  };
  const std::filesystem::path host = std::filesystem::canonical("/proc/self/exe").parent_path() / "tolmreports";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.entry_point);
    test::TempDir folder;
    std::filesystem::copy(std::filesystem::path(TOLMREPORTS_SOURCE_DIR) / "examples" / c.example, folder.path(),
                          std::filesystem::copy_options::recursive);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The host is not the test program: the libraries' caches that live until it ends are
      // not looked at here (a sanitizer build would report them as leaks).
      setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
      execl(host.c_str(), host.c_str(), "run", c.entry_point, "--folder", folder.path().c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string title_start = std::string(c.title).substr(0, std::string(c.title).find(" - "));
    const std::string window = WaitForWindow("^" + title_start + " - página");
    EXPECT_FALSE(window.empty()) << "no preview window";
    if (!window.empty()) {
      Activate(window);
      std::this_thread::sleep_for(300ms);
      const Screenshot shot = TakeScreenshot();
      shot.Save(ServicesFolder() / "screenshots" / (std::string("cli-") + c.example + ".png"));
      EXPECT_EQ(GeometryOf(window).width, shot.width) << "not maximised";
      EXPECT_EQ(WindowName(window), c.title);
      EXPECT_GT(shot.Count(0, 0, shot.width, shot.height, IsWhite), 300000);
      EXPECT_GT(shot.Count(0, 0, shot.width, shot.height, IsDark), 2000);
      EXPECT_FALSE(std::filesystem::exists(folder.path() / "report.json"));
      Keys("Escape");
    }
    int status = -1;
    for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
    if (!WIFEXITED(status)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the host did not end when the window closed";
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace tolmreports::reports
