// The page store: every page read back exactly as it was stored, through a cache smaller
// than the report; a scratch file that leaves no file behind; a full disk or a folder that
// cannot hold the file as clear errors.
#include "engine/page_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/writable_file.h"
#include "testing/fake_font_service.h"
#include "testing/test_support.h"

namespace tolmreports::engine {
namespace {

using platform::FontStyle;

// Every field of every primitive, floats by their bits (%a), the arenas' glyphs and
// advances, the clips and the pictures' images by address.
std::string ExactDump(const PreparedPage& page) {
  std::string out;
  char line[256];
  std::snprintf(line, sizeof line, "page %a %a %d\n", page.width_mm(), page.height_mm(),
                static_cast<int>(page.orientation()));
  out += line;
  for (const Rect& clip : page.clips()) {
    std::snprintf(line, sizeof line, "clip %a %a %a %a\n", clip.x, clip.y, clip.width, clip.height);
    out += line;
  }
  for (const auto& image : page.images()) {
    std::snprintf(line, sizeof line, "image %p\n", static_cast<const void*>(image.get()));
    out += line;
  }
  page.Visit([&](const auto& p) {
    using T = std::decay_t<decltype(p)>;
    if constexpr (std::is_same_v<T, TextRun>) {
      std::snprintf(line, sizeof line, "text %a %a %a font %d deco %d rgb %d,%d,%d clip %d \"", p.x, p.y, p.size,
                    p.font, p.decoration, p.color.r, p.color.g, p.color.b, p.clip);
      out += line;
      out += page.Text(p);
      out += "\" glyphs";
      for (platform::GlyphId glyph : page.Glyphs(p)) out += " " + std::to_string(glyph);
      out += page.Advances(p).empty() ? " natural" : " advances";
      for (float advance : page.Advances(p)) {
        std::snprintf(line, sizeof line, " %a", advance);
        out += line;
      }
      out += "\n";
    } else if constexpr (std::is_same_v<T, LineSegment>) {
      std::snprintf(line, sizeof line, "line %a %a %a %a %a style %d rgb %d,%d,%d\n", p.x1, p.y1, p.x2, p.y2, p.width,
                    static_cast<int>(p.style), p.color.r, p.color.g, p.color.b);
      out += line;
    } else if constexpr (std::is_same_v<T, FilledRect>) {
      std::snprintf(line, sizeof line, "rect %a %a %a %a rgb %d,%d,%d\n", p.box.x, p.box.y, p.box.width, p.box.height,
                    p.color.r, p.color.g, p.color.b);
      out += line;
    } else {
      std::snprintf(line, sizeof line, "picture %a %a %a %a image %u clip %d scaling %d\n", p.box.x, p.box.y,
                    p.box.width, p.box.height, p.image, p.clip, static_cast<int>(p.scaling));
      out += line;
    }
  });
  return out;
}

// The folder of the system's scratch files: TMPDIR on Linux, TMP (GetTempPath) on Windows.
#ifdef _WIN32
constexpr const char* kTempVariable = "TMP";
#else
constexpr const char* kTempVariable = "TMPDIR";
#endif

class PageStoreTest : public ::testing::Test {
 protected:
  // A page of each thing a page can hold: runs that share their line and style with the run
  // before and runs that do not, justified runs (their own advances), runs whose glyphs are
  // not the font's for their text, clips, pictures, lines of every style, filled boxes.
  PreparedPage MixedPage(int n) {
    PreparedPage page(n % 2 ? 297 : 210, n % 2 ? 210 : 297.1, n % 2 ? PageOrientation::kLandscape : PageOrientation::kPortrait);
    const ClipId clip = page.AddClip({10.25f, 50, 80.125f, 14});
    page.AddRect({10, 20, 100, 15}, Color{240, 240, 240});
    page.AddText(fonts_, arial_, 13, kBlack, 12, 40.5f, "Total:");
    page.AddText(fonts_, arial_, 13, kBlack, 80.3f, 40.5f, "R$ 1.234,56 " + std::to_string(n));
    page.AddText(fonts_, tahoma_bold_, 11, Color{255, 0, 0}, 12, 40.5f, "x", kTextUnderline, clip);
    page.AddText(fonts_, tahoma_bold_, 11, Color{255, 0, 0}, 12, 60.1f, "Conceição", kTextStrikeout, clip);
    page.AddText(fonts_, arial_, 9.75f, kBlack, 0.1f, 70, "");
    const platform::GlyphId own[] = {7, 0, 65535};
    page.AddGlyphRun(arial_, 13, kBlack, 5, 80, "a\xC3\xA9z", own);
    const float advances[] = {3.5f, 0.1f, 7};
    page.AddGlyphRun(arial_, 13, kBlack, 5, 90, "abc", own, advances);
    std::vector<platform::GlyphId> mapped;
    fonts_.MapGlyphs(arial_, "justified", &mapped);
    const std::vector<float> spread(mapped.size(), 6.25f);
    page.AddGlyphRun(arial_, 13, kBlack, 5, 100, "justified", mapped, spread);
    page.AddPicture({10, 20, 100, 50}, page.AddImage(logo_), ImageScaling::kNearest, clip);
    if (n % 3 == 0) page.AddPicture({1, 2, 3, 4}, page.AddImage(other_));
    for (LineStyle style : {LineStyle::kSolid, LineStyle::kDash, LineStyle::kDot, LineStyle::kDashDot,
                            LineStyle::kDashDotDot}) {
      page.AddLine(0, 0.5f * n, 5, 0, 0.5f, style, Color{0, 0, 255});
    }
    page.AddText(fonts_, arial_, 13, kBlack, 12, 40.5f, "after the lines");
    return page;
  }

  test::FakeFontService fonts_{test::Advances::kProportional};
  platform::FontId arial_ = fonts_.Resolve("Arial", FontStyle::kRegular);
  platform::FontId tahoma_bold_ = fonts_.Resolve("Tahoma", FontStyle::kBold);
  std::shared_ptr<Image> logo_ = std::make_shared<Image>();
  std::shared_ptr<Image> other_ = std::make_shared<Image>();
};

TEST_F(PageStoreTest, GivesBackEveryPageExactlyAsStoredThroughASmallCache) {
  PageStore store(fonts_, 2);
  std::vector<std::string> stored;
  for (int n = 0; n < 7; ++n) {
    const PreparedPage page = n == 5 ? PreparedPage(100, 50, PageOrientation::kPortrait) : MixedPage(n);
    store.Add(page);
    stored.push_back(ExactDump(page));
  }
  store.set_outline({OutlineEntry{"Cartão", 0, 3, 12.5f}});
  ASSERT_EQ(store.page_count(), 7);
  EXPECT_EQ(store.outline().size(), 1u);
  // Forwards, backwards and jumping, so that most reads miss the cache and some hit it.
  for (int index : {0, 1, 2, 3, 4, 5, 6, 6, 5, 0, 3, 0, 6, 2}) {
    const std::shared_ptr<const PreparedPage> page = store.Page(index);
    EXPECT_EQ(ExactDump(*page), stored[index]) << "page " << index;
    const PageFormat format = store.Format(index);
    EXPECT_EQ(format.width_mm, page->width_mm());
    EXPECT_EQ(format.height_mm, page->height_mm());
  }
  // The pictures are the very images the pages were prepared with.
  EXPECT_EQ(store.Page(3)->images().at(1), other_);
}

TEST_F(PageStoreTest, ScratchFileLeavesNothingBehind) {
  test::TempDir folder;
  {
    test::ScopedVariable temp(kTempVariable, folder.path().string());
    PageStore store(fonts_);
    for (int n = 0; n < 3; ++n) store.Add(MixedPage(n));
    EXPECT_EQ(ExactDump(*store.Page(1)), ExactDump(MixedPage(1)));
#ifndef _WIN32
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "the scratch file has no name while it is open";
#endif
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(PageStoreTest, FolderThatCannotHoldTheFileIsAClearError) {
  test::TempDir folder;
  test::ScopedVariable temp(kTempVariable, (folder.path() / "missing").string());
  PageStore store(fonts_);
  try {
    store.Add(MixedPage(0));
    FAIL() << "no error";
  } catch (const PageStoreError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("cannot be made"), std::string::npos) << message;
    EXPECT_NE(message.find("missing"), std::string::npos) << message;
  }
}

TEST_F(PageStoreTest, FullDiskIsAClearErrorAndKeepsThePagesBefore) {
  PageStore store(fonts_);
  // Pages of 400 KB: the third fills the store's buffer and the write to the disk fails.
  const std::string long_text(400000, 'w');
  auto big_page = [&](int n) {
    PreparedPage page(210, 297, PageOrientation::kPortrait);
    page.AddText(fonts_, arial_, 13, kBlack, static_cast<float>(n), 40, long_text);
    return page;
  };
  platform::SimulateFullDisk(0);
  store.Add(big_page(0));
  store.Add(big_page(1));
  try {
    store.Add(big_page(2));
    platform::SimulateFullDisk(std::nullopt);
    FAIL() << "no error";
  } catch (const PageStoreError& e) {
    platform::SimulateFullDisk(std::nullopt);
    const std::string message = e.what();
    EXPECT_NE(message.find(platform::FullDiskMessage()), std::string::npos) << message;
    EXPECT_NE(message.find("scratch file"), std::string::npos) << message;
  }
  ASSERT_EQ(store.page_count(), 2);
  EXPECT_EQ(ExactDump(*store.Page(1)), ExactDump(big_page(1)));
  // With room again the store goes on.
  store.Add(big_page(3));
  EXPECT_EQ(ExactDump(*store.Page(2)), ExactDump(big_page(3)));
  EXPECT_EQ(ExactDump(*store.Page(0)), ExactDump(big_page(0)));
}

}  // namespace
}  // namespace tolmreports::engine
