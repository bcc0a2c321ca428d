// A vertex buffer of 100,000 vertices drawn by vertex_submit, frozen against a plain OpenGL draw
// of the very GL buffer the engine froze it into, and unfrozen (its bytes copied into the batch
// every time) against a plain loop that uploads the same bytes into a mapped ring buffer and draws
// them. Both sides use the engine's fixed-function shader, view and projection in the same
// headless context, and every frame ends with glFinish, so both pay for the pixels too.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/headless_device.h"
#include "bench/raw_gl.h"
#include "bench/ratio_reporter.h"
#include "engine/core/function_table.h"
#include "engine/render/batch.h"
#include "engine/render/device/fixed_function_shader.h"
#include "engine/render/device/gl_functions.h"
#include "engine/render/graphics_device.h"
#include "engine/render/transforms.h"
#include "engine/render/vertex_buffer.h"
#include "engine/render/vertex_format.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kVertices = 100000;  // small triangles: a third of that many
constexpr int kStride = 12;        // two floats of position, a colour

double Call(const char* name, std::vector<double> numbers) {
  std::vector<Value> values;
  for (double n : numbers) values.push_back(Value::MakeReal(n));
  std::vector<Value*> args;
  for (Value& v : values) args.push_back(&v);
  int32_t id = -1;
  if (!Function_Find(name, &id)) {
    std::fprintf(stderr, "no built-in %s\n", name);
    std::exit(1);
  }
  Value result = Value::MakeUndefined();
  Function_CallByIndex(nullptr, nullptr, result, int(args.size()), id, args.data());
  return result.real;
}

struct Scene {
  double unfrozen = -1, frozen = -1;
  std::vector<uint8_t> bytes;  // what both buffers hold
  GLuint frozenBuffer = 0;     // the GL buffer the engine froze into
};

Scene& TheScene() {
  static Scene* scene = [] {
    Bench_ResetDisplayState();
    Bench_OpenDevice(kWidth, kHeight);
    GR_SetViewport(0, 0, kWidth, kHeight);
    GR_SetViewProjection(0, 0, kWidth, kHeight, 0);
    GR_StartFrame();
    GR_Batch_Flush();
    RegisterVertexFormatFunctions();
    RegisterVertexFunctions();
    auto* s = new Scene;
    Call("vertex_format_begin", {});
    Call("vertex_format_add_position", {});
    Call("vertex_format_add_colour", {});
    const double format = Call("vertex_format_end", {});
    s->unfrozen = Call("vertex_create_buffer", {});
    s->frozen = Call("vertex_create_buffer", {});
    for (double b : {s->unfrozen, s->frozen}) {
      Call("vertex_begin", {b, format});
      for (int i = 0; i < kVertices; ++i) {
        const int t = i / 3, corner = i % 3;
        const double x = (t * 37) % (kWidth - 4) + (corner == 1 ? 3 : 0);
        const double y = (t * 53) % (kHeight - 4) + (corner == 2 ? 3 : 0);
        Call("vertex_position", {b, x, y});
        Call("vertex_colour", {b, double(0x3060C0 + t % 64), 1});
      }
      Call("vertex_end", {b});
    }
    const Buffer_Vertex* v = VertexBuffer_Get(int64_t(s->unfrozen));
    s->bytes.assign(v->data.get(), v->data.get() + v->used);
    Call("vertex_freeze", {s->frozen});
    // The first draw of the frozen buffer binds its GL buffer for the declaration's attributes.
    Call("vertex_submit", {s->frozen, 4, -1});
    GLint bound = 0;
    gl::glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    s->frozenBuffer = GLuint(bound);
    gl::glFinish();
    return s;
  }();
  return *scene;
}

// The plain OpenGL side: the fixed-function shader with the engine's matrices, one vertex array
// on the frozen buffer and one on a ring buffer that the uploads fill.
struct Raw {
  FixedFunctionShader shader;
  GLuint frozenVao = 0, ringVao = 0, ring = 0;
  size_t size = 16u << 20, used = 0;
};

void PointAttributes() {
  gl::glEnableVertexAttribArray(kAttribPosition);
  gl::glVertexAttribPointer(kAttribPosition, 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
  gl::glEnableVertexAttribArray(kAttribColour);
  gl::glVertexAttribPointer(kAttribColour, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, kStride, reinterpret_cast<void*>(8));
}

Raw& TheRaw() {
  static Raw* raw = [] {
    Scene& s = TheScene();
    auto* r = new Raw;
    RawGL_CreateShader(&r->shader, kWidth, kHeight, false);
    gl::glGenVertexArrays(1, &r->frozenVao);
    gl::glBindVertexArray(r->frozenVao);
    gl::glBindBuffer(GL_ARRAY_BUFFER, s.frozenBuffer);
    PointAttributes();
    gl::glGenVertexArrays(1, &r->ringVao);
    gl::glBindVertexArray(r->ringVao);
    gl::glGenBuffers(1, &r->ring);
    gl::glBindBuffer(GL_ARRAY_BUFFER, r->ring);
    gl::glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(r->size), nullptr, GL_STREAM_DRAW);
    PointAttributes();
    return r;
  }();
  return *raw;
}

constexpr int kDrawn = kVertices - kVertices % 3;

void EngineFrozen(Scene& s) {
  Call("vertex_submit", {s.frozen, 4, -1});
  gl::glFinish();
}

void EngineUnfrozen(Scene& s) {
  Call("vertex_submit", {s.unfrozen, 4, -1});
  GR_Batch_Flush();
  gl::glFinish();
  GR_VB_EndFrame();
}

void RawFrozen(Raw& r) {
  gl::glUseProgram(r.shader.program);
  gl::glBindVertexArray(r.frozenVao);
  gl::glDrawArrays(GL_TRIANGLES, 0, kDrawn);
  gl::glFinish();
}

void RawUpload(Scene& s, Raw& r) {
  gl::glUseProgram(r.shader.program);
  gl::glBindVertexArray(r.ringVao);
  gl::glBindBuffer(GL_ARRAY_BUFFER, r.ring);
  const size_t bytes = s.bytes.size();
  void* room = RawGL_MapRing(&r.used, r.size, bytes);
  std::memcpy(room, s.bytes.data(), bytes);
  gl::glUnmapBuffer(GL_ARRAY_BUFFER);
  gl::glDrawArrays(GL_TRIANGLES, GLint(r.used / kStride), kDrawn);
  r.used += bytes;
  gl::glFinish();
}

void BM_EngineFrozen(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) EngineFrozen(s);
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
void BM_RawFrozen(benchmark::State& state) {
  Raw& r = TheRaw();
  for (auto _ : state) RawFrozen(r);
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
void BM_EngineUnfrozen(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) EngineUnfrozen(s);
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
void BM_RawUpload(benchmark::State& state) {
  Scene& s = TheScene();
  Raw& r = TheRaw();
  for (auto _ : state) RawUpload(s, r);
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

// Every path draws a few frames before any is timed, so that none pays for the driver's first
// compilation of its shaders and state.
void WarmUp() {
  Scene& s = TheScene();
  Raw& r = TheRaw();
  for (int i = 0; i < 3; ++i) {
    EngineFrozen(s);
    EngineUnfrozen(s);
    RawFrozen(r);
    RawUpload(s, r);
  }
}

BENCHMARK(BM_EngineFrozen)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawFrozen)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EngineUnfrozen)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawUpload)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  WarmUp();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string suffix = "/min_time:1.000/repeats:5";
  std::printf("frozen vertex_submit / raw GL draw of the same buffer: %.2f (goal: at most 1.5)\n",
              reporter.Ratio("BM_EngineFrozen" + suffix, "BM_RawFrozen" + suffix));
  std::printf("unfrozen vertex_submit / raw GL upload and draw of the same bytes: %.2f (goal: at most 1.5)\n",
              reporter.Ratio("BM_EngineUnfrozen" + suffix, "BM_RawUpload" + suffix));
  benchmark::Shutdown();
  return 0;
}
