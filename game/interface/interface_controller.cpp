// The mission interface's answers that other subsystems ask for; without an interface controller
// each logs its failure and answers noone.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);

constexpr double kNoone = -4;

}  // namespace

GAME_SCRIPT(interface_soldier_selected) {
  trace.Line(1);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_interface_controller}))) {
    trace.Line(2);
    CallScript(self, other, res::log_result, {0, "Interface", "Cannot get soldier index, an interface controller cannot be found."});
    result.SetReal(kNoone);
    return result;
  }
  trace.Line(3);
  result.Assign(&*SlotOf(res::obj_interface_controller, var::soldier_selected));
  return result;
}
