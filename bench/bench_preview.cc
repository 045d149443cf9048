// Benchmark of the preview window on a long report: the receivables report of 100,000 rows
// (3,573 pages) prepared into a page store as a run's preview keeps it, then shown. It measures, in the real window when there is a
// display (run it under scripts/ci/services.sh's virtual display, or on a desktop):
//   - the first page: from the end of preparation until page 1 is drawn on screen;
//   - any page: from asking for a page (the navigator) until it is drawn, for pages spread
//     over the whole report, in an order that jumps back and forth;
// and, without a window, the drawing of one page alone onto a 1280 x 800 picture.
//
//   python3 peers/gen_packet.py 100000 /tmp/receivables_100k.xml
//   bench_preview /tmp/receivables_100k.xml
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "bench_util.h"
#include "engine/client_dataset_records.h"
#include "engine/layout_reader.h"
#include "engine/preparation.h"
#include "platform/desktop.h"
#include "platform/font_service.h"
#include "platform/linux/page_surface.h"
#include "platform/preview_controller.h"
#include "platform/preview_window.h"
#include "preview_figures.h"
#include "receivables_layout.h"
#include "render/desktop_device.h"

namespace {

using namespace tolmreports;
using Clock = std::chrono::steady_clock;

using bench::Figures;
using bench::Ms;
using bench::PagesToVisit;
using bench::Summarise;

// Drives the window: goes to each page in turn once the one before stands on screen. A page
// that the view shows already (the last page of a short report, where the view cannot scroll
// further) is drawn by nobody: after a second without its drawing the run goes on, and the
// request is counted apart, not timed.
struct WindowRun {
  std::vector<int> pages;
  std::size_t next = 0;
  int waiting_for = -1;
  Clock::time_point asked;
  Clock::time_point started;
  double first_page_ms = -1;
  std::vector<double> latencies;
  int not_drawn = 0;
  platform::PreviewControl* control = nullptr;

  void AskNext() {
    if (next >= pages.size()) {
      control->Close();
      return;
    }
    waiting_for = pages[next++];
    asked = Clock::now();
    const std::size_t request = next;
    control->GoToPage(waiting_for);
    struct Pending {
      WindowRun* run;
      std::size_t request;
    };
    g_timeout_add(1000, +[](gpointer data) -> gboolean {
                    const Pending* pending = static_cast<Pending*>(data);
                    WindowRun& run = *pending->run;
                    if (run.next == pending->request && run.waiting_for >= 0) {
                      run.waiting_for = -1;
                      ++run.not_drawn;
                      run.AskNext();
                    }
                    delete pending;
                    return G_SOURCE_REMOVE;
                  },
                  new Pending{this, request});
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PACKET.xml [VISITS]\n", argv[0]);
    return 2;
  }
  const int visits = argc > 2 ? std::atoi(argv[2]) : 200;
  try {
    std::unique_ptr<platform::FontService> fonts = platform::NewFontService();
    std::unique_ptr<engine::Report> report = engine::ReadLayout(bench::kReceivablesLayout, "bench_layout.xml");
    engine::ClientDataSetRecords& records = engine::AddClientDataSet(*report, "cdsDataSetConsulta");
    const auto begun = Clock::now();
    records.client().LoadFromFile(argv[1]);
    const double load_s = Ms(Clock::now() - begun) / 1000;
    report->AddReportDataSet("DataSetConsulta", "DataSetConsulta", &records);
    const long loaded_mb = tolmreports::bench::PeakRssMb();
    auto step = Clock::now();
    std::unique_ptr<engine::PageStore> store = bench::PrepareIntoStore(*report, *fonts);
    const int page_count = store->page_count();
    const double preparation_s = Ms(Clock::now() - step) / 1000;
    std::printf("packet loaded in %.2f s\n", load_s);
    std::printf("rows %d  pages %d  preparation %.2f s  peak RSS %ld MB (%ld MB with the packet loaded)\n",
                records.RecordCount(), page_count, tolmreports::bench::Seconds(step), tolmreports::bench::PeakRssMb(),
                loaded_mb);
    std::printf("page store: %.1f MB in its scratch file, %.1f KB a page\n", store->stored_bytes() / 1048576.0,
                store->stored_bytes() / 1024.0 / std::max(1, page_count));

    render::OutputRequest request;
    request.entry_point = "PrintContasReceber";
    request.title = "Contas a Receber";
    request.preview_buttons = {"pbPrint", "pbZoom", "pbFind", "pbNavigator"};

    // One page drawn alone, as the window draws it at 100 %, onto a picture of a screen.
    {
      render::PreparedReportModel model(std::make_unique<bench::BorrowedPages>(*store), request, *fonts, nullptr);
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1280, 800);
      std::vector<double> draws;
      for (int page : PagesToVisit(model.page_count(), visits)) {
        cairo_t* cr = cairo_create(surface);
        const auto start = Clock::now();
        platform::PageSurface page_surface{cr};
        model.DrawPage(page_surface, page);
        cairo_surface_flush(surface);
        draws.push_back(Ms(Clock::now() - start));
        cairo_destroy(cr);
      }
      cairo_surface_destroy(surface);
      const Figures f = Summarise(draws);
      std::printf("one page drawn offscreen (%zu pages): median %.1f ms  95%% %.1f ms  max %.1f ms\n", draws.size(),
                  f.median, f.p95, f.max);
    }

    // The find's count of hits, page by page as the preview counts them, for a text on every
    // row and for one on no page (which the find as typed also searches through): the
    // whole report, and the longest slice of kPagesPerSlice pages that the window runs
    // between two turns of its events. Then the marks of one page, asked as it is drawn.
    {
      render::PreparedReportModel model(std::make_unique<bench::BorrowedPages>(*store), request, *fonts, nullptr);
      const int pages = model.page_count();
      for (const char* sought : {"1/1", "não está em página alguma"}) {
        const auto start = Clock::now();
        int hits = 0;
        double slice_ms = 0;
        for (int first = 0; first < pages; first += platform::PreviewController::kPagesPerSlice) {
          const auto slice = Clock::now();
          for (int page = first; page < std::min(pages, first + platform::PreviewController::kPagesPerSlice); ++page) {
            hits += model.HitCountOnPage(sought, page);
          }
          slice_ms = std::max(slice_ms, Ms(Clock::now() - slice));
        }
        std::printf("find: the hits of '%s' counted over %d pages: %d in %.0f ms (longest slice of %d pages %.1f ms)\n",
                    sought, pages, hits, Ms(Clock::now() - start), platform::PreviewController::kPagesPerSlice, slice_ms);
      }
      std::vector<double> marks;
      for (int page : PagesToVisit(pages, visits)) {
        const auto start = Clock::now();
        const std::vector<platform::PageArea> hits = model.HitsOnPage("1/1", page);
        marks.push_back(Ms(Clock::now() - start));
      }
      const Figures f = Summarise(marks);
      std::printf("find: the hits of a page for its marks (%zu pages): median %.2f ms  max %.2f ms\n", marks.size(), f.median,
                  f.max);
    }

    if (!platform::HasDisplay()) {
      std::printf("no display: the window was not measured\n");
      return 0;
    }
    WindowRun run;
    run.pages = PagesToVisit(page_count, visits);
    platform::PreviewHooks hooks;
    hooks.shown = [&](platform::PreviewControl& control) {
      run.control = &control;
      run.AskNext();
    };
    hooks.drawn = [&](platform::PreviewControl& control, int page) {
      if (page == 0 && run.first_page_ms < 0) run.first_page_ms = Ms(Clock::now() - run.started);
      if (page != run.waiting_for) return;
      run.latencies.push_back(Ms(Clock::now() - run.asked));
      run.waiting_for = -1;
      // The next request once this frame is done.
      g_idle_add(+[](gpointer data) -> gboolean {
                   static_cast<WindowRun*>(data)->AskNext();
                   return G_SOURCE_REMOVE;
                 },
                 &run);
    };
    render::DesktopDevice device(*fonts);
    device.set_preview_hooks(&hooks);
    run.started = Clock::now();
    device.PreviewPages(std::move(store), request);
    const Figures f = Summarise(run.latencies);
    std::printf("window: first page on screen %.0f ms after preparation\n", run.first_page_ms);
    std::printf("first page: %.2f s after the run began (loading, preparation, window)\n",
                load_s + preparation_s + run.first_page_ms / 1000);
    std::printf("window: a page asked for is on screen (%zu pages): median %.1f ms  95%% %.1f ms  max %.1f ms\n",
                run.latencies.size(), f.median, f.p95, f.max);
    if (run.not_drawn > 0) std::printf("window: %d pages asked for were on screen already\n", run.not_drawn);
    std::printf("peak RSS of the whole run %ld MB\n", tolmreports::bench::PeakRssMb());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
