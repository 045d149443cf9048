// The output-directory device: numbered PDF and JSON pairs.
#include "render/output_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/writable_file.h"
#include "render/output_error.h"
#include "testing/test_support.h"

#ifdef _WIN32
#include "platform/windows/wide_string.h"
#else
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace tolmreports::render {
namespace {

using test::Contents;
using test::TempDir;

class OutputDirectoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fonts_ = platform::NewFontService().release(); }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }
  static engine::PreparedReport Report(int pages, platform::FontService& fonts = *fonts_) {
    engine::PreparedReport report;
    for (int i = 0; i < pages; ++i) {
      report.pages.emplace_back(210, 297, engine::PageOrientation::kPortrait)
          .AddText(fonts, fonts.Resolve("Arial", platform::FontStyle::kRegular), 13, engine::kBlack, 40, 40,
                   "Recibo");
    }
    return report;
  }
  static platform::FontService* fonts_;
  TempDir dir_;
};
platform::FontService* OutputDirectoryTest::fonts_ = nullptr;

TEST_F(OutputDirectoryTest, NumbersEachOutputWithTheFirstFreeNumber) {
  const std::filesystem::path out = dir_.path() / "out";  // created on first use
  OutputDirectoryDevice device(out, *fonts_);
  device.Print(Report(2), {"PrintRecibo", "HP LaserJet \"2\""});
  device.Preview(Report(1), {"PrintRecibo", ""});
  // A number whose JSON alone is left still counts as taken.
  std::ofstream(out / "PrintRecibo-3.json") << "{}";
  device.Print(Report(3), {"PrintRecibo", ""});
  device.Print(Report(1), {"PrintCaixaDiario", "x"});

  EXPECT_EQ(Contents(out / "PrintRecibo-1.json"),
            "{\"entryPoint\": \"PrintRecibo\", \"output\": \"print\", \"printer\": \"HP LaserJet \\\"2\\\"\", "
            "\"pages\": 2}\n");
  EXPECT_EQ(Contents(out / "PrintRecibo-2.json"),
            "{\"entryPoint\": \"PrintRecibo\", \"output\": \"preview\", \"printer\": \"\", \"pages\": 1}\n");
  EXPECT_NE(Contents(out / "PrintRecibo-4.json").find("\"pages\": 3"), std::string::npos);
  EXPECT_EQ(device.last_pdf(), out / "PrintCaixaDiario-1.pdf");
  for (const char* pdf : {"PrintRecibo-1.pdf", "PrintRecibo-2.pdf", "PrintRecibo-4.pdf", "PrintCaixaDiario-1.pdf"}) {
    SCOPED_TRACE(pdf);
    EXPECT_EQ(Contents(out / pdf).substr(0, 5), "%PDF-");
  }
  EXPECT_FALSE(std::filesystem::exists(out / "PrintRecibo-3.pdf"));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out)) files += entry.is_regular_file();
  EXPECT_EQ(files, 9);  // no partial files left behind
}

// A PDF streamed while the report is prepared takes the number that is free when it is
// delivered, and a stream given up leaves no file.
TEST_F(OutputDirectoryTest, AStreamedPdfIsNumberedWhenItIsDelivered) {
  const std::filesystem::path out = dir_.path() / "out";
  OutputDirectoryDevice device(out, *fonts_);
  std::unique_ptr<PageStream> stream = device.BeginPages("PrintContasReceber");
  for (engine::PreparedPage& page : Report(3).pages) stream->AddPage(page);
  device.Print(Report(1), {"PrintContasReceber", ""});  // takes number 1 meanwhile
  stream->Finish({"PrintContasReceber", "HP"}, OutputKind::kPreview);
  EXPECT_EQ(Contents(out / "PrintContasReceber-2.json"),
            "{\"entryPoint\": \"PrintContasReceber\", \"output\": \"preview\", \"printer\": \"HP\", "
            "\"pages\": 3}\n");
  EXPECT_EQ(Contents(out / "PrintContasReceber-2.pdf").substr(0, 5), "%PDF-");
  EXPECT_EQ(device.last_pdf(), out / "PrintContasReceber-2.pdf");

  stream = device.BeginPages("PrintContasReceber");
  for (engine::PreparedPage& page : Report(2).pages) stream->AddPage(page);
  stream.reset();  // the preparation failed
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out)) files += entry.is_regular_file();
  EXPECT_EQ(files, 4);
}

// Writers that share a folder, each with a device of its own as separate processes have,
// each get their own complete pair: a number is claimed by linking files that were written
// under names of the writer's own, never by looking for a free one and writing there.
TEST_F(OutputDirectoryTest, WritersSharingAFolderEachGetTheirOwnCompletePair) {
  const std::filesystem::path out = dir_.path() / "shared";
  constexpr int kWriters = 8, kReportsEach = 3;
  // A font service per writer, as each process has its own (a service serves one thread).
  std::vector<std::unique_ptr<platform::FontService>> fonts;
  std::vector<engine::PreparedReport> reports;
  for (int w = 0; w < kWriters; ++w) {
    fonts.push_back(platform::NewFontService());
    reports.push_back(Report(w + 1, *fonts.back()));  // a writer's page count marks its files
  }
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      OutputDirectoryDevice device(out, *fonts[w], PdfOptions{.threads = 0});
      for (int r = 0; r < kReportsEach; ++r) device.Print(reports[w], {"PrintRecibo", ""});
    });
  }
  for (std::thread& writer : writers) writer.join();

  std::map<int, int> pairs_by_pages;
  for (int n = 1; n <= kWriters * kReportsEach; ++n) {
    SCOPED_TRACE(n);
    const std::string base = (out / ("PrintRecibo-" + std::to_string(n))).string();
    const std::string json = Contents(base + ".json");
    const std::string pdf = Contents(base + ".pdf");
    const std::size_t at = json.find("\"pages\": ");
    ASSERT_NE(at, std::string::npos) << json;
    const int pages = std::stoi(json.substr(at + 9));
    int pdf_pages = 0;
    for (std::size_t p = pdf.find("/Type/Page/"); p != std::string::npos; p = pdf.find("/Type/Page/", p + 1)) {
      ++pdf_pages;
    }
    EXPECT_EQ(pdf_pages, pages);  // the PDF of this JSON, not another writer's
    EXPECT_NE(pdf.rfind("%%EOF"), std::string::npos);
    ++pairs_by_pages[pages];
  }
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(pairs_by_pages[w + 1], kReportsEach) << w + 1 << " pages";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out)) files += entry.is_regular_file();
  EXPECT_EQ(files, 2 * kWriters * kReportsEach);  // no temporary file left behind
}

TEST_F(OutputDirectoryTest, ChecksTheFolderBeforeAnythingIsWritten) {
  const std::filesystem::path blocker = dir_.path() / "file";
  std::ofstream(blocker) << "x";
  for (const std::filesystem::path& folder : {blocker, blocker / "out"}) {
    SCOPED_TRACE(folder.string());
    OutputDirectoryDevice device(folder, *fonts_);
    try {
      device.CheckWritable("PrintRecibo");
      ADD_FAILURE() << "no error";
    } catch (const OutputError& error) {
      EXPECT_NE(std::string(error.what()).find("Cannot create the output folder '" + folder.string() + "'"),
                std::string::npos)
          << error.what();
    }
  }
  OutputDirectoryDevice fresh(dir_.path() / "new" / "out", *fonts_);
  fresh.CheckWritable("PrintRecibo");
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "new" / "out"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "new" / "out"));
}

// A report that fails while it is written leaves nothing in the folder: neither a file
// under its final name nor one of its temporary files.
TEST_F(OutputDirectoryTest, AFailureWhileWritingLeavesNoFileBehind) {
  const std::filesystem::path out = dir_.path() / "out";
  OutputDirectoryDevice device(out, *fonts_);
  engine::PreparedReport report = Report(2);
  report.pages.emplace_back(0, 297, engine::PageOrientation::kPortrait);  // no PDF page can have it
  EXPECT_THROW(device.Print(report, {"PrintRecibo", ""}), OutputError);
  EXPECT_TRUE(std::filesystem::is_empty(out));
  device.Print(Report(1), {"PrintRecibo", ""});
  EXPECT_TRUE(std::filesystem::exists(out / "PrintRecibo-1.pdf"));
}

// A run killed while it wrote leaves its temporaries in the folder; the next report begun
// there removes those that no live run owns, and leaves a live writer's alone.
TEST_F(OutputDirectoryTest, AReportBegunRemovesTheTemporariesOfKilledRunsOnly) {
  const std::filesystem::path out = dir_.path() / "out";
  std::filesystem::create_directories(out);
  const auto write = [&](const std::string& name) { std::ofstream(out / name) << "left"; };
  // Left by killed runs: with their lock, which nobody holds now, and without it.
  const std::string killed = ".PrintRecibo-0123456789abcdef-0000000007";
  for (const char* suffix : {".lock", ".pdf.part", ".json.part", ".pdf"}) write(killed + suffix);
  const std::string lockless = ".PrintCaixaDiario-fedcba9876543210-0000000001";
  write(lockless + ".pdf.part");
  // Not a run's temporaries.
  const std::vector<std::string> others = {".PrintRecibo-notatoken.pdf.part", "PrintRecibo-9.pdf", ".hidden",
                                           ".PrintRecibo-0123456789abcdeg-0000000007.pdf.part"};
  for (const std::string& name : others) write(name);
#ifndef _WIN32
  // A writer killed for real halfway through its report.
  int started[2];
  ASSERT_EQ(::pipe(started), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OutputDirectoryDevice device(out, *fonts_, PdfOptions{.threads = 0});
    std::unique_ptr<PageStream> stream = device.BeginPages("PrintContasReceber");
    for (engine::PreparedPage& page : Report(2).pages) stream->AddPage(page);
    (void)!::write(started[1], "x", 1);
    ::pause();
    std::_Exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(started[0], &byte, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(started[0]);
  ::close(started[1]);
#endif
  std::vector<std::string> live_files, killed_files;
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".PrintContasReceber-")) killed_files.push_back(name);
  }
#ifndef _WIN32
  ASSERT_EQ(killed_files.size(), 2u);  // its lock and its PDF as it grew
#endif
  // A live writer: a report of another device (as of another process) begun, not finished.
  OutputDirectoryDevice live(out, *fonts_);
  std::unique_ptr<PageStream> live_stream = live.BeginPages("PrintContasPagar");
  for (engine::PreparedPage& page : Report(2).pages) live_stream->AddPage(page);
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".PrintContasPagar-")) live_files.push_back(name);
  }
  ASSERT_EQ(live_files.size(), 2u);

  OutputDirectoryDevice device(out, *fonts_);
  device.Print(Report(1), {"PrintRecibo", ""});

  for (const char* suffix : {".lock", ".pdf.part", ".json.part", ".pdf"}) {
    EXPECT_FALSE(std::filesystem::exists(out / (killed + suffix))) << suffix;
  }
  EXPECT_FALSE(std::filesystem::exists(out / (lockless + ".pdf.part")));
  for (const std::string& name : killed_files) EXPECT_FALSE(std::filesystem::exists(out / name)) << name;
  for (const std::string& name : others) EXPECT_TRUE(std::filesystem::exists(out / name)) << name;
  for (const std::string& name : live_files) EXPECT_TRUE(std::filesystem::exists(out / name)) << name;
  live_stream->Finish({"PrintContasPagar", ""}, OutputKind::kPrint);
  live_stream.reset();
  EXPECT_NE(Contents(out / "PrintContasPagar-1.json").find("\"pages\": 2"), std::string::npos);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(out)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left.size(), others.size() + 4) << ::testing::PrintToString(left);  // and the two pairs
}

// The names of a report and the folder's free space are checked before any file of the
// exchange folder is read: a folder too full for a report, or whose path leaves no room for
// the longest of its names, fails the check with the system's reason.
TEST_F(OutputDirectoryTest, TheCheckTriesTheRunsLongestNameAndTheFreeSpace) {
  const std::filesystem::path out = dir_.path() / "out";
  OutputDirectoryDevice device(out, *fonts_);
  device.CheckWritable("PrintReciboTransferencia");
  EXPECT_TRUE(std::filesystem::is_empty(out));
  platform::SimulateFullDisk(1 << 30, 64 << 10);
  try {
    device.CheckWritable("PrintRecibo");
    ADD_FAILURE() << "no error";
  } catch (const OutputError& error) {
    EXPECT_NE(std::string(error.what()).find("is full: 65536 bytes are free there"), std::string::npos) << error.what();
  }
  platform::SimulateFullDisk(0, std::nullopt);
  try {
    device.CheckWritable("PrintRecibo");
    ADD_FAILURE() << "no error";
  } catch (const OutputError& error) {
    EXPECT_NE(std::string(error.what()).find(platform::FullDiskMessage()), std::string::npos) << error.what();
  }
  platform::SimulateFullDisk(std::nullopt);
  EXPECT_TRUE(std::filesystem::is_empty(out));
#ifndef _WIN32
  // A path as long as Linux takes, less than the run's longest name needs.
  std::filesystem::path deep = dir_.path();
  const std::size_t target = 4095 - (1 + 1 + std::string("PrintRecibo").size() + 1 + 27 + 10) + 3;
  while (deep.native().size() + 201 < target) deep /= std::string(200, 'd');
  deep /= std::string(target - deep.native().size() - 1, 'e');
  OutputDirectoryDevice too_deep(deep, *fonts_);
  try {
    too_deep.CheckWritable("PrintRecibo");
    ADD_FAILURE() << "no error";
  } catch (const OutputError& error) {
    EXPECT_NE(std::string(error.what()).find("File name too long"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(std::filesystem::is_empty(deep));
#endif
}

#ifdef _WIN32
// The errors of the Windows build give the system's reason for the failure, as its message
// for the error code says it: a drive that does not exist is not "File name too long".
TEST_F(OutputDirectoryTest, AFolderOnADriveThatDoesNotExistSaysSoInTheSystemsWords) {
  const DWORD drives = GetLogicalDrives();
  wchar_t letter = L'Z';
  while (letter > L'D' && (drives & (1u << (letter - L'A')))) --letter;
  ASSERT_GT(letter, L'D') << "every drive letter is taken";
  const std::filesystem::path folder = std::wstring(1, letter) + L":\\relatorios\\saida";
  OutputDirectoryDevice device(folder, *fonts_);
  try {
    device.CheckWritable("PrintRecibo");
    ADD_FAILURE() << "no error";
  } catch (const OutputError& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.find("File name too long"), std::string::npos) << message;
    EXPECT_TRUE(message.ends_with(": " + platform::SystemMessage(ERROR_PATH_NOT_FOUND)) ||
                message.ends_with(": " + platform::SystemMessage(ERROR_INVALID_DRIVE)))
        << message;
  }
}
#endif

TEST_F(OutputDirectoryTest, NamesTheFolderItCannotCreate) {
  const std::filesystem::path blocker = dir_.path() / "file";
  std::ofstream(blocker) << "x";
  OutputDirectoryDevice device(blocker / "out", *fonts_);
  try {
    device.Print(Report(1), {"PrintRecibo", ""});
    FAIL() << "no error";
  } catch (const OutputError& error) {
    EXPECT_NE(std::string(error.what()).find((blocker / "out").string()), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace tolmreports::render
