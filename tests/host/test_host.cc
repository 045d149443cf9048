// The test host: a program that uses the library the way the hospital's host does. It
// copies itself into a fresh folder, writes the exchange files beside the copy, and runs the
// copy, which loads libtolmreports.so with dlopen and calls an entry point; the library
// finds the files through the copy's own path (TOLMREPORTS_FOLDER is not set), so what is
// tested is the library as a host meets it: its exports, its exchange folder, its outcome,
// its error crossing into the host, and the files it leaves behind.
//
//   tolmreports_test_host                 runs the tests (GoogleTest)
//   tolmreports_test_host call <Entry>    calls <Entry>, then calls it again, and prints
//                                         each outcome or error on a line of its own
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "entry/entry_points.h"
#include "testing/test_support.h"
#include "tolmreports.h"

namespace fs = std::filesystem;

namespace {

// --- The host side: what a host program does.

// The entry points of the library's list, and whether each returns an outcome (as the
// public header declares it).
struct EntryPoint {
  const char* name;
  bool returns_outcome;
  bool built;
};
#define TOLMREPORTS_ENTRY(entry_point, Module, ...) \
  EntryPoint{#entry_point, std::is_same_v<decltype(entry_point()), std::int32_t>, std::string_view(#Module) != "NotBuiltYet"},
constexpr EntryPoint kEntryPoints[] = {TOLMREPORTS_ENTRY_POINTS(TOLMREPORTS_ENTRY)};
#undef TOLMREPORTS_ENTRY

// Calls the entry point `name` and prints its outcome ("returned 1"; "returned" alone for
// one that returns nothing), or the error it raised.
void CallOnce(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  const EntryPoint* entry = nullptr;
  for (const EntryPoint& e : kEntryPoints) {
    if (std::string_view(e.name) == name) entry = &e;
  }
  if (symbol == nullptr || entry == nullptr) {
    std::printf("missing %s\n", name);
    return;
  }
  try {
    if (entry->returns_outcome) {
      std::printf("returned %d\n", static_cast<int>(reinterpret_cast<std::int32_t (*)()>(symbol)()));
    } else {
      reinterpret_cast<void (*)()>(symbol)();
      std::printf("returned\n");
    }
  } catch (const tolmreports::Error& e) {
    std::printf("tolmreports::Error: %s\n", e.what());
  } catch (const std::exception& e) {
    std::printf("other exception: %s\n", e.what());
  }
}

int Call(const char* name) {
  void* library = dlopen(TOLMREPORTS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::printf("dlopen: %s\n", dlerror());
    return 1;
  }
  // The second call finds no report.json (a run deletes it once read): it shows that the
  // process goes on normally after the first, whatever that did.
  CallOnce(library, name);
  CallOnce(library, name);
  // The library stays loaded until the process ends, as with a host that imports it.
  std::fflush(stdout);
  return 0;
}

// --- The tests.

using tolmreports::test::CommandOutput;
using tolmreports::test::Contents;

constexpr char kPacket[] =
    "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"paciente\" fieldtype=\"string\" WIDTH=\"40\"/><FIELD attrname=\"valor\" fieldtype=\"r8\"/>"
    "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW paciente=\"Jos\xe9\" valor=\"10.5\"/></ROWDATA></DATAPACKET>";

// A folder holding a copy of this program, as a host's installation folder holds the host.
class HostFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::read_symlink("/proc/self/exe"), folder_ / "host");
    fs::permissions(folder_ / "host", fs::perms::owner_all);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  bool Exists(const std::string& name) const { return fs::exists(folder_ / name); }

  // Runs the copy from another directory, without TOLMREPORTS_FOLDER, with the report
  // written to out/; returns what it printed.
  std::string RunHost(const char* entry_point) {
    return CommandOutput("cd / && env -u TOLMREPORTS_FOLDER TOLMREPORTS_OUTPUT='" + (folder_ / "out").string() +
                         "' '" + (folder_ / "host").string() + "' call " + entry_point + " 2>&1");
  }

  tolmreports::test::TempDir temp_;
  const fs::path folder_ = temp_.path();
};

TEST_F(HostFolder, PrintReportDinamicoPreviewsAndConsumesReportJsonAndThePacket) {
  Write("report.json",
        "\xEF\xBB\xBF{\"titulo\": \"Consultas\", \"visualizar\": false,"
        " \"datasets\": [{\"datasetname\": \"Consulta\", \"campos\": []}]}");
  Write("Consulta.xml", kPacket);
  Write("logo", "not read by this run");

  EXPECT_EQ(RunHost("PrintReportDinamico"), "returned 1\nreturned 0\n");
  EXPECT_FALSE(Exists("report.json"));
  EXPECT_FALSE(Exists("Consulta.xml"));
  EXPECT_TRUE(Exists("logo"));
  EXPECT_TRUE(Exists("out/PrintReportDinamico-1.pdf"));
  EXPECT_FALSE(Exists("out/PrintReportDinamico-2.pdf"));
  const std::string description = Contents(folder_ / "out/PrintReportDinamico-1.json");
  EXPECT_NE(description.find("\"entryPoint\": \"PrintReportDinamico\""), std::string::npos) << description;
  EXPECT_NE(description.find("\"output\": \"preview\""), std::string::npos) << description;
  EXPECT_NE(description.find("\"pages\": 1"), std::string::npos) << description;
}

TEST_F(HostFolder, WithoutReportJsonNothingIsReadDeletedOrWritten) {
  Write("Consulta.xml", kPacket);
  Write("logo", "logo bytes");

  EXPECT_EQ(RunHost("PrintReportDinamico"), "returned 0\nreturned 0\n");
  EXPECT_EQ(Contents(folder_ / "Consulta.xml"), kPacket);
  EXPECT_EQ(Contents(folder_ / "logo"), "logo bytes");
  EXPECT_FALSE(Exists("out"));
}

TEST_F(HostFolder, AnErrorReachesTheHostAsTolmreportsErrorAfterTheRunsCleanUp) {
  Write("report.json", "[{\"datasets\": []}]");
  Write("Consulta.xml", kPacket);

  EXPECT_EQ(RunHost("PrintReportDinamico"),
            "tolmreports::Error: The input value is not a valid Object\nreturned 0\n");
  EXPECT_FALSE(Exists("report.json"));
  EXPECT_EQ(Contents(folder_ / "Consulta.xml"), kPacket);
  // The output folder was made (and found writable) before report.json was read; it holds
  // nothing.
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "out"));
}

// The voucher's outcome crosses the export as the 32-bit integer the host reads; pix.bmp
// stays for the next call.
TEST_F(HostFolder, PrintQRCodePIXReturnsItsOutcomeAndKeepsPixBmp) {
  const std::string pix = Contents(fs::path(TOLMREPORTS_SOURCE_DIR) / "examples/qrcode_pix/pix.bmp");
  Write("report.json", "{\"visualizar\": true}");
  Write("pix.bmp", pix);

  EXPECT_EQ(RunHost("PrintQRCodePIX"), "returned 1\nreturned 0\n");
  EXPECT_FALSE(Exists("report.json"));
  EXPECT_EQ(Contents(folder_ / "pix.bmp"), pix);
  const std::string description = Contents(folder_ / "out/PrintQRCodePIX-1.json");
  EXPECT_NE(description.find("\"output\": \"print\""), std::string::npos) << description;
  EXPECT_NE(description.find("\"pages\": 1"), std::string::npos) << description;
}

// A receipt without a record to print reaches the host as an error, and nothing is printed.
TEST_F(HostFolder, AReceiptWithoutARecordIsAnErrorAndPrintsNothing) {
  Write("report.json", "{\"datasets\": [{\"datasetname\": \"Consulta\"}]}");
  Write("Consulta.xml", kPacket);

  const std::string output = RunHost("PrintRecibo");
  EXPECT_EQ(output.rfind("tolmreports::Error: DataSetRecibo: the configuration names no dataset DataSetRecibo", 0),
            0u)
      << output;
  EXPECT_EQ(output.substr(output.find('\n') + 1), "returned\n");
  EXPECT_FALSE(Exists("report.json"));
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "out"));  // made and checked before the run read anything
}

TEST(SharedLibrary, ExportsTheEntryPointsAndNothingElse) {
  const std::string listing = CommandOutput(std::string("nm -D --defined-only '") + TOLMREPORTS_LIBRARY + "'");
  std::set<std::string> symbols;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) symbols.insert(line.substr(line.rfind(' ') + 1));
  }
  std::set<std::string> expected;
  for (const EntryPoint& entry : kEntryPoints) expected.insert(entry.name);
  EXPECT_EQ(expected.size(), 7u);
  EXPECT_EQ(symbols, expected) << listing;
}

// A host that binds every entry point when it loads the library gets them all, and one whose
// report is not built yet ends its call with an error naming it, reading and deleting
// nothing, with or without report.json.
TEST_F(HostFolder, AnEntryPointNotBuiltYetSaysSoAndLeavesTheFolderAsItWas) {
  const std::string report_json = "{\"datasets\": [{\"datasetname\": \"Consulta\"}]}";
  for (const EntryPoint& entry : kEntryPoints) {
    if (entry.built) continue;
    SCOPED_TRACE(entry.name);
    for (bool with_report_json : {true, false}) {
      if (with_report_json) {
        Write("report.json", report_json);
      } else {
        fs::remove(folder_ / "report.json");
      }
      Write("Consulta.xml", kPacket);
      Write("logo", "logo bytes");
      Write("pix.bmp", "pix bytes");
      const std::string error = std::string("tolmreports::Error: ") + entry.name + ": this report is not built yet";
      const std::string output = RunHost(entry.name);
      EXPECT_EQ(output.rfind(error, 0), 0u) << output;
      EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;
      EXPECT_EQ(Exists("report.json"), with_report_json);
      if (with_report_json) {
        EXPECT_EQ(Contents(folder_ / "report.json"), report_json);
      }
      EXPECT_EQ(Contents(folder_ / "Consulta.xml"), kPacket);
      EXPECT_EQ(Contents(folder_ / "logo"), "logo bytes");
      EXPECT_EQ(Contents(folder_ / "pix.bmp"), "pix bytes");
      EXPECT_FALSE(Exists("out"));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "call") return Call(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
