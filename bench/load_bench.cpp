// Start-up to the first room for data files of 1,000, 2,000 and 5,000 objects written with
// datapack: three-deep parent chains, Create, Step, Draw and collision handlers, and 200
// instances in each of (objects / 25) rooms (200 rooms at the largest). Each run reads the file,
// walks its chunks, prepares the game and starts its first room, in a process of its own. Compared with a plain sized read
// of the same file, and with each other: start-up should grow no faster than the file.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/core/code.h"
#include "engine/core/console.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/world_services.h"
#include "engine/world/command_line.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_data.h"
#include "engine/world/instance_variables.h"
#include "engine/world/room.h"
#include "engine/world/runner.h"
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

// Runs f in a child process (so every run starts from the state a program starts with) and
// returns the seconds it reports; negative when it failed.
template <class F>
double InChild(F f) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    World_RegisterServices();
    Variable_InitBuiltins();
    ShowErrorDialogs = false;
    Console_Settings().silenceStdout = true;
    const double seconds = f();
    const ssize_t written = write(fds[1], &seconds, sizeof seconds);
    _exit(written == sizeof seconds ? 0 : 1);
  }
  close(fds[1]);
  double seconds = -1;
  if (read(fds[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return seconds;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reading the file, walking and preparing the game, and starting its first room.
double StartUp(const Game& game) {
  g_current = &game;
  GameData_SetDescriptorSource(Describe);
  Settings().gameFile = game.path;
  const auto start = std::chrono::steady_clock::now();
  RunnerLoadGame();
  GameDataState& data = GameData();
  if (!data.loaded || !PreScanChunks(data.bytes.data(), data.bytes.size())) return -1;
  if (!DoTheWork() || !Room_GetCurrent()) return -1;
  return Since(start);
}

void BM_StartUp(benchmark::State& state) {
  const Game& game = MakeGame(int(state.range(0)));
  for (auto _ : state) {
    const double seconds = InChild([&] { return StartUp(game); });
    if (seconds < 0) {
      state.SkipWithError("the game did not start");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["MB"] = double(game.bytes) / 1e6;
}

// The runner's read of the game file alone.
void BM_ReadGameFile(benchmark::State& state) {
  const Game& game = MakeGame(int(state.range(0)));
  for (auto _ : state) {
    const double seconds = InChild([&] {
      g_current = &game;
      GameData_SetDescriptorSource(Describe);
      Settings().gameFile = game.path;
      const auto start = std::chrono::steady_clock::now();
      RunnerLoadGame();
      return GameData().loaded ? Since(start) : -1;
    });
    if (seconds < 0) {
      state.SkipWithError("the file was not read");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

// The anchor: one sized read of the file into a new buffer, in a process of its own as well.
void BM_PlainRead(benchmark::State& state) {
  const Game& game = MakeGame(int(state.range(0)));
  for (auto _ : state) {
    const double seconds = InChild([&] {
      const auto start = std::chrono::steady_clock::now();
      std::FILE* f = std::fopen(game.path.c_str(), "rb");
      std::vector<uint8_t> bytes(game.bytes);
      const size_t got = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
      if (f) std::fclose(f);
      benchmark::DoNotOptimize(bytes.data());
      return got == game.bytes ? Since(start) : -1;
    });
    if (seconds < 0) {
      state.SkipWithError("the file was not read");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

BENCHMARK(BM_StartUp)->Arg(1000)->Arg(2000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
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
              reporter.Ratio("BM_StartUp/5000/iterations:10/manual_time", "BM_StartUp/2000/iterations:10/manual_time"),
              g_games.count(5000) && g_games.count(2000) ? double(g_games[5000].bytes) / double(g_games[2000].bytes) : 0.0);
  std::printf("start-up 5,000 objects / plain read: %.1fx\n",
              reporter.Ratio("BM_StartUp/5000/iterations:10/manual_time", "BM_PlainRead/5000/iterations:20/manual_time"));
  std::printf("runner's read / plain read: %.2fx (goal: at most 2x)\n",
              reporter.Ratio("BM_ReadGameFile/5000/iterations:20/manual_time", "BM_PlainRead/5000/iterations:20/manual_time"));
  for (auto& [n, game] : g_games) std::filesystem::remove(game.path);
  benchmark::Shutdown();
  return 0;
}
