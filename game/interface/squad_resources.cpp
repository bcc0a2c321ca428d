// The interface scripts: the rest of the game reaches the squad's six resources, the selected
// survivor and what the cursor is over only through them. Each finds the mission's interface
// controller (a deactivated one counts as none); without it a script writes its failure line and
// answers what a missing value reads as: 0, or noone for an instance.
#include <cmath>
#include <string>

#include "engine/core/value_operators.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);

constexpr double kNoone = -4;
constexpr int kResources = 6;
constexpr const char* kNames[kResources] = {"BULLET", "SHELL", "ROCKET", "ANTIBIOTICS", "WOOD", "COMPONENTS"};
constexpr int kController = res::obj_interface_controller;

bool ControllerExists(CInstance* self, CInstance* other) {
  return Truth(CallBuiltin(self, other, builtin_instance_exists, {kController}));
}

void Fail(CInstance* self, CInstance* other, const GameValue& message) {
  CallScript(self, other, res::log_result, {0, "Interface", message});
}

// A resource index as the scripts take it: truncated toward zero; -1 when it names no resource.
int ResourceIndex(const GameValue& v) {
  const double d = std::trunc(Number(v));
  return d >= 0 && d < kResources ? int(d) : -1;
}

// The controller and the resource the script works on, or false after the failure line: the
// controller's missing line, or the index that names no resource.
bool Reach(CInstance* self, CInstance* other, const GameValue& index, const char* action, int* resource) {
  if (!ControllerExists(self, other)) {
    Fail(self, other, (std::string("Cannot ") + action + " resource, an interface controller cannot be found.").c_str());
    return false;
  }
  *resource = ResourceIndex(index);
  if (*resource >= 0) return true;
  Fail(self, other,
       (std::string("Cannot ") + action + " resource, " + String(GameValue(std::trunc(Number(index)))) +
        " is not a resource index.")
           .c_str());
  return false;
}

GameValue Amount(int resource) { return Element(SlotOf(kController, var::resource), resource); }

// A getter of the controller's state: its value, else the failure line and the fallback.
Value& Read(CInstance* self, CInstance* other, Value& result, int slot, double fallback, const char* missing) {
  result.SetReal(fallback);
  if (!ControllerExists(self, other)) {
    Fail(self, other, missing);
    return result;
  }
  result.Assign(&*SlotOf(kController, slot));
  return result;
}

}  // namespace

// (index, amount): adds and lights the resource's highlight, whatever the amount, then tells the
// tutorial.
GAME_SCRIPT(interface_add_resource) {
  const GameValue index = Argument(argc, args, 0);
  int resource;
  trace.Line(1);
  if (!Reach(self, other, index, "add", &resource)) return result;
  trace.Line(2);
  GameValue sum;
  Value_Add(&*sum, &*Amount(resource), &*Argument(argc, args, 1));
  SetSlotOf(kController, var::resource, sum, resource);
  SetSlotOf(kController, var::resource_alpha, 1, resource);
  trace.Line(3);
  CallScript(self, other, res::e_resource_collected, {index});
  return result;
}

// (index, amount): takes the amount off when both are numbers; nothing is clamped and the
// highlight stays.
GAME_SCRIPT(interface_subtract_resource) {
  int resource;
  trace.Line(1);
  if (!Reach(self, other, Argument(argc, args, 0), "subtract", &resource)) return result;
  const GameValue held = Amount(resource), taken = Argument(argc, args, 1);
  trace.Line(2);
  if (HoldsNumber(held) && HoldsNumber(taken)) SetSlotOf(kController, var::resource, Number(held) - Number(taken), resource);
  return result;
}

// (index, value): a higher value lights the highlight first.
GAME_SCRIPT(interface_set_resource) {
  int resource;
  trace.Line(1);
  if (!Reach(self, other, Argument(argc, args, 0), "set", &resource)) return result;
  const GameValue value = Argument(argc, args, 1);
  trace.Line(2);
  if (Compare(Amount(resource), value) < 0) SetSlotOf(kController, var::resource_alpha, 1, resource);
  trace.Line(3);
  SetSlotOf(kController, var::resource, value, resource);
  return result;
}

// (index) -> the amount held; 0 when it cannot be read.
GAME_SCRIPT(interface_get_resource) {
  int resource;
  trace.Line(1);
  result.SetReal(0);
  if (!Reach(self, other, Argument(argc, args, 0), "get", &resource)) return result;
  trace.Line(2);
  result.Assign(&*Amount(resource));
  return result;
}

// () -> 1 when any resource is above 0; each read that fails writes its own line.
GAME_SCRIPT(interface_is_any_resources) {
  trace.Line(1);
  result.SetReal(0);
  for (int i = 0; i < kResources; ++i) {
    if (Compare(CallScript(self, other, res::interface_get_resource, {i}), GameValue(0)) > 0) {
      trace.Line(2);
      result.SetReal(1);
      return result;
    }
  }
  return result;
}

// (index) -> the resource's name; "" for an index that names none. Needs no controller.
GAME_SCRIPT(interface_get_resource_name) {
  trace.Line(1);
  const int resource = ResourceIndex(Argument(argc, args, 0));
  result.Assign(&*GameValue(resource >= 0 ? kNames[resource] : ""));
  return result;
}

GAME_SCRIPT(interface_cursor_target) {
  trace.Line(1);
  return Read(self, other, result, var::cursor_target, kNoone,
              "Cannot get cursor target, an interface controller cannot be found.");
}

GAME_SCRIPT(interface_cursor_type) {
  trace.Line(1);
  return Read(self, other, result, var::cursor_type, 0, "Cannot get cursor type, an interface controller cannot be found.");
}

GAME_SCRIPT(interface_cursor_x) {
  trace.Line(1);
  return Read(self, other, result, var::cursor_x, 0, "Cannot get cursor position, an interface controller cannot be found.");
}

GAME_SCRIPT(interface_cursor_y) {
  trace.Line(1);
  return Read(self, other, result, var::cursor_y, 0, "Cannot get cursor position, an interface controller cannot be found.");
}

GAME_SCRIPT(interface_soldier_selected) {
  trace.Line(1);
  return Read(self, other, result, var::soldier_selected, kNoone,
              "Cannot get soldier index, an interface controller cannot be found.");
}
