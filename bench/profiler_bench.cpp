// The frame profiler's cost: a push and a pop of a section (the steady state, its record already
// in the tree) against two readings of the same clock, which is all a section has to do at least.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "bench/ratio_reporter.h"
#include "engine/core/profiler.h"

namespace {

int64_t SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void BM_PushPop(benchmark::State& state) {
  Profiler_SetClock(SteadyMicros);
  Profiler.Init("", 0);
  Profiler.SetEnabled(true);
  Profiler.BeginFrame();
  for (auto _ : state) {
    Profiler.Push(kProfileEngine, kProfSpriteDraw);
    Profiler.Pop();
  }
  Profiler.EndFrame();
  benchmark::DoNotOptimize(Profiler.records.data());
}

void BM_TwoClockReads(benchmark::State& state) {
  for (auto _ : state) {
    int64_t a = SteadyMicros();
    benchmark::DoNotOptimize(a);
    int64_t b = SteadyMicros();
    benchmark::DoNotOptimize(b);
  }
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_PushPop)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_TwoClockReads)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

std::string Repeated(const char* name) { return std::string(name) + "/repeats:" + std::to_string(kRepetitions); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("profiler push and pop / two clock reads: %.2fx\n",
              reporter.Ratio(Repeated("BM_PushPop"), Repeated("BM_TwoClockReads")));
  return 0;
}
