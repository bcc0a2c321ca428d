// Data structures against their plain C++ peers: a map set and then found by 1M real and 1M
// string keys against std::unordered_map, and a list filled with 1M values and a 10k list sorted
// against std::vector and std::stable_sort. Prints the engine-to-peer time ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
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

// The list grows from empty with no reserve. Reading the last item keeps the fill from being
// dropped.
void BM_DsListAdd(benchmark::State& state) {
  for (auto _ : state) {
    CDS_List list;
    for (int i = 0; i < kListValues; ++i) {
      const Value v = Value::MakeReal(i);
      list.Add(&v);
    }
    benchmark::DoNotOptimize(list.GetItem(kListValues - 1));
  }
}

// The peer grows the same way without reserve.
void BM_VectorAdd(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<Value> list;
    for (int i = 0; i < kListValues; ++i) list.push_back(Value::MakeReal(i));
    benchmark::DoNotOptimize(list.back());
  }
}

// The fixed seed gives both sort benchmarks the same 10k numbers below 1000 on every run.
std::vector<double> SortInput() {
  Random_SetSeed(11);
  std::vector<double> numbers(kSortValues);
  for (double& n : numbers) n = Random_Real(1000.0);
  return numbers;
}

// Building the list is excluded from the timing by pausing, so only the sort is measured.
void BM_DsListSort(benchmark::State& state) {
  const std::vector<double> numbers = SortInput();
  for (auto _ : state) {
    state.PauseTiming();
    CDS_List list;
    for (double n : numbers) {
      const Value v = Value::MakeReal(n);
      list.Add(&v);
    }
    state.ResumeTiming();
    list.Sort(true);
    benchmark::DoNotOptimize(list.GetItem(0));
  }
}

// The peer sorts the same values with the same comparison, stably.
void BM_StableSort(benchmark::State& state) {
  const std::vector<double> numbers = SortInput();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Value> list;
    for (double n : numbers) list.push_back(Value::MakeReal(n));
    state.ResumeTiming();
    // The comparison calls CompareValues with DSPrecision, so both sides order values by the same
    // rule.
    std::stable_sort(list.begin(), list.end(),
                     [](const Value& a, const Value& b) { return CompareValues(&a, &b, DSPrecision) < 0; });
    benchmark::DoNotOptimize(list.front());
  }
}

// Each engine benchmark is registered next to its peer; main pairs them by these names.
BENCHMARK(BM_DsMapRealKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapRealKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMapStringKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapStringKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsListAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsListSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSort)->Unit(benchmark::kMillisecond);

}  // namespace

// Prints four engine-to-peer ratios: real-key map, string-key map, list add and list sort.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("ds_map set+find, 1M real keys vs std::unordered_map: %.2fx the time\n",
              reporter.Ratio("BM_DsMapRealKeys", "BM_UnorderedMapRealKeys"));
  std::printf("ds_map set+find, 1M string keys vs std::unordered_map: %.2fx the time\n",
              reporter.Ratio("BM_DsMapStringKeys", "BM_UnorderedMapStringKeys"));
  std::printf("ds_list add, 1M values vs std::vector: %.2fx the time\n", reporter.Ratio("BM_DsListAdd", "BM_VectorAdd"));
  std::printf("ds_list sort, 10k values vs std::stable_sort: %.2fx the time\n",
              reporter.Ratio("BM_DsListSort", "BM_StableSort"));
  benchmark::Shutdown();
  return 0;
}
