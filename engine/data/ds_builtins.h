// The data-structure built-ins as one family: the two that belong to no kind (ds_set_precision,
// ds_exists) and the registration of every ds_* name in its fixed order.
#pragma once

#include <cstdint>

// Registers the ds_* built-ins, each kind's block in turn.
void RegisterDataStructureFunctions();
// True when id is live in the table of that kind (1 map ... 6 priority); false for other kinds.
bool Ds_Exists(int32_t id, int32_t kind);
