// Data structures against their plain C++ peers: a map set and then found by 1M real and 1M
// string keys against std::unordered_map, and a list filled with 1M values and a 10k list sorted
// against std::vector and std::stable_sort. Prints the engine-to-peer time ratios, medians of five
// runs each; the list's ratios timed in pairs as well, and callgrind's instructions per value,
// which the machine's load does not change. The process prepares its heap as the runner's does,
// so that the list grows in the heap the game gives it, after whatever the maps left there.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/instruction_counts.h"
#include "bench/paired_ratio.h"
#include "bench/ratio_reporter.h"
#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/data/ds_value.h"

namespace {

// One million keys and values for the map and list fills; the sort uses ten thousand values.
constexpr int kMapKeys = 1000000;
constexpr int kListValues = 1000000;
constexpr int kSortValues = 10000;

// Keys are "key_" followed by i × 7919 (i 2 gives "key_15838"). The products fit in int64 and are
// distinct, so no key repeats.
std::vector<std::string> KeyTexts() {
  std::vector<std::string> keys;
  keys.reserve(kMapKeys);
  for (int i = 0; i < kMapKeys; ++i) keys.push_back("key_" + std::to_string(int64_t(i) * 7919));
  return keys;
}

// Engine values made once, outside the timed loops.
std::vector<Value> StringKeys(const std::vector<std::string>& texts) {
  // Slots start undefined before Value_SetString fills them; FreeValues releases them once the
  // timed loop is done.
  std::vector<Value> keys(texts.size(), Value::MakeUndefined());
  for (size_t i = 0; i < texts.size(); ++i) Value_SetString(&keys[i], texts[i].c_str());
  return keys;
}

void FreeValues(std::vector<Value>& values) {
  for (Value& v : values) Value_Free(&v);
}

// A fresh map is built every iteration, so the time covers both setting and finding. Keys step by
// 0.5, so half of them are not whole numbers. Each Find result is used without a check because the
// key was set just before.
void BM_DsMapRealKeys(benchmark::State& state) {
  for (auto _ : state) {
    CDS_Map map;
    for (int i = 0; i < kMapKeys; ++i) {
      const Value key = Value::MakeReal(i * 0.5), value = Value::MakeReal(i);
      map.Set(&key, &value, nullptr);
    }
    double sum = 0;
    for (int i = 0; i < kMapKeys; ++i) {
      const Value key = Value::MakeReal(i * 0.5);
      sum += map.Find(&key)->value.real;
    }
    benchmark::DoNotOptimize(sum);
  }
}

// The peer uses the same keys and values, set with operator[] and read back with find.
void BM_UnorderedMapRealKeys(benchmark::State& state) {
  for (auto _ : state) {
    std::unordered_map<double, double> map;
    for (int i = 0; i < kMapKeys; ++i) map[i * 0.5] = i;
    double sum = 0;
    for (int i = 0; i < kMapKeys; ++i) sum += map.find(i * 0.5)->second;
    benchmark::DoNotOptimize(sum);
  }
}

// The engine string values are made before the loop, so only setting and finding are timed, not
// string creation.
void BM_DsMapStringKeys(benchmark::State& state) {
  std::vector<Value> keys = StringKeys(KeyTexts());
  for (auto _ : state) {
    CDS_Map map;
    for (int i = 0; i < kMapKeys; ++i) {
      const Value value = Value::MakeReal(i);
      map.Set(&keys[size_t(i)], &value, nullptr);
    }
    double sum = 0;
    for (int i = 0; i < kMapKeys; ++i) sum += map.Find(&keys[size_t(i)])->value.real;
    benchmark::DoNotOptimize(sum);
  }
  FreeValues(keys);
}

// The peer reuses the same texts as std::string keys.
void BM_UnorderedMapStringKeys(benchmark::State& state) {
  const std::vector<std::string> keys = KeyTexts();
  for (auto _ : state) {
    std::unordered_map<std::string, double> map;
    for (int i = 0; i < kMapKeys; ++i) map[keys[size_t(i)]] = i;
    double sum = 0;
    for (int i = 0; i < kMapKeys; ++i) sum += map.find(keys[size_t(i)])->second;
    benchmark::DoNotOptimize(sum);
  }
}

// The list filled value by value, as ds_list_add does, and the vector it is measured against.
void ListAdd() {
  CDS_List list;
  for (int i = 0; i < kListValues; ++i) {
    const Value v = Value::MakeReal(i);
    list.Add(&v);
  }
  benchmark::DoNotOptimize(list.GetItem(kListValues - 1));
}

void VectorAdd() {
  std::vector<Value> list;
  for (int i = 0; i < kListValues; ++i) list.push_back(Value::MakeReal(i));
  benchmark::DoNotOptimize(list.back());
}

void BM_DsListAdd(benchmark::State& state) {
  for (auto _ : state) ListAdd();
}

void BM_VectorAdd(benchmark::State& state) {
  for (auto _ : state) VectorAdd();
}

// The fixed seed gives both sort benchmarks the same 10k numbers below 1000 on every run.
std::vector<double> SortInput() {
  Random_SetSeed(11);
  std::vector<double> numbers(kSortValues);
  for (double& n : numbers) n = Random_Real(1000.0);
  return numbers;
}

void Fill(CDS_List& list, const std::vector<double>& numbers) {
  list.Clear();
  for (double n : numbers) {
    const Value v = Value::MakeReal(n);
    list.Add(&v);
  }
}

void Fill(std::vector<Value>& list, const std::vector<double>& numbers) {
  list.clear();
  for (double n : numbers) list.push_back(Value::MakeReal(n));
}

// The peer sorts the same values with the same comparison, stably.
void StableSort(std::vector<Value>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const Value& a, const Value& b) { return CompareValues(&a, &b, DSPrecision) < 0; });
  benchmark::DoNotOptimize(list.front());
}

void ListSort(CDS_List& list) {
  list.Sort(true);
  benchmark::DoNotOptimize(list.GetItem(0));
}

void BM_DsListSort(benchmark::State& state) {
  const std::vector<double> numbers = SortInput();
  CDS_List list;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(list, numbers);
    state.ResumeTiming();
    ListSort(list);
  }
}

void BM_StableSort(benchmark::State& state) {
  const std::vector<double> numbers = SortInput();
  std::vector<Value> list;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(list, numbers);
    state.ResumeTiming();
    StableSort(list);
  }
}

// Medians of five runs each (only the aggregates are reported, so the ratios below take the
// medians), so that one run slowed by the machine does not decide a ratio.
constexpr int kRepetitions = 5;
BENCHMARK(BM_DsMapRealKeys)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_UnorderedMapRealKeys)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_DsMapStringKeys)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_UnorderedMapStringKeys)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_DsListAdd)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_VectorAdd)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_DsListSort)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_StableSort)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// A benchmark's name as the repetitions report it.
std::string Repeated(const char* name) { return std::string(name) + "/repeats:" + std::to_string(kRepetitions); }

}  // namespace

int main(int argc, char** argv) {
  MemoryManager_PrepareHeap();
  // The sorts in pairs and under callgrind: each side fills its container again (10k appends,
  // about a hundredth of a sort) and sorts it.
  const std::vector<double> numbers = SortInput();
  CDS_List sortedList;
  std::vector<Value> sortedVector;
  const auto onListSort = [&] {
    Fill(sortedList, numbers);
    ListSort(sortedList);
  };
  const auto onStableSort = [&] {
    Fill(sortedVector, numbers);
    StableSort(sortedVector);
  };
  if (instruction_counts::Counting(argc, argv)) {
    // The heap holds blocks of every size once, as in the timed runs. Nothing else runs here, so
    // the list's block grows in place at the heap's top, where after the maps it moves (copied by
    // realloc) as often as the vector's.
    ListAdd();
    VectorAdd();
    instruction_counts::Measure("list add", ListAdd);
    instruction_counts::Measure("vector add", VectorAdd);
    onListSort();
    onStableSort();
    instruction_counts::Measure("list sort", onListSort);
    instruction_counts::Measure("stable sort", onStableSort);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("ds_map set+find, 1M real keys vs std::unordered_map: %.2fx the time\n",
              reporter.Ratio(Repeated("BM_DsMapRealKeys"), Repeated("BM_UnorderedMapRealKeys")));
  std::printf("ds_map set+find, 1M string keys vs std::unordered_map: %.2fx the time\n",
              reporter.Ratio(Repeated("BM_DsMapStringKeys"), Repeated("BM_UnorderedMapStringKeys")));
  const std::map<std::string, uint64_t> counts = instruction_counts::Collect();
  std::printf("ds_list add, 1M values vs std::vector: %.2fx the time, timed in pairs on the thread's clock: %.2fx "
              "(goal: at most 2x)\n",
              reporter.Ratio(Repeated("BM_DsListAdd"), Repeated("BM_VectorAdd")),
              paired_ratio::Median(ListAdd, VectorAdd));
  instruction_counts::PrintPerItem(counts, "value added", "list add", "vector add", kListValues);
  std::printf("ds_list sort, 10k values vs std::stable_sort: %.2fx the time, timed in pairs on the thread's clock: "
              "%.2fx (goal: at most 2x)\n",
              reporter.Ratio(Repeated("BM_DsListSort"), Repeated("BM_StableSort")),
              paired_ratio::Median(onListSort, onStableSort));
  instruction_counts::PrintPerItem(counts, "value sorted", "list sort", "stable sort", kSortValues);
  benchmark::Shutdown();
  return 0;
}
