// The preview window's model of a prepared report, without a window: finding text across
// pages, the outline, exports, opening a saved report and preparing anew with a page set-up.
#include <gtest/gtest.h>

#include "engine/sample_sales.h"
#include "engine/preparation.h"
#include "render/desktop_device.h"
#include "render/report_file.h"
#include "testing/test_support.h"

namespace tolmreports::render {
namespace {

class PreviewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fonts_ = platform::NewFontService();
    report_ = engine::testing::SampleSalesReport();
    prepared_ = engine::PrepareReport(*report_, *fonts_, engine::RegionalSettings::PtBr());
    request_.entry_point = "PrintProbe";
    request_.title = "Vendas";
    // The pages from a store that keeps one page decoded, as a long report's preview has
    // them: every search that goes on to another page reads it back.
    auto store = std::make_unique<engine::PageStore>(*fonts_, 1);
    for (const engine::PreparedPage& page : prepared_.pages) store->Add(page);
    store->set_outline(prepared_.outline);
    model_ = std::make_unique<PreparedReportModel>(std::move(store), request_, *fonts_, nullptr);
  }

  // "page:text" of each hit, searching `count` times from the start.
  std::string Hits(const char* text, int count, platform::SearchDirection direction) {
    std::string out;
    std::optional<platform::PageArea> from;
    for (int i = 0; i < count; ++i) {
      from = model_->Find(text, from, direction);
      if (!from) return out + "none";
      out += std::to_string(from->page + 1) + " ";
    }
    return out;
  }

  test::TempDir folder_;
  std::unique_ptr<platform::FontService> fonts_;
  std::unique_ptr<engine::Report> report_;
  engine::PreparedReport prepared_;
  OutputRequest request_;
  std::unique_ptr<PreparedReportModel> model_;
};

TEST_F(PreviewModelTest, FindsTextOnEveryPageWithoutRegardToCaseAndWrapsAround) {
  using platform::SearchDirection;
  struct Case {
    const char* text;
    int count;
    SearchDirection direction;
    const char* pages;
  };
  const Case kCases[] = {
      // "Page N of 3" heads every page: forwards 1 2 3 and round to 1; backwards from the end.
      {"page ", 4, SearchDirection::kForward, "1 2 3 1 "},
      {"PAGE ", 3, SearchDirection::kBackward, "3 2 1 "},
      {"pedro", 2, SearchDirection::kForward, "2 2 "},  // one hit: found again after wrapping
      {"JOSÉ", 1, SearchDirection::kForward, "1 "},       // accented capitals fold too
      {"nowhere", 1, SearchDirection::kForward, "none"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Hits(c.text, c.count, c.direction), c.pages);
  }

  // The hit covers the found letters only: "Silva" in "José da Silva" lies right of where
  // the run starts, as wide as its glyphs.
  const std::optional<platform::PageArea> whole = model_->Find("josé da silva", std::nullopt, SearchDirection::kForward);
  const std::optional<platform::PageArea> part = model_->Find("silva", std::nullopt, SearchDirection::kForward);
  ASSERT_TRUE(whole && part);
  const platform::FontId font = fonts_->Resolve("Arial", platform::FontStyle::kRegular);
  EXPECT_NEAR(part->x - whole->x, fonts_->TextWidth(font, "José da ", 10), 0.01);
  EXPECT_NEAR(part->width, fonts_->TextWidth(font, "Silva", 10), 0.01);
  EXPECT_EQ(part->y, whole->y);
  EXPECT_GT(part->height, 10);
}

// A page's hits, for the marks and the count, are those that the find goes through on it, in
// its order: several in one text ("a"), one a page ("page "), none.
TEST_F(PreviewModelTest, APagesHitsAreThoseTheFindGoesThroughOnIt) {
  for (const char* text : {"a", "PAGE ", "nowhere"}) {
    SCOPED_TRACE(text);
    std::vector<std::vector<platform::PageArea>> found(static_cast<std::size_t>(model_->page_count()));
    const std::optional<platform::PageArea> first = model_->Find(text, std::nullopt, platform::SearchDirection::kForward);
    for (std::optional<platform::PageArea> at = first; at;) {
      found[at->page].push_back(*at);
      at = model_->Find(text, at, platform::SearchDirection::kForward);
      if (at && *at == *first) break;
    }
    int total = 0;
    for (int page = 0; page < model_->page_count(); ++page) {
      EXPECT_EQ(model_->HitsOnPage(text, page), found[page]) << "page " << page;
      EXPECT_EQ(model_->HitCountOnPage(text, page), static_cast<int>(found[page].size()));
      total += model_->HitCountOnPage(text, page);
    }
    if (std::string_view(text) == "a") {
      EXPECT_GT(total, 2 * model_->page_count());
    }
  }
  EXPECT_TRUE(model_->HitsOnPage("", 0).empty());
}

TEST_F(PreviewModelTest, OutlineLeadsToTheGroupHeadersPages) {
  const std::vector<platform::OutlineItem> outline = model_->Outline();
  ASSERT_EQ(outline.size(), 5u);
  EXPECT_EQ(outline[3].text, "South");
  EXPECT_EQ(outline[3].page, 1);
  EXPECT_EQ(outline[4].level, 1);
}

TEST_F(PreviewModelTest, ExportsAndOpensASavedReportWhosePagesReplaceThoseShown) {
  model_->ExportPdf(folder_.path() / "vendas.pdf");
  model_->ExportPng(folder_.path() / "vendas.png", 2);
  EXPECT_GT(std::filesystem::file_size(folder_.path() / "vendas.pdf"), 1000u);
  EXPECT_GT(std::filesystem::file_size(folder_.path() / "vendas.png"), 100u);
  const std::string text = test::CommandOutput("pdftotext '" + (folder_.path() / "vendas.pdf").string() + "' - 2>/dev/null");
  if (!text.empty()) {
    EXPECT_NE(text.find("Page 3 of 3"), std::string::npos);
  }

  engine::PreparedReport one_page;
  one_page.pages.push_back(std::move(prepared_.pages[2]));
  SaveReport(one_page, *fonts_, folder_.path() / "one.tolmrep");
  EXPECT_FALSE(model_->CurrentPageSetup().has_value());  // no way to prepare anew was given
  model_->Open(folder_.path() / "one.tolmrep");
  EXPECT_EQ(model_->page_count(), 1);
  EXPECT_TRUE(model_->Outline().empty());
  EXPECT_THROW(model_->Open(folder_.path() / "vendas.pdf"), ReportFileError);
  EXPECT_EQ(model_->page_count(), 1);  // a file that failed to open changed nothing
}

TEST_F(PreviewModelTest, PrintsThePageRangesChosenInTheirOrder) {
  const std::filesystem::path pdf = folder_.path() / "chosen.pdf";
  WritePdfPages(prepared_, {{2, 2}, {0, 0}, {1, 7}}, pdf, *fonts_, "Vendas");
  const std::string text = test::CommandOutput("pdftotext '" + pdf.string() + "' - 2>/dev/null");
  if (text.empty()) GTEST_SKIP() << "pdftotext is not available";
  // Page 3, page 1, then pages 2 to 8 of a report of 3: pages 2 and 3.
  const std::size_t third = text.find("Page 3 of 3"), first = text.find("Page 1 of 3"), second = text.find("Page 2 of 3");
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(third, first);
  EXPECT_LT(first, second);
  EXPECT_NE(text.find("Page 3 of 3", second), std::string::npos);
}

TEST_F(PreviewModelTest, PageSetupPreparesAnewUnlessTheUserCancels) {
  int preparations = 0;
  request_.page_setup = platform::PageSetup{};
  request_.prepare_again = [&](const platform::PageSetup& setup) -> std::unique_ptr<engine::PageSource> {
    ++preparations;
    if (setup.margin_top > 50) return nullptr;  // stands for a cancelled preparation
    for (const auto& page : report_->pages()) {
      page->paper_width = setup.width_mm;
      page->paper_height = setup.height_mm;
    }
    return std::make_unique<engine::ReportPages>(engine::PrepareReport(*report_, *fonts_, engine::RegionalSettings::PtBr()));
  };
  PreparedReportModel model(prepared_, request_, *fonts_, nullptr);
  platform::PageSetup setup = *model.CurrentPageSetup();
  setup.width_mm = 297;
  setup.height_mm = 210;
  setup.landscape = true;
  EXPECT_EQ(model.ApplyPageSetup(setup, nullptr), platform::PageSetupOutcome::kApplied);
  double width = 0, height = 0;
  model.PageSize(0, &width, &height);
  EXPECT_NEAR(width, 297 * 96 / 25.4, 0.01);
  EXPECT_TRUE(model.CurrentPageSetup()->landscape);

  setup.margin_top = 60;
  EXPECT_EQ(model.ApplyPageSetup(setup, nullptr), platform::PageSetupOutcome::kKept);
  EXPECT_EQ(preparations, 2);
  EXPECT_EQ(model.CurrentPageSetup()->margin_top, 10);  // the cancelled set-up is not kept
  model.PageSize(0, &width, &height);
  EXPECT_NEAR(width, 297 * 96 / 25.4, 0.01);
}

}  // namespace
}  // namespace tolmreports::render
