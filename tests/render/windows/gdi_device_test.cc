// The GDI device, checked by the pixels of pages it draws into a memory bitmap: the same
// pages as the cairo device's tests, so that both systems draw alike.
#include "render/gdi_device.h"

#include <gtest/gtest.h>

#include "render/output_error.h"

namespace tolmreports::render {
namespace {

using engine::Color;
using engine::PageOrientation;
using engine::PreparedPage;
using platform::FontStyle;

class GdiDeviceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fonts_ = platform::NewFontService().release(); }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }
  platform::FontId Font(const char* face, FontStyle style = FontStyle::kRegular) {
    return fonts_->Resolve(face, style);
  }
  // Pixels darker than mid-grey in [x0, x1) x [y0, y1).
  static int Ink(const GdiPageRaster& raster, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += raster.At(x, y).g < 128;
    return n;
  }
  static platform::FontService* fonts_;
};
platform::FontService* GdiDeviceTest::fonts_ = nullptr;

TEST_F(GdiDeviceTest, DrawsFillsLinesAndPicturesWherePrepared) {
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
  const GdiPageRaster raster = RasterizePageGdi(page, *fonts_, 192);
  ASSERT_EQ(raster.width, 756);
  EXPECT_EQ(raster.At(140, 80), (Color{0, 128, 255}));
  EXPECT_EQ(raster.At(30, 80), engine::kWhite);
  EXPECT_EQ(raster.At(200, 199), engine::kBlack);
  EXPECT_EQ(raster.At(200, 201), engine::kBlack);
  EXPECT_EQ(raster.At(200, 203), engine::kWhite);
  int red = 0;
  for (int x = 40; x < 400; ++x) red += raster.At(x, 300) == Color{255, 0, 0};
  EXPECT_GT(red, 60);
  EXPECT_LT(red, 240);  // dotted
  EXPECT_EQ(raster.At(520, 60), (Color{255, 0, 0}));
  EXPECT_EQ(raster.At(560, 60), engine::kWhite);  // the transparent half, over the paper
}

TEST_F(GdiDeviceTest, DrawsGlyphsAtThePreparedPositionsAndCutsThemAtTheirClip) {
  PreparedPage page(100, 60, PageOrientation::kPortrait);
  const platform::FontId bold = Font("Arial", FontStyle::kBold);
  page.AddText(*fonts_, bold, 26, engine::kBlack, 20, 40, "IIII");
  const engine::ClipId clip = page.AddClip({20, 50, 40, 30});
  page.AddText(*fonts_, bold, 26, engine::kBlack, 20, 75, "MMMMMMMMMM", engine::kTextPlain, clip);
  const GdiPageRaster raster = RasterizePageGdi(page, *fonts_, 96);
  // The text ends where its advances say.
  const int end = static_cast<int>(20 + fonts_->TextWidth(bold, "IIII", 26));
  EXPECT_GT(Ink(raster, 20, end, 20, 40), 50);
  EXPECT_EQ(Ink(raster, end + 1, 200, 15, 45), 0);
  EXPECT_GT(Ink(raster, 20, 60, 55, 75), 100);
  EXPECT_EQ(Ink(raster, 61, 300, 50, 80), 0);
}

TEST_F(GdiDeviceTest, PlacesEachGlyphOfALongLineByItsOwnPositionNotBySummedRoundings) {
  // 120 glyphs of a fractional advance at a scale that rounds each one: the last glyph
  // stands where the advances put it, within a pixel.
  PreparedPage page(297, 40, PageOrientation::kLandscape);
  const platform::FontId arial = Font("Arial");
  const std::string text(120, 'l');
  page.AddText(*fonts_, arial, 11, engine::kBlack, 10, 30, text);
  const double scale = 1.37;
  const GdiPageRaster raster = RasterizePageGdi(page, *fonts_, 96 * scale);
  const double width = fonts_->TextWidth(arial, text, 11);
  const double last = (10 + width - fonts_->TextWidth(arial, "l", 11)) * scale;
  int rightmost = -1;
  for (int x = 0; x < raster.width; ++x) {
    if (Ink(raster, x, x + 1, 0, raster.height) > 0) rightmost = x;
  }
  const double end = (10 + width) * scale;
  EXPECT_GT(rightmost, last);
  EXPECT_LT(rightmost, end + 1);
}

TEST_F(GdiDeviceTest, ABoldOfAFaceWithoutABoldFileIsDrawnEmboldened) {
  // Wine's Courier has no bold file: the font mapper emboldens the regular outlines, once.
  PreparedPage page(150, 40, PageOrientation::kPortrait);
  const platform::FontId regular = Font("Courier"), bold = Font("Courier", FontStyle::kBold);
  page.AddText(*fonts_, regular, 20, engine::kBlack, 10, 40, "llllllllll");
  page.AddText(*fonts_, bold, 20, engine::kBlack, 10, 100, "llllllllll");
  const GdiPageRaster raster = RasterizePageGdi(page, *fonts_, 96);
  const int regular_ink = Ink(raster, 0, raster.width, 15, 45);
  const int bold_ink = Ink(raster, 0, raster.width, 75, 105);
  EXPECT_GT(bold_ink, regular_ink * 5 / 4) << regular_ink << " " << bold_ink << " " << fonts_->Face(bold).postscript_name
                                           << " synthetic " << fonts_->Face(bold).synthetic_bold;
  EXPECT_LT(bold_ink, regular_ink * 3) << "emboldened twice";
}

TEST_F(GdiDeviceTest, AMalformedPictureIsAnErrorNamingItsSize) {
  PreparedPage page(50, 50, PageOrientation::kPortrait);
  auto image = std::make_shared<engine::Image>();
  image->width = 4;
  image->height = 4;
  image->rgba.resize(10);
  page.AddPicture({0, 0, 20, 20}, page.AddImage(image));
  try {
    RasterizePageGdi(page, *fonts_, 96);
    FAIL() << "no error";
  } catch (const OutputError& error) {
    EXPECT_NE(std::string(error.what()).find("4x4"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace tolmreports::render
