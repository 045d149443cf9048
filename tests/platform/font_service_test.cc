// The Linux font service: face resolution through fontconfig, and measures that are the
// fonts' own linear advances.
#include "platform/font_service.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace tolmreports::platform {
namespace {

class FontServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fonts_ = NewFontService().release(); }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }
  static FontService* fonts_;
};
FontService* FontServiceTest::fonts_ = nullptr;

// The advance of each character in font units, read straight from the file with FreeType.
std::vector<long> FileAdvances(const std::string& path, int index, std::u32string_view text) {
  FT_Library library;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  EXPECT_EQ(FT_New_Face(library, path.c_str(), index, &face), 0);
  std::vector<long> advances;
  for (char32_t c : text) {
    EXPECT_EQ(FT_Load_Char(face, c, FT_LOAD_NO_SCALE), 0);
    advances.push_back(face->glyph->advance.x);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return advances;
}

TEST_F(FontServiceTest, ResolvesTheLayoutFacesToMetricCompatibleFonts) {
  struct Case { const char* face; FontStyle style; const char* family; bool synthetic_bold, synthetic_italic; };
  const Case kCases[] = {
      {"Arial", FontStyle::kRegular, "Liberation Sans", false, false},
      {"Arial", FontStyle::kBold, "Liberation Sans", false, false},
      {"Arial", FontStyle::kBoldItalic, "Liberation Sans", false, false},
      {"Tahoma", FontStyle::kRegular, "Tahoma", false, false},
      // Wine's Tahoma bold is bold by its tables (weight 700), so it is drawn as it is, as the
      // Windows font mapper draws it; Wine has no Tahoma italic.
      {"Tahoma", FontStyle::kBold, "Tahoma", false, false},
      {"Tahoma", FontStyle::kItalic, "Tahoma", false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.face) + " " + std::to_string(static_cast<int>(c.style)));
    const FontId id = fonts_->Resolve(c.face, c.style);
    const FontFace& face = fonts_->Face(id);
    EXPECT_EQ(face.family, c.family);
    EXPECT_EQ(face.requested_name, c.face);
    EXPECT_EQ(face.synthetic_bold, c.synthetic_bold);
    EXPECT_EQ(face.synthetic_italic, c.synthetic_italic);
    EXPECT_EQ(fonts_->Resolve(c.face, c.style), id);
  }
  EXPECT_EQ(fonts_->Face(fonts_->Resolve("Arial", FontStyle::kBold)).postscript_name, "LiberationSans-Bold");
  EXPECT_NE(fonts_->Face(fonts_->Resolve("Tahoma", FontStyle::kBold)).path,
            fonts_->Face(fonts_->Resolve("Tahoma", FontStyle::kRegular)).path);
  EXPECT_EQ(fonts_->Resolve("ARIAL", FontStyle::kRegular), fonts_->Resolve("Arial", FontStyle::kRegular));
  // A face that is not installed still gives a font to print with.
  EXPECT_FALSE(fonts_->Face(fonts_->Resolve("No Such Face 12345", FontStyle::kRegular)).path.empty());
}

TEST_F(FontServiceTest, MeasuresTextAsTheSumOfTheFontsAdvances) {
  const FontId arial = fonts_->Resolve("Arial", FontStyle::kRegular);
  const FontFace& face = fonts_->Face(arial);
  ASSERT_EQ(face.units_per_em, 2048);
  const std::u32string text = U"Total: Situação R$ 1.234,50";
  long sum = 0;
  for (long advance : FileAdvances(face.path, face.face_index, text)) sum += advance;
  const std::string utf8 = "Total: Situa\u00E7\u00E3o R$ 1.234,50";
  EXPECT_DOUBLE_EQ(fonts_->TextWidth(arial, utf8, 13), sum * 13.0 / 2048);
  // Linear: twice the size, twice the width; no rounding to whole units.
  EXPECT_DOUBLE_EQ(fonts_->TextWidth(arial, utf8, 26), 2 * fonts_->TextWidth(arial, utf8, 13));
  // Liberation Sans has Arial's widths, in font units: T 1251, o 1139, t 569, a 1139, l 455, : 569.
  EXPECT_DOUBLE_EQ(fonts_->TextWidth(arial, "Total:", 13), (1251 + 1139 + 569 + 1139 + 455 + 569) * 13.0 / 2048);

  std::vector<GlyphId> glyphs;
  EXPECT_EQ(fonts_->MapGlyphs(arial, utf8, &glyphs), text.size());
  long glyph_sum = 0;
  for (GlyphId g : glyphs) glyph_sum += fonts_->GlyphAdvanceFontUnits(arial, g);
  EXPECT_EQ(glyph_sum, sum);
  EXPECT_DOUBLE_EQ(fonts_->CodePointAdvance(arial, U'\u00E7', 13),
                   fonts_->TextWidth(arial, "\u00E7", 13));
}

TEST_F(FontServiceTest, CountsBadBytesAndMissingCharactersAsGlyphs) {
  const FontId arial = fonts_->Resolve("Arial", FontStyle::kRegular);
  std::vector<GlyphId> glyphs;
  // A stray continuation byte, a truncated sequence, and a character Liberation Sans lacks.
  EXPECT_EQ(fonts_->MapGlyphs(arial, "a\x80" "b\xE2\x82", &glyphs), 5u);
  EXPECT_EQ(fonts_->MapGlyphs(arial, "\U0001F600", &glyphs), 1u);
  EXPECT_EQ(glyphs.back(), 0);
  EXPECT_GT(fonts_->TextWidth(arial, "\xFF", 13), 0);
  EXPECT_EQ(fonts_->TextWidth(arial, "", 13), 0);
}

TEST_F(FontServiceTest, GivesLinearVerticalMetrics) {
  const FontId arial = fonts_->Resolve("Arial", FontStyle::kRegular);
  const FontMetrics m = fonts_->Metrics(arial, 13);
  // Liberation Sans: Windows ascent 1854, descent 434 of 2048.
  EXPECT_DOUBLE_EQ(m.ascent, 1854 * 13.0 / 2048);
  EXPECT_DOUBLE_EQ(m.descent, 434 * 13.0 / 2048);
  EXPECT_DOUBLE_EQ(m.height, m.ascent + m.descent);
  EXPECT_GT(m.underline_position, 0);
  EXPECT_GT(m.underline_thickness, 0);
  EXPECT_GT(m.strikeout_position, 0);
  EXPECT_EQ(fonts_->FileBytes(arial).size(), std::filesystem::file_size(fonts_->Face(arial).path));
}

}  // namespace
}  // namespace tolmreports::platform
