// A property get and set by name on a script object (through the prototype-chain lookup and the
// attribute checks of the script-object runtime) against a lookup of the same names in a
// std::unordered_map<std::string, Value>, with the ratio printed (goal: at most 2).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/core/object_registry.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/objects/js_object.h"

namespace {

// Both sides walk this one table in the same order, so each ratio compares identical keys.
const char* const kNames[] = {"hp",    "armour", "speed", "x",     "y",     "target", "state", "timer",
                              "ammo",  "weapon", "level", "kills", "name",  "morale", "hunger", "fear"};
constexpr int kNameCount = int(sizeof kNames / sizeof kNames[0]);

// Defines one property per name, holding its index as a real: "hp" is 0, "armour" 1, "fear" 15.
struct ObjectFixture {
  ObjectFixture() {
    Objects_RegisterServices();
    ObjectRuntimeService().JS_InitStandardLibrary();
    Value v = Value::MakeUndefined();
    JS_NewObject(&v);
    object = v.obj;
    for (int i = 0; i < kNameCount; ++i) {
      Value d = Value::MakeReal(i);
      d.flags = kPropAttributes;
      JS_DefineOwnProperty(object, kNames[i], &d, false);
    }
  }
  QXObjectBase* object = nullptr;
};

// Built on the first call, which the benchmarks make before their timed loops, and then shared, so
// values written by the set benchmark stay in the object.
ObjectFixture& Fixture() {
  static ObjectFixture f;
  return f;
}

void BM_ObjectGetByName(benchmark::State& state) {
  QXObjectBase* o = Fixture().object;
  int i = 0;
  double sum = 0;
  for (auto _ : state) {
    Value v = Value::MakeUnset();
    JS_GetValue(o, &v, kNames[i]);
    // Reading real without checking the kind relies on every property holding a real, as the
    // fixture and the set benchmark both store. The sum gives each read a use, so the compiler
    // cannot drop it.
    sum += v.real;
    // Cycles through the names: after index 15, (15 + 1) % 16 is 0 again.
    i = (i + 1) % kNameCount;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ObjectGetByName);

void BM_ObjectSetByName(benchmark::State& state) {
  QXObjectBase* o = Fixture().object;
  int i = 0;
  Value v = Value::MakeReal(0);
  for (auto _ : state) {
    JS_PutValue(o, &v, kNames[i], false);
    // Each write stores a new number.
    v.real += 1;
    i = (i + 1) % kNameCount;
  }
  benchmark::DoNotOptimize(o);
}
BENCHMARK(BM_ObjectSetByName);

// Filled once with the same names and numbers as the script object.
std::unordered_map<std::string, Value>& PeerMap() {
  static std::unordered_map<std::string, Value> map = [] {
    std::unordered_map<std::string, Value> m;
    for (int i = 0; i < kNameCount; ++i) m[kNames[i]] = Value::MakeReal(i);
    return m;
  }();
  return map;
}
// The peer is handed the names as texts too, and makes its key from each as a caller would.
void BM_PeerMapGetByName(benchmark::State& state) {
  auto& map = PeerMap();
  int i = 0;
  double sum = 0;
  for (auto _ : state) {
    auto it = map.find(std::string(kNames[i]));
    sum += it != map.end() ? it->second.real : 0;
    i = (i + 1) % kNameCount;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_PeerMapGetByName);

void BM_PeerMapSetByName(benchmark::State& state) {
  auto& map = PeerMap();
  int i = 0;
  Value v = Value::MakeReal(0);
  for (auto _ : state) {
    // The key already exists, so operator[] finds an entry and inserts nothing.
    map[std::string(kNames[i])].Assign(&v);
    v.real += 1;
    i = (i + 1) % kNameCount;
  }
  benchmark::DoNotOptimize(map);
}
BENCHMARK(BM_PeerMapSetByName);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows; anything left over ends the program before a benchmark
  // runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These texts must match the registered function names, because the reporter looks times up by
  // name. The engine comes first, so 60 ns against 40 ns prints 1.50.
  const std::pair<const char*, const char*> pairs[] = {
      {"BM_ObjectGetByName", "BM_PeerMapGetByName"},
      {"BM_ObjectSetByName", "BM_PeerMapSetByName"},
  };
  // A ratio of 0 means one side did not run, for instance under a filter, and that pair prints
  // nothing.
  for (const auto& [mine, peer] : pairs)
    if (const double ratio = reporter.Ratio(mine, peer); ratio > 0)
      std::printf("ratio %-24s / %-24s = %.2f\n", mine, peer, ratio);
  benchmark::Shutdown();
  return 0;
}
