// The logo step on the dynamic report's frame: a logo of every format shown in PictureLogo
// as the page prints it, and what a missing, damaged, unknown or empty logo file leaves.
#include "reports/carregar_logo.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/preparation.h"
#include "reports/dinamico/dinamico_module.h"
#include "testing/fake_font_service.h"
#include "testing/image_fixtures.h"
#include "testing/test_support.h"

namespace tolmreports::reports {
namespace {

// A logo file, and the size its picture has (0 x 0: a metafile, rasterized at a size the
// decoder chooses).
struct LogoCase {
  const char* name;
  std::string bytes;
  int width, height;
};

class CarregarLogoTest : public ::testing::Test {
 protected:
  void WriteLogo(const std::string& bytes) { std::ofstream(folder_.path() / "logo", std::ios::binary) << bytes; }
  std::string Logo() const { return test::Contents(folder_.path() / "logo"); }
  engine::PictureObject& PictureLogo() { return *module_.frReport.Find<engine::PictureObject>("PictureLogo"); }
  // The stored frame prints one page, with its page header.
  engine::PreparedPage PrintPage() {
    engine::PreparedReport prepared =
        engine::PrepareReport(module_.frReport, fonts_, engine::RegionalSettings::PtBr(), &trace_);
    EXPECT_EQ(prepared.pages.size(), 1u);
    return std::move(prepared.pages.at(0));
  }
  // Reads `c` as the logo of a fresh module and prints its page: PictureLogo (104 x 60, not
  // centred) draws the picture fitted into its box with its proportions kept, from the box's
  // top left corner.
  void ExpectLogoPrinted(const LogoCase& c) {
    SCOPED_TRACE(c.name);
    TDataModuloReport module;
    WriteLogo(c.bytes);
    CarregarLogo(module.frReport, folder_.path());

    const engine::PictureObject& logo = *module.frReport.Find<engine::PictureObject>("PictureLogo");
    EXPECT_TRUE(logo.visible);
    ASSERT_NE(logo.picture, nullptr);
    if (c.width != 0) {
      EXPECT_EQ(logo.picture->width, c.width);
      EXPECT_EQ(logo.picture->height, c.height);
    } else {
      EXPECT_EQ(logo.picture->width, logo.picture->height);  // every drawing here is square
    }

    engine::PreparationTrace trace;
    const engine::PreparedReport prepared =
        engine::PrepareReport(module.frReport, fonts_, engine::RegionalSettings::PtBr(), &trace);
    const engine::PrintedObject* printed = trace.Find(0, "PictureLogo");
    ASSERT_NE(printed, nullptr);
    const engine::PreparedPage& page = prepared.pages.at(0);
    ASSERT_EQ(page.pictures().size(), 1u);
    const engine::Rect& box = page.pictures()[0].box;
    EXPECT_NEAR(box.x, printed->left, 0.01);
    EXPECT_NEAR(box.y, printed->top, 0.01);
    EXPECT_NEAR(std::max(box.width / 104.0, box.height / 60.0), 1.0, 0.001);  // touches two sides
    EXPECT_NEAR(box.width / box.height, double(logo.picture->width) / logo.picture->height, 0.01);
    EXPECT_EQ(page.images()[page.pictures()[0].image], logo.picture);
    EXPECT_EQ(Logo(), c.bytes);
  }

  test::TempDir folder_;
  TDataModuloReport module_;
  test::FakeFontService fonts_{test::Advances::kUniform};
  engine::PreparationTrace trace_;
};

// One small logo of every format the reader knows, each of another shape.
TEST_F(CarregarLogoTest, ALogoOfEveryFormatPrintsInPictureLogo) {
  const LogoCase kCases[] = {
      {"ico", test::AsString(test::IconFile(16)), 16, 16},
      {"emf", test::AsString(test::EnhancedMetafileFile()), 0, 0},
      {"bmp", test::AsString(test::BitmapFile(40, 30)), 40, 30},
      {"gif", test::AsString(test::GifFile(30, 40)), 30, 40},
      {"tiff", test::AsString(test::TiffFile(50, 20)), 50, 20},
      {"png", test::AsString(test::PngFile(32, 32)), 32, 32},
      {"wmf", test::AsString(test::PlaceableMetafileFile()), 0, 0},
      {"jpeg", test::AsString(test::JpegFile(64, 24)), 64, 24},
  };
  for (const LogoCase& c : kCases) ExpectLogoPrinted(c);
}

// The same with logos that other programs wrote, from the shared image corpus.
TEST_F(CarregarLogoTest, ALogoFromTheImageCorpusPrintsInPictureLogo) {
  TOLMREPORTS_SKIP_WITHOUT_CORPUS("images");
  struct Case { const char* file; int width, height; };
  const Case kCases[] = {
      {"ico/pillow/hopper.ico", 16, 16},     {"emf/pillow/drawing.emf", 0, 0},
      {"bmp/pillow/hopper.bmp", 128, 128},   {"gif/pillow/hopper.gif", 128, 128},
      {"tiff/pillow/hopper.tif", 128, 128},  {"png/PngSuite/basn2c08.png", 32, 32},
      {"wmf/pillow/drawing.wmf", 0, 0},      {"jpeg/pillow/hopper.jpg", 128, 128},
  };
  for (const Case& c : kCases) {
    ExpectLogoPrinted({c.file, test::CorpusContents(std::filesystem::path("images") / c.file), c.width, c.height});
  }
}

TEST_F(CarregarLogoTest, WithoutALogoFilePictureLogoIsHidden) {
  CarregarLogo(module_.frReport, folder_.path());
  EXPECT_FALSE(PictureLogo().visible);
  const engine::PreparedPage page = PrintPage();
  EXPECT_TRUE(page.pictures().empty());
  EXPECT_EQ(trace_.Find(0, "PictureLogo"), nullptr);
  EXPECT_NE(trace_.Find(0, "memHospital"), nullptr);  // the rest of the header prints
}

// A damaged file, one whose start names no format, and an empty one: the logo stays in its
// place, empty, and the report prints.
TEST_F(CarregarLogoTest, ALogoThatGivesNoPictureLeavesPictureLogoVisibleAndEmpty) {
  std::string truncated_jpeg = test::AsString(test::JpegFile(128, 128));
  truncated_jpeg.resize(300);
  const std::string kCases[] = {
      std::string("BM") + std::string(60, '\x7f'),  // "BM" and garbage
      truncated_jpeg,
      "II*",                                         // a TIFF header cut short
      test::AsString(test::TiffFile(8, 8, test::ByteOrder::kBigEndian)),  // big-endian TIFF: an unknown start
      "Logotipo",                                    // a text file
      "",
  };
  for (const std::string& bytes : kCases) {
    SCOPED_TRACE(::testing::PrintToString(bytes.substr(0, 6)));
    TDataModuloReport module;
    engine::PictureObject& logo = *module.frReport.Find<engine::PictureObject>("PictureLogo");
    logo.picture = std::make_shared<engine::Image>();  // whatever it held is replaced
    WriteLogo(bytes);
    EXPECT_NO_THROW(CarregarLogo(module.frReport, folder_.path()));
    EXPECT_TRUE(logo.visible);
    EXPECT_EQ(logo.picture, nullptr);
    engine::PreparationTrace trace;
    const engine::PreparedReport prepared =
        engine::PrepareReport(module.frReport, fonts_, engine::RegionalSettings::PtBr(), &trace);
    EXPECT_TRUE(prepared.pages.at(0).pictures().empty());
    EXPECT_NE(trace.Find(0, "PictureLogo"), nullptr);
    EXPECT_EQ(Logo(), bytes);
  }
}

TEST_F(CarregarLogoTest, ALayoutWithoutPictureLogoIsLeftAlone) {
  module_.frReport.RemoveObject(PictureLogo());
  EXPECT_NO_THROW(CarregarLogo(module_.frReport, folder_.path()));
  WriteLogo(test::AsString(test::PngFile(32, 32)));
  EXPECT_NO_THROW(CarregarLogo(module_.frReport, folder_.path()));
  EXPECT_TRUE(PrintPage().pictures().empty());
}

TEST_F(CarregarLogoTest, APictureLogoOfAnotherKindIsAnInvalidCast) {
  engine::Band& cabecalho = *module_.frReport.FindBand("Cabecalho", engine::BandKind::kPageHeader);
  module_.frReport.RemoveObject(PictureLogo());
  module_.frReport.AddTextObject(cabecalho, "PictureLogo");
  WriteLogo(test::AsString(test::PngFile(32, 32)));
  EXPECT_THROW(CarregarLogo(module_.frReport, folder_.path()), engine::ComponentError);
}

}  // namespace
}  // namespace tolmreports::reports
