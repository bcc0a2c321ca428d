// The object, room and asset built-ins. The room rows change the room resources, not the room
// that is running: a change shows the next time that room starts.
#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/core/constants.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/audio_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/resources/background.h"
#include "engine/resources/font.h"
#include "engine/resources/path.h"
#include "engine/resources/resource_builtin_kinds.h"
#include "engine/resources/sprite.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/script.h"

namespace {

// Objects -----------------------------------------------------------------------------------

CObject* ObjectArg(Value* args, int index) { return Object_Lookup(GetArgInt32(args, index)); }

// The index goes straight to Object_GetName without a lookup here, so the text for a missing
// object is that function's choice.
void ObjectName(Value& r, CInstance*, CInstance*, int, Value* a) { ResultText(r, Object_GetName(GetArgInt32(a, 0))); }
void ObjectExists(Value& r, CInstance*, CInstance*, int, Value* a) { ResultBool(r, Object_Exists(GetArgInt32(a, 0))); }

// The field is a template argument, so each instantiation is a plain function that fits a table
// row. A missing object gives -1, which a script can't tell from a field that really holds -1,
// such as a depth of -1.
template <auto Field>
void ObjectNumber(Value& r, CInstance*, CInstance*, int, Value* a) {
  const CObject* o = ObjectArg(a, 0);
  ResultReal(r, o ? double(o->*Field) : -1.0);
}

// Bit is a mask rather than a bit position. A missing object reads as false, the same as a cleared
// flag.
template <uint32_t Bit>
void ObjectFlag(Value& r, CInstance*, CInstance*, int, Value* a) {
  const CObject* o = ObjectArg(a, 0);
  ResultBool(r, o && (o->flags & Bit) != 0);
}

void ObjectGetPhysics(Value& r, CInstance*, CInstance*, int, Value* a) {
  const CObject* o = ObjectArg(a, 0);
  ResultBool(r, o && o->usesPhysics);
}

void ObjectIsAncestor(Value& r, CInstance*, CInstance*, int, Value* a) {
  CObject* o = ObjectArg(a, 0);
  const int32_t ancestor = GetArgInt32(a, 1);
  ResultBool(r, o && o->IsDescendantOf(ancestor));
}

// Both arguments are converted before the object is tested, so the conversions run even for a
// missing object, which is then ignored. Just the one field changes and the object lists are not
// rebuilt.
template <auto Field>
void ObjectSetNumber(Value&, CInstance*, CInstance*, int, Value* a) {
  CObject* o = ObjectArg(a, 0);
  const int32_t v = GetArgInt32(a, 1);
  if (o) o->*Field = v;
}

// Sets or clears the bits of the mask and keeps the other flags, since solid, visible and
// persistent share one word.
template <uint32_t Bit>
void ObjectSetFlag(Value&, CInstance*, CInstance*, int, Value* a) {
  CObject* o = ObjectArg(a, 0);
  const bool on = GetArgBool(a, 1);
  if (!o) return;
  if (on)
    o->flags |= Bit;
  else
    o->flags &= ~Bit;
}

// An argument's real payload truncated toward zero, without converting its kind; a payload that
// is no number an int32 holds counts as -1 (no object).
int32_t TruncatedPayload(const Value& v) {
  // The limits are exclusive and one wider below, because the fraction is dropped: -2147483648.5
  // still fits as -2147483648, and 2147483647.9 as 2147483647. Casting anything beyond them, or a
  // NaN, would be undefined. 2.9 gives 2, and -0.5 gives 0, which is a real index and not "no
  // object".
  const double d = v.real;
  return std::isfinite(d) && d > -2147483649.0 && d < 2147483648.0 ? int32_t(d) : -1;
}

// The checks run from cheap to costly and the parent is changed after the last of them, so a
// refused call leaves the object as it was. A missing child is ignored silently, while a missing
// parent is reported.
void ObjectSetParent(Value&, CInstance*, CInstance*, int, Value* a) {
  const int32_t index = TruncatedPayload(a[0]), parent = TruncatedPayload(a[1]);
  // An object can't be its own parent. Two unusable arguments also stop here, as both come out as
  // -1.
  if (parent == index) return;
  CObject* o = Object_Lookup(index);
  if (!o) return;
  // Any negative parent counts as none, and so does a payload that is not a usable number, since
  // that became -1 above.
  if (parent < 0) {
    // No parent at all: the pointer goes too and inherited events stop with it.
    o->SetParent(-1);
    ObjectLists_Rebuild();
    return;
  }
  CObject* p = Object_Lookup(parent);
  if (!p) {
    ReportError("Setting a non-existing parent.", false);
    return;
  }
  // If 5 already has 3 as its parent, giving 3 the parent 5 would make the loop 3, 5, 3 with no
  // root. Asking whether the new parent descends from the child finds this at any depth, and it
  // has to be asked before SetParent.
  if (p->IsDescendantOf(index)) {
    ReportError("Creating a cycle in the parent relation.", false);
    return;
  }
  o->SetParent(parent);
  ObjectLists_Rebuild();
}

void ObjectAdd(Value& r, CInstance*, CInstance*, int, Value*) { ResultReal(r, Object_Add()); }

// A missing object is reported and gives 0; otherwise the result is what Object_Delete returns,
// turned into a boolean.
void ObjectDelete(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t index = GetArgInt32(a, 0);
  if (!Object_Exists(index)) {
    ReportError("Trying to delete non-existing object.", false);
    ResultReal(r, 0);
    return;
  }
  ResultBool(r, Object_Delete(index));
}

// An event that is absent or has no code is left alone, which also saves the rebuild. When code is
// removed the lists must be rebuilt, as after a change of parent.
void ObjectEventClear(Value&, CInstance*, CInstance*, int, Value* a) {
  CObject* o = ObjectArg(a, 0);
  const int32_t type = GetArgInt32(a, 1), sub = GetArgInt32(a, 2);
  if (!o) return;
  CEvent* event = o->GetEvent(type, sub);
  if (!event || !event->HasCode()) return;
  event->Clear();
  ObjectLists_Rebuild();
}

// Kept so that the name still resolves: it writes a console line, reads none of its arguments and
// changes no object.
void ObjectEventAdd(Value&, CInstance*, CInstance*, int, Value*) {
  OutputConsole.Output("object_event_add :: deprecated function\n");
}

// Each row holds the script name, the handler and the argument count. Handlers ignore the count
// they are passed and index the arguments directly, so the number here must cover the highest
// index read: object_event_clear reads 0 to 2 and states 3.
constexpr ResourceBuiltin kObjectBuiltins[] = {
    {"object_name", ObjectName, 1},
    {"object_get_name", ObjectName, 1},
    {"object_exists", ObjectExists, 1},
    {"object_get_sprite", ObjectNumber<&CObject::sprite>, 1},
    {"object_get_solid", ObjectFlag<kObjectSolid>, 1},
    {"object_get_visible", ObjectFlag<kObjectVisible>, 1},
    {"object_get_persistent", ObjectFlag<kObjectPersistent>, 1},
    {"object_get_depth", ObjectNumber<&CObject::depth>, 1},
    {"object_get_mask", ObjectNumber<&CObject::mask>, 1},
    {"object_get_parent", ObjectNumber<&CObject::parentIndex>, 1},
    {"object_get_physics", ObjectGetPhysics, 1},
    {"object_is_ancestor", ObjectIsAncestor, 2, true},
    {"object_set_sprite", ObjectSetNumber<&CObject::sprite>, 2},
    {"object_set_solid", ObjectSetFlag<kObjectSolid>, 2},
    {"object_set_visible", ObjectSetFlag<kObjectVisible>, 2},
    {"object_set_persistent", ObjectSetFlag<kObjectPersistent>, 2},
    {"object_set_depth", ObjectSetNumber<&CObject::depth>, 2},
    {"object_set_mask", ObjectSetNumber<&CObject::mask>, 2},
    {"object_set_parent", ObjectSetParent, 2},
    {"object_add", ObjectAdd, 0},
    {"object_delete", ObjectDelete, 1},
    {"object_event_clear", ObjectEventClear, 3},
    {"object_event_add", ObjectEventAdd, 4},
};

// Rooms -------------------------------------------------------------------------------------

CRoom* RoomArg(Value* args, int index) { return Room_Data(GetArgInt32(args, index)); }

void RoomName(Value& r, CInstance*, CInstance*, int, Value* a) { ResultText(r, Room_GetName(GetArgInt32(a, 0))); }
void RoomExists(Value& r, CInstance*, CInstance*, int, Value* a) { ResultBool(r, Room_Exists(GetArgInt32(a, 0))); }

// Stores the number as given, with no range check, and ignores a missing room.
template <auto Field>
void RoomSetNumber(Value&, CInstance*, CInstance*, int, Value* a) {
  CRoom* room = RoomArg(a, 0);
  const int32_t v = GetArgInt32(a, 1);
  if (room) room->*Field = v;
}

template <auto Field>
void RoomSetFlag(Value&, CInstance*, CInstance*, int, Value* a) {
  CRoom* room = RoomArg(a, 0);
  const bool v = GetArgBool(a, 1);
  if (room) room->*Field = v;
}

// A null text becomes an empty one, because building a std::string from a null pointer is
// undefined. The room keeps its own copy; for room_set_code this stores the text and does nothing
// further with it.
template <auto Field>
void RoomSetText(Value&, CInstance*, CInstance*, int, Value* a) {
  CRoom* room = RoomArg(a, 0);
  const char* text = GetArgString(a, 1);
  if (room) room->*Field = std::string(text ? text : "");
}

void RoomSetBackgroundColour(Value&, CInstance*, CInstance*, int, Value* a) {
  CRoom* room = RoomArg(a, 0);
  const int32_t colour = GetArgInt32(a, 1);
  const bool show = GetArgBool(a, 2);
  if (!room) return;
  room->colour = colour;
  room->showColour = show;
}

// The new settings are gathered in a separate record, so a bad room or slot is found before
// anything in the room has changed.
void RoomSetBackground(Value&, CInstance*, CInstance*, int, Value* a) {
  CRoom* room = RoomArg(a, 0);
  const int32_t slot = GetArgInt32(a, 1);
  RoomBackground b;
  b.visible = GetArgBool(a, 2);
  b.foreground = GetArgBool(a, 3);
  b.index = GetArgInt32(a, 4);
  b.x = GetArgFloat(a, 5);
  b.y = GetArgFloat(a, 6);
  b.tileHorizontally = GetArgBool(a, 7);
  b.tileVertically = GetArgBool(a, 8);
  b.hspeed = GetArgFloat(a, 9);
  b.vspeed = GetArgFloat(a, 10);
  b.alpha = GetArgFloat(a, 11);
  // The slot is tested while still signed; cast to size_t first, -1 would become a huge index.
  if (!room || slot < 0 || slot >= kRoomBackgroundCount) return;
  RoomBackground& target = room->backgrounds[size_t(slot)];
  const int32_t blend = target.blend;  // not one of the settings of this call
  // This replaces the whole record, so a field not filled in above takes its value from the fresh
  // one. A setting added to RoomBackground needs a line above, or the same save and restore as
  // blend.
  target = b;
  target.blend = blend;
}

void RoomSetView(Value&, CInstance*, CInstance*, int, Value* a) {
  CRoom* room = RoomArg(a, 0);
  const int32_t slot = GetArgInt32(a, 1);
  const bool visible = GetArgBool(a, 2);
  const float xview = GetArgFloat(a, 3), yview = GetArgFloat(a, 4), wview = GetArgFloat(a, 5),
              hview = GetArgFloat(a, 6);
  const int32_t xport = GetArgInt32(a, 7), yport = GetArgInt32(a, 8), wport = GetArgInt32(a, 9),
                hport = GetArgInt32(a, 10);
  const int32_t hborder = GetArgInt32(a, 11), vborder = GetArgInt32(a, 12), hspeed = GetArgInt32(a, 13),
                vspeed = GetArgInt32(a, 14), object = GetArgInt32(a, 15);
  if (!room || slot < 0 || slot >= kRoomViewCount) return;
  // Unlike the background call, this writes field by field, so anything else RoomView holds keeps
  // its value.
  RoomView& v = room->views[size_t(slot)];
  v.visible = visible;
  v.xview = xview, v.yview = yview, v.wview = wview, v.hview = hview;
  v.xport = xport, v.yport = yport, v.wport = wport, v.hport = hport;
  v.hborder = hborder, v.vborder = vborder;
  v.hspeed = hspeed, v.vspeed = vspeed;
  v.object = object;
}

void RoomAdd(Value& r, CInstance*, CInstance*, int, Value*) { ResultReal(r, Room_Add()); }

// The existence test keeps a missing index away from Room_Duplicate and gives -1 for it.
void RoomDuplicate(Value& r, CInstance*, CInstance*, int, Value* a) {
  const int32_t index = GetArgInt32(a, 0);
  ResultReal(r, Room_Exists(index) ? Room_Duplicate(index) : -1);
}

// The destination comes first, then the source. Failure is reported, and the script result is not
// set here.
void RoomAssign(Value&, CInstance*, CInstance*, int, Value* a) {
  const int32_t destination = GetArgInt32(a, 0), source = GetArgInt32(a, 1);
  if (!Room_Assign(destination, source)) ReportError("Error assigning a room.", false);
}

// The instance is added to the room's stored data and not created in a running room; the result
// comes from AddInstanceData, or is -1 for a missing room.
void RoomInstanceAdd(Value& r, CInstance*, CInstance*, int, Value* a) {
  CRoom* room = RoomArg(a, 0);
  const float x = GetArgFloat(a, 1), y = GetArgFloat(a, 2);
  const int32_t object = GetArgInt32(a, 3);
  ResultReal(r, room ? room->AddInstanceData(x, y, object) : -1);
}

// Leaves the room's instance records as they are.
void RoomInstanceClear(Value&, CInstance*, CInstance*, int, Value* a) { GetArgInt32(a, 0); }

// The tile rows: a missing background is reported before a missing room is looked at.
void AddTile(Value& r, Value* a, float xscale, float yscale, uint32_t colour) {
  // Arguments 0 to 8 sit in the same places for both tile calls, so they are read here, while
  // scale and colour come from the caller.
  const int32_t background = GetArgInt32(a, 1);
  const int32_t left = GetArgInt32(a, 2), top = GetArgInt32(a, 3), w = GetArgInt32(a, 4), h = GetArgInt32(a, 5);
  const int32_t x = GetArgInt32(a, 6), y = GetArgInt32(a, 7), depth = GetArgInt32(a, 8);
  if (!Background_Exists(background)) {
    ReportError("Background does not exist.", false);
    ResultReal(r, -1);
    return;
  }
  CRoom* room = RoomArg(a, 0);
  ResultReal(r, room ? room->AddTileData(background, left, top, w, h, x, y, depth, xscale, yscale, colour) : -1);
}

// Scale 1 and a fully opaque white: the same tile as room_tile_add_ext gives with scales and alpha
// of 1.
void RoomTileAdd(Value& r, CInstance*, CInstance*, int, Value* a) { AddTile(r, a, 1, 1, 0xFFFFFFFFu); }

void RoomTileAddExt(Value& r, CInstance*, CInstance*, int, Value* a) {
  const float xscale = GetArgFloat(a, 9), yscale = GetArgFloat(a, 10);
  // The clamp keeps alpha * 255 within the eight bits of the top byte. An alpha of 0.5 gives
  // 127.5, cut to 127, so the colour is 0x7FFFFFFF; without the clamp, 2.0 would give 510 and lose
  // its high bit in the shift.
  const float alpha = std::clamp(GetArgFloat(a, 11), 0.0f, 1.0f);
  AddTile(r, a, xscale, yscale, uint32_t(alpha * 255) << 24 | 0xFFFFFFu);
}

void RoomTileClear(Value&, CInstance*, CInstance*, int, Value* a) {
  if (CRoom* room = RoomArg(a, 0)) room->ClearTileData();
}

// As in the object table, the counts must cover the arguments read: room_set_view reads 0 to 15
// and states 16. Both spellings of colour share one handler.
constexpr ResourceBuiltin kRoomBuiltins[] = {
    {"room_name", RoomName, 1},
    {"room_get_name", RoomName, 1},
    {"room_exists", RoomExists, 1},
    {"room_set_width", RoomSetNumber<&CRoom::width>, 2},
    {"room_set_height", RoomSetNumber<&CRoom::height>, 2},
    {"room_set_caption", RoomSetText<&CRoom::caption>, 2},
    {"room_set_persistent", RoomSetFlag<&CRoom::persistent>, 2},
    {"room_set_code", RoomSetText<&CRoom::creationCodeText>, 2},
    {"room_set_background_color", RoomSetBackgroundColour, 3},
    {"room_set_background_colour", RoomSetBackgroundColour, 3},
    {"room_set_background", RoomSetBackground, 12},
    {"room_set_view", RoomSetView, 16},
    {"room_set_view_enabled", RoomSetFlag<&CRoom::viewsEnabled>, 2},
    {"room_add", RoomAdd, 0},
    {"room_duplicate", RoomDuplicate, 1},
    {"room_assign", RoomAssign, 2},
    {"room_instance_add", RoomInstanceAdd, 4},
    {"room_instance_clear", RoomInstanceClear, 1},
    {"room_tile_add", RoomTileAdd, 9},
    {"room_tile_add_ext", RoomTileAddExt, 12},
    {"room_tile_clear", RoomTileClear, 1},
};

// Assets ------------------------------------------------------------------------------------

void AssetGetIndex(Value& r, CInstance*, CInstance*, int, Value* a) {
  // The lookup goes through the constant names, and Constant_Resolve writes the result itself; the
  // -1 below is for a null name.
  const char* name = GetArgString(a, 0);
  if (name)
    Constant_Resolve(name, &r);
  else
    ResultReal(r, -1);
}

// The first kind that knows the name wins, so the order of the tests matters and must not be
// sorted by number: a name shared by a script and a room gives 6, not 3. Sounds are looked up in
// two places but give one kind, and a name nobody knows keeps -1.
void AssetGetType(Value& r, CInstance*, CInstance*, int, Value* a) {
  const char* name = GetArgString(a, 0);
  AudioServices& audio = AudioService();
  int kind = -1;
  if (!name)
    kind = -1;
  else if (Object_Find(name) >= 0)
    kind = 0;
  else if (Sprite_Find(name) >= 0)
    kind = 1;
  else if (audio.Sound_Find(name) >= 0 || audio.Audio_Find(name) >= 0)
    kind = 2;
  else if (Background_Find(name) >= 0)
    kind = 4;
  else if (Path_Find(name) >= 0)
    kind = 5;
  else if (Font_Find(name) >= 0)
    kind = 7;
  else if (WorldService().TimeLine_Find(name) >= 0)
    kind = 8;
  else if (Script_Find(name) >= 0)
    kind = 6;
  else if (Room_Find(name) >= 0)
    kind = 3;
  ResultReal(r, kind);
}

constexpr ResourceBuiltin kAssetBuiltins[] = {
    {"asset_get_index", AssetGetIndex, 1},
    {"asset_get_type", AssetGetType, 1},
};

}  // namespace

// The handlers are private to this file and are reached through these three tables. The arrays
// have static storage, so the spans stay valid while the program runs.
std::span<const ResourceBuiltin> ObjectBuiltins() { return kObjectBuiltins; }
std::span<const ResourceBuiltin> RoomBuiltins() { return kRoomBuiltins; }
std::span<const ResourceBuiltin> AssetBuiltins() { return kAssetBuiltins; }
