// Event dispatch over many instances: performing an inherited Step handler on 10,000 instances
// through the dispatcher, against a plain loop calling the same handler and against the anchor (a
// virtual call on each of 10,000 heap objects whose class lives in another library); reading a
// built-in variable of an instance by its id, against reading the field; and writing a built-in
// variable to the 100 instances of an object by target, against 100 writes by id on each
// instance directly. Prints the ratios (medians of five runs; the dispatch also timed in
// alternating pairs, which load on a shared machine disturbs far less), and beside them the
// instructions per event that callgrind counts for the dispatch and for the virtual call, which
// do not vary with the machine's load.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/anchor/anchor.h"
#include "bench/bench_handlers.h"
#include "bench/instruction_counts.h"
#include "bench/paired_ratio.h"
#include "bench/ratio_reporter.h"
#include "engine/core/builtin_variable.h"
#include "engine/core/code.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/text.h"
#include "engine/core/variable_access.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/instance.h"
#include "engine/world/instance_variables.h"
#include "engine/world/object.h"

namespace {

constexpr int kInstances = 10000;
constexpr int kTargetInstances = 100;
int64_t g_steps = 0;

void StepHandler(CInstance* self, CInstance*) { g_steps += self->id & 1; }

CompiledCodeEntry g_entries[1] = {{"rwl_Object_oParent_Step_0", StepHandler, nullptr}};
GameCodeDescriptor g_descriptor;

// oParent (0) has the Step handler; oChild (1) inherits it. The instances are oChild's. oTarget (2)
// has 100 instances of its own.
struct World {
  std::vector<CInstance*> instances;
  std::vector<CInstance*> targets;
  int32_t target = -1;
  std::vector<std::unique_ptr<AnchorActor>> actors = Anchor_MakeActors(kInstances, 100001, 0, 0);
  World() {
    World_RegisterServices();
    g_descriptor.compiledCodeCount = 1;
    g_descriptor.codeTable = g_entries;
    Code_SetCompiledGame(&g_descriptor);
    Variable_InitBuiltins();
    Object_Init();
    const int32_t parent = Object_Add();
    const int32_t child = Object_Add();
    Object_Lookup(child)->SetParent(parent);
    Bench_AddHandler(Object_Lookup(parent), kEventStep, 0, 0);
    for (int i = 0; i < kInstances; ++i) {
      auto* instance = new CInstance(float(i), 0, Instance_NewId(), child, true);
      Instance_AddToIdTable(instance);
      instances.push_back(instance);
    }
    target = Object_Add();
    for (int i = 0; i < kTargetInstances; ++i) {
      auto* instance = new CInstance(float(i), 0, Instance_NewId(), target, true);
      Instance_AddToIdTable(instance);
      targets.push_back(instance);
    }
  }
};
World& TheWorld() {
  static World world;
  return world;
}


// The Step event on every instance through the dispatcher, and the anchor's virtual calls.
void DispatchAll(World& w) {
  for (CInstance* i : w.instances) Perform_Event_Self(i, i, kEventStep, 0);
}
void CallAll(World& w) {
  for (const auto& a : w.actors) a->Step();
}

void BM_DispatchStep(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) DispatchAll(w);
  benchmark::DoNotOptimize(g_steps);
  state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}

void BM_PlainStep(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state)
    for (CInstance* i : w.instances) StepHandler(i, i);
  benchmark::DoNotOptimize(g_steps);
  state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}

void BM_VirtualCall(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) CallAll(w);
  benchmark::DoNotOptimize(Anchor_Work());
  state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}

void BM_ReadXById(benchmark::State& state) {
  World& w = TheWorld();
  const int32_t x = Variable_FindBuiltin("x");
  double sum = 0;
  for (auto _ : state) {
    for (CInstance* i : w.instances) {
      Value v = Value::MakeReal(0);
      Variable_GetValueOfTarget(i->id, x, kArrayWholeValue, &v);
      sum += v.real;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}

void BM_ReadXField(benchmark::State& state) {
  World& w = TheWorld();
  double sum = 0;
  for (auto _ : state) {
    for (CInstance* i : w.instances) {
      benchmark::DoNotOptimize(i);
      sum += double(i->x);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}

// x = value on every instance of oTarget, as game code writes obj.x.
void BM_WriteXToObject(benchmark::State& state) {
  World& w = TheWorld();
  const int32_t x = Variable_FindBuiltin("x");
  double n = 0;
  for (auto _ : state) {
    Value v = Value::MakeReal(n += 1);
    benchmark::DoNotOptimize(Variable_SetValueOfTarget(w.target, x, kArrayWholeValue, &v));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTargetInstances);
}

// The earlier form of the same write: the selected instances collected into a new list each
// time, then written.
void BM_WriteXToObjectCollected(benchmark::State& state) {
  World& w = TheWorld();
  const int32_t x = Variable_FindBuiltin("x");
  double n = 0;
  for (auto _ : state) {
    Value v = Value::MakeReal(n += 1);
    std::vector<SelectedInstance> found;
    Instance_Select(w.target, InstanceSelect::Write, &found);
    bool result = false;
    for (const SelectedInstance& each : found) result = Variable_SetValue(each.object, x, kArrayWholeValue, &v);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTargetInstances);
}

// The same writes, by id on each instance without the target's selection.
void BM_WriteXEach(benchmark::State& state) {
  World& w = TheWorld();
  const int32_t x = Variable_FindBuiltin("x");
  double n = 0;
  for (auto _ : state) {
    Value v = Value::MakeReal(n += 1);
    for (CInstance* i : w.targets) benchmark::DoNotOptimize(Variable_SetValue(i, x, kArrayWholeValue, &v));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTargetInstances);
}

// Medians of five runs each (only the aggregates are reported, so the ratios below take the
// medians), so that one run slowed by the machine does not decide a ratio.
constexpr int kRepetitions = 5;
BENCHMARK(BM_DispatchStep)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainStep)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_VirtualCall)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadXById)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadXField)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteXToObject)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteXToObjectCollected)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteXEach)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// A benchmark's name as the repetitions report it.
std::string Repeated(const char* name) { return std::string(name) + "/repeats:" + std::to_string(kRepetitions); }

}  // namespace

int main(int argc, char** argv) {
  if (instruction_counts::Counting(argc, argv)) {
    World& w = TheWorld();
    DispatchAll(w);  // the handler answers are kept from here on, as in a running game
    instruction_counts::Measure("dispatch", [&] { DispatchAll(w); });
    instruction_counts::Measure("virtual call", [&] { CallAll(w); });
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  World& w = TheWorld();
  const double paired = paired_ratio::Median([&] { DispatchAll(w); }, [&] { CallAll(w); });
  std::printf("dispatch / virtual call: %.2fx, timed in pairs on the thread's clock: %.2fx (goal: at most 1.25x)\n",
              reporter.Ratio(Repeated("BM_DispatchStep"), Repeated("BM_VirtualCall")), paired);
  instruction_counts::PrintPerItem(instruction_counts::Collect(), "event", "dispatch", "virtual call", kInstances);
  std::printf("dispatch / plain call: %.1fx\n", reporter.Ratio(Repeated("BM_DispatchStep"), Repeated("BM_PlainStep")));
  std::printf("read by id / field read: %.1fx\n", reporter.Ratio(Repeated("BM_ReadXById"), Repeated("BM_ReadXField")));
  std::printf("write to 100 instances by target / 100 writes by id: %.2fx\n",
              reporter.Ratio(Repeated("BM_WriteXToObject"), Repeated("BM_WriteXEach")));
  std::printf("write to 100 instances collected into a list first / 100 writes by id: %.2fx\n",
              reporter.Ratio(Repeated("BM_WriteXToObjectCollected"), Repeated("BM_WriteXEach")));
  return 0;
}
