// The scripted tutorial's hooks: game actions tell the tutorial map's story object what happened.
// Elsewhere they do nothing.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN_VAR(room);

// The story object's step set-up event, and the code of a level-up.
constexpr int kStepSetUp = 0;
constexpr int kLevelUp = 6;

bool OnTutorialMap(CInstance* self) { return CompareConstant(GetBuiltin(self, builtin_room), res::r_map_tutorial) == 0; }

}  // namespace

// (survivor): a survivor gained a level.
GAME_SCRIPT(e_level_up) {
  trace.Line(1);
  if (!OnTutorialMap(self)) return result;
  trace.Line(2);
  CallScript(self, other, res::tuple_new, {res::obj_story_tutorial, kStepSetUp, kLevelUp, Argument(argc, args, 0)});
  return result;
}

// (survivor, order, order's arguments...): a left-press order was given. The tutorial does not
// follow orders.
GAME_SCRIPT(e_survivor_lmb) {
  trace.Line(1);
  return result;
}
