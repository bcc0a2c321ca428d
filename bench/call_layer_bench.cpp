// The compiled game's call into a built-in: CallBuiltin with its arguments written out as the game
// writes them (a grid and two cell numbers, each made a value at the call) against calling the
// built-in's handler directly with the same values, for ds_grid_get, the call the route waves and
// the field make most. Prints the ratio (timed in pairs, median of the rounds) and, from callgrind,
// the instructions of each, beside the mallocs one call through the call layer makes (counted
// over a million calls), which should be none.
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "bench/instruction_counts.h"
#include "bench/paired_ratio.h"
#include "engine/core/function_table.h"
#include "engine/data/ds_grid.h"
#include "game/foundation/game_support.h"

// Every malloc of the process is counted: the call layer's own allocations would show here.
extern "C" void* __libc_malloc(size_t size);
std::atomic<uint64_t> g_mallocs{0};
extern "C" void* malloc(size_t size) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

namespace {

constexpr int kCalls = 1000;  // one round of calls, over the cells of a 40 x 25 grid
constexpr int kColumns = 40;

FunctionReference g_gridGet{"ds_grid_get", -1};
BuiltinHandler g_handler = nullptr;
double g_grid = -1;
double g_sink = 0;

// Through the call layer, as the game's code calls it.
void ThroughCallBuiltin() {
  double sum = 0;
  for (int i = 0; i < kCalls; ++i) sum += Number(CallBuiltin(nullptr, nullptr, g_gridGet, {g_grid, i % kColumns, i / kColumns}));
  g_sink += sum;
}

// The handler itself, called with the same values made the same way and its result released.
void Direct() {
  double sum = 0;
  for (int i = 0; i < kCalls; ++i) {
    Value args[3] = {Value::MakeReal(g_grid), Value::MakeReal(i % kColumns), Value::MakeReal(i / kColumns)};
    Value result = Value::MakeUndefined();
    g_handler(result, nullptr, nullptr, 3, args);
    sum += Number(result);
    if (result.NeedsRelease()) Value_Free(&result);
  }
  g_sink += sum;
}

bool Prepare() {
  RegisterGridFunctions();
  RegisterGridAccessors(true);
  if (!Function_Find("ds_grid_get", &g_gridGet.id)) return false;
  const BuiltinFunction* entry = nullptr;
  int32_t count = 0, flag = 0;
  Function_GetInfo(g_gridGet.id, &entry, &g_handler, &count, &flag);
  int32_t create = -1;
  if (!g_handler || !Function_Find("ds_grid_create", &create)) return false;
  Value w = Value::MakeReal(kColumns), h = Value::MakeReal(kCalls / kColumns), result = Value::MakeUndefined();
  Value* args[2] = {&w, &h};
  Function_CallByIndex(nullptr, nullptr, result, 2, create, args);
  g_grid = result.real;
  return g_grid >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!Prepare()) {
    std::fprintf(stderr, "call_layer_bench: ds_grid_get is not there\n");
    return 1;
  }
  if (instruction_counts::Counting(argc, argv)) {
    instruction_counts::Measure("call_builtin", ThroughCallBuiltin);
    instruction_counts::Measure("direct", Direct);
    return 0;
  }
  ThroughCallBuiltin();
  const uint64_t before = g_mallocs.load();
  for (int r = 0; r < 1000; ++r) ThroughCallBuiltin();
  const uint64_t mallocs = g_mallocs.load() - before;
  const double ratio = paired_ratio::Median(ThroughCallBuiltin, Direct, 61);
  std::printf("CallBuiltin(ds_grid_get) / the handler called directly: %.2fx (goal <= 1.5x), timed in pairs\n", ratio);
  std::printf("mallocs in a million calls through CallBuiltin: %llu (goal 0)\n", static_cast<unsigned long long>(mallocs));
  const auto counts = instruction_counts::Collect();
  if (counts.count("call_builtin") && counts.count("direct") && counts.at("direct") > 0)
    std::printf("instructions a call: %.1f through CallBuiltin, %.1f direct: %.2fx\n", double(counts.at("call_builtin")) / kCalls,
                double(counts.at("direct")) / kCalls, double(counts.at("call_builtin")) / double(counts.at("direct")));
  return g_sink == 12345.678 ? 2 : 0;
}
