// The pre-decoded form of a code buffer, made once per buffer and run by the loop of runs without
// a debugger: one entry per code word, naming a handler specialised for the instruction's types
// with its operands decoded, so that the loop neither decodes a word nor looks up an operand. An
// instruction the form has no handler for is run from its word (the generic entry). A few common
// sequences (a local compared with a constant and branched on, a local with a constant operator
// and its store) also get one entry at their first instruction; debugged runs take the single
// instructions, so that every instruction start is still a place to stop.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CCode;
class QXObjectBase;
class VMBuffer;
struct WorldServices;

enum VMDecodedKind : uint8_t {
  kVMDGeneric,
  kVMDEnd,         // past the last instruction
  kVMDPushI,       // a: the value
  kVMDPush8,       // k: the constant
  kVMDPush4,       // k: the constant (its first 4 bytes)
  kVMDPushLocal,   // a: the slot
  kVMDPopLocalV,   // a: the slot
  kVMDPopLocalD,   // a: the slot
  kVMDB,           // a: the target (an entry of the form)
  kVMDBt,          // a: the target
  kVMDBf,          // a: the target
  kVMDConvVI,
  kVMDConvVD,
  kVMDConvDV,
  kVMDConvIV,
  kVMDPushArgument,  // pushbltn of argument0 .. argument15; a: the argument
  kVMDCall,          // call.i: run by its handler, the run loop then takes the callee
  kVMDCallScript,    // call.i of a script: a: the script index, b: the argument count, k.call
  kVMDRet,           // ret: a: the type (a Value's has a kind of its own, kVMDRetValue)
  kVMDHandler,       // any other instruction with a handler of its own: k.handler, x: the word
  kVMDPushString,    // push.s; a: the string table index
  // Sequences of two or three.
  kVMDPushStringValue,      // push.s a; conv.s.v
  kVMDPushLocalIndex,       // pushloc a; conv.v.i
  kVMDPushElementAtLocal,   // pushloc a; conv.v.i; push.v local.b[]
  kVMDPushLocalElement,  // push.v local.a[] (the index on the stack); a: the slot
  kVMDPopLocalElement,   // pop.v.v local.a[] (the index on the stack, the value under it); a: the slot
  // 24 from here: (first type * 2 + second type) * 6 + mode - 1, a type 0 for d and 1 for v.
  kVMDSet,
  // 16 from here: operator (add, sub, mul, div) * 4 + first type * 2 + second type.
  kVMDArith = kVMDSet + 24,
  // Sequences. pushloc a; push.d k; set.d.v mode; bt b (bf b): 12 from here, bf * 6 + mode - 1;
  // x is the offset of the branch.
  kVMDLocalCompare = kVMDArith + 16,
  // pushloc a; push.d k; add/sub/mul/div.d.v: 4 from here by the operator.
  kVMDLocalOperator = kVMDLocalCompare + 12,
  // The same, then pop.v.v to the local b: 4 from here.
  kVMDLocalUpdate = kVMDLocalOperator + 4,
  // The same three with an argument (pushbltn of argument0 .. argument15) in place of the local.
  kVMDArgumentCompare = kVMDLocalUpdate + 4,
  kVMDArgumentOperator = kVMDArgumentCompare + 12,
  kVMDArgumentUpdate = kVMDArgumentOperator + 4,
  // add/sub/mul/div.v.v; pop.v.v local a: 4 from here by the operator.
  kVMDOperatorStore = kVMDArgumentUpdate + 4,
  // pushloc a; pushloc b; conv.v.i; pop.v.v local.x[] (local a stored at index local b); k.slots[1]
  // the highest of the slots.
  kVMDStoreLocalAtLocal = kVMDOperatorStore + 4,
  // pushloc a; pushloc b; conv.v.i; push.v local.x[]; add/sub/mul/div.v.v; pop.v.v local k.slots[0]
  // (local a with the element at index local b, stored), k.slots[1] the highest of the slots: 4
  // from here by the operator.
  kVMDElementOperatorStore = kVMDStoreLocalAtLocal + 1,
  // ret.v: a Value from an otherwise empty stack returns in line.
  kVMDRetValue = kVMDElementOperatorStore + 4,
  kVMDKinds = kVMDRetValue + 1,
};

// VMOp::then: the entry at next (of the instruction alone) is a ret of a Value; the entry at
// sequenceEnd (of the sequence starting here) is a script call.
constexpr uint8_t kVMDThenRet = 1;
constexpr uint8_t kVMDThenSequenceCall = 2;

struct VMOp {
  uint8_t kind;   // the entry's handler, a sequence's when one starts here
  uint8_t plain;  // the handler of the instruction alone
  uint8_t mode;
  uint8_t then;  // kVMDThen...: what follows, for a handler that goes there directly
  int32_t next;      // the offset past the instruction
  int32_t sequenceEnd;  // the offset past the sequence
  int32_t a;
  int32_t b;
  int32_t x;
  union {
    double real;
    uint8_t bytes[8];
    int32_t slots[2];
    uint8_t* (*handler)(uint32_t word, uint8_t* sp, const uint8_t* operand, struct VMContext* context);
    struct VMCallSite* call;  // a script call's own lookup (none in a form made by VM_Decode)
  } k;
};
static_assert(sizeof(VMOp) == 32);

// What a script call found the last time it ran: good while the world, its scripts and every
// decoded form (VMScriptEpoch, which each decoding moves as well) and the callee's buffer are the
// same.
struct VMCallSite {
  uint32_t scriptEpoch = 0;  // 0: nothing found yet
  WorldServices* world = nullptr;
  CCode* callee = nullptr;
  const VMBuffer* buffer = nullptr;
  const VMOp* ops = nullptr;
  int32_t localsCount = 0;  // the callee's locals (VM_SetLocalVariableCount changes the scripts)
  int32_t frameFlags = 0;   // VMFrame::inLine of its frames
  QXObjectBase* sharedLocals = nullptr;  // the callee's locals when its code writes none
};

// The form of a buffer (one entry per word and an end entry after them); decoded now when the
// buffer has none or its bytes moved.
struct VMDecodedCode {
  const uint8_t* data = nullptr;
  int32_t size = 0;
  std::vector<VMOp> ops;
  std::vector<VMCallSite> calls;  // one per script call of ops
  bool keepsLocals = false;  // VM_CodeKeepsLocals of the bytes
};
const VMOp* VM_DecodeBuffer(const VMBuffer* buffer);
// Moves at every decoding of a buffer: forms taken before may be gone.
extern uint32_t VMDecodeEpoch;
inline const VMOp* VM_DecodedOps(const VMBuffer* buffer);
// The form of bytes on their own (tests and the fuzz target).
void VM_Decode(const uint8_t* data, int32_t size, std::vector<VMOp>* ops);
// True when no word of the code, read as an instruction wherever it stands, may write a local of
// the code's own locals object: only pushes (reads), stack and arithmetic instructions, branches,
// returns and calls of scripts (whose callees have locals of their own). Pops, other calls,
// with-statements and anything unknown count as writes.
bool VM_CodeKeepsLocals(const uint8_t* data, int32_t size);

#include "engine/core/code.h"

inline const VMOp* VM_DecodedOps(const VMBuffer* buffer) {
  const VMDecodedCode* d = buffer ? buffer->decoded.get() : nullptr;
  if (d && d->data == buffer->data && d->size == buffer->size) [[likely]]
    return d->ops.data();
  return VM_DecodeBuffer(buffer);
}
