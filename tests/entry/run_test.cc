// The run: its steps in order, what it leaves on disk on every path, its clean-up when a
// step fails, the common part of Imprimir and the printer the dialog would preselect.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <thread>

#include <sys/stat.h>
#ifndef _WIN32  // pipes and processes of POSIX, for the tests that make them
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "engine/client_dataset.h"
#include "entry/entry_points.h"
#include "entry/exchange_folder.h"
#include "entry/run.h"
#include "entry/run_output.h"
#include "engine/client_dataset_records.h"
#include "exchange/configuracao.h"
#include "exchange/text_file.h"
#include "platform/printers.h"
#include "platform/writable_file.h"
#include "reports/data_module.h"
#include "reports/dinamico/dinamico_module.h"
#include "testing/test_support.h"

namespace tolmreports::reports {
namespace {

using exchange::TConfiguracao;
using test::Contents;
using test::TempDir;

// What the probe module saw during its run, and how it is to behave.
struct Probe {
  // Settings.
  DataSetOrder order = DataSetOrder::kFileOrder;
  OutputRule rule = OutputRule::kPreview;
  bool fail_step = false;
  bool out_of_memory = false;  // the step runs out of memory
  bool call_again = false;     // the step calls the entry point again, then from another thread
  int hold_ms = 0;             // the step takes this long
  int started_fd = -1;         // the step writes a byte here when it begins
  // Observations.
  int live_modules = 0;
  const TConfiguracao* stepped = nullptr;  // given to RunSteps
  std::string data_sets;                   // the dataset list at RunSteps: "A B"
  std::string first_nomes;                 // the first dataset's "nome" values in order
  std::string titulo;
  std::string stored_total;                // memTotal's text as the run found it
  std::string again_same_thread, again_other_thread;  // what the calls made by the step got
};
// The run creates its module through a plain function without arguments, so settings go in and
// observations come out through this one global. The fixture resets it before each test, so a test
// sets its fields after that and before the run.
Probe probe;

// A module on the dynamic report's layout that records what the run gives it.
class ProbeModule final : public DataModule {
 public:
  ProbeModule() : DataModule(TDataModuloReport::kLayout, probe.order) { ++probe.live_modules; }
  ~ProbeModule() override { --probe.live_modules; }
  static std::unique_ptr<DataModule> Create() { return std::make_unique<ProbeModule>(); }

  void RunSteps(const TConfiguracao& configuracao, const RunContext& context) override {
    probe.stepped = &configuracao;
    probe.titulo = configuracao.titulo();
    for (engine::ReportDataSet* data_set : report().data_sets()) {
      probe.data_sets += (probe.data_sets.empty() ? "" : " ") + (data_set ? data_set->user_name() : "(empty)");
    }
    if (!report().data_sets().empty() && report().data_sets()[0] != nullptr) {
      auto& data_set = static_cast<engine::ClientDataSetRecords*>(report().data_sets()[0]->records())->client();
      for (data_set.First(); !data_set.Eof(); data_set.Next()) {
        probe.first_nomes += std::string(data_set.FieldValue(*data_set.FindField("nome")).text());
      }
    }
    engine::TextObject& total = *report().Find<engine::TextObject>("memTotal");
    probe.stored_total = total.text;
    total.text = "changed by the run";
#ifndef _WIN32
    if (probe.started_fd >= 0) (void)!::write(probe.started_fd, "x", 1);
#endif
    if (probe.hold_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(probe.hold_ms));
    if (probe.fail_step) throw Error("the step failed");
    if (probe.out_of_memory) throw std::bad_alloc();
    if (probe.call_again) {
      probe.again_same_thread = CallAgain();
      // Joined at once: a call that waited for the running one would never return.
      std::thread other([] { probe.again_other_thread = CallAgain(); });
      other.join();
    }
    ImprimirRelatorio(configuracao, context, probe.rule);
  }

  // Turns each outcome into text for the test to compare. Catching the error here matters on the
  // second thread, where an exception that left the thread's function would end the whole process.
  static std::string CallAgain() {
    try {
      return entry::Run("PrintAgain", &ProbeModule::Create) ? "returned true" : "returned false";
    } catch (const Error& e) {
      return e.what();
    }
  }
};

// Two rows in descending order, b then a, so that file order reads "ba" and an ordering by nome
// reads "ab".
const char kPacket[] =
    "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"nome\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS><PARAMS/></METADATA>"
    "<ROWDATA><ROW nome=\"b\"/><ROW nome=\"a\"/></ROWDATA></DATAPACKET>";

// An exchange folder and an output folder named by the environment, as the command-line
// host names them.
class RunTest : public ::testing::Test {
 public:
  // Also called by hand between the cases of the failure test, so it has to restore everything a
  // case may change in the probe and in these two variables.
  void SetUp() override {
    probe = Probe();
    setenv("TOLMREPORTS_FOLDER", folder_.path().c_str(), 1);
    setenv("TOLMREPORTS_OUTPUT", Output().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TOLMREPORTS_FOLDER");
    unsetenv("TOLMREPORTS_OUTPUT");
  }

  // A subfolder that does not exist at first, so a test can tell whether a run got as far as
  // creating it.
  std::filesystem::path Output() const { return output_.path() / "out"; }
  void Write(const std::string& name, const std::string& bytes) {
    // Binary mode keeps line ends and byte order marks as given. The stream is a temporary that
    // closes at the end of the statement, so the file is complete before a run starts.
    std::ofstream(folder_.path() / name, std::ios::binary) << bytes;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(folder_.path() / name); }
  // The "output" member of the run's n-th JSON description, or "" when there is none.
  std::string OutputKind(int n = 1) const {
    // The search below is textual and includes the blank after the colon, so a change in how the
    // JSON is laid out would make this return an empty kind.
    const std::string json = Contents(Output() / ("PrintProbe-" + std::to_string(n) + ".json"));
    if (json.find("\"output\": \"print\"") != std::string::npos) return "print";
    if (json.find("\"output\": \"preview\"") != std::string::npos) return "preview";
    return "";
  }

  static bool RunProbe() { return entry::Run("PrintProbe", &ProbeModule::Create); }

  TempDir folder_, output_;
};

TEST_F(RunTest, WithoutReportJsonTheRunEndsAtOnceAndTouchesNothing) {
  Write("A.xml", kPacket);
  Write("logo", "logo");
  unsetenv("TOLMREPORTS_OUTPUT");  // not needed when there is nothing to print

  // False stands for having nothing to print; the failures tested further down throw instead. A
  // real entry point is tried beside the probe to show that both treat a missing report.json
  // alike.
  EXPECT_FALSE(PrintReportDinamico());
  EXPECT_FALSE(RunProbe());
  EXPECT_EQ(probe.stepped, nullptr);
  EXPECT_EQ(probe.live_modules, 0);
  EXPECT_EQ(Contents(folder_.path() / "A.xml"), kPacket);
  EXPECT_TRUE(Exists("logo"));
}

TEST_F(RunTest, AnEntryPointWhoseReportIsNotBuiltSaysSoAndTouchesNothing) {
  const std::string report_json = R"({"datasets": [{"datasetname": "A"}]})";
  Write("report.json", report_json);
  Write("A.xml", kPacket);
  try {
    // The module factory is the one for reports that are not built, and the call has to fail
    // before it reads any input: both files must keep their bytes and no output folder may appear.
    entry::Run("PrintFuturo", &NewDataModule<NotBuiltYet>);
    FAIL() << "no error";
  } catch (const Error& e) {
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with the text.
    EXPECT_EQ(std::string(e.what()).rfind("PrintFuturo: this report is not built yet", 0), 0u) << e.what();
  }
  EXPECT_EQ(Contents(folder_.path() / "report.json"), report_json);
  EXPECT_EQ(Contents(folder_.path() / "A.xml"), kPacket);
  EXPECT_FALSE(std::filesystem::exists(Output()));
}

TEST_F(RunTest, AttachesTheEntriesInOrderInPlaceOfTheStoredOnesAndRunsTheSteps) {
  Write("report.json", R"({"titulo": "T", "datasets": [{"datasetname": "A"}, {"datasetname": "Sem"},
                           {"datasetname": "B"}],
                           "ordenacao": [{"DataSetName": "A", "IndexFieldNames": "nome"}]})");
  Write("A.xml", kPacket);
  Write("B.xml", kPacket);
  Write("logo", "logo");

  EXPECT_TRUE(RunProbe());
  EXPECT_EQ(probe.data_sets, "A Sem B");  // the layout's empty entry is gone
  EXPECT_EQ(probe.first_nomes, "ba");     // this module keeps file order
  EXPECT_EQ(probe.titulo, "T");
  EXPECT_NE(probe.stepped, nullptr);
  EXPECT_EQ(probe.live_modules, 0);
  EXPECT_FALSE(Exists("report.json"));
  EXPECT_FALSE(Exists("A.xml"));
  EXPECT_FALSE(Exists("B.xml"));
  EXPECT_TRUE(Exists("logo"));
  EXPECT_EQ(OutputKind(), "preview");
}

TEST_F(RunTest, OrdersTheDatasetsOnlyForModulesThatPassTheConfiguration) {
  // The data and the ordering are those of the previous test for A; only this setting differs, and
  // it turns "ba" into "ab".
  probe.order = DataSetOrder::kOrdenacao;
  Write("report.json", R"({"datasets": [{"datasetname": "A"}],
                           "ordenacao": [{"DataSetName": "A", "IndexFieldNames": "nome"}]})");
  Write("A.xml", kPacket);
  EXPECT_TRUE(RunProbe());
  EXPECT_EQ(probe.first_nomes, "ab");
}

TEST_F(RunTest, EveryRunStartsFromTheStoredLayout) {
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    // Written anew on each pass, because a run deletes the report.json that it has read.
    Write("report.json", "{}");
    EXPECT_TRUE(RunProbe());
    EXPECT_EQ(probe.stored_total, "Total:");
  }
  // The second run finds the first one's files in the output folder and takes the next number.
  EXPECT_EQ(OutputKind(2), "preview");
}

TEST_F(RunTest, ReadsReportJsonByItsByteOrderMarkElseAsWindows1252) {
  struct Case {
    const char* encoding;
    std::string bytes;
    const char* titulo;
  };
  // The UTF-16 text is built with its length, 6 bytes, since it contains zero bytes; it holds an
  // empty object, hence no title. In the last case nothing marks the text as UTF-8, so the bytes
  // C3 and B3 are read as two Windows-1252 characters, which become C3 83 and C2 B3.
  const Case kCases[] = {
      {"UTF-8 with a mark", "\xEF\xBB\xBF{\"titulo\": \"Relat\xC3\xB3rio\"}", "Relat\xC3\xB3rio"},
      {"Windows-1252", "{\"titulo\": \"Relat\xF3rio\"}", "Relat\xC3\xB3rio"},
      {"UTF-16 LE with a mark", std::string("\xFF\xFE{\0}\0", 6), ""},
      {"UTF-8 without a mark", "{\"titulo\": \"Relat\xC3\xB3rio\"}", "Relat\xC3\x83\xC2\xB3rio"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.encoding);
    Write("report.json", c.bytes);
    EXPECT_TRUE(RunProbe());
    EXPECT_EQ(probe.titulo, c.titulo);
  }
}

// Every failure ends the run with its error after the module is freed, and leaves on disk
// exactly what it had not read yet.
TEST_F(RunTest, AFailureEndsTheRunAndLeavesWhatWasNotRead) {
  struct Case {
    const char* what;
    std::function<void(RunTest&)> prepare;
    const char* error;  // a part of the message
    std::vector<const char*> kept, gone;
  };
  const Case kCases[] = {
      {"report.json cannot be read",
       [](RunTest& t) { std::filesystem::create_directory(t.folder_.path() / "report.json"); },
       "report.json", {"report.json", "A.xml"}, {}},
      {"an empty document", [](RunTest& t) { t.Write("report.json", ""); },
       "The input value is not a valid Object", {"A.xml"}, {"report.json"}},
      {"a document that is an array", [](RunTest& t) { t.Write("report.json", R"([{"datasets": []}])"); },
       "The input value is not a valid Object", {"A.xml"}, {"report.json"}},
      {"a string for a list", [](RunTest& t) { t.Write("report.json", R"({"datasets": "A"})"); },
       "datasets", {"A.xml"}, {"report.json"}},
      {"an array for a text", [](RunTest& t) { t.Write("report.json", R"({"titulo": ["T"]})"); },
       "titulo", {"A.xml"}, {"report.json"}},
      {"a list element that is no object", [](RunTest& t) { t.Write("report.json", R"({"datasets": ["A"]})"); },
       "datasets[0]", {"A.xml"}, {"report.json"}},
      {"a refused dataset name",
       [](RunTest& t) {
         t.Write("report.json", R"({"datasets": [{"datasetname": "A"}, {"datasetname": "1x"},
                                                 {"datasetname": "C"}]})");
         t.Write("1x.xml", kPacket);
         t.Write("C.xml", kPacket);
       },
       "Component name \"1x\" is not a valid identifier", {"1x.xml", "C.xml"}, {"report.json", "A.xml"}},
      {"a packet that cannot be read",
       [](RunTest& t) {
         t.Write("report.json", R"({"datasets": [{"datasetname": "B"}, {"datasetname": "A"}]})");
         t.Write("B.xml", "<DATAPACKET");
       },
       "B.xml", {"B.xml", "A.xml"}, {"report.json"}},
      {"a step that fails",
       [](RunTest& t) {
         probe.fail_step = true;
         t.Write("report.json", R"({"datasets": [{"datasetname": "A"}]})");
       },
       "the step failed", {}, {"report.json", "A.xml"}},
      // The output folder is checked before the first file of the exchange folder is read.
      {"an output folder that is a file",
       [](RunTest& t) {
         t.Write("report.json", R"({"datasets": [{"datasetname": "A"}]})");
         std::ofstream(t.output_.path() / "file") << "x";
         setenv("TOLMREPORTS_OUTPUT", (t.output_.path() / "file").c_str(), 1);
       },
       "Cannot create the output folder", {"report.json", "A.xml"}, {}},
      {"an output folder under a file",
       [](RunTest& t) {
         t.Write("report.json", R"({"datasets": [{"datasetname": "A"}]})");
         std::ofstream(t.output_.path() / "file") << "x";
         setenv("TOLMREPORTS_OUTPUT", (t.output_.path() / "file" / "out").c_str(), 1);
       },
       "Cannot create the output folder", {"report.json", "A.xml"}, {}},
#ifndef _WIN32  // Windows has no named pipe or device in a folder
      {"report.json that is a pipe",
       [](RunTest& t) { ASSERT_EQ(::mkfifo((t.folder_.path() / "report.json").c_str(), 0600), 0); },
       "it is a pipe, not a regular file", {"report.json", "A.xml"}, {}},
      {"a data packet that is a pipe",
       [](RunTest& t) {
         t.Write("report.json", R"({"datasets": [{"datasetname": "B"}, {"datasetname": "A"}]})");
         ASSERT_EQ(::mkfifo((t.folder_.path() / "B.xml").c_str(), 0600), 0);
       },
       "B.xml: cannot be opened: it is not a regular file", {"B.xml", "A.xml"}, {"report.json"}},
      {"a data packet that links to a device",
       [](RunTest& t) {
         t.Write("report.json", R"({"datasets": [{"datasetname": "B"}]})");
         std::filesystem::create_symlink("/dev/zero", t.folder_.path() / "B.xml");
       },
       "B.xml: cannot be opened: it is not a regular file", {"B.xml", "A.xml"}, {"report.json"}},
#endif
      {"report.json larger than a configuration document can be",
       [](RunTest& t) { t.Write("report.json", "{\"titulo\": \"" + std::string(16u << 20, 'x') + "\"}"); },
       "it is larger than 16777216 bytes, the limit of this file", {"report.json", "A.xml"}, {}},
      {"memory that runs out",
       [](RunTest& t) {
         probe.out_of_memory = true;
         t.Write("report.json", R"({"datasets": [{"datasetname": "A"}, {"datasetname": "Missing"}]})");
       },
       "PrintProbe: not enough memory to go on preparing and printing the report (2 datasets with 2 records "
       "loaded); the run has freed what it held",
       {}, {"report.json", "A.xml"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) std::filesystem::remove_all(entry);
    SetUp();
    Write("A.xml", kPacket);
    c.prepare(*this);
    try {
      RunProbe();
      ADD_FAILURE() << "the run went through";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_EQ(probe.live_modules, 0);
    for (const char* name : c.kept) EXPECT_TRUE(Exists(name)) << name << " is gone";
    for (const char* name : c.gone) EXPECT_FALSE(Exists(name)) << name << " is still there";
    EXPECT_EQ(OutputKind(), "");
  }
}

// A run that cannot deliver its report for a reason of the output leaves every file of the
// exchange folder as the host wrote it, whether that is known before the first file is read
// (a full folder, names too long for it, no display and no printer) or only once the report
// is being written (a disk that fills up under the PDF). The first kind fails before the
// document is read: a damaged report.json shows it, as reading it would end the run with its
// own error and delete it.
TEST_F(RunTest, ARunThatCannotDeliverKeepsTheHostsFiles) {
  struct Case {
    const char* what;
    std::function<bool(RunTest&)> prepare;  // false: the case cannot be made here
    const char* entry_point;
    const char* report_json;
    const char* error;  // a part of the message
  };
  const char* const kDamaged = "{\"datasets\": [";
  const char* const kSound = R"({"datasets": [{"datasetname": "A"}]})";
  const Case kCases[] = {
      {"a folder with less free space than a report needs",
       [](RunTest&) {
         platform::SimulateFullDisk(20 << 10, 20 << 10);
         return true;
       },
       "PrintProbe", kDamaged, "is full: 20480 bytes are free there, fewer than the 1048576 that a report needs"},
      {"a disk that fills up while the PDF is written",
       [](RunTest&) {
         platform::SimulateFullDisk(256);  // the free space is not told, as on some shares
         return true;
       },
       "PrintProbe", kSound, "Cannot write the PDF file"},
#ifndef _WIN32  // a path as long as Linux takes (Wine takes longer ones than Windows does)
      {"a folder whose path leaves no room for the run's longest name",
       [](RunTest& t) {
         // The run's longest name is "." + entry point + "-" + 27 characters + ".json.part".
         std::filesystem::path folder = t.output_.path();
         const std::size_t target = 4095 - 1 - (1 + std::string("PrintProbe").size() + 1 + 27 + 10) + 5;
         while (folder.native().size() + 201 < target) folder /= std::string(200, 'd');
         folder /= std::string(target - folder.native().size() - 1, 'e');
         setenv("TOLMREPORTS_OUTPUT", folder.c_str(), 1);
         return true;
       },
       "PrintProbe", kDamaged, "File name too long"},
      {"no display and no printer",
       [](RunTest&) {
         unsetenv("TOLMREPORTS_OUTPUT");
         unsetenv("DISPLAY");
         unsetenv("WAYLAND_DISPLAY");
         return platform::ListInstalledPrinters().names.empty();
       },
       "PrintProbe", kDamaged, "No printer is installed: PrintProbe printed nothing (and there is no display to say so)"},
      {"no display for a report that always previews",
       [](RunTest&) {
         unsetenv("TOLMREPORTS_OUTPUT");
         unsetenv("DISPLAY");
         unsetenv("WAYLAND_DISPLAY");
         return true;
       },
       "PrintReportDinamico", kDamaged, "PrintReportDinamico: the preview window cannot open: there is no display"},
      {"no display for a report that previews as its configuration says",
       [](RunTest&) {
         unsetenv("TOLMREPORTS_OUTPUT");
         unsetenv("DISPLAY");
         unsetenv("WAYLAND_DISPLAY");
         return !platform::ListInstalledPrinters().names.empty();  // else it fails before reading
       },
       "PrintProbe", kSound, "PrintProbe: the preview window cannot open: there is no display"},
#endif
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) std::filesystem::remove_all(entry);
    std::filesystem::remove_all(output_.path() / "out");
    SetUp();
    Write("report.json", c.report_json);
    Write("A.xml", kPacket);
    if (!c.prepare(*this)) {
      platform::SimulateFullDisk(std::nullopt);
      continue;
    }
    try {
      entry::Run(c.entry_point, &ProbeModule::Create);
      ADD_FAILURE() << "the run went through";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    platform::SimulateFullDisk(std::nullopt);
    EXPECT_EQ(probe.live_modules, 0);
    EXPECT_EQ(Contents(folder_.path() / "report.json"), c.report_json);
    EXPECT_EQ(Contents(folder_.path() / "A.xml"), kPacket);
    if (std::filesystem::exists(Output())) {
      for (const auto& entry : std::filesystem::directory_iterator(Output())) ADD_FAILURE() << entry.path() << " left";
    }
  }
}

// A full disk under the PDF says so in the system's words.
TEST_F(RunTest, AFullDiskIsNamedAsTheSystemNamesIt) {
  Write("report.json", R"({"datasets": [{"datasetname": "A"}]})");
  Write("A.xml", kPacket);
  platform::SimulateFullDisk(256);
  try {
    RunProbe();
    ADD_FAILURE() << "the run went through";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(": " + platform::FullDiskMessage()), std::string::npos) << e.what();
  }
  platform::SimulateFullDisk(std::nullopt);
#ifndef _WIN32
  EXPECT_EQ(platform::FullDiskMessage(), "No space left on device");
#endif
}

// The host calls one entry point at a time. A call made while a run is in progress, from
// inside it (as a message handler can while the modal preview pumps messages) or from another
// thread, is refused at once with a message naming the running run; the running run goes on.
TEST_F(RunTest, ACallWhileARunIsInProgressIsRefusedAtOnce) {
  Write("report.json", R"({"datasets": [{"datasetname": "A"}]})");
  Write("A.xml", kPacket);
  probe.call_again = true;
  EXPECT_TRUE(RunProbe());
  EXPECT_EQ(probe.again_same_thread,
            "PrintAgain: the run of PrintProbe is still in progress in this process (called again from inside "
            "it); the host calls one entry point at a time. No file of the exchange folder was read or deleted");
  EXPECT_NE(probe.again_other_thread.find("the run of PrintProbe is still in progress in this process (on another "
                                          "thread)"),
            std::string::npos)
      << probe.again_other_thread;
  EXPECT_EQ(OutputKind(), "preview");
  // Once it has ended, the next call runs.
  probe.call_again = false;
  Write("report.json", "{}");
  EXPECT_TRUE(RunProbe());
  EXPECT_EQ(OutputKind(2), "preview");
}

#ifndef _WIN32  // fork(): the DLL's processes are tested by the Windows test host
// Runs in separate processes that share an output folder each get their own complete pair,
// numbered from 1 without a gap.
TEST_F(RunTest, ProcessesSharingAnOutputFolderEachGetTheirOwnPair) {
  constexpr int kProcesses = 6;
  std::vector<std::unique_ptr<TempDir>> folders;
  for (int p = 0; p < kProcesses; ++p) {
    folders.push_back(std::make_unique<TempDir>());
    std::ofstream(folders.back()->path() / "report.json") << R"({"datasets": [{"datasetname": "A"}]})";
    std::ofstream(folders.back()->path() / "A.xml") << kPacket;
  }
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("TOLMREPORTS_FOLDER", folders[p]->path().c_str(), 1);
      bool ran = false;
      try {
        ran = RunProbe();
      } catch (...) {
      }
      std::_Exit(ran ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int n = 1; n <= kProcesses; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(OutputKind(n), "preview");
    const std::string pdf = Contents(Output() / ("PrintProbe-" + std::to_string(n) + ".pdf"));
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.rfind("%%EOF"), std::string::npos);
  }
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Output())) files += entry.is_regular_file();
  EXPECT_EQ(files, 2 * kProcesses);
}

// Two processes on one exchange folder (two copies of the host started from one shared
// folder): a run holds the folder from before it looks for report.json until its clean-up is
// done. Another process's run waits for it, and finds no report.json once it is its turn;
// one that waits longer than its bound ends with an error that names the folder, touching
// nothing.
TEST_F(RunTest, ARunOfAnotherProcessOnTheFolderIsWaitedFor) {
  Write("report.json", R"({"datasets": [{"datasetname": "A"}]})");
  Write("A.xml", kPacket);
  int started[2];
  ASSERT_EQ(::pipe(started), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(started[0]);
    probe.started_fd = started[1];
    probe.hold_ms = 1500;
    bool ran = false;
    try {
      ran = RunProbe();
    } catch (...) {
    }
    std::_Exit(ran ? 0 : 1);
  }
  ::close(started[1]);
  char byte = 0;
  ASSERT_EQ(::read(started[0], &byte, 1), 1);  // the other run is in its steps, its files read
  ::close(started[0]);

  setenv("TOLMREPORTS_FOLDER_WAIT_MS", "200", 1);
  try {
    RunProbe();
    ADD_FAILURE() << "the run went through";
  } catch (const Error& e) {
    std::string folder = folder_.path().string();
    if (!folder.ends_with('/')) folder += '/';
    EXPECT_EQ(std::string(e.what()), "PrintProbe: the exchange folder '" + folder +
                                         "' is in use by a run of another process, which has not ended within "
                                         "200 ms; no file of the exchange folder was read or deleted");
  }
  EXPECT_EQ(Contents(folder_.path() / "report.json"), R"({"datasets": [{"datasetname": "A"}]})");
  EXPECT_EQ(Contents(folder_.path() / "A.xml"), kPacket);

  setenv("TOLMREPORTS_FOLDER_WAIT_MS", "20000", 1);
  EXPECT_FALSE(RunProbe());  // waited: the other run had taken report.json by then
  unsetenv("TOLMREPORTS_FOLDER_WAIT_MS");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(OutputKind(1), "preview");
  EXPECT_EQ(OutputKind(2), "");
  EXPECT_FALSE(Exists("report.json"));
  EXPECT_FALSE(Exists("A.xml"));
  EXPECT_FALSE(Exists(".tolmreports.lock"));  // the last run took its lock file away
}
#endif

TEST_F(RunTest, EachOutputRuleChoosesPrintOrPreview) {
  struct Case {
    OutputRule rule;
    bool visualizar;
    const char* output;
  };
  // The first two rules are paired with the opposite value of visualizar, to show that they ignore
  // it; only the third rule follows it.
  const Case kCases[] = {
      {OutputRule::kPreview, false, "preview"},
      {OutputRule::kPrint, true, "print"},
      {OutputRule::kPreviewWhenVisualizar, true, "preview"},
      {OutputRule::kPreviewWhenVisualizar, false, "print"},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.rule) << " " << c.visualizar);
    probe.rule = c.rule;
    // An empty object leaves visualizar out, and the expected output shows that this counts as
    // false.
    Write("report.json", c.visualizar ? R"({"visualizar": true})" : "{}");
    EXPECT_TRUE(RunProbe());
    // The cases share one output folder, so the n-th run writes the n-th description.
    EXPECT_EQ(OutputKind(++n), c.output);
  }
}

// What the run checks before it reads any file follows what each report's Imprimir does: a
// report taken to print always prints, one taken to preview always previews.
TEST_F(RunTest, TheOutputExpectedOfEachReportIsTheOneItsImprimirGives) {
  struct Report {
    const char* entry_point;
    const char* example;
    void (*call)();
  };
#define TOLMREPORTS_REPORT(entry_point, Module, example, ...) Report{#entry_point, example, [] { (void)entry_point(); }},
  const Report kReports[] = {TOLMREPORTS_ENTRY_POINTS(TOLMREPORTS_REPORT)};
#undef TOLMREPORTS_REPORT
  int checked = 0;
  for (const Report& r : kReports) {
    SCOPED_TRACE(r.entry_point);
    const render::ExpectedOutput expected = entry::ExpectedOutputOf(r.entry_point);
    if (expected == render::ExpectedOutput::kEither) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) std::filesystem::remove_all(entry);
    std::filesystem::copy(std::filesystem::path(TOLMREPORTS_SOURCE_DIR) / "examples" / r.example, folder_.path());
    r.call();
    const std::string json = Contents(Output() / (std::string(r.entry_point) + "-1.json"));
    EXPECT_NE(json.find(expected == render::ExpectedOutput::kPrint ? "\"output\": \"print\"" : "\"output\": \"preview\""),
              std::string::npos)
        << json;
    ++checked;
  }
  EXPECT_EQ(checked, 4);
}

// An output that records what Imprimir asks of it.
class RecordingOutput final : public ReportOutput {
 public:
  void PrepareReport(const engine::Report& report) override { Note("prepare", report); }
  void Print(const engine::Report& report) override { Note("print", report); }
  void ShowPreparedReport(const engine::Report& report) override { Note("preview", report); }
  void Note(const char* step, const engine::Report& report) {
    // The settings are noted as they stand at the moment of the call, so the trace shows whether
    // the printer had already been chosen when the report was prepared.
    trace += std::string(step) + "(" + report.settings.printer + (report.settings.show_dialog ? ",dialog" : "") + ") ";
  }
  std::string trace;
};

TEST(Imprimir, ChoosesThePrinterThenDoesTheModulesWorkThenPreparesAndOutputs) {
  struct Case {
    const char* printer;
    bool stored_dialog;
    const char* trace;
  };
  // A named printer is used as given, without a dialog. An empty name becomes Default and turns
  // the dialog on, although the stored setting had it off.
  const Case kCases[] = {
      {"HP LaserJet", false, "own prepare(HP LaserJet) print(HP LaserJet) "},
      {"", false, "own prepare(Default,dialog) print(Default,dialog) "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.printer);
    probe = Probe();
    probe.rule = OutputRule::kPrint;
    struct Module : DataModule {
      Module() : DataModule(TDataModuloReport::kLayout, DataSetOrder::kFileOrder) {}
      void RunSteps(const TConfiguracao& configuracao, const RunContext& context) override {
        // The last argument is the module's own work. Its "own" mark must land before prepare in
        // the trace, so changes made there can still affect the prepared pages.
        ImprimirRelatorio(configuracao, context, OutputRule::kPrint,
                          [&] { static_cast<RecordingOutput&>(*context.output).trace += "own "; });
      }
    } module;
    // Stands for the value that a stored layout would bring along, set before the run so that any
    // change to it comes from ImprimirRelatorio.
    module.report().settings.show_dialog = c.stored_dialog;
    TConfiguracao configuracao;
    configuracao.set_printer(c.printer);
    RecordingOutput output;
    RunContext context;
    // The context holds only a pointer, so the output must live until RunSteps returns.
    context.output = &output;
    module.RunSteps(configuracao, context);
    EXPECT_EQ(output.trace, c.trace);
  }
}

TEST(PreselectedPrinter, IsTheInstalledPrinterOfThatNameElseTheDefault) {
  const platform::InstalledPrinters installed{{"HP_LaserJet", "Epson-Recibos", "PDF"}, "PDF"};
  struct Case {
    const char* printer;
    const char* preselected;
  };
  // Case is ignored in the match, but the result has the spelling of the installed printer. Blanks
  // are not trimmed, so the name with a trailing blank matches nothing and gives the default, as
  // do names that are not installed.
  const Case kCases[] = {
      {"Epson-Recibos", "Epson-Recibos"},
      {"hp_laserjet", "HP_LaserJet"},
      {"Padrão", "PDF"},
      {"Default", "PDF"},
      {"", "PDF"},
      {"HP_LaserJet ", "PDF"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.printer);
    EXPECT_EQ(entry::PreselectedPrinter(c.printer, installed), c.preselected);
  }
  // With no printers and no default there is nothing to fall back on, and the result is empty.
  EXPECT_EQ(entry::PreselectedPrinter("Default", platform::InstalledPrinters{}), "");
}

TEST(OutputFolder, IsTheFolderThatTolmreportsOutputNames) {
  setenv("TOLMREPORTS_OUTPUT", "/tmp/somewhere", 1);
  EXPECT_EQ(entry::OutputFolder(), std::filesystem::path("/tmp/somewhere"));
  // A variable that is set but empty counts the same as one that is not set.
  setenv("TOLMREPORTS_OUTPUT", "", 1);
  EXPECT_EQ(entry::OutputFolder(), std::nullopt);
  unsetenv("TOLMREPORTS_OUTPUT");
  EXPECT_EQ(entry::OutputFolder(), std::nullopt);
}

TEST(ExchangeFolder, IsTheNamedFolderElseTheExecutablesWithASeparatorAtTheEnd) {
#ifdef _WIN32
  // The skip returns from the test, so the Linux-only steps below do not run on Windows.
  GTEST_SKIP() << "Linux paths: tests/platform/windows/windows_platform_test.cc checks the Windows folder";
#endif
  setenv("TOLMREPORTS_FOLDER", "/srv/tolm", 1);
  // The separator is added when the variable lacks it and, as the next check shows, not doubled
  // when it is there.
  EXPECT_EQ(entry::ExchangeFolder(), "/srv/tolm/");
  setenv("TOLMREPORTS_FOLDER", "/srv/tolm/", 1);
  EXPECT_EQ(entry::ExchangeFolder(), "/srv/tolm/");
  setenv("TOLMREPORTS_FOLDER", "", 1);
  // On Linux this link leads to the running program, so the expected folder is worked out at run
  // time, wherever the test binary was built.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(entry::ExchangeFolder(), executable.parent_path().string() + "/");
  unsetenv("TOLMREPORTS_FOLDER");
  EXPECT_EQ(entry::ExchangeFolder(), executable.parent_path().string() + "/");
}

}  // namespace
}  // namespace tolmreports::reports
