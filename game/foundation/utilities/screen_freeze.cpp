// Freezing the mission: deactivation that remembers what it deactivated.
#include "game/foundation/utilities/screen_freeze.h"

#include <vector>

#include "engine/world/instance.h"
#include "engine/world/room.h"

namespace {

GAME_BUILTIN(instance_activate_object);

// The ids of the room's instances that are neither deactivated nor marked for destruction. Both
// lists are read: the flag changes at once, the lists only at the end of the event batch.
std::vector<int32_t> ActiveIds() {
  std::vector<int32_t> ids;
  CRoom* room = Room_GetCurrent();
  if (!room) return ids;
  for (CInstance* first : {room->active.first, room->deactivated.first})
    for (CInstance* i = first; i; i = i->next_instance)
      if (!i->Marked() && !i->deactivated) ids.push_back(i->id);
  return ids;
}

}  // namespace

GameValue ScreenFreeze_Begin(CInstance* self, CInstance* other, bool notMe, const char* tag) {
  const std::vector<int32_t> before = ActiveIds();
  CallScript(self, other, res::instance_deactivate_all_ext, {notMe ? 1 : 0, tag});
  CallScript(self, other, res::instance_activate_object_list, {res::obj_cursor_display, res::obj_debug});
  GameValue frozen;
  int32_t n = 0;
  for (int32_t id : before) {
    CInstance* i = Instance_Lookup(id);
    if (i && i->deactivated && !i->Marked()) VariableRef(&*frozen).SetElement(n++, double(id));
  }
  return frozen;
}

void ScreenFreeze_End(CInstance* self, CInstance* other, const GameValue& frozen) {
  const Value& list = *frozen;
  if (!list.Is(ValueKind::Array) || !list.arr || list.arr->rowCount < 1) return;
  const int32_t count = list.arr->rows[0].length;
  for (int32_t k = 0; k < count; ++k)
    CallBuiltin(self, other, builtin_instance_activate_object, {Element(frozen, k)});
}
