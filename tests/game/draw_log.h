// A log of the drawing calls the game makes while it lives: the sprites, rectangles and texts, each
// with its arguments and the drawing state it was made in (font, alignment, colour, alpha), and
// each drawn as well. Take it inside the harness's script; one at a time.
//
//   game_test::DrawLog log;
//   h.Step();
//   for (const game_test::DrawCall& c : log.Calls("draw_sprite")) ... c.Number(2) ...
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/world/instance.h"
#include "engine/render/text.h"
#include "tests/game/game_values.h"

namespace game_test {

// One drawing call as it was made.
struct DrawCall {
  std::string function;
  double instance;  // the id of the instance that drew (-4 without one)
  std::vector<GameValue> args;
  int32_t font, halign, valign;
  uint32_t colour;  // the drawing colour (blue-green-red)
  double alpha;     // the drawing alpha

  // Argument i as a number (0 past the arguments) and as text ("" when it holds none).
  double Number(size_t i) const { return i < args.size() ? Value_ToReal(&*args[i]) : 0; }
  std::string Text(size_t i) const { return i < args.size() ? game_test::Text(args[i]) : ""; }
};

class DrawLog {
 public:
  DrawLog() {
    Log().clear();
    ForEachHook([](Hook& hook, BuiltinHandler recorder) {
      int32_t index = -1;
      if (!Function_Find(hook.name, &index)) return;
      const BuiltinFunction* entry = nullptr;
      int32_t count = 0, flag = 0;
      Function_GetInfo(index, &entry, &hook.original, &count, &flag);
      Function_Replace(hook.name, recorder);
    });
  }
  ~DrawLog() {
    ForEachHook([](Hook& hook, BuiltinHandler) {
      if (hook.original) Function_Replace(hook.name, hook.original);
      hook.original = nullptr;
    });
  }
  DrawLog(const DrawLog&) = delete;
  DrawLog& operator=(const DrawLog&) = delete;

  void Clear() { Log().clear(); }
  // Every call, in the order made; the calls of one function.
  const std::vector<DrawCall>& All() const { return Log(); }
  // The calls of one function (of one instance when given).
  std::vector<DrawCall> Calls(const std::string& function, const CInstance* by = nullptr) const {
    std::vector<DrawCall> found;
    for (const DrawCall& c : Log())
      if (c.function == function && (!by || c.instance == by->id)) found.push_back(c);
    return found;
  }
  // Every call of one instance, in order.
  std::vector<DrawCall> Of(const CInstance* by) const {
    std::vector<DrawCall> found;
    for (const DrawCall& c : Log())
      if (c.instance == by->id) found.push_back(c);
    return found;
  }

 private:
  struct Hook {
    const char* name;
    BuiltinHandler original = nullptr;
  };
  static constexpr size_t kHooks = 24;
  static std::vector<DrawCall>& Log() {
    static std::vector<DrawCall> log;
    return log;
  }
  static std::array<Hook, kHooks>& Hooks() {
    static std::array<Hook, kHooks> hooks = {{{"draw_sprite"},
                                          {"draw_sprite_ext"},
                                          {"draw_sprite_stretched"},
                                          {"draw_sprite_part"},
                                          {"draw_self"},
                                          {"draw_rectangle"},
                                          {"draw_rectangle_colour"},
                                          {"draw_text"},
                                          {"draw_text_ext"},
                                          {"draw_text_colour"},
                                          {"draw_background"},
                                          {"draw_background_stretched"},
                                          {"draw_sprite_stretched_ext"},
                                          {"draw_background_ext"},
                                          {"draw_text_ext_colour"},
                                          {"draw_surface"},
                                          {"draw_clear"},
                                          {"draw_line"},
                                          {"draw_circle"},
                                          {"draw_point"},
                                          {"draw_surface_ext"},
                                          {"draw_surface_part_ext"},
                                          {"draw_circle_colour"},
                                          {"draw_point_colour"}}};
    return hooks;
  }
  // One recorder per hooked function, told apart by its place in the table.
  template <size_t N>
  static void Record(Value& result, CInstance* self, CInstance* other, int argc, Value* args) {
    Hook& hook = Hooks()[N];
    DrawCall call{hook.name, self ? double(self->id) : -4, {}, 0, 0, 0, 0, 0};
    for (int i = 0; i < argc; ++i) call.args.push_back(GameValue::CopyOf(args[i]));
    const ::TextState& text = GR_TextState();  // the engine's, not the text form's TextState()
    call.font = text.currentFont;
    call.halign = text.hAlign;
    call.valign = text.vAlign;
    call.colour = uint32_t(Value_ToReal(&*BuiltinHere("draw_get_colour")));
    call.alpha = Value_ToReal(&*BuiltinHere("draw_get_alpha"));
    Log().push_back(std::move(call));
    hook.original(result, self, other, argc, args);
  }
  template <class Visit, size_t... N>
  static void ForEach(Visit visit, std::index_sequence<N...>) {
    (visit(Hooks()[N], &Record<N>), ...);
  }
  template <class Visit>
  static void ForEachHook(Visit visit) {
    ForEach(visit, std::make_index_sequence<kHooks>());
  }
};

}  // namespace game_test
