// The data-structure built-ins that belong to no kind, and the registration of the whole family.
#include "engine/data/ds_builtins.h"

#include "engine/core/function_table.h"
#include "engine/data/ds_grid.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/data/ds_map_secure.h"
#include "engine/data/ds_priority.h"
#include "engine/data/ds_queue.h"
#include "engine/data/ds_stack.h"
#include "engine/data/ds_table.h"

namespace {

// The first argument is read as a real and handed to DS_SetPrecision; the result is left
// untouched.
void ds_set_precision(Value&, CInstance*, CInstance*, int, Value* args) { DS_SetPrecision(GetArgReal(args, 0)); }

// The result is the real 1 or 0 from Ds_Exists, with arguments id then kind.
void ds_exists(Value& result, CInstance*, CInstance*, int, Value* args) {
  const int32_t id = GetArgInt32(args, 0);
  const int32_t kind = GetArgInt32(args, 1);
  result.SetReal(Ds_Exists(id, kind) ? 1 : 0);
}

}  // namespace

// Only these six kinds have a table to look in here; any other number, negative ones included,
// falls to the default and gives false.
bool Ds_Exists(int32_t id, int32_t kind) {
  switch (static_cast<DsKind>(kind)) {
    case DsKind::Map: return DsMapTable().Get(id) != nullptr;
    case DsKind::List: return DsListTable().Get(id) != nullptr;
    case DsKind::Stack: return DsStackTable().Get(id) != nullptr;
    case DsKind::Queue: return DsQueueTable().Get(id) != nullptr;
    case DsKind::Grid: return DsGridTable().Get(id) != nullptr;
    case DsKind::Priority: return DsPriorityTable().Get(id) != nullptr;
    default: return false;
  }
}

// The ds_* names are added in this fixed order: the two kindless ones first, then stack, queue,
// list, map, secure map, priority and grid blocks.
void RegisterDataStructureFunctions() {
  static const DsFunction kFunctions[] = {
      {"ds_set_precision", ds_set_precision, 1},
      {"ds_exists", ds_exists, 2},
  };
  Ds_AddFunctions(kFunctions);
  RegisterStackFunctions();
  RegisterQueueFunctions();
  RegisterListFunctions();
  RegisterMapFunctions();
  SecureMap_AddFunctions();
  RegisterPriorityFunctions();
  RegisterGridFunctions();
}
