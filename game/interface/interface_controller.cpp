// The mission interface's controller: the squad's six resources, the selected survivor and what
// the cursor is over (its kind, the instance and the position).
#include "game/foundation/game_support.h"

namespace {

constexpr double kNoone = -4;
constexpr int kResourceCount = 6;
constexpr double kStartBullets = 20;

}  // namespace

GAME_EVENT(obj_interface_controller, Create_0) {
  trace.Line(1);
  for (int i = 0; i < kResourceCount; ++i) {
    Slot(self, var::resource).SetElement(i, i == 0 ? kStartBullets : 0);
    Slot(self, var::resource_alpha).SetElement(i, 0);
  }
  trace.Line(2);
  Slot(self, var::soldier_selected) = kNoone;
  trace.Line(3);
  Slot(self, var::cursor_x) = 0;
  Slot(self, var::cursor_y) = 0;
  Slot(self, var::cursor_type) = 0;
  Slot(self, var::cursor_target) = kNoone;
}
