// Colour arithmetic.
#include "engine/render/colour.h"

#include <algorithm>
#include <cmath>

namespace {

// Clamps to 0..255 and truncates toward zero in between: -3 gives 0, 127.9 gives 127, 300 gives
// 255.
uint8_t Limit(float x) { return x <= 0 ? 0 : x >= 255 ? 255 : uint8_t(int(x)); }

// x x 255 + 0.5 truncated, limited to a byte.
uint8_t Byte(float x) { return Limit(x * 255.0f + 0.5f); }

}  // namespace

// The first argument lands in b[2] and the last in b[0], so calling with red, green, blue fills an
// RGBTriple in its {blue, green, red} order.
void SetRGBBytes(RGBTriple* triple, int a, int b, int c) {
  triple->b[0] = uint8_t(c), triple->b[1] = uint8_t(b), triple->b[2] = uint8_t(a);
}

void SetBytes3(HSVTriple* triple, int a, int b, int c) {
  triple->b[0] = uint8_t(a), triple->b[1] = uint8_t(b), triple->b[2] = uint8_t(c);
}

// b[0] goes to bits 16-23 and b[2] to the low byte, so a {blue, green, red} triple comes out with
// red in the low byte, the engine's colour order.
uint32_t ColourFromBytes(const RGBTriple& rgb) {
  return uint32_t(rgb.b[0]) << 16 | uint32_t(rgb.b[1]) << 8 | uint32_t(rgb.b[2]);
}

// Expects red in bits 16-23. Hue is found in degrees from whichever channel is largest and then
// scaled to a byte. For pure green, h = 120 and 120 x 255 / 360 + 0.5 = 85.5, which stores 85,
// giving {85, 255, 255}.
void RGBToHSVBytes(HSVTriple* out, uint32_t rgb) {
  const float r = float(rgb >> 16 & 0xFF) / 255.0f, g = float(rgb >> 8 & 0xFF) / 255.0f,
              b = float(rgb & 0xFF) / 255.0f;
  const float max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
  float h = 0, s = 0;
  // Black (max 0) and greys (s 0) keep hue 0.
  if (max != 0) {
    s = d / max;
    if (s != 0) {
      if (r == max)
        h = 60 * (g - b) / d;
      else if (g == max)
        h = 120 + 60 * (b - r) / d;
      else
        h = 240 + 60 * (r - g) / d;
      // Only the red-maximum branch can go negative: magenta gives -60, which becomes 300.
      if (h < 0) h += 360;
    }
  }
  SetBytes3(out, Limit(h * 255.0f / 360.0f + 0.5f), Byte(s), Byte(max));
}

// The engine colour has red in the low byte, so b[2] holds red. The repacking puts red back into
// bits 16-23, the order RGBToHSVBytes reads.
HSVTriple ColourToHSVBytes(HSVTriple* out, uint32_t colour) {
  RGBTriple rgb;
  rgb.b[0] = uint8_t(colour >> 16), rgb.b[1] = uint8_t(colour >> 8), rgb.b[2] = uint8_t(colour);
  RGBToHSVBytes(out, uint32_t(rgb.b[2]) << 16 | uint32_t(rgb.b[1]) << 8 | rgb.b[0]);
  return *out;
}

// A hue byte of 255 is 360 degrees and is folded to 0. Sector i runs 0..5, and the default branch
// takes sector 5. For example {85, 255, 255}: H = 120, i = 2, f = 0, which gives r = p = 0, g = V
// = 1 and b = t = 0, pure green.
void HSVBytesToRGB(RGBTriple* out, const HSVTriple& hsv) {
  float H = float(hsv.b[0]) * 360.0f / 255.0f;
  if (H == 360.0f) H = 0;
  const float S = float(hsv.b[1]) / 255.0f, V = float(hsv.b[2]) / 255.0f;
  float r = V, g = V, b = V;
  if (S != 0) {
    const int i = int(H / 60);
    const float f = H / 60 - float(i), p = (1 - S) * V, q = (1 - f * S) * V, t = (1 - (1 - f) * S) * V;
    switch (i) {
      case 0: r = V, g = t, b = p; break;
      case 1: r = q, g = V, b = p; break;
      case 2: r = p, g = V, b = t; break;
      case 3: r = p, g = q, b = V; break;
      case 4: r = t, g = p, b = V; break;
      default: r = V, g = p, b = q; break;
    }
  }
  SetRGBBytes(out, Byte(r), Byte(g), Byte(b));
}

uint32_t HSVToColour(const HSVTriple& hsv) {
  RGBTriple rgb;
  HSVBytesToRGB(&rgb, hsv);
  return ColourFromBytes(rgb);
}

// Blends each of the three low bytes linearly: amount 0 gives colour1 and 1 gives colour2. The top
// byte of the result is always 0. For channels 0 and 255 at 0.5, the sum 127.5 rounds under the
// current rounding mode, to even by default, giving 128.
uint32_t GR_MergeColour(uint32_t colour1, uint32_t colour2, float amount) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const float a = float(colour1 >> shift & 0xFF), b = float(colour2 >> shift & 0xFF);
    // Only the low 8 bits of the rounded value are kept, whatever its size or sign.
    double v = std::fmod(std::nearbyint(double(a * (1 - amount) + b * amount)), 256.0);
    // The test also catches NaN, hence the isnan check. A negative remainder wraps up, so -1
    // becomes 255.
    if (!(v >= 0)) v = std::isnan(v) ? 0 : v + 256;
    out |= (uint32_t(v) & 0xFF) << shift;
  }
  return out;
}
