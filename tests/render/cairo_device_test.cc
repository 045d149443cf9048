// The cairo device, checked by the pixels of pages it draws.
#include "render/cairo_device.h"

#include <gtest/gtest.h>

#include <fstream>

#include "render/output_error.h"
#include "testing/test_support.h"

namespace tolmreports::render {
namespace {

using test::TempDir;
using engine::Color;
using engine::PageOrientation;
using engine::PreparedPage;
using platform::FontStyle;

// The font service is static, so the tests of the suite share one, while googletest builds a new
// fixture object per test and so gives each its own dir_.
class CairoDeviceTest : public ::testing::Test {
 protected:
  // release() hands ownership to the raw static pointer, which TearDownTestSuite must delete.
  static void SetUpTestSuite() { fonts_ = platform::NewFontService().release(); }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }
  platform::FontId Font(const char* face, FontStyle style = FontStyle::kRegular) {
    return fonts_->Resolve(face, style);
  }
  // Pixels darker than mid-grey in [x0, x1) x [y0, y1).
  static int Ink(const PageRaster& raster, int x0, int x1, int y0, int y1) {
    // Green alone can stand for grey because the callers draw black text on white. Antialiased
    // edge pixels count only when they are more than half dark.
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += raster.At(x, y).g < 128;
    return n;
  }
  static platform::FontService* fonts_;
  TempDir dir_;
};
platform::FontService* CairoDeviceTest::fonts_ = nullptr;

TEST_F(CairoDeviceTest, DrawsFillsLinesAndPicturesWherePrepared) {
  PreparedPage page(100, 100, PageOrientation::kPortrait);
  page.AddRect({20, 20, 100, 40}, Color{0, 128, 255});
  page.AddLine(20, 100, 200, 100, 2);
  page.AddLine(20, 150, 200, 150, 2, engine::LineStyle::kDot, Color{255, 0, 0});
  auto image = std::make_shared<engine::Image>();
  image->width = 2;
  image->height = 1;
  image->rgba = {255, 0, 0, 255, 0, 255, 0, 0};  // red, then a transparent pixel
  page.AddPicture({250, 20, 40, 20}, page.AddImage(image), engine::ImageScaling::kNearest);

  // At 192 dpi a unit is two pixels.
  const PageRaster raster = RasterizePage(page, *fonts_, 192);
  // The page size is in millimetres: 100 / 25.4 * 192 is 755.9, hence 756 pixels.
  ASSERT_EQ(raster.width, 756);
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(raster.At(140, 80), (Color{0, 128, 255}));
  EXPECT_EQ(raster.At(30, 80), engine::kWhite);
  // The line is centred on its coordinate: at y 100 with thickness 2 it covers units 99 to 101,
  // which are pixel rows 198 to 201. Row 203 is therefore already paper.
  EXPECT_EQ(raster.At(200, 199), engine::kBlack);
  EXPECT_EQ(raster.At(200, 201), engine::kBlack);
  EXPECT_EQ(raster.At(200, 203), engine::kWhite);
  int red = 0;
  // The dotted line spans units 20 to 200, or these 360 pixel columns. The bounds below reject
  // both a missing line and a solid one.
  for (int x = 40; x < 400; ++x) red += raster.At(x, 300) == Color{255, 0, 0};
  EXPECT_GT(red, 60);
  EXPECT_LT(red, 240);  // dotted
  // The picture starts at pixel 500 and is 80 pixels wide, so each of its two source pixels fills
  // 40 columns; 520 and 560 are the middles of the halves.
  EXPECT_EQ(raster.At(520, 60), (Color{255, 0, 0}));
  EXPECT_EQ(raster.At(560, 60), engine::kWhite);  // the transparent half
}

TEST_F(CairoDeviceTest, DrawsGlyphsAtThePreparedPositionsAndCutsThemAtTheirClip) {
  PreparedPage page(100, 60, PageOrientation::kPortrait);
  const platform::FontId bold = Font("Arial", FontStyle::kBold);
  page.AddText(*fonts_, bold, 26, engine::kBlack, 20, 40, "IIII");
  const engine::ClipId clip = page.AddClip({20, 50, 40, 30});
  page.AddText(*fonts_, bold, 26, engine::kBlack, 20, 75, "MMMMMMMMMM", engine::kTextPlain, clip);
  const PageRaster raster = RasterizePage(page, *fonts_, 96);
  // The text ends where its advances say.
  const int end = static_cast<int>(20 + fonts_->TextWidth(bold, "IIII", 26));
  EXPECT_GT(Ink(raster, 20, end, 20, 40), 50);
  // Since end is rounded down, the count starts one column later to leave room for the last
  // partial pixel.
  EXPECT_EQ(Ink(raster, end + 1, 200, 15, 45), 0);
  EXPECT_GT(Ink(raster, 20, 60, 55, 75), 100);
  // The clip ends at x 60, and ten bold capitals at this size would run far beyond it, so ink here
  // would mean that the clip was ignored.
  EXPECT_EQ(Ink(raster, 61, 300, 50, 80), 0);
}

TEST_F(CairoDeviceTest, EmboldensOnlyARegularFaceStandingInForABoldOne) {
  // Wine's Symbol has no bold face: its bold is the regular outlines emboldened, once. Wine's
  // Tahoma bold is bold by its tables (its stems are hardly wider than the regular face's) and
  // is drawn as it is, as the Windows font mapper draws it.
  PreparedPage page(150, 90, PageOrientation::kPortrait);
  page.AddText(*fonts_, Font("Symbol"), 20, engine::kBlack, 10, 40, "llllllllll");
  page.AddText(*fonts_, Font("Symbol", FontStyle::kBold), 20, engine::kBlack, 10, 100, "llllllllll");
  page.AddText(*fonts_, Font("Tahoma"), 20, engine::kBlack, 10, 160, "llllllllll");
  page.AddText(*fonts_, Font("Tahoma", FontStyle::kBold), 20, engine::kBlack, 10, 220, "llllllllll");
  const PageRaster raster = RasterizePage(page, *fonts_, 96);
  const int symbol = Ink(raster, 0, raster.width, 15, 45);
  const int symbol_bold = Ink(raster, 0, raster.width, 75, 105);
  EXPECT_GT(symbol_bold, symbol * 5 / 4) << symbol << " " << symbol_bold;
  EXPECT_LT(symbol_bold, symbol * 3) << "emboldened twice";
  const int tahoma = Ink(raster, 0, raster.width, 135, 165);
  const int tahoma_bold = Ink(raster, 0, raster.width, 195, 225);
  EXPECT_LT(tahoma_bold, tahoma * 5 / 4) << tahoma << " " << tahoma_bold << ": emboldened";
}

TEST_F(CairoDeviceTest, WritesAPngFileOrNamesTheOneItCannotWrite) {
  PreparedPage page(50, 20, PageOrientation::kLandscape);
  page.AddText(*fonts_, Font("Arial"), 13, engine::kBlack, 10, 30, "Situa\u00E7\u00E3o");
  const std::filesystem::path path = dir_.path() / "page.png";
  WritePagePng(page, *fonts_, 96, path);
  std::ifstream in(path, std::ios::binary);
  // Zeroed so that a failed read leaves bytes that cannot match the signature.
  char signature[8] = {};
  in.read(signature, 8);
  EXPECT_EQ(std::string(signature, 8), "\x89PNG\r\n\x1A\n");
  // The parent folder is not created, so opening the file has to fail.
  const std::filesystem::path bad = dir_.path() / "missing" / "page.png";
  try {
    WritePagePng(page, *fonts_, 96, bad);
    FAIL() << "no error";
  } catch (const OutputError& error) {
    // The message must contain the full path, which is why the exception is caught and inspected
    // and not merely expected.
    EXPECT_NE(std::string(error.what()).find(bad.string()), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace tolmreports::render
