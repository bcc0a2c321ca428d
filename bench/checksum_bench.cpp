// Checksum and digest throughput: the engine's CRC-32 (hashed on every string value and variable
// name) against zlib's, and MD5 / SHA-1 over a buffer. Prints engine-to-zlib time ratios.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/crc32.h"
#include "engine/core/digest.h"
#include "bench/ratio_reporter.h"

namespace {

// Fills the buffer with lowercase letters, stepping 7 letters per byte, so every run and both CRCs
// hash the same data.
std::vector<char> Bytes(size_t n) {
  std::vector<char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<char>('a' + (i * 7) % 26);
  return v;
}

// Hashes state.range(0) bytes per iteration; the byte count makes the report show throughput for
// each size.
void BM_EngineCrc32(benchmark::State& state) {
  const auto data = Bytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(CRC32_Buffer(data.data(), static_cast<int32_t>(data.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The zlib peer over the same bytes, starting from zlib's initial value 0.
void BM_ZlibCrc32(benchmark::State& state) {
  const auto data = Bytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// One short hash per iteration, timed per call; no byte count is set.
void BM_EngineCrc32String(benchmark::State& state) {
  const std::string text = "global.player_inventory_slot";  // a typical variable name
  for (auto _ : state) benchmark::DoNotOptimize(CRC32_String(text.c_str()));
}

// A new context is made each iteration, so every pass hashes the whole buffer from the initial
// state. The digest is kept so that the work stays.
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

// Each Arg yields a name such as "BM_EngineCrc32/256", the form main rebuilds to pair the engine
// run with the zlib run.
BENCHMARK(BM_EngineCrc32)->Arg(16)->Arg(256)->Arg(65536);
BENCHMARK(BM_ZlibCrc32)->Arg(16)->Arg(256)->Arg(65536);
BENCHMARK(BM_EngineCrc32String);
// The digests run at 64 KiB only, and main prints no ratio for them.
BENCHMARK(BM_Md5)->Arg(65536);
BENCHMARK(BM_Sha1)->Arg(65536);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Only positive ratios are printed.
  for (const char* size : {"16", "256", "65536"}) {
    const double ratio = reporter.Ratio(std::string("BM_EngineCrc32/") + size, std::string("BM_ZlibCrc32/") + size);
    if (ratio > 0) std::printf("BM_EngineCrc32/%s vs zlib: %.2fx the time\n", size, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
