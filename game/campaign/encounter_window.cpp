// The stranger dialog of a mission, over the frozen screen: a question, a portrait and four or five
// lettered answers (the merchant's trades built from his offers); a click on an answer closes it
// and leaves the outcome to run five steps later. The same window shows an outcome's text as a
// "Result" message that any click closes. Escape closes either without an outcome. While it is up
// it holds the mouse and the room runs at 60 steps a second; on its end the room gets back the
// speed it had, and exactly the instances the freeze behind it put to sleep wake up.
#include <string>
#include <vector>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"
#include "game/foundation/utilities/screen_freeze.h"

namespace {

GAME_BUILTIN(surface_exists);
GAME_BUILTIN(surface_free);
GAME_BUILTIN(surface_get_width);
GAME_BUILTIN(surface_get_height);
GAME_BUILTIN(sprite_create_from_surface);
GAME_BUILTIN(sprite_exists);
GAME_BUILTIN(sprite_delete);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(window_get_width);
GAME_BUILTIN(draw_clear);
GAME_BUILTIN(draw_set_colour_write_enable);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_surface);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_rectangle);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(draw_text_ext);
GAME_BUILTIN(string_height);
GAME_BUILTIN(point_in_rectangle);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN(chr);
GAME_BUILTIN(array_length_1d);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(mouse_x);
GAME_BUILTIN_VAR(mouse_y);
GAME_BUILTIN_VAR(bbox_left);
GAME_BUILTIN_VAR(bbox_top);
GAME_BUILTIN_VAR(bbox_right);
GAME_BUILTIN_VAR(bbox_bottom);
GAME_BUILTIN_VAR(view_xview);
GAME_BUILTIN_VAR(view_yview);
GAME_BUILTIN_VAR(view_wview);
GAME_BUILTIN_VAR(view_hview);

// Step_0 and Draw_0 compare sur against this to tell whether a surface has been set yet.
constexpr double kNoone = -4;
constexpr double kSilver = 12632256, kGrey = 8421504, kDarkGrey = 4210752, kYellow = 65535, kBlack = 0;
// This is the room speed while the window is up; Create saves the old speed and Destroy puts it
// back.
constexpr double kDialogSpeed = 60;
// This is the horizontal gap between answer buttons and their offset below the window's centre.
// With four answers, A sits at x+0 and D at x+357; with five, A moves to x-119 and E takes x+357.
constexpr double kAnswerStep = 119, kAnswerRow = 190;

// The answers of kinds 0 to 3 (the merchant's are built from his offers).
const char* const kQuestionMan = "a man comming your way, what will you do?";
const std::vector<std::string> kManAnswers = {"A. pay them to join you", "B. attack him", "C. ask him to help you",
                                              "D. ignore him"};
const std::vector<std::string> kRaiderAnswers = {"A. pay them to leave you", "B. pay them to join you",
                                                 "C. try to negociate", "D. attack them"};

// Reads entry 0 of a view array variable, so every position here is taken from view 0.
GameValue View(CInstance* self, const VariableReference& v) {
  GameValue value;
  Variable_GetValue(self, v.id, 0, &*value);
  return value;
}

// Copies the slot's value, so later writes to the slot do not change what the caller holds.
GameValue Own(CInstance* self, int slot) { return GameValue::CopyOf(*Slot(self, slot)); }

// Both globals are switched together. Create and every Step turn them on, so they stay on for each
// step the window exists; Destroy turns them off.
void Hold(bool on) {
  Global(var::interface) = on ? 1 : 0;
  Global(var::mouse_over) = on ? 1 : 0;
}

// Colour writes stay on and only alpha writes are toggled. The frozen image and the dimming
// rectangle are drawn with alpha off, so the target's alpha channel is left as it was.
void WriteChannels(CInstance* self, CInstance* other, bool alpha) {
  CallBuiltin(self, other, builtin_draw_set_colour_write_enable, {1, 1, 1, alpha ? 1 : 0});
}

// The question and answers of a dialog kind; none for another kind.
std::vector<std::string> Captions(CInstance* self, CInstance* other, const GameValue& kind, const GameValue& offers) {
  // Kinds 0, 1 and 2 all share the man's question and answers.
  for (int k = 0; k < 3; ++k)
    if (CompareConstant(kind, k) == 0) {
      std::vector<std::string> c = {kQuestionMan};
      c.insert(c.end(), kManAnswers.begin(), kManAnswers.end());
      return c;
    }
  if (CompareConstant(kind, 3) == 0) {
    std::vector<std::string> c = {"You encounter some raides. What will you do?"};
    c.insert(c.end(), kRaiderAnswers.begin(), kRaiderAnswers.end());
    return c;
  }
  // Any kind other than 0 to 4 gives an empty list. Other_10 then makes no buttons, and Draw_73
  // shows no texts.
  if (CompareConstant(kind, 4) != 0) return {};
  std::vector<std::string> c = {"you encounter a merchat. what will you do?"};
  const char* const letters[] = {"A. change: ", "B. change: ", "C. change: "};
  // Each of the three offer rows gives two resource ids in columns 0 and 1 and two amounts in
  // columns 2 and 3. The row is read as "A. change: <name of column 0> x<column 2> to <name of
  // column 1> x<column 3>".
  for (int r = 0; r < 3; ++r) {
    const auto name = [&](int column) {
      return String(CallScript(self, other, res::interface_get_resource_name, {Element(offers, r, column)}));
    };
    c.push_back(letters[r] + name(0) + " x" + String(Element(offers, r, 2)) + " to " + name(1) + " x" +
                String(Element(offers, r, 3)));
  }
  c.push_back("D. attack him");
  c.push_back("E. ignore him");
  return c;
}

}  // namespace

// Starts as a dialog (state 0), centred in view 0, with the mouse held and the room switched to
// the dialog speed.
GAME_EVENT(obj_window_encounters, Create_0) {
  trace.Line(1);
  Slot(self, var::font) = res::fnt_avenger_14;
  Slot(self, var::color) = kSilver;
  Slot(self, var::state) = 0;
  Slot(self, var::result_text) = "";
  SetBuiltin(self, builtin_x, Number(View(self, builtin_view_xview)) + Div(Number(View(self, builtin_view_wview)), 2));
  SetBuiltin(self, builtin_y, Number(View(self, builtin_view_yview)) + Div(Number(View(self, builtin_view_hview)), 2));
  trace.Line(2);
  Hold(true);
  // The room gets this speed back when the window closes.
  Slot(self, var::previous_speed) = GetBuiltin(self, builtin_room_speed);
  SetBuiltin(self, builtin_room_speed, kDialogSpeed);
  // sur starts as no surface and spr as no sprite; Step_0 makes the sprite once a surface is
  // present.
  Slot(self, var::sur) = kNoone;
  Slot(self, var::spr) = -1;
  // Other_10 reads type as the dialog kind and over as the merchant's offers.
  Slot(self, var::type) = -1;
  Slot(self, var::over) = -1;
}

// The frozen screen is kept as a sprite from the first step on, which outlives a lost surface;
// it is cut at the surface's own size.
GAME_EVENT(obj_window_encounters, Step_0) {
  trace.Line(1);
  Hold(true);
  const GameValue sur = Own(self, var::sur);
  // Stops once the sprite exists, so it is made only once, or while no surface has been given.
  if (CompareConstant(Own(self, var::spr), -1) != 0 || CompareConstant(sur, kNoone) == 0) return;
  if (!Truth(CallBuiltin(self, other, builtin_surface_exists, {sur}))) return;
  trace.Line(2);
  // The sprite is cut from (0,0) at the surface's full width and height, with its origin at the
  // top-left corner.
  Slot(self, var::spr) = CallBuiltin(self, other, builtin_sprite_create_from_surface,
                                     {sur, 0, 0, CallBuiltin(self, other, builtin_surface_get_width, {sur}),
                                      CallBuiltin(self, other, builtin_surface_get_height, {sur}), 0, 0, 0, 0});
}

// The answers of a dialog as buttons, right to left from D (or E), all on one row.
GAME_EVENT(obj_window_encounters, Other_10) {
  // Answers are built only for a dialog, not for a result message. Caption 0 is the question and
  // the rest are the answers in letter order.
  trace.Line(1);
  if (CompareConstant(Own(self, var::state), 0) != 0) return;
  const std::vector<std::string> captions = Captions(self, other, Own(self, var::type), Own(self, var::over));
  GameValue array;
  for (size_t i = 0; i < captions.size(); ++i) VariableRef(&*array).SetElement(int32_t(i), captions[i].c_str());
  Slot(self, var::captions) = array;
  trace.Line(2);
  // This is the number of answers, one less than the captions. It comes out as -1 for a kind with
  // no captions, which makes no buttons.
  const int n = int(captions.size()) - 1;
  const double x = Number(GetBuiltin(self, builtin_x)), y = Number(GetBuiltin(self, builtin_y));
  for (int i = 0; i < n; ++i) {
    const GameValue option = CallBuiltin(self, other, builtin_instance_create,
                                         {x + (3 - i) * kAnswerStep, y + kAnswerRow, res::obj_window_encounters_option});
    // Buttons are created from the right, so i = 0 gets the last letter. With n = 4, i = 0 gets
    // type 3 (D) and i = 3 gets type 0 (A).
    SetSlotOf(Target(option), var::type, n - 1 - i);
    // Each button carries the dialog kind so its click can pass it on to the action it creates.
    SetSlotOf(Target(option), var::parent_type, Own(self, var::type));
  }
}

GAME_EVENT(obj_window_encounters, Draw_0) {
  trace.Line(1);
  const GameValue sur = Own(self, var::sur), spr = Own(self, var::spr);
  // The sprite is preferred over the surface, since it survives the surface being lost.
  const bool hasSprite = CompareConstant(spr, -1) != 0;
  if (!hasSprite && !Truth(CallBuiltin(self, other, builtin_surface_exists, {sur}))) return;
  // Skips drawing while the window reports no positive width.
  if (!(CompareConstant(CallBuiltin(self, other, builtin_window_get_width), 0) > 0)) return;
  trace.Line(2);
  // Clears to black, then redraws the frozen image at the view's corner.
  CallBuiltin(self, other, builtin_draw_clear, {kBlack});
  WriteChannels(self, other, false);
  const GameValue vx = View(self, builtin_view_xview), vy = View(self, builtin_view_yview);
  if (hasSprite)
    CallBuiltin(self, other, builtin_draw_sprite, {spr, -1, vx, vy});
  else
    CallBuiltin(self, other, builtin_draw_surface, {sur, vx, vy});
  WriteChannels(self, other, true);
}

GAME_EVENT(obj_window_encounters, Draw_73) {
  trace.Line(1);
  const double vx = Number(View(self, builtin_view_xview)), vy = Number(View(self, builtin_view_yview));
  WriteChannels(self, other, false);
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  // A black rectangle at 0.8 alpha over the whole view dims the frozen screen behind the window.
  CallBuiltin(self, other, builtin_draw_set_alpha, {0.8});
  CallBuiltin(self, other, builtin_draw_rectangle,
              {vx, vy, vx + Number(View(self, builtin_view_wview)), vy + Number(View(self, builtin_view_hview)), 0});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  WriteChannels(self, other, true);
  trace.Line(2);
  const GameValue x = GetBuiltin(self, builtin_x), y = GetBuiltin(self, builtin_y);
  CallBuiltin(self, other, builtin_draw_sprite, {GetBuiltin(self, builtin_sprite_index), 0, x, y});
  if (CompareConstant(Own(self, var::state), 0) == 0) {
    trace.Line(3);
    CallBuiltin(self, other, builtin_draw_set_font, {Own(self, var::font)});
    CallBuiltin(self, other, builtin_draw_set_colour, {Own(self, var::color)});
    CallBuiltin(self, other, builtin_draw_set_alpha, {1});
    CallBuiltin(self, other, builtin_draw_set_halign, {0});
    CallBuiltin(self, other, builtin_draw_set_valign, {1});
    const GameValue captions = Own(self, var::captions);
    const int count = int(Number(CallBuiltin(self, other, builtin_array_length_1d, {captions})));
    // h is the height of the question line times the caption count, and it sets the spacing of the
    // answer rows. For example, with count 5 and a height of 20, h is 100, row 1 lands at y+84 and
    // row 4 at y+159.
    const double h =
        count > 0 ? Number(CallBuiltin(self, other, builtin_string_height, {Element(captions, 0)})) * count : 0;
    const double options = Number(CallBuiltin(self, other, builtin_instance_number, {res::obj_window_encounters_option}));
    // hovered becomes the caption index of the answer under the mouse (button type plus one).
    // While one answer is hovered, the other rows are drawn dark grey.
    double hovered = -1;
    for (double i = 0; i < options; ++i) {
      const int32_t o = Target(CallBuiltin(self, other, builtin_instance_find, {res::obj_window_encounters_option, i}));
      if (Truth(SlotOf(o, var::mouse_over))) hovered = Number(SlotOf(o, var::type)) + 1;
    }
    // Draws only rows that have both a button and a caption.
    for (int i = 1; i <= options && i < count; ++i) {
      CallBuiltin(self, other, builtin_draw_set_colour, {hovered < 0 || hovered == i ? kSilver : kDarkGrey});
      CallBuiltin(self, other, builtin_draw_text,
                  {Number(x) - 358, Number(y) + 109 - Div(h, 2) + i * Div(h, 4), String(Element(captions, i)).c_str()});
    }
    trace.Line(4);
    // The portrait frame is chosen by the dialog kind.
    CallBuiltin(self, other, builtin_draw_sprite, {res::spr_window_encounters_icons, Own(self, var::type), x, Number(y) - 51});
    CallBuiltin(self, other, builtin_draw_set_colour, {kSilver});
    CallBuiltin(self, other, builtin_draw_set_halign, {1});
    // A window of no dialog kind has no texts to show.
    if (count > 0) CallBuiltin(self, other, builtin_draw_text, {x, Number(y) - 173, String(Element(captions, 0)).c_str()});
    CallBuiltin(self, other, builtin_draw_set_colour, {kYellow});
    CallBuiltin(self, other, builtin_draw_set_font, {res::font_op_16});
    CallBuiltin(self, other, builtin_draw_text, {x, Number(y) - 201, "Rescue"});
    return;
  }
  trace.Line(5);
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_avenger_20});
  CallBuiltin(self, other, builtin_draw_set_colour, {kSilver});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_set_halign, {1});
  CallBuiltin(self, other, builtin_draw_set_valign, {1});
  // The result text wraps at 700 pixels, and -1 keeps the font's own line spacing.
  CallBuiltin(self, other, builtin_draw_text_ext, {x, y, Own(self, var::result_text), -1, 700});
  CallBuiltin(self, other, builtin_draw_set_colour, {kYellow});
  CallBuiltin(self, other, builtin_draw_set_font, {res::font_op_16});
  CallBuiltin(self, other, builtin_draw_set_valign, {0});
  CallBuiltin(self, other, builtin_draw_text, {x, Number(y) - 201, "Result"});
}

// A click anywhere closes a result message; a dialog closes only by its answers.
GAME_EVENT(obj_window_encounters, Mouse_53) {
  trace.Line(1);
  // A nonzero state means a result message, so any press closes it.
  if (CompareConstant(Own(self, var::state), 0) != 0) CallBuiltin(self, other, builtin_instance_destroy);
}

GAME_EVENT(obj_window_encounters, KeyPress_27) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_instance_destroy);
}

// Frees the surface and the sprite, releases the mouse, restores the room speed and removes every
// answer button before ending the freeze.
GAME_EVENT(obj_window_encounters, Destroy_0) {
  trace.Line(1);
  const GameValue sur = Own(self, var::sur), spr = Own(self, var::spr);
  if (Truth(CallBuiltin(self, other, builtin_surface_exists, {sur}))) CallBuiltin(self, other, builtin_surface_free, {sur});
  if (CompareConstant(spr, -1) != 0 && Truth(CallBuiltin(self, other, builtin_sprite_exists, {spr})))
    CallBuiltin(self, other, builtin_sprite_delete, {spr});
  trace.Line(2);
  Hold(false);
  SetBuiltin(self, builtin_room_speed, Own(self, var::previous_speed));
  CallScript(self, other, res::destroy_objects, {res::obj_window_encounters_option});
  trace.Line(3);
  // Hands back the freeze record kept in frozen, so that freeze's sleeping instances are woken.
  ScreenFreeze_End(self, other, Own(self, var::frozen));
}

// Each answer starts unlit, with frame 0 and grey text.
GAME_EVENT(obj_window_encounters_option, Create_0) {
  trace.Line(1);
  Slot(self, var::mouse_over) = 0;
  Slot(self, var::font) = res::fnt_avenger_24;
  Slot(self, var::color) = kGrey;
}

// The answer lights while the pointer is over its box.
GAME_EVENT(obj_window_encounters_option, Step_2) {
  trace.Line(1);
  const GameValue in = CallBuiltin(
      self, other, builtin_point_in_rectangle,
      {GetBuiltin(self, builtin_mouse_x), GetBuiltin(self, builtin_mouse_y), GetBuiltin(self, builtin_bbox_left),
       GetBuiltin(self, builtin_bbox_top), GetBuiltin(self, builtin_bbox_right), GetBuiltin(self, builtin_bbox_bottom)});
  // The same 1 or 0 both marks the hover for the window's Draw_73 and picks the lit frame.
  Slot(self, var::mouse_over) = in;
  SetBuiltin(self, builtin_image_index, in);
}

GAME_EVENT(obj_window_encounters_option, Draw_73) {
  trace.Line(1);
  const GameValue x = GetBuiltin(self, builtin_x), y = GetBuiltin(self, builtin_y);
  CallBuiltin(self, other, builtin_draw_sprite, {GetBuiltin(self, builtin_sprite_index), GetBuiltin(self, builtin_image_index), x, y});
  CallBuiltin(self, other, builtin_draw_set_font, {Own(self, var::font)});
  CallBuiltin(self, other, builtin_draw_set_colour, {Own(self, var::color)});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_set_halign, {1});
  CallBuiltin(self, other, builtin_draw_set_valign, {1});
  // The letter is derived from the type. Type 0 gives character 65, "A", and type 4 gives "E".
  CallBuiltin(self, other, builtin_draw_text,
              {Number(x) - 4, Number(y) + 2, CallBuiltin(self, other, builtin_chr, {Number(Own(self, var::type)) + 65})});
}

// The chosen answer: its letter on the console, its outcome left behind, the window closed.
GAME_EVENT(obj_window_encounters_option, Mouse_53) {
  trace.Line(1);
  // A press reaches every answer, so only the one under the mouse acts on it.
  if (!Truth(Own(self, var::mouse_over))) return;
  const GameValue letter = CallBuiltin(self, other, builtin_chr, {Number(Own(self, var::type)) + 65});
  CallBuiltin(self, other, builtin_show_debug_message, {("Selected: " + String(letter)).c_str()});
  trace.Line(2);
  // The action instance carries the dialog kind and the chosen answer; the outcome is left to it.
  const GameValue action = CallBuiltin(self, other, builtin_instance_create, {0, 0, res::obj_encounters_action});
  SetSlotOf(Target(action), var::parent_type, Own(self, var::parent_type));
  SetSlotOf(Target(action), var::type, Own(self, var::type));
  trace.Line(3);
  // Destroying the window also removes this button and its siblings through the window's Destroy
  // event.
  CallScript(self, other, res::destroy_objects, {res::obj_window_encounters});
}
