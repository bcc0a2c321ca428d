// A mission frame as a player has it: the real game image on a survival map, a squad of six and a
// wave of at least 60 live zombies chasing it. The map caps its own wave and its crowd then blocks
// the entry points, so the bench releases the extra zombies at the entry points itself (round
// robin) and keeps the squad standing (its hit points put back and its infections cured each step,
// and a zombie that comes within a bite of it taken off by script) so that the wave goes
// on for the whole run. 1,000 steps with the frames undrawn, then 1,000 drawn (offscreen, the
// software rasterizer): the median and 95th percentile of a step, the draw calls of a frame and
// its fill (the samples that passed, counted by an occlusion query over the frame, in screens of
// the window's pixels). Beside it the route waves a step runs and one wave's cost against a plain
// breadth-first search over the same cells with the same rules.
#include <SDL2/SDL.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS
#endif
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "bench/paired_ratio.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/world_services.h"
#include "engine/data/ds_grid.h"
#include "engine/resources/path.h"
#include "engine/particles/particle_system.h"
#include "engine/world/motion_planning.h"
#include "engine/render/batch.h"
#include "engine/render/textures.h"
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
bool g_long = false;  // the long run: what it holds every 2,000 steps
int g_holdEvery = 2000;
constexpr int kWave = 60;       // live zombies kept on the map
constexpr int kReleasePerStep = 3;
constexpr double kBite = 88;          // a zombie this near a survivor is taken off
constexpr int kEscape = 27;
constexpr int kSettleFrames = 90;     // a screen's fade in, not measured
FunctionReference g_destroy{"instance_destroy", -1};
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

// The fill of one frame draw by draw: every glDrawArrays of the frame counted by a query of its own,
// with the framebuffer it draws into and its vertices (HOLDOUT_BENCH_FILLS=1, drawn runs).
struct DrawFill {
  uint64_t samples;
  GLint framebuffer, program, texture;
  GLsizei vertices;
};
std::vector<DrawFill> g_draws;
bool g_countDraws = false;
PFNGLDRAWARRAYSPROC g_drawArrays = nullptr;
Query* g_drawQuery = nullptr;
void APIENTRY CountedDrawArrays(GLenum mode, GLint first, GLsizei count) {
  if (!g_countDraws || !g_drawQuery) return g_drawArrays(mode, first, count);
  DrawFill d{0, 0, 0, 0, count};
  gl::glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &d.framebuffer);
  gl::glGetIntegerv(GL_CURRENT_PROGRAM, &d.program);
  gl::glGetIntegerv(GL_TEXTURE_BINDING_2D, &d.texture);
  g_drawQuery->begin(GL_SAMPLES_PASSED, g_drawQuery->id);
  g_drawArrays(mode, first, count);
  g_drawQuery->end(GL_SAMPLES_PASSED);
  g_drawQuery->result(g_drawQuery->id, GL_QUERY_RESULT, &d.samples);
  g_draws.push_back(d);
}

// One frame's fill draw by draw (the largest first) and the particle systems that hold particles.
void PrintFills(GameHarness& h, Query& query) {
      static Query single;
      h.OnGameThread([&] {
        if (query.open) query.end(GL_SAMPLES_PASSED);
        query.open = false;
        single.Load();
        g_drawQuery = &single;
        g_drawArrays = gl::glDrawArrays;
        gl::glDrawArrays = &CountedDrawArrays;
        g_countDraws = true;
      });
      h.Step(1);
      h.OnGameThread([&] {
        g_countDraws = false;
        gl::glDrawArrays = g_drawArrays;
      });
      h.OnGameThread([&] {
        for (int32_t id = 0; id < ParticleSystem_Count(); ++id) {
          const ParticleSystem* ps = ParticleSystem_Get(id);
          if (!ps || ps->particles.empty()) continue;
          const ParticleType* t = ParticleType_Get(ps->particles.front().type);
          double area = 0;
          for (const Particle& p : ps->particles) area += 4096.0 * p.size * p.size * (t ? t->xScale * t->yScale : 1);
          std::printf("particle system %d: %zu particles, depth %.0f, shape %d sprite %d, additive %d, quad area %.2f screens\n", id,
                      ps->particles.size(), ps->depth, t ? t->shape : -1, t ? t->sprite : -1, t ? int(t->additive) : -1,
                      area / (1024.0 * 688.0));
        }
      });
      std::vector<DrawFill> sorted = g_draws;
      std::sort(sorted.begin(), sorted.end(), [](const DrawFill& a, const DrawFill& b) { return a.samples > b.samples; });
      uint64_t total = 0;
      for (const DrawFill& d : g_draws) total += d.samples;
      std::printf("one frame: %zu draws, %.2f screens; the largest:\n", g_draws.size(), double(total) / (1024.0 * 688.0));
      for (size_t i = 0; i < sorted.size() && i < 15; ++i)
        std::printf("  %.2f screens: framebuffer %d, program %d, texture %d, %d vertices\n", double(sorted[i].samples) / (1024.0 * 688.0),
                    sorted[i].framebuffer, sorted[i].program, sorted[i].texture, int(sorted[i].vertices));
    }

// What the game holds after a step, as hashes that two builds compare line by line
// (HOLDOUT_BENCH_TRACE=FILE): the step's route waves, the instances with their places and images,
// every grid's cells, every motion grid's cells and every path's points.
struct Fingerprint {
  uint64_t hash = 1469598103934665603ull;
  void Bytes(const void* data, size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
  }
  template <class T>
  void Add(const T& v) {
    Bytes(&v, sizeof v);
  }
  // A cell by what it holds: a real by its bits, anything else by its kind alone.
  void AddValue(const Value& v) {
    Add(uint32_t(v.kind & kValueKindMask));
    if (v.Is(ValueKind::Real)) Add(v.real);
  }
};
FILE* g_trace = nullptr;

void TraceStep(int step, int64_t waves) {
  Fingerprint instances, grids, planning, paths;
  size_t count = 0;
  for (CInstance* i = Room_GetCurrent() ? Room_GetCurrent()->active.first : nullptr; i; i = i->next_instance) {
    if (i->Marked()) continue;
    ++count;
    for (const auto v : {double(i->id), double(i->object_index), double(i->x), double(i->y), double(i->sprite_index),
                         double(i->image_index), double(i->image_angle), double(i->depth)})
      instances.Add(v);
  }
  int32_t gridCount = 0;
  CDS_Grid** table = GetDsGridTable(&gridCount);
  for (int32_t g = 0; table && g < gridCount; ++g) {
    if (!table[g]) continue;
    grids.Add(g);
    for (int32_t y = 0; y < table[g]->Height(); ++y)
      for (int32_t x = 0; x < table[g]->Width(); ++x) grids.AddValue(*table[g]->Cell(x, y));
  }
  for (int32_t m = 0; m < 4096; ++m)
    if (const CGrid* grid = Motion_GridGet(m)) {
      planning.Add(m);
      planning.Bytes(grid->Cells(), size_t(grid->Columns()) * size_t(grid->Rows()) * sizeof(int32_t));
    }
  int32_t livePaths = 0;
  for (int32_t p = 0; p < Path_Number(); ++p)
    if (const CPath* path = Path_Exists(p) ? Path_Get(p) : nullptr) {
      ++livePaths;
      paths.Add(p);
      for (int32_t k = 0; k < path->GetCount(); ++k) {
        const PathPoint point = path->GetPoint(k);
        paths.Add(point.x);
        paths.Add(point.y);
        paths.Add(point.speed);
      }
    }
  std::fprintf(g_trace, "step %d: %lld waves, %zu instances %016llx, grids %016llx, motion grids %016llx, %d paths (%d live) %016llx\n",
               step, static_cast<long long>(waves), count, static_cast<unsigned long long>(instances.hash),
               static_cast<unsigned long long>(grids.hash), static_cast<unsigned long long>(planning.hash), Path_Number(), livePaths,
               static_cast<unsigned long long>(paths.hash));
}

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
  // As the game leaves a screen for a map: its room change, which also ends the menu's fog.
  h.Call(res::room_change, {kRoom, -1});
  return h.RunUntil([&] { return h.Room() == kRoom; }, 5) && h.Step(2);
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

// One wave as it runs (its layer touched first, so that it is not taken as unchanged), against a
// plain breadth-first search with the same rules over copies of the same cells: vectors of reals
// and of the motion grid's cells, a std::deque of cells. Timed in pairs on the game's thread.
struct WaveCost {
  double ratio = 0;
  bool same = false;
  bool measured = false;
};

struct PlainCells {
  int width = 0, height = 0, columns = 0, rows = 0;
  std::vector<double> layer, blocking;
  std::vector<int> planning;  // 0 free
};

void PlainWave(PlainCells& c, int sc, int sr, double start) {
  std::fill(c.layer.begin(), c.layer.end(), 0.0);
  struct Entry {
    int column, row;
    double value;
  };
  std::deque<Entry> queue{{sc, sr, start + 1}};
  constexpr int kOrder[8][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  const auto zero = [](double v) { return std::fabs(v) <= 1e-5; };
  while (!queue.empty()) {
    const Entry e = queue.front();
    queue.pop_front();
    const double v = e.value - 2;
    if (e.column < 0 || e.row < 0 || e.column >= c.width || e.row >= c.height) continue;
    double& here = c.layer[size_t(e.row * c.width + e.column)];
    if (!zero(here) || c.planning[size_t(e.row * c.width + e.column)] != 0) continue;
    here = v;
    for (int k = 0; k < 8; ++k) {
      const int nc = e.column + kOrder[k][0], nr = e.row + kOrder[k][1];
      if (nc < 0 || nr < 0 || nc >= c.columns || nr >= c.rows) continue;
      const size_t at = size_t(nr * c.width + nc);
      if (zero(c.layer[at]) && zero(c.blocking[at])) queue.push_back({nc, nr, k < 4 ? v : v - 0.5});
    }
  }
}

WaveCost MeasureWave(GameHarness& h) {
  WaveCost cost;
  h.OnGameThread([&] {
    CInstance* mover = nullptr;
    for (CInstance* z : h.Instances(res::abs_zombie))
      if (!z->Marked()) mover = z;
    if (!mover) return;
    const int32_t layerId = Target(*Slot(mover, var::pole)), planningId = Target(*Slot(mover, var::astar));
    const GameValue blockingValue = SlotOf(res::obj_movement_controller, var::pp_grid_static);
    CDS_Grid* layer = DsGridTable().Get(layerId);
    CDS_Grid* blocking = DsGridTable().Get(Target(blockingValue));
    const CGrid* planning = Motion_GridGet(planningId);
    if (!layer || !blocking || !planning) return;
    const GameValue tx = GameValue::CopyOf(*Slot(mover, var::new_target_x)), ty = GameValue::CopyOf(*Slot(mover, var::new_target_y));
    const GameValue args[6] = {GameValue::CopyOf(*Slot(mover, var::pole)), blockingValue, tx, ty, 100,
                               GameValue::CopyOf(*Slot(mover, var::astar))};
    PlainCells cells;
    cells.width = layer->Width();
    cells.height = layer->Height();
    cells.columns = std::min(cells.width, int(Room_GetCurrent()->width / 44 + 6));
    cells.rows = std::min(cells.height, int(Room_GetCurrent()->height / 44 + 6));
    cells.layer.assign(size_t(cells.width * cells.height), 0);
    cells.blocking.resize(cells.layer.size());
    cells.planning.resize(cells.layer.size());
    for (int r = 0; r < cells.height; ++r)
      for (int c = 0; c < cells.width; ++c) {
        cells.blocking[size_t(r * cells.width + c)] = c < blocking->Width() && r < blocking->Height() ? Number(*blocking->Cell(c, r)) : -100;
        cells.planning[size_t(r * cells.width + c)] = planning->GetCell(c, r);
      }
    const int sc = int(Div(Number(tx) + 264, 44)), sr = int(Div(Number(ty) + 264, 44));
    const auto game = [&] {
      const Value touched = Value::MakeReal(layer->Cell(0, 0)->real + 1);
      layer->SetCell(0, 0, &touched);  // not the layer the wave left
      CallScript(mover, mover, res::pp_create_wave, args, 6);
    };
    const auto plain = [&] { PlainWave(cells, sc, sr, 100); };
    game();
    plain();
    cost.same = true;
    for (int r = 0; r < cells.height; ++r)
      for (int c = 0; c < cells.width; ++c) cost.same &= Number(*layer->Cell(c, r)) == cells.layer[size_t(r * cells.width + c)];
    cost.ratio = paired_ratio::Median(game, plain, 15, 0.002);
    cost.measured = true;
  });
  return cost;
}

// Resident memory in MB, from /proc.
double ResidentMB() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// What the allocator holds from the system over all its arenas (every thread's) in MB, and of it
// the blocks mapped on their own, from malloc_info's totals.
double AllArenasMB(double* mappedMB) {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  if (!f) return 0;
  malloc_info(0, f);
  std::fclose(f);
  const std::string info(text, size);
  std::free(text);
  const auto last = [&](const char* key) {
    const size_t at = info.rfind(key);
    return at == std::string::npos ? 0.0 : std::atof(info.c_str() + at + std::strlen(key)) / (1024.0 * 1024.0);
  };
  *mappedMB = last("<total type=\"mmap\" count=\"");
  // the count comes first: the size is the next attribute
  const size_t at = info.rfind("<total type=\"mmap\" count=\"");
  if (at != std::string::npos) {
    const size_t sizeAt = info.find("size=\"", at);
    if (sizeAt != std::string::npos) *mappedMB = std::atof(info.c_str() + sizeAt + 6) / (1024.0 * 1024.0);
  }
  return last("<system type=\"current\" size=\"");
}

// The resident mappings that grew or shrank by 256 kB or more since the last reading
// (HOLDOUT_BENCH_MAPS=1): where the resident memory went.
void PrintChangedMappings() {
  static std::vector<std::pair<std::string, long>> last;
  FILE* f = std::fopen("/proc/self/smaps", "r");
  if (!f) return;
  std::vector<std::pair<std::string, long>> maps;
  char line[512];
  std::string name;
  while (std::fgets(line, sizeof line, f)) {
    long kb = 0;
    // A mapping's header is its address range ("start-end perms ..."); its fields follow.
    const char* dash = std::strchr(line, '-');
    const char* space = std::strchr(line, ' ');
    if (std::sscanf(line, "Rss: %ld kB", &kb) == 1)
      maps.emplace_back(name, kb);
    else if (dash && space && dash < space && std::isxdigit(static_cast<unsigned char>(line[0])))
      name = line;
  }
  std::fclose(f);
  const auto before = [&](const std::string& n) {
    for (const auto& [m, kb] : last)
      if (m == n) return kb;
    return 0L;
  };
  for (const auto& [m, kb] : maps)
    if (std::labs(kb - before(m)) >= 256) std::printf("    %+7ld kB (%ld kB) %s", kb - before(m), kb, m.c_str());
  for (const auto& [m, kb] : last)
    if (kb >= 256 && std::none_of(maps.begin(), maps.end(), [&](const auto& x) { return x.first == m; }))
      std::printf("    %+7ld kB (gone) %s", -kb, m.c_str());
  std::fflush(stdout);
  last = std::move(maps);
}

// What the run holds at a moment: memory, instances, paths, grids.
struct Holding {
  int step = 0;
  double residentMB = 0;
  size_t instances = 0, survivors = 0, zombies = 0;
  int32_t paths = 0, livePaths = 0, grids = 0, room = -1;
  double heapMB = 0, mappedMB = 0;  // the allocator's memory from the system (all arenas), and its own mappings
  int vertexBuffers = 0;  // the batch's, and their bytes in MB
  double vertexMB = 0;
  int textures = 0;  // made on the device, and their pixels in MB
  double textureMB = 0;
};

Holding Hold(GameHarness& h, int step) {
  Holding out;
  out.step = step;
  out.residentMB = ResidentMB();
  // What of it the allocator keeps only as free memory it has not handed back (HOLDOUT_BENCH_TRIM=1:
  // trimmed first, so that the figure is what is in use).
  if (std::getenv("HOLDOUT_BENCH_TRIM")) {
    malloc_trim(0);
    out.residentMB = ResidentMB();
  }
  out.heapMB = AllArenasMB(&out.mappedMB);
  out.room = h.Room();
  if (std::getenv("HOLDOUT_BENCH_MAPS")) {
    std::printf("  mappings changed by step %d:\n", step);
    PrintChangedMappings();
  }
  h.OnGameThread([&] {
    out.instances = Room_GetCurrent() ? size_t(Room_GetCurrent()->active.count) : 0;
    for (CInstance* i : h.Instances(res::abs_survivor)) out.survivors += i->Marked() ? 0 : 1;
    for (CInstance* i : h.Instances(res::abs_zombie)) out.zombies += i->Marked() ? 0 : 1;
    out.paths = Path_Number();
    for (int32_t i = 0; i < out.paths; ++i) out.livePaths += Path_Exists(i) ? 1 : 0;
    int32_t count = 0;
    CDS_Grid** grids = GetDsGridTable(&count);
    for (int32_t i = 0; grids && i < count; ++i) out.grids += grids[i] ? 1 : 0;
    out.vertexBuffers = Batch().buffersMade;
    out.vertexMB = double(Batch().bytesMade) / (1024.0 * 1024.0);
    for (GRTexture* t = Textures().list; t; t = t->next)
      if (t->texture) {
        ++out.textures;
        out.textureMB += double(t->Width()) * double(t->Height()) * 4 / (1024.0 * 1024.0);
      }
  });
  return out;
}

struct RunResult {
  std::vector<Holding> holdings;
  std::vector<Sample> samples;
  bool ok = false;
  int minZombies = 0;
  int roomSpeed = 30;
  WaveCost wave;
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
    h.OnGameThread([] { Function_Find("instance_destroy", &g_destroy.id); });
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
    double last = 0;  // when the bench's own work after the last step ended
    int64_t wavesBefore = 0, callsBefore = 0;
    double waveSecondsBefore = 0;
    int step = 0;
    bool frozen = false;  // the last step ran behind an encounter window: not a step of the wave
    out.minZombies = 1 << 30;
    // Every step: the time since the bench's own work after the last ended; then the squad healed
    // and the wave topped up.
    const auto each = [&]() -> bool {
      const double now = Now();
      const uint64_t samples = query.id ? query.Next() : 0;
      int live = 0;
      for (CInstance* z : h.Instances(res::abs_zombie)) live += z->Marked() ? 0 : 1;
      if (step > 0 && last > 0 && !frozen)
        out.samples.push_back({now - last, g_waves - wavesBefore, g_waveSeconds - waveSecondsBefore,
                               Batch().drawCalls - callsBefore, samples, live});
      if (g_trace) TraceStep(step, g_waves - wavesBefore);
      // A mission encounter (a stranger, raiders, a merchant) freezes the map behind its window
      // until answered: sent away with Escape, as a player who only fights does, and no zombie
      // comes in meanwhile (it would walk a map whose controllers sleep).
      frozen = !h.Instances(res::obj_window_encounters).empty();
      if (frozen) {
        h.Key(kEscape);
        wavesBefore = g_waves;
        waveSecondsBefore = g_waveSeconds;
        callsBefore = Batch().drawCalls;
        ++step;
        last = Now();
        return false;
      }
      for (CInstance* s : h.Instances(res::abs_survivor))
        if (!s->Marked()) {
          Slot(s, var::hp) = GameValue::CopyOf(*Slot(s, var::max_hit_points));
          Slot(s, var::is_infection) = 0;  // nor a bite's infection turns one
        }
      // A zombie that came within a bite of the squad is taken off (a wave of 60 biting at once
      // would bring the squad down in a step), and the next one comes in at an entry point.
      for (CInstance* z : h.Instances(res::abs_zombie)) {
        if (z->Marked()) continue;
        bool near = false;
        for (CInstance* s : h.Instances(res::abs_survivor)) near |= !s->Marked() && std::hypot(z->x - s->x, z->y - s->y) <= kBite;
        if (!near) continue;
        Value result = Value::MakeUndefined();
        Function_CallByIndex(z, z, result, 0, g_destroy.id, nullptr);
        --live;
      }
      for (int k = 0; k < kReleasePerStep && live < kWave; ++k, ++live) {
        const auto& [x, y] = entries[next++ % entries.size()];
        h.Create(res::obj_zombie, x, y);
      }
      wavesBefore = g_waves;
      waveSecondsBefore = g_waveSeconds;
      callsBefore = Batch().drawCalls;
      ++step;
      last = Now();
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
    if (g_long) {
      // The long run: what it holds every 2,000 steps (the bench's own samples made room for
      // first, so that their growth is not read as the game's).
      out.samples.reserve(size_t(g_steps) + 1);
      for (int done = 0; done < g_steps && h.Room() == kRoom;) {
        const int n = std::min(g_holdEvery, g_steps - done);
        h.RunUntil(each, n);
        done += n;
        out.holdings.push_back(Hold(h, done));
      }
    } else {
      // Under callgrind the measured steps are counted alone: zeroed before, dumped after.
      CALLGRIND_ZERO_STATS;
      h.RunUntil(each, g_steps + 1);
      CALLGRIND_DUMP_STATS;
    }
    if (!drawn) out.wave = MeasureWave(h);
    if (drawn && std::getenv("HOLDOUT_BENCH_FILLS")) PrintFills(h, query);
    if (const char* shot = std::getenv("HOLDOUT_BENCH_SHOT"); drawn && shot) h.SaveFrame(shot);
    for (const Sample& s : out.samples) out.minZombies = std::min(out.minZombies, s.zombies);
    out.ok = h.Room() == kRoom && !h.Instances(res::abs_survivor).empty();
    if (!out.ok) out.why = "the mission did not last: room " + std::to_string(h.Room()) + " after " + std::to_string(out.samples.size()) + " steps";
  });
  if (code != 0 && out.why.empty()) out.why = "the game ended with " + std::to_string(code);
  return out;
}

// A screen drawn (the main menu, or the encounter screen entered from it as the game enters it),
// frame by frame: each frame's time, draw calls and fill.
RunResult RunScreen(int room) {
  RunResult out;
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([&](GameHarness& h) {
    if (!BootToMenu(h)) {
      out.why = "the menu was not reached";
      return;
    }
    if (room != res::r_menu) {
      h.Call(res::room_change, {room, -1});
      if (!h.RunUntil([&] { return h.Room() == room; }, 5) || !h.Step(30)) {
        out.why = "the screen was not reached";
        return;
      }
    }
    h.OnGameThread([&] { out.roomSpeed = Room_GetCurrent() ? Room_GetCurrent()->speed : 30; });
    // The screen's fade in first, as the idle bench lets it settle: its first frames make the
    // texture pages they draw.
    h.Step(kSettleFrames);
    Query query;
    h.OnGameThread([&] { query.Load(); });
    double last = 0;
    int64_t callsBefore = 0;
    h.RunUntil([&] {
      const double now = Now();
      const uint64_t samples = query.id ? query.Next() : 0;
      if (last > 0) out.samples.push_back({now - last, 0, 0, Batch().drawCalls - callsBefore, samples, 0});
      callsBefore = Batch().drawCalls;
      last = Now();
      return false;
    }, g_steps + 1);
    if (std::getenv("HOLDOUT_BENCH_FILLS")) PrintFills(h, query);
    // The next frames' pixels as checksums, one a frame, to compare the picture of two builds frame
    // by frame (HOLDOUT_BENCH_FRAMESUMS=N).
    if (const char* sums = std::getenv("HOLDOUT_BENCH_FRAMESUMS")) {
      const int frames = std::clamp(std::atoi(sums), 0, 100000);
      uint64_t all = 1469598103934665603ull;
      for (int f = 0; f < frames && h.Step(1); ++f) {
        int w = 0, ht = 0;
        const std::vector<uint32_t> pixels = h.WindowBlock(0, 0, 1 << 14, 1 << 14, &w, &ht);
        uint64_t sum = 1469598103934665603ull;
        for (uint32_t p : pixels) sum = (sum ^ p) * 1099511628211ull;
        all = (all ^ sum) * 1099511628211ull;
        std::printf("frame %d (%dx%d): %016llx\n", f, w, ht, static_cast<unsigned long long>(sum));
        // The pixels themselves too, frame after frame (HOLDOUT_BENCH_FRAMEDUMP=FILE), to find what differs.
        if (const char* dump = std::getenv("HOLDOUT_BENCH_FRAMEDUMP"))
          if (FILE* out = std::fopen(dump, f == 0 ? "wb" : "ab")) {
            std::fwrite(pixels.data(), sizeof(uint32_t), pixels.size(), out);
            std::fclose(out);
          }
      }
      std::printf("frames' checksum: %016llx\n", static_cast<unsigned long long>(all));
    }
    // The last frame as a picture, to compare the look of two builds (HOLDOUT_BENCH_SHOT=FILE.png).
    if (const char* shot = std::getenv("HOLDOUT_BENCH_SHOT")) h.SaveFrame(shot);
    out.minZombies = 0;
    out.ok = h.Room() == room;
    if (!out.ok) out.why = "the screen was left";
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
  // The budget's goal is the undrawn step's; a drawn frame is held to its slowest instead (no stalls),
  // since the software rasterizer's time says nothing of a player's device.
  const bool drawn = Percentile(fill, 1.0) > 0;
  std::printf("%s: %zu steps, zombies >= %d: median %.2f ms (%.1f%% of the %.1f ms budget%s), p95 %.2f ms "
              "(%.1fx the median, goal <= 3x), slowest %.2f ms (%.1fx the median%s)\n",
              title, steps.size(), r.minZombies, median, 100 * median / budget, budget, drawn ? "" : ", goal <= 2%", p95,
              median > 0 ? p95 / median : 0, Percentile(steps, 1.0), median > 0 ? Percentile(steps, 1.0) / median : 0,
              drawn ? ", goal <= 3x" : "");
  std::printf("  route waves a step: mean %.2f, median %.0f, p95 %.0f; one wave %.1f us (median)\n",
              waves.empty() ? 0 : [&] { double t = 0; for (double w : waves) t += w; return t / double(waves.size()); }(),
              Percentile(waves, 0.5), Percentile(waves, 0.95), Percentile(waveTimes, 0.5));
  if (r.wave.measured)
    std::printf("  a wave as it runs / a plain breadth-first search of the same cells: %.2fx (goal <= 2x), %s cells\n",
                r.wave.ratio, r.wave.same ? "the same" : "NOT the same");
  double allCalls = 0;
  for (double c : calls) allCalls += c;
  std::printf("  draw calls a frame: median %.0f, max %.0f (goal <= 300); %.0f over the run\n", Percentile(calls, 0.5),
              Percentile(calls, 1.0), allCalls);
  if (Percentile(fill, 1.0) > 0)
    std::printf("  fill a frame: median %.2f screens, max %.2f (goal <= 4)\n", Percentile(fill, 0.5), Percentile(fill, 1.0));
}

}  // namespace

// Arguments: the steps to measure (1,000), and "alone" or "drawn" for one of the two runs, or
// "menu" or "encounters" for the main menu or the encounter screen drawn instead, or "long" (then
// the steps between two readings of what the run holds).
int main(int argc, char** argv) {
  if (const char* trace = std::getenv("HOLDOUT_BENCH_TRACE")) g_trace = std::fopen(trace, "w");
  if (argc > 1) g_steps = std::clamp(std::atoi(argv[1]), 10, 100000);
  const std::string only = argc > 2 ? argv[2] : "";
  if (only == "long") {
    g_long = true;
    if (argc > 3) g_holdEvery = std::clamp(std::atoi(argv[3]), 10, 100000);
    const RunResult run = Run(GameHarness::Frames::kUnseen);
    for (const Holding& k : run.holdings)
      std::printf("step %6d, room %d: resident %.1f MB (allocator %.1f MB, its own mappings %.1f MB), %zu instances (%zu survivors, %zu zombies), %d paths (%d live), %d grids, "
                  "%d textures (%.1f MB), %d vertex buffers made (%.1f MB)\n",
                  k.step, k.room, k.residentMB, k.heapMB, k.mappedMB, k.instances, k.survivors, k.zombies, k.paths, k.livePaths, k.grids, k.textures,
                  k.textureMB, k.vertexBuffers, k.vertexMB);
    if (run.holdings.size() >= 2)
      std::printf("resident memory at the end less at step %d: %.1f MB (goal <= 5 MB)\n", run.holdings.front().step,
                  run.holdings.back().residentMB - run.holdings.front().residentMB);
    if (!run.why.empty()) std::fprintf(stderr, "mission_bench: %s\n", run.why.c_str());
    return run.why.empty() ? 0 : 1;
  }
  if (only == "menu" || only == "encounters") {
    const bool menuOnly = only == "menu";
    const RunResult menu = RunScreen(menuOnly ? res::r_menu : res::r_encounters);
    if (!menu.why.empty()) {
      std::fprintf(stderr, "mission_bench: %s\n", menu.why.c_str());
      return 1;
    }
    Report(menuOnly ? "the main menu drawn" : "the encounter screen drawn", menu, 1000.0 / menu.roomSpeed);
    if (std::getenv("HOLDOUT_BENCH_FRAMES"))
      for (const Sample& f : menu.samples) std::printf("%.1f ", f.seconds * 1000);
    return 0;
  }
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
