// Baseline costs of values: copying, real arithmetic through the compiled-code operators,
// string concatenation and array writes, each beside its plain C++ peer with the ratio printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/value.h"
#include "engine/core/value_operators.h"
#include "bench/ratio_reporter.h"

namespace {

// Bumping src.real after each copy gives every Assign a different real to copy, so the copy cannot
// be done once before the loop and reused.
void BM_ValueAssignReal(benchmark::State& state) {
  Value src = Value::MakeReal(1.5);
  Value dst = Value::MakeUndefined();
  for (auto _ : state) {
    dst.Assign(&src);
    benchmark::DoNotOptimize(dst);
    src.real += 1;
  }
}
BENCHMARK(BM_ValueAssignReal);

// The peer copies a double in the same pattern as BM_ValueAssignReal, bumping the source after
// each copy, so the two loops differ only in the copy itself.
void BM_PeerDoubleCopy(benchmark::State& state) {
  double src = 1.5, dst = 0;
  for (auto _ : state) {
    dst = src;
    benchmark::DoNotOptimize(dst);
    src += 1;
  }
}
BENCHMARK(BM_PeerDoubleCopy);

// The loop alternates between two string values, so every Assign replaces a text with the other
// one rather than assigning the same text again.
void BM_ValueAssignString(benchmark::State& state) {
  Value a = Value::MakeUndefined(), b = Value::MakeUndefined();
  Value_SetString(&a, "a shared text of some length");
  Value_SetString(&b, "another text");
  Value dst = Value::MakeUndefined();
  bool flip = false;
  for (auto _ : state) {
    dst.Assign(flip ? &a : &b);  // releases the previous text reference, takes the next
    flip = !flip;
    benchmark::DoNotOptimize(dst);
  }
  // Resetting the three values happens after the loop, outside the timed region, so it adds
  // nothing to the measured cost.
  dst.SetUndefined();
  a.SetUndefined();
  b.SetUndefined();
}
BENCHMARK(BM_ValueAssignString);

// shared_ptr copies change a reference count just as the string Assign swaps text references,
// which makes this the peer for BM_ValueAssignString.
void BM_PeerSharedPtrCopy(benchmark::State& state) {
  auto a = std::make_shared<std::string>("a shared text of some length");
  auto b = std::make_shared<std::string>("another text");
  std::shared_ptr<std::string> dst;
  bool flip = false;
  for (auto _ : state) {
    dst = flip ? a : b;
    flip = !flip;
    benchmark::DoNotOptimize(dst);
  }
}
BENCHMARK(BM_PeerSharedPtrCopy);

// Each pass adds step into a fresh next and copies it back, so acc climbs by 0.25 a pass, for
// example 1.0 after four passes.
void BM_ValueAddReals(benchmark::State& state) {
  Value acc = Value::MakeReal(0);
  const Value step = Value::MakeReal(0.25);
  for (auto _ : state) {
    Value next;
    Value_Add(&next, &acc, &step);
    acc = next;
    benchmark::DoNotOptimize(acc);
  }
}
BENCHMARK(BM_ValueAddReals);

void BM_PeerDoubleAdd(benchmark::State& state) {
  double acc = 0;
  const double step = 0.25;
  for (auto _ : state) {
    acc = acc + step;
    benchmark::DoNotOptimize(acc);
  }
}
BENCHMARK(BM_PeerDoubleAdd);

// Value_Add on two strings concatenates them into joined, here "player_name_survivor_0042", and
// Value_Free lets it go inside the loop, so every pass pays for building and freeing one string.
void BM_ValueConcatStrings(benchmark::State& state) {
  Value left = Value::MakeUndefined(), right = Value::MakeUndefined();
  Value_SetString(&left, "player_name_");
  Value_SetString(&right, "survivor_0042");
  for (auto _ : state) {
    Value joined;
    Value_Add(&joined, &left, &right);
    benchmark::DoNotOptimize(joined);
    Value_Free(&joined);
  }
  left.SetUndefined();
  right.SetUndefined();
}
BENCHMARK(BM_ValueConcatStrings);

void BM_PeerStdStringConcat(benchmark::State& state) {
  const std::string left = "player_name_", right = "survivor_0042";
  for (auto _ : state) {
    std::string joined = left + right;
    benchmark::DoNotOptimize(joined);
  }
}
BENCHMARK(BM_PeerStdStringConcat);

// Each pass starts from an undefined value and writes elements 0 to n-1 in order, so the array is
// grown element by element every time; SetItemsProcessed makes the reported rate per element.
void BM_ValueArrayFill(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    Value a = Value::MakeUndefined();
    for (int32_t i = 0; i < n; ++i) Value_ArrayElementForWrite(&a, i)->SetReal(i);
    benchmark::DoNotOptimize(a);
    a.SetUndefined();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ValueArrayFill)->Arg(1000);

// push_back without a reserve lets the vector grow as it goes, like the element-by-element growth
// of BM_ValueArrayFill.
void BM_PeerVectorFill(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    std::vector<double> a;
    for (int32_t i = 0; i < n; ++i) a.push_back(i);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PeerVectorFill)->Arg(1000);

}  // namespace

// Returns 1 when the command line holds an argument the benchmark library does not know.
// RatioReporter collects the results that Ratio later reads.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // How many times slower each value benchmark is than its peer.
  const std::pair<const char*, const char*> pairs[] = {
      {"BM_ValueAssignReal", "BM_PeerDoubleCopy"},
      {"BM_ValueAssignString", "BM_PeerSharedPtrCopy"},
      {"BM_ValueAddReals", "BM_PeerDoubleAdd"},
      {"BM_ValueConcatStrings", "BM_PeerStdStringConcat"},
      {"BM_ValueArrayFill/1000", "BM_PeerVectorFill/1000"},
  };
  // Only pairs whose ratio is above zero are printed. The array pair names carry "/1000" because
  // Arg(1000) adds it to the benchmark's name.
  for (const auto& [mine, peer] : pairs)
    if (const double ratio = reporter.Ratio(mine, peer); ratio > 0)
      std::printf("ratio %-24s / %-24s = %.2f\n", mine, peer, ratio);
  // Shutdown runs only after the ratios have been printed.
  benchmark::Shutdown();
  return 0;
}
