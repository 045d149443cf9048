// The PDF writer, checked through poppler: page sizes from pdfinfo, text from pdftotext,
// pictures from pdfimages, and pixels of the page as pdftoppm draws it.
#include "render/pdf_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "render/output_error.h"
#include "testing/test_support.h"

namespace tolmreports::render {
namespace {

using test::CommandOutput;
using test::TempDir;
using engine::Color;
using engine::PageOrientation;
using engine::PreparedPage;
using engine::PreparedReport;
using platform::FontStyle;

// Builds small prepared reports in memory, writes them as PDF, and reads the files back with
// poppler's command line tools instead of parsing PDF itself. Page sizes, words, fonts and image
// lists come from the tools' printed text; drawing is checked on pixels of the rasterized page.
// Report coordinates are units of 1/96 inch, while PDF and poppler's text boxes use points, so
// expected positions are multiplied by 0.75. The tests share one font service for the suite, but
// each has a temporary folder of its own.
class PdfWriterTest : public ::testing::Test {
 protected:
  // The static pointer takes ownership here, and TearDownTestSuite must delete it. Resolved font
  // ids are used with this same service, both when text is added and when the PDF is written.
  static void SetUpTestSuite() { fonts_ = platform::NewFontService().release(); }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }

  // The file name is fixed, so a second call in one test writes to the same path as the first.
  std::filesystem::path Write(const PreparedReport& report) {
    const std::filesystem::path path = dir_.path() / "report.pdf";
    WritePdf(report, path, *fonts_);
    return path;
  }

  // The page drawn by poppler at 96 dpi, so that a pixel is a report unit: RGB rows.
  struct Raster {
    int width = 0, height = 0;
    std::string pixels;
    // Rows run from the top with three bytes a pixel and no bounds check. In a raster 378 wide,
    // (70, 40) starts at byte (40 * 378 + 70) * 3 = 45570.
    Color At(int x, int y) const {
      const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
      return {static_cast<std::uint8_t>(pixels[i]), static_cast<std::uint8_t>(pixels[i + 1]),
              static_cast<std::uint8_t>(pixels[i + 2])};
    }
  };
  // Draws the first page only. With -singlefile pdftoppm adds no page number to the name, so the
  // output is exactly page.ppm, the name opened below.
  Raster Rasterize(const std::filesystem::path& pdf) {
    const std::filesystem::path base = dir_.path() / "page";
    CommandOutput("pdftoppm -r 96 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + base.string() + "'");
    std::ifstream in(base.string() + ".ppm", std::ios::binary);
    std::string magic;
    int maxval = 0;
    Raster raster;
    in >> magic >> raster.width >> raster.height >> maxval;
    // Exactly one whitespace byte separates maxval from the pixels. Left unread, it would shift
    // all colour channels by one byte.
    in.get();
    raster.pixels.assign(static_cast<std::size_t>(raster.width) * raster.height * 3, '\0');
    in.read(raster.pixels.data(), static_cast<std::streamsize>(raster.pixels.size()));
    // A missing file leaves magic empty and the size 0 x 0, and is reported here. ASSERT_EQ can't
    // be used, because the function returns a value.
    EXPECT_EQ(magic, "P6");
    return raster;
  }

  platform::FontId Font(const char* face, FontStyle style = FontStyle::kRegular) {
    return fonts_->Resolve(face, style);
  }

  static platform::FontService* fonts_;
  TempDir dir_;
};
platform::FontService* PdfWriterTest::fonts_ = nullptr;

TEST_F(PdfWriterTest, WritesOnePagePerPreparedPageOfItsPaperSize) {
  PreparedReport report;
  report.pages.emplace_back(210, 297, PageOrientation::kPortrait);
  report.pages.emplace_back(297, 210, PageOrientation::kLandscape);
  report.pages.emplace_back(80, 150, PageOrientation::kPortrait);  // an empty page still counts
  report.pages[0].AddText(*fonts_, Font("Arial"), 13, engine::kBlack, 40, 60, "one");
  report.pages[1].AddText(*fonts_, Font("Arial"), 13, engine::kBlack, 40, 60, "two");
  // Given a page range, pdfinfo prints a numbered size line for each page instead of a single one
  // for the document; 9 is merely beyond the last page.
  const std::string info = CommandOutput("pdfinfo -f 1 -l 9 '" + Write(report).string() + "'");
  std::vector<std::string> sizes;
  const std::regex size_line(R"(Page +\d+ size: +([0-9.]+ x [0-9.]+) pts)");
  for (std::sregex_iterator it(info.begin(), info.end(), size_line), end; it != end; ++it) {
    sizes.push_back((*it)[1]);
  }
  // Millimetres become points by 72 / 25.4: 210 gives 595.276, 80 gives 226.772 and 150 gives
  // 425.197.
  EXPECT_EQ(sizes, (std::vector<std::string>{"595.276 x 841.89", "841.89 x 595.276", "226.772 x 425.197"}))
      << info;
}

TEST_F(PdfWriterTest, TextIsExtractableWithItsAccents) {
  PreparedReport report;
  PreparedPage& page = report.pages.emplace_back(297, 210, PageOrientation::kLandscape);
  page.AddText(*fonts_, Font("Arial"), 13, engine::kBlack, 12, 40.5, "Total:");
  page.AddText(*fonts_, Font("Arial", FontStyle::kBold), 13, engine::kBlack, 200, 40.5, "Situa\u00E7\u00E3o");
  page.AddText(*fonts_, Font("Tahoma", FontStyle::kBold), 11, Color{200, 0, 0}, 12, 80, "R$ 1.234,50");
  page.AddText(*fonts_, Font("Tahoma"), 11, engine::kBlack, 12, 100, "S\u00C3O PAULO (a\\b)", engine::kTextUnderline);
  // Justified: glyphs placed by advances of their own.
  std::vector<platform::GlyphId> glyphs;
  fonts_->MapGlyphs(Font("Arial"), "a b", &glyphs);
  const float advances[] = {10, 20, 10};
  page.AddGlyphRun(Font("Arial"), 13, engine::kBlack, 12, 120, "a b", glyphs, advances);
  const std::filesystem::path pdf = Write(report);

  const std::string text = CommandOutput("pdftotext -layout '" + pdf.string() + "' -");
  for (const char* expected : {"Total:", "Situa\u00E7\u00E3o", "R$ 1.234,50", "S\u00C3O PAULO (a\\b)"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  }
  // Fonts embedded as subsets.
  const std::string fonts = CommandOutput("pdffonts '" + pdf.string() + "'");
  EXPECT_NE(fonts.find("LiberationSans-Bold"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("Tahoma"), std::string::npos) << fonts;
  EXPECT_EQ(fonts.find(" no  "), std::string::npos) << "a font not embedded:\n" << fonts;
  // Each cut down to the glyphs shown: the four whole fonts would take some 1.5 MB.
  EXPECT_LT(std::filesystem::file_size(pdf), 40000u);

  // Words where they were placed: x in points is 0.75 of the units; the baseline lies inside
  // the word's box.
  const std::string boxes = CommandOutput("pdftotext -bbox '" + pdf.string() + "' -");
  auto word_box = [&](const std::string& word) {
    const std::size_t at = boxes.find(">" + word + "</word>");
    EXPECT_NE(at, std::string::npos) << word << "\n" << boxes;
    const std::size_t begin = boxes.rfind("<word", at);
    double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    std::sscanf(boxes.c_str() + begin, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x_min, &y_min,
                &x_max, &y_max);
    return std::array<double, 4>{x_min, y_min, x_max, y_max};
  };
  const auto total = word_box("Total:");
  EXPECT_NEAR(total[0], 12 * 0.75, 0.01);
  EXPECT_NEAR(total[2] - total[0], fonts_->TextWidth(Font("Arial"), "Total:", 13) * 0.75, 0.01);
  EXPECT_LT(total[1], 40.5 * 0.75);
  EXPECT_GT(total[3], 40.5 * 0.75);
  EXPECT_NEAR(word_box("b")[0], (12 + 10 + 20) * 0.75, 0.01);
}

TEST_F(PdfWriterTest, DrawsFillsLinesAndClipsWherePrepared) {
  PreparedReport report;
  PreparedPage& page = report.pages.emplace_back(100, 100, PageOrientation::kPortrait);
  page.AddRect({20, 20, 100, 40}, Color{0, 128, 255});
  // Two units thick and centred on y = 100, the line covers 99 to 101: row 100 is black and row 96
  // is still paper.
  page.AddLine(20, 100, 200, 100, 2);
  page.AddLine(20, 150, 200, 150, 2, engine::LineStyle::kDash, Color{255, 0, 0});
  // A long run of bold glyphs cut at x = 60.
  const engine::ClipId clip = page.AddClip({20, 170, 40, 30});
  page.AddText(*fonts_, Font("Arial", FontStyle::kBold), 26, engine::kBlack, 20, 195, "MMMMMMMMMM", engine::kTextPlain,
               clip);
  // The control for the clip: it proves that this text does reach past x = 60, so the blank area
  // beside the clipped run is due to the clip.
  page.AddText(*fonts_, Font("Arial", FontStyle::kBold), 26, engine::kBlack, 20, 235, "MMMMMMMMMM");
  const Raster raster = Rasterize(Write(report));
  // 100 mm is 377.95 units, hence 378 pixels. This must hold before any pixel is read, since At
  // doesn't check its range.
  ASSERT_EQ(raster.width, 378);
  EXPECT_EQ(raster.At(70, 40), (Color{0, 128, 255}));
  EXPECT_EQ(raster.At(10, 40), engine::kWhite);
  EXPECT_EQ(raster.At(100, 100), engine::kBlack);
  EXPECT_EQ(raster.At(100, 96), engine::kWhite);
  // Of the 180 pixels sampled, blended ones at the dash ends count as neither colour, so the
  // limits are loose. A solid line would give no white at all.
  int red = 0, white = 0;
  for (int x = 20; x < 200; ++x) {
    const Color c = raster.At(x, 150);
    red += c == Color{255, 0, 0};
    white += c == engine::kWhite;
  }
  EXPECT_GT(red, 60);  // dashes with gaps
  EXPECT_GT(white, 30);
  auto ink = [&](int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += raster.At(x, y).r < 128;
    return n;
  };
  EXPECT_GT(ink(20, 60, 175, 195), 100);
  // Counting starts at 61 to leave out a column that may be blended at the clip's edge.
  EXPECT_EQ(ink(61, 200, 170, 200), 0);  // cut off
  EXPECT_GT(ink(61, 200, 215, 235), 100);  // the same text without a clip
}

TEST_F(PdfWriterTest, EmbedsPicturesWithTheirTransparencyOnce) {
  auto opaque = std::make_shared<engine::Image>();
  opaque->width = 4;
  opaque->height = 2;
  opaque->rgba.assign(4 * 2 * 4, 255);
  auto translucent = std::make_shared<engine::Image>(*opaque);
  // Byte 3 is the alpha of the first pixel; one transparent pixel is enough to need a soft mask.
  translucent->rgba[3] = 0;
  PreparedReport report;
  // Every page registers the same two shared images anew, so writing them once requires
  // recognising them across pages.
  for (int i = 0; i < 3; ++i) {
    PreparedPage& page = report.pages.emplace_back(210, 297, PageOrientation::kPortrait);
    page.AddPicture({10, 10, 40, 20}, page.AddImage(opaque));
    page.AddPicture({10, 50, 40, 20}, page.AddImage(translucent));
  }
  const std::string list = CommandOutput("pdfimages -list '" + Write(report).string() + "'");
  std::istringstream lines(list);
  std::string line;
  int images = 0, masks = 0;
  std::set<std::string> objects;
  // The first two lines are the column titles and a rule of dashes.
  std::getline(lines, line);
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
    fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object;
    images += type == "image";
    masks += type == "smask";
    objects.insert(object);
    EXPECT_EQ(width, "4");
  }
  EXPECT_EQ(images, 6) << list;
  EXPECT_EQ(masks, 3) << list;
  // pdfimages lists a mask under its picture's object number, so the nine rows hold just two
  // numbers.
  EXPECT_EQ(objects.size(), 2u) << "each image written once:\n" << list;
}

TEST_F(PdfWriterTest, PassesJpegBytesThroughAsTheyWereRead) {
  // A 16x8 JPEG: red left half, blue right half.
  auto jpeg = std::make_shared<engine::Image>();
  std::ifstream in(std::string(TOLMREPORTS_SOURCE_DIR) + "/tests/render/fixtures/red_blue_16x8.jpg", std::ios::binary);
  jpeg->jpeg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  ASSERT_FALSE(jpeg->jpeg.empty());
  jpeg->jpeg_components = 3;
  jpeg->width = 16;
  jpeg->height = 8;
  // The decoded pixels are deliberately all white: red and blue in the raster can only come from
  // the JPEG bytes.
  jpeg->rgba.assign(16 * 8 * 4, 255);
  PreparedReport report;
  PreparedPage& page = report.pages.emplace_back(100, 100, PageOrientation::kPortrait);
  page.AddPicture({20, 20, 160, 80}, page.AddImage(jpeg));
  const std::filesystem::path pdf = Write(report);
  const std::string list = CommandOutput("pdfimages -list '" + pdf.string() + "'");
  EXPECT_NE(list.find(" jpeg "), std::string::npos) << list;
  const Raster raster = Rasterize(pdf);
  // The picture covers x from 20 to 180 and changes colour at 100, so both samples lie well inside
  // a half. The limits allow for JPEG's inexact colours.
  const Color left = raster.At(50, 60), right = raster.At(150, 60);
  EXPECT_GT(left.r, 200);
  EXPECT_LT(left.b, 60);
  EXPECT_GT(right.b, 200);
  EXPECT_LT(right.r, 60);
  EXPECT_EQ(raster.At(10, 60), engine::kWhite);
}

// Pages given up by the caller have their content built on the compressor threads, from what
// the writing thread took of the fonts: justified runs (advances of their own), underlines
// and strike-outs, in clips, with fonts that first appear on later pages.
TEST_F(PdfWriterTest, WritesTheSameFileWhateverTheCompressionThreads) {
  auto report = [&] {
    PreparedReport report;
    for (int i = 0; i < 40; ++i) {
      PreparedPage& page = report.pages.emplace_back(210, 297, PageOrientation::kPortrait);
      const platform::FontId font = Font(i < 20 ? "Arial" : "Times New Roman", i % 3 == 0 ? FontStyle::kBold : FontStyle::kRegular);
      const engine::ClipId clip = page.AddClip({15, 25, 400, 200});
      for (int row = 0; row < 20; ++row) {
        const std::string text = "Linha " + std::to_string(row) + " da p\u00E1gina " + std::to_string(i + 1);
        const std::uint8_t decoration = static_cast<std::uint8_t>(row % 4);  // plain, under, strike, both
        if (row % 5 == 2) {
          std::vector<platform::GlyphId> glyphs;
          fonts_->MapGlyphs(font, text, &glyphs);
          std::vector<float> advances;
          for (std::size_t g = 0; g < glyphs.size(); ++g) advances.push_back(5.5f + static_cast<float>(g % 3));
          page.AddGlyphRun(font, 11, engine::kBlack, 20, 30 + row * 15.5f, text, glyphs, advances, decoration,
                           row < 10 ? clip : engine::kNoClip);
        } else {
          page.AddText(*fonts_, font, 11, Color{0, 0, static_cast<std::uint8_t>(row * 10)}, 20, 30 + row * 15.5f,
                       text, decoration, row < 10 ? clip : engine::kNoClip);
        }
        if (row % 7 == 0) page.AddLine(20, 40 + row * 15.5f, 300, 40 + row * 15.5f, 1.5f, engine::LineStyle::kDash);
      }
    }
    return report;
  };
  auto contents = [&](int threads, bool give_up_pages) {
    PdfOptions options;
    options.threads = threads;
    const std::filesystem::path path = dir_.path() / ("t" + std::to_string(threads) + ".pdf");
    PdfWriter writer(path, *fonts_, options);
    for (PreparedPage& page : report().pages) {
      if (give_up_pages) {
        writer.AddPage(std::move(page));
      } else {
        writer.AddPage(page);
      }
    }
    writer.Finish();
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string single = contents(0, false);
  EXPECT_EQ(contents(3, true), single);
  EXPECT_EQ(contents(3, false), single);
  const std::string text = CommandOutput("pdftotext -f 40 -l 40 '" + (dir_.path() / "t3.pdf").string() + "' -");
  EXPECT_NE(text.find("Linha 19 da p\u00E1gina 40"), std::string::npos) << text;
}

TEST_F(PdfWriterTest, FailsWithTheFileNameAndLeavesNoPartialFile) {
  const std::filesystem::path missing = dir_.path() / "no-such-folder" / "x.pdf";
  try {
    PdfWriter writer(missing, *fonts_);
    FAIL() << "no error";
  } catch (const OutputError& error) {
    EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos) << error.what();
  }
  const std::filesystem::path path = dir_.path() / "unfinished.pdf";
  {
    PdfWriter writer(path, *fonts_);
    writer.AddPage(PreparedPage(210, 297, PageOrientation::kPortrait));
  }
  // The writer went out of scope with a page added but was never finished. An empty folder shows
  // that neither the PDF nor a temporary file remains, from this writer or from the failed one
  // above.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

  auto broken = std::make_shared<engine::Image>();
  broken->width = 10;
  broken->height = 10;  // and no pixels
  PreparedPage page(210, 297, PageOrientation::kPortrait);
  page.AddPicture({0, 0, 10, 10}, page.AddImage(broken));
  PdfWriter writer(path, *fonts_);
  // The picture claims 10 x 10 pixels but its rgba is empty, where 400 bytes are needed. The error
  // comes from AddPage itself, and the same writer then rejects a page of zero width too.
  EXPECT_THROW(writer.AddPage(page), OutputError);
  EXPECT_THROW(writer.AddPage(PreparedPage(0, 297, PageOrientation::kPortrait)), OutputError);
}

}  // namespace
}  // namespace tolmreports::render
