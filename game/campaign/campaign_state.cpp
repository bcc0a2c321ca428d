// Stand-ins for the campaign's own scripts until the encounter screen is built: the objective
// progress table and the encounter screen's save of the campaign and squad files.
#include <cmath>
#include <iterator>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);

const char* const kResources[] = {"bullet", "shell", "rocket", "health", "wood", "components"};
const char* const kEndings[] = {"vaccine", "escape_city", "find_cure", "medic", "find_cause", "engineer", "hospital_light"};

}  // namespace

// (id) gives the objective's progress, 0 for one never stored; (id, value) stores it.
GAME_SCRIPT(task) {
  trace.Line(1);
  const int32_t id = int32_t(std::trunc(Number(Argument(argc, args, 0))));
  if (argc > 1) {
    Global(var::taskslist).SetElement(id, Argument(argc, args, 1));
    return result;
  }
  trace.Line(2);
  result.Assign(&*Element(GameValue::CopyOf(*Global(var::taskslist)), id));
  return result;
}

// The campaign file is changed in place, the squad file written anew.
GAME_SCRIPT(encn_state_save) {
  trace.Line(1);
  CallScript(self, other, res::ini_open_secure, {"game_state.ini"});
  trace.Line(2);
  if (Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_encounters}))) {
    const GameValue amounts = SlotOf(res::obj_encounters, var::resources);
    for (size_t i = 0; i < std::size(kResources); ++i)
      CallScript(self, other, res::ini_write_real_secure, {"resources", kResources[i], Element(amounts, int64_t(i))});
  }
  trace.Line(3);
  CallScript(self, other, res::ini_write_real_secure, {"game", "day", GameValue::CopyOf(*Global(var::day))});
  for (size_t i = 0; i < std::size(kEndings); ++i)
    CallScript(self, other, res::ini_write_real_secure, {"endings", kEndings[i], CallScript(self, other, res::task, {int(i)})});
  trace.Line(4);
  CallScript(self, other, res::ini_close_secure);
  trace.Line(5);
  CallScript(self, other, res::ini_open_with_erase, {"survivors.ini"});
  CallScript(self, other, res::foreach, {res::obj_enc_survivor_info, res::ls_save_survivor_encounters});
  CallScript(self, other, res::ini_close_secure);
  return result;
}
