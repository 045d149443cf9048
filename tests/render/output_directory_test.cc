// The output-directory device: numbered PDF and JSON pairs.
#include "render/output_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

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
  engine::PreparedReport Report(int pages) {
    engine::PreparedReport report;
    for (int i = 0; i < pages; ++i) {
      report.pages.emplace_back(210, 297, engine::PageOrientation::kPortrait)
          .AddText(*fonts_, fonts_->Resolve("Arial", platform::FontStyle::kRegular), 13, engine::kBlack, 40, 40,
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
  std::unique_ptr<OutputDirectoryDevice::PdfStream> stream = device.StartPdf("PrintContasReceber");
  for (engine::PreparedPage& page : Report(3).pages) stream->AddPage(page);
  device.Print(Report(1), {"PrintContasReceber", ""});  // takes number 1 meanwhile
  device.Preview(*stream, {"PrintContasReceber", "HP"});
  EXPECT_EQ(Contents(out / "PrintContasReceber-2.json"),
            "{\"entryPoint\": \"PrintContasReceber\", \"output\": \"preview\", \"printer\": \"HP\", "
            "\"pages\": 3}\n");
  EXPECT_EQ(Contents(out / "PrintContasReceber-2.pdf").substr(0, 5), "%PDF-");
  EXPECT_EQ(device.last_pdf(), out / "PrintContasReceber-2.pdf");

  stream = device.StartPdf("PrintContasReceber");
  for (engine::PreparedPage& page : Report(2).pages) stream->AddPage(page);
  stream.reset();  // the preparation failed
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out)) files += entry.is_regular_file();
  EXPECT_EQ(files, 4);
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
