// What the menu tests watch: the main menu reached from the start, the sounds the game starts
// through play_sound, the texts it draws (with the font, alignment, colour and alpha they are
// drawn in) and the web pages it opens, recorded by the platform's launcher instead of a browser.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/platform/process.h"
#include "engine/render/text.h"
#include "game_index.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"

namespace game_test {

// From the start-up room to the main menu (a press on the logo), shown as the player sees it once
// its black cover has lifted, without the red fog drifting over it.
inline bool OpenMenu(GameHarness& h) {
  h.Click(640, 344);
  if (!h.RunUntil([&] { return h.Room() == res::r_menu; }, 5)) return false;
  h.Call(res::destroy_objects, {res::obj_particles});
  return h.RunUntil([&] { return h.Instances(res::obj_fade_in).empty(); }, 70);
}

// The sounds started through play_sound while it lives, in order; each is played as well. Take it
// inside the harness's script.
class MenuSoundLog {
 public:
  MenuSoundLog() : play_("rwl_Script_play_sound", &Record) {
    Played().clear();
    original_ = play_.OriginalScript();
  }
  bool Found() const { return play_.Found(); }
  const std::vector<int>& Sounds() const { return Played(); }
  size_t Count(int sound) const { return size_t(std::count(Played().begin(), Played().end(), sound)); }
  void Clear() { Played().clear(); }

 private:
  static std::vector<int>& Played() {
    static std::vector<int> played;
    return played;
  }
  static Value& Record(CInstance* self, CInstance* other, Value& result, int argc, Value** args) {
    if (argc > 0) Played().push_back(int(Value_ToReal(args[0])));
    return original_(self, other, result, argc, args);
  }
  HandlerStandIn play_;
  static inline CompiledScriptFunction original_ = nullptr;
};

// One text as it was drawn.
struct DrawnText {
  std::string text;
  double x, y;
  int32_t font, halign, valign;
  uint32_t colour;  // the colour of its top-left corner (blue-green-red)
  double alpha;
};

// The texts drawn through draw_text, draw_text_ext and draw_text_colour while it lives, each
// drawn as well.
class TextLog {
 public:
  TextLog() { Drawn().clear(); }
  TextLog(const TextLog&) = delete;
  TextLog& operator=(const TextLog&) = delete;

  void Clear() { Drawn().clear(); }
  const std::vector<DrawnText>& Texts() const { return Drawn(); }
  // The texts drawn with exactly this content.
  std::vector<DrawnText> Find(const std::string& text) const {
    std::vector<DrawnText> found;
    for (const DrawnText& d : Drawn())
      if (d.text == text) found.push_back(d);
    return found;
  }

 private:
  static std::vector<DrawnText>& Drawn() {
    static std::vector<DrawnText> drawn;
    return drawn;
  }
  static std::vector<BuiltinHook>& Hooks() {
    static std::vector<BuiltinHook> hooks = {{"draw_text", &Plain}, {"draw_text_ext", &Wrapped}, {"draw_text_colour", &Coloured}};
    return hooks;
  }
  static void Note(int argc, Value* args, uint32_t colour, double alpha) {
    if (argc < 3) return;
    const char* text = args[2].Is(ValueKind::String) ? Value_GetStringText(&args[2]) : nullptr;
    const ::TextState& state = GR_TextState();  // the engine's, not the text form's TextState()
    Drawn().push_back(DrawnText{text ? text : "", Value_ToReal(&args[0]), Value_ToReal(&args[1]), state.currentFont,
                                state.hAlign, state.vAlign, colour, alpha});
  }
  static uint32_t DrawColour() { return uint32_t(Value_ToReal(&*BuiltinHere("draw_get_colour"))); }
  static double DrawAlpha() { return Value_ToReal(&*BuiltinHere("draw_get_alpha")); }
  static void Plain(Value& result, CInstance* self, CInstance* other, int argc, Value* args) {
    Note(argc, args, DrawColour(), DrawAlpha());
    Hooks()[0].original(result, self, other, argc, args);
  }
  static void Wrapped(Value& result, CInstance* self, CInstance* other, int argc, Value* args) {
    Note(argc, args, DrawColour(), DrawAlpha());
    Hooks()[1].original(result, self, other, argc, args);
  }
  static void Coloured(Value& result, CInstance* self, CInstance* other, int argc, Value* args) {
    if (argc >= 8) Note(argc, args, uint32_t(Value_ToReal(&args[3])), Value_ToReal(&args[7]));
    Hooks()[2].original(result, self, other, argc, args);
  }
  BuiltinHooks hooks_{Hooks()};
};

// The addresses handed to the system's browser while it lives; nothing is launched.
class PageLog {
 public:
  PageLog() {
    Opened().clear();
    Process_SetRecorder([](const ProcessLaunch& launch) {
      if (launch.argv.size() == 2 && launch.argv[0] == "xdg-open") Opened().push_back(launch.argv[1]);
      return true;
    });
  }
  ~PageLog() { Process_SetRecorder(nullptr); }
  PageLog(const PageLog&) = delete;
  PageLog& operator=(const PageLog&) = delete;
  const std::vector<std::string>& Pages() const { return Opened(); }
  void Clear() { Opened().clear(); }

 private:
  static std::vector<std::string>& Opened() {
    static std::vector<std::string> opened;
    return opened;
  }
};

}  // namespace game_test
