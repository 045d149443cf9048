// What the preview benchmarks of both systems share: the report prepared into a page store as
// a run's preview has it, the pages they ask for and the figures they print of the times
// measured.
#ifndef TOLMREPORTS_BENCH_PREVIEW_FIGURES_H_
#define TOLMREPORTS_BENCH_PREVIEW_FIGURES_H_

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/page_store.h"
#include "engine/preparation.h"

namespace tolmreports::bench {

inline double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  double min = 0, median = 0, p95 = 0, max = 0;
};
inline Figures Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  Figures f;
  if (values.empty()) return f;
  f.min = values.front();
  f.median = values[values.size() / 2];
  f.p95 = values[std::min(values.size() - 1, values.size() * 95 / 100)];
  f.max = values.back();
  return f;
}

// The pages asked for: spread over the report, jumping back and forth, then the last and the
// first. A page is never asked for twice in a row: the window has it on screen already and
// draws nothing anew, so a benchmark waiting for it would wait for ever (a short report has
// few pages to pick from).
inline std::vector<int> PagesToVisit(int count, int visits) {
  std::vector<int> pages;
  unsigned state = 12345;
  auto push = [&](int page) {
    if (count > 1 && !pages.empty() && pages.back() == page) page = (page + 1) % count;
    pages.push_back(page);
  };
  for (int i = 0; i < visits; ++i) {
    state = state * 1103515245u + 12345u;
    push(static_cast<int>((state >> 8) % static_cast<unsigned>(count)));
  }
  push(count - 1);
  push(0);
  return pages;
}

// The report prepared into a page store, page by page, as the desktop's stream keeps a run's
// pages for its preview.
inline std::unique_ptr<engine::PageStore> PrepareIntoStore(const engine::Report& report,
                                                           platform::FontService& fonts) {
  auto store = std::make_unique<engine::PageStore>(fonts);
  std::vector<engine::OutlineEntry> outline;
  engine::PrepareReport(
      report, fonts, engine::RegionalSettings::PtBr(), [&](engine::PreparedPage&& page) { store->Add(page); },
      nullptr, nullptr, &outline);
  store->set_outline(std::move(outline));
  return store;
}

// A page source borrowed from another, for the models that measure without a window.
class BorrowedPages final : public engine::PageSource {
 public:
  explicit BorrowedPages(const engine::PageSource& pages) : pages_(pages) {}
  int page_count() const override { return pages_.page_count(); }
  engine::PageFormat Format(int index) const override { return pages_.Format(index); }
  std::shared_ptr<const engine::PreparedPage> Page(int index) const override { return pages_.Page(index); }
  const std::vector<engine::OutlineEntry>& outline() const override { return pages_.outline(); }
  engine::CutOff cut_off() const override { return pages_.cut_off(); }

 private:
  const engine::PageSource& pages_;
};

}  // namespace tolmreports::bench

#endif  // TOLMREPORTS_BENCH_PREVIEW_FIGURES_H_
