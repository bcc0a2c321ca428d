// The interpreter's side of the remote debugger: the breakpoint table and the break instruction,
// the debugger state that the run loop reads (the step, the break request, the time of the
// debugger's last tick), the poll counter, and the checks made before each instruction of a run
// that started while a debugger was attached. The state lives here so that the debugger link
// and the tests set it directly.
#pragma once

#include <cstdint>

struct VMContext;

// The word written over an instruction that has a breakpoint, and the one a step or a break
// request runs in place of the fetched word. Both are break instructions of 4 bytes.
constexpr uint32_t kVMBreakWord = 0xFFFF0000u;
constexpr uint32_t kVMStepBreakWord = 0xFF0F0000u;
// The field of the break instruction that checks an array index on top of the stack.
constexpr int32_t kVMBreakArrayIndexCheck = -1;

constexpr int32_t kVMBreakpointCount = 255;
struct VMBreakpoint {
  uint32_t savedWord;  // the instruction word the break word replaces
  intptr_t address;    // of the instruction word; -1 for a free entry
  bool applied;        // the code holds the break word now
};

// Step modes.
constexpr int32_t kVMStepNone = -1;
constexpr int32_t kVMStepInto = 0;
constexpr int32_t kVMStepOver = 1;
constexpr int32_t kVMStepOut = 2;

// What the debugger sets and the interpreter reads (the interpreter clears the break request and
// the step mode when it breaks).
struct DebuggerStateRecord {
  bool attached = false;
  int64_t lastTickMicros = 0;
  int32_t stepMode = kVMStepNone;
  const char* stepSource = nullptr;  // the debug source text where the step began
  int32_t stepLine = -1;
  int32_t stepDepth = 0;
  uint8_t breakRequest = 0;
};
extern DebuggerStateRecord DebuggerState;

// Texts of the code the debugger compiles for a watch, indexed by push.ds operands.
struct DebuggerStringTableRecord {
  const char* const* texts = nullptr;
  int32_t count = 0;
};
extern DebuggerStringTableRecord DebuggerStringTable;

// Instructions of debugged runs since the last poll; at more than kVMPollInterval the poll looks
// at the clock and ticks the debugger when kVMTickInterval microseconds have passed.
extern uint32_t VMPollCounter;
// Breakpoint words now in the code: runs then go instruction by instruction from the words.
extern int32_t VMBreakpointsApplied;
constexpr uint32_t kVMPollInterval = 20000;
constexpr int64_t kVMTickInterval = 500000;

// A breakpoint on the instruction word at address. Only an instruction start of a loaded code
// buffer takes one; an address already in the table, any other address, or a full table changes
// nothing. True when the table holds the address afterwards.
bool VM_AddBreakpoint(const uint8_t* address);
// Frees the address's entry (the instruction's own word back in place when it held the break
// word); nothing when no entry holds it.
void VM_RemoveBreakpoint(const uint8_t* address);
// Frees every entry, each instruction's own word back in place.
void VM_ClearBreakpoints();
// Frees every entry without writing anything: the code they named is gone (the game data freed).
void VM_ForgetBreakpoints();
// The break word over every used entry's instruction, and their own words back.
void VM_ApplyBreakpoints();
void VM_RestoreBreakpoints();
const VMBreakpoint* VM_Breakpoints();  // kVMBreakpointCount entries
int32_t VM_BreakpointsUsed();

// The break instruction (every word of 0xFF000000 and above): field 0 pauses at a breakpoint and
// then runs the instruction underneath, -1 checks the array index on top of the stack, any other
// field does nothing. Returns the stack pointer.
uint8_t* VM_Break(uint32_t word, uint8_t* sp, VMContext* context);

// The checks before the instruction at offset of a debugged run (the poll, the step, the break
// request); true when that instruction is to run as the break instruction.
bool VM_DebugCheck(VMContext* context, int32_t offset);

// The microsecond clock of the poll (the main loop's; tests install their own).
void VM_SetDebugClock(int64_t (*nowMicros)());

// Test hook: the table empty (nothing written), the state, counter and clock back to the start.
void VM_DebugReset();
