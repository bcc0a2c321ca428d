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
//
// Under the s32 figure, a table of instructions per access as a game's built-ins make them (one
// call each, the type a number the compiler cannot see): the narrow, wide and mixed items at
// each alignment, a growing buffer, the fast kind and a wrap buffer, each written and then read.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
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

// One access as a built-in makes it: a call of its own, the type known only when running.
[[gnu::noinline]] int32_t WriteOne(IBuffer* buffer, int32_t type, const Value* value) {
  return buffer->Write(type, value);
}
[[gnu::noinline]] int32_t ReadOne(IBuffer* buffer, int32_t type, Value* out) { return buffer->Read(type, out); }

// A pattern of the table: its types, repeated from the start of a buffer of that kind and alignment.
struct AccessPattern {
  const char* name;
  std::vector<int32_t> types;
  int32_t kind;
  int32_t alignment;
};

const std::vector<AccessPattern>& Patterns() {
  static const std::vector<AccessPattern> patterns = {
      {"u8, alignment 1", {buffer_u8}, buffer_fixed, 1},
      {"u8, alignment 4", {buffer_u8}, buffer_fixed, 4},
      {"u16, alignment 4", {buffer_u16}, buffer_fixed, 4},
      {"s32, alignment 4", {buffer_s32}, buffer_fixed, 4},
      {"s32, alignment 8", {buffer_s32}, buffer_fixed, 8},
      {"u8, alignment 16", {buffer_u8}, buffer_fixed, 16},
      {"f64, alignment 16", {buffer_f64}, buffer_fixed, 16},
      {"s32, alignment 64", {buffer_s32}, buffer_fixed, 64},
      {"u8+s32+f64, alignment 1", {buffer_u8, buffer_s32, buffer_f64}, buffer_fixed, 1},
      {"u8+s32+f64, alignment 4", {buffer_u8, buffer_s32, buffer_f64}, buffer_fixed, 4},
      {"f64 into a growing buffer, alignment 8", {buffer_f64}, buffer_grow, 8},
      {"u8, fast kind", {buffer_u8}, buffer_fast, 1},
      {"u8, wrap buffer of 4096 bytes", {buffer_u8}, buffer_wrap, 1},
  };
  return patterns;
}

// Accesses of each pattern (so many items, in rows of its types).
constexpr int kPatternItems = 120000;

// The buffer id a pattern writes: room for every item at its alignment, but 64 bytes for a
// growing buffer and 4096 for a wrap buffer.
int32_t PatternBuffer(const AccessPattern& p) {
  const int32_t size = p.kind == buffer_grow ? 64 : p.kind == buffer_wrap ? 4096 : kPatternItems * std::max(p.alignment, 8);
  return CreateBuffer(size, p.kind, p.alignment);
}

// The pattern's writes from the start (into a new buffer when it grows), or its reads from the
// start; the sum of the results.
double RunPattern(int32_t id, const AccessPattern& p, const std::vector<double>& values, bool write) {
  IBuffer* buffer = GetBufferById(id);
  if (write && p.kind == buffer_grow) buffer->Resize(64);
  buffer->Seek(0, 0);
  const size_t n = p.types.size();
  double sum = 0;
  Value out = Value::MakeReal(0);
  for (int i = 0; i < kPatternItems; i += int(n)) {
    for (size_t t = 0; t < n; ++t) {
      if (write) {
        const Value item = Value::MakeReal(values[size_t(i) + t] * 0.001);
        sum += WriteOne(buffer, p.types[t], &item);
      } else {
        sum += ReadOne(buffer, p.types[t], &out);
        sum += out.real;
      }
    }
  }
  return sum;
}

// Each pattern's writes and reads counted under callgrind (in the counting copy).
void MeasurePatterns(const std::vector<double>& values) {
  for (const AccessPattern& p : Patterns()) {
    const int32_t id = PatternBuffer(p);
    for (const bool write : {true, false}) {
      RunPattern(id, p, values, write);  // the pages touched and the block grown once beforehand
      const std::string name = std::string(write ? "write " : "read ") + p.name;
      instruction_counts::Measure(name.c_str(), [&] { benchmark::DoNotOptimize(RunPattern(id, p, values, write)); });
    }
  }
}

// The table of the counts, instructions per access (per row of the types for a mixed pattern).
void PrintPatterns(const std::map<std::string, uint64_t>& counts) {
  bool header = false;
  for (const AccessPattern& p : Patterns()) {
    const std::string w = std::string("write ") + p.name, r = std::string("read ") + p.name;
    if (!counts.count(w) || !counts.count(r)) continue;
    if (!header) std::printf("  callgrind, instructions per access, one call each, type known when running "
                             "(a row of a mixed pattern counted as one):\n");
    header = true;
    const double rows = double(kPatternItems) / double(p.types.size());
    std::printf("    %-40s write %6.1f  read %6.1f\n", p.name, double(counts.at(w)) / rows, double(counts.at(r)) / rows);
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
    MeasurePatterns(values);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("1M s32 writes and reads, buffer vs memcpy into a vector: %.2fx the time, timed in pairs on the "
              "thread's clock: %.2fx (goal: at most 1.5x)\n",
              reporter.Ratio(Repeated("BM_BufferS32"), Repeated("BM_VectorS32")),
              paired_ratio::Median(onBuffer, onVector));
  const std::map<std::string, uint64_t> counts = instruction_counts::Collect();
  instruction_counts::PrintPerItem(counts, "item written and read", "buffer", "vector", kItems);
  PrintPatterns(counts);
  std::printf("1M f64 writes and reads into a growing buffer vs a growing vector: %.2fx the time\n",
              reporter.Ratio(Repeated("BM_BufferF64Grow"), Repeated("BM_VectorF64Grow")));
  benchmark::Shutdown();
  return 0;
}
