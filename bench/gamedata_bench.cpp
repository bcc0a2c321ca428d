// The game's data image: generating it from the manifest (read, settle, write), and starting the
// real game up to its first room (window, device, every module, the image's chunks, the first
// room's instances and creation code), each against reading the generated image file whole, the
// honest floor of any way to get the image.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/services.h"
#include "bench/ratio_reporter.h"
#include "engine/world/main_loop.h"
#include "engine/world/runner.h"
#include "engine/world/world_services.h"
#include "game/game_descriptor.h"
#include "tools/gamedata/emit.h"
#include "tools/gamedata/manifest.h"

namespace {

const char kData[] = HOLDOUT_SOURCE_DIR "/game/data";
const char kImage[] = "/tmp/holdout-gamedata-bench.win";

void BM_GenerateImage(benchmark::State& state) {
  for (auto _ : state) {
    const gamedata::Manifest m = gamedata::LoadManifest(kData);
    std::vector<uint8_t> image = gamedata::BuildImage(m);
    benchmark::DoNotOptimize(image.data());
    auto sources = gamedata::GenerateSources(m);
    benchmark::DoNotOptimize(sources.size());
  }
}

void BM_ReadImageFile(benchmark::State& state) {
  {
    const std::vector<uint8_t> image = gamedata::BuildImage(gamedata::LoadManifest(kData));
    std::ofstream(kImage, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  for (auto _ : state) {
    std::ifstream in(kImage, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(bytes.data());
  }
  std::remove(kImage);
}

std::chrono::steady_clock::time_point g_firstRoomReached;

// The first step has run in the first room: note the time and end the run.
void AtFirstStep() {
  g_firstRoomReached = std::chrono::steady_clock::now();
  WorldService().Game_End();
}

void Descriptor(GameCodeDescriptor* descriptor) {
  Game_GetCodeDescriptor(descriptor);
  Game_InstallIndexCheck();
}

void BM_StartToFirstRoom(benchmark::State& state) {
  char pattern[] = "/tmp/holdout-start-bench-XXXXXX";
  const std::filesystem::path home = mkdtemp(pattern);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  MainLoop_SetFrameHook(AtFirstStep);
  for (auto _ : state) {
    std::vector<std::string> args = {"holdout", "-noerrors", "-debugoutput", (home / "console.txt").string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    App_RegisterServices();
    const auto start = std::chrono::steady_clock::now();
    if (RunnerMain(int(argv.size()), argv.data(), Descriptor) != 0) {
      state.SkipWithError("the game did not start");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(g_firstRoomReached - start).count());
  }
  MainLoop_SetFrameHook(nullptr);
  std::filesystem::remove_all(home);
}

BENCHMARK(BM_GenerateImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadImageFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstRoom)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("generating the image / reading the image file: %.1f\n", reporter.Ratio("BM_GenerateImage", "BM_ReadImageFile"));
  std::printf("starting the game to its first room / reading the image file: %.1f\n",
              reporter.Ratio("BM_StartToFirstRoom/iterations:10/manual_time", "BM_ReadImageFile"));
  benchmark::Shutdown();
  return 0;
}
