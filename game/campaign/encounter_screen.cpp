// The encounter screen, hub of the campaign: at every visit it loads the campaign (resources, days
// left, objectives, squad), offers three nodes, lets each node's delay count one visit down, and
// hands the node chosen to its action script; with no days left it starts the ending. Around the
// offer it draws a parallax backdrop with two smoke clouds, the day counter, the objectives, the
// resource and squad panels and picture tooltips over its interface picture.
#include <cmath>
#include <iterator>
#include <string>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"
#include "game/foundation/utilities/encounter_backdrop.h"
#include "game/foundation/persistence/survivor_records.h"

namespace {

GAME_BUILTIN(show_debug_message);
GAME_BUILTIN(show_message);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(asset_get_index);
GAME_BUILTIN(script_exists);
GAME_BUILTIN(script_execute);
GAME_BUILTIN(point_in_rectangle);
GAME_BUILTIN(string_width);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(draw_text_ext);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_rectangle_colour);
GAME_BUILTIN(texture_set_interpolation);
GAME_BUILTIN(part_system_create);
GAME_BUILTIN(part_system_exists);
GAME_BUILTIN(part_system_destroy);
GAME_BUILTIN(part_system_automatic_update);
GAME_BUILTIN(part_system_automatic_draw);
GAME_BUILTIN(part_system_position);
GAME_BUILTIN(part_system_update);
GAME_BUILTIN(part_system_drawit);
GAME_BUILTIN(part_type_create);
GAME_BUILTIN(part_type_exists);
GAME_BUILTIN(part_type_destroy);
GAME_BUILTIN(part_type_shape);
GAME_BUILTIN(part_type_size);
GAME_BUILTIN(part_type_scale);
GAME_BUILTIN(part_type_alpha3);
GAME_BUILTIN(part_type_speed);
GAME_BUILTIN(part_type_direction);
GAME_BUILTIN(part_type_gravity);
GAME_BUILTIN(part_type_orientation);
GAME_BUILTIN(part_type_colour1);
GAME_BUILTIN(part_type_life);
GAME_BUILTIN(part_type_blend);
GAME_BUILTIN(part_emitter_create);
GAME_BUILTIN(part_emitter_region);
GAME_BUILTIN(part_emitter_stream);
GAME_BUILTIN(part_emitter_destroy_all);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(xprevious);
GAME_BUILTIN_VAR(yprevious);
GAME_BUILTIN_VAR(mouse_x);
GAME_BUILTIN_VAR(mouse_y);
GAME_BUILTIN_VAR(background_x);
GAME_BUILTIN_VAR(background_y);

constexpr double kTolerance = 1e-10;
constexpr double kWhite = 16777215, kDarkRed = 128, kSilver = 12632256, kYellow = 65535;
constexpr int kOffered = 3, kMostRecords = 6, kTaskCount = 7;
constexpr int kShapeSmoke = 12;
constexpr int kInterfaceLayer = 7;

const char* const kResourceKeys[] = {"bullet", "shell", "rocket", "health", "wood", "components"};
const char* const kEndingKeys[] = {"vaccine", "escape_city", "find_cure", "medic", "find_cause", "engineer", "hospital_light"};

// The tooltip zones over the interface picture, relative to its corner, with the frame of
// spr_encounters_popups each shows and where that frame stands from the mouse.
struct Zone {
  double x1, y1, x2, y2;
  int frame;
  double dx, dy;
};
constexpr Zone kZones[] = {
    {8, 224, 137, 420, 0, 34, -119},     {138, 291, 280, 355, 2, 34, -68},   {138, 224, 280, 290, 1, 34, -68},
    {138, 356, 280, 420, 3, 34, -81},    {17, 115, 294, 223, 4, 34, -47},    {955, 281, 1249, 327, 5, -241, -107},
    {955, 328, 1249, 368, 6, -241, -107}, {955, 369, 1249, 419, 7, -241, -107}, {1009, 95, 1194, 201, 8, -235, -92},
    {336, 5, 967, 151, 9, -135, -64}};
// The debug outlines go round the zones in this order.
constexpr int kZoneOutlineOrder[] = {0, 2, 1, 3, 4, 5, 6, 7, 8, 9};

// The objectives shown, by task id, with their captions.
struct Objective {
  int task;
  const char* caption;
};
constexpr Objective kObjectives[] = {{1, "ESCAPE THE CITY "}, {2, "FIND A CURE "}, {4, "FIND THE CAUSE "}};

// The two smoke clouds: type settings and the emitter's point as parts of the room's size.
struct Smoke {
  double sizeMin, sizeMax, scale, alphaMiddle, speedMax, gravity, gravityDirection, lifeMax, colour, ex, ey;
};
constexpr Smoke kSmoke = {0.1, 0.5, 1, 0.1, 0.02, 0.02, 90, 200, 4210752, 0.1, 0.7};
constexpr Smoke kSmoke2 = {0.05, 0.25, 0.5, 0.05, 0.005, 0.005, 88, 350, 3158064, 0.82, 0.35};

double Real(const GameValue& v) { return Number(v); }
GameValue Here(CInstance* self, const VariableReference& v) { return GetBuiltin(self, v); }

// Entry 7 of background_x or background_y: where the interface picture stands.
double Layer(CInstance* self, const VariableReference& v) {
  GameValue out;
  Variable_GetValue(self, v.id, kInterfaceLayer, &*out);
  return Number(out);
}

void Log(CInstance* self, CInstance* other, const std::string& line) {
  CallBuiltin(self, other, builtin_show_debug_message, {line.c_str()});
}

// A number of the open store, or its default when the entry is missing or is no number.
GameValue ReadNumber(CInstance* self, CInstance* other, const char* section, const char* key, double fallback) {
  return SurvivorRecord_ReadNumber(self, other, GameValue(section), key, fallback);
}

// The days a campaign starts with at the difficulty; a difficulty the menus never set counts as
// the normal one.
double StartingDays(double difficulty) {
  const double d = std::trunc(difficulty);
  return d == 1 ? 40 : d == 3 ? 20 : 30;
}

// "game_state.ini": the resources, the days left and the objectives. Closing the store writes it
// back, so the file exists afterwards.
void LoadState(CInstance* self, CInstance* other) {
  CallScript(self, other, res::ini_open_secure, {"game_state.ini"});
  GameValue amounts;
  for (size_t i = 0; i < std::size(kResourceKeys); ++i) {
    GameValue v = ReadNumber(self, other, "resources", kResourceKeys[i], 0);
    Value_SetArrayElement(&*amounts, &*v, int32_t(i));
  }
  Slot(self, var::resources) = amounts;
  Global(var::day) = ReadNumber(self, other, "game", "day", StartingDays(Number(*Global(var::difficulty))));
  for (int k = 0; k < kTaskCount; ++k)
    CallScript(self, other, res::task, {k, ReadNumber(self, other, "endings", kEndingKeys[k], 0)});
  CallScript(self, other, res::ini_close_secure);
}

// "survivors.ini": one record per section "unit_0" to "unit_5", until a section without a name.
// A record that names no survivor class, or a tag its class does not have, ends the squad as an
// empty name does: the cards and the tag rules count on both.
void LoadSquad(CInstance* self, CInstance* other) {
  for (int i = 0; i < kMostRecords; ++i) {
    CallScript(self, other, res::ini_open_secure, {"survivors.ini"});
    const GameValue section(("unit_" + String(GameValue(i))).c_str());
    if (!Truth(CallScript(self, other, res::ini_key_exists_secure, {section, "name"}))) return;
    const GameValue name = CallScript(self, other, res::ini_read_string_secure, {section, "name", ""});
    const GameValue object =
        name->Is(ValueKind::String) ? CallBuiltin(self, other, builtin_asset_get_index, {name}) : GameValue(-1);
    const GameValue tag = SurvivorRecord_ReadNumber(self, other, section, "tag_number", -1);
    if (!SurvivorRecord_IsClass(object) || !SurvivorRecord_TagFits(object, tag)) {
      CallBuiltin(self, other, builtin_show_message, {"[state_survivors_load] Incorrect name"});
      return;
    }
    const GameValue record = CallBuiltin(self, other, builtin_instance_create, {0, 0, res::obj_enc_survivor_info});
    const int32_t r = Target(record);
    SetSlotOf(r, var::type, object);
    // The poses are chosen by the class a record stands for.
    SetSlotOf(r, var::survivor_object, object);
    const SurvivorHand hand = SurvivorRecord_Read(self, other, section, r, LockLengths::kFull);
    CallScript(self, other, res::ini_close_secure);
    SurvivorRecord_SetWeaponInfo(self, other, r, hand);
  }
}

// Every node whose delay is above 0 comes one visit nearer to its offer.
void CountDown(CInstance* self, CInstance* other) {
  const GameValue count = CallScript(self, other, res::all_data, {6, 0});
  Log(self, other, "DAY: " + String(*Global(var::day)));
  for (int i = 0; i < kArrayRowStride && Real(count) - i > kTolerance; ++i) {
    const GameValue v = CallScript(self, other, res::all_data, {0, i});
    if (Real(v) > kTolerance) {
      CallScript(self, other, res::all_data, {0, i, std::max(0.0, Real(v) - 1)});
      Log(self, other, ".. (" + std::to_string(i) + ") day: " + String(v) + " -> " + String(GameValue(Real(v) - 1)));
    } else {
      Log(self, other, ".. (" + std::to_string(i) + ") day: " + String(v));
    }
  }
}

void BuildZones(CInstance* self) {
  const double bx = Layer(self, builtin_background_x), by = Layer(self, builtin_background_y);
  GameValue area;
  for (size_t r = 0; r < std::size(kZones); ++r) {
    const double corners[] = {bx + kZones[r].x1, by + kZones[r].y1, bx + kZones[r].x2, by + kZones[r].y2};
    for (int c = 0; c < 4; ++c) {
      Value v = Value::MakeReal(corners[c]);
      Value_SetArrayElement(&*area, &v, int32_t(r * kArrayRowStride + c));
    }
  }
  Slot(self, var::area) = area;
}

// One smoke cloud: its system, type and emitter, drawn and updated only by the screen itself.
void MakeSmoke(CInstance* self, CInstance* other, const Smoke& s, int systemSlot, int typeSlot, int emitterSlot) {
  const GameValue system = CallBuiltin(self, other, builtin_part_system_create);
  const GameValue type = CallBuiltin(self, other, builtin_part_type_create);
  CallBuiltin(self, other, builtin_part_type_shape, {type, kShapeSmoke});
  CallBuiltin(self, other, builtin_part_type_size, {type, s.sizeMin, s.sizeMax, 0.01, 0});
  CallBuiltin(self, other, builtin_part_type_scale, {type, s.scale, s.scale});
  CallBuiltin(self, other, builtin_part_type_alpha3, {type, 0, s.alphaMiddle, 0});
  CallBuiltin(self, other, builtin_part_type_speed, {type, 0, s.speedMax, 0, 0});
  CallBuiltin(self, other, builtin_part_type_direction, {type, 60, 80, -0.1, 0.21});
  CallBuiltin(self, other, builtin_part_type_gravity, {type, s.gravity, s.gravityDirection});
  CallBuiltin(self, other, builtin_part_type_orientation, {type, 0, 359, 1, 0, 1});
  CallBuiltin(self, other, builtin_part_type_colour1, {type, s.colour});
  CallBuiltin(self, other, builtin_part_type_life, {type, 1, s.lifeMax});
  CallBuiltin(self, other, builtin_part_type_blend, {type, 0});
  const GameValue emitter = CallBuiltin(self, other, builtin_part_emitter_create, {system});
  const double ex = s.ex * Real(Here(self, builtin_room_width)), ey = s.ey * Real(Here(self, builtin_room_height));
  CallBuiltin(self, other, builtin_part_emitter_region, {system, emitter, ex, ex, ey, ey, 0, 0});
  CallBuiltin(self, other, builtin_part_emitter_stream, {system, emitter, type, 1});
  CallBuiltin(self, other, builtin_part_system_automatic_draw, {system, 0});
  CallBuiltin(self, other, builtin_part_system_automatic_update, {system, 0});
  Slot(self, systemSlot) = system;
  Slot(self, typeSlot) = type;
  Slot(self, emitterSlot) = emitter;
}

// Frees one smoke cloud once: Room End and Destroy both come here, and a screen destroyed inside
// its room would otherwise keep its second cloud for the rest of the run.
void FreeSmoke(CInstance* self, CInstance* other, int systemSlot, int typeSlot) {
  const GameValue system = GameValue::CopyOf(*Slot(self, systemSlot)), type = GameValue::CopyOf(*Slot(self, typeSlot));
  if (HoldsNumber(system) && Truth(CallBuiltin(self, other, builtin_part_system_exists, {system}))) {
    CallBuiltin(self, other, builtin_part_emitter_destroy_all, {system});
    CallBuiltin(self, other, builtin_part_system_destroy, {system});
  }
  if (HoldsNumber(type) && Truth(CallBuiltin(self, other, builtin_part_type_exists, {type})))
    CallBuiltin(self, other, builtin_part_type_destroy, {type});
  Slot(self, systemSlot) = -1;
  Slot(self, typeSlot) = -1;
}

// A smoke cloud moved with the backdrop, advanced and drawn.
void DrawSmoke(CInstance* self, CInstance* other, int systemSlot, double px, double py) {
  const GameValue system = GameValue::CopyOf(*Slot(self, systemSlot));
  if (!HoldsNumber(system) || !Truth(CallBuiltin(self, other, builtin_part_system_exists, {system}))) return;
  CallBuiltin(self, other, builtin_part_system_position, {system, px, py});
  CallBuiltin(self, other, builtin_part_system_update, {system});
  CallBuiltin(self, other, builtin_part_system_drawit, {system});
}

void Text(CInstance* self, CInstance* other, double x, double y, const GameValue& text) {
  CallBuiltin(self, other, builtin_draw_text, {x, y, text});
}

void Align(CInstance* self, CInstance* other, int h, int v) {
  CallBuiltin(self, other, builtin_draw_set_halign, {h});
  CallBuiltin(self, other, builtin_draw_set_valign, {v});
}

// Entry i of the offer; an entry the day's draw left undefined is no node.
bool OfferedNode(CInstance* self, int i, GameValue* node) {
  *node = Element(GameValue::CopyOf(*Slot(self, var::list)), i);
  return HoldsNumber(*node);
}

}  // namespace

GAME_EVENT(obj_encounters, Create_0) {
  trace.Line(1);
  const double x = Div(Real(Here(self, builtin_room_width)), 2.0), y = Div(Real(Here(self, builtin_room_height)), 2.0);
  SetBuiltin(self, builtin_x, x);
  SetBuiltin(self, builtin_y, y);
  SetBuiltin(self, builtin_xprevious, x);
  SetBuiltin(self, builtin_yprevious, y);
  trace.Line(2);
  Slot(self, var::selected) = -1;
  GameValue letters;
  const char* const names[] = {"A", "B", "C"};
  for (int i = 0; i < kOffered; ++i) {
    GameValue letter(names[i]);
    Value_SetArrayElement(&*letters, &*letter, i);
  }
  Slot(self, var::letter) = letters;
  Slot(self, var::disabled) = 0;
  // The campaign is loaded before the offer is drawn: the offer's rules count the squad's classes
  // and read the days left, which must be this visit's and not what memory held before.
  trace.Line(3);
  LoadState(self, other);
  trace.Line(4);
  LoadSquad(self, other);
  trace.Line(5);
  Slot(self, var::list) = CallScript(self, other, res::encn_get_random);
  trace.Line(6);
  CountDown(self, other);
  trace.Line(7);
  BuildZones(self);
  trace.Line(8);
  MakeSmoke(self, other, kSmoke, var::psystem, var::particle, var::pemitter);
  MakeSmoke(self, other, kSmoke2, var::psystem2, var::particle2, var::pemitter2);
}

// With no days left the campaign ends: the run's files go and the ending begins, without a card.
GAME_EVENT(obj_encounters, Other_4) {
  trace.Line(1);
  if (Number(*Global(var::day)) > kTolerance) return;
  trace.Line(2);
  CallScript(self, other, res::clear_all_files);
  CallScript(self, other, res::destroy_objects, {res::obj_particles});
  Global(var::endings_counter) = 0;
  trace.Line(3);
  CallScript(self, other, res::room_change, {res::r_ending, -1});
}

// The backdrop's three layers follow the mouse at different rates, the smoke between them. Each
// layer is drawn only where neither the interface picture nor a nearer layer's foot hides it.
GAME_EVENT(obj_encounters, Draw_72) {
  using encounter_backdrop::Box;
  trace.Line(1);
  const double width = Real(Here(self, builtin_room_width)), height = Real(Here(self, builtin_room_height));
  const double ox = width * 0.2, oy = width * 0.1;
  const double fx = Real(Here(self, builtin_mouse_x)) / width, fy = Real(Here(self, builtin_mouse_y)) / height;
  struct Stretch {
    double x, y, w, h;
  };
  const Stretch back{-ox * fx * 0.6, -oy * fy * 0.6, 1.2 * width, 1.1 * height};
  const Stretch far{-ox * fx * 0.8, -oy * fy * 0.8, 1.2 * width, 1.1 * height};
  const Stretch near{-ox * fx, -oy * fy, 1.4 * width, 1.3 * height};
  std::vector<Box> hidden = encounter_backdrop::BoardCover(self);
  const size_t boardParts = hidden.size();
  hidden.push_back(encounter_backdrop::CityFoot(self, res::bg_encounters_layer_1, near.x, near.y, near.w, near.h));
  hidden.push_back(encounter_backdrop::CityFoot(self, res::bg_encounters_layer_2, far.x, far.y, far.w, far.h));
  const auto draw = [&](int background, const Stretch& at, size_t hiddenCount) {
    encounter_backdrop::DrawStretchedAround(self, other, background, at.x, at.y, at.w, at.h,
                                            std::span<const Box>(hidden).first(hiddenCount));
  };
  CallScript(self, other, res::alpha_disable);
  CallBuiltin(self, other, builtin_texture_set_interpolation, {1});
  trace.Line(2);
  draw(res::bg_encounters_back, back, boardParts + 2);
  DrawSmoke(self, other, var::psystem2, -ox * fx * 0.85, -oy * fy * 0.85);
  draw(res::bg_encounters_layer_2, far, boardParts + 1);
  DrawSmoke(self, other, var::psystem, -ox * fx * 0.85, -oy * fy * 0.85);
  trace.Line(3);
  CallScript(self, other, res::alpha_enable);
  draw(res::bg_encounters_layer_1, near, boardParts);
  CallBuiltin(self, other, builtin_texture_set_interpolation, {0});
}

GAME_EVENT(obj_encounters, Draw_0) {
  const double x = Real(Here(self, builtin_x)), y = Real(Here(self, builtin_y));
  const double bx = Layer(self, builtin_background_x), by = Layer(self, builtin_background_y);
  const bool enabled = !Truth(*Slot(self, var::disabled));
  const bool debug = Truth(*Global(var::debug));
  // The days left.
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_colour, {kDarkRed});
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_horror_32_digits});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  Align(self, other, 2, 1);
  Text(self, other, x + 503 + bx, y + 1 + by - 200, String(GameValue(std::max(0.0, Number(*Global(var::day))))).c_str());
  // The offer: the row under the mouse is chosen, and shown white while the screen takes input.
  trace.Line(2);
  const double old = Number(*Slot(self, var::selected));
  Slot(self, var::selected) = -1;
  const double left = x - 300 + bx, right = x + 323 + bx;
  Slot(self, var::left) = left;
  Slot(self, var::right) = right;
  const double mx = Real(Here(self, builtin_mouse_x)), my = Real(Here(self, builtin_mouse_y));
  for (int i = 0; i < kOffered; ++i) {
    trace.Line(3);
    GameValue node;
    if (!OfferedNode(self, i, &node)) continue;
    const GameValue title = CallScript(self, other, res::all_data, {3, node});
    const double top = y + by - 200 - 130 + 7 + 40 * i, bottom = top + 35;
    Slot(self, var::top) = top;
    Slot(self, var::bottom) = bottom;
    if (debug)
      CallBuiltin(self, other, builtin_draw_rectangle_colour, {left, top, right, bottom, kYellow, kYellow, kYellow, kYellow, 1});
    if (Truth(CallBuiltin(self, other, builtin_point_in_rectangle, {mx, my, left, top, right, bottom})))
      Slot(self, var::selected) = i;
    CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_avenger_26});
    Align(self, other, 0, 0);
    const bool lit = Number(*Slot(self, var::selected)) == i && enabled;
    CallBuiltin(self, other, builtin_draw_set_colour, {lit ? kWhite : kDarkRed});
    Text(self, other, x - 250 + bx, y + by - 200 - 120 + 40 * i,
         (String(Element(GameValue::CopyOf(*Slot(self, var::letter)), i)) + ". " + String(title)).c_str());
  }
  // The description of the row under the mouse, with a sound when the mouse comes onto a row.
  trace.Line(4);
  const double selected = Number(*Slot(self, var::selected));
  if (selected != -1 && enabled) {
    if (selected != old) CallScript(self, other, res::play_sound, {res::snd_anvil, 0, "s-3"});
    GameValue node;
    OfferedNode(self, int(selected), &node);
    const GameValue text = CallScript(self, other, res::all_data, {4, node});
    CallBuiltin(self, other, builtin_draw_set_colour, {kSilver});
    CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_italic});
    Align(self, other, 0, 1);
    CallBuiltin(self, other, builtin_draw_text_ext, {x - 272 + bx, y + by - 168, text, 22, 520});
  }
  // The objectives in percent, at most 100.
  trace.Line(5);
  CallBuiltin(self, other, builtin_draw_set_colour, {kSilver});
  Align(self, other, 0, 1);
  for (size_t i = 0; i < std::size(kObjectives); ++i) {
    const double lineX = x + bx + 370, lineY = y + by + 164 - 200 + 41 * double(i);
    const double progress = Number(CallScript(self, other, res::task, {kObjectives[i].task}));
    const GameValue line((kObjectives[i].caption + String(GameValue(std::min(100.0, progress)))).c_str());
    CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_avenger_14});
    Text(self, other, lineX, lineY, line);
    const double w = Real(CallBuiltin(self, other, builtin_string_width, {line}));
    CallBuiltin(self, other, builtin_draw_set_font, {res::font_ocr12});
    Text(self, other, lineX + 2 + w, lineY + 2, "%");
  }
  trace.Line(6);
  CallScript(self, other, res::encn_draw_resources);
  CallScript(self, other, res::encn_draw_surviviors_interface);
  trace.Line(7);
  if (debug) {
    CallBuiltin(self, other, builtin_draw_set_alpha, {1});
    CallBuiltin(self, other, builtin_draw_set_colour, {kYellow});
    for (const int r : kZoneOutlineOrder) CallScript(self, other, res::area_draw, {GameValue::CopyOf(*Slot(self, var::area)), r});
  }
  // The picture's tooltips, also while the screen takes no input, but not under the pause menu.
  trace.Line(8);
  if (Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_pause_encounters}))) return;
  const double r = Number(CallScript(self, other, res::area_is_contains, {GameValue::CopyOf(*Slot(self, var::area)), mx, my}));
  if (r < 0 || r >= double(std::size(kZones))) return;
  const Zone& zone = kZones[size_t(r)];
  CallBuiltin(self, other, builtin_draw_sprite, {res::spr_encounters_popups, zone.frame, mx + zone.dx, my + zone.dy});
}

// A press chooses the row the last drawing found under the mouse.
GAME_EVENT(obj_encounters, Mouse_53) {
  trace.Line(1);
  if (Truth(*Slot(self, var::disabled))) return;
  const double selected = Number(*Slot(self, var::selected));
  GameValue node;
  if (selected < 0 || selected >= kOffered || !OfferedNode(self, int(selected), &node)) return;
  trace.Line(2);
  Slot(self, var::disabled) = 1;
  CallScript(self, other, res::play_sound, {res::snd_select});
  const GameValue script = CallScript(self, other, res::all_data, {2, node});
  trace.Line(3);
  if (HoldsNumber(script) && Truth(CallBuiltin(self, other, builtin_script_exists, {script}))) {
    CallScript(self, other, res::all_data, {0, node, CallScript(self, other, res::all_data, {1, node})});
    CallBuiltin(self, other, builtin_script_execute, {script, node});
    return;
  }
  // A node without its script leaves the screen as it was, ready for another choice.
  trace.Line(4);
  CallBuiltin(self, other, builtin_show_message, {"script not found"});
  Slot(self, var::disabled) = 0;
}

GAME_EVENT(obj_encounters, KeyPress_27) {
  trace.Line(1);
  if (Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_pause_encounters}))) return;
  Slot(self, var::disabled) = 1;
  CallBuiltin(self, other, builtin_instance_create,
              {Div(Real(Here(self, builtin_room_width)), 2.0), Div(Real(Here(self, builtin_room_height)), 2.0),
               res::obj_pause_encounters});
}

GAME_EVENT(obj_encounters, Other_5) {
  trace.Line(1);
  FreeSmoke(self, other, var::psystem, var::particle);
  FreeSmoke(self, other, var::psystem2, var::particle2);
}

GAME_EVENT(obj_encounters, Destroy_0) {
  trace.Line(1);
  FreeSmoke(self, other, var::psystem, var::particle);
  FreeSmoke(self, other, var::psystem2, var::particle2);
}
