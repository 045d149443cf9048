// What the preview benchmarks of both systems share: the pages they ask for and the figures
// they print of the times measured.
#ifndef TOLMREPORTS_BENCH_PREVIEW_FIGURES_H_
#define TOLMREPORTS_BENCH_PREVIEW_FIGURES_H_

#include <algorithm>
#include <chrono>
#include <vector>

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
// first.
inline std::vector<int> PagesToVisit(int count, int visits) {
  std::vector<int> pages;
  unsigned state = 12345;
  for (int i = 0; i < visits; ++i) {
    state = state * 1103515245u + 12345u;
    pages.push_back(static_cast<int>((state >> 8) % static_cast<unsigned>(count)));
  }
  pages.push_back(count - 1);
  pages.push_back(0);
  return pages;
}

}  // namespace tolmreports::bench

#endif  // TOLMREPORTS_BENCH_PREVIEW_FIGURES_H_
