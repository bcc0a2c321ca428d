// One whole game step over 10,000 instances that each have a Step and a Draw handler (every phase,
// the pending changes, motion and the frame's Draw events), against a plain C++ loop calling the
// same two handlers on the same instances, and against the anchor: 10,000 heap objects whose class
// lives in another library, each given a virtual Step, the same motion arithmetic and a virtual
// Draw. Prints the ratios (also timed in alternating pairs, which load on a shared machine disturbs
// far less), and beside them the instructions per instance step that callgrind
// counts for the game step and for the anchor step, which do not vary with the machine's load.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/anchor/anchor.h"
#include "bench/bench_handlers.h"
#include "bench/instruction_counts.h"
#include "bench/paired_ratio.h"
#include "bench/ratio_reporter.h"
#include "engine/core/code.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/text.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/step.h"

namespace {

constexpr int kInstances = 10000;
int64_t g_work = 0;

void StepHandler(CInstance* self, CInstance*) { g_work += self->id & 1; }
void DrawHandler(CInstance* self, CInstance*) { g_work += self->id & 2; }

CompiledCodeEntry g_entries[2] = {{"rwl_Object_oThing_Step_0", StepHandler, nullptr},
                                  {"rwl_Object_oThing_Draw_0", DrawHandler, nullptr}};
GameCodeDescriptor g_descriptor;

// Drawing performs every visible instance's Draw event in depth order, as the frame does, asking
// the memory ahead for the line of the instance that drawing reads.
struct DrawingScreen : RenderServices {
  void GR_DrawScreen() override {
    CRoom* room = Room_GetCurrent();
    if (!room) return;
    EventRun draw(kEventDraw, 0);
    RoomInstanceList_ForEach<kFirstStepLine>(&room->active, [&](CInstance* i) {
      if (i->visible && i->Live()) draw.Perform(i);
    });
  }
};

// One object with both handlers, and a live room with its instances.
struct World {
  CRoom room;
  DrawingScreen screen;
  std::vector<CInstance*> instances;
  std::vector<std::unique_ptr<AnchorActor>> actors = Anchor_MakeActors(kInstances, 100001, 0, 0);
  World() {
    World_RegisterServices();
    RenderServiceSlot().Set(&screen);
    g_descriptor.compiledCodeCount = 2;
    g_descriptor.codeTable = g_entries;
    Code_SetCompiledGame(&g_descriptor);
    Object_Init();
    CObject* thing = Object_Lookup(Object_Add());
    Bench_AddHandler(thing, kEventStep, 0, 0);
    Bench_AddHandler(thing, kEventDraw, 0, 1);
    ObjectLists_Rebuild();
    Room_SetCurrent(&room);
    for (int i = 0; i < kInstances; ++i) instances.push_back(room.AddInstance(float(i % 640), float(i / 640), 0));
    MainLoop().stepTime = GetTimeMicros();
  }
};
World& TheWorld() {
  static World world;
  return world;
}

void BM_GameStep(benchmark::State& state) {
  TheWorld();
  for (auto _ : state) DoAStep();
  benchmark::DoNotOptimize(g_work);
  state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}

void BM_PlainLoop(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    for (CInstance* i : w.instances) StepHandler(i, i);
    for (CInstance* i : w.instances) DrawHandler(i, i);
  }
  benchmark::DoNotOptimize(g_work);
  state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}

void AnchorStep(World& w) {
  for (const auto& a : w.actors) a->Step();
  for (const auto& a : w.actors) Anchor_Move(a.get());
  for (const auto& a : w.actors) a->Draw();
}

void BM_AnchorStep(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) AnchorStep(w);
  benchmark::DoNotOptimize(Anchor_Work());
  state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}

// Medians of five runs each (only the aggregates are reported, so the ratios below take the
// medians), so that one run slowed by the machine does not decide a ratio.
constexpr int kRepetitions = 5;
BENCHMARK(BM_GameStep)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_AnchorStep)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// A benchmark's name as the repetitions report it.
std::string Repeated(const char* name) { return std::string(name) + "/repeats:" + std::to_string(kRepetitions); }

}  // namespace

int main(int argc, char** argv) {
  if (instruction_counts::Counting(argc, argv)) {
    World& w = TheWorld();
    DoAStep();  // the handler answers are kept from here on, as in a running game
    instruction_counts::Measure("game step", [] { DoAStep(); });
    instruction_counts::Measure("anchor step", [&] { AnchorStep(w); });
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  World& w = TheWorld();
  const double paired = paired_ratio::Median([] { DoAStep(); }, [&] { AnchorStep(w); });
  std::printf("game step / anchor step: %.2fx, timed in pairs on the thread's clock: %.2fx (goal: at most 2x)\n",
              reporter.Ratio(Repeated("BM_GameStep"), Repeated("BM_AnchorStep")), paired);
  instruction_counts::PrintPerItem(instruction_counts::Collect(), "instance step", "game step", "anchor step",
                                   kInstances);
  std::printf("game step / plain loop: %.1fx\n", reporter.Ratio(Repeated("BM_GameStep"), Repeated("BM_PlainLoop")));
  benchmark::Shutdown();
  return 0;
}
