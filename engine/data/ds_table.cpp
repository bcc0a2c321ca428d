// What the data-structure kinds share: the common failure, rounded ids, nested destruction
// through marks, hand-out copies and the reset of every table.
#include "engine/data/ds_table.h"

#include <cmath>

#include "engine/core/runtime_error.h"
#include "engine/data/ds_grid.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/data/ds_priority.h"
#include "engine/data/ds_queue.h"
#include "engine/data/ds_stack.h"

namespace {

// The id a real holds: truncated toward zero; -1 for what no id can be.
int32_t TruncatedId(double x) {
  if (!std::isfinite(x) || x <= -2147483649.0 || x >= 2147483648.0) return -1;
  return static_cast<int32_t>(x);
}

}  // namespace

void Ds_ReportMissing() { ReportError("Data structure with index does not exist.", false); }

int32_t Ds_RoundedId(const Value* arg) {
  const double rounded = std::nearbyint(arg->real);
  if (!std::isfinite(rounded) || rounded < -2147483648.0 || rounded > 2147483647.0) return -1;
  return static_cast<int32_t>(rounded);
}

void Ds_DestroyMarked(const Value* value) {
  if ((value->kind & kValueKindMask) != uint32_t(ValueKind::Real)) return;
  const int32_t id = TruncatedId(value->real);
  if (value->kind & kDsMapMark) DsMapTable().DestroyNested(id);
  else if (value->kind & kDsListMark) DsListTable().DestroyNested(id);
}

void Ds_HandOut(Value* result, const Value* value) {
  result->Assign(value);
  result->kind &= kDsHandOutMask;
}

void DataStructures_Reset() {
  DsMapTable().Reset();
  DsListTable().Reset();
  DsStackTable().Reset();
  DsQueueTable().Reset();
  DsGridTable().Reset();
  DsPriorityTable().Reset();
  DS_SetPrecision(1e-8);
  Grid_ResetCheckFlag();
}
