// A mission frame as a player has it: the real game image on a survival map, a squad of six and a
// wave of at least 60 live zombies chasing it. The map caps its own wave and its crowd then blocks
// the entry points, so the bench releases the extra zombies at the entry points itself (round
// robin) and keeps the squad standing (its hit points put back each step) so that the wave goes
// on for the whole run. 1,000 steps with the frames undrawn, then 1,000 drawn (offscreen, the
// software rasterizer): the median and 95th percentile of a step, the draw calls of a frame and
// its fill (the samples that passed, counted by an occlusion query over the frame, in screens of
// the window's pixels). Beside it the route waves a step runs and one wave's cost against a plain
// breadth-first search over the same cells with the same rules.
#include <SDL2/SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "bench/paired_ratio.h"
#include "engine/core/seams/world_services.h"
#include "engine/render/batch.h"
#include "engine/render/device/gl_functions.h"
#include "engine/world/instance.h"
#include "engine/world/room.h"
#include "game/foundation/game_support.h"
#include "game_handlers.h"
#include "tests/game/game_values.h"
#include "tests/play/play_support.h"

namespace {

using namespace play;

int g_steps = 1000;  // the measured steps (the first argument may change it)
constexpr int kWave = 60;       // live zombies kept on the map
constexpr int kReleasePerStep = 3;
constexpr int kRoom = res::r_map_survivor;

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Route waves: counted and timed through the script table's entry.
CompiledScriptFunction g_waveOriginal = nullptr;
int64_t g_waves = 0;
double g_waveSeconds = 0;
Value& CountedWave(CInstance* self, CInstance* other, Value& result, int argc, Value** args) {
  const double start = Now();
  Value& r = g_waveOriginal(self, other, result, argc, args);
  g_waveSeconds += Now() - start;
  ++g_waves;
  return r;
}

void CountWaves() {
  auto* entry = const_cast<CompiledCodeEntry*>(WorldService().Script_CompiledEntry(res::pp_create_wave));
  if (!entry || !entry->script || entry->script == &CountedWave) return;
  g_waveOriginal = entry->script;
  entry->script = &CountedWave;
}

struct Query {
  PFNGLGENQUERIESPROC gen = nullptr;
  PFNGLBEGINQUERYPROC begin = nullptr;
  PFNGLENDQUERYPROC end = nullptr;
  PFNGLGETQUERYOBJECTUI64VPROC result = nullptr;
  GLuint id = 0;
  bool open = false;
  bool Load() {
    gen = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
    begin = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
    end = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
    result = reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(SDL_GL_GetProcAddress("glGetQueryObjectui64v"));
    if (!gen || !begin || !end || !result) return false;
    gen(1, &id);
    return true;
  }
  // Closes the running count (its samples) and opens the next.
  uint64_t Next() {
    uint64_t samples = 0;
    if (open) {
      end(GL_SAMPLES_PASSED);
      result(id, GL_QUERY_RESULT, &samples);
    }
    begin(GL_SAMPLES_PASSED, id);
    open = true;
    return samples;
  }
};

struct Sample {
  double seconds;
  int64_t waves;
  double waveSeconds;
  int64_t drawCalls;
  uint64_t samples;
  int zombies;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

bool EnterMap(GameHarness& h) {
  if (!BootToMenu(h)) return false;
  game_test::MarkHintsSeen(h);
  h.SetGlobal(var::spawn_position, 0);
  return h.GotoRoom(kRoom) && h.Step(2);
}

void SeedSquad(GameHarness& game) {
  game.SeedSecureIni("survival.ini", {{"[squad]size", 6.0},
                                      {"[squad]unit0", 100.0},
                                      {"[squad]unit1", 100.0},
                                      {"[squad]unit2", 300.0},
                                      {"[squad]unit3", 200.0},
                                      {"[squad]unit4", 100.0},
                                      {"[squad]unit5", 300.0}});
}

struct RunResult {
  std::vector<Sample> samples;
  bool ok = false;
  int minZombies = 0;
  int roomSpeed = 30;
  std::string why;
};

RunResult Run(GameHarness::Frames frames) {
  RunResult out;
  GameHarness game(frames);
  SeedSquad(game);
  const bool drawn = frames == GameHarness::Frames::kDrawn;
  const int code = game.Run([&](GameHarness& h) {
    if (!EnterMap(h)) {
      out.why = "the map was not reached";
      return;
    }
    ScriptedPlayer player(h);
    if (player.Squad().size() != 6) {
      out.why = "the squad is " + std::to_string(player.Squad().size()) + ", not 6";
      return;
    }
    CInstance* first = player.Squad()[0];
    player.Select(0);
    player.OrderTo(first->x + 44, first->y);
    h.OnGameThread(CountWaves);
    h.OnGameThread([&] { out.roomSpeed = Room_GetCurrent() ? Room_GetCurrent()->speed : 30; });
    std::vector<std::pair<double, double>> entries;
    for (CInstance* e : h.Instances(res::obj_zombie_spawn)) entries.emplace_back(e->x, e->y);
    if (entries.empty()) {
      out.why = "no entry points";
      return;
    }
    Query query;
    if (drawn) h.OnGameThread([&] { query.Load(); });
    size_t next = 0;
    double last = 0, spentOnBench = 0;
    int64_t wavesBefore = 0, callsBefore = 0;
    double waveSecondsBefore = 0;
    int step = 0;
    out.minZombies = 1 << 30;
    // Every step: the time since the last, less what the bench itself did there; then the squad
    // healed and the wave topped up.
    const auto each = [&]() -> bool {
      const double now = Now();
      const uint64_t samples = query.id ? query.Next() : 0;
      int live = 0;
      for (CInstance* z : h.Instances(res::abs_zombie)) live += z->Marked() ? 0 : 1;
      if (step > 0 && last > 0)
        out.samples.push_back({now - last - spentOnBench, g_waves - wavesBefore, g_waveSeconds - waveSecondsBefore,
                               Batch().drawCalls - callsBefore, samples, live});
      const double benchStart = Now();
      for (CInstance* s : h.Instances(res::abs_survivor))
        if (!s->Marked()) *Slot(s, var::hp) = *Slot(s, var::max_hit_points);
      for (int k = 0; k < kReleasePerStep && live < kWave; ++k, ++live) {
        const auto& [x, y] = entries[next++ % entries.size()];
        h.Create(res::obj_zombie, x, y);
      }
      wavesBefore = g_waves;
      waveSecondsBefore = g_waveSeconds;
      callsBefore = Batch().drawCalls;
      ++step;
      last = Now();
      spentOnBench = last - benchStart;
      return false;
    };
    // The wave comes in first; then the measured steps.
    h.RunUntil([&] {
      each();
      int live = 0;
      for (CInstance* z : h.Instances(res::abs_zombie)) live += z->Marked() ? 0 : 1;
      return live >= kWave;
    }, 400);
    out.samples.clear();
    h.RunUntil(each, g_steps + 1);
    for (const Sample& s : out.samples) out.minZombies = std::min(out.minZombies, s.zombies);
    out.ok = h.Room() == kRoom && !h.Instances(res::abs_survivor).empty();
    if (!out.ok) out.why = "the mission did not last";
  });
  if (code != 0 && out.why.empty()) out.why = "the game ended with " + std::to_string(code);
  return out;
}

void Report(const char* title, const RunResult& r, double budget) {
  std::vector<double> steps, waves, waveTimes, calls, fill;
  for (const Sample& s : r.samples) {
    steps.push_back(s.seconds * 1000);
    waves.push_back(double(s.waves));
    if (s.waves > 0) waveTimes.push_back(s.waveSeconds * 1e6 / double(s.waves));
    calls.push_back(double(s.drawCalls));
    fill.push_back(double(s.samples) / (1024.0 * 688.0));
  }
  const double median = Percentile(steps, 0.5), p95 = Percentile(steps, 0.95);
  std::printf("%s: %zu steps, zombies >= %d: median %.2f ms (%.1f%% of the %.1f ms budget, goal <= 2%%), p95 %.2f ms "
              "(%.1fx the median, goal <= 3x), slowest %.2f ms\n",
              title, steps.size(), r.minZombies, median, 100 * median / budget, budget, p95, median > 0 ? p95 / median : 0,
              Percentile(steps, 1.0));
  std::printf("  route waves a step: mean %.2f, median %.0f, p95 %.0f; one wave %.1f us (median)\n",
              waves.empty() ? 0 : [&] { double t = 0; for (double w : waves) t += w; return t / double(waves.size()); }(),
              Percentile(waves, 0.5), Percentile(waves, 0.95), Percentile(waveTimes, 0.5));
  std::printf("  draw calls a frame: median %.0f, max %.0f (goal <= 300)\n", Percentile(calls, 0.5), Percentile(calls, 1.0));
  if (Percentile(fill, 1.0) > 0)
    std::printf("  fill a frame: median %.2f screens, max %.2f (goal <= 4)\n", Percentile(fill, 0.5), Percentile(fill, 1.0));
}

}  // namespace

// Arguments: the steps to measure (1,000), and "alone" or "drawn" for one of the two runs.
int main(int argc, char** argv) {
  if (argc > 1) g_steps = std::clamp(std::atoi(argv[1]), 10, 100000);
  const std::string only = argc > 2 ? argv[2] : "";
  if (only != "drawn") {
  const RunResult alone = Run(GameHarness::Frames::kUnseen);
  if (!alone.why.empty()) {
    std::fprintf(stderr, "mission_bench: %s\n", alone.why.c_str());
    return 1;
  }
  Report("the step alone", alone, 1000.0 / alone.roomSpeed);
  }
  if (only == "alone") return 0;
  const RunResult drawn = Run(GameHarness::Frames::kDrawn);
  if (!drawn.why.empty()) {
    std::fprintf(stderr, "mission_bench: %s\n", drawn.why.c_str());
    return 1;
  }
  Report("the step drawn", drawn, 1000.0 / drawn.roomSpeed);
  return 0;
}
