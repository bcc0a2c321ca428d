// Sprite quads per second through GR_TPE_DrawExt and the vertex batch, against a plain OpenGL 3.3
// loop that writes the same quads into a mapped ring buffer and draws them with one call, in the
// same headless context with the same shader, texture sampling and blending. Every frame ends with
// glFinish, so both pay for the pixels as well as the vertices.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/headless_device.h"
#include "bench/ratio_reporter.h"
#include "bench/raw_ring_quads.h"
#include "engine/render/batch.h"
#include "engine/render/device/gl_functions.h"
#include "engine/render/graphics_device.h"
#include "engine/render/main_window.h"
#include "engine/render/quads.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kQuads = 10000;  // small sprites a frame
constexpr int kSize = 8;

struct Scene {
  int page = -1;
  TexturePageEntry frame{};
  float x[kQuads], y[kQuads];
};

Scene& TheScene() {
  static Scene* scene = [] {
    Bench_ResetDisplayState();
    Bench_OpenDevice(kWidth, kHeight);
    auto* s = new Scene;
    std::vector<uint32_t> texels(64 * 64);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    s->page = GR_Texture_CreateFromPixels(64, 64, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4);
    s->frame = TexturePageEntry{8, 8, kSize, kSize, 0, 0, kSize, kSize, kSize, kSize, int16_t(s->page)};
    for (int i = 0; i < kQuads; ++i) {
      s->x[i] = float((i * 37) % (kWidth - kSize));
      s->y[i] = float((i * 53) % (kHeight - kSize));
    }
    GR_SetViewport(0, 0, kWidth, kHeight);
    GR_SetViewProjection(0, 0, kWidth, kHeight, 0);
    GR_Texture_SetInterpolation(false);
    GR_StartFrame();
    GR_Batch_Flush();
    return s;
  }();
  return *scene;
}

void EngineFrame(Scene& s) {
  for (int i = 0; i < kQuads; ++i) GR_TPE_DrawExt(&s.frame, 0, 0, s.x[i], s.y[i], 1, 1, 0, 0xFFFFFF, 1);
  GR_Batch_Flush();
  gl::glFinish();
  GR_VB_EndFrame();
}

void BM_EngineQuads(benchmark::State& state) {
  Scene& s = TheScene();
  const int64_t drawsBefore = Batch().drawCalls;
  for (auto _ : state) EngineFrame(s);
  state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
  state.counters["draws"] = double(Batch().drawCalls - drawsBefore) / double(state.iterations());
}

// The same quads written by hand into a ring buffer, one draw a frame.
RawRingQuads& TheRawLoop() {
  static RawRingQuads* raw = [] {
    TheScene();
    std::vector<uint32_t> texels(64 * 64);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    return RawRingQuads_Create(texels.data(), kWidth, kHeight);
  }();
  return *raw;
}

void RawFrame(Scene& s, RawRingQuads& r) {
  RawRingQuads_Frame(r, kQuads, s.x, s.y, kSize, kSize, 8.0f / 64, float(8 + kSize) / 64, 0xFFFFFFFFu);
}

void BM_RawQuads(benchmark::State& state) {
  Scene& s = TheScene();
  RawRingQuads& r = TheRawLoop();
  for (auto _ : state) RawFrame(s, r);
  state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}

// Both paths draw a few frames before either is timed, so that neither pays for the driver's
// first compilation of its shaders and state.
void WarmUp() {
  Scene& s = TheScene();
  RawRingQuads& r = TheRawLoop();
  for (int i = 0; i < 3; ++i) {
    EngineFrame(s);
    RawFrame(s, r);
  }
}

BENCHMARK(BM_EngineQuads)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawQuads)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  WarmUp();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("engine quads/s / raw GL quads/s: %.2f (goal: at least 0.8)\n",
              reporter.Ratio("BM_RawQuads/min_time:2.000", "BM_EngineQuads/min_time:2.000"));
  benchmark::Shutdown();
  return 0;
}
