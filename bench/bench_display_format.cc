// Times the display formats that every printed text object goes through: the numeric
// "%2.2n" and "%2.2m" of the financial reports and the date format "dd/mm/yyyy", against
// snprintf as a floor for formatting a double at all.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "engine/display_format.h"

namespace tolmreports::engine {
namespace {

// Amounts spread over the magnitudes a report prints, so that branch prediction does not
// learn one value.
double Amount(std::size_t i) { return static_cast<double>((i * 7919) % 10'000'000) / 100.0 - 20'000.0; }

void BM_FormatNumberN(benchmark::State& state) {
  const RegionalSettings& rs = RegionalSettings::PtBr();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(FormatNumber("%2.2n", Value::Number(Amount(i++)), rs));
}
BENCHMARK(BM_FormatNumberN);

void BM_FormatNumberM(benchmark::State& state) {
  const RegionalSettings& rs = RegionalSettings::PtBr();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(FormatNumber("%2.2m", Value::Number(Amount(i++)), rs));
}
BENCHMARK(BM_FormatNumberM);

void BM_FormatDateTime(benchmark::State& state) {
  const RegionalSettings& rs = RegionalSettings::PtBr();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatDateTime("dd/mm/yyyy", 40000.0 + static_cast<double>(i++ % 5000), rs));
  }
}
BENCHMARK(BM_FormatDateTime);

void BM_ApplyDisplayFormat(benchmark::State& state) {
  const RegionalSettings& rs = RegionalSettings::PtBr();
  const DisplayFormat df{DisplayFormat::Kind::kNumeric, "%2.2n", ""};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ApplyDisplayFormat(df, Value::Number(Amount(i++)), rs));
}
BENCHMARK(BM_ApplyDisplayFormat);

void BM_DisplayTextFloat(benchmark::State& state) {
  const RegionalSettings& rs = RegionalSettings::PtBr();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(DisplayText(Value::Number(Amount(i++)), rs));
}
BENCHMARK(BM_DisplayTextFloat);

void BM_SnprintfFloor(benchmark::State& state) {
  std::size_t i = 0;
  char buf[64];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.2f", Amount(i++)));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SnprintfFloor);

}  // namespace
}  // namespace tolmreports::engine

BENCHMARK_MAIN();
