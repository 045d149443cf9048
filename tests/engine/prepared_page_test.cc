// Prepared pages: drawing order, the arenas behind text runs, taking back and moving what a
// band added, and the readable dump.
#include "engine/prepared_page.h"

#include <gtest/gtest.h>

#include "testing/fake_font_service.h"

namespace tolmreports::engine {
namespace {

using platform::FontStyle;

// The members are initialised in declaration order, so fonts_ has to stay first: the two font ids
// below come from calls on it. GoogleTest builds a new fixture for each test, so no test sees
// fonts resolved by another.
class PreparedPageTest : public ::testing::Test {
 protected:
  test::FakeFontService fonts_{test::Advances::kProportional};
  platform::FontId arial_ = fonts_.Resolve("Arial", FontStyle::kRegular);
  platform::FontId tahoma_bold_ = fonts_.Resolve("Tahoma", FontStyle::kBold);
};

TEST_F(PreparedPageTest, DumpsPrimitivesInDrawingOrder) {
  PreparedReport report;
  // This reference is last used before the second emplace_back below; if pages is a vector, that
  // call may reallocate it and leave the reference dangling.
  PreparedPage& page = report.pages.emplace_back(297, 210, PageOrientation::kLandscape);
  page.AddRect({10, 20, 100, 15}, Color{240, 240, 240});
  page.AddText(fonts_, arial_, 13, kBlack, 12, 40.5f, "Total:");
  // A clip is not a primitive of its own: the id goes to AddText, and the rectangle shows up in
  // the dump at the end of that text's line.
  const ClipId clip = page.AddClip({10, 50, 80, 14});
  page.AddText(fonts_, tahoma_bold_, 11, Color{255, 0, 0}, 12, 60.25f, "x", kTextUnderline, clip);
  page.AddLine(10, 20, 110, 20, 1);
  // The dump puts quotes around the text without escaping those inside it, hence the doubled
  // quotes expected below. The float size 13.3f must also come out as 13.3, without its rounding
  // tail.
  page.AddText(fonts_, arial_, 13.3f, kBlack, 0, 0, "\"S\u00E3o\"");
  auto image = std::make_shared<Image>();
  image->width = 200;
  image->height = 80;
  page.AddPicture({10, 20, 100, 50}, page.AddImage(image));
  // Adding the same shared image again returns its first index, 0, so repeated pictures can share
  // one entry.
  EXPECT_EQ(page.AddImage(image), 0u);
  page.AddLine(0, 0, 5, 0, 0.5f, LineStyle::kDash, Color{0, 0, 255});
  report.pages.emplace_back(210, 297, PageOrientation::kPortrait);

  // Black is left out of the dump, while the grey, red and blue appear as hex. Coordinates keep at
  // least one decimal but are not cut to one: 60.25 stays 60.25.
  EXPECT_EQ(DumpPreparedReport(report, &fonts_),
            "page 1 297x210mm landscape\n"
            "rect 10.0,20.0 100.0x15.0 #f0f0f0\n"
            "text 12.0,40.5 Arial 13 \"Total:\"\n"
            "text 12.0,60.25 Tahoma bold 11 \"x\" #ff0000 underline clip 10.0,50.0 80.0x14.0\n"
            "line 10.0,20.0 110.0,20.0 1.0 solid\n"
            "text 0.0,0.0 Arial 13.3 \"\"S\u00E3o\"\"\n"
            "picture 10.0,20.0 100.0x50.0 image 0 200x80 smooth\n"
            "line 0.0,0.0 5.0,0.0 0.5 dash #0000ff\n"
            "page 2 210x297mm portrait\n");
  // A page dumped alone carries no page number. The font service may be null here because this
  // page has no text whose font needs naming.
  EXPECT_EQ(DumpPreparedPage(report.pages[1], nullptr), "page 210x297mm portrait\n");
}

TEST_F(PreparedPageTest, KeepsEachRunsGlyphsAndTextApart) {
  PreparedPage page(210, 297, PageOrientation::kPortrait);
  page.AddText(fonts_, arial_, 10, kBlack, 0, 0, "il");
  page.AddText(fonts_, arial_, 10, kBlack, 0, 0, "S\u00E3o");
  const float advances[] = {1, 2};
  // This run brings its own glyphs and advances, so its width is their sum, 1 + 2 = 3, whatever
  // the font service would measure.
  page.AddGlyphRun(arial_, 10, kBlack, 0, 0, "ab", std::vector<platform::GlyphId>{7, 8}, advances);
  const TextRun& first = page.texts()[0];
  const TextRun& second = page.texts()[1];
  const TextRun& third = page.texts()[2];
  EXPECT_EQ(page.Text(second), "S\u00E3o");
  // The fake font's glyph ids equal the code points, so the four UTF-8 bytes of this text give
  // three glyphs.
  EXPECT_EQ(std::vector<platform::GlyphId>(page.Glyphs(second).begin(), page.Glyphs(second).end()),
            (std::vector<platform::GlyphId>{'S', 0xE3, 'o'}));
  // A run added as plain text stores no advances; RunWidth then has to measure it through the font
  // service.
  EXPECT_TRUE(page.Advances(first).empty());
  EXPECT_DOUBLE_EQ(page.RunWidth(fonts_, first), 5);
  EXPECT_DOUBLE_EQ(page.RunWidth(fonts_, second), 15);
  EXPECT_DOUBLE_EQ(page.RunWidth(fonts_, third), 3);
  EXPECT_EQ(page.Glyphs(third)[1], 8);
}

TEST_F(PreparedPageTest, TakesBackAndMovesWhatWasAddedAfterAMark) {
  PreparedPage page(210, 297, PageOrientation::kPortrait);
  page.AddText(fonts_, arial_, 10, kBlack, 1, 1, "kept");
  const PreparedPage::Mark mark = page.GetMark();
  page.AddText(fonts_, arial_, 10, kBlack, 2, 2, "band");
  page.AddLine(0, 5, 10, 5, 1);
  const ClipId clip = page.AddClip({0, 0, 10, 10});
  page.AddText(fonts_, arial_, 10, kBlack, 3, 3, "cut", kTextPlain, clip);

  // Everything added after the mark moves down by 100, including the clip rectangle, whose top
  // goes from 0 to 100. The text before the mark stays at 1,1.
  page.Translate(mark, 0, 100);
  EXPECT_EQ(DumpPreparedPage(page, &fonts_),
            "page 210x297mm portrait\n"
            "text 1.0,1.0 Arial 10 \"kept\"\n"
            "text 2.0,102.0 Arial 10 \"band\"\n"
            "line 0.0,105.0 10.0,105.0 1.0 solid\n"
            "text 3.0,103.0 Arial 10 \"cut\" clip 0.0,100.0 10.0x10.0\n");

  // The mark still holds after Translate, since moving changes positions and not the number of
  // items.
  page.Rollback(mark);
  EXPECT_EQ(DumpPreparedPage(page, &fonts_), "page 210x297mm portrait\ntext 1.0,1.0 Arial 10 \"kept\"\n");
  // Adding after a rollback continues the same text segment and arenas.
  page.AddText(fonts_, arial_, 10, kBlack, 4, 4, "next");
  // The new run takes index 1, which "band" held before the rollback, and must read its own text
  // and not what was there earlier.
  EXPECT_EQ(page.Text(page.texts()[1]), "next");
  EXPECT_EQ(page.primitive_count(), 2u);
}

TEST(DashPattern, ScalesWithTheLineWidth) {
  EXPECT_TRUE(DashPattern(LineStyle::kSolid, 2).empty());
  // A dash is six line widths and its gap three, so width 2 gives 12 and 6.
  EXPECT_EQ(DashPattern(LineStyle::kDash, 2), (std::vector<float>{12, 6}));
  EXPECT_EQ(DashPattern(LineStyle::kDot, 0.5f), (std::vector<float>{1, 2}));  // hairlines still show dots
}

}  // namespace
}  // namespace tolmreports::engine
