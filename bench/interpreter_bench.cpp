// The bytecode interpreter on four kinds of work, each against the same work in Lua 5.4 measured
// in the same run (bench/lua/interp.lua through lua5.4, when it is installed): fib by script
// calls, an arithmetic loop on locals, string building, and an array loop. Prints each ratio
// (interpreter time over Lua time, both in processor time; the goal is 1.0x or less), then, under
// callgrind when valgrind is installed, the instructions of one run of each against Lua's (which
// do not change with the load of the machine).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/instruction_counts.h"
#include "bench/ratio_reporter.h"
#include "engine/core/builtin_variable.h"
#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/memory_manager.h"
#include "engine/core/script_object.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/value.h"
#include "engine/core/variable_access.h"
#include "engine/core/vm_core.h"
#include "engine/world/global_variables.h"
#include "tools/datapack/assembler.h"

namespace {

constexpr const char* kFib = R"(
pushbltn.v argument0
push.d 2
set.d.v lt
bf big
pushbltn.v argument0
ret.v
big:
pushbltn.v argument0
push.d 1
sub.d.v
call.i fib 1
pushbltn.v argument0
push.d 2
sub.d.v
call.i fib 1
add.v.v
ret.v
)";

constexpr const char* kFibMain = "push.d 20\nconv.d.v\ncall.i fib 1\nret.v\n";

constexpr const char* kArithmetic = R"(
push.d 0
pop.v.d local.s
push.d 0
pop.v.d local.i
loop:
pushloc.v i
push.d 100000
set.d.v lt
bf done
pushloc.v s
pushloc.v i
push.d 2
mul.d.v
add.v.v
pop.v.v local.s
pushloc.v i
push.d 1
add.d.v
pop.v.v local.i
b loop
done:
pushloc.v s
ret.v
)";

constexpr const char* kStrings = R"(
push.s ""
conv.s.v
pop.v.v local.s
push.d 0
pop.v.d local.i
loop:
pushloc.v i
push.d 1000
set.d.v lt
bf done
pushloc.v s
push.s "ab"
conv.s.v
add.v.v
pop.v.v local.s
pushloc.v i
push.d 1
add.d.v
pop.v.v local.i
b loop
done:
pushloc.v s
ret.v
)";

constexpr const char* kArrays = R"(
push.d 0
pop.v.d local.i
fill:
pushloc.v i
push.d 10000
set.d.v lt
bf summed
pushloc.v i
pushloc.v i
conv.v.i
pop.v.v local.a[]
pushloc.v i
push.d 1
add.d.v
pop.v.v local.i
b fill
summed:
push.d 0
pop.v.d local.s
push.d 0
pop.v.d local.i
sum:
pushloc.v i
push.d 10000
set.d.v lt
bf done
pushloc.v s
pushloc.v i
conv.v.i
push.v local.a[]
add.v.v
pop.v.v local.s
pushloc.v i
push.d 1
add.d.v
pop.v.v local.i
b sum
done:
pushloc.v s
ret.v
)";

// Scripts by index for the fib calls.
struct BenchWorld : WorldServices {
  std::vector<CCode*> scripts;
  bool Script_Exists(int index) override { return index >= 0 && size_t(index) < scripts.size(); }
  CCode* Script_Code(int index) override { return Script_Exists(index) ? scripts[size_t(index)] : nullptr; }
};

struct Programs {
  BenchWorld world;
  std::vector<std::string> texts;
  std::vector<uint8_t> textImage;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> bytes;
  std::vector<std::unique_ptr<CCode>> codes;
  std::map<std::string, int32_t> locals;

  CCode* Make(const char* name, const char* source) {
    datapack::AssembledCode a;
    std::string error;
    if (!datapack::Assemble(name, source, &a, &error)) {
      std::fprintf(stderr, "%s: %s\n", name, error.c_str());
      std::exit(1);
    }
    datapack::ResolveAssembledCode(
        &a,
        [&](const std::string& variable, int32_t kind) {
          if (kind != -7) return Variable_FindBuiltin(variable.c_str());
          auto it = locals.emplace(variable, int32_t(locals.size())).first;
          return 100000 + it->second;
        },
        [&](const std::string&) { return 100000; },  // fib is script 0
        &texts);
    bytes.push_back(std::make_unique<std::vector<uint8_t>>(a.bytecode));
    auto code = std::make_unique<CCode>(-1, false);
    code->name = name;
    code->bytecode = std::make_unique<VMBuffer>();
    code->bytecode->data = bytes.back()->data();
    code->bytecode->size = int32_t(bytes.back()->size());
    code->bytecode->localsCount = 8;
    codes.push_back(std::move(code));
    return codes.back().get();
  }

  Programs() {
    Variable_RegisterArguments();
    Variable_CreateGlobalObject(8, 8);
    WorldServiceSlot().Set(&world);
    world.scripts.push_back(Make("gml_Script_fib", kFib));
    fibMain = Make("fib_main", kFibMain);
    arithmetic = Make("arithmetic", kArithmetic);
    strings = Make("strings", kStrings);
    arrays = Make("arrays", kArrays);
    textImage.assign(4 * texts.size(), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
      const uint32_t at = uint32_t(textImage.size()), n = uint32_t(texts[i].size());
      std::memcpy(textImage.data() + 4 * i, &at, 4);
      for (int k = 0; k < 4; ++k) textImage.push_back(uint8_t(n >> (8 * k)));
      textImage.insert(textImage.end(), texts[i].begin(), texts[i].end());
    }
    VMGameStrings s;
    s.image = textImage.data();
    s.imageSize = textImage.size();
    s.count = uint32_t(texts.size());
    VM_SetGameStrings(s);
  }

  CCode* fibMain = nullptr;
  CCode* arithmetic = nullptr;
  CCode* strings = nullptr;
  CCode* arrays = nullptr;
};

Programs& P() {
  static Programs programs;
  return programs;
}

// One run of a program on a scratch instance; the result is checked once.
void Run(benchmark::State& state, CCode* code, double expected) {
  QXObjectBase self(4, QXObjectBase::kInstance);
  auto* instance = reinterpret_cast<CInstance*>(&self);
  for (auto _ : state) {
    Value result = Value::MakeUndefined();
    VM_Execute(code, instance, instance, &result, nullptr, 0, nullptr, 0, nullptr);
    if (expected >= 0 && !(result.Is(ValueKind::Real) && result.real == expected)) state.SkipWithError("wrong result");
    if (result.NeedsRelease()) Value_Free(&result);
  }
}

// One run of a program, for the instruction counts.
void RunOnce(CCode* code) {
  QXObjectBase self(4, QXObjectBase::kInstance);
  auto* instance = reinterpret_cast<CInstance*>(&self);
  Value result = Value::MakeUndefined();
  VM_Execute(code, instance, instance, &result, nullptr, 0, nullptr, 0, nullptr);
  if (result.NeedsRelease()) Value_Free(&result);
}

void BM_Fib(benchmark::State& state) { Run(state, P().fibMain, 6765); }
void BM_Arithmetic(benchmark::State& state) { Run(state, P().arithmetic, 9999900000.0); }
void BM_Strings(benchmark::State& state) { Run(state, P().strings, -1); }
void BM_Arrays(benchmark::State& state) { Run(state, P().arrays, 49995000); }
BENCHMARK(BM_Fib)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Arithmetic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Strings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Arrays)->Unit(benchmark::kMicrosecond);

// Lua's nanoseconds per run of each work, measured now; empty when lua5.4 is not installed.
std::map<std::string, double> LuaTimes() {
  std::map<std::string, double> times;
  const std::string command = "lua5.4 " HOLDOUT_SOURCE_DIR "/bench/lua/interp.lua 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return times;
  char name[64];
  double ns = 0;
  while (std::fscanf(pipe, "%63s %lf", name, &ns) == 2) times[name] = ns;
  pclose(pipe);
  return times;
}

// Instructions of lua5.4 running a work runs times under callgrind; 0 when it could not be counted.
uint64_t LuaInstructions(const char* work, int runs) {
  char out[] = "/tmp/holdout-lua-callgrind-XXXXXX";
  const int fd = mkstemp(out);
  if (fd < 0) return 0;
  close(fd);
  const std::string command = std::string("valgrind --tool=callgrind --quiet --callgrind-out-file=") + out +
                              " lua5.4 " HOLDOUT_SOURCE_DIR "/bench/lua/interp.lua count " + work + " " +
                              std::to_string(runs) + " >/dev/null 2>&1";
  uint64_t total = 0;
  if (std::system(command.c_str()) == 0) {
    FILE* in = std::fopen(out, "r");
    char line[512];
    while (in && std::fgets(line, sizeof line, in))
      if (std::strncmp(line, "summary: ", 9) == 0) total = std::strtoull(line + 9, nullptr, 10);
    if (in) std::fclose(in);
  }
  std::remove(out);
  return total;
}

constexpr struct {
  const char* bench;
  const char* lua;
} kPairs[] = {{"BM_Fib", "fib"}, {"BM_Arithmetic", "arithmetic"}, {"BM_Strings", "strings"}, {"BM_Arrays", "arrays"}};

// Each work's instructions, ours against Lua's: Lua's count with its start-up taken away.
void PrintInstructions() {
  const std::map<std::string, uint64_t> ours = instruction_counts::Collect();
  if (ours.empty()) return;
  constexpr int kLuaRuns = 4;
  for (const auto& p : kPairs) {
    auto it = ours.find(p.lua);
    const uint64_t base = LuaInstructions(p.lua, 0), more = LuaInstructions(p.lua, kLuaRuns);
    if (it == ours.end() || base == 0 || more <= base) continue;
    const double lua = double(more - base) / kLuaRuns;
    std::printf("%-12s callgrind instructions per run: interpreter %.0f, Lua 5.4 %.0f (%.2fx)\n", p.lua,
                double(it->second), lua, double(it->second) / lua);
  }
}

}  // namespace

int main(int argc, char** argv) {
  MemoryManager_PrepareHeap();  // as the runner's process has it: large blocks from the heap
  if (instruction_counts::Counting(argc, argv)) {
    const std::pair<const char*, CCode*> works[] = {
        {"fib", P().fibMain}, {"arithmetic", P().arithmetic}, {"strings", P().strings}, {"arrays", P().arrays}};
    for (const auto& [name, code] : works) {
      RunOnce(code);  // the pools warm, as in the timed runs
      instruction_counts::Measure(name, [code = code] { RunOnce(code); });
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::map<std::string, double> lua = LuaTimes();
  if (lua.empty()) {
    std::printf("lua5.4 is not installed: no ratios\n");
    return 0;
  }
  for (const auto& p : kPairs) {
    auto it = lua.find(p.lua);
    // Lua can only time itself in processor time; ours is taken the same way.
    const double ours = reporter.CpuTime(p.bench) * 1000;  // microseconds to nanoseconds
    if (it == lua.end() || ours <= 0) continue;
    std::printf("%-12s interpreter / Lua 5.4 = %.2fx (goal <= 1.0x)\n", p.lua, ours / it->second);
  }
  PrintInstructions();
  return 0;
}
