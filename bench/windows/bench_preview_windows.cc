// Benchmark of the Windows preview window on a long report, the counterpart of
// bench/bench_preview.cc: the receivables report of 100,000 rows (3,573 pages) prepared into
// a page store as a run's preview keeps it, then shown in the real window. It measures
//   - the first page: from the end of preparation until page 1 is drawn on screen;
//   - any page: from asking for a page (GoToPage, as the navigator does) until it is drawn,
//     for pages spread over the whole report, in an order that jumps back and forth;
// and, without a window, the drawing of one page alone onto a 1280 x 800 bitmap.
// Built by cmake/windows.cmake (the target bench_preview_windows, not built by default);
// bench/run_preview_windows.sh builds and runs it under Wine.
//
//   bench_preview_windows.exe PACKET.xml [VISITS]
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../preview_figures.h"
#include "../receivables_layout.h"
#include "engine/client_dataset_records.h"
#include "engine/layout_reader.h"
#include "engine/preparation.h"
#include "platform/font_service.h"
#include "platform/preview_window.h"
#include "platform/windows/page_surface.h"
#include "render/desktop_device.h"

namespace {

using namespace tolmreports;
using Clock = std::chrono::steady_clock;

using bench::Figures;
using bench::Ms;
using bench::PagesToVisit;
using bench::Summarise;

// Drives the window: goes to each page in turn once the one before stands on screen. The
// next request is posted to a window of the benchmark's own, as a host's window would get
// it, so that it is handled by the preview's message loop after the frame is done.
constexpr UINT kAskNext = WM_APP + 1;
constexpr UINT_PTR kSettled = 1, kNotDrawn = 2;  // the timers
struct WindowRun {
  std::vector<int> pages;
  std::size_t next = 0;
  int waiting_for = -1;
  Clock::time_point asked;
  Clock::time_point started;
  double first_page_ms = -1;
  std::vector<double> latencies;
  int not_drawn = 0;  // pages asked for that were on screen already
  platform::PreviewControl* control = nullptr;
  HWND messages = nullptr;

  void AskNext() {
    if (next >= pages.size()) {
      control->Close();
      return;
    }
    waiting_for = pages[next++];
    asked = Clock::now();
    // A page that the view shows already is drawn by nobody: kNotDrawn goes on after a second.
    SetTimer(messages, kNotDrawn, 1000, nullptr);
    control->GoToPage(waiting_for);
  }
};

// The most the process has held (its peak working set; under Wine the peak private bytes
// leave out part of the heap), in MB.
double PeakMemoryMb() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PeakWorkingSetSize / 1048576.0;
}

WindowRun* the_run = nullptr;
LRESULT CALLBACK BenchProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kAskNext) {
    reinterpret_cast<WindowRun*>(lparam)->AskNext();
    return 0;
  }
  if (message == WM_TIMER) {
    KillTimer(hwnd, wparam);
    if (wparam == kNotDrawn) {
      if (the_run->waiting_for < 0) return 0;
      the_run->waiting_for = -1;
      ++the_run->not_drawn;
    }
    the_run->AskNext();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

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
    const double loaded_mb = PeakMemoryMb();
    const auto step = Clock::now();
    std::unique_ptr<engine::PageStore> store = bench::PrepareIntoStore(*report, *fonts);
    const int page_count = store->page_count();
    const double preparation_s = Ms(Clock::now() - step) / 1000;
    std::printf("packet loaded in %.2f s\n", load_s);
    std::printf("rows %d  pages %d  preparation %.2f s  peak memory %.0f MB (%.0f MB with the packet loaded)\n",
                records.RecordCount(), page_count, Ms(Clock::now() - step) / 1000, PeakMemoryMb(), loaded_mb);
    std::printf("page store: %.1f MB in its scratch file, %.1f KB a page\n", store->stored_bytes() / 1048576.0,
                store->stored_bytes() / 1024.0 / std::max(1, page_count));

    render::OutputRequest request;
    request.entry_point = "PrintContasReceber";
    request.title = "Contas a Receber";
    request.preview_buttons = {"pbPrint", "pbZoom", "pbFind", "pbNavigator"};
    render::PreparedReportModel model(std::move(store), request, *fonts, nullptr);

    // One page drawn alone, as the window draws it at 100 %, onto a bitmap of a screen.
    {
      HDC screen = GetDC(nullptr);
      HDC dc = CreateCompatibleDC(screen);
      HBITMAP bitmap = CreateCompatibleBitmap(screen, 1280, 800);
      HGDIOBJ previous = SelectObject(dc, bitmap);
      ReleaseDC(nullptr, screen);
      std::vector<double> draws;
      for (int page : PagesToVisit(model.page_count(), visits)) {
        const auto start = Clock::now();
        PatBlt(dc, 0, 0, 1280, 800, WHITENESS);
        platform::PageSurface surface{dc, 12, 12, 1.0};
        model.DrawPage(surface, page);
        GdiFlush();
        draws.push_back(Ms(Clock::now() - start));
      }
      SelectObject(dc, previous);
      DeleteObject(bitmap);
      DeleteDC(dc);
      const Figures f = Summarise(draws);
      std::printf("one page drawn offscreen (%zu pages): median %.1f ms  95%% %.1f ms  max %.1f ms\n", draws.size(),
                  f.median, f.p95, f.max);
    }

    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = BenchProcedure;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"TolmReportsBench";
    RegisterClassExW(&cls);
    WindowRun run;
    run.messages = CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance, nullptr);
    run.pages = PagesToVisit(page_count, visits);
    platform::PreviewHooks hooks;
    // The requests begin once the window manager has settled the window (maximised it a
    // moment after it was shown, which draws the view anew at its new size).
    the_run = &run;
    hooks.shown = [&](platform::PreviewControl& control) {
      run.control = &control;
      SetTimer(run.messages, kSettled, 700, nullptr);
    };
    hooks.drawn = [&](platform::PreviewControl&, int page) {
      if (page == 0 && run.first_page_ms < 0) run.first_page_ms = Ms(Clock::now() - run.started);
      if (page != run.waiting_for) return;
      run.latencies.push_back(Ms(Clock::now() - run.asked));
      run.waiting_for = -1;
      KillTimer(run.messages, kNotDrawn);
      PostMessageW(run.messages, kAskNext, 0, reinterpret_cast<LPARAM>(&run));
    };
    platform::PreviewOptions options;
    options.buttons = request.preview_buttons;
    run.started = Clock::now();
    platform::RunPreviewWindow(model, options, &hooks);
    DestroyWindow(run.messages);
    const Figures f = Summarise(run.latencies);
    std::printf("window: first page on screen %.0f ms after preparation\n", run.first_page_ms);
    std::printf("first page: %.2f s after the run began (loading, preparation, window)\n",
                load_s + preparation_s + run.first_page_ms / 1000);
    std::printf("window: a page asked for is on screen (%zu pages): median %.1f ms  95%% %.1f ms  max %.1f ms\n",
                run.latencies.size(), f.median, f.p95, f.max);
    if (!run.latencies.empty()) {
      const std::size_t worst = std::max_element(run.latencies.begin(), run.latencies.end()) - run.latencies.begin();
      std::printf("window: the slowest was request %zu of %zu (page %d)\n", worst + 1, run.latencies.size(),
                  run.pages[worst] + 1);
    }
    if (run.not_drawn > 0) std::printf("window: %d pages asked for were on screen already\n", run.not_drawn);
    std::printf("peak memory of the whole run %.0f MB\n", PeakMemoryMb());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
