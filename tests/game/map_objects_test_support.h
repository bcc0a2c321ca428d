// What the tests of the map's interactive objects share: the instance under the mission cursor
// (the cursor script answers what the test says), a user event performed on an instance, built-in
// variables by name, and pixels of a placeholder frame drawn plainly or over what lay beneath.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

#include "engine/core/function_table.h"

#include "tests/game/effects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace map_objects_test {

using namespace survivor_test;
using effects_test::Exists;
using effects_test::Get;
using effects_test::Set;

// The instance the mission cursor is over while it lives, whatever the interface computes.
class Hover {
 public:
  Hover() : standIn_("rwl_Script_interface_cursor_target", &Answer) { target() = -4; }
  void Over(double id) { target() = id; }
  void Off() { target() = -4; }
  // Over the instance when on, else over nothing.
  void Set(bool on, double id) { target() = on ? id : -4; }

 private:
  static double& target() {
    static double id = -4;
    return id;
  }
  static Value& Answer(CInstance*, CInstance*, Value& result, int, Value**) {
    result.SetReal(target());
    return result;
  }
  HandlerStandIn standIn_;
};

// Enters a map straight from the start-up room, whose logo leaves the draw alpha where its fade
// was (leaving it the game's own way would set it back to 1), without the squad the map placed.
inline bool EnterMap(GameHarness& h, int room) {
  if (!EnterWithoutSquad(h, room)) return false;
  Builtin(h, "draw_set_alpha", {1});
  return true;
}

// The built-in random answers the given draws (as fractions of its argument), one per call, then
// draws again as usual; put back when this goes.
class ForcedRandom {
 public:
  ForcedRandom(GameHarness& h, std::vector<double> draws) : h_(h) {
    queue().assign(draws.begin(), draws.end());
    h_.OnGameThread([] {
      int32_t index = -1;
      if (!Function_Find("random", &index)) return;
      const BuiltinFunction* entry = nullptr;
      int32_t count = 0, flag = 0;
      Function_GetInfo(index, &entry, &original(), &count, &flag);
      Function_Replace("random", &Draw);
    });
  }
  ~ForcedRandom() {
    h_.OnGameThread([] {
      if (original()) Function_Replace("random", original());
    });
  }
  ForcedRandom(const ForcedRandom&) = delete;
  ForcedRandom& operator=(const ForcedRandom&) = delete;
  // Draws given and not taken yet.
  static size_t Left() { return queue().size(); }

 private:
  static std::deque<double>& queue() {
    static std::deque<double> draws;
    return draws;
  }
  static BuiltinHandler& original() {
    static BuiltinHandler handler = nullptr;
    return handler;
  }
  static void Draw(Value& result, CInstance* self, CInstance* other, int argc, Value* args) {
    if (queue().empty()) {
      original()(result, self, other, argc, args);
      return;
    }
    result.SetReal(queue().front() * GetArgReal(args, 0));
    queue().pop_front();
  }
  GameHarness& h_;
};

// User event n of an instance, performed as the game performs it (the instance as self).
inline void UserEvent(GameHarness& h, CInstance* instance, int n) { Builtin(h, "event_user", {n}, instance); }

// Where a placeholder sprite of size (w, h) with origin (ox, oy), drawn unscaled at (x, y), shows
// which frame it is (the fill lifted a step per frame, beside its plain corner), and where it
// shows which sprite it is (the plain corner: the fill of frame 0 in every frame).
struct Probe {
  int x, y;
};
inline Probe FrameProbe(double x, double y, int ox, int oy, int w, int h) { return {int(x) - ox + w - 7, int(y) - oy + h - 2}; }
inline Probe CornerProbe(double x, double y, int ox, int oy, int w, int h) { return {int(x) - ox + w - 3, int(y) - oy + h - 3}; }
inline uint32_t PixelAt(GameHarness& h, Probe p) { return h.Pixel(p.x, p.y); }
// Where a drawn sprite with origin (ox, oy), drawn unscaled and unturned at (x, y), shows the
// colour its art note gives for each frame (game_test::ProbePixel).
inline Probe ArtProbe(double x, double y, int ox, int oy, const res::Probe& p) { return {int(x) - ox + p.x, int(y) - oy + p.y}; }

// The six rows of a bar with its left end at (bx, by), 70 columns wide, as the frame shows them.
inline std::vector<uint32_t> BarRows(GameHarness& h, int bx, int by) {
  std::vector<uint32_t> rows;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 70; ++c) rows.push_back(h.Pixel(bx + c, by + r));
  return rows;
}

// The last column (from the bar's left end at bx) on which any of the bar's first rows at by
// differs from the rows taken before; -1 when none does. Columns before `from` lie under the
// label; rows past `rows` under the object.
inline int BarEnd(GameHarness& h, const std::vector<uint32_t>& floor, int bx, int by, int from, int rows = 6) {
  int end = -1;
  for (int c = from; c < 70; ++c)
    for (int r = 0; r < rows; ++r)
      if (h.Pixel(bx + c, by + r) != floor[size_t(r * 70 + c)]) end = c;
  return end;
}

// A placeholder frame drawn at alpha over a pixel (0xAARRGGBB), channel by channel.
inline uint32_t Over(uint32_t below, uint32_t drawn, double alpha) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const double c = ((drawn >> shift) & 0xFF) * alpha + ((below >> shift) & 0xFF) * (1 - alpha);
    out |= uint32_t(c + 0.5) << shift;
  }
  return out;
}

// Two pixels alike within a step of rounding per channel.
inline bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
  return true;
}

}  // namespace map_objects_test
