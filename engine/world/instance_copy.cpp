// Instance copies and committed object changes: the two instance operations that move an
// instance between object lists and room lists.
#include <algorithm>

#include "engine/core/value.h"
#include "engine/core/variable_list.h"
#include "engine/world/instance.h"
#include "engine/world/object.h"
#include "engine/world/room.h"

void CInstance::CopyFrom(const CInstance* source, bool addToObjectLists) {
  if (object) object->RemoveInstance(this);
  object = nullptr;
  carried_over = false;
  id = source->id;
  sprite_index = source->sprite_index;
  image_index = source->image_index;
  image_speed = source->image_speed;
  image_xscale = source->image_xscale;
  image_yscale = source->image_yscale;
  image_angle = source->image_angle;
  image_alpha = source->image_alpha;
  image_blend = source->image_blend;
  mask_index = source->mask_index;
  depth = source->depth;
  precise_mask = source->precise_mask;
  x = source->x;
  y = source->y;
  xstart = source->xstart;
  ystart = source->ystart;
  xprevious = source->xprevious;
  yprevious = source->yprevious;
  direction = source->direction;
  speed = source->speed;
  friction = source->friction;
  gravity_direction = source->gravity_direction;
  gravity = source->gravity;
  hspeed = source->hspeed;
  vspeed = source->vspeed;
  bbox_dirty = source->bbox_dirty;
  bbox_left = source->bbox_left;
  bbox_top = source->bbox_top;
  bbox_right = source->bbox_right;
  bbox_bottom = source->bbox_bottom;
  visible = source->visible;
  solid = source->solid;
  persistent = source->persistent;
  object_index = source->object_index;
  object = source->object;
  if (addToObjectLists && object) object->AddInstance(this);
  std::copy(std::begin(source->alarm), std::end(source->alarm), std::begin(alarm));
  if (variables && source->variables) variables->CopyFrom(*source->variables);
  for (int32_t n = 0; n < source->slot_count; ++n)
    if (Value* slot = SlotForWrite(n)) slot->Assign(&source->slots[n]);
  SetMarked(source->Marked());
  deactivated = source->deactivated;
  path_index = source->path_index;
  path_position = source->path_position;
  path_positionprevious = source->path_positionprevious;
  path_speed = source->path_speed;
  path_scale = source->path_scale;
  path_orientation = source->path_orientation;
  path_endaction = source->path_endaction;
  path_origin_x = source->path_origin_x;
  path_origin_y = source->path_origin_y;
  timeline_index = source->timeline_index;
  timeline_position_previous = source->timeline_position_previous;
  timeline_position = source->timeline_position;
  timeline_speed = source->timeline_speed;
  timeline_running = source->timeline_running;
  timeline_loop = source->timeline_loop;
  creation_code = source->creation_code;
  outside_room = source->outside_room;
}

void CInstance::CommitObjectChange() {
  if (pending_object) pending_object->RemoveInstance(this);
  pending_object = nullptr;
  if (object) object->AddInstance(this);
  CRoom* room = Room_GetCurrent();
  if (!room || !RoomInstanceList_Settled(this)) return;
  RoomInstanceList_Remove(&room->active, this);
  RoomInstanceList_InsertByDepth(&room->active, this);
}
