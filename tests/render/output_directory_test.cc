// The output-directory device: numbered PDF and JSON pairs.
#include "render/output_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "render/output_error.h"
#include "testing/test_support.h"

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
