// The input phase at the head of every step: IO_StartStep copying a pending block that a few key,
// character and mouse events touched into the step block, against a plain copy of the same bytes
// (the least any per-step snapshot can cost). Prints the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "bench/ratio_reporter.h"
#include "engine/platform/input.h"

namespace {

// Events of a busy step: two keys, a character and a click.
void FeedEvents() {
  IO_OnKeyDown('W', false);
  IO_OnKeyDown('D', true);
  IO_OnChar('w');
  IO_OnMouseButtonDown(1, 10, 20);
  IO_OnKeyUp('W');
  IO_OnMouseButtonUp(1, 10, 20);
}

void BM_InputStartStep(benchmark::State& state) {
  Input_Reset();
  IO_Init();
  for (auto _ : state) {
    FeedEvents();
    IO_StartStep();
    benchmark::DoNotOptimize(IO_State().keysPressed['W']);
  }
  IO_End();
  Input_Reset();
}

// The same bytes copied with memcpy, and the pending edges cleared, as a plain snapshot would.
void BM_PlainSnapshot(benchmark::State& state) {
  static PendingInput pending{};
  static InputState step{};
  for (auto _ : state) {
    pending.down['W'] = pending.pressed['W'] = 1;
    benchmark::DoNotOptimize(&pending);
    std::memcpy(step.keyboardString, pending.keyboardString, sizeof step.keyboardString);
    std::memcpy(step.keysDown, pending.down, sizeof step.keysDown);
    std::memcpy(step.keysPressed, pending.pressed, sizeof step.keysPressed);
    std::memcpy(step.keysReleased, pending.released, sizeof step.keysReleased);
    std::memset(pending.pressed, 0, sizeof pending.pressed);
    std::memset(pending.released, 0, sizeof pending.released);
    benchmark::DoNotOptimize(&step);
  }
}

BENCHMARK(BM_InputStartStep);
BENCHMARK(BM_PlainSnapshot);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("IO_StartStep / plain snapshot: %.2fx\n", reporter.Ratio("BM_InputStartStep", "BM_PlainSnapshot"));
  benchmark::Shutdown();
  return 0;
}
