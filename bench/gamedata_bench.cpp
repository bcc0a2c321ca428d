// The game's data image: generating it from the manifest (read, settle, write; the sounds made once
// in the process, so the later runs take them as made), making every sound from its source on
// one thread, and starting the
// real game up to its first room (window, device, every module, the image's chunks, the first
// room's instances and creation code), each against reading the generated image file whole, the
// honest floor of any way to get the image; the start-up also against a plain loop decoding every
// texture page of the image with libpng on one thread, beside a bare window with an OpenGL
// context (what any start-up pays here before its own work), and the time and peak memory of the
// real program's "-headless" start-up.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/services.h"
#include "bench/ratio_reporter.h"
#include "engine/core/seams/world_services.h"
#include "engine/world/main_loop.h"
#include "engine/world/runner.h"
#include "game/game_descriptor.h"
#include "tools/gamedata/emit.h"
#include "tools/gamedata/manifest.h"
#include "tools/gamedata/sounds.h"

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

// Every sound made from its source on one thread, nothing kept from a run before (the image's
// generation makes them on a few threads, and once per process).
void BM_MakeEverySound(benchmark::State& state) {
  const gamedata::Manifest m = gamedata::LoadManifest(kData);
  const gamedata::SoundBook book = gamedata::ReadSoundBook(m);
  for (auto _ : state)
    for (const gamedata::Sound& s : m.sounds)
      if (!s.name.empty()) benchmark::DoNotOptimize(gamedata::MakeSoundAsset(book, s.name).bytes.data());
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

// The texture pages of the embedded image: the encoded bytes of each page of the TXTR chunk (to
// the chunk's end; the decoder stops at the image's own end).
std::vector<std::pair<const uint8_t*, size_t>> TexturePages() {
  GameCodeDescriptor descriptor;
  Game_GetCodeDescriptor(&descriptor);
  const uint8_t* image = descriptor.dataImage;
  const size_t size = descriptor.dataImageSize;
  auto u32 = [&](size_t at) {
    return at + 4 <= size ? uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 |
                                uint32_t(image[at + 3]) << 24
                          : 0u;
  };
  std::vector<std::pair<const uint8_t*, size_t>> pages;
  for (size_t chunk = 8; chunk + 8 <= size; chunk += 8 + size_t(u32(chunk + 4))) {
    if (std::memcmp(image + chunk, "TXTR", 4) != 0) continue;
    const size_t end = std::min(size, chunk + 8 + size_t(u32(chunk + 4)));
    const uint32_t count = u32(chunk + 8);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t data = u32(u32(chunk + 12 + 4 * size_t(i)) + 4);
      if (data < end) pages.emplace_back(image + data, end - data);
    }
  }
  return pages;
}

// Every page decoded to 32-bit pixels with libpng's simplified reader, one after another.
void BM_DecodePagesWithLibpng(benchmark::State& state) {
  const auto pages = TexturePages();
  if (pages.empty()) state.SkipWithError("no texture pages");
  for (auto _ : state) {
    for (const auto& [data, length] : pages) {
      png_image png{};
      png.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_memory(&png, data, length)) continue;
      png.format = PNG_FORMAT_BGRA;
      std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
      png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr);
      benchmark::DoNotOptimize(pixels.data());
    }
  }
  state.counters["pages"] = double(pages.size());
}

extern "C" char** environ;

// One run of the real program's "-headless" start-up check (process start to the end of the
// first room's creation code): its wall time, the CPU time of all its threads and its peak
// resident memory. False when the program could not be run or failed. The peak is taken from the
// first run, made before this process has grown: the child's figure also counts the memory this
// process had when the child was made.
struct HeadlessRun {
  double wallSeconds = 0, cpuSeconds = 0, peakMegabytes = 0;
};

bool RunHeadless(HeadlessRun* run) {
  char pattern[] = "/tmp/holdout-headless-bench-XXXXXX";
  const std::filesystem::path home = mkdtemp(pattern);
  std::vector<std::string> args = {HOLDOUT_GAME_PROGRAM, "-headless"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // This process's environment (the bench set the drivers and its own data folder).
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = 0;
  rusage usage{};
  const auto start = std::chrono::steady_clock::now();
  const bool ran = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                   wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  std::filesystem::remove_all(home);
  if (!ran) return false;
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  run->wallSeconds = std::chrono::duration<double>(end - start).count();
  run->cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run->peakMegabytes = double(usage.ru_maxrss) / 1024.0;
  return true;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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

// The floor of any start-up with a window here: a bare hidden SDL window of the game's size with
// an OpenGL 3.3 context made current and cleared once, without the runner (the GL driver is
// loaded again for each window, as for each start of the game).
void BM_BareWindowAndGLContext(benchmark::State& state) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no video");
    return;
  }
  using ClearFunction = void (*)(unsigned);
  using FinishFunction = void (*)();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 688,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
      if (window) SDL_DestroyWindow(window);
      state.SkipWithError("no OpenGL 3.3 context");
      break;
    }
    auto clear = reinterpret_cast<ClearFunction>(SDL_GL_GetProcAddress("glClear"));
    auto finish = reinterpret_cast<FinishFunction>(SDL_GL_GetProcAddress("glFinish"));
    if (clear && finish) {
      clear(0x00004000u);  // the colour buffer
      finish();
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

BENCHMARK(BM_GenerateImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeEverySound)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadImageFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePagesWithLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstRoom)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_BareWindowAndGLContext)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  constexpr int kHeadlessRuns = 5;
  std::vector<double> headlessWall, headlessCpu;
  double headlessPeak = 0;
  for (int i = 0; i < kHeadlessRuns; ++i) {
    HeadlessRun run;
    if (!RunHeadless(&run)) break;
    if (i == 0) headlessPeak = run.peakMegabytes;
    headlessWall.push_back(run.wallSeconds * 1e3);
    headlessCpu.push_back(run.cpuSeconds * 1e3);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("generating the image / reading the image file: %.1f\n", reporter.Ratio("BM_GenerateImage", "BM_ReadImageFile"));
  std::printf("making every sound on one thread / reading the image file: %.1f\n",
              reporter.Ratio("BM_MakeEverySound/iterations:2", "BM_ReadImageFile"));
  std::printf("starting the game to its first room / reading the image file: %.1f\n",
              reporter.Ratio("BM_StartToFirstRoom/iterations:10/manual_time", "BM_ReadImageFile"));
  std::printf("starting the game to its first room / decoding every texture page with libpng: %.2fx (goal: at most 0.5x)\n",
              reporter.Ratio("BM_StartToFirstRoom/iterations:10/manual_time", "BM_DecodePagesWithLibpng"));
  std::printf("a bare window and OpenGL context, the floor of any start-up here / decoding every texture page with "
              "libpng: %.2fx\n",
              reporter.Ratio("BM_BareWindowAndGLContext/iterations:10/manual_time", "BM_DecodePagesWithLibpng"));
  // The whole program from its process start (loading its libraries and the GL driver's) to the
  // end of its first room's creation code; its CPU time counts every thread it ran.
  const double decodeMs = reporter.Time("BM_DecodePagesWithLibpng");  // in milliseconds
  const double wallMs = Median(headlessWall), cpuMs = Median(headlessCpu);
  std::printf("holdout -headless, median of %zu runs: %.0f ms wall, %.0f ms CPU; / decoding every texture page with "
              "libpng: %.2fx wall, %.2fx CPU (goal: at most 0.5x)\n",
              headlessWall.size(), wallMs, cpuMs, decodeMs > 0 ? wallMs / decodeMs : 0.0,
              decodeMs > 0 ? cpuMs / decodeMs : 0.0);
  std::printf("peak memory of holdout -headless: %.0f MB (goal: at most 150 MB)\n", headlessPeak);
  benchmark::Shutdown();
  return 0;
}
