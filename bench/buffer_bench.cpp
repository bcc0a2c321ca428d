// Byte buffer stream: one million typed writes and then reads (signed 32-bit items into a fixed
// buffer; doubles into a grow buffer that starts small) against the same conversions stored with
// memcpy into a std::vector. Prints the buffer-to-vector time ratios, medians of five runs, the s32
// ratio timed in pairs as well, and callgrind's instructions per item, which the machine's load
// does not change.
//
// Note on the s32 loop: the buffer's type dispatch branches through one table, so the compiler
// carries the branch taken for one item over to the next and keeps one copy of each loop per code;
// the dispatch is then paid once per loop here. A game's built-in calls make one access each and
// pay it on every access: the same loop compiled with -fno-thread-jumps takes about 13 instructions
// more per item written and read.
//
// What the buffer pays per item beyond the vector (about 13 instructions): its cursor loaded,
// compared with one end and stored again on each write and each read, the value loaded apart from
// its conversion on a write, and on a read the result's tag tested and its number stored. A call
// into the stream sits on the loop's cold side and may change every field, so no compiler keeps
// the cursor in a register from one item to the next, as the vector's loop keeps its index.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/instruction_counts.h"
#include "bench/paired_ratio.h"
#include "bench/ratio_reporter.h"
#include "engine/data/buffer.h"

namespace {

constexpr int kItems = 1000000;

// The values written: reals as game code hands them over.
std::vector<double> Values() {
  std::vector<double> v(kItems);
  for (int i = 0; i < kItems; ++i) v[size_t(i)] = double((int64_t(i) * 7919) % 200003 - 100000);
  return v;
}

// Every value written from the start, then every item read back; the sum of what was read. Never
// inlined, so that the type stays a number known only when running, as a game's calls pass it.
[[gnu::noinline]] double WriteThenRead(IBuffer& buffer, int type, const std::vector<double>& values) {
  buffer.Seek(0, 0);
  for (double v : values) {
    const Value item = Value::MakeReal(v);
    buffer.Write(type, &item);
  }
  buffer.Seek(0, 0);
  double sum = 0;
  Value out = Value::MakeReal(0);
  for (size_t i = 0, n = values.size(); i < n; ++i) {
    buffer.Read(type, &out);
    sum += out.real;
  }
  return sum;
}

// The same conversions stored with memcpy into a vector of bytes.
double VectorWriteThenRead(std::vector<uint8_t>& bytes, const std::vector<double>& values) {
  size_t at = 0;
  for (double v : values) {
    const int32_t item = static_cast<int32_t>(v);
    std::memcpy(bytes.data() + at, &item, 4);
    at += 4;
  }
  benchmark::ClobberMemory();
  double sum = 0;
  for (at = 0; at < bytes.size(); at += 4) {
    int32_t item;
    std::memcpy(&item, bytes.data() + at, 4);
    sum += item;
  }
  return sum;
}

void BM_BufferS32(benchmark::State& state) {
  const std::vector<double> values = Values();
  Buffer_Standard buffer(kItems * 4, buffer_fixed, 4);
  for (auto _ : state) benchmark::DoNotOptimize(WriteThenRead(buffer, buffer_s32, values));
}

void BM_VectorS32(benchmark::State& state) {
  const std::vector<double> values = Values();
  std::vector<uint8_t> bytes(size_t(kItems) * 4);
  for (auto _ : state) benchmark::DoNotOptimize(VectorWriteThenRead(bytes, values));
}

void BM_BufferF64Grow(benchmark::State& state) {
  const std::vector<double> values = Values();
  for (auto _ : state) {
    Buffer_Standard buffer(64, buffer_grow, 8);
    benchmark::DoNotOptimize(WriteThenRead(buffer, buffer_f64, values));
  }
}

void BM_VectorF64Grow(benchmark::State& state) {
  const std::vector<double> values = Values();
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    bytes.reserve(64);
    for (double v : values) {
      const size_t at = bytes.size();
      bytes.resize(at + 8);
      std::memcpy(bytes.data() + at, &v, 8);
    }
    benchmark::ClobberMemory();
    double sum = 0;
    for (size_t at = 0; at < bytes.size(); at += 8) {
      double item;
      std::memcpy(&item, bytes.data() + at, 8);
      sum += item;
    }
    benchmark::DoNotOptimize(sum);
  }
}

// Medians of five runs each (only the aggregates are reported, so the ratios below take the
// medians), so that one run slowed by the machine does not decide the ratio.
constexpr int kRepetitions = 5;
BENCHMARK(BM_BufferS32)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_VectorS32)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_BufferF64Grow)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_VectorF64Grow)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// A benchmark's name as the repetitions report it.
std::string Repeated(const char* name) { return std::string(name) + "/repeats:" + std::to_string(kRepetitions); }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<double> values = Values();
  Buffer_Standard buffer(kItems * 4, buffer_fixed, 4);
  std::vector<uint8_t> bytes(size_t(kItems) * 4);
  const auto onBuffer = [&] { benchmark::DoNotOptimize(WriteThenRead(buffer, buffer_s32, values)); };
  const auto onVector = [&] { benchmark::DoNotOptimize(VectorWriteThenRead(bytes, values)); };
  if (instruction_counts::Counting(argc, argv)) {
    onBuffer();  // every page of both blocks touched once, as in the timed runs
    onVector();
    instruction_counts::Measure("buffer", onBuffer);
    instruction_counts::Measure("vector", onVector);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("1M s32 writes and reads, buffer vs memcpy into a vector: %.2fx the time, timed in pairs on the "
              "thread's clock: %.2fx (goal: at most 1.5x)\n",
              reporter.Ratio(Repeated("BM_BufferS32"), Repeated("BM_VectorS32")),
              paired_ratio::Median(onBuffer, onVector));
  instruction_counts::PrintPerItem(instruction_counts::Collect(), "item written and read", "buffer", "vector",
                                   kItems);
  std::printf("1M f64 writes and reads into a growing buffer vs a growing vector: %.2fx the time\n",
              reporter.Ratio(Repeated("BM_BufferF64Grow"), Repeated("BM_VectorF64Grow")));
  benchmark::Shutdown();
  return 0;
}
