// The ratio of two workloads' times measured in pairs: each round times one batch of the first
// and one of the second back to back (their order alternating), on this thread's processor clock,
// and the result is the median of the rounds' ratios. Load that comes and goes on a shared machine
// then falls on both sides of most rounds instead of on one benchmark, and time the thread spends
// waiting for a processor counts on neither side.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

namespace paired_ratio {

inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs work repeats times and gives the processor time it took.
template <class Work>
double Time(Work& work, int repeats) {
  const double start = ThreadSeconds();
  for (int r = 0; r < repeats; ++r) work();
  return ThreadSeconds() - start;
}

// The median over rounds of time(a) / time(b), each side run often enough to take about
// batchSeconds per round.
template <class A, class B>
double Median(A a, B b, int rounds = 31, double batchSeconds = 0.004) {
  a();
  b();
  int repeatsA = 1, repeatsB = 1;
  while (Time(a, repeatsA) < batchSeconds && repeatsA < (1 << 20)) repeatsA *= 2;
  while (Time(b, repeatsB) < batchSeconds && repeatsB < (1 << 20)) repeatsB *= 2;
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    double ta = 0, tb = 0;
    if (round % 2 == 0) {
      ta = Time(a, repeatsA);
      tb = Time(b, repeatsB);
    } else {
      tb = Time(b, repeatsB);
      ta = Time(a, repeatsA);
    }
    if (ta > 0 && tb > 0) ratios.push_back((ta / repeatsA) / (tb / repeatsB));
  }
  if (ratios.empty()) return 0;
  std::nth_element(ratios.begin(), ratios.begin() + ptrdiff_t(ratios.size() / 2), ratios.end());
  return ratios[ratios.size() / 2];
}

}  // namespace paired_ratio
