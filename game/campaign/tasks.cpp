// Stand-in for the campaign's task table until it exists: the start-up's reset of the task
// globals (the campaign evaluates its tasks here once it has them).
#include "game/foundation/game_support.h"

GAME_SCRIPT(tasks_initialize) {
  trace.Line(1);
  Global(var::targets_police_doors_unlocked) = 0;
  Global(var::targets_hospital_doors_unlocked) = 0;
  Global(var::targets_vaccine) = 0;
  return result;
}
