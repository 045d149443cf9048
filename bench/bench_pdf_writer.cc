// Benchmark of the PDF writer on a report of the size of 100,000 receivables rows: 3,573 A4
// landscape pages of 28 rows by 15 text runs, with header and footer texts, row rules and
// zebra fills. Prints the time to build the prepared pages, the time to write the PDF, the
// peak memory and the size of the file.
//
//   bench_pdf_writer [OUT.pdf] [--pages N] [--threads N]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_util.h"
#include "engine/prepared_page.h"
#include "platform/font_service.h"
#include "render/pdf_writer.h"

namespace {

using tolmreports::engine::Color;
using tolmreports::engine::PageOrientation;
using tolmreports::engine::PreparedPage;
using tolmreports::engine::PreparedReport;
using tolmreports::platform::FontId;
using tolmreports::platform::FontService;
using tolmreports::platform::FontStyle;

// Rows start at y = 120 and step by 22, so the rule under the 28th lies at 120 + 27 * 22 + 20 =
// 734, above the footer rule at 760. A 29th row would still fit (756), a 30th would cross it
// (778).
constexpr int kRowsPerPage = 28;
// Tied to kX in BuildPage: a larger count leaves the added offsets at 0, on top of the first
// column, and a smaller one does not compile.
constexpr int kColumns = 15;

using tolmreports::bench::PeakRssMb;
using tolmreports::bench::Seconds;

// Deterministic cell texts shaped like the receivables report's.
class CellTexts {
 public:
  // Each call advances the state once whatever the column, so a text depends on how many calls
  // came before it. Adding or skipping a call changes every later cell.
  std::string Next(int column) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    // Keeps the top 31 bits, which fit an unsigned. The low bits of such a generator repeat
    // quickly, the lowest one simply alternating, and the cases below use r & 1 and small
    // remainders.
    const unsigned r = static_cast<unsigned>(state_ >> 33);
    char buffer[64];
    switch (column) {
      case 0:
        std::snprintf(buffer, sizeof buffer, "%u", 100000 + r % 900000);
        break;
      case 1:
      case 2:
        // Days stop at 28, so the date exists in every month; years run from 2020 to 2025. For r =
        // 1000 the text is 21/08/2021.
        std::snprintf(buffer, sizeof buffer, "%02u/%02u/20%02u", 1 + r % 28, 1 + (r >> 5) % 12, 20 + (r >> 9) % 6);
        break;
      case 3: {
        static const char* const kNames[] = {"Jo\u00E3o da Silva", "Maria Concei\u00E7\u00E3o Souza",
                                             "Hospital S\u00E3o Lucas", "Unimed Cooperativa",
                                             "Jos\u00E9 Ant\u00F4nio Pereira", "Cl\u00EDnica Sa\u00FAde Ltda"};
        std::snprintf(buffer, sizeof buffer, "%s", kNames[r % 6]);
        break;
      }
      case 4:
        std::snprintf(buffer, sizeof buffer, "NF %u", r % 100000);
        break;
      case 5:
        std::snprintf(buffer, sizeof buffer, "%s", (r & 1) ? "Aberto" : "Liquidado");
        break;
      // Columns 6 to 14 are money, the same ones that BuildPage aligns to the right with its test
      // column >= 6; change both together.
      default: {
        // Below 500,000.00, so one thousands separator is enough. 1234567 cents give 12345 reais
        // and the text 12.345,67; %03u keeps the zeros of 1.005,00.
        const unsigned cents = r % 50000000;
        const unsigned reais = cents / 100;
        if (reais >= 1000) {
          std::snprintf(buffer, sizeof buffer, "%u.%03u,%02u", reais / 1000, reais % 1000, cents % 100);
        } else {
          std::snprintf(buffer, sizeof buffer, "%u,%02u", reais, cents % 100);
        }
      }
    }
    return buffer;
  }

 private:
  unsigned long long state_ = 12345;
};

// Filled by position in main, and all three share one type, so a changed order would swap faces
// without a compile error.
struct Fonts {
  FontId regular, bold, title;
};

// Takes 420 texts from the shared generator, row by row, so successive pages carry different cells
// and the pages must be built in order to repeat a run.
PreparedPage BuildPage(const FontService& fonts, const Fonts& ids, CellTexts& texts, int number, int total) {
  // A4 landscape: 1122.5 x 793.7 units; margins of 10 mm.
  PreparedPage page(297, 210, PageOrientation::kLandscape);
  const float left = 37.8f, right = 1084.7f;
  page.AddText(fonts, ids.title, 16, tolmreports::engine::kBlack, left, 60, "Hospital Exemplo - Contas a Receber");
  page.AddText(fonts, ids.regular, 11, tolmreports::engine::kBlack, left, 80, "Per\u00EDodo: 01/01/2025 a 31/12/2025");
  page.AddLine(left, 90, right, 90, 1);
  static const float kX[kColumns] = {0, 50, 112, 174, 330, 395, 455, 520, 585, 650, 715, 780, 845, 910, 975};
  float y = 120;
  for (int column = 0; column < kColumns; ++column) {
    page.AddText(fonts, ids.bold, 10, tolmreports::engine::kBlack, left + kX[column], 108, "Coluna");
  }
  for (int row = 0; row < kRowsPerPage; ++row) {
    // From y - 2 to y + 20: the fill is as high as the row step and ends on the row's dotted rule.
    if (row % 2 == 1) page.AddRect({left, y - 2, right - left, 22}, Color{240, 240, 240});
    for (int column = 0; column < kColumns; ++column) {
      const std::string text = texts.Next(column);
      float x = left + kX[column];
      if (column >= 6) {
        // Right-aligned money columns, as preparation places them.
        auto& run = page.AddText(fonts, ids.regular, 10, tolmreports::engine::kBlack, x, y + 14, text);
        // The width is known only once the run exists, so it is added at x and then moved to end
        // at x + 62. A run 50 wide starts at x + 12; columns 65 apart keep a gap of 3.
        run.x = static_cast<float>(x + 62 - page.RunWidth(fonts, run));
      } else {
        page.AddText(fonts, ids.regular, 10, tolmreports::engine::kBlack, x, y + 14, text);
      }
    }
    page.AddLine(left, y + 20, right, y + 20, 0.5f, tolmreports::engine::LineStyle::kDot, Color{128, 128, 128});
    y += 22;
  }
  page.AddLine(left, 760, right, 760, 1);
  const std::string footer = "P\u00E1gina " + std::to_string(number) + " de " + std::to_string(total);
  page.AddText(fonts, ids.regular, 11, tolmreports::engine::kBlack, right - 80, 775, footer);
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = (std::filesystem::temp_directory_path() / "bench_pdf_writer.pdf").string();
  int pages = 3573;
  tolmreports::render::PdfOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) {
      pages = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      options.threads = std::atoi(argv[++i]);
    } else {
      // Any other argument is the output path, and the last one given wins.
      out = argv[i];
    }
  }
  auto start = std::chrono::steady_clock::now();
  const auto fonts = tolmreports::platform::NewFontService();
  const Fonts ids{fonts->Resolve("Arial", FontStyle::kRegular), fonts->Resolve("Arial", FontStyle::kBold),
                  fonts->Resolve("Tahoma", FontStyle::kBold)};
  const double font_seconds = Seconds(start);

  start = std::chrono::steady_clock::now();
  PreparedReport report;
  report.pages.reserve(static_cast<std::size_t>(pages));
  CellTexts texts;
  std::size_t runs = 0, memory = 0;
  for (int i = 0; i < pages; ++i) {
    report.pages.push_back(BuildPage(*fonts, ids, texts, i + 1, pages));
    // Trimmed before MemoryUsage is read, so the total describes the pages as they are kept.
    report.pages.back().ShrinkToFit();
    runs += report.pages.back().texts().size();
    memory += report.pages.back().MemoryUsage();
  }
  const double build_seconds = Seconds(start);

  // Every page is already built and still held in the report, so this time covers writing alone.
  start = std::chrono::steady_clock::now();
  tolmreports::render::WritePdf(report, out, *fonts, options);
  const double write_seconds = Seconds(start);

  std::printf("pages %d, text runs %zu, prepared pages %.1f MB\n", pages, runs, memory / 1e6);
  std::printf("start fonts (3 faces) %.3f s\n", font_seconds);
  std::printf("build prepared pages  %.3f s\n", build_seconds);
  std::printf("write PDF             %.3f s (%.2f us per text run)\n", write_seconds, write_seconds * 1e6 / runs);
  std::printf("peak memory           %ld MB\n", PeakRssMb());
  std::printf("output                %s, %.1f MB\n", out.c_str(), std::filesystem::file_size(out) / 1e6);
  return 0;
}
