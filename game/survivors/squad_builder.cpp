// The survival mode's squad builder screen: the hire buttons add soldiers, medics and engineers to a
// row of places (as many as the difficulty allows), a right press on a place removes it, and START
// saves the squad to "survival.ini" and goes to the chosen map, whose mission controller places it.
// The screen opens with the squad saved last, cut to the places of the current difficulty. Also the
// back button that other screens share.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(draw_rectangle);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(ds_exists);
GAME_BUILTIN(ds_list_add);
GAME_BUILTIN(ds_list_create);
GAME_BUILTIN(ds_list_delete);
GAME_BUILTIN(ds_list_destroy);
GAME_BUILTIN(ds_list_find_value);
GAME_BUILTIN(ds_list_size);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(make_colour_rgb);
GAME_BUILTIN(point_in_rectangle);
GAME_BUILTIN(room_goto);
GAME_BUILTIN_VAR(image_alpha);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(mouse_x);
GAME_BUILTIN_VAR(mouse_y);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr const char* kFile = "survival.ini";
constexpr const char* kSection = "squad";
constexpr double kListKind = 2;
constexpr double kWhite = 16777215, kBlack = 0, kRed = 255, kGrey = 128;
constexpr double kCentre = 1;
// The class codes a hire adds, with their limits.
constexpr double kSoldier = 100, kMedic = 200, kEngineer = 300;
constexpr double kSoldierLimit = 4, kMedicLimit = 2, kEngineerLimit = 2;
// An entry that a saved squad lacks is a soldier.
constexpr double kMissingUnit = kSoldier;
// A place of the row: 40 pixels apart, a face of 39 x 32 (its outline 38 x 31).
constexpr double kPlaceStep = 40, kPlaceWidth = 38, kPlaceHeight = 31;
// The row, the team title and the hint above the builder.
constexpr double kRowAbove = 70, kTitleAbove = 120, kHintAbove = 92;

double X(CInstance* self) { return Number(GetBuiltin(self, builtin_x)); }
double Y(CInstance* self) { return Number(GetBuiltin(self, builtin_y)); }
double Places() { return Number(*Global(var::empty_places)); }
GameValue Squad(CInstance* self) { return GameValue::CopyOf(*Slot(self, var::squad)); }
double Size(CInstance* self, CInstance* other, const GameValue& list) {
  return Number(CallBuiltin(self, other, builtin_ds_list_size, {list}));
}
std::string UnitKey(int i) { return "unit" + std::to_string(i); }

// The left end and the top of the row of places.
double RowLeft(CInstance* self) { return X(self) + Places() * -0.5 * kPlaceStep; }
double RowTop(CInstance* self) { return Y(self) - kRowAbove; }

// A hire: the code joins the squad while a place is free and fewer than `limit` of it are hired.
void Hire(CInstance* self, CInstance* other, double code, double limit) {
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_squad_builder}))) return;
  const GameValue squad = SlotOf(res::obj_squad_builder, var::squad);
  if (!Truth(CallBuiltin(self, other, builtin_ds_exists, {squad, kListKind}))) return;
  if (!(Size(self, other, squad) < Places())) return;
  if (CompareConstant(CallScript(self, other, res::team_check_count, {code}), limit) >= 0) return;
  CallBuiltin(self, other, builtin_ds_list_add, {squad, code});
}

}  // namespace

// The places by difficulty, and the squad saved last, cut to them.
GAME_EVENT(obj_squad_builder, Create_0) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
  trace.Line(2);
  const double difficulty = std::trunc(Number(*Global(var::difficulty)));
  if (difficulty == 1) Global(var::empty_places) = 6;
  if (difficulty == 2) Global(var::empty_places) = 4;
  if (difficulty == 3) Global(var::empty_places) = 2;
  trace.Line(3);
  Slot(self, var::squad) = CallBuiltin(self, other, builtin_ds_list_create);
  trace.Line(4);
  CallScript(self, other, res::ini_open_secure, {kFile});
  const double size = Number(CallScript(self, other, res::ini_read_real_secure, {kSection, "size", 0}));
  trace.Line(5);
  // The places bound the loop, whatever size the file claims.
  const double count = std::min(size, Places());
  for (int i = 0; i < count; ++i)
    CallBuiltin(self, other, builtin_ds_list_add,
                {Squad(self), CallScript(self, other, res::ini_read_real_secure, {kSection, UnitKey(i).c_str(), kMissingUnit})});
  trace.Line(6);
  CallScript(self, other, res::ini_close_secure);
}

GAME_EVENT(obj_squad_builder, Destroy_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_ds_list_destroy, {Squad(self)});
}

// A right press anywhere: the first occupied place under the mouse is removed and the later ones
// move up.
GAME_EVENT(obj_squad_builder, Mouse_54) {
  trace.Line(1);
  const double x0 = RowLeft(self), y0 = RowTop(self);
  const GameValue mx = GetBuiltin(self, builtin_mouse_x), my = GetBuiltin(self, builtin_mouse_y);
  trace.Line(2);
  for (int i = 0; i < Size(self, other, Squad(self)); ++i) {
    const double left = x0 + kPlaceStep * i;
    if (Truth(CallBuiltin(self, other, builtin_point_in_rectangle,
                          {mx, my, left, y0, left + kPlaceWidth, y0 + kPlaceHeight}))) {
      CallBuiltin(self, other, builtin_ds_list_delete, {Squad(self), i});
      return;
    }
  }
}

GAME_EVENT(obj_squad_builder, Mouse_10) {
  trace.Line(1);
  Slot(self, var::hover) = 1;
}

GAME_EVENT(obj_squad_builder, Mouse_11) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}

// START: the squad is saved ("size" first, then unit0 ...), the persistent particles are cleared
// away and the chosen map is entered. An empty squad goes nowhere.
GAME_EVENT(obj_squad_builder, Mouse_4) {
  trace.Line(1);
  const GameValue squad = Squad(self);
  const double size = Size(self, other, squad);
  if (!(size >= 1)) return;
  trace.Line(2);
  CallScript(self, other, res::ini_open_secure, {kFile});
  CallScript(self, other, res::ini_write_real_secure, {kSection, "size", size});
  for (int i = 0; i < size; ++i)
    CallScript(self, other, res::ini_write_real_secure,
               {kSection, UnitKey(i).c_str(), CallBuiltin(self, other, builtin_ds_list_find_value, {squad, i})});
  CallScript(self, other, res::ini_close_secure);
  trace.Line(3);
  // The red fog is persistent and would follow the squad into the map.
  CallScript(self, other, res::destroy_objects, {res::obj_particles});
  trace.Line(4);
  CallBuiltin(self, other, builtin_room_goto, {GameValue::CopyOf(*Global(var::selected_map))});
}

// START, the title, the hint and the row: a face per hired member, numbered within its class, and a
// grey outline per free place.
GAME_EVENT(obj_squad_builder, Draw_0) {
  trace.Line(1);
  const double x = X(self), y = Y(self);
  const GameValue hover = GameValue::CopyOf(*Slot(self, var::hover));
  CallBuiltin(self, other, builtin_draw_sprite, {res::spr_squad_start, hover, x, y});
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_set_font, {res::font_op_16});
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_valign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_colour, {Truth(hover) ? kBlack : kWhite});
  CallBuiltin(self, other, builtin_draw_text, {x, y, "START"});
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  CallBuiltin(self, other, builtin_draw_sprite, {res::spr_squad_team_title, 0, x, y - kTitleAbove});
  trace.Line(4);
  CallBuiltin(self, other, builtin_draw_set_font, {res::font_ocr_8});
  CallBuiltin(self, other, builtin_draw_set_colour, {kRed});
  CallBuiltin(self, other, builtin_draw_text, {x, y - kHintAbove, "(Right - Click to Remove)"});
  trace.Line(5);
  const double x0 = RowLeft(self), y0 = RowTop(self);
  Slot(self, var::cnt_soldiers) = 0;
  Slot(self, var::cnt_medic) = 0;
  Slot(self, var::cnt_engineer) = 0;
  trace.Line(6);
  const GameValue squad = Squad(self);
  const double size = Size(self, other, squad);
  for (int i = 0; i < Places(); ++i) {
    const double left = x0 + kPlaceStep * i;
    if (i < size) {
      const double k = std::floor(Number(CallBuiltin(self, other, builtin_ds_list_find_value, {squad, i})) / 100);
      int sprite = res::spr_face;
      GameValue frame(0);
      // The next face of a class: its counter gives the frame and moves on.
      const auto next = [&](int face, int counter) {
        sprite = face;
        frame = GameValue::CopyOf(*Slot(self, counter));
        Slot(self, counter) = Number(frame) + 1;
      };
      if (k == 3) next(res::spr_face_eng, var::cnt_engineer);
      if (k == 2) next(res::spr_face_med, var::cnt_medic);
      if (k == 1) next(res::spr_face, var::cnt_soldiers);
      CallBuiltin(self, other, builtin_draw_sprite, {sprite, frame, left, y0});
    } else {
      CallBuiltin(self, other, builtin_draw_set_colour, {CallBuiltin(self, other, builtin_make_colour_rgb, {kGrey, kGrey, kGrey})});
      CallBuiltin(self, other, builtin_draw_rectangle, {left, y0, left + kPlaceWidth, y0 + kPlaceHeight, 1});
    }
  }
}

GAME_EVENT(obj_hire_sold, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_speed, 0);
  Slot(self, var::hover) = 0;
}

GAME_EVENT(obj_hire_sold, Mouse_10) {
  trace.Line(1);
  Slot(self, var::hover) = 1;
}

GAME_EVENT(obj_hire_sold, Mouse_11) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}

GAME_EVENT(obj_hire_sold, Mouse_4) {
  trace.Line(1);
  Hire(self, other, kSoldier, kSoldierLimit);
}

GAME_EVENT(obj_hire_medic, Mouse_4) {
  trace.Line(1);
  Hire(self, other, kMedic, kMedicLimit);
}

GAME_EVENT(obj_hire_eng, Mouse_4) {
  trace.Line(1);
  Hire(self, other, kEngineer, kEngineerLimit);
}

// The button's picture, lit under the mouse.
GAME_EVENT(obj_hire_sold, Draw_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_sprite,
              {GetBuiltin(self, builtin_sprite_index), GameValue::CopyOf(*Slot(self, var::hover)), X(self), Y(self)});
}

GAME_EVENT(obj_button_back, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_alpha, 1);
  Slot(self, var::alpha_step) = 0.1;
  SetBuiltin(self, builtin_image_speed, 0);
}

GAME_EVENT(obj_button_back, Step_0) {
  trace.Line(1);
  const double alpha = Number(GetBuiltin(self, builtin_image_alpha)) + Number(*Slot(self, var::alpha_step));
  SetBuiltin(self, builtin_image_alpha, std::clamp(alpha, 0.0, 1.0));
}

GAME_EVENT(obj_button_back, Mouse_10) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_index, 1);
}

GAME_EVENT(obj_button_back, Mouse_11) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_index, 0);
}

GAME_EVENT(obj_button_back, Mouse_4) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_room_goto, {res::r_menu});
}
