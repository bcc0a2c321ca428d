// The persistent data object made in the main menu and the store of the encounter node table it
// holds: user_data[field, node], reached only through all_data and all_data_get_size.
#include <cmath>
#include <string>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(show_message);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN(array_length_2d);

// Every call without a data object says so in a message box, as the bubble texts' table does.
bool DataExists(CInstance* self, CInstance* other) {
  if (Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_data}))) return true;
  CallBuiltin(self, other, builtin_show_message, {"[error] obj_data not found"});
  return false;
}

}  // namespace

GAME_EVENT(obj_data, Create_0) {
  trace.Line(1);
  CallScript(self, other, res::tutorial_define_texts);
  trace.Line(2);
  CallScript(self, other, res::encn_define);
}

// (field, node) reads a cell, (field, node, value) writes the value into every data object. The
// indices are truncated; a cell never stored reads 0. A field or node that is negative, or so large
// that its place would run into another field's cells, is refused with a console line: it reads 0
// and a write is dropped.
GAME_SCRIPT(all_data) {
  trace.Line(1);
  if (!DataExists(self, other)) return result;
  const double field = std::trunc(Number(Argument(argc, args, 0))), node = std::trunc(Number(Argument(argc, args, 1)));
  const bool write = argc > 2;
  if (!(field >= 0 && field < kArrayRowStride && node >= 0 && node < kArrayRowStride)) {
    CallBuiltin(self, other, builtin_show_debug_message,
                {("[all_data] no cell " + String(Argument(argc, args, 0)) + ", " + String(Argument(argc, args, 1))).c_str()});
    if (!write) result.SetReal(0);
    return result;
  }
  trace.Line(2);
  if (write) {
    SetSlotOf(res::obj_data, var::user_data, Argument(argc, args, 2), int32_t(field) * kArrayRowStride + int32_t(node));
    return result;
  }
  trace.Line(3);
  result.Assign(&*Element(SlotOf(res::obj_data, var::user_data), int64_t(field), int64_t(node)));
  return result;
}

// (field): how many cells that field holds in the first data object; 0 for a field never stored.
GAME_SCRIPT(all_data_get_size) {
  trace.Line(1);
  if (!DataExists(self, other)) return result;
  result.Assign(&*CallBuiltin(self, other, builtin_array_length_2d,
                              {SlotOf(res::obj_data, var::user_data), std::trunc(Number(Argument(argc, args, 0)))}));
  return result;
}
