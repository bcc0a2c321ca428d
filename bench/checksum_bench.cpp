// Checksum and digest throughput: the engine's CRC-32 (hashed on every string value and variable
// name) against zlib's, and MD5 / SHA-1 over a buffer. Prints engine-to-zlib time ratios.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/crc32.h"
#include "engine/core/digest.h"

namespace {

std::vector<char> Bytes(size_t n) {
  std::vector<char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<char>('a' + (i * 7) % 26);
  return v;
}

void BM_EngineCrc32(benchmark::State& state) {
  const auto data = Bytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(CRC32_Buffer(data.data(), static_cast<int32_t>(data.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state) {
  const auto data = Bytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_EngineCrc32String(benchmark::State& state) {
  const std::string text = "global.player_inventory_slot";  // a typical variable name
  for (auto _ : state) benchmark::DoNotOptimize(CRC32_String(text.c_str()));
}

void BM_Md5(benchmark::State& state) {
  const auto data = Bytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    MD5Context c;
    MD5_Init(&c);
    MD5_Update(&c, data.data(), static_cast<uint32_t>(data.size()));
    MD5_Final(&c);
    benchmark::DoNotOptimize(c.digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Sha1(benchmark::State& state) {
  const auto data = Bytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    SHA1Context c;
    SHA1_Reset(&c);
    SHA1_Input(&c, data.data(), static_cast<uint32_t>(data.size()));
    SHA1_Result(&c);
    benchmark::DoNotOptimize(c.hash);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_EngineCrc32)->Arg(16)->Arg(256)->Arg(65536);
BENCHMARK(BM_ZlibCrc32)->Arg(16)->Arg(256)->Arg(65536);
BENCHMARK(BM_EngineCrc32String);
BENCHMARK(BM_Md5)->Arg(65536);
BENCHMARK(BM_Sha1)->Arg(65536);

// Keeps every run's time so that the engine/zlib pairs can be compared at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (const auto& [name, time] : times_) {
      if (name.rfind("BM_EngineCrc32/", 0) != 0) continue;
      const std::string arg = name.substr(name.find('/') + 1);
      // Single runs, or the median when repetitions were asked for.
      if (arg.find('_') != std::string::npos && arg.find("_median") == std::string::npos) continue;
      const std::string peer = "BM_ZlibCrc32/" + arg;
      auto it = times_.find(peer);
      if (it != times_.end() && it->second > 0)
        std::printf("%s vs zlib: %.2fx the time\n", name.c_str(), time / it->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
