// A wrapped text of 2,000 characters drawn through the text layout and the default font, against
// the same glyph quads, laid out once beforehand, written straight into the vertex batch. Both run
// on the headless device and flush once a frame; the ratio is what layout, glyph lookup and quad
// building cost over the bare batch writes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/headless_device.h"
#include "bench/ratio_reporter.h"
#include "engine/core/seams/resource_services.h"
#include "engine/render/batch.h"
#include "engine/render/builtin_images.h"
#include "engine/render/graphics_device.h"
#include "engine/render/main_window.h"
#include "engine/render/text.h"
#include "engine/render/text_font.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"
#include "engine/world/command_line.h"
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kWrap = 600;

struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

struct Scene {
  std::string text;
  std::vector<Vertex> quads;  // the engine's own output for the text, captured once
  GRTexture* texture = nullptr;
};

// Words of varied lengths, 2,000 characters in all.
std::string MakeText() {
  static const char* kWords[] = {"the", "survivors", "held", "out", "until", "dawn", "while", "zombies",
                                 "pressed", "against", "barricades", "of", "wood", "and", "steel"};
  std::string text;
  for (int i = 0; text.size() < 2000; ++i) {
    text += kWords[(i * 7) % 15];
    text += ' ';
  }
  text.resize(2000);
  return text;
}

Scene& TheScene() {
  static Scene* scene = [] {
    Bench_ResetDisplayState();
    Settings().debugOverlayFlags = 0;
    Resources_RegisterServices();
    GR_Texture_SetEmbeddedTable(BuiltinImages_Table(), BuiltinImages_Size());
    Bench_OpenDevice(kWidth, kHeight);
    auto* s = new Scene;
    s->text = MakeText();
    GR_SetViewport(0, 0, kWidth, kHeight);
    GR_SetViewProjection(0, 0, kWidth, kHeight, 0);
    GR_StartFrame();
    GR_Text_SetFont(-1);
    GR_Batch_Flush();
    // Capture what the text layout writes: reserve through the same batch and read it back.
    // System memory while capturing (the default font's quads all join one batch), then back.
    RunnerSettings& settings = Settings();
    const bool noBuffer = settings.noVertexBuffer;
    settings.noVertexBuffer = true;
    GR_Text_Draw(10, 10, s->text.c_str(), -1, kWrap);
    const auto* written = reinterpret_cast<const Vertex*>(Batch().system.get());
    s->quads.assign(written, written + Batch().systemCount);
    s->texture = Batch().texture;
    GR_Batch_Flush();
    settings.noVertexBuffer = noBuffer;
    return s;
  }();
  return *scene;
}

void BM_TextDraw(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    GR_Text_Draw(10, 10, s.text.c_str(), -1, kWrap);
    GR_Batch_Flush();
    GR_VB_EndFrame();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.text.size()));
}

void BM_BatchWrites(benchmark::State& state) {
  Scene& s = TheScene();
  const size_t glyphs = s.quads.size() / 6;
  for (auto _ : state) {
    for (size_t g = 0; g < glyphs; ++g) {
      void* v = GR_Batch_Reserve(PrimitiveType::TriangleList, s.texture, 24, 6);
      std::memcpy(v, &s.quads[6 * g], 6 * sizeof(Vertex));
    }
    GR_Batch_Flush();
    GR_VB_EndFrame();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.text.size()));
}

BENCHMARK(BM_TextDraw)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_BatchWrites)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  std::printf("quads per frame: %zu\n", TheScene().quads.size() / 6);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("straight batch writes time / wrapped text time: %.2f\n",
              reporter.Ratio("BM_BatchWrites/min_time:1.000", "BM_TextDraw/min_time:1.000"));
}
