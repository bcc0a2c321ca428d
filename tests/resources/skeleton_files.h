// The tests' skeletal sprite: two bones (root, and arm 10 to the right), a red 8 x 8 region on
// the root, a diamond bounding box (radius 6) on the root, a green 8 x 8 mesh on the arm (with a
// triangle naming a vertex past the mesh), a slot without attachment, two skins (the other one
// takes the blue region for the body) and two animations: "spin" (1 s, the arm turns 0 to 90)
// and "wave" (2 s, the arm rises 0 to 20, the body's colour steps to half-transparent red).
// The atlas cuts three one-texel regions from a 2 x 2 page.
#pragma once

#include <cstdint>
#include <string>

namespace skeleton_files {

inline const std::string kJson = R"({
 "skeleton": {"width": 20, "height": 20},
 "bones": [
  {"name": "root"},
  {"name": "arm", "parent": "root", "x": 10, "length": 8}
 ],
 "slots": [
  {"name": "body", "bone": "root", "attachment": "body"},
  {"name": "hitbox", "bone": "root", "attachment": "hitbox"},
  {"name": "flag", "bone": "arm", "attachment": "flag"},
  {"name": "empty", "bone": "arm"}
 ],
 "skins": {
  "default": {
   "body": {"body": {"name": "red", "width": 8, "height": 8}},
   "hitbox": {"hitbox": {"type": "boundingbox", "vertices": [0, -6, 6, 0, 0, 6, -6, 0]}},
   "flag": {"flag": {"type": "mesh", "name": "green", "uvs": [0, 0, 1, 0, 1, 1, 0, 1],
                     "triangles": [0, 1, 2, 0, 2, 3, 0, 1, 9], "vertices": [0, 0, 8, 0, 8, -8, 0, -8]}}
  },
  "blue": {
   "body": {"body": {"name": "blue", "width": 8, "height": 8}}
  }
 },
 "animations": {
  "spin": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}},
  "wave": {"bones": {"arm": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 2, "x": 0, "y": 20}]}},
           "slots": {"body": {"color": [{"time": 0, "color": "ffffffff", "curve": "stepped"},
                                        {"time": 1, "color": "ff000080"}]}}}
 }
})";

inline const std::string kAtlas =
    "\n"
    "page.png\n"
    "size: 2,2\n"
    "format: RGBA8888\n"
    "filter: Nearest,Nearest\n"
    "repeat: none\n"
    "red\n"
    "  rotate: false\n"
    "  xy: 0, 0\n"
    "  size: 1, 1\n"
    "  orig: 1, 1\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "green\n"
    "  xy: 1, 0\n"
    "  size: 1, 1\n"
    "blue\n"
    "  xy: 0, 1\n"
    "  size: 1, 1\n";

// The page's pixel words (0xAARRGGBB): red, green / blue, white.
inline uint32_t PagePixel(int x, int y) {
  static constexpr uint32_t kPixels[2][2] = {{0xFFFF0000u, 0xFF00FF00u}, {0xFF0000FFu, 0xFFFFFFFFu}};
  return kPixels[y & 1][x & 1];
}

}  // namespace skeleton_files
