// Text on screen against a document viewer's: the page painter's raster of a page at 96 dpi
// (what the preview shows at 100 % and the PNG export writes) beside poppler's raster of the
// PDF of that page (pdftoppm -r 96). Glyphs drawn hinted or at whole pixels, while the layout
// is unhinted, open gaps inside words ("Lim a", "Conceiç ão"); glyphs drawn as the outlines
// are, at their fractional positions and smoothed, cast the same ink column by column.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "render/page_painter.h"
#include "render/pdf_writer.h"
#include "testing/test_support.h"

namespace tolmreports::render {
namespace {

using engine::PageOrientation;
using engine::PreparedPage;
using engine::PreparedReport;
using platform::FontStyle;

// Grey levels (0 black, 255 white) of a page, rows top to bottom.
struct Grey {
  int width = 0, height = 0;
  std::vector<int> v;
  int At(int x, int y) const { return v[static_cast<std::size_t>(y) * width + x]; }
};

Grey FromRaster(const PageRaster& raster) {
  Grey g{raster.width, raster.height, {}};
  for (int y = 0; y < raster.height; ++y)
    for (int x = 0; x < raster.width; ++x) {
      const engine::Color c = raster.At(x, y);
      g.v.push_back((c.r * 299 + c.g * 587 + c.b * 114) / 1000);
    }
  return g;
}

// poppler's page 1 of `pdf` at 96 dpi.
Grey Poppler(const std::filesystem::path& pdf, const std::filesystem::path& base) {
  test::CommandOutput("pdftoppm -r 96 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + base.string() + "'");
  std::ifstream in(base.string() + ".ppm", std::ios::binary);
  std::string magic;
  Grey g;
  int maxval = 0;
  in >> magic >> g.width >> g.height >> maxval;
  in.get();
  std::string rgb(static_cast<std::size_t>(std::max(0, g.width * g.height * 3)), '\0');
  in.read(rgb.data(), static_cast<std::streamsize>(rgb.size()));
  if (magic != "P6" || !in) return {};
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    const auto c = [&](std::size_t k) { return static_cast<unsigned char>(rgb[i + k]); };
    g.v.push_back((c(0) * 299 + c(1) * 587 + c(2) * 114) / 1000);
  }
  return g;
}

struct Line {
  const char* face;
  FontStyle style;
  float size;
  const char* text;
  // The bounds of the differences (see Difference). Glyphs hinted, or a font's own bitmaps,
  // at whole pixels differed on every line: by a mean of 4.6 to 15 and by 13 % to 67 % of the
  // ink per column; the outlines as they are, by some 0.3 and 1 %.
  double mean = 1.0, profile = 0.04;
};

// A face without a bold face of its own on each system (Wine's Courier, Wine's Symbol).
#if defined(_WIN32)
constexpr char kFaceWithoutBold[] = "Courier";
#else
constexpr char kFaceWithoutBold[] = "Symbol";
#endif

// The words the clerks saw broken, in the faces and sizes the reports use.
const Line kLines[] = {
    {"Arial", FontStyle::kRegular, 13, "Lima Unimed Concei\u00E7\u00E3o R$ 1.490,35 Vencimento"},
    {"Arial", FontStyle::kRegular, 11, "MARIA.SOUZA emitido em 25/11/2022 Hist\u00F3rico"},
    {"Arial", FontStyle::kBold, 13, "Contas a Receber Total R$ 12.345,67"},
    {"Times New Roman", FontStyle::kRegular, 12, "Recebemos de Maria Concei\u00E7\u00E3o a quantia"},
    {"Tahoma", FontStyle::kRegular, 11, "Tipo de Pagamento: Cart\u00E3o de Cr\u00E9dito"},
    // Faces standing in for a style they lack: emboldened and slanted as the PDF strokes and
    // slants them (large enough that the stroke of em/24 is wider than a pixel: poppler
    // strokes a thinner one a pixel wide).
    // poppler's stroke is a little heavier than the outlines moved out by em/48.
    {kFaceWithoutBold, FontStyle::kBold, 26, "Recibo 1.490,35", 4.5, 0.1},
    {"Tahoma", FontStyle::kItalic, 11, "Observa\u00E7\u00F5es do pagamento"},
};
constexpr float kLeft = 12.3f;

// The baseline of each line, and the band of rows that its glyphs may ink.
struct Band {
  float baseline;
  int top, bottom;
};
std::vector<Band> Bands() {
  std::vector<Band> bands;
  float baseline = 0;
  for (const Line& line : kLines) {
    baseline += std::max(30.0f, line.size * 1.6f);
    bands.push_back({baseline, static_cast<int>(baseline - line.size * 1.1f), static_cast<int>(baseline + line.size * 0.4f)});
  }
  return bands;
}

// How far two rasters of the same line of text differ: the mean absolute difference of their
// pixels, and how much their ink per column differs (the sum over columns of the difference
// of their ink, over the ink of the reference), in the band [top, bottom) of the reference and
// the band `shift` rows lower of the drawing.
struct Difference {
  double mean = 0, profile = 0;
};

Difference Compare(const Grey& drawn, const Grey& reference, int top, int bottom, int shift) {
  Difference d;
  double total = 0, ink = 0, profile = 0;
  for (int x = 0; x < reference.width; ++x) {
    double a = 0, b = 0;
    for (int y = top; y < bottom; ++y) {
      total += std::abs(drawn.At(x, y + shift) - reference.At(x, y));
      a += 255 - drawn.At(x, y + shift);
      b += 255 - reference.At(x, y);
    }
    profile += std::abs(a - b);
    ink += b;
  }
  d.mean = total / (static_cast<double>(reference.width) * (bottom - top));
  d.profile = ink > 0 ? profile / ink : 1;
  return d;
}

// The difference at the drawing's best row: poppler puts a baseline that falls on a pixel's
// edge in the row above or below it as its arithmetic rounds, and which row is not what this
// compares.
Difference BestCompare(const Grey& drawn, const Grey& reference, int top, int bottom) {
  Difference best{1e9, 1e9};
  for (int shift = -1; shift <= 1; ++shift) {
    const Difference d = Compare(drawn, reference, top, bottom, shift);
    if (d.mean < best.mean) best = d;
  }
  return best;
}

TEST(ScreenText, DrawsTextAsPopplerRastersThePdfOfThePage) {
  std::unique_ptr<platform::FontService> fonts = platform::NewFontService();
  PreparedReport report;
  report.pages.emplace_back(120, 70, PageOrientation::kLandscape);
  PreparedPage& page = report.pages.back();
  const std::vector<Band> bands = Bands();
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const Line& line = kLines[i];
    page.AddText(*fonts, fonts->Resolve(line.face, line.style), line.size, engine::kBlack, kLeft, bands[i].baseline,
                 line.text);
  }
  test::TempDir dir;
  WritePdf(report, dir.path() / "page.pdf", *fonts);
  const Grey reference = Poppler(dir.path() / "page.pdf", dir.path() / "poppler");
  const PageRaster raster = RasterizePage(page, *fonts, 96);
  ASSERT_EQ(reference.width, raster.width);
  ASSERT_EQ(reference.height, raster.height);
  const Grey drawn = FromRaster(raster);
  if (const char* keep = std::getenv("TOLMREPORTS_KEEP_SCREEN_TEXT")) {
    WriteRasterPng(raster, std::filesystem::path(keep) / "painter.png");
    std::filesystem::copy_file(dir.path() / "poppler.ppm", std::filesystem::path(keep) / "poppler.ppm",
                               std::filesystem::copy_options::overwrite_existing);
  }
  for (std::size_t i = 0; i < std::size(kLines); ++i) {
    const Difference d = BestCompare(drawn, reference, bands[i].top, bands[i].bottom);
    SCOPED_TRACE(kLines[i].face + std::string(" ") + std::to_string(kLines[i].size) + ": " + kLines[i].text);
    EXPECT_LT(d.mean, kLines[i].mean) << "mean difference " << d.mean;
    EXPECT_LT(d.profile, kLines[i].profile) << "ink per column differs by " << d.profile;
  }
}

}  // namespace
}  // namespace tolmreports::render
