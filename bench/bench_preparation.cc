// Benchmark of the whole engine on a receivables-shaped report, from the XML data packet to
// the PDF: the packet loaded into a client dataset, the layout read, the report prepared in
// two passes (15 text objects a row, a group per payment type with its sum, page header and
// footer with the page count) and written as PDF. The layout has the page, band heights and
// columns of the ReportLab peer (/work/shared/peers), so both print the same pages.
//
//   python3 peers/gen_packet.py 100000 /tmp/receivables_100k.xml
//   bench_preparation /tmp/receivables_100k.xml [OUT.pdf]
//
// Prints the time of each step, the pages and the peak memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "bench_util.h"
#include "receivables_layout.h"
#include "engine/client_dataset_records.h"
#include "engine/layout_reader.h"
#include "engine/preparation.h"
#include "platform/font_service.h"
#include "render/pdf_writer.h"

namespace {

using namespace tolmreports;



using tolmreports::bench::PeakRssMb;
using tolmreports::bench::Seconds;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PACKET.xml [OUT.pdf]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path packet = argv[1];
  const std::filesystem::path pdf = argc > 2 ? argv[2] : std::filesystem::temp_directory_path() / "bench_preparation.pdf";
  try {
    const auto start = std::chrono::steady_clock::now();
    auto step = start;
    std::unique_ptr<platform::FontService> fonts = platform::NewFontService();
    std::unique_ptr<engine::Report> report = engine::ReadLayout(bench::kReceivablesLayout, "bench_layout.xml");
    engine::ClientDataSetRecords& records = engine::AddClientDataSet(*report, "cdsDataSetConsulta");
    records.client().LoadFromFile(packet);
    report->AddReportDataSet("DataSetConsulta", "DataSetConsulta", &records);
    const double load = Seconds(step);
    step = std::chrono::steady_clock::now();
    // Pages go to the PDF as they are prepared, as a print to a file does.
    render::PdfWriter writer(pdf, *fonts);
    std::size_t memory = 0;
    const int pages = engine::PrepareReport(*report, *fonts, engine::RegionalSettings::PtBr(),
                                            [&](engine::PreparedPage&& page) {
                                              memory += page.MemoryUsage();
                                              writer.AddPage(std::move(page));
                                            });
    const double prepare = Seconds(step);
    step = std::chrono::steady_clock::now();
    writer.Finish();
    const double finish = Seconds(step);
    std::printf("rows %d  pages %d\n", records.RecordCount(), pages);
    std::printf("load %.3f s  prepare and write pages %.3f s  finish PDF %.3f s  total %.3f s\n", load, prepare,
                finish, Seconds(start));
    std::printf("prepared pages %.1f MB (one at a time)  peak RSS %ld MB  PDF %.1f MB\n", memory / 1e6, PeakRssMb(),
                std::filesystem::file_size(pdf) / 1e6);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
