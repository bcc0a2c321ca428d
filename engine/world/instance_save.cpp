// The saved-game record of an instance.
#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/core/value.h"
#include "engine/core/variable_list.h"
#include "engine/world/game_data.h"
#include "engine/world/instance.h"
#include "engine/world/save_stream.h"

namespace {
// The smallest record: 63 fixed items of 4 bytes and the variable-list count.
constexpr int32_t kMinimumRecordBytes = 64 * 4;
}  // namespace

// Returns kMinimumRecordBytes.
int32_t Instance_SavedRecordMinimumBytes() { return kMinimumRecordBytes; }

// A negative declared count is treated as 0, so it never gives a negative loop bound or slot
// count.
int32_t Instance_DeclaredSlotCount() { return std::max(GameData().instanceVariableCount, 0); }

// Writes the fixed record, then the variable list, then the declared slots. Deserialise reads
// items in exactly this order and width, so adding, removing or reordering an item here must be
// matched there.
bool CInstance::Serialise(IBuffer* buffer) {
  // The box is recomputed first so the saved edges match the saved position, scale and sprite.
  ComputeBoundingBox();
  SaveWriter out(buffer);
  out.S32(id);
  out.Flag(deactivated);
  out.S32(object_index);
  out.S32(sprite_index);
  for (float v : {image_index, image_speed, image_xscale, image_yscale, image_angle, image_alpha}) out.F32(v);
  out.U32(image_blend);
  out.S32(mask_index);
  out.F32(depth);
  out.Flag(precise_mask);
  for (float v : {x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction, gravity_direction, gravity, hspeed,
                  vspeed})
    out.F32(v);
  // The edges go in as left, right, top, bottom, not in the field order used elsewhere.
  for (int32_t v : {bbox_left, bbox_right, bbox_top, bbox_bottom}) out.S32(v);
  out.Flag(visible);
  out.Flag(solid);
  out.Flag(persistent);
  for (int32_t a : alarm) out.S32(a);
  // marked_ is written raw; on reading it is applied through SetMarked.
  out.Flag(marked_);
  out.S32(path_index);
  for (float v : {path_position, path_positionprevious, path_speed, path_scale, path_orientation}) out.F32(v);
  out.S32(path_endaction);
  out.F32(path_origin_x);
  out.F32(path_origin_y);
  out.S32(timeline_index);
  out.F32(timeline_position_previous);
  out.F32(timeline_position);
  out.F32(timeline_speed);
  out.Flag(timeline_running);
  out.Flag(timeline_loop);
  out.Flag(outside_room);
  // The writer's state is checked once after the whole fixed record. A failure there, or in the
  // variable list, returns false before any slot is written.
  if (!out.Ok() || !variables->Serialise(buffer)) return false;
  // The game's slots, exactly as many as it declares (those made at run time are saved by name,
  // beside the record); none for a game without instance variables, read back the same way.
  const int32_t declared = Instance_DeclaredSlotCount();
  // With no declared slots, not even a count is written. Deserialise tests the same declared count
  // and stops at the same point.
  if (declared == 0) return true;
  out.S32(declared);
  if (!out.Ok()) return false;
  for (int32_t i = 0; i < declared; ++i) {
    Value unset = Value::MakeUnset();
    const Value* slot = Slot(i);
    // A slot that Slot(i) does not give is written as an unset value, so the count written always
    // matches the values that follow.
    if (!Value_WriteToBuffer(slot ? slot : &unset, buffer)) return false;
  }
  return true;
}

bool CInstance::Deserialise(IBuffer* buffer, bool addToObjectLists) {
  SaveReader in(buffer);
  id = in.S32();
  deactivated = in.Flag();
  Instance_LivenessChanged();
  const int32_t objectIndex = in.S32();
  if (!in.Ok()) return false;
  SetObject(objectIndex, addToObjectLists && !deactivated);
  sprite_index = in.S32();
  // A skeleton is not saved: one of the sprite read is made on first use.
  DeleteSkeleton();
  for (float* v : {&image_index, &image_speed, &image_xscale, &image_yscale, &image_angle, &image_alpha}) *v = in.F32();
  image_blend = in.U32();
  mask_index = in.S32();
  depth = in.F32();
  precise_mask = in.Flag();
  for (float* v : {&x, &y, &xstart, &ystart, &xprevious, &yprevious, &direction, &speed, &friction, &gravity_direction,
                   &gravity, &hspeed, &vspeed})
    *v = in.F32();
  for (int32_t* v : {&bbox_left, &bbox_right, &bbox_top, &bbox_bottom}) *v = in.S32();
  visible = in.Flag();
  solid = in.Flag();
  persistent = in.Flag();
  for (int32_t& a : alarm) a = in.S32();
  const bool marked = in.Flag();
  path_index = in.S32();
  for (float* v : {&path_position, &path_positionprevious, &path_speed, &path_scale, &path_orientation}) *v = in.F32();
  path_endaction = in.S32();
  path_origin_x = in.F32();
  path_origin_y = in.F32();
  timeline_index = in.S32();
  timeline_position_previous = in.F32();
  timeline_position = in.F32();
  timeline_speed = in.F32();
  timeline_running = in.Flag();
  timeline_loop = in.Flag();
  outside_room = in.Flag();
  if (!in.Ok()) return false;
  SetMarked(marked);
  if (!variables->Deserialise(buffer)) return false;
  if (Instance_DeclaredSlotCount() == 0) return true;
  // Each value takes at least its 4-byte kind word.
  const int32_t n = in.Count(4);
  if (!in.Ok()) return false;
  if (n != slot_count) OutputConsole.Output("WARNING! game_load variable mismatch - unpredictable results!");
  for (int32_t i = 0; i < n; ++i) {
    Value read = Value::MakeUndefined();
    if (!Value_ReadFromBuffer(&read, buffer)) return false;
    // Slots beyond this game's are read and dropped.
    if (i < slot_count) slots[i].Assign(&read);
    if (read.NeedsRelease()) Value_Free(&read);
  }
  return true;
}
