// The idle game: the real image on its main menu at the room's speed, frames paced as the program
// paces them and drawn offscreen (the software rasterizer). Over 10 seconds it reads from /proc
// the processor time of the main thread (the game's), and for every frame how late its wait
// ended against its due time and how long its work took (the step with its drawing, to the
// frame's end): the share of one core, the lateness (median, 95th percentile, worst) and the
// slowest frame's work beside the median's, and the main thread's context switches a frame.
// HOLDOUT_BENCH_GLCALLS=1 also counts the OpenGL calls of the measured frames, by name.
#include <SDL2/SDL.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/services.h"
#include "engine/core/seams/world_services.h"
#include "engine/platform/input.h"
#include "engine/render/device/gl_functions.h"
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
  long voluntaryStart = 0, involuntaryStart = 0, voluntary = 0, involuntary = 0;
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

// The main thread's voluntary and involuntary context switches so far.
void ThreadSwitches(long* voluntary, long* involuntary) {
  std::ifstream in("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) *voluntary = std::atol(line.c_str() + 24);
    if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) *involuntary = std::atol(line.c_str() + 27);
  }
}

// OpenGL calls counted by name: each entry point the device uses is swapped for a counting one.
enum GLEntry {
#define HOLDOUT_GL_ENTRY(type, name) kGL_##name,
  HOLDOUT_GL_FUNCTIONS(HOLDOUT_GL_ENTRY)
#undef HOLDOUT_GL_ENTRY
      kGLEntries
};
int64_t g_glCalls[kGLEntries] = {};
int64_t g_vertices = 0;
bool g_countCalls = false;
// The calls of the first measured frame, in order, with the framebuffer a bind names and the
// vertices a draw draws (else -1).
std::vector<std::pair<int, int64_t>> g_oneFrame;
bool g_recordFrame = false;
std::map<GLuint, std::pair<int, int>> g_textureSizes;  // of the textures the measured frames bind

template <int Entry, typename F>
struct Counted;
template <int Entry, typename R, typename... A>
struct Counted<Entry, R(APIENTRY*)(A...)> {
  static inline R(APIENTRY* real)(A...) = nullptr;
  static R APIENTRY Call(A... a) {
    if (g_countCalls) {
      ++g_glCalls[Entry];
      if (g_recordFrame) {
        int64_t detail = -1;
        if constexpr (Entry == kGL_glDrawArrays) detail = int64_t(std::get<2>(std::tuple<A...>(a...)));
        if constexpr (Entry == kGL_glBindFramebuffer || Entry == kGL_glBindTexture)
          detail = int64_t(std::get<1>(std::tuple<A...>(a...)));
        g_oneFrame.emplace_back(Entry, detail);
      }
      if constexpr (Entry == kGL_glBindTexture) {
        // A texture's size, the first time it is bound in a measured frame.
        const GLuint id = std::get<1>(std::tuple<A...>(a...));
        if (id && g_textureSizes.emplace(id, std::pair<int, int>{0, 0}).second) {
          real(a...);
          auto size = reinterpret_cast<PFNGLGETTEXLEVELPARAMETERIVPROC>(SDL_GL_GetProcAddress("glGetTexLevelParameteriv"));
          if (size) {
            size(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &g_textureSizes[id].first);
            size(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &g_textureSizes[id].second);
          }
        }
      }
      if constexpr (Entry == kGL_glDrawArrays) g_vertices += int64_t(std::get<2>(std::tuple<A...>(a...)));
    }
    return real(a...);
  }
};

void CountGLCalls() {
#define HOLDOUT_GL_COUNT(type, name)                 \
  Counted<kGL_##name, type>::real = gl::name;        \
  gl::name = &Counted<kGL_##name, type>::Call;
  HOLDOUT_GL_FUNCTIONS(HOLDOUT_GL_COUNT)
#undef HOLDOUT_GL_COUNT
}

void PrintGLCalls(size_t frames) {
  static const char* const names[] = {
#define HOLDOUT_GL_NAME(type, name) #name,
      HOLDOUT_GL_FUNCTIONS(HOLDOUT_GL_NAME)
#undef HOLDOUT_GL_NAME
  };
  int64_t all = 0;
  for (int64_t n : g_glCalls) all += n;
  std::printf("  OpenGL calls a frame: %.1f, vertices drawn a frame: %.0f\n", double(all) / double(frames),
              double(g_vertices) / double(frames));
  for (int i = 0; i < kGLEntries; ++i)
    if (g_glCalls[i] > 0) std::printf("    %-28s %8.2f\n", names[i], double(g_glCalls[i]) / double(frames));
  std::printf("  textures bound:");
  for (const auto& [id, size] : g_textureSizes) std::printf(" %u (%d x %d)", id, size.first, size.second);
  std::printf("\n");
  std::printf("  one frame's calls in order (a run of one call as its count):\n   ");
  for (size_t i = 0; i < g_oneFrame.size();) {
    size_t j = i;
    while (j < g_oneFrame.size() && g_oneFrame[j] == g_oneFrame[i]) ++j;
    std::printf(" %s", names[g_oneFrame[i].first] + 2);
    if (g_oneFrame[i].second >= 0) std::printf("(%lld)", static_cast<long long>(g_oneFrame[i].second));
    if (j - i > 1) std::printf("x%zu", j - i);
    i = j;
  }
  std::printf("\n");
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
    ThreadSwitches(&s.voluntaryStart, &s.involuntaryStart);
    if (std::getenv("HOLDOUT_BENCH_GLCALLS")) {
      CountGLCalls();
      g_countCalls = true;
      g_recordFrame = true;
    }
  } else if (s.measuring) {
    g_recordFrame = false;
    s.lateness.push_back(double(MainLoop().frameStarted - MainLoop().frameDue) / 1000.0);
    s.work.push_back(double(now - MainLoop().frameStarted) / 1000.0);
    if (double(now - s.start) / 1e6 >= kMeasureSeconds) {
      s.cpuSeconds = ThreadCpuSeconds() - s.cpuStart;
      ThreadSwitches(&s.voluntary, &s.involuntary);
      s.voluntary -= s.voluntaryStart;
      s.involuntary -= s.involuntaryStart;
      g_countCalls = false;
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
  const double frames = double(std::max<size_t>(1, s.work.size()));
  std::printf("  the main thread's context switches a frame: %.2f voluntary, %.2f involuntary\n",
              double(s.voluntary) / frames, double(s.involuntary) / frames);
  if (std::getenv("HOLDOUT_BENCH_GLCALLS")) PrintGLCalls(s.work.size());
  return 0;
}
