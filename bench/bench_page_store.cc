// Benchmark of what a preview delivers from its page store on a long report: the receivables
// report prepared into the store, then saved as a report file and exported as a PDF from it,
// as the preview's save and export do, each with its time and the process's peak memory
// after it (which the store keeps near that of the dataset and a few pages); last, the saved
// report opened again into a page store, as the preview's open does.
//
//   python3 peers/gen_packet.py 1000000 /tmp/receivables_1m.xml
//   bench_page_store /tmp/receivables_1m.xml [FOLDER]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench_util.h"
#include "engine/client_dataset_records.h"
#include "engine/layout_reader.h"
#include "platform/font_service.h"
#include "preview_figures.h"
#include "receivables_layout.h"
#include "render/print_job.h"
#include "render/report_file.h"

namespace {

using namespace tolmreports;
using Clock = std::chrono::steady_clock;

double MegaBytes(const std::filesystem::path& file) {
  std::error_code ec;
  return static_cast<double>(std::filesystem::file_size(file, ec)) / 1048576.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PACKET.xml [FOLDER]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
  try {
    std::unique_ptr<platform::FontService> fonts = platform::NewFontService();
    std::unique_ptr<engine::Report> report = engine::ReadLayout(bench::kReceivablesLayout, "bench_layout.xml");
    engine::ClientDataSetRecords& records = engine::AddClientDataSet(*report, "cdsDataSetConsulta");
    records.client().LoadFromFile(argv[1]);
    report->AddReportDataSet("DataSetConsulta", "DataSetConsulta", &records);
    std::printf("rows %d loaded: peak RSS %ld MB\n", records.RecordCount(), bench::PeakRssMb());

    auto step = Clock::now();
    std::unique_ptr<engine::PageStore> store = bench::PrepareIntoStore(*report, *fonts);
    std::printf("prepared into the store: %d pages, %.1f MB stored, %.2f s, peak RSS %ld MB\n", store->page_count(),
                store->stored_bytes() / 1048576.0, bench::Seconds(step), bench::PeakRssMb());

    const std::filesystem::path saved = folder / "bench_page_store.tolmrep";
    step = Clock::now();
    render::SaveReport(*store, *fonts, saved);
    std::printf("saved from the store: %.1f MB, %.2f s, peak RSS %ld MB\n", MegaBytes(saved), bench::Seconds(step),
                bench::PeakRssMb());

    const std::filesystem::path pdf = folder / "bench_page_store.pdf";
    step = Clock::now();
    render::WritePdfPages(*store, {}, pdf, *fonts, "Contas a Receber");
    std::printf("PDF exported from the store: %.1f MB, %.2f s, peak RSS %ld MB\n", MegaBytes(pdf), bench::Seconds(step),
                bench::PeakRssMb());
    std::filesystem::remove(pdf);

    step = Clock::now();
    {
      const std::unique_ptr<engine::PageStore> opened = render::LoadReportPages(saved, *fonts);
      std::printf("opened again into a store: %d pages, %.2f s, peak RSS %ld MB\n", opened->page_count(),
                  bench::Seconds(step), bench::PeakRssMb());
    }
    std::filesystem::remove(saved);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
