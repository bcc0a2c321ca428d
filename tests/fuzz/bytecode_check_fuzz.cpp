// CODE entries through the run loop's decoding (any bytes) and the load check; what it accepts
// runs under a branch budget, with errors caught, from its decoded form and from its words, and
// must neither crash nor touch memory outside its stack, and must give back every string it made
// (the check's typed stack and the run agree on every item).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/variable_access.h"
#include "engine/core/vm_check.h"
#include "engine/core/vm_core.h"
#include "engine/core/vm_debug.h"
#include "engine/core/vm_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::vector<uint8_t> code(data, data + size);
  std::vector<VMOp> ops;
  VM_Decode(code.data(), int32_t(code.size()), &ops);
  VMCheckLimits limits;
  limits.variableSlots = 16;
  if (!VM_CheckCode(code.data(), uint32_t(code.size()), limits, nullptr)) return 0;
  static bool ready = false;
  if (!ready) {
    Variable_CreateGlobalObject(16, 16);
    ready = true;
  }
  CatchErrors = true;
  CCode c(-1, false);
  c.bytecode = std::make_unique<VMBuffer>();
  c.bytecode->data = code.data();
  c.bytecode->size = int32_t(code.size());
  c.bytecode->localsCount = 16;
  for (int fromWords = 0; fromWords < 2; ++fromWords) {
    const size_t before = VM_StringHandlesInUse();
    VMBreakpointsApplied = fromWords;  // breakpoint words in the code send the run to the words
    VMBranchBudget = 10000;
    Value result = Value::MakeUndefined();
    VM_Execute(&c, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
    if (result.NeedsRelease()) Value_Free(&result);
    VMBranchBudget = -1;
    VMBreakpointsApplied = 0;
    if (VM_StringHandlesInUse() != before) std::abort();
  }
  return 0;
}
