// The campaign's save on the encounter screen: the resources, the days left and the objectives into
// "game_state.ini" (opened, changed and saved, so the keys other parts of the game keep there stay),
// and the squad records into "survivors.ini", written anew. The store replaces each file whole on
// its close, so a failed write leaves the old file as it was.
#include <iterator>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);

const char* const kResources[] = {"bullet", "shell", "rocket", "health", "wood", "components"};
const char* const kEndings[] = {"vaccine", "escape_city", "find_cure", "medic", "find_cause", "engineer", "hospital_light"};

}  // namespace

GAME_SCRIPT(encn_state_save) {
  trace.Line(1);
  CallScript(self, other, res::ini_open_secure, {"game_state.ini"});
  trace.Line(2);
  // The screen's callers always have it; without one the resources already saved stay.
  if (Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_encounters}))) {
    const GameValue amounts = SlotOf(res::obj_encounters, var::resources);
    for (size_t i = 0; i < std::size(kResources); ++i)
      CallScript(self, other, res::ini_write_real_secure, {"resources", kResources[i], Element(amounts, int64_t(i))});
  }
  trace.Line(3);
  CallScript(self, other, res::ini_write_real_secure, {"game", "day", GameValue::CopyOf(*Global(var::day))});
  trace.Line(4);
  for (size_t i = 0; i < std::size(kEndings); ++i)
    CallScript(self, other, res::ini_write_real_secure, {"endings", kEndings[i], CallScript(self, other, res::task, {int(i)})});
  trace.Line(5);
  CallScript(self, other, res::ini_close_secure);
  trace.Line(6);
  CallScript(self, other, res::ini_open_with_erase, {"survivors.ini"});
  trace.Line(7);
  CallScript(self, other, res::foreach, {res::obj_enc_survivor_info, res::ls_save_survivor_encounters});
  trace.Line(8);
  CallScript(self, other, res::ini_close_secure);
  return result;
}
