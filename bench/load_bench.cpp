// Start-up to the first room for data files of 1,000, 2,000 and 5,000 objects written with
// datapack: three-deep parent chains, Create, Step, Draw and collision handlers, and 200
// instances in each of (objects / 25) rooms (200 rooms at the largest). Each run reads the file,
// walks its chunks, prepares the game and starts its first room. Compared with a plain sized read
// of the same file, and with each other: start-up should grow no faster than the file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/core/builtin_variable.h"
#include "engine/core/code.h"
#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/variable_access.h"
#include "engine/core/variable_names.h"
#include "engine/world/command_line.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_data.h"
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"
#include "engine/world/instance.h"
#include "engine/world/instance_variables.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/runner.h"
#include "engine/world/script.h"
#include "engine/world/step.h"
#include "engine/world/world_services.h"
#include "tools/datapack/datapack.h"

namespace {

constexpr int kInstancesPerRoom = 200;
constexpr int kObjectsPerRoom = 25;
constexpr int kChain = 3;  // root, child, grandchild

void Handler(CInstance*, CInstance*) {}

// One generated game: its file and the compiled code its handlers name.
struct Game {
  std::string path;
  size_t bytes = 0;
  std::vector<std::string> traceNames;
  std::vector<CompiledCodeEntry> entries;
};

std::map<int, Game> g_games;
const Game* g_current = nullptr;

std::string GamePath(int objects) {
  return (std::filesystem::temp_directory_path() /
          ("load_bench_" + std::to_string(::getpid()) + "_" + std::to_string(objects) + ".win"))
      .string();
}

// Every root has Create and Step, every child Draw, every grandchild a collision with the root
// of the next chain; each instance is a grandchild, so it inherits all four.
const Game& MakeGame(int objects) {
  Game& game = g_games[objects];
  if (!game.path.empty()) return game;
  std::vector<datapack::Object> list(static_cast<size_t>(objects));
  auto handler = [&](int object, int type, int sub) {
    const int32_t id = int32_t(game.traceNames.size());
    game.traceNames.push_back(Code_ObjectEventTraceName(list[size_t(object)].name.c_str(), type, sub));
    list[size_t(object)].events[size_t(type)].push_back(datapack::ObjectEvent{sub, id});
  };
  for (int o = 0; o < objects; ++o) {
    datapack::Object& object = list[size_t(o)];
    object.name = "obj" + std::to_string(o);
    const int level = o % kChain;
    if (level > 0) object.parent = o - 1;
    if (level == 0) {
      handler(o, kEventCreate, 0);
      handler(o, kEventStep, 0);
    } else if (level == 1) {
      handler(o, kEventDraw, 0);
    } else {
      handler(o, kEventCollision, (o + 1) % (objects - objects % kChain));
    }
  }
  for (const std::string& name : game.traceNames) game.entries.push_back(CompiledCodeEntry{name.c_str(), Handler, nullptr});

  datapack::GameDataWriter out;
  datapack::Header header;
  header.gameName = "load";
  std::vector<datapack::Room> rooms(size_t(objects / kObjectsPerRoom));
  int32_t id = 100001;
  for (size_t r = 0; r < rooms.size(); ++r) {
    rooms[r].name = "room" + std::to_string(r);
    header.roomOrder.push_back(int32_t(r));
    for (int i = 0; i < kInstancesPerRoom; ++i) {
      datapack::RoomInstance instance;
      instance.object = int32_t((r * kInstancesPerRoom + size_t(i)) % size_t(objects / kChain)) * kChain + kChain - 1;
      instance.id = id++;
      instance.x = i % 20 * 32;
      instance.y = i / 20 * 32;
      rooms[r].instances.push_back(instance);
    }
  }
  header.lastInstanceId = id;
  datapack::WriteHeader(out, header);
  datapack::WriteObjects(out, list);
  datapack::WriteRooms(out, rooms);
  const std::vector<uint8_t> image = out.Build();
  game.path = GamePath(objects);
  game.bytes = image.size();
  if (!datapack::WriteFile(game.path, image)) std::fprintf(stderr, "cannot write %s\n", game.path.c_str());
  return game;
}

void Describe(GameCodeDescriptor* d) {
  d->compiledCodeCount = int32_t(g_current->entries.size());
  d->codeTable = const_cast<CompiledCodeEntry*>(g_current->entries.data());
}

// The module state a run starts from, as the program has it before its first run.
void Fresh() {
  Settings_Reset();
  Header_Reset();
  Options_Reset();
  GameData_Reset();
  GameData_ResetChunkReaders();
  GameData_ResetCodeNameLookups();
  Code_Variable_Reset();
  Runner_ClearBuiltinRegistrars();
  RuntimeError_Reset();
  Code_Reset();
  Function_Free();
  Variable_Reset();
  World_RegisterServices();
  Variable_InitBuiltins();
  Instance_Reset();
  Event_Reset();
  MainLoop_Reset();
  Step_Reset();
  ShowErrorDialogs = false;
  Console_Settings().silenceStdout = true;
}

void TearDown() {
  EndGame();
  MainLoop_Reset();
  Room_Free();
  Instance_FreeAll();
  Instance_Reset();
  Event_Reset();
  Variable_ClearBuiltins();
  Script_Free();
  Object_Free();
  Code_Reset();
  Function_Free();
  Variable_Reset();
  GameData_Reset();
}

// Reading the file, walking and preparing the game, and starting its first room.
bool StartUp(const Game& game) {
  g_current = &game;
  GameData_SetDescriptorSource(Describe);
  Settings().gameFile = game.path;
  RunnerLoadGame();
  GameDataState& data = GameData();
  if (!data.loaded || !PreScanChunks(data.bytes.data(), data.bytes.size())) return false;
  return DoTheWork() && Room_GetCurrent() != nullptr;
}

void BM_StartUp(benchmark::State& state) {
  const Game& game = MakeGame(int(state.range(0)));
  for (auto _ : state) {
    Fresh();
    const auto start = std::chrono::steady_clock::now();
    const bool started = StartUp(game);
    const auto end = std::chrono::steady_clock::now();
    TearDown();
    if (!started) {
      state.SkipWithError("the game did not start");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["MB"] = double(game.bytes) / 1e6;
}

// The runner's read of the game file alone.
void BM_ReadGameFile(benchmark::State& state) {
  const Game& game = MakeGame(int(state.range(0)));
  for (auto _ : state) {
    Fresh();
    g_current = &game;
    GameData_SetDescriptorSource(Describe);
    Settings().gameFile = game.path;
    const auto start = std::chrono::steady_clock::now();
    RunnerLoadGame();
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(GameData().bytes.data());
    GameData_Reset();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

// The anchor: one sized read of the file into a buffer.
void BM_PlainRead(benchmark::State& state) {
  const Game& game = MakeGame(int(state.range(0)));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(game.path.c_str(), "rb");
    std::vector<uint8_t> bytes(game.bytes);
    const size_t got = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
    if (f) std::fclose(f);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(got);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

BENCHMARK(BM_StartUp)->Arg(1000)->Arg(2000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadGameFile)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PlainRead)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int n : {1000, 2000, 5000})
    if (g_games.count(n)) std::printf("file of %d objects: %.1f MB\n", n, double(g_games[n].bytes) / 1e6);
  std::printf("start-up 5,000 / 2,000 objects: %.2fx (file %.2fx; goal: at most 3x)\n",
              reporter.Ratio("BM_StartUp/5000/iterations:3/manual_time", "BM_StartUp/2000/iterations:3/manual_time"),
              g_games.count(5000) && g_games.count(2000) ? double(g_games[5000].bytes) / double(g_games[2000].bytes) : 0.0);
  std::printf("start-up 5,000 objects / plain read: %.1fx\n",
              reporter.Ratio("BM_StartUp/5000/iterations:3/manual_time", "BM_PlainRead/5000/iterations:20/manual_time"));
  std::printf("runner's read / plain read: %.2fx (goal: at most 2x)\n",
              reporter.Ratio("BM_ReadGameFile/5000/iterations:20/manual_time", "BM_PlainRead/5000/iterations:20/manual_time"));
  for (auto& [n, game] : g_games) std::filesystem::remove(game.path);
  benchmark::Shutdown();
  return 0;
}
