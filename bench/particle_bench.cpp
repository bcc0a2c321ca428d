// Particle systems: one update of 100,000 particles with gravity and speed and direction wiggles
// (none dying or spawning) against a plain struct-array loop doing the same arithmetic; and the
// drawing of 10,000 small shape particles through the batch against the raw ring-buffer loop of
// the sprite-batch benchmark drawing the same quads. Prints both ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/anchor/anchor.h"
#include "bench/headless_device.h"
#include "bench/ratio_reporter.h"
#include "bench/raw_ring_quads.h"
#include "engine/core/random.h"
#include "engine/core/seams/resource_services.h"
#include "engine/particles/particle_draw.h"
#include "engine/particles/particle_system.h"
#include "engine/render/batch.h"
#include "engine/render/builtin_images.h"
#include "engine/render/graphics_device.h"
#include "engine/render/main_window.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"

namespace {

constexpr int kUpdated = 100000;
constexpr float kGravity = 0.1f, kSpeedWiggle = 0.5f, kDirectionWiggle = 10;

// --- Update --------------------------------------------------------------------------------------

struct Updates {
  int32_t system = -1;
  std::vector<AnchorParticle> plain;
  AnchorParticleType plainType;
};

Updates& TheUpdates() {
  // Built on first call and never freed, so both update benchmarks share one particle set; seed 1
  // makes that set the same on every run.
  static Updates* u = [] {
    auto* s = new Updates;
    Random_SetSeed(1);
    const int32_t type = ParticleType_Create();
    // A life this long means no particle dies across the runs, so every iteration updates exactly
    // kUpdated particles.
    ParticleType_Life(type, 1000000000, 1000000000);
    ParticleType_Speed(type, 1, 2, 0, kSpeedWiggle);
    ParticleType_Direction(type, 0, 360, 0, kDirectionWiggle);
    ParticleType_Gravity(type, kGravity, 270);
    ParticleType_Alpha2(type, 1, 0);
    s->system = ParticleSystem_Create();
    ParticleSystem_ParticlesCreate(s->system, 320, 240, type, kUpdated);
    // The same particles as plain structs.
    for (const Particle& p : ParticleSystem_Get(s->system)->particles) {
      AnchorParticle a;
      a.life = p.life, a.seed = p.seed;
      a.x = p.x, a.y = p.y, a.speed = p.speed, a.direction = p.direction, a.size = p.size;
      s->plain.push_back(a);
    }
    s->plainType.gravity = kGravity;
    s->plainType.speedWiggle = kSpeedWiggle;
    s->plainType.directionWiggle = kDirectionWiggle;
    // The plain loop's three alpha stops fade from 1 through 0.5 to 0, matching the engine type's
    // two-value fade from 1 to 0.
    s->plainType.alpha[0] = 1, s->plainType.alpha[1] = 0.5f, s->plainType.alpha[2] = 0;
    return s;
  }();
  return *u;
}

void BM_ParticleUpdate(benchmark::State& state) {
  Updates& u = TheUpdates();
  // Each iteration moves the same particles again, so positions keep accumulating from one
  // iteration to the next.
  for (auto _ : state) ParticleSystem_Update(u.system);
  // Reading one result after the loop stops the compiler from discarding the updates.
  benchmark::DoNotOptimize(ParticleSystem_Get(u.system)->particles[0].x);
  state.SetItemsProcessed(int64_t(state.iterations()) * kUpdated);
}

void BM_PlainUpdate(benchmark::State& state) {
  Updates& u = TheUpdates();
  for (auto _ : state) Anchor_UpdateParticles(u.plain.data(), u.plain.size(), u.plainType);
  benchmark::DoNotOptimize(u.plain[0].x);
  state.SetItemsProcessed(int64_t(state.iterations()) * kUpdated);
}

// --- Drawing -------------------------------------------------------------------------------------

constexpr int kWidth = 640, kHeight = 480;
constexpr int kDrawn = 10000;
// Matches the drawn size in ParticleType_Size below: 64 pixels times 1/8 gives the same 8-pixel
// quads that RawFrame draws.
constexpr int kSize = 8;  // quads of 8 x 8 pixels: the 64 x 64 shape at size 1/8

struct Drawing {
  int32_t system = -1;
  // The engine places a particle by its centre, while the raw loop takes the top-left corner, so
  // each entry is the centre less half a quad.
  std::vector<float> left, top;  // the quads' corners, for the raw loop
  RawRingQuads* raw = nullptr;
};

Drawing& TheDrawing() {
  static Drawing* d = [] {
    // Runs once, on first use by a benchmark or by main's warm-up; the raw ring is made last
    // because RawRingQuads_Create reads the view and projection set here.
    Bench_ResetDisplayState();
    Bench_OpenDevice(kWidth, kHeight);
    Resources_RegisterServices();  // the image decoder of the shape textures
    GR_Texture_SetEmbeddedTable(BuiltinImages_Table(), BuiltinImages_Size());
    ParticleTextures_Create();
    GR_SetViewport(0, 0, kWidth, kHeight);
    GR_SetViewProjection(0, 0, kWidth, kHeight, 0);
    GR_Texture_SetInterpolation(false);
    GR_StartFrame();
    // Starting a frame and flushing at once leaves the batch empty, so the first timed frame holds
    // only particles.
    GR_Batch_Flush();

    auto* s = new Drawing;
    const int32_t type = ParticleType_Create();
    // Shape 1 is assumed to be the round texture that the raw loop's texels below stand in for.
    ParticleType_Shape(type, 1);
    ParticleType_Size(type, 1.0f / 8, 1.0f / 8, 0, 0);
    s->system = ParticleSystem_Create();
    for (int i = 0; i < kDrawn; ++i) {
      // Keeps each centre at least 4 pixels from the edges so every quad lies fully in view; for
      // example i = 1 gives x = 4 + 37 % 632 = 41 and y = 4 + 53 % 472 = 57, so left 37 and top
      // 53.
      const float x = float(kSize / 2 + (i * 37) % (kWidth - kSize)), y = float(kSize / 2 + (i * 53) % (kHeight - kSize));
      ParticleSystem_ParticlesCreate(s->system, x, y, type, 1);
      s->left.push_back(x - kSize / 2);
      s->top.push_back(y - kSize / 2);
    }
    // The raw loop samples a 64 x 64 texture of the same kind: white with a round alpha.
    std::vector<uint32_t> texels(64 * 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
        // Texels within radius 31 of the centre get alpha 0xFF and all others alpha 0, while the
        // colour bits are white everywhere.
        texels[size_t(y) * 64 + size_t(x)] = (dx * dx + dy * dy < 31 * 31 ? 0xFF000000u : 0) | 0xFFFFFFu;
      }
    s->raw = RawRingQuads_Create(texels.data(), kWidth, kHeight);
    return s;
  }();
  return *d;
}

void EngineFrame(Drawing& d) {
  ParticleSystem_Draw(d.system);
  GR_Batch_Flush();
  // Waiting for the GPU makes each frame pay for its pixels, as RawRingQuads_Frame does with its
  // own glFinish.
  gl::glFinish();
  GR_VB_EndFrame();
}

void RawFrame(Drawing& d) {
  // Texture coordinates 0 to 1 sample the whole 64 x 64 texture, and opaque white leaves the
  // texels unchanged.
  RawRingQuads_Frame(*d.raw, kDrawn, d.left.data(), d.top.data(), kSize, kSize, 0, 1, 0xFFFFFFFFu);
}

void BM_ParticleDraw(benchmark::State& state) {
  Drawing& d = TheDrawing();
  // Counts only draws made during this benchmark, so the warm-up frames and setup flushes do not
  // raise the per-frame figure.
  const int64_t drawsBefore = Batch().drawCalls;
  for (auto _ : state) EngineFrame(d);
  state.SetItemsProcessed(int64_t(state.iterations()) * kDrawn);
  state.counters["draws"] = double(Batch().drawCalls - drawsBefore) / double(state.iterations());
}

void BM_RawQuads(benchmark::State& state) {
  Drawing& d = TheDrawing();
  for (auto _ : state) RawFrame(d);
  state.SetItemsProcessed(int64_t(state.iterations()) * kDrawn);
}

BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainUpdate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ParticleDraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawQuads)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps any video driver already set in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  // Both drawing paths draw a few frames first, so neither pays for the driver's first compile.
  Drawing& d = TheDrawing();
  // Three warm-up frames on each path, before any timing.
  for (int i = 0; i < 3; ++i) EngineFrame(d), RawFrame(d);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("particle update / plain struct-array update: %.2fx\n",
              reporter.Ratio("BM_ParticleUpdate/min_time:1.000", "BM_PlainUpdate/min_time:1.000"));
  std::printf("particle drawing / raw ring-buffer quads: %.2fx\n",
              reporter.Ratio("BM_ParticleDraw/min_time:2.000", "BM_RawQuads/min_time:2.000"));
  benchmark::Shutdown();
  return 0;
}
