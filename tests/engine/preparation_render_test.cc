// A prepared report drawn by the devices with the platform's real fonts: the PDF carries the
// texts that preparation laid out, and the picture of a page shows its fills where the
// preparation put them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/preparation.h"
#include "render/page_painter.h"
#include "render/pdf_writer.h"
#include "sample_sales.h"

namespace tolmreports::engine {
namespace {

std::string PdfText(const std::filesystem::path& pdf) {
  const std::filesystem::path text = pdf.string() + ".txt";
  const std::string command = "pdftotext -layout '" + pdf.string() + "' '" + text.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(text);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(PreparationRender, DrawsWhatWasPreparedWithTheRealFonts) {
  std::unique_ptr<platform::FontService> fonts = platform::NewFontService();
  std::unique_ptr<Report> report = testing::SampleSalesReport();

  PreparationTrace trace;
  PreparedReport prepared = PrepareReport(*report, *fonts, RegionalSettings::PtBr(), &trace);
  ASSERT_EQ(prepared.pages.size(), 3u);

  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tolmreports_preparation_render";
  std::filesystem::create_directories(folder);
  const std::filesystem::path pdf = folder / "test_all_bands.pdf";
  render::WritePdf(prepared, pdf, *fonts);
  render::WritePagePng(prepared.pages[0], *fonts, 192, folder / "test_all_bands-1.png");

  const std::string text = PdfText(pdf);
  if (text.empty()) GTEST_SKIP() << "pdftotext is not available";
  for (const char* expected : {"All bands", "Page 1 of 3", "Page 3 of 3", "Jos\xC3\xA9 da Silva", "1.234,50",
                               "Total: 1246,5 in 4 rows", "R$ 12,50"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  }

  // Row 2 of md (y 110..130 on page 1) is shaded by its highlight, row 1 is not.
  const render::PageRaster raster = render::RasterizePage(prepared.pages[0], *fonts, 96);
  EXPECT_EQ(raster.At(290, 120), (Color{200, 200, 200}));
  EXPECT_EQ(raster.At(290, 100), kWhite);
}

}  // namespace
}  // namespace tolmreports::engine
