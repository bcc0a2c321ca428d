// Colour arithmetic: HSV both ways and merging, against values worked out by hand.
#include <gtest/gtest.h>

#include "engine/render/colour.h"

namespace {

HSVTriple Hsv(int h, int s, int v) {
  HSVTriple t;
  SetBytes3(&t, h, s, v);
  return t;
}

TEST(ColourTest, HSVToColour) {
  struct Case {
    int h, s, v;
    uint32_t colour;
  } cases[] = {
      {0, 255, 255, 0x0000FF},     // red
      {85, 255, 255, 0x00FF00},    // green (85 is 120 degrees)
      {170, 255, 255, 0xFF0000},   // blue
      {0, 0, 128, 0x808080},       // no saturation: a grey of the value
      {255, 255, 255, 0x0000FF},   // 360 degrees is 0
      {43, 255, 255, 0x00FFFC},    // 60.7 degrees: sector 1, f = 0.0118, red = q = 252.0 -> 252
      {0, 128, 200, 0x6464C8},     // p = (1 - 128/255) x 200/255: 99.6 -> 100
  };
  for (const Case& c : cases)
    EXPECT_EQ(HSVToColour(Hsv(c.h, c.s, c.v)), c.colour) << c.h << " " << c.s << " " << c.v;
}

TEST(ColourTest, ColourToHSV) {
  struct Case {
    uint32_t colour;
    int h, s, v;
  } cases[] = {
      {0x0000FF, 0, 255, 255},  {0xFFFFFF, 0, 0, 255},  {0x000000, 0, 0, 0},
      {0x00FF00, 85, 255, 255}, {0xFF0000, 170, 255, 255},
      {0xFF00FF, 213, 255, 255},  // magenta: 300 degrees -> 212.5 -> 213
      {0x404080, 0, 128, 128},    // red 0x80, green and blue 0x40: s = 0.5 -> 128
  };
  for (const Case& c : cases) {
    HSVTriple out;
    const HSVTriple back = ColourToHSVBytes(&out, c.colour);
    EXPECT_EQ(out.b[0], c.h) << std::hex << c.colour;
    EXPECT_EQ(out.b[1], c.s) << std::hex << c.colour;
    EXPECT_EQ(out.b[2], c.v) << std::hex << c.colour;
    EXPECT_EQ(back.b[0], out.b[0]);
  }
  // The bytes of the triples: RGB is {blue, green, red}; its word red << 16 | green << 8 | blue.
  RGBTriple rgb;
  SetRGBBytes(&rgb, 0x11, 0x22, 0x33);
  EXPECT_EQ(rgb.b[0], 0x33);
  EXPECT_EQ(ColourFromBytes(rgb), 0x332211u);
  HSVTriple hsv;
  RGBToHSVBytes(&hsv, 0xFF0000);  // a word with red on top
  EXPECT_EQ(hsv.b[0], 0);
  EXPECT_EQ(hsv.b[1], 255);
}

TEST(ColourTest, MergeRoundsHalvesToEvenAndKeepsTheLowByte) {
  struct Case {
    uint32_t a, b;
    float t;
    uint32_t out;
  } cases[] = {
      {0x000000, 0xFFFFFF, 0.5f, 0x808080},   // 127.5 rounds to 128
      {0x000000, 0xFFFFFF, 2.0f, 0xFEFEFE},   // 510 cut to 254
      {0x000000, 0x030303, 0.5f, 0x020202},   // 1.5 -> 2
      {0x000000, 0x050505, 0.5f, 0x020202},   // 2.5 -> 2
      {0x102030, 0x302010, 0.0f, 0x102030},
      {0xFF102030, 0x00302010, 1.0f, 0x302010},  // the top byte is dropped
      {0x000000, 0xFFFFFF, -1.0f, 0x010101},  // -255 keeps its low byte
  };
  for (const Case& c : cases) EXPECT_EQ(GR_MergeColour(c.a, c.b, c.t), c.out) << std::hex << c.a << " " << c.b;
}

}  // namespace
