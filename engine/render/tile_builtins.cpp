// The tile built-ins: the tiles of the current room by id and by layer (all tiles of one depth).
#include "engine/core/runtime_error.h"
#include "engine/core/seams/resource_services.h"
#include "engine/render/graphics_builtins.h"
#include "engine/render/graphics_handlers.h"
#include "engine/world/room.h"

namespace {

// Short readers for argument n, as a 32-bit integer and as a float.
int32_t I(Value* a, int n) { return GetArgInt32(a, n); }
float F(Value* a, int n) { return GetArgFloat(a, n); }

// The tile of the current room with the id of argument 0, or null after reporting.
RoomTile* TileArg(Value* args) {
  const int32_t id = I(args, 0);
  CRoom* room = Room_GetCurrent();
  // A missing current room is handled like an unknown id: the index becomes -1 and the same error
  // is reported.
  const int32_t index = room ? room->FindTileIndex(id) : -1;
  if (index < 0) {
    ReportError("Tile does not exist.", false);
    return nullptr;
  }
  // The pointer is only used within the same built-in call that looked it up.
  return &room->Tile(index);
}

// Getters answer real 0 after the report.
template <typename Field>
void GetField(Value& result, Value* args, Field field) {
  // Real 0 is written first, so a lookup that fails still leaves a defined result.
  result.SetReal(0);
  if (const RoomTile* t = TileArg(args)) result.SetReal(field(*t));
}

// The result as an array of the ids of the tiles that pass, in list order; a one-element array
// holding 0 when none passes.
template <typename Pass>
void IdArray(Value& result, const CRoom& room, Pass pass) {
  // The array starts as one slot holding 0, and that slot is the whole answer when nothing passes.
  // The first passing id goes into slot 0 and later ones are appended. For example, ids 5, 7 and 9
  // where only 7 and 9 pass give [7, 9].
  ValueMakeRealArray(result, 1, 0.0);
  // Counts the ids written so far and is the position of the next write.
  int32_t index = 0;
  for (int32_t i = 0; i < room.TileCount(); ++i) {
    const RoomTile& t = room.Tile(i);
    if (!pass(t)) continue;
    const Value id = Value::MakeReal(t.id);
    RefArray_Grow(&result, &id, index++);
  }
}

}  // namespace

// Each getter turns its field into a double through GetField. tile_get_visible answers 1 or 0.
GR_BUILTIN(tile_get_x) { GetField(result, args, [](const RoomTile& t) { return double(t.x); }); }
GR_BUILTIN(tile_get_y) { GetField(result, args, [](const RoomTile& t) { return double(t.y); }); }
GR_BUILTIN(tile_get_left) { GetField(result, args, [](const RoomTile& t) { return double(t.left); }); }
GR_BUILTIN(tile_get_top) { GetField(result, args, [](const RoomTile& t) { return double(t.top); }); }
GR_BUILTIN(tile_get_width) { GetField(result, args, [](const RoomTile& t) { return double(t.width); }); }
GR_BUILTIN(tile_get_height) { GetField(result, args, [](const RoomTile& t) { return double(t.height); }); }
GR_BUILTIN(tile_get_depth) { GetField(result, args, [](const RoomTile& t) { return double(t.depth); }); }
GR_BUILTIN(tile_get_visible) { GetField(result, args, [](const RoomTile& t) { return t.visible ? 1.0 : 0.0; }); }
GR_BUILTIN(tile_get_xscale) { GetField(result, args, [](const RoomTile& t) { return double(t.xscale); }); }
GR_BUILTIN(tile_get_yscale) { GetField(result, args, [](const RoomTile& t) { return double(t.yscale); }); }
GR_BUILTIN(tile_get_blend) { GetField(result, args, [](const RoomTile& t) { return double(t.blend); }); }
GR_BUILTIN(tile_get_alpha) { GetField(result, args, [](const RoomTile& t) { return double(t.alpha); }); }
GR_BUILTIN(tile_get_background) { GetField(result, args, [](const RoomTile& t) { return double(t.background); }); }

// Each setter changes nothing when TileArg reports an unknown id, and it never writes result.
GR_BUILTIN(tile_set_visible) {
  if (RoomTile* t = TileArg(args)) t->visible = GetArgBool(args, 1);
}
GR_BUILTIN(tile_set_background) {
  if (RoomTile* t = TileArg(args)) t->background = I(args, 1);
}
GR_BUILTIN(tile_set_region) {
  RoomTile* t = TileArg(args);
  if (!t) return;
  // Arguments 1 to 4 are left, top, width and height, and they are stored without any range check.
  const int32_t left = I(args, 1), top = I(args, 2), width = I(args, 3), height = I(args, 4);
  t->left = left, t->top = top, t->width = width, t->height = height;
}
GR_BUILTIN(tile_set_position) {
  RoomTile* t = TileArg(args);
  if (!t) return;
  // Arguments 1 and 2 are the new x and y, read as floats.
  const float x = F(args, 1), y = F(args, 2);
  t->x = x, t->y = y;
}
GR_BUILTIN(tile_set_depth) {
  if (RoomTile* t = TileArg(args)) t->depth = F(args, 1);
}
GR_BUILTIN(tile_set_scale) {
  RoomTile* t = TileArg(args);
  if (!t) return;
  // Arguments 1 and 2 are the x and y scale, stored unchanged, including zero or negative values.
  const float xs = F(args, 1), ys = F(args, 2);
  t->xscale = xs, t->yscale = ys;
}
GR_BUILTIN(tile_set_blend) {
  if (RoomTile* t = TileArg(args)) t->blend = I(args, 1);
}
GR_BUILTIN(tile_set_alpha) {
  if (RoomTile* t = TileArg(args)) t->alpha = F(args, 1);
}

// Answers 0 when there is no current room.
GR_BUILTIN(tile_get_count) {
  const CRoom* room = Room_GetCurrent();
  result.SetReal(room ? room->TileCount() : 0);
}
// The argument is a position in the tile list, not a tile id. It answers -1 when there is no room
// or the position is out of range; with 3 tiles, position 3 gives -1.
GR_BUILTIN(tile_get_id) {
  const int32_t index = I(args, 0);
  const CRoom* room = Room_GetCurrent();
  result.SetReal(room && index >= 0 && index < room->TileCount() ? room->Tile(index).id : -1);
}
GR_BUILTIN(tile_get_ids) {
  const CRoom* room = Room_GetCurrent();
  // With no room or no tiles, this returns before the argument check and without setting result.
  if (!room || room->TileCount() == 0) return;
  // Takes no arguments; any argument is reported and nothing is returned.
  if (argc != 0) {
    ReportError("Incorrect argument count", false);
    return;
  }
  IdArray(result, *room, [](const RoomTile&) { return true; });
}
GR_BUILTIN(tile_get_ids_at_depth) {
  const CRoom* room = Room_GetCurrent();
  if (!room || room->TileCount() == 0) return;
  // Depths are compared exactly as floats, so 1000 matches only tiles whose depth is exactly 1000.
  const float depth = F(args, 0);
  IdArray(result, *room, [depth](const RoomTile& t) { return t.depth == depth; });
}
GR_BUILTIN(tile_add) {
  const int32_t background = I(args, 0);
  // -1 is the answer for an unknown background and also when there is no current room. Only the
  // unknown background is reported.
  result.SetReal(-1);
  int32_t w = 0, h = 0;
  // The size query is used only to check that the background exists; w and h are not used
  // afterwards.
  if (!ResourceService().Background_GetSize(background, &w, &h)) {
    ReportError("Background does not exist.", false);
    return;
  }
  RoomTile t;
  t.background = background;
  // The arguments in order are background, left, top, width, height, x, y and depth. Every other
  // tile field keeps its RoomTile default.
  t.left = I(args, 1), t.top = I(args, 2), t.width = I(args, 3), t.height = I(args, 4);
  t.x = F(args, 5), t.y = F(args, 6), t.depth = F(args, 7);
  CRoom* room = Room_GetCurrent();
  if (!room) return;
  const int32_t index = room->AddTile(t);
  // The answer is the id of the tile at the index AddTile returns.
  result.SetReal(room->Tile(index).id);
}
GR_BUILTIN(tile_exists) {
  const int32_t id = I(args, 0);
  CRoom* room = Room_GetCurrent();
  // Answers 1 if the id is found in the current room, else 0. It never reports.
  result.SetReal(room && room->FindTileIndex(id) >= 0 ? 1 : 0);
}
GR_BUILTIN(tile_delete) {
  const int32_t id = I(args, 0);
  CRoom* room = Room_GetCurrent();
  // Same lookup as TileArg, but the tile is removed by its list index.
  const int32_t index = room ? room->FindTileIndex(id) : -1;
  if (index < 0) {
    ReportError("Tile does not exist.", false);
    return;
  }
  room->DeleteTileAt(index);
}
GR_BUILTIN(tile_layer_hide) {
  // Each layer operation takes a depth as argument 0 and does nothing when there is no current
  // room.
  if (CRoom* room = Room_GetCurrent()) room->HideTileLayer(F(args, 0));
}
GR_BUILTIN(tile_layer_show) {
  if (CRoom* room = Room_GetCurrent()) room->ShowTileLayer(F(args, 0));
}
GR_BUILTIN(tile_layer_delete) {
  if (CRoom* room = Room_GetCurrent()) room->DeleteTileLayer(F(args, 0));
}
GR_BUILTIN(tile_layer_shift) {
  // The arguments are depth, then the x and y amounts of the shift.
  const float depth = F(args, 0), dx = F(args, 1), dy = F(args, 2);
  if (CRoom* room = Room_GetCurrent()) room->ShiftTileLayer(depth, dx, dy);
}
GR_BUILTIN(tile_layer_depth) {
  const float depth = F(args, 0), newDepth = F(args, 1);
  if (CRoom* room = Room_GetCurrent()) room->SetTileLayerDepth(depth, newDepth);
}
GR_BUILTIN(tile_layer_find) {
  const float depth = F(args, 0), x = F(args, 1), y = F(args, 2);
  // Answers -1 when there is no room or no tile of that depth is at the point; otherwise it
  // answers the found tile's id.
  result.SetReal(-1);
  const CRoom* room = Room_GetCurrent();
  const int32_t index = room ? room->FindTileLayerAt(depth, x, y) : -1;
  if (index >= 0) result.SetReal(room->Tile(index).id);
}
GR_BUILTIN(tile_layer_delete_at) {
  const float depth = F(args, 0), x = F(args, 1), y = F(args, 2);
  // The arguments are the layer depth and the point within it.
  if (CRoom* room = Room_GetCurrent()) room->DeleteTileLayerAt(depth, x, y);
}
