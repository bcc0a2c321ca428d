// Stand-ins for the resource and particle services of the frame-drawing tests: sprites and
// backgrounds are solid rectangles of a colour each, particle systems sit at given depths and
// draw a rectangle; every draw is logged.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/seams/particle_services.h"
#include "engine/core/seams/resource_services.h"
#include "tests/render/render_test_support.h"

// Answers sprite, background and particle calls from maps and vectors that a test fills, and
// paints plain rectangles through DrawRectangle. The resource fake logs a draw before painting it
// and runs its sprite hooks last, so a hook sees both the log line and the rectangle. The particle
// fake holds its own systems and writes to a log only when given one, which lets both fakes share
// one ordered list.
struct FakeImage {
  int32_t width = 8, height = 8;
  uint32_t argb = 0xFFFFFFFFu;
};

class FakeResources final : public ResourceServices {
 public:
  // A sprite index missing here still gets its log line and its hook call, but paints nothing.
  std::map<int32_t, FakeImage> sprites, backgrounds;
  // Held as plain pointers and never freed here, so the entries must outlive their use.
  std::map<int32_t, TexturePageEntry*> backgroundEntries;  // backgrounds drawn from a page entry
  std::vector<std::string> log;
  std::function<void()> afterSpriteDraw;  // called after each transformed sprite draw
  std::function<void(int32_t index)> afterSimpleDraw;  // called after each simple sprite draw

  bool Sprite_GetInfo(int32_t index, SpriteInfo* out) override {
    auto it = sprites.find(index);
    if (it == sprites.end()) return false;
    *out = SpriteInfo{};
    out->width = it->second.width, out->height = it->second.height;
    // The box edges are inclusive: a width of 16 gives a right edge of 15.
    out->bboxRight = it->second.width - 1, out->bboxBottom = it->second.height - 1;
    // Every known sprite reports four frames; the game test relies on this when its cursor goes
    // from frame 3 back to 0.
    out->frameCount = 4;
    return true;
  }
  bool Background_GetSize(int32_t index, int32_t* width, int32_t* height) override {
    auto it = backgrounds.find(index);
    if (it == backgrounds.end()) return false;
    *width = it->second.width, *height = it->second.height;
    return true;
  }
  void Sprite_Draw(int32_t index, int32_t frame, float x, float y, float xScale, float yScale, float, uint32_t,
                   float alpha) override {
    // std::to_string writes six decimals and the cut keeps five characters, so 0.5 logs as 0.500.
    // Digits past the cut are dropped, not rounded.
    log.push_back("sprite " + std::to_string(index) + " frame " + std::to_string(frame) + " ext alpha " +
                  std::to_string(alpha).substr(0, 5));
    auto it = sprites.find(index);
    if (it != sprites.end())
      DrawRectangle(x, y, x + float(it->second.width) * xScale, y + float(it->second.height) * yScale,
                    it->second.argb);
    // Must stay after the drawing: the game test reads the window's pixels back from this hook to
    // catch the cursor.
    if (afterSpriteDraw) afterSpriteDraw();
  }
  void Sprite_DrawSimple(int32_t index, int32_t frame, float x, float y) override {
    log.push_back("sprite " + std::to_string(index) + " frame " + std::to_string(frame) + " simple");
    auto it = sprites.find(index);
    if (it != sprites.end())
      DrawRectangle(x, y, x + float(it->second.width), y + float(it->second.height), it->second.argb);
    if (afterSimpleDraw) afterSimpleDraw(index);
  }
  // Tiled in both directions: the whole area; otherwise one copy at (x, y).
  void Background_DrawTiled(int32_t index, float x, float y, float xScale, float yScale, bool horizontal,
                            bool vertical, float left, float top, float width, float height, uint32_t,
                            float) override {
    log.push_back("background " + std::to_string(index) + " area " + std::to_string(int(left)) + "," +
                  std::to_string(int(top)) + "," + std::to_string(int(width)) + "," + std::to_string(int(height)));
    // Indexing the map adds a default white 8 x 8 image for an unknown index, after which
    // Background_GetSize finds it too.
    const FakeImage& image = backgrounds[index];
    if (horizontal && vertical)
      DrawRectangle(left, top, left + width, top + height, image.argb);
    else
      DrawRectangle(x, y, x + float(image.width) * xScale, y + float(image.height) * yScale, image.argb);
  }
  bool Background_Source(int32_t index, TexturePageEntry** entry, int32_t* texture) override {
    auto it = backgroundEntries.find(index);
    // On false both outputs are left untouched.
    if (it == backgroundEntries.end()) return false;
    *entry = it->second;
    *texture = -1;
    return true;
  }
  void Background_DrawPart(int32_t index, float, float, float width, float height, float x, float y, float xScale,
                           float yScale, uint32_t, float) override {
    log.push_back("tile " + std::to_string(index) + " at " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    DrawRectangle(x, y, x + width * xScale, y + height * yScale, backgrounds[index].argb);
  }
};

// Particle systems at fixed depths, each drawing one rectangle.
class FakeParticles final : public ParticleServices {
 public:
  struct System {
    float depth;
    float x1, y1, x2, y2;
    uint32_t argb;
  };
  std::vector<System> systems;
  // Not owned; null turns logging off.
  std::vector<std::string>* log = nullptr;

  float ParticleSystem_HighestDepth() override { return NextDepthBelow(1e30f); }
  float ParticleSystem_NextDepthBelow(float depth) override { return NextDepthBelow(depth); }
  void ParticleSystem_DrawAtDepth(float depth) override {
    if (log) log->push_back("particles " + std::to_string(int(depth)));
    // Systems sharing a depth are painted in vector order, so a later one covers an earlier one
    // where they overlap.
    for (const System& s : systems)
      if (std::abs(s.depth - depth) < 0.01f) DrawRectangle(s.x1, s.y1, s.x2, s.y2, s.argb);
  }

 private:
  // The comparison is strict, so repeated calls walk down the distinct depths. With systems at 10,
  // 10 and -20, a start of 1e30 gives 10, then -20, then -1e9, which is also the result for an
  // empty list.
  float NextDepthBelow(float depth) const {
    float best = -1e9f;
    for (const System& s : systems)
      if (s.depth < depth) best = std::max(best, s.depth);
    return best;
  }
};
