// Saved reports: what is saved opens again as it was, and a file that is not one, or is
// damaged, gives an error naming the file and the fault.
#include "render/report_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

#include "engine/page_store.h"
#include "engine/sample_sales.h"
#include "engine/preparation.h"
#include "render/output_error.h"
#include "testing/test_support.h"

namespace tolmreports::render {
namespace {

class ReportFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fonts_ = platform::NewFontService();
    report_ = engine::testing::SampleSalesReport();
    prepared_ = engine::PrepareReport(*report_, *fonts_, engine::RegionalSettings::PtBr());
    // A page of the kinds of drawing the sample lacks: a picture under a clip, dashed
    // lines, a justified run with advances of its own.
    engine::PreparedPage& page = prepared_.pages.emplace_back(297, 210, engine::PageOrientation::kLandscape);
    auto image = std::make_shared<engine::Image>();
    image->width = 2;
    image->height = 1;
    image->rgba = {255, 0, 0, 255, 0, 0, 255, 128};
    const engine::ClipId clip = page.AddClip({10, 10, 50, 20});
    page.AddPicture({10, 10, 40, 20}, page.AddImage(image), engine::ImageScaling::kNearest, clip);
    page.AddLine(0, 50, 100, 50, 2, engine::LineStyle::kDashDot, {0, 128, 0});
    const platform::FontId font = fonts_->Resolve("Tahoma", platform::FontStyle::kBold);
    std::vector<platform::GlyphId> glyphs;
    fonts_->MapGlyphs(font, "a b", &glyphs);
    const float advances[] = {10, 20, 10};
    page.AddGlyphRun(font, 11, {0, 0, 255}, 5, 80, "a b", glyphs, advances, engine::kTextUnderline, clip);
    page.AddRect({0, 100, 30, 30}, {240, 240, 240});
  }

  std::string Saved() {
    SaveReport(prepared_, *fonts_, file());
    std::ifstream in(file(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  void Write(const std::string& bytes) {
    std::ofstream out(file(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::filesystem::path file() const { return folder_.path() / "report.tolmrep"; }

  test::TempDir folder_;
  std::unique_ptr<platform::FontService> fonts_;
  std::unique_ptr<engine::Report> report_;
  engine::PreparedReport prepared_;
};

TEST_F(ReportFileTest, OpensWhatWasSavedAsItWas) {
  SaveReport(prepared_, *fonts_, file());
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".part"));
  const engine::PreparedReport opened = LoadReport(file(), *fonts_);
  EXPECT_EQ(engine::DumpPreparedReport(opened, fonts_.get()), engine::DumpPreparedReport(prepared_, fonts_.get()));
  EXPECT_EQ(opened.outline, prepared_.outline);
  ASSERT_EQ(opened.pages.back().images().size(), 1u);
  EXPECT_EQ(opened.pages.back().images()[0]->rgba, prepared_.pages.back().images()[0]->rgba);

  // A fresh font service resolves the fonts to other ids: the texts still say the same.
  std::unique_ptr<platform::FontService> other = platform::NewFontService();
  other->Resolve("Courier New", platform::FontStyle::kItalic);
  const engine::PreparedReport reopened = LoadReport(file(), *other);
  EXPECT_EQ(engine::DumpPreparedReport(reopened, other.get()), engine::DumpPreparedReport(prepared_, fonts_.get()));
}

// A report of many pieces of zlib's output (pages many times over, a picture that does not
// compress) opens whole, into memory and into a page store, and cut anywhere it is an error.
TEST_F(ReportFileTest, OpensALongReportReadAPieceAtATime) {
  engine::PreparedReport long_report;
  for (int i = 0; i < 150; ++i) {
    for (const engine::PreparedPage& page : prepared_.pages) long_report.pages.push_back(page);
  }
  auto noise = std::make_shared<engine::Image>();
  noise->width = noise->height = 200;
  std::uint32_t state = 1;
  for (int i = 0; i < 200 * 200 * 4; ++i) {
    state = state * 1103515245u + 12345u;
    noise->rgba.push_back(static_cast<std::uint8_t>(state >> 24));
  }
  engine::PreparedPage& pictured = long_report.pages.emplace_back(210, 297, engine::PageOrientation::kPortrait);
  pictured.AddPicture({0, 0, 100, 100}, pictured.AddImage(noise));
  long_report.outline = {engine::OutlineEntry{"Norte", 0, 300, 20}};
  SaveReport(long_report, *fonts_, file());
  const std::uintmax_t size = std::filesystem::file_size(file());
  ASSERT_GT(size, 2u << 16) << "the file is read in pieces of 64 KB";

  const std::string expected = engine::DumpPreparedReport(long_report, fonts_.get());
  const engine::PreparedReport opened = LoadReport(file(), *fonts_);
  EXPECT_EQ(engine::DumpPreparedReport(opened, fonts_.get()), expected);
  EXPECT_EQ(opened.outline, long_report.outline);
  EXPECT_EQ(opened.pages.back().images().at(0)->rgba, noise->rgba);
  const std::unique_ptr<engine::PageStore> store = LoadReportPages(file(), *fonts_);
  ASSERT_EQ(store->page_count(), static_cast<int>(long_report.pages.size()));
  EXPECT_EQ(engine::DumpPreparedPage(*store->Page(7), fonts_.get()),
            engine::DumpPreparedPage(long_report.pages[7], fonts_.get()));
  EXPECT_EQ(store->Page(store->page_count() - 1)->images().at(0)->rgba, noise->rgba);
  EXPECT_EQ(store->outline(), long_report.outline);

  std::string whole;
  {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    whole = bytes.str();
  }
  for (std::size_t cut : {std::size_t{9}, std::size_t{1} << 16, whole.size() / 2, whole.size() - 5}) {
    SCOPED_TRACE(cut);
    Write(whole.substr(0, cut));
    EXPECT_THROW(LoadReportPages(file(), *fonts_), ReportFileError);
  }
}

// A report saved on one system opens on the other: the fixture was saved by the Linux
// build from these same pages (TOLMREPORTS_UPDATE_GOLDEN=1 writes it again there), and the
// Windows build runs this test too.
TEST_F(ReportFileTest, OpensAReportSavedOnTheOtherSystem) {
  const std::filesystem::path fixture =
      std::filesystem::path(TOLMREPORTS_SOURCE_DIR) / "tests" / "render" / "fixtures" / "saved_on_linux.tolmrep";
#ifndef _WIN32
  if (std::getenv("TOLMREPORTS_UPDATE_GOLDEN") != nullptr) SaveReport(prepared_, *fonts_, fixture);
#endif
  const engine::PreparedReport opened = LoadReport(fixture, *fonts_);
  EXPECT_EQ(engine::DumpPreparedReport(opened, fonts_.get()), engine::DumpPreparedReport(prepared_, fonts_.get()));
  EXPECT_EQ(opened.outline, prepared_.outline);
}

TEST_F(ReportFileTest, NamesTheFileAndTheFaultOfAFileThatIsNoSavedReport) {
  const std::string good = Saved();
  // The body, to damage it inside its compression.
  std::string body(64 << 20, '\0');
  uLongf size = body.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(body.data()), &size,
                       reinterpret_cast<const Bytef*>(good.data() + 8), good.size() - 8),
            Z_OK);
  body.resize(size);
  const auto packed = [&](const std::string& inner) {
    std::string out(compressBound(inner.size()), '\0');
    uLongf n = out.size();
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(inner.data()), inner.size());
    out.resize(n);
    return good.substr(0, 8) + out;
  };
  std::string huge_count = body;
  huge_count[0] = huge_count[1] = huge_count[2] = huge_count[3] = '\xff';  // the font count
  std::string newer = good;
  newer[7] = 2;

  struct Case {
    const char* what;
    std::string bytes;
    const char* fault;
  };
  const Case kCases[] = {
      {"an empty file", "", "it is not a saved report of this program"},
      {"a PDF", "%PDF-1.7\n", "it is not a saved report of this program"},
      {"a newer format", newer, "it was saved by a newer version"},
      {"cut in its compressed data", good.substr(0, good.size() / 2), "its compressed data is broken"},
      {"cut inside the body", packed(body.substr(0, body.size() / 2)), "the file is damaged"},
      {"without its end mark", packed(body.substr(0, body.size() - 4)), "the file is damaged"},
      {"with bytes after its end", packed(body + "x"), "does not end where it should"},
      {"a count larger than the file", packed(huge_count), "a count is too large"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Write(c.bytes);
    try {
      LoadReport(file(), *fonts_);
      ADD_FAILURE() << "opened";
    } catch (const ReportFileError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(file().string()), std::string::npos) << message;
      EXPECT_NE(message.find(c.fault), std::string::npos) << message;
    }
  }
  EXPECT_THROW(LoadReport(folder_.path() / "missing.tolmrep", *fonts_), ReportFileError);
  EXPECT_THROW(SaveReport(prepared_, *fonts_, folder_.path() / "no" / "folder.tolmrep"), OutputError);
}

}  // namespace
}  // namespace tolmreports::render
