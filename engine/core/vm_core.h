// The bytecode interpreter: runs the code objects that carry bytecode of the data file's CODE
// chunk. An instruction is a 32-bit word (opcode byte, type byte, 16-bit field) and perhaps an
// inline operand; items on the downward-growing stack carry no tags, each instruction knows the
// types it consumes. This module holds the instruction word, the context and frames of a run,
// the fetch loop and the control-flow instructions; vm_operators and vm_variables hold the rest.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/value.h"

class CCode;
class CInstance;
class QXObjectBase;
class VMBuffer;

// Type codes of the type byte.
constexpr uint32_t kVMDouble = 0;
constexpr uint32_t kVMFloat = 1;
constexpr uint32_t kVMInt32 = 2;
constexpr uint32_t kVMInt64 = 3;
constexpr uint32_t kVMBool = 4;
constexpr uint32_t kVMValue = 5;
constexpr uint32_t kVMString = 6;
constexpr uint32_t kVMDebugString = 7;
constexpr uint32_t kVMDelete = 8;
constexpr uint32_t kVMUndefined = 9;
constexpr uint32_t kVMError = 15;  // ".e": an int32 from the word's 16-bit field

// Opcodes (the low 5 bits of the opcode byte select the handler).
constexpr uint32_t kOpPush = 0;
constexpr uint32_t kOpPushLocal = 1;
constexpr uint32_t kOpPushGlobal = 2;
constexpr uint32_t kOpPushBuiltin = 3;
constexpr uint32_t kOpPushI = 4;
constexpr uint32_t kOpPop = 5;
constexpr uint32_t kOpDup = 6;
constexpr uint32_t kOpConv = 7;
constexpr uint32_t kOpMul = 8;
constexpr uint32_t kOpDiv = 9;
constexpr uint32_t kOpRem = 10;
constexpr uint32_t kOpMod = 11;
constexpr uint32_t kOpAdd = 12;
constexpr uint32_t kOpSub = 13;
constexpr uint32_t kOpAnd = 14;
constexpr uint32_t kOpOr = 15;
constexpr uint32_t kOpXor = 16;
constexpr uint32_t kOpNeg = 17;
constexpr uint32_t kOpNot = 18;
constexpr uint32_t kOpShl = 19;
constexpr uint32_t kOpShr = 20;
constexpr uint32_t kOpSet = 21;
constexpr uint32_t kOpB = 22;
constexpr uint32_t kOpBt = 23;
constexpr uint32_t kOpBf = 24;
constexpr uint32_t kOpCall = 25;
constexpr uint32_t kOpPushEnv = 26;
constexpr uint32_t kOpPopEnv = 27;
constexpr uint32_t kOpRet = 28;
constexpr uint32_t kOpExit = 29;
constexpr uint32_t kOpPopz = 30;
constexpr uint32_t kOpBreak = 31;

inline uint32_t VM_OpcodeByte(uint32_t word) { return word >> 24; }
inline uint32_t VM_Handler(uint32_t word) { return (word >> 24) & 31; }
inline uint32_t VM_FirstType(uint32_t word) { return (word >> 16) & 15; }
inline uint32_t VM_SecondType(uint32_t word) { return (word >> 20) & 15; }
inline int32_t VM_Field(uint32_t word) { return int16_t(word & 0xffff); }
// The branch form (0x20 without 0x40): bits 0-22 a signed offset in words.
inline bool VM_IsBranchForm(uint32_t word) { return (word & 0x60000000u) == 0x20000000u; }
inline int32_t VM_BranchOffset(uint32_t word) { return int32_t(word << 9) >> 9; }

// Stack size of a type (one table for every instruction: 8, 4 or 16 bytes, 0 for the rest).
int32_t VMTypeSize(uint32_t type);
// The interpreter's inline operand size by the first type (8 for 0 and 3, 4 for 1 to 7, 0 above).
int32_t VM_OperandSize(uint32_t type);
// Turns a stack slot into a value (the flags word is left); returns the address past the slot.
uint8_t* VMSlotToValue(Value* destination, uint32_t type, uint8_t* slot);

// Caps of one run: a call depth or a stack past these ends the run as a stack overflow.
constexpr int32_t kVMMaxCallDepth = 16384;
constexpr int64_t kVMMaxStackBytes = 64 << 20;
// Runs nested inside runs (a built-in calling back into bytecode).
constexpr int32_t kVMMaxNestedRuns = 200;
constexpr int32_t kVMStackStep = 16384;
// The bytes kept free below the stack pointer: the block grows when fewer are left.
constexpr int32_t kVMGrowMargin = 1024;

// The record written just below a callee's first argument.
struct VMFrame {
  int32_t savedPc;
  int32_t savedArgumentCount;
  int64_t savedFrameDistance;  // from the end of the stack block; -1 none
  CInstance* savedSelf;
  CInstance* savedOther;
  CCode* savedCode;  // none in the root frame
  QXObjectBase* savedLocals;
  int64_t savedArgumentDistance;  // from the start of the stack block
  int32_t savedLocalsBorrowed;
  int32_t argumentShift;  // bytes the arguments moved down to sit on an 8-byte boundary
  int32_t argumentCount;  // the callee's
  int32_t profiled;       // the call opened a profiler section
  // Bit 0: the run loop made the call in line (a bytecode caller, no profiler section). Bit 1: the
  // callee's code writes none of its locals, so they are the object all such calls share; should
  // the count of runs on borrowed locals move during the call (borrowedRuns: a debugger's watch may
  // write them), that object is made new again at the return.
  int32_t inLine;
  uint32_t borrowedRuns;
  // The caller's code as an in-line call found it, good while no form was made since
  // (decodeEpoch): its return takes it back without looking at the code object.
  const uint8_t* savedCodeData;
  const struct VMOp* savedOps;
  int32_t savedCodeSize;
  uint32_t decodeEpoch;
};
static_assert(sizeof(VMFrame) % 8 == 0);

// The with frame on the stack, one size whatever the statement visits: the instances still to
// visit (none when only the current one is left) and the self and other to restore.
struct WithBlock;
struct VMWithFrame {
  WithBlock* block;
  CInstance* savedOther;
  CInstance* savedSelf;
};
constexpr int32_t kVMWithFrameSize = int32_t(sizeof(VMWithFrame));

struct VMContext {
  VMContext* child;
  VMContext* parent;
  uint8_t* stack;
  int32_t localsBorrowed;
  QXObjectBase* locals;
  CInstance* self;
  CInstance* other;
  const uint8_t* code;
  const struct VMOp* ops;  // the code's decoded form (vm_decode)
  uint8_t* framePointer;
  CCode* codeObject;  // the running code (its name and debug information: VM_CodeName ...)
  int32_t stackSize;
  int32_t pc;
  int32_t depth;
  int32_t codeSize;
  int32_t currentOffset;
  // Set by an error that returns (caught or chained) and by a stack overflow: the run stops after
  // the instruction and every frame of it is left.
  bool stopped;
  bool resultReady;
  // Where a stop left the stack typed, when not after the instruction being executed (-1).
  int32_t typedAt;  // a ret at depth 0 left the run's result on top of the stack
};

// The running code's name ("" when none), and its line table and source text (null without
// debug information).
const char* VM_CodeName(const VMContext* context);
const VMBuffer* VM_DebugTable(const VMContext* context);
const char* VM_DebugSource(const VMContext* context);

// Moves whenever the scripts' code objects may change (the world's script table made or freed, a
// test's table replaced): what script calls found is looked up again.
extern uint32_t VMScriptEpoch;
inline void VM_ScriptsChanged() { VMScriptEpoch = VMScriptEpoch + 1 ? VMScriptEpoch + 1 : 1; }

// The innermost run (none outside bytecode).
extern VMContext* VMCurrentContext;
// Set by "-trace": "script = %s" at every run, "script call = %s" at every script call.
extern bool VMTraceFlag;
extern uint32_t VMBranchCounter;
// Branches a run may still take before it stops (negative: no limit); the fuzz target bounds runs.
extern int64_t VMBranchBudget;

// Runs a code object to its end. flags bit 0: self goes on the scope chain for the run.
void VM_Execute(CCode* code, CInstance* self, CInstance* other, Value* result, QXObjectBase* locals, int argc,
                Value* args, int flags, void* argumentsObject);
void VM_Run(VMContext* context, Value* result, bool releaseLocals);
uint8_t* VM_PopFrame(uint8_t* sp, VMContext* context);
// Releases what the running code's operand stack holds from sp up to its frame, by the typed
// stack the load check gives at pc (nothing unless the types account for exactly those bytes).
void VM_ReleaseOperands(uint8_t* sp, VMContext* context, int32_t pc);
// Runs one instruction of the context's code: the context's pc already past it (operand
// included) and its current offset at it. Returns the stack pointer.
uint8_t* VM_ExecuteInstruction(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);
// Grows the block when sp is less than 1024 bytes above its start (or marks an overflow).
uint8_t* VM_GrowStack(uint8_t* sp, VMContext* context);
// Grows the block until bytes more fit below sp with the usual margin (or marks an overflow).
uint8_t* VM_EnsureRoom(uint8_t* sp, VMContext* context, int64_t bytes);
void VM_Init();
void VM_FreeWithSet();
void VM_CreateWithSet();
// Installs the interpreter in the code registry and the error report.
void VM_Install();
// The code object runner of Code_Execute: the bytecode with the current argument block.
void VM_RunCode(CInstance* self, CInstance* other, CCode* code, Value* result, int interpreterFlag);

// Raised by the handlers: a runtime error that stops the run when it returns.
void VM_Error(VMContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A stack overflow: the message box (the console when headless), then the run ends.
void VM_StackOverflow(VMContext* context);

// The world's game data the interpreter reads: the string table of the STRG chunk and the
// local-variable count.
struct VMGameStrings {
  const uint8_t* image = nullptr;
  size_t imageSize = 0;
  size_t table = 0;  // offset of the entry offsets
  uint32_t count = 0;
};
void VM_SetGameStrings(const VMGameStrings& strings);
const VMGameStrings& VM_GameStrings();
void VM_SetLocalVariableCount(int32_t count);
int32_t VM_LocalVariableCount();

// String items are 4-byte handles of RefString records (0: no record), so that one size table
// holds on every machine. Making a handle takes over the reference; taking it back frees the
// handle and hands the reference on.
uint32_t VM_StringHandle(RefString* string);
RefString* VM_StringTake(uint32_t handle);
RefString* VM_StringPeek(uint32_t handle);
// Handles in use (tests: every consumed item gives its handle back).
size_t VM_StringHandlesInUse();

// The locals object of a run or a call: count unset slots (kept in a pool between calls, emptied).
QXObjectBase* VM_NewLocals(int32_t count);
void VM_FreeLocals(QXObjectBase* locals);

// Test hook: counters, flags and the current context back to their start.
void VM_Reset();

// Unaligned slot access: items of 4 bytes leave later ones on any 4-byte boundary.
template <class T>
inline T VM_Read(const uint8_t* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
template <class T>
inline void VM_Write(uint8_t* at, const T& v) {
  std::memcpy(at, &v, sizeof v);
}

// The handlers of the other two modules, by opcode.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);
uint8_t* VM_DoDup(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* VM_DoConv(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* VM_DoArithmetic(uint32_t, uint8_t*, const uint8_t*, VMContext*);  // mul .. shr but neg, not
uint8_t* VM_DoNeg(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* VM_DoNot(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* VM_DoSet(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* VM_DoPopNull(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* VM_Push(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* VM_ReadLocal(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* VM_ReadGlobal(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* VM_PushBuiltin(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* VM_Pop(uint32_t, uint8_t*, const uint8_t*, VMContext*);
uint8_t* VM_DoCall(uint32_t, uint8_t*, const uint8_t*, VMContext*);
