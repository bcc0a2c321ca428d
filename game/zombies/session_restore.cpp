// The mission controller's room start: the box around the walls, which route planning reads, and
// the mission-end watcher of the map.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN_VAR(bbox_left);
GAME_BUILTIN_VAR(bbox_top);
GAME_BUILTIN_VAR(bbox_right);
GAME_BUILTIN_VAR(bbox_bottom);

// The box around every wall, [0, 0, 0, 0] without walls; the first wall sets all four.
void MeasureWalls(CInstance* self, CInstance* other) {
  GameValue bounds[4] = {0, 0, 0, 0};
  const VariableReference* edges[4] = {&builtin_bbox_left, &builtin_bbox_top, &builtin_bbox_right, &builtin_bbox_bottom};
  const double walls = Number(CallBuiltin(self, other, builtin_instance_number, {res::obj_wall}));
  for (double i = 0; i < walls; ++i) {
    const GameValue wall = CallBuiltin(self, other, builtin_instance_find, {res::obj_wall, i});
    for (int e = 0; e < 4; ++e) {
      const GameValue edge = BuiltinOf(Target(wall), *edges[e]);
      const int wanted = e < 2 ? -1 : 1;  // left and top shrink, right and bottom grow
      if (i == 0 || Compare(edge, bounds[e]) == wanted) bounds[e] = edge;
    }
  }
  GameValue box;
  for (int e = 0; e < 4; ++e) VariableRef(&*box).SetElement(e, bounds[e]);
  Slot(self, var::map_bounds) = box;
}

}  // namespace

GAME_EVENT(obj_session_survival, Other_4) {
  trace.Line(1);
  MeasureWalls(self, other);
  trace.Line(2);
  CallBuiltin(self, other, builtin_instance_create, {0, 0, res::obj_gameover});
}
