// Stand-in for the mission interface's controller until the interface itself is built: it holds
// the squad's six resources, the selected survivor and what the cursor is over (its kind, the
// instance and the position, which the interface's begin step will compute), and the scripts other
// code reaches them through. Without a controller each script writes its failure line and gives
// nothing.
#include <cmath>
#include <cstdint>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);

constexpr double kNoone = -4;
constexpr int kResourceCount = 6;
constexpr double kStartBullets = 20;

bool ControllerExists(CInstance* self, CInstance* other) {
  return Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_interface_controller}));
}

void Missing(CInstance* self, CInstance* other, const char* message) {
  CallScript(self, other, res::log_result, {0, "Interface", message});
}

// A resource index as the scripts take it: truncated toward zero; one past 32 bits names no element.
int32_t ResourceIndex(int argc, Value** args) {
  const double d = std::trunc(Number(Argument(argc, args, 0)));
  return d >= 0 && d <= INT32_MAX ? int32_t(d) : -1;
}

// A number of the script language (the kinds arithmetic takes as numbers).
bool IsNumber(const GameValue& v) {
  return v->Is(ValueKind::Real) || v->Is(ValueKind::Int32) || v->Is(ValueKind::Int64) || v->Is(ValueKind::Bool);
}

// The controller's variable in slot, or its failure line and nothing.
Value& Read(CInstance* self, CInstance* other, Value& result, int slot, const char* missing) {
  if (!ControllerExists(self, other)) {
    Missing(self, other, missing);
    return result;
  }
  result.Assign(&*SlotOf(res::obj_interface_controller, slot));
  return result;
}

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

GAME_SCRIPT(interface_get_resource) {
  trace.Line(1);
  if (!ControllerExists(self, other)) {
    Missing(self, other, "Cannot get resource, an interface controller cannot be found.");
    return result;
  }
  trace.Line(2);
  result.Assign(&*Element(SlotOf(res::obj_interface_controller, var::resource), ResourceIndex(argc, args)));
  return result;
}

// A higher amount lights the resource's highlight.
GAME_SCRIPT(interface_set_resource) {
  trace.Line(1);
  if (!ControllerExists(self, other)) {
    Missing(self, other, "Cannot set resource, an interface controller cannot be found.");
    return result;
  }
  const int32_t index = ResourceIndex(argc, args);
  const GameValue amount = Argument(argc, args, 1);
  trace.Line(2);
  if (Compare(Element(SlotOf(res::obj_interface_controller, var::resource), index), amount) < 0)
    SetSlotOf(res::obj_interface_controller, var::resource_alpha, 1, index);
  trace.Line(3);
  SetSlotOf(res::obj_interface_controller, var::resource, amount, index);
  return result;
}

// Adds to a resource and lights its highlight, whatever the amount.
GAME_SCRIPT(interface_add_resource) {
  trace.Line(1);
  if (!ControllerExists(self, other)) {
    Missing(self, other, "Cannot add resource, an interface controller cannot be found.");
    return result;
  }
  const int32_t index = ResourceIndex(argc, args);
  trace.Line(2);
  const GameValue amount = Element(SlotOf(res::obj_interface_controller, var::resource), index);
  SetSlotOf(res::obj_interface_controller, var::resource, Number(amount) + Number(Argument(argc, args, 1)), index);
  trace.Line(3);
  SetSlotOf(res::obj_interface_controller, var::resource_alpha, 1, index);
  return result;
}

// Takes an amount off a resource when both are numbers; nothing is clamped and the highlight stays.
GAME_SCRIPT(interface_subtract_resource) {
  trace.Line(1);
  if (!ControllerExists(self, other)) {
    Missing(self, other, "Cannot subtract resource, an interface controller cannot be found.");
    return result;
  }
  const int32_t index = ResourceIndex(argc, args);
  const GameValue amount = Element(SlotOf(res::obj_interface_controller, var::resource), index);
  const GameValue taken = Argument(argc, args, 1);
  trace.Line(2);
  if (IsNumber(amount) && IsNumber(taken))
    SetSlotOf(res::obj_interface_controller, var::resource, Number(amount) - Number(taken), index);
  return result;
}

GAME_SCRIPT(interface_cursor_type) {
  trace.Line(1);
  return Read(self, other, result, var::cursor_type, "Cannot get cursor type, an interface controller cannot be found.");
}

GAME_SCRIPT(interface_cursor_target) {
  trace.Line(1);
  return Read(self, other, result, var::cursor_target, "Cannot get cursor target, an interface controller cannot be found.");
}

GAME_SCRIPT(interface_cursor_x) {
  trace.Line(1);
  return Read(self, other, result, var::cursor_x, "Cannot get cursor position, an interface controller cannot be found.");
}

GAME_SCRIPT(interface_cursor_y) {
  trace.Line(1);
  return Read(self, other, result, var::cursor_y, "Cannot get cursor position, an interface controller cannot be found.");
}

GAME_SCRIPT(interface_soldier_selected) {
  trace.Line(1);
  if (!ControllerExists(self, other)) {
    Missing(self, other, "Cannot get soldier index, an interface controller cannot be found.");
    result.SetReal(kNoone);
    return result;
  }
  trace.Line(2);
  result.Assign(&*SlotOf(res::obj_interface_controller, var::soldier_selected));
  return result;
}
