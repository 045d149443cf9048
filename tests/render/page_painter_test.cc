// The page painter of the system the tests are built for (cairo on Linux, GDI on Windows),
// checked by the pixels of pages it draws: one table of pages for both systems, so that both
// draw alike.
#include "render/page_painter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "platform/paths.h"
#include "render/output_error.h"
#include "testing/test_support.h"

namespace tolmreports::render {
namespace {

using engine::Color;
using engine::PageOrientation;
using engine::PreparedPage;
using platform::FontStyle;

// Pixels darker than mid-grey in [x0, x1) x [y0, y1).
int Ink(const PageRaster& raster, int x0, int x1, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += raster.At(x, y).g < 128;
  return n;
}

struct PainterCase {
  const char* name;
  double dpi;
  std::function<PreparedPage(platform::FontService&)> page;
  std::function<void(const PageRaster&, platform::FontService&)> check;
};

// A face without a bold face of its own, whose bold each system draws as the regular outlines
// emboldened once (cairo from the font service's synthetic bold, Wine's font mapper on
// Windows).
#if defined(_WIN32)
constexpr char kFaceWithoutBold[] = "Courier";  // Wine's Courier
#else
constexpr char kFaceWithoutBold[] = "Symbol";  // Wine's Symbol
#endif

const PainterCase kCases[] = {
    {"FillsLinesAndPicturesWherePrepared", 192,  // a unit is two pixels
     [](platform::FontService&) {
       PreparedPage page(100, 100, PageOrientation::kPortrait);
       page.AddRect({20, 20, 100, 40}, Color{0, 128, 255});
       page.AddLine(20, 100, 200, 100, 2);
       page.AddLine(20, 150, 200, 150, 2, engine::LineStyle::kDot, Color{255, 0, 0});
       auto image = std::make_shared<engine::Image>();
       image->width = 2;
       image->height = 1;
       image->rgba = {255, 0, 0, 255, 0, 255, 0, 0};  // red, then a transparent pixel
       page.AddPicture({250, 20, 40, 20}, page.AddImage(image), engine::ImageScaling::kNearest);
       return page;
     },
     [](const PageRaster& raster, platform::FontService&) {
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
     }},
    {"DrawsGlyphsAtThePreparedPositionsAndCutsThemAtTheirClip", 96,
     [](platform::FontService& fonts) {
       PreparedPage page(100, 60, PageOrientation::kPortrait);
       const platform::FontId bold = fonts.Resolve("Arial", FontStyle::kBold);
       page.AddText(fonts, bold, 26, engine::kBlack, 20, 40, "IIII");
       const engine::ClipId clip = page.AddClip({20, 50, 40, 30});
       page.AddText(fonts, bold, 26, engine::kBlack, 20, 75, "MMMMMMMMMM", engine::kTextPlain, clip);
       return page;
     },
     [](const PageRaster& raster, platform::FontService& fonts) {
       // The text ends where its advances say.
       const platform::FontId bold = fonts.Resolve("Arial", FontStyle::kBold);
       const int end = static_cast<int>(20 + fonts.TextWidth(bold, "IIII", 26));
       EXPECT_GT(Ink(raster, 20, end, 20, 40), 50);
       EXPECT_EQ(Ink(raster, end + 1, 200, 15, 45), 0);
       EXPECT_GT(Ink(raster, 20, 60, 55, 75), 100);
       EXPECT_EQ(Ink(raster, 61, 300, 50, 80), 0);
     }},
    // 120 glyphs of a fractional advance at a scale that rounds each one: the last glyph
    // stands where the advances put it, within a pixel, not where summed roundings would.
    {"PlacesEachGlyphOfALongLineByItsOwnPosition", 96 * 1.37,
     [](platform::FontService& fonts) {
       PreparedPage page(297, 40, PageOrientation::kLandscape);
       page.AddText(fonts, fonts.Resolve("Arial", FontStyle::kRegular), 11, engine::kBlack, 10, 30,
                    std::string(120, 'l'));
       return page;
     },
     [](const PageRaster& raster, platform::FontService& fonts) {
       const double scale = 1.37;
       const platform::FontId arial = fonts.Resolve("Arial", FontStyle::kRegular);
       const double width = fonts.TextWidth(arial, std::string(120, 'l'), 11);
       const double last = (10 + width - fonts.TextWidth(arial, "l", 11)) * scale;
       int rightmost = -1;
       for (int x = 0; x < raster.width; ++x) {
         if (Ink(raster, x, x + 1, 0, raster.height) > 0) rightmost = x;
       }
       EXPECT_GT(rightmost, last);
       EXPECT_LT(rightmost, (10 + width) * scale + 1);
     }},
    {"ABoldOfAFaceWithoutABoldFileIsDrawnEmboldenedOnce", 96,
     [](platform::FontService& fonts) {
       PreparedPage page(150, 40, PageOrientation::kPortrait);
       page.AddText(fonts, fonts.Resolve(kFaceWithoutBold, FontStyle::kRegular), 20, engine::kBlack, 10, 40,
                    "llllllllll");
       page.AddText(fonts, fonts.Resolve(kFaceWithoutBold, FontStyle::kBold), 20, engine::kBlack, 10, 100,
                    "llllllllll");
       return page;
     },
     [](const PageRaster& raster, platform::FontService&) {
       const int regular = Ink(raster, 0, raster.width, 15, 45);
       const int bold = Ink(raster, 0, raster.width, 75, 105);
       EXPECT_GT(bold, regular * 5 / 4) << regular << " " << bold;
       EXPECT_LT(bold, regular * 3) << "emboldened twice: " << regular << " " << bold;
     }},
    // Wine's Tahoma bold is bold by its tables (its stems are hardly wider than the regular
    // face's): it is drawn as it is, as the Windows font mapper draws it.
    {"ABoldFaceIsDrawnAsItIs", 96,
     [](platform::FontService& fonts) {
       PreparedPage page(150, 40, PageOrientation::kPortrait);
       page.AddText(fonts, fonts.Resolve("Tahoma", FontStyle::kRegular), 20, engine::kBlack, 10, 40, "llllllllll");
       page.AddText(fonts, fonts.Resolve("Tahoma", FontStyle::kBold), 20, engine::kBlack, 10, 100, "llllllllll");
       return page;
     },
     [](const PageRaster& raster, platform::FontService&) {
       const int regular = Ink(raster, 0, raster.width, 15, 45);
       const int bold = Ink(raster, 0, raster.width, 75, 105);
       EXPECT_LT(bold, regular * 5 / 4) << regular << " " << bold << ": emboldened";
     }},
};

class PagePainterTest : public ::testing::TestWithParam<PainterCase> {
 protected:
  static void SetUpTestSuite() { fonts_ = platform::NewFontService().release(); }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }
  static platform::FontService* fonts_;
};
platform::FontService* PagePainterTest::fonts_ = nullptr;

TEST_P(PagePainterTest, DrawsThePageAsPrepared) {
  const PainterCase& c = GetParam();
  const PreparedPage page = c.page(*fonts_);
  c.check(RasterizePage(page, *fonts_, c.dpi), *fonts_);
}

INSTANTIATE_TEST_SUITE_P(Pages, PagePainterTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PainterCase>& info) { return info.param.name; });

TEST_F(PagePainterTest, AMalformedPictureIsAnErrorNamingItsSize) {
  PreparedPage page(50, 50, PageOrientation::kPortrait);
  auto image = std::make_shared<engine::Image>();
  image->width = 4;
  image->height = 4;
  image->rgba.resize(10);
  page.AddPicture({0, 0, 20, 20}, page.AddImage(image));
  try {
    RasterizePage(page, *fonts_, 96);
    FAIL() << "no error";
  } catch (const OutputError& error) {
    EXPECT_NE(std::string(error.what()).find("4x4"), std::string::npos) << error.what();
  }
}

TEST_F(PagePainterTest, WritesAPngFileOrNamesTheOneItCannotWrite) {
  test::TempDir dir;
  PreparedPage page(50, 20, PageOrientation::kLandscape);
  page.AddText(*fonts_, fonts_->Resolve("Arial", FontStyle::kRegular), 13, engine::kBlack, 10, 30,
               "Situa\u00E7\u00E3o");
  const std::filesystem::path path = dir.path() / "page.png";
  WritePagePng(page, *fonts_, 96, path);
  std::ifstream in(path, std::ios::binary);
  char signature[8] = {};
  in.read(signature, 8);
  EXPECT_EQ(std::string(signature, 8), "\x89PNG\r\n\x1A\n");
  const std::filesystem::path bad = dir.path() / "missing" / "page.png";
  try {
    WritePagePng(page, *fonts_, 96, bad);
    FAIL() << "no error";
  } catch (const OutputError& error) {
    EXPECT_NE(std::string(error.what()).find(platform::PathToUtf8(bad)), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace tolmreports::render
