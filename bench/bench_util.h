// Timing and memory readings shared by the benchmarks.
#ifndef TOLMREPORTS_BENCH_BENCH_UTIL_H_
#define TOLMREPORTS_BENCH_BENCH_UTIL_H_

#include <sys/resource.h>

#include <chrono>

namespace tolmreports::bench {

// Seconds since `since`.
inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The process's peak resident memory so far, in MB.
inline long PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace tolmreports::bench

#endif  // TOLMREPORTS_BENCH_BENCH_UTIL_H_
