// The start-up splash.
#include "engine/render/splash.h"

#include "engine/render/batch.h"
#include "engine/render/builtin_images.h"
#include "engine/render/graphics_device.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"

namespace {

// The texture is made once and kept across frames, and the flag stops a failed creation from being
// retried on every call; GR_Splash_Free resets both fields together.
struct SplashState {
  GRTexture* texture = nullptr;
  bool tried = false;
};
SplashState g_splash;

struct SplashVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// GR_Batch_Reserve is asked for a 24-byte stride below, so this layout must stay 24 bytes: three
// position floats, one packed colour and two texture coordinates.
static_assert(sizeof(SplashVertex) == 24);

}  // namespace

void GR_DrawSplash(const uint8_t* png, size_t size, float left, float top, float right, float bottom, float bottomV) {
  if (!GR_Device()) return;
  // Only the first call that has a device builds the texture; later calls reuse it even if they
  // pass different PNG bytes.
  if (!g_splash.tried) {
    g_splash.tried = true;
    TextureImageInfo info;
    g_splash.texture = png ? GR_Texture_CreateFromMemory(png, size, &info, kTexFormatARGB)
                           : GR_Texture_CreateFromEmbedded(kBuiltinSplash);
  }
  // The clear comes before the texture check, so a failed load still leaves a black frame.
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  if (!g_splash.texture) return;

  // An orthographic projection over the window with y growing downward from its centre.
  const float w = float(GR_DeviceState().backBufferWidth), h = float(GR_DeviceState().backBufferHeight);
  Matrix identity, projection;
  Matrix_Identity(&identity);
  Matrix_BuildOrtho(&projection, w, -h, 1.0f, 32000.0f);
  GR_SetMatrix(kMatrixView, identity);
  GR_SetMatrix(kMatrixWorld, identity);
  GR_SetMatrix(kMatrixProjection, projection);
  // Window fractions become coordinates centred on the window: with w = 800 and left = 0.25, x0 =
  // 200 - 400 = -200, and top = 0 gives y0 = -h/2.
  const float x0 = left * w - w / 2, x1 = right * w - w / 2, y0 = top * h - h / 2, y1 = bottom * h - h / 2;
  // Four vertices of a triangle fan make the quad; v runs from 0 at the top edge to bottomV at the
  // bottom edge.
  auto* v = static_cast<SplashVertex*>(GR_Batch_Reserve(PrimitiveType::TriangleFan, g_splash.texture, 24, 4));
  v[0] = SplashVertex{x0, y0, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f};
  v[1] = SplashVertex{x1, y0, 1.0f, 0xFFFFFFFFu, 1.0f, 0.0f};
  v[2] = SplashVertex{x1, y1, 1.0f, 0xFFFFFFFFu, 1.0f, bottomV};
  v[3] = SplashVertex{x0, y1, 1.0f, 0xFFFFFFFFu, 0.0f, bottomV};
  GR_Batch_Flush();
}

void GR_Splash_Free() {
  GRTexture_Free(g_splash.texture);
  g_splash = SplashState{};
}
