// A console reporter that keeps each benchmark's time per iteration, so that a program can print
// how its engine runs compare with their plain C++ peers.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      cpuTimes_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Time of a over time of b (the medians when repetitions were asked for); 0 when either did
  // not run.
  double Ratio(const std::string& a, const std::string& b) const {
    const double ta = Time(a), tb = Time(b);
    return ta > 0 && tb > 0 ? ta / tb : 0;
  }

  // A benchmark's time per iteration, in its own time unit: its median when it ran repeatedly
  // (each repetition is reported under the plain name as well, the last one standing), else its
  // single run; 0 when it did not run.
  double Time(const std::string& name) const {
    auto it = times_.find(name + "_median");
    if (it == times_.end()) it = times_.find(name);
    return it != times_.end() ? it->second : 0;
  }

  // The same in processor time (against an anchor that can only measure processor time).
  double CpuTime(const std::string& name) const {
    auto it = cpuTimes_.find(name + "_median");
    if (it == cpuTimes_.end()) it = cpuTimes_.find(name);
    return it != cpuTimes_.end() ? it->second : 0;
  }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, double> cpuTimes_;
};
