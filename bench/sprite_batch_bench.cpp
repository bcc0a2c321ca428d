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

#include "bench/ratio_reporter.h"
#include "engine/render/batch.h"
#include "engine/render/device/fixed_function_shader.h"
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

struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

struct Scene {
  int page = -1;
  TexturePageEntry frame{};
  float x[kQuads], y[kQuads];
};

Scene& TheScene() {
  static Scene* scene = [] {
    Header_Reset();
    Options_Reset();
    MainWindow_Reset();
    Transforms_Reset();
    if (!GR_Window_Create(kWidth, kHeight) || !GR_D3D_Init(kWidth, kHeight, 0)) {
      std::fprintf(stderr, "no graphics device\n");
      std::exit(1);
    }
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

// The same quads written by hand into a ring buffer mapped without synchronisation (the whole
// buffer given up when the ring wraps), one draw a frame.
struct RawLoop {
  FixedFunctionShader shader;
  GLuint vao = 0, buffer = 0, texture = 0;
  size_t size = 8u << 20, used = 0;
};

RawLoop& TheRawLoop() {
  static RawLoop* raw = [] {
    TheScene();
    auto* r = new RawLoop;
    std::string error;
    if (!FixedFunctionShader_Create(&r->shader, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    std::vector<uint32_t> texels(64 * 64);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    gl::glGenTextures(1, &r->texture);
    gl::glActiveTexture(GL_TEXTURE0);
    gl::glBindTexture(GL_TEXTURE_2D, r->texture);
    gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl::glGenVertexArrays(1, &r->vao);
    gl::glBindVertexArray(r->vao);
    gl::glGenBuffers(1, &r->buffer);
    gl::glBindBuffer(GL_ARRAY_BUFFER, r->buffer);
    gl::glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(r->size), nullptr, GL_STREAM_DRAW);
    gl::glEnableVertexAttribArray(kAttribPosition);
    gl::glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
    gl::glEnableVertexAttribArray(kAttribColour);
    gl::glVertexAttribPointer(kAttribColour, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<void*>(12));
    gl::glEnableVertexAttribArray(kAttribTexCoord0);
    gl::glVertexAttribPointer(kAttribTexCoord0, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(16));
    gl::glVertexAttrib3f(kAttribNormal, 0, 0, 0);
    gl::glUseProgram(r->shader.program);
    // The engine's own view and projection, so that both loops put the same quads on the same pixels.
    Matrix identity, view, projection;
    Matrix_Identity(&identity);
    GR_GetMatrix(kMatrixView, &view);
    GR_GetMatrix(kMatrixProjection, &projection);
    gl::glUniformMatrix4fv(r->shader.world, 1, GL_FALSE, &identity.m[0][0]);
    gl::glUniformMatrix4fv(r->shader.view, 1, GL_FALSE, &view.m[0][0]);
    gl::glUniformMatrix4fv(r->shader.projection, 1, GL_FALSE, &projection.m[0][0]);
    gl::glUniform2f(r->shader.viewportSize, float(kWidth), float(kHeight));
    gl::glUniform1i(r->shader.textured, 1);
    gl::glUniform1i(r->shader.texture, 0);
    return r;
  }();
  return *raw;
}

void RawFrame(Scene& s, RawLoop& r) {
  const float u0 = 8.0f / 64, u1 = float(8 + kSize) / 64;
  const size_t bytes = size_t(kQuads) * 6 * sizeof(Vertex);
  {
    gl::glBindVertexArray(r.vao);
    gl::glBindBuffer(GL_ARRAY_BUFFER, r.buffer);
    gl::glUseProgram(r.shader.program);
    gl::glActiveTexture(GL_TEXTURE0);
    gl::glBindTexture(GL_TEXTURE_2D, r.texture);
    GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
    if (r.used + bytes > r.size) {
      r.used = 0;
      access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
    }
    auto* v = static_cast<Vertex*>(gl::glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(r.used), GLsizeiptr(bytes), access));
    for (int i = 0; i < kQuads; ++i) {
      const float x0 = s.x[i], y0 = s.y[i], x1 = x0 + kSize, y1 = y0 + kSize;
      const Vertex a{x0, y0, 0, 0xFFFFFFFFu, u0, u0}, b{x1, y0, 0, 0xFFFFFFFFu, u1, u0};
      const Vertex c{x1, y1, 0, 0xFFFFFFFFu, u1, u1}, d{x0, y1, 0, 0xFFFFFFFFu, u0, u1};
      v[0] = a, v[1] = b, v[2] = c, v[3] = c, v[4] = d, v[5] = a;
      v += 6;
    }
    gl::glUnmapBuffer(GL_ARRAY_BUFFER);
    gl::glDrawArrays(GL_TRIANGLES, GLint(r.used / sizeof(Vertex)), kQuads * 6);
    r.used += bytes;
    gl::glFinish();
  }
}

void BM_RawQuads(benchmark::State& state) {
  Scene& s = TheScene();
  RawLoop& r = TheRawLoop();
  for (auto _ : state) RawFrame(s, r);
  state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}

// Both paths draw a few frames before either is timed, so that neither pays for the driver's
// first compilation of its shaders and state.
void WarmUp() {
  Scene& s = TheScene();
  RawLoop& r = TheRawLoop();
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
