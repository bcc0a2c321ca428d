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
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // Time of a over time of b; 0 when either did not run.
  double Ratio(const char* a, const char* b) const {
    auto ia = times_.find(a), ib = times_.find(b);
    return ia != times_.end() && ib != times_.end() && ib->second > 0 ? ia->second / ib->second : 0;
  }

 private:
  std::map<std::string, double> times_;
};
