// The benchmarks' ratio printer: with repetitions asked for, a ratio is the medians' ratio, not
// that of the last repetitions (each repetition is reported under the plain name too).
#include "bench/ratio_reporter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Per-iteration times in milliseconds, one per repetition in turn, set by hand.
struct Schedule {
  double milliseconds[3];
  int next = 0;
};

void Timed(benchmark::State& state, Schedule* schedule) {
  const double seconds = schedule->milliseconds[schedule->next++ % 3] / 1000;
  for (auto _ : state) state.SetIterationTime(seconds);
}

TEST(RatioReporter, RepetitionsGiveTheMediansRatio) {
  static Schedule mine{{1, 2, 8}};  // median 2, last 8
  static Schedule peer{{4, 1, 1}};  // median 1, last 1
  for (const auto& [name, schedule] : {std::pair{"mine", &mine}, std::pair{"peer", &peer}})
    benchmark::RegisterBenchmark(name, Timed, schedule)->Iterations(1)->Repetitions(3)->UseManualTime();
  RatioReporter reporter;
  std::ostringstream out;
  reporter.SetOutputStream(&out);
  reporter.SetErrorStream(&out);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string suffix = "/iterations:1/repeats:3/manual_time";
  EXPECT_DOUBLE_EQ(reporter.Ratio("mine" + suffix, "peer" + suffix), 2.0) << out.str();
  EXPECT_EQ(reporter.Ratio("mine" + suffix, "absent"), 0);
}

}  // namespace
