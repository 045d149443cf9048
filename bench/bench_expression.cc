// Speed of evaluating compiled layout expressions, the band engine's inner loop: a field
// reference, a comparison, the zebra condition, an IIF with a text result and the dynamic
// report's observation (a text built by '+'). Each benchmark also reports the heap
// allocations per evaluation, counted by replacing the global operator new of this binary;
// the target is zero once the evaluation state has warmed up.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/expression.h"
#include "engine/text.h"

namespace {

std::size_t g_allocations = 0;

}  // namespace

// GCC takes the malloc/free pairs below for mismatched ones although they replace new and
// delete together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tolmreports::engine {
namespace {

// Rows of one dataset; the benchmark moves to the next row before every evaluation.
class BenchDataSet : public FieldSource {
 public:
  BenchDataSet() {
    names_ = {"valor", "ativo", "obs"};
    rows_ = {
        {Value::Number(125.5), Value::Boolean(true), Value::Text("pago em dinheiro")},
        {Value::Number(-3), Value::Boolean(false), Value::Text("  ")},
        {Value::Number(0), Value::Null(), Value::Null()},
        {Value::Number(99.99), Value::Boolean(true), Value::Text("parcela 2 de 3, vencida")},
    };
  }
  std::optional<int> FindField(std::string_view name) const override {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (text::EqualsIgnoreCase(names_[i], name)) return static_cast<int>(i);
    }
    return std::nullopt;
  }
  Value FieldValue(int field) const override { return rows_[row_][static_cast<std::size_t>(field)]; }
  void Next() { row_ = (row_ + 1) % rows_.size(); }

 private:
  std::vector<std::string> names_;
  std::vector<std::vector<Value>> rows_;
  std::size_t row_ = 0;
};

class BenchScope : public ExpressionScope {
 public:
  explicit BenchScope(BenchDataSet* ds) : ds_(ds) {}
  const FieldSource* FindDataSet(std::string_view name) override {
    return text::EqualsIgnoreCase(name, "DataSetConsulta") ? ds_ : nullptr;
  }
  int RegisterAggregate(AggregateKind, std::shared_ptr<const CompiledExpression>, std::string_view) override {
    return 0;
  }

 private:
  BenchDataSet* ds_;
};

class BenchContext : public EvaluationContext {
 public:
  Value SystemVariableValue(SystemVariable) const override { return Value::Integer(line); }
  Value AggregateValue(int) const override { return Value::Integer(0); }
  std::int64_t line = 1;
};

void Run(benchmark::State& state, const std::string& text, bool as_condition) {
  BenchDataSet ds;
  BenchScope scope(&ds);
  BenchContext context;
  EvaluationState scratch;
  auto expression = CompileExpression(text, scope);
  for (int i = 0; i < 8; ++i) {  // warm the buffers up on every row
    benchmark::DoNotOptimize(Evaluate(*expression, context, scratch));
    ds.Next();
  }
  const std::size_t before = g_allocations;
  for (auto _ : state) {
    ds.Next();
    ++context.line;
    if (as_condition) {
      benchmark::DoNotOptimize(EvaluateCondition(*expression, context, scratch));
    } else {
      benchmark::DoNotOptimize(Evaluate(*expression, context, scratch));
    }
  }
  state.counters["allocs_per_eval"] =
      static_cast<double>(g_allocations - before) / static_cast<double>(state.iterations());
}

void BM_FieldReference(benchmark::State& state) { Run(state, R"x(<DataSetConsulta."valor">)x", false); }
void BM_Comparison(benchmark::State& state) { Run(state, R"x(<DataSetConsulta."valor"> > 0)x", true); }
void BM_ZebraCondition(benchmark::State& state) { Run(state, "(( <Line#> + 1 ) mod 2 > 0)", true); }
void BM_IifText(benchmark::State& state) {
  Run(state, R"x(IIF(<DataSetConsulta."ativo">= True,'SIM','NÃO'))x", false);
}
void BM_Observation(benchmark::State& state) {
  Run(state,
      R"x(IIF( TRIM(<DataSetConsulta."obs">) <> '' , ')x" + std::string(719, ' ') +
          R"x( Obs. : ' + <DataSetConsulta."obs"> , ''))x",
      false);
}

void BM_CompileObservation(benchmark::State& state) {
  BenchDataSet ds;
  BenchScope scope(&ds);
  const std::string text = R"x(IIF( TRIM(<DataSetConsulta."obs">) <> '' , ')x" + std::string(719, ' ') +
                           R"x( Obs. : ' + <DataSetConsulta."obs"> , ''))x";
  const std::size_t before = g_allocations;
  for (auto _ : state) benchmark::DoNotOptimize(CompileExpression(text, scope));
  // Compiling allocates; a non-zero count here also shows that the counter counts.
  state.counters["allocs_per_compile"] =
      static_cast<double>(g_allocations - before) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_FieldReference);
BENCHMARK(BM_Comparison);
BENCHMARK(BM_ZebraCondition);
BENCHMARK(BM_IifText);
BENCHMARK(BM_Observation);
BENCHMARK(BM_CompileObservation);

}  // namespace
}  // namespace tolmreports::engine

BENCHMARK_MAIN();
