// The glyph rasterizer: composite glyphs drawn whole, fonts it cannot read refused (and their
// text still drawn by the painter), damaged font files drawn without harm, and the kept masks
// bounded.
#include "render/glyph_rasterizer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "render/page_painter.h"

namespace tolmreports::render {
namespace {

using platform::FontId;
using platform::FontStyle;
using platform::GlyphId;

// The fonts of another service, with the bytes of their file replaced.
class ReplacedFileFonts final : public platform::FontService {
 public:
  ReplacedFileFonts(platform::FontService& real, std::vector<std::uint8_t> bytes)
      : real_(real), bytes_(std::move(bytes)) {}
  FontId Resolve(std::string_view face, FontStyle style) override { return real_.Resolve(face, style); }
  const platform::FontFace& Face(FontId font) const override { return real_.Face(font); }
  platform::FontMetrics Metrics(FontId font, double size) const override { return real_.Metrics(font, size); }
  double TextWidth(FontId font, std::string_view utf8, double size) const override {
    return real_.TextWidth(font, utf8, size);
  }
  double CodePointAdvance(FontId font, char32_t cp, double size) const override {
    return real_.CodePointAdvance(font, cp, size);
  }
  std::size_t MapGlyphs(FontId font, std::string_view utf8, std::vector<GlyphId>* glyphs) const override {
    return real_.MapGlyphs(font, utf8, glyphs);
  }
  int GlyphAdvanceFontUnits(FontId font, GlyphId glyph) const override {
    return real_.GlyphAdvanceFontUnits(font, glyph);
  }
  std::span<const std::uint8_t> FileBytes(FontId) const override { return bytes_; }

 private:
  platform::FontService& real_;
  std::vector<std::uint8_t> bytes_;
};

class GlyphRasterizerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fonts_ = platform::NewFontService().release(); }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }

  static GlyphId GlyphOf(FontId font, const char* utf8) {
    std::vector<GlyphId> glyphs;
    fonts_->MapGlyphs(font, utf8, &glyphs);
    return glyphs.at(0);
  }

  static long Ink(const GlyphMask& mask) { return std::accumulate(mask.alpha.begin(), mask.alpha.end(), 0L); }

  static platform::FontService* fonts_;
};
platform::FontService* GlyphRasterizerTest::fonts_ = nullptr;

// "ã" and "ç" are composites in the usual fonts (a base glyph and an accent, moved): both
// parts are drawn, the accent above the base and the cedilla below the baseline.
TEST_F(GlyphRasterizerTest, DrawsEveryComponentOfACompositeGlyph) {
  const FontId arial = fonts_->Resolve("Arial", FontStyle::kRegular);
  GlyphRasterizer rasterizer(*fonts_);
  ASSERT_TRUE(rasterizer.CanDraw(arial));
  const GlyphMask a = rasterizer.Mask(arial, GlyphOf(arial, "a"), 40, 0);
  const GlyphMask a_tilde = rasterizer.Mask(arial, GlyphOf(arial, "\u00E3"), 40, 0);
  const GlyphMask c = rasterizer.Mask(arial, GlyphOf(arial, "c"), 40, 0);
  const GlyphMask c_cedilla = rasterizer.Mask(arial, GlyphOf(arial, "\u00E7"), 40, 0);
  EXPECT_GT(Ink(a_tilde), Ink(a) * 11 / 10);
  EXPECT_LT(a_tilde.top, a.top - 5);                                   // the tilde stands above the "a"
  EXPECT_GT(Ink(c_cedilla), Ink(c) * 11 / 10);
  EXPECT_GT(c_cedilla.top + c_cedilla.height, c.top + c.height + 5);  // the cedilla hangs below
}

// A glyph's coverage sums to its area wherever the pen falls within a pixel.
TEST_F(GlyphRasterizerTest, KeepsAGlyphsAreaAtEveryPhase) {
  const FontId arial = fonts_->Resolve("Arial", FontStyle::kRegular);
  GlyphRasterizer rasterizer(*fonts_);
  ASSERT_TRUE(rasterizer.CanDraw(arial));
  const long at_zero = Ink(rasterizer.Mask(arial, GlyphOf(arial, "e"), 13, 0));
  for (int phase = 1; phase < 4; ++phase) {
    EXPECT_NEAR(Ink(rasterizer.Mask(arial, GlyphOf(arial, "e"), 13, phase)), at_zero, at_zero / 100) << phase;
  }
}

// A run cut by what is visible (a part of a page at a high zoom) keeps every pixel that is
// visible: glyphs are left out only where none of their pixels could show.
TEST_F(GlyphRasterizerTest, LeavesOutOnlyGlyphsThatCannotBeSeen) {
  const FontId arial = fonts_->Resolve("Arial", FontStyle::kItalic);
  GlyphRasterizer rasterizer(*fonts_);
  ASSERT_TRUE(rasterizer.CanDraw(arial));
  std::vector<GlyphId> glyphs;
  fonts_->MapGlyphs(arial, "WAVE fjord \u00C7\u00C3O", &glyphs);
  const double em = 52;
  std::vector<double> pen;
  double x = 10.3;
  for (GlyphId g : glyphs) {
    pen.push_back(x);
    x += fonts_->GlyphAdvance(arial, g, em);
  }
  const double baseline = 100.4;
  CoverageImage whole, part;
  rasterizer.DrawRun(arial, em, glyphs, pen, baseline, {-1e9, -1e9, 1e9, 1e9}, &whole);
  ASSERT_FALSE(whole.empty());
  const GlyphRasterizer::Visible boxes[] = {{150, 40, 190, 60}, {0, 108, 60, 140}, {300, 30, 420, 50},
                                            {whole.left + whole.width - 3.0, 0, 2000, 2000}};
  for (const auto& box : boxes) {
    rasterizer.DrawRun(arial, em, glyphs, pen, baseline, box, &part);
    for (int y = static_cast<int>(box.top); y < box.bottom; ++y) {
      for (int x = static_cast<int>(box.left); x < box.right; ++x) {
        auto at = [x, y](const CoverageImage& c) {
          const int cx = x - c.left, cy = y - c.top;
          return cx >= 0 && cy >= 0 && cx < c.width && cy < c.height ? c.At(cx, cy) : 0;
        };
        ASSERT_EQ(at(part), at(whole)) << x << "," << y;
      }
    }
  }
  rasterizer.DrawRun(arial, em, glyphs, pen, baseline, {0, 300, 2000, 400}, &part);
  EXPECT_TRUE(part.empty());  // below the run
}

// A font of CFF outlines (an OpenType file of a 'CFF ' table, no 'glyf') is not the
// rasterizer's: it says so, and the painter draws the text its own way.
TEST_F(GlyphRasterizerTest, RefusesAFontWithoutTrueTypeOutlinesAndThePainterStillDrawsIt) {
  std::vector<std::uint8_t> cff = {'O', 'T', 'T', 'O', 0, 1, 0, 16, 0, 0, 0, 0,  // one table
                                   'C', 'F', 'F', ' ', 0, 0, 0, 0, 0, 0, 0, 28, 0, 0, 0, 4, 1, 0, 4, 2};
  const FontId arial = fonts_->Resolve("Arial", FontStyle::kRegular);
  ReplacedFileFonts fonts(*fonts_, cff);
  GlyphRasterizer rasterizer(fonts);
  EXPECT_FALSE(rasterizer.CanDraw(arial));
  engine::PreparedPage page(60, 20, engine::PageOrientation::kLandscape);
  page.AddText(fonts, arial, 20, engine::kBlack, 5, 30, "Concei\u00E7\u00E3o");
  const PageRaster raster = RasterizePage(page, fonts, 96);
  int ink = 0;
  for (int y = 0; y < raster.height; ++y)
    for (int x = 0; x < raster.width; ++x) ink += raster.At(x, y).g < 128;
  EXPECT_GT(ink, 100);
}

// Files cut short, or with their glyphs' bytes overwritten, are refused or drawn as whatever
// their bytes say, within bounds: never a read outside the file, never a mask beyond reason.
TEST_F(GlyphRasterizerTest, ReadsDamagedFontFilesWithoutHarm) {
  const FontId arial = fonts_->Resolve("Arial", FontStyle::kRegular);
  const auto file = fonts_->FileBytes(arial);
  const std::vector<std::uint8_t> whole(file.begin(), file.end());
  EXPECT_EQ(GlyphOutlines::Open({}, 0), nullptr);
  EXPECT_EQ(GlyphOutlines::Open(std::span(whole).first(11), 0), nullptr);
  const std::string not_a_font = "ttcf this is not a font file at all";
  EXPECT_EQ(GlyphOutlines::Open({reinterpret_cast<const std::uint8_t*>(not_a_font.data()), not_a_font.size()}, 0),
            nullptr);
  std::vector<std::vector<std::uint8_t>> damaged;
  for (std::size_t cut : {whole.size() / 3, whole.size() / 2, whole.size() - 1000}) {
    damaged.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
  }
  // Every 7th byte of the second half (where the glyphs are) set to a pattern.
  damaged.push_back(whole);
  for (std::size_t i = whole.size() / 2; i < whole.size(); i += 7) damaged.back()[i] = static_cast<std::uint8_t>(i * 131);
  for (auto& bytes : damaged) {
    ReplacedFileFonts fonts(*fonts_, std::move(bytes));
    GlyphRasterizer rasterizer(fonts);
    if (!rasterizer.CanDraw(arial)) continue;
    for (int glyph = 0; glyph < 700; ++glyph) {
      for (double em : {13.0, 300.0}) {
        const GlyphMask& mask = rasterizer.Mask(arial, static_cast<GlyphId>(glyph), em, glyph & 3);
        ASSERT_EQ(mask.alpha.size(), static_cast<std::size_t>(mask.width) * mask.height);
        ASSERT_LE(mask.width, 4096);
        ASSERT_LE(mask.height, 4096);
      }
    }
  }
}

TEST_F(GlyphRasterizerTest, LetsGoOfItsMasksBeyondItsBound) {
  const FontId arial = fonts_->Resolve("Arial", FontStyle::kRegular);
  GlyphRasterizer rasterizer(*fonts_);
  ASSERT_TRUE(rasterizer.CanDraw(arial));
  std::size_t largest = 0;
  for (int em = 100; em <= 600; em += 5) {
    largest = std::max(largest, rasterizer.Mask(arial, GlyphOf(arial, "W"), em, 0).alpha.size());
    ASSERT_LE(rasterizer.cached_bytes(), GlyphRasterizer::kCacheBytes + 2 * largest + 1024);
  }
}

}  // namespace
}  // namespace tolmreports::render
