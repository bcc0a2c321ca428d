// The credits panel over the main menu: eight entries (the studio, then the contributors) that
// slide in from the right, light up under the pointer once at rest and open their page when
// clicked, with a back button that sends them away and brings the menu's column back. The credits
// are also kept as a table (name, role, page) in the panel or the pause screen that holds it.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/frontend/menu_slide.h"

namespace {

GAME_BUILTIN(array_height_2d);
GAME_BUILTIN(draw_line_colour);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(draw_text_colour);
GAME_BUILTIN(event_user);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(point_in_rectangle);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN(string_height);
GAME_BUILTIN(string_width);
GAME_BUILTIN(url_open);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(xstart);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);
GAME_BUILTIN_VAR(mouse_x);
GAME_BUILTIN_VAR(mouse_y);

constexpr double kRed = 255, kDarkRed = 128, kWhite = 16777215;
constexpr double kCentre = 1, kMiddle = 1;
// A hit box reaches this far past the wider text on each side.
constexpr double kHitMargin = 10;
// The back button's offset below the panel's centre, which puts it under the lowest entry, whose
// role sits 243 below.
constexpr double kBackDy = 303;
// The credits table holds at most this many rows; a row outside is refused.
constexpr int64_t kTableRows = 256;

// The product's credits: the studio, and the contributors with their roles.
constexpr const char* kStudio = "LAST LIGHT STUDIO";
constexpr const char* kStudioPage = "https://lastlight.example/";
constexpr const char* kStudioRole = "STUDIO";
struct Contributor {
  const char* name;
  const char* role;
  const char* page;
};
// Index i here pairs with kPlaces[i] in the panel's Create event, and credits_define stores entry
// i as table row i, so both arrays must keep the same order and length.
constexpr Contributor kContributors[7] = {
    {"MIRA VOSS", "GAME DESIGN", "https://lastlight.example/team/mira"},
    {"TOMAS REYES", "PROGRAMMING", "https://lastlight.example/team/tomas"},
    {"ELENA KOVAL", "ART", "https://lastlight.example/team/elena"},
    {"JONAH PIKE", "ANIMATION", "https://lastlight.example/team/jonah"},
    {"SARA LUND", "MUSIC AND SOUND", "https://lastlight.example/team/sara"},
    {"ODIN MARSH", "LEVEL DESIGN", "https://lastlight.example/team/odin"},
    {"NINA HOLT", "TESTING", "https://lastlight.example/team/nina"},
};

// Where each contributor's name and role stand from the panel's centre.
struct Place {
  double nameDx, nameDy, roleDx, roleDy;
};
// Each role stands 24 pixels under its name. For example, entry 0 has its name at (cx-143, cy+43)
// and its role at (cx-143, cy+67).
constexpr Place kPlaces[7] = {{-143, 43, -143, 67},   {143, 43, 143, 67},   {-143, 115, -143, 139}, {-143, 167, -143, 191},
                              {143, 115, 143, 139},   {143, 167, 143, 191}, {0, 219, 0, 243}};

// Both helpers read a value as a number: Get reads a builtin, Var reads one of the instance's own
// slots.
double Get(CInstance* self, const VariableReference& v) { return Number(GetBuiltin(self, v)); }
double Var(CInstance* self, int slot) { return Number(*Slot(self, slot)); }

void Log(CInstance* self, CInstance* other, const std::string& line) {
  CallBuiltin(self, other, builtin_show_debug_message, {line.c_str()});
}

// The box of one centred text, from its font's extent: {left, top, right, bottom}.
struct Box {
  double left, top, right, bottom;
};
// The font is set first because string_width and string_height measure with the current draw font.
// For example, text 200 wide and 30 tall centred at (400,300) gives {300,285,500,315}.
Box TextBox(CInstance* self, CInstance* other, int textSlot, int fontSlot, double cx, double cy) {
  CallBuiltin(self, other, builtin_draw_set_font, {GameValue::CopyOf(*Slot(self, fontSlot))});
  const GameValue text = GameValue::CopyOf(*Slot(self, textSlot));
  const double hw = Div(Number(CallBuiltin(self, other, builtin_string_width, {text})), 2);
  const double hh = Div(Number(CallBuiltin(self, other, builtin_string_height, {text})), 2);
  return {cx - hw, cy - hh, cx + hw, cy + hh};
}

// The table's holder: the credits panel in the main menu, the pause screen anywhere else.
int32_t Holder(CInstance* self, CInstance* other) {
  // The caller tests the returned target against -4 to see whether a holder was found.
  const int holder = Get(self, builtin_room) == res::r_menu ? res::obj_menu_credits : res::obj_pause;
  return Target(CallBuiltin(self, other, builtin_instance_find, {holder, 0}));
}

}  // namespace

// Arguments 0 and 1 place the entry, and arguments 2 to 13 fill the twelve fields below in order;
// the entry's own Create event has already run and set defaults that these overwrite.
GAME_SCRIPT(credits_create_object) {
  trace.Line(1);
  const GameValue entry = CallBuiltin(self, other, builtin_instance_create,
                                      {Argument(argc, args, 0), Argument(argc, args, 1), res::obj_menu_credits_link});
  trace.Line(2);
  const int fields[] = {var::name_text,  var::name_font,  var::name_col,  var::name_dx,  var::name_dy,  var::descr_text,
                        var::descr_font, var::descr_col, var::descr_dx, var::descr_dy, var::link,     var::locked};
  for (int i = 0; i < 12; ++i) SetSlotOf(Target(entry), fields[i], Argument(argc, args, i + 2));
  trace.Line(3);
  // User event 1 builds the hit box, so it must run after the texts, fonts and offsets are stored,
  // or the box would be measured from the empty defaults.
  WithLoop(self, other, Target(entry), [&] { CallBuiltin(self, other, builtin_event_user, {1}); });
  return result;
}

// (index, name, role, page) stores a row; (index) gives a copy of it as [name, role, page].
GAME_SCRIPT(credits_line) {
  const GameValue index = Argument(argc, args, 0);
  trace.Line(1);
  const int32_t holder = Holder(self, other);
  // With no holder, the call only logs and returns result as it came.
  if (holder == -4) {
    Log(self, other, "[credits_line] no credits table here");
    return result;
  }
  // The value is truncated toward zero, so 2.7 reads row 2 and -0.5 becomes row 0. The negated
  // test below also refuses NaN.
  const double row = std::trunc(Number(index));
  if (!(row >= 0 && row < kTableRows)) {
    Log(self, other, "[credits_line] row " + String(index) + " outside 0-" + std::to_string(kTableRows - 1));
    return result;
  }
  trace.Line(2);
  // Four or more arguments store the row; one to three read it, and any extra arguments are
  // ignored.
  if (argc >= 4) {
    for (int column = 0; column < 3; ++column)
      SetSlotOf(holder, var::credits_data, Argument(argc, args, column + 1), int32_t(row) * kArrayRowStride + column);
    return result;
  }
  trace.Line(3);
  const GameValue table = SlotOf(holder, var::credits_data);
  GameValue line;
  // A new three-element array is built cell by cell, so the caller gets [name, role, page] rather
  // than the table itself.
  for (int column = 0; column < 3; ++column) {
    GameValue cell = Element(table, int64_t(row), column);
    Value_SetArrayElement(&*line, &*cell, column);
  }
  result.Assign(&*line);
  return result;
}

GAME_SCRIPT(credits_number) {
  trace.Line(1);
  const int32_t holder = Holder(self, other);
  // With no holder, the height is asked of 0 in place of the table.
  result.Assign(&*CallBuiltin(self, other, builtin_array_height_2d,
                              {holder == -4 ? GameValue(0) : SlotOf(holder, var::credits_data)}));
  return result;
}

// The contributors first, the studio last.
GAME_SCRIPT(credits_define) {
  trace.Line(1);
  // Rows 0 to 6 take the contributors in kContributors order, and row 7 takes the studio.
  for (int i = 0; i < 7; ++i)
    CallScript(self, other, res::credits_line, {i, kContributors[i].name, kContributors[i].role, kContributors[i].page});
  trace.Line(2);
  CallScript(self, other, res::credits_line, {7, kStudio, kStudioRole, kStudioPage});
  return result;
}

GAME_EVENT(obj_menu_credits, Create_0) {
  const double cx = Div(Get(self, builtin_room_width), 2), cy = Div(Get(self, builtin_room_height), 2);
  trace.Line(1);
  // The studio entry is created before the others. Its heading sits at (-120, +1) and the studio
  // name at (+51, 0) from the centre, side by side on one line, and it carries the studio page as
  // its link.
  CallScript(self, other, res::credits_create_object,
             {cx, cy, "A GAME BY", res::fnt_avenger_20, kDarkRed, -120, 1, kStudio, res::fnt_avenger_24, kRed, 51, 0,
              kStudioPage, 1});
  trace.Line(2);
  for (int i = 0; i < 7; ++i) {
    const Contributor& c = kContributors[i];
    const Place& p = kPlaces[i];
    CallScript(self, other, res::credits_create_object,
               {cx, cy, c.name, res::fnt_avenger_20, kRed, p.nameDx, p.nameDy, c.role, res::fnt_avenger_20, kDarkRed, p.roleDx,
                p.roleDy, c.page, 1});
  }
  trace.Line(3);
  // The back button is created after every entry.
  CallBuiltin(self, other, builtin_instance_create, {cx, cy + kBackDy, res::obj_menu_credits_back});
}

GAME_EVENT(obj_menu_credits_link, Create_0) {
  trace.Line(1);
  // These defaults last only until credits_create_object writes its twelve arguments over them.
  Slot(self, var::name_text) = "";
  Slot(self, var::name_font) = res::fnt_avenger_14;
  Slot(self, var::name_col) = kRed;
  Slot(self, var::name_dx) = 0;
  Slot(self, var::name_dy) = 0;
  Slot(self, var::descr_text) = "";
  Slot(self, var::descr_font) = res::fnt_avenger_14;
  Slot(self, var::descr_col) = kDarkRed;
  Slot(self, var::descr_dx) = 0;
  Slot(self, var::descr_dy) = 0;
  Slot(self, var::link) = "";
  Slot(self, var::locked) = 0;
  trace.Line(2);
  // Until user event 1 runs, the box is all zeros, so the pointer cannot be inside it in any
  // useful sense.
  for (const int edge : {var::left, var::top, var::right, var::bottom}) Slot(self, edge) = 0;
  Slot(self, var::hover) = 0;
  Slot(self, var::previous_hover) = 0;
  trace.Line(3);
  MenuSlide_Arrive(self);
}

// The hit box, once, at the entry's resting x: both texts, 10 pixels wider on each side.
GAME_EVENT(obj_menu_credits_link, Other_11) {
  const double x = Get(self, builtin_x), y = Get(self, builtin_y);
  trace.Line(1);
  const Box name = TextBox(self, other, var::name_text, var::name_font, x + Var(self, var::name_dx), y + Var(self, var::name_dy));
  trace.Line(2);
  const Box role =
      TextBox(self, other, var::descr_text, var::descr_font, x + Var(self, var::descr_dx), y + Var(self, var::descr_dy));
  trace.Line(3);
  // Only the sides get the margin. For example, a name box from 300 to 500 and a role box from 290
  // to 480 give a hit box from 280 to 510; top and bottom stay at the texts' own extent.
  Slot(self, var::left) = std::min(name.left, role.left) - kHitMargin;
  Slot(self, var::right) = std::max(name.right, role.right) + kHitMargin;
  Slot(self, var::top) = std::min(name.top, role.top);
  Slot(self, var::bottom) = std::max(name.bottom, role.bottom);
}

// An entry lights up only at rest; the last one to fade out takes the panel with it.
GAME_EVENT(obj_menu_credits_link, Step_2) {
  trace.Line(1);
  const bool inside = Truth(CallBuiltin(self, other, builtin_point_in_rectangle,
                                        {GetBuiltin(self, builtin_mouse_x), GetBuiltin(self, builtin_mouse_y),
                                         GameValue::CopyOf(*Slot(self, var::left)), GameValue::CopyOf(*Slot(self, var::top)),
                                         GameValue::CopyOf(*Slot(self, var::right)), GameValue::CopyOf(*Slot(self, var::bottom))}));
  // A pointer over an entry still sliding counts as no hover, so it neither lights up nor can be
  // clicked.
  Slot(self, var::hover) = inside && MenuSlide_AtHome(self) ? 1 : 0;
  trace.Line(2);
  // State 1 means the entry is leaving: it slides away, and x is rebuilt each step from xstart
  // plus the current offset.
  if (CompareConstant(*Slot(self, var::state), 1) == 0) {
    MenuSlide_Away(self);
    SetBuiltin(self, builtin_x, Get(self, builtin_xstart) + Var(self, var::dx_current));
    trace.Line(3);
    // Once faded out, the entry destroys the panel object together with itself.
    if (CompareConstant(*Slot(self, var::alpha), 0) <= 0)
      CallScript(self, other, res::destroy_objects, {res::obj_menu_credits, GetBuiltin(self, builtin_id)});
    return;
  }
  trace.Line(4);
  // Any other state eases the entry back to its resting offset.
  MenuSlide_Home(self, kMenuPanelBrake);
  SetBuiltin(self, builtin_x, Get(self, builtin_xstart) + Var(self, var::dx_current));
}

GAME_EVENT(obj_menu_credits_link, Mouse_53) {
  trace.Line(1);
  // The press is accepted only at rest and under the pointer; user event 0 then opens the entry's
  // link.
  if (MenuSlide_AtHome(self) && Var(self, var::hover) > 0) CallBuiltin(self, other, builtin_event_user, {0});
}

GAME_EVENT(obj_menu_credits_link, Other_10) {
  trace.Line(1);
  const GameValue page = GameValue::CopyOf(*Slot(self, var::link));
  // An entry with an empty link opens nothing.
  if (String(page).empty()) return;
  trace.Line(2);
  CallBuiltin(self, other, builtin_url_open, {page});
}

GAME_EVENT(obj_menu_credits_link, Draw_0) {
  const double x = Get(self, builtin_x), y = Get(self, builtin_y), alpha = Var(self, var::alpha);
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_valign, {kMiddle});
  trace.Line(2);
  // When lit, both texts turn white; otherwise each keeps its own stored colour.
  const bool lit = Var(self, var::hover) > 0.5;
  const GameValue first = lit ? GameValue(kWhite) : GameValue::CopyOf(*Slot(self, var::name_col));
  const GameValue second = lit ? GameValue(kWhite) : GameValue::CopyOf(*Slot(self, var::descr_col));
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_set_font, {GameValue::CopyOf(*Slot(self, var::name_font))});
  CallBuiltin(self, other, builtin_draw_text_colour,
              {x + Var(self, var::name_dx), y + Var(self, var::name_dy), GameValue::CopyOf(*Slot(self, var::name_text)), first,
               first, first, first, alpha});
  CallBuiltin(self, other, builtin_draw_set_font, {GameValue::CopyOf(*Slot(self, var::descr_font))});
  CallBuiltin(self, other, builtin_draw_text_colour,
              {x + Var(self, var::descr_dx), y + Var(self, var::descr_dy), GameValue::CopyOf(*Slot(self, var::descr_text)),
               second, second, second, second, alpha});
  trace.Line(4);
  // The sound plays only on the frame hover changes from 0 to 1, because previous_hover keeps the
  // value from the last drawn frame.
  if (CompareConstant(*Slot(self, var::hover), 1) == 0 && CompareConstant(*Slot(self, var::previous_hover), 0) == 0)
    CallScript(self, other, res::play_sound, {res::snd_anvil});
  Slot(self, var::previous_hover) = GameValue::CopyOf(*Slot(self, var::hover));
  trace.Line(5);
  // The ornament belongs to the first entry and moves and fades with it.
  const GameValue firstEntry = CallBuiltin(self, other, builtin_instance_find, {GetBuiltin(self, builtin_object_index), 0});
  // Only the instance that instance_find returns at index 0 draws the ornament, which is why it
  // moves and fades with that one entry.
  if (Number(firstEntry) != Get(self, builtin_id)) return;
  CallBuiltin(self, other, builtin_draw_set_alpha, {alpha});
  // The rule is 360 pixels wide, centred on the entry and 89 below it.
  CallBuiltin(self, other, builtin_draw_line_colour, {x - 180, y + 89, x + 180, y + 89, kDarkRed, kDarkRed});
  // The draw alpha is put back to 1 so later drawing is not faded; the sprite takes its alpha as
  // an argument instead.
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_sprite_ext, {res::spr_credits_and, 0, x + 12, y + 53, 1, 1, 0, kWhite, alpha});
}

GAME_EVENT(obj_menu_credits_back, Step_2) {
  trace.Line(1);
  MenuSlide_BackButtonStep(self);
}

GAME_EVENT(obj_menu_credits_back, Other_10) {
  trace.Line(1);
  // The links are closed first, and then the back button removes itself.
  MenuButtons_ClosePanel(self, other, res::obj_menu_credits_link);
  trace.Line(2);
  CallBuiltin(self, other, builtin_instance_destroy);
}
