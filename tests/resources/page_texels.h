// The 16 x 16 texture page of the resource pixel tests, texel (x, y) = red 16x, green 16y, blue
// 0x80, opaque: the texel, the page as a PNG, an entry that cuts a piece of it, and a pixel of the
// target read back.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/render/render_test_support.h"
#include "tests/resources/image_encoders.h"
#include "tools/datapack/datapack.h"

inline uint32_t Texel(int x, int y) { return Argb(255, uint32_t(16 * x), uint32_t(16 * y), 0x80); }
inline uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kTestWidth + size_t(x)]; }

inline std::vector<uint8_t> PagePng() {
  test_images::PngForm form;
  form.width = form.height = 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) form.rows.insert(form.rows.end(), {uint8_t(16 * x), uint8_t(16 * y), 0x80, 255});
  return test_images::EncodePng(form);
}

// The page's w x h piece from (sx, sy), untrimmed.
inline datapack::TexturePage Entry(int16_t sx, int16_t sy, int16_t w, int16_t h) {
  datapack::TexturePage e;
  e.fields = {sx, sy, w, h, 0, 0, w, h, w, h};
  e.page = 0;
  return e;
}
