// Breakpoints, the break instruction and the checks of a debugged run.
#include "engine/core/vm_debug.h"

#include <chrono>

#include "engine/core/code.h"
#include "engine/core/profiler.h"
#include "engine/core/seams/debugger_services.h"
#include "engine/core/vm_core.h"
#include "engine/core/vm_diagnostics.h"

DebuggerStateRecord DebuggerState;
DebuggerStringTableRecord DebuggerStringTable;
uint32_t VMPollCounter = 0;
int32_t VMBreakpointsApplied = 0;

namespace {

// Module state ---------------------------------------------------------------
constexpr VMBreakpoint kFreeEntry{0, -1, false};

struct BreakpointTable {
  VMBreakpoint entries[kVMBreakpointCount];
  BreakpointTable() {
    for (VMBreakpoint& e : entries) e = kFreeEntry;
  }
};
BreakpointTable g_table;

int64_t SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
int64_t (*g_clock)() = SteadyMicros;

// Helpers --------------------------------------------------------------------

VMBreakpoint* Find(intptr_t address) {
  for (VMBreakpoint& e : g_table.entries)
    if (e.address == address) return &e;
  return nullptr;
}

uint32_t ReadWord(intptr_t address) { return VM_Read<uint32_t>(reinterpret_cast<const uint8_t*>(address)); }
void WriteWord(intptr_t address, uint32_t word) { VM_Write(reinterpret_cast<uint8_t*>(address), word); }

// The instruction word as the code has it, a break word of the table seen through.
uint32_t OwnWord(const uint8_t* at) {
  const VMBreakpoint* e = Find(reinterpret_cast<intptr_t>(at));
  return e && e->applied ? e->savedWord : VM_Read<uint32_t>(at);
}

// Whether address starts an instruction of a code object's bytecode, walked from its first
// instruction as the interpreter walks it.
bool IsInstructionStart(const uint8_t* address) {
  for (const CCode* code = Code_List().head; code; code = code->next) {
    const VMBuffer* b = code->bytecode.get();
    if (!b || !b->data || b->size < 4 || address < b->data || address >= b->data + b->size) continue;
    const int64_t offset = address - b->data;
    for (int64_t at = 0; at + 4 <= b->size;) {
      if (at == offset) return true;
      if (at > offset) return false;
      const uint32_t word = OwnWord(b->data + at);
      at += 4 + ((word & 0x40000000u) ? VM_OperandSize(VM_FirstType(word)) : 0);
    }
    return false;
  }
  return false;
}

void PutBack(VMBreakpoint& e) {
  if (e.applied) {
    WriteWord(e.address, e.savedWord);
    --VMBreakpointsApplied;
  }
  e.applied = false;
}

}  // namespace

// Breakpoint table ----------------------------------------------------------------

bool VM_AddBreakpoint(const uint8_t* address) {
  const intptr_t a = reinterpret_cast<intptr_t>(address);
  if (!address) return false;
  if (Find(a)) return true;
  if (!IsInstructionStart(address)) return false;
  VMBreakpoint* e = Find(-1);
  if (!e) return false;
  *e = VMBreakpoint{ReadWord(a), a, false};
  return true;
}

void VM_RemoveBreakpoint(const uint8_t* address) {
  VMBreakpoint* e = address ? Find(reinterpret_cast<intptr_t>(address)) : nullptr;
  if (!e) return;
  PutBack(*e);
  *e = kFreeEntry;
}

void VM_ClearBreakpoints() {
  for (VMBreakpoint& e : g_table.entries) {
    if (e.address != -1) PutBack(e);
    e = kFreeEntry;
  }
}

void VM_ForgetBreakpoints() {
  for (VMBreakpoint& e : g_table.entries) e = kFreeEntry;
  VMBreakpointsApplied = 0;
}

void VM_ApplyBreakpoints() {
  for (VMBreakpoint& e : g_table.entries) {
    if (e.address == -1) continue;
    WriteWord(e.address, kVMBreakWord);
    if (!e.applied) ++VMBreakpointsApplied;
    e.applied = true;
  }
}

void VM_RestoreBreakpoints() {
  for (VMBreakpoint& e : g_table.entries)
    if (e.address != -1) PutBack(e);
}

const VMBreakpoint* VM_Breakpoints() { return g_table.entries; }

int32_t VM_BreakpointsUsed() {
  int32_t n = 0;
  for (const VMBreakpoint& e : g_table.entries) n += e.address != -1;
  return n;
}

// The break instruction ------------------------------------------------------------

uint8_t* VM_Break(uint32_t word, uint8_t* sp, VMContext* c) {
  const int32_t field = VM_Field(word);
  if (field == kVMBreakArrayIndexCheck) {
    const int32_t index = VM_Read<int32_t>(sp);
    if (index < 0)
      VM_Error(c, "Array index must be +'ve");
    else if (index > kArrayRowStride - 1)
      VM_Error(c, "Array index must be < %d", kArrayRowStride);
    return sp;
  }
  if (field != 0) return sp;

  Profiler.Suspend(true);
  // Back to the break word (a break word of the code's own may carry an operand).
  const int32_t at = c->currentOffset;
  c->pc = at;
  VM_RestoreBreakpoints();
  if (DebuggerState.attached) DebuggerService().Debug_WaitWhilePaused();
  if (at < 0 || at + 4 > c->codeSize) return sp;
  // The instruction underneath runs now, in place of the break.
  const uint32_t own = VM_Read<uint32_t>(c->code + at);
  const int32_t next = at + 4 + ((own & 0x40000000u) ? VM_OperandSize(VM_FirstType(own)) : 0);
  c->pc = next;
  // A break word that is the code's own has paused; running it again would pause for ever.
  if (own < 0xFF000000u || VM_Field(own) != 0) {
    c->currentOffset = at;
    VMCurrentContext = c;
    sp = VM_ExecuteInstruction(own, sp, c->code + at + 4, c);
    VMCurrentContext = c;
  }
  VM_ApplyBreakpoints();
  return sp;
}

// Checks of a debugged run ------------------------------------------------------------

bool VM_DebugCheck(VMContext* c, int32_t offset) {
  DebuggerStateRecord& d = DebuggerState;
  if (++VMPollCounter > kVMPollInterval) {
    VMPollCounter = 0;
    if (g_clock() - d.lastTickMicros > kVMTickInterval) DebuggerService().Debug_Tick();
  }
  bool breaks = false;
  // Only code with debug information (a table and its source text) has lines to step by.
  const VMBuffer* table = VM_DebugTable(c);
  const char* source = VM_DebugSource(c);
  if (d.stepMode >= 0 && table && source) {
    const int32_t line = Source_FindLineDirective(DebugInfo_FindEntry(table, offset), source, nullptr);
    if (source != d.stepSource || line != d.stepLine) {
      if (d.stepMode == kVMStepInto)
        breaks = true;
      else if (d.stepMode == kVMStepOut)
        breaks = c->depth <= d.stepDepth && source != d.stepSource;
      else
        breaks = c->depth <= d.stepDepth;
    }
  }
  if (!breaks && d.breakRequest) breaks = true;
  if (!breaks) return false;
  d.breakRequest = 0;
  d.stepMode = kVMStepNone;
  return true;
}

void VM_SetDebugClock(int64_t (*nowMicros)()) { g_clock = nowMicros ? nowMicros : SteadyMicros; }

void VM_DebugReset() {
  VM_ForgetBreakpoints();
  DebuggerState = DebuggerStateRecord{};
  DebuggerStringTable = DebuggerStringTableRecord{};
  VMPollCounter = 0;
  g_clock = SteadyMicros;
}
