// The effect layers under a map: debris that has come to rest is kept as a stamp (sprite, alpha,
// position, angle) in one of three layers of the room's effects controller, each a table of five
// parallel lists, oldest row first. Once a layer holds more than its maximum, its oldest rows fade
// out and leave; every frame draws layer 2, then 1, then 0 on top.
#include <cstdint>

#include "engine/core/function_table.h"
#include "engine/core/value_operators.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_table.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(ds_list_create);
GAME_BUILTIN(ds_list_destroy);
GAME_BUILTIN(ds_list_add);
GAME_BUILTIN(ds_list_delete);
GAME_BUILTIN(ds_list_replace);
GAME_BUILTIN(ds_list_size);
GAME_BUILTIN(ds_list_find_value);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(sprite_index);

constexpr int kLayers = 3;
constexpr double kMaximum = 100;  // stamps a layer keeps before its oldest begin to fade
constexpr double kFadeStep = 0.05;  // alpha a fading stamp loses per step
constexpr double kWhite = 16777215;
// A list id the controller no longer holds.
constexpr double kFreed = -1;

// The five columns of a layer, in the order rows are written and removed.
constexpr int kColumns[] = {var::effects_sprite, var::effects_alpha, var::effects_x, var::effects_y, var::effects_angle};

// The live list a real names as the list built-ins read their first argument, else null (then
// the built-in itself reports it).
CDS_List* LiveList(const GameValue& list) {
  if (!(*list).Is(ValueKind::Real)) return nullptr;
  return DsListTable().Get(GetArgInt32(const_cast<Value*>(&*list), 0));
}

// A layer's size and a stamp's field, as ds_list_size and ds_list_find_value give them, read
// straight from a live list at a real index (a frame reads a field five times a stamp).
GameValue ListSize(CInstance* self, CInstance* other, const GameValue& list) {
  if (const CDS_List* live = LiveList(list)) return double(live->Size());
  return CallBuiltin(self, other, builtin_ds_list_size, {list});
}
GameValue ListValue(CInstance* self, CInstance* other, const GameValue& list, const GameValue& i) {
  if (const CDS_List* live = LiveList(list); live && (*i).Is(ValueKind::Real)) {
    GameValue out;
    if (const Value* item = live->GetItem(GetArgInt32(const_cast<Value*>(&*i), 0))) Ds_HandOut(&*out, item);
    return out;
  }
  return CallBuiltin(self, other, builtin_ds_list_find_value, {list, i});
}

// The failure every layer script reports, its code returned as the script's result.
Value& Fail(CInstance* self, CInstance* other, Value& result, const char* text) {
  const GameValue code = CallScript(self, other, res::log_result, {0, "Effect Add", text});
  result.Assign(&*code);
  return result;
}

// The checks shared by the three scripts that name a controller and a layer: the controller must
// exist and the layer be 0, 1 or 2. The message of a failure, or null.
const char* CheckTarget(CInstance* self, CInstance* other, const GameValue& controller, const GameValue& layer) {
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {controller}))) return "Controller does not exist.";
  if (CompareConstant(layer, 0) < 0 || CompareConstant(layer, kLayers - 1) > 0) return "Layer does not exist.";
  return nullptr;
}

// The list of one column of a layer of the controller.
GameValue List(int32_t controller, int column, const GameValue& layer) {
  return Element(SlotOf(controller, column), int64_t(Number(layer)));
}

}  // namespace

GAME_SCRIPT(effect_layers_create) {
  const GameValue maximum = Argument(argc, args, 0);
  trace.Line(1);
  for (int layer = 0; layer < kLayers; ++layer) {
    Slot(self, var::effects_to_delete).SetElement(layer, 0);
    Slot(self, var::effects_maximum).SetElement(layer, maximum);
    for (int column : kColumns) Slot(self, column).SetElement(layer, CallBuiltin(self, other, builtin_ds_list_create));
  }
  return result;
}

// Each list is freed once: its id is forgotten as it goes, so that a second call (the room's end
// after a destroy, or the reverse) never frees a list that a later owner has been given.
GAME_SCRIPT(effect_layers_destroy) {
  trace.Line(1);
  for (int layer = 0; layer < kLayers; ++layer)
    for (int column : kColumns) {
      const GameValue lists = GameValue::CopyOf(*Slot(self, column));
      if (!lists->Is(ValueKind::Array)) continue;  // never made
      const GameValue list = Element(lists, layer);
      if (CompareConstant(list, kFreed) == 0) continue;
      CallBuiltin(self, other, builtin_ds_list_destroy, {list});
      Slot(self, column).SetElement(layer, kFreed);
    }
  return result;
}

// (controller, layer, sprite, alpha, x, y, angle): the caller's own sprite decides whether it may
// leave a stamp; the sprite stored is the one given.
GAME_SCRIPT(effect_layer_add_effect) {
  const GameValue controller = Argument(argc, args, 0), layer = Argument(argc, args, 1);
  trace.Line(1);
  if (const char* failure = CheckTarget(self, other, controller, layer)) return Fail(self, other, result, failure);
  trace.Line(2);
  if (CompareConstant(GetBuiltin(self, builtin_sprite_index), 0) < 0)
    return Fail(self, other, result, "Effect does not have a sprite index.");
  trace.Line(3);
  const int32_t target = Target(controller);
  for (int c = 0; c < 5; ++c) CallBuiltin(self, other, builtin_ds_list_add, {List(target, kColumns[c], layer), Argument(argc, args, 2 + c)});
  trace.Line(4);
  const GameValue size = CallBuiltin(self, other, builtin_ds_list_size, {List(target, var::effects_sprite, layer)});
  const int64_t at = int64_t(Number(layer));
  if (Compare(size, Element(SlotOf(target, var::effects_maximum), at)) > 0) {
    GameValue fading;
    const GameValue before = Element(SlotOf(target, var::effects_to_delete), at);
    Value_AddReal(&*fading, &*before, 1);
    SetSlotOf(target, var::effects_to_delete, fading, int32_t(at));
  }
  return result;
}

// (controller, layer, step): the oldest effects_to_delete rows lose step of alpha; a row whose
// alpha reaches 0 leaves, and the row moving into its place is faded in the same pass.
GAME_SCRIPT(effect_layer_manage) {
  const GameValue controller = Argument(argc, args, 0), layer = Argument(argc, args, 1), step = Argument(argc, args, 2);
  trace.Line(1);
  if (const char* failure = CheckTarget(self, other, controller, layer)) return Fail(self, other, result, failure);
  trace.Line(2);
  const int32_t target = Target(controller);
  const int64_t at = int64_t(Number(layer));
  const GameValue alphas = List(target, var::effects_alpha, layer);
  for (GameValue i(0); Compare(i, Element(SlotOf(target, var::effects_to_delete), at)) < 0; i = Number(i) + 1) {
    trace.Line(3);
    GameValue alpha = CallBuiltin(self, other, builtin_ds_list_find_value, {alphas, i});
    if ((*alpha).Is(ValueKind::Real) && (*step).Is(ValueKind::Real)) alpha = Number(alpha) - Number(step);
    if (CompareConstant(alpha, 0) <= 0) {
      trace.Line(4);
      for (int column : kColumns) CallBuiltin(self, other, builtin_ds_list_delete, {List(target, column, layer), i});
      const double fading = Number(Element(SlotOf(target, var::effects_to_delete), at));
      SetSlotOf(target, var::effects_to_delete, fading - 1, int32_t(at));
      i = Number(i) - 1;
    } else {
      trace.Line(5);
      CallBuiltin(self, other, builtin_ds_list_replace, {alphas, i, alpha});
    }
  }
  return result;
}

// (controller, layer): every stamp at frame 0, unscaled, with its own angle and alpha.
GAME_SCRIPT(effect_layer_draw) {
  const GameValue controller = Argument(argc, args, 0), layer = Argument(argc, args, 1);
  trace.Line(1);
  if (const char* failure = CheckTarget(self, other, controller, layer)) return Fail(self, other, result, failure);
  trace.Line(2);
  const int32_t target = Target(controller);
  GameValue column[5];
  for (int c = 0; c < 5; ++c) column[c] = List(target, kColumns[c], layer);
  // Five live lists: each stamp's values read where they stand (as ds_list_find_value hands them
  // out) and given to the draw side by side, which only reads them; the lists stay as they are
  // while the layer is drawn.
  const CDS_List* live[5];
  bool allLive = true;
  for (int c = 0; c < 5; ++c) allLive &= (live[c] = LiveList(column[c])) != nullptr;
  if (allLive) {
    const auto field = [&](int c, int32_t i) {
      const Value* item = live[c]->GetItem(i);
      if (!item) return Value::MakeUndefined();
      Value v = *item;
      v.kind &= kDsHandOutMask;
      return v;
    };
    for (int32_t i = 0; i < live[0]->Size(); ++i) {
      const Value args[9] = {field(0, i), Value::MakeReal(0), field(2, i), field(3, i), Value::MakeReal(1), Value::MakeReal(1),
                             field(4, i), Value::MakeReal(kWhite), field(1, i)};
      GameValue drawn;
      Function_CallWithBlock(*drawn, self, other, 9, args, builtin_draw_sprite_ext.id);
    }
    return result;
  }
  for (GameValue i(0); Compare(i, ListSize(self, other, column[0])) < 0; i = Number(i) + 1) {
    GameValue row[5];
    for (int c = 0; c < 5; ++c) row[c] = ListValue(self, other, column[c], i);
    CallBuiltin(self, other, builtin_draw_sprite_ext, {row[0], 0, row[2], row[3], 1, 1, row[4], kWhite, row[1]});
  }
  return result;
}

GAME_EVENT(obj_effects_controller, Create_0) {
  trace.Line(1);
  CallScript(self, other, res::effect_layers_create, {kMaximum});
}

GAME_EVENT(obj_effects_controller, Step_1) {
  trace.Line(1);
  const GameValue me = GetBuiltin(self, builtin_id);
  for (int layer = 0; layer < kLayers; ++layer) CallScript(self, other, res::effect_layer_manage, {me, layer, kFadeStep});
}

GAME_EVENT(obj_effects_controller, Draw_0) {
  trace.Line(1);
  const GameValue me = GetBuiltin(self, builtin_id);
  for (int layer = kLayers - 1; layer >= 0; --layer) CallScript(self, other, res::effect_layer_draw, {me, layer});
}

// The lists go with the controller, whether it is destroyed or its room ends.
GAME_EVENT(obj_effects_controller, Destroy_0) {
  trace.Line(1);
  CallScript(self, other, res::effect_layers_destroy);
}

GAME_EVENT(obj_effects_controller, Other_5) {
  trace.Line(1);
  CallScript(self, other, res::effect_layers_destroy);
}
