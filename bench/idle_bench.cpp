// The idle game: the real image on its main menu at the room's speed, frames paced as the program
// paces them and drawn offscreen (the software rasterizer). Over 10 seconds it reads from /proc
// the processor time of the main thread (the game's), and for every frame how late its wait
// ended against its due time and how long its work took (the step with its drawing, to the
// frame's end): the share of one core, the lateness (median, 95th percentile, worst) and the
// slowest frame's work beside the median's.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/services.h"
#include "engine/core/seams/world_services.h"
#include "engine/platform/input.h"
#include "engine/world/main_loop.h"
#include "engine/world/runner.h"
#include "game/game_descriptor.h"
#include "game_index.h"

namespace {

constexpr double kMeasureSeconds = 10;
constexpr int kSettleFrames = 90;  // the menu's fade in

struct Idle {
  int frame = 0;
  int menuFrames = 0;
  bool measuring = false, done = false;
  int64_t start = 0, lastHook = 0;
  double cpuStart = 0;
  double cpuSeconds = 0, wallSeconds = 0;
  std::vector<double> lateness, work;
} g_idle;

// The main thread's user and system time, in seconds.
double ThreadCpuSeconds() {
  std::ifstream in("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) {
      stime = std::atof(field.c_str());
      break;
    }
  }
  return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void AtFrame() {
  Idle& s = g_idle;
  ++s.frame;
  const int64_t now = GetTimeMicros();
  // Past the logo as a player goes: a click.
  if (s.frame == 3) {
    IO_OnMouseMove(640, 344);
    IO_OnMouseButtonDown(1, 640, 344);
  } else if (s.frame == 4) {
    IO_OnMouseButtonUp(1, 640, 344);
  }
  if (MainLoop().currentRoomIndex == res::r_menu) ++s.menuFrames;
  if (!s.measuring && s.menuFrames >= kSettleFrames) {
    s.measuring = true;
    s.start = now;
    s.cpuStart = ThreadCpuSeconds();
  } else if (s.measuring) {
    s.lateness.push_back(double(MainLoop().frameStarted - MainLoop().frameDue) / 1000.0);
    s.work.push_back(double(now - MainLoop().frameStarted) / 1000.0);
    if (double(now - s.start) / 1e6 >= kMeasureSeconds) {
      s.cpuSeconds = ThreadCpuSeconds() - s.cpuStart;
      s.wallSeconds = double(now - s.start) / 1e6;
      s.done = true;
      WorldService().Game_End();
    }
  }
  if (s.frame > 3000 && !s.measuring) WorldService().Game_End();  // the menu never came
  s.lastHook = now;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void Descriptor(GameCodeDescriptor* descriptor) { Game_GetCodeDescriptor(descriptor); }

}  // namespace

int main() {
  char pattern[] = "/tmp/holdout-idle-bench-XXXXXX";
  const std::filesystem::path home = mkdtemp(pattern);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  MainLoop_SetFrameHook(AtFrame);
  std::vector<std::string> args = {"holdout", "-noerrors", "-debugoutput", (home / "console.txt").string(), "-output",
                                   (home / "console.txt").string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  App_RegisterServices();
  const int code = RunnerMain(int(argv.size()), argv.data(), Descriptor);
  MainLoop_SetFrameHook(nullptr);
  std::filesystem::remove_all(home);
  if (code != 0 || !g_idle.done) {
    std::fprintf(stderr, "idle_bench: the menu was not measured\n");
    return 1;
  }
  const Idle& s = g_idle;
  std::printf("main menu, %zu frames in %.1f s: the main thread used %.1f%% of one core (goal <= 10%%)\n", s.work.size(),
              s.wallSeconds, 100 * s.cpuSeconds / s.wallSeconds);
  std::printf("  frame start after its due time: median %.3f ms, p95 %.3f ms, worst %.3f ms (goal <= 1 ms)\n",
              Percentile(s.lateness, 0.5), Percentile(s.lateness, 0.95), Percentile(s.lateness, 1.0));
  const double median = Percentile(s.work, 0.5), slowest = Percentile(s.work, 1.0);
  std::printf("  a frame's work: median %.2f ms, slowest %.2f ms (%.1fx the median, goal <= 3x)\n", median, slowest,
              median > 0 ? slowest / median : 0);
  return 0;
}
