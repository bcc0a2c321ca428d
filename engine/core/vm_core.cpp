// The interpreter's run loop, frames, stack growth, branches, returns and the with-statement.
#include "engine/core/profiler.h"
#include "engine/core/vm_core.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/console.h"
#include "engine/core/list.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_arguments.h"
#include "engine/core/script_object.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_access.h"
#include "engine/core/vm_check.h"
#include "engine/core/vm_decode.h"
#include "engine/core/vm_debug.h"
#include "engine/core/vm_diagnostics.h"
#include "engine/core/vm_operators.h"
#include "engine/core/vm_variables.h"

VMContext* VMCurrentContext = nullptr;
uint32_t VMScriptEpoch = 1;
bool VMTraceFlag = false;
uint32_t VMBranchCounter = 0;
int64_t VMBranchBudget = -1;

namespace {

struct VMState {
  VMGameStrings strings;
  int32_t localCount = 0;
  int32_t nestedRuns = 0;
  // Runs on a locals object of another run (a debugger's watch): they may write any of its slots.
  uint32_t borrowedRuns = 0;
  bool withSet = false;
  // Emptied locals objects, ready for the next call (the last given back is taken first).
  static constexpr int32_t kPoolLimit = 256;
  int32_t freeLocalsCount = 0;
  QXObjectBase* freeLocals[kPoolLimit] = {};
  // One locals object per slot count for all calls of scripts whose code writes no local: such a
  // call reads its locals as a new object has them, so every such call shares the same object.
  std::vector<QXObjectBase*> sharedLocals;
  std::vector<RefString*> handles{nullptr};  // entry 0 stands for no record
  std::vector<uint32_t> freeHandles;

  VMState() = default;
  VMState& operator=(VMState&& other) noexcept {
    FreePool();
    strings = other.strings;
    localCount = other.localCount;
    nestedRuns = other.nestedRuns;
    borrowedRuns = other.borrowedRuns;
    withSet = other.withSet;
    std::copy(other.freeLocals, other.freeLocals + other.freeLocalsCount, freeLocals);
    freeLocalsCount = other.freeLocalsCount;
    other.freeLocalsCount = 0;
    FreeShared();
    sharedLocals = std::move(other.sharedLocals);
    other.sharedLocals.clear();
    handles = std::move(other.handles);
    freeHandles = std::move(other.freeHandles);
    return *this;
  }
  ~VMState() {
    FreePool();
    FreeShared();
  }
  void FreeShared() {
    for (QXObjectBase* locals : sharedLocals) delete locals;
    sharedLocals.clear();
  }
  void FreePool() {
    for (int32_t i = 0; i < freeLocalsCount; ++i) delete freeLocals[i];
    freeLocalsCount = 0;
  }
};
VMState g_vm;

constexpr int32_t kGrowMargin = kVMGrowMargin;

// The slots of a locals object back to unset, a reference released where a slot holds one. Slots
// that are all unset already (a call that kept its values on the stack) are left as they are.
[[gnu::always_inline]] inline void ResetLocalSlots(Value* slots, int32_t count) {
#if defined(__SSE2__)
  const __m128i unset = _mm_set_epi32(int32_t(ValueKind::Unset), 0, 0, 0);
  __m128i same = _mm_set1_epi32(-1);
  for (int32_t i = 0; i < count; ++i)
    same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + i)), unset));
  if (_mm_movemask_epi8(same) == 0xffff) return;
#endif
  // Releasing a slot's value cannot change the locals' own slots (the object is out of use).
  for (int32_t i = 0; i < count; ++i) {
    if ((slots[i].kind & kValueKindMask) - 1u < 3u) Value_Free(&slots[i]);  // string, array, pointer
    slots[i] = Value::MakeUnset();
  }
}

// A locals object of count unset slots: the pool's last one when it has that many.
[[gnu::always_inline]] inline QXObjectBase* TakeLocals(int32_t count) {
  const int32_t n = g_vm.freeLocalsCount;
  if (count > 0 && n > 0 && g_vm.freeLocals[n - 1]->slot_count == count) [[likely]] {
    g_vm.freeLocalsCount = n - 1;
    return g_vm.freeLocals[n - 1];
  }
  return new QXObjectBase(std::max(count, 0));
}

// An emptied locals object into the pool, which has room.
[[gnu::always_inline]] inline void PoolLocals(QXObjectBase* locals) { g_vm.freeLocals[g_vm.freeLocalsCount++] = locals; }

// Only an object with its slots as made, and no further variables, goes back to the pool.
[[gnu::always_inline]] inline void GiveBackLocals(QXObjectBase* locals) {
  if (!locals) return;
  if (locals->slot_count == 0 || locals->slot_count != locals->slot_capacity ||
      g_vm.freeLocalsCount >= VMState::kPoolLimit ||
      locals->object_kind != QXObjectBase::kPlainObject) [[unlikely]] {
    delete locals;
    return;
  }
  ResetLocalSlots(locals->slots, locals->slot_count);
  PoolLocals(locals);
}

// VMFrame::inLine: bit 1, the call's locals are the shared object of their count; bit 2 (only
// with bit 1), the arguments were reals at the call, and the callee's code (which writes no
// variable of its own) cannot make them anything else, so its return has none to release.
constexpr int32_t kFrameInLine = 1;
constexpr int32_t kFrameLocalsShared = 2;
constexpr int32_t kFramePlainArguments = 4;
static_assert(kFrameLocalsShared << 1 == kFramePlainArguments);

// The shared locals object of count slots (made the first time).
QXObjectBase* SharedLocals(int32_t count) {
  for (QXObjectBase* locals : g_vm.sharedLocals)
    if (locals->slot_count == count) return locals;
  g_vm.sharedLocals.push_back(new QXObjectBase(std::max(count, 0)));
  return g_vm.sharedLocals.back();
}

// A shared locals object after a call on it: a run on borrowed locals since the call (a
// debugger's watch) may have written it, so it is made new again then.
[[gnu::always_inline]] inline void AfterSharedLocals(QXObjectBase* locals, uint32_t borrowedRunsAtCall) {
  if (borrowedRunsAtCall != g_vm.borrowedRuns) [[unlikely]]
    ResetLocalSlots(locals->slots, locals->slot_count);
}

void Stop(void* context) {
  auto* c = static_cast<VMContext*>(context);
  c->stopped = true;
  c->pc = c->codeSize;
}

// What the error report says about the running code: with debug information the name of the
// source's "#line" section (the code's own name without one), the line and its text.
bool InterpretedCode(InterpretedCodeInfo* out) {
  const VMContext* c = VMCurrentContext;
  if (!c) return false;
  out->name = VM_CodeName(c);
  out->line = -1;
  out->sourceLine = "";
  const VMBuffer* table = VM_DebugTable(c);
  const char* source = VM_DebugSource(c);
  out->hasDebugInfo = table && source;
  if (out->hasDebugInfo) {
    static std::string section;
    const VMDebugEntry* entry = DebugInfo_FindEntry(table, c->currentOffset);
    out->line = Source_FindLineDirective(entry, source, &section);
    if (!section.empty()) out->name = section.c_str();
    out->sourceLine = Source_GetLineText(entry, source);
  }
  return true;
}

QXObjectBase* NewLocals(int32_t count) { return VM_NewLocals(count); }

int32_t LocalsFor(const CCode* code) {
  return std::max<int32_t>(code && code->bytecode ? code->bytecode->localsCount : 0, g_vm.localCount);
}

// Loads the code object's program into the context.
[[gnu::always_inline]] inline void EnterCode(VMContext* c, CCode* code) {
  c->codeObject = code;
  c->code = code->bytecode ? code->bytecode->data : nullptr;
  c->codeSize = code->bytecode ? code->bytecode->size : 0;
  c->ops = VM_DecodedOps(code->bytecode.get());
  // The newer layout names an entry offset inside the code; the loader has checked it.
  c->pc = 0;
}

// Leaves the current call: the callee's locals and arguments go, the caller's state comes back,
// and the value at valueAt (16 bytes, or real 0 when null) replaces the arguments.
uint8_t* LeaveCall(uint8_t*, VMContext* c, const Value* value) {
  Value result = value ? *value : Value::MakeReal(0);
  if (ScriptTryHooksLive) [[unlikely]] ObjectRuntimeService().VM_FrameLeft(c, c->depth);
  --c->depth;
  auto* frame = reinterpret_cast<VMFrame*>(c->framePointer);
  if (frame->profiled && g_profilerActive) Profiler.Pop();
  uint8_t* firstArgument = c->framePointer + sizeof(VMFrame);
  if (!frame->savedCode) {
    uint8_t* slot = firstArgument - 16;
    VM_Write(slot, result);
    return slot;
  }
  const VMFrame f = *frame;
  c->self = f.savedSelf;
  c->other = f.savedOther;
  EnterCode(c, f.savedCode);
  c->pc = f.savedPc;
  c->framePointer = f.savedFrameDistance < 0 ? nullptr : c->stack + c->stackSize - f.savedFrameDistance;
  if (!c->localsBorrowed)
    VM_FreeLocals(c->locals);
  else if (f.inLine & kFrameLocalsShared)
    AfterSharedLocals(c->locals, f.borrowedRuns);
  c->locals = f.savedLocals;
  c->localsBorrowed = f.savedLocalsBorrowed;
  auto* args = reinterpret_cast<Value*>(firstArgument);
  for (int32_t i = 0; i < f.argumentCount; ++i) {
    if (args[i].NeedsRelease()) Value_Free(&args[i]);
    args[i] = Value::MakeUndefined();
  }
  CurrentArguments.values = reinterpret_cast<Value*>(c->stack + f.savedArgumentDistance);
  CurrentArguments.count = f.savedArgumentCount;
  uint8_t* slot = firstArgument + 16 * f.argumentCount + f.argumentShift - 16;
  VM_Write(slot, result);
  return slot;
}

// The items of the running code's operand stack from `from` up to `to` are released by the typed
// stack the load check gives at pc, less its top `drop` items. Nothing is released unless the
// types account for exactly those bytes.
void ReleaseTyped(uint8_t* from, uint8_t* to, VMContext* c, int32_t pc, size_t drop) {
  if (!to || from >= to || !c->code || pc < 0 || pc > c->codeSize) return;
  std::vector<uint8_t> types;
  if (!VM_StackTypesAt(c->code, uint32_t(c->codeSize), uint32_t(pc), &types) || types.size() < drop) return;
  types.resize(types.size() - drop);
  int64_t bytes = 0;
  for (uint8_t t : types) bytes += t == kVMCheckWithItem ? kVMWithFrameSize : VMTypeSize(t);
  if (bytes != to - from) return;
  uint8_t* at = from;
  for (size_t i = types.size(); i-- > 0;) {
    const uint8_t t = types[i];
    if (t == kVMValue) {
      Value v = VM_Read<Value>(at);
      if (v.NeedsRelease()) Value_Free(&v);
    } else if (t == kVMString || t == kVMDebugString) {
      if (RefString* s = VM_StringTake(VM_Read<uint32_t>(at))) s->Release();
    }
    at += t == kVMCheckWithItem ? kVMWithFrameSize : VMTypeSize(t);
  }
}

void ReleaseOperands(uint8_t* sp, VMContext* c, int32_t next) { ReleaseTyped(sp, c->framePointer, c, next, 0); }

int32_t NextInstruction(const VMContext* c) {
  const int32_t at = c->currentOffset;
  if (at < 0 || at + 4 > c->codeSize) return c->codeSize;
  const uint32_t word = VM_Read<uint32_t>(c->code + at);
  return at + 4 + ((word & 0x40000000u) ? VM_OperandSize(VM_FirstType(word)) : 0);
}

// Every frame of a stopped run is left without running more code; what each level's operand
// stack holds is released.
uint8_t* LeaveEveryCall(uint8_t* sp, VMContext* c) {
  int32_t next = c->typedAt >= 0 ? c->typedAt : NextInstruction(c);
  for (;;) {
    ReleaseOperands(sp, c, next);
    if (c->depth == 0) break;
    sp = LeaveCall(sp, c, nullptr);
    // The caller goes on after its call: its result (the real 0) is typed there as well.
    next = c->pc;
  }
  return c->framePointer ? c->framePointer : sp;
}

// In line in the run loop: every script call ends here.
[[gnu::always_inline]] inline uint8_t* DoRet(uint32_t word, uint8_t* sp, VMContext* c) {
  const uint32_t type = VM_FirstType(word);
  // Whatever the type, a Value goes back (a typed slot becomes one, ".e" the undefined value).
  Value v = Value::MakeUndefined();
  const bool hasSlot = type != kVMError && VMTypeSize(type) > 0;
  if (type == kVMValue) {
    std::memcpy(static_cast<void*>(&v), sp, 16);  // the usual return, read in line
    sp += 16;
  } else if (type != kVMError) {
    sp = VMSlotToValue(&v, type, sp);
  }
  v.flags = type == kVMValue ? v.flags : 0;
  // Valid code returns from an empty stack; anything left below the value is released.
  if (sp < c->framePointer) [[unlikely]] {
    ReleaseTyped(sp, c->framePointer, c, c->currentOffset, hasSlot ? 1 : 0);
    sp = c->framePointer;
  }
  if (c->depth == 0) {
    sp -= 16;
    VM_Write(sp, v);
    c->resultReady = true;
    c->pc = c->codeSize;
    return sp;
  }
  return LeaveCall(sp, c, &v);
}

// Pumps the window messages every 4096 branches.
// True when the run must stop (its branch budget is spent).
inline bool CountBranch(VMContext* c) {
  if ((++VMBranchCounter & 0xfff) == 0) [[unlikely]]
    WorldService().ProcessMessages();
  if (VMBranchBudget >= 0 && VMBranchBudget-- == 0) [[unlikely]] {
    Stop(c);
    return true;
  }
  return false;
}

constexpr uint32_t kRealKindWord = uint32_t(ValueKind::Real);

// The common shapes of real arithmetic and comparisons, done in line: both operands a double
// slot or a real value. Anything else (another kind, a mode) takes the full handler.
inline bool RealOperand(uint32_t type, const uint8_t* at, double* v) {
  if (type == kVMDouble) {
    *v = VM_Read<double>(at);
    return true;
  }
  if (type != kVMValue || VM_Read<uint32_t>(at + 12) != kRealKindWord) return false;
  *v = VM_Read<double>(at);
  return true;
}

inline bool FastRealOperator(uint32_t word, uint8_t*& sp) {
  if (word & 0xff00) return false;
  const uint32_t t1 = VM_FirstType(word), t2 = VM_SecondType(word);
  double right, left;
  if (!RealOperand(t1, sp, &right)) return false;
  uint8_t* leftAt = sp + (t1 == kVMDouble ? 8 : 16);
  if (!RealOperand(t2, leftAt, &left)) return false;
  uint8_t* end = leftAt + (t2 == kVMDouble ? 8 : 16);
  double r;
  switch (VM_Handler(word)) {
    case kOpAdd: r = left + right; break;
    case kOpSub: r = left - right; break;
    case kOpMul: r = left * right; break;
    case kOpDiv: r = left / right; break;
    default: return false;
  }
  if (t1 == kVMValue || t2 == kVMValue) {
    sp = end - 16;
    VM_Write(sp, Value::MakeReal(r));
  } else {
    sp = end - 8;
    VM_Write(sp, r);
  }
  return true;
}

inline bool FastRealCompare(uint32_t word, uint8_t*& sp) {
  const uint32_t mode = (word >> 8) & 0xff;
  if (mode < 1 || mode > 6) return false;
  const uint32_t t1 = VM_FirstType(word), t2 = VM_SecondType(word);
  double right, left;
  if (!RealOperand(t1, sp, &right)) return false;
  uint8_t* leftAt = sp + (t1 == kVMDouble ? 8 : 16);
  if (!RealOperand(t2, leftAt, &left)) return false;
  uint8_t* end = leftAt + (t2 == kVMDouble ? 8 : 16);
  const double d = left - right, e = ValueEpsilon;
  bool r;
  switch (mode) {
    case 1: r = d < -e; break;
    case 2: r = d <= e; break;
    case 3: r = d >= -e && d <= e; break;
    case 4: r = !(d >= -e && d <= e); break;
    case 5: r = d >= -e; break;
    default: r = d > e; break;
  }
  sp = end - 4;
  VM_Write<int32_t>(sp, r);
  return true;
}

// conv between a real value and a double or int32 slot (the int32 truncated, NaN and values
// outside it the minimum, as the full handler does).
inline bool FastConv(uint32_t word, uint8_t*& sp) {
  if (word & 0x0300) return false;
  const uint32_t from = VM_FirstType(word), to = VM_SecondType(word);
  if (from == kVMValue) {
    if (VM_Read<uint32_t>(sp + 12) != kRealKindWord) return false;
    const double d = VM_Read<double>(sp);
    if (to == kVMInt32) {
      const int32_t i = !(d > -2147483649.0 && d < 2147483648.0) ? INT32_MIN : int32_t(d);
      sp += 12;
      VM_Write(sp, i);
      return true;
    }
    if (to == kVMDouble) {
      sp += 8;
      VM_Write(sp, d);
      return true;
    }
    return false;
  }
  if (to != kVMValue) return false;
  if (from == kVMDouble) {
    const double d = VM_Read<double>(sp);
    sp -= 8;
    VM_Write(sp, Value::MakeReal(d));
    return true;
  }
  if (from == kVMInt32) {
    const int32_t i = VM_Read<int32_t>(sp);
    sp -= 12;
    VM_Write(sp, Value::MakeReal(i));
    return true;
  }
  return false;
}

// A local that holds a real is copied as its 16 bytes.
inline bool FastPushLocal(const uint8_t* operand, uint8_t*& sp, VMContext* c) {
  const uint32_t n = (VM_Read<uint32_t>(operand) & 0x0fffffffu) - 100000u;
  QXObjectBase* locals = c->locals;
  if (!locals || n >= uint32_t(locals->slot_count)) return false;
  const Value* slot = &locals->slots[n];
  if (slot->kind != kRealKindWord) return false;
  sp -= 16;
  std::memcpy(sp, slot, 16);
  return true;
}

// pop.v.v and pop.v.d to a local, whole value, real over a slot that holds nothing to release.
inline bool FastPopLocal(uint32_t word, const uint8_t* operand, uint8_t*& sp, VMContext* c) {
  if ((word & 0xffffu) != 0xfff9u) return false;  // the inline target -7
  const uint32_t ref = VM_Read<uint32_t>(operand);
  if ((ref & 0xa0000000u) != 0xa0000000u || (ref & 0x50000000u)) return false;
  const uint32_t second = VM_SecondType(word);
  if (VM_FirstType(word) != kVMValue || (second != kVMValue && second != kVMDouble)) return false;
  const uint32_t n = (ref & 0x0fffffffu) - 100000u;
  QXObjectBase* locals = c->locals;
  if (!locals || n >= uint32_t(locals->slot_count)) return false;
  Value* slot = &locals->slots[n];
  if (slot->NeedsRelease() && slot->kind != kRealKindWord) return false;
  if (second == kVMDouble) {
    *slot = Value::MakeReal(VM_Read<double>(sp));
    sp += 8;
    return true;
  }
  if (VM_Read<uint32_t>(sp + 12) != kRealKindWord) return false;
  std::memcpy(static_cast<void*>(slot), sp, 16);
  sp += 16;
  return true;
}

QXObjectBase* AsObject(CInstance* instance) {
  return instance ? WorldService().Instance_Variables(instance) : nullptr;
}

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, VMContext* c) {
  const int32_t jump = c->currentOffset + 4 * VM_BranchOffset(word);
  if (word & 0x800000) {
    // The script-object form: the object on top becomes self.
    Value object;
    std::memcpy(&object, sp, sizeof object);
    sp += 16;
    // Objects are the script-object runtime's; without it no object can be made self.
    if (!object.Is(ValueKind::Object) || !ObjectRuntimeService().IsEnabled()) {
      if (object.NeedsRelease()) Value_Free(&object);
      VM_Error(c, "FOo");
      sp -= kVMWithFrameSize;
      VM_Write(sp, VMWithFrame{nullptr, c->other, c->self});
      return sp;
    }
    sp -= kVMWithFrameSize;
    VM_Write(sp, VMWithFrame{nullptr, c->other, c->self});
    c->other = c->self;
    c->self = ObjectRuntimeService().JS_ObjectAsInstance(object.obj);
    if (object.NeedsRelease()) Value_Free(&object);
    return sp;
  }
  const int32_t t = VM_Read<int32_t>(sp);
  sp += 4;
  if (t == kTargetGlobal || t == kTargetLocal) {
    VM_Error(c, t == kTargetGlobal ? "Cannot use global in with statement" : "Cannot use local in with statement");
    // The statement is skipped with a frame that restores nothing new.
    sp -= kVMWithFrameSize;
    VM_Write(sp, VMWithFrame{nullptr, c->other, c->self});
    c->pc = jump;
    return sp;
  }
  sp -= kVMWithFrameSize;
  VM_Write(sp, VMWithFrame{nullptr, c->other, c->self});
  auto skip = [&] {
    c->pc = jump;
    return sp;
  };
  switch (t) {
    case kTargetSelf:
    case kTargetGlobalOrSelf:
      c->other = c->self;
      return sp;
    case kTargetOther:
      std::swap(c->self, c->other);
      return sp;
    case kTargetNoone:
      return skip();
    default:
      break;
  }
  if (t < 0 && t != kTargetAll) return skip();
  if (t != kTargetAll && t < kFirstInstanceId) c->other = c->self;
  std::vector<SelectedInstance> found;
  WorldService().Instances_Select(t, InstanceSelect::With, &found);
  if (found.empty()) return skip();
  if (t >= kFirstInstanceId) {
    c->other = c->self;
    c->self = found[0].instance;
    return sp;
  }
  c->other = c->self;
  const size_t n = found.size();
  if (n == 1) {
    c->self = found[0].instance;
    return sp;
  }
  WithBlock* block = WithBlock_New(c);
  // Two instances are visited in list order, three or more in reverse list order.
  if (n == 2) {
    block->pending.push_back(found[1].instance);
    c->self = found[0].instance;
  } else {
    for (size_t i = 0; i + 1 < n; ++i) block->pending.push_back(found[i].instance);
    c->self = found[n - 1].instance;
  }
  VMWithFrame frame = VM_Read<VMWithFrame>(sp);
  frame.block = block;
  VM_Write(sp, frame);
  return sp;
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, VMContext* c) {
  VMWithFrame frame = VM_Read<VMWithFrame>(sp);
  auto end = [&] {
    WithBlock_Free(frame.block);
    c->self = frame.savedSelf;
    c->other = frame.savedOther;
    return sp + kVMWithFrameSize;
  };
  if (((word >> 16) & 0xff) == 0xf0) return end();
  if (frame.block && !frame.block->pending.empty()) {
    c->self = frame.block->pending.back();
    frame.block->pending.pop_back();
    c->pc = c->currentOffset + 4 * VM_BranchOffset(word);
    return sp;
  }
  return end();
}

}  // namespace

int32_t VMTypeSize(uint32_t type) {
  static constexpr int8_t kSizes[16] = {8, 4, 4, 8, 4, 16, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  return kSizes[type & 15];
}

int32_t VM_OperandSize(uint32_t type) {
  static constexpr int8_t kSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  return kSizes[type & 15];
}

uint8_t* VMSlotToValue(Value* destination, uint32_t type, uint8_t* slot) {
  switch (type) {
    case kVMDouble:
      destination->real = VM_Read<double>(slot);
      destination->kind = uint32_t(ValueKind::Real);
      return slot + 8;
    case kVMFloat:
      destination->real = VM_Read<float>(slot);
      destination->kind = uint32_t(ValueKind::Real);
      return slot + 4;
    case kVMInt32:
      destination->real = VM_Read<int32_t>(slot);
      destination->kind = uint32_t(ValueKind::Real);
      return slot + 4;
    case kVMInt64:
      destination->real = double(VM_Read<int64_t>(slot));
      destination->kind = uint32_t(ValueKind::Real);
      return slot + 8;
    case kVMBool:
      destination->real = VM_Read<int32_t>(slot);
      destination->kind = uint32_t(ValueKind::Bool);
      return slot + 4;
    case kVMValue: {
      const uint32_t flags = destination->flags;
      std::memcpy(destination, slot, 16);
      destination->flags = flags;
      return slot + 16;
    }
    case kVMString:
    case kVMDebugString:
      destination->i64 = 0;
      destination->str = VM_StringTake(VM_Read<uint32_t>(slot));
      destination->kind = uint32_t(ValueKind::String);
      return slot + 4;
    case kVMUndefined:
      destination->real = 0;
      destination->kind = uint32_t(ValueKind::Undefined);
      return slot;
    default:
      return slot;
  }
}

void VM_Error(VMContext* context, const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  VMRuntimeError(Stop, context, "%s", message);
  // A chained run returns from the report: the code stops as it does while errors are caught.
  if (context) Stop(context);
}

void VM_StackOverflow(VMContext* context) {
  const char* name = context ? VM_CodeName(context) : "";
  if (WorldService().Headless())
    OutputConsole.Output("Stack overflow...: %s\n", name);
  else
    PlatformService().ShowMessageBox(name, "Stack overflow...");
  if (context) Stop(context);
}

namespace {

// One more step of stack below everything: every byte moves up by the step. False (after the
// overflow) when the block may not grow.
bool GrowOnce(VMContext* c, ptrdiff_t* move) {
  if (int64_t(c->stackSize) + kVMStackStep > kVMMaxStackBytes) {
    VM_StackOverflow(c);
    return false;
  }
  const int32_t newSize = c->stackSize + kVMStackStep;
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(size_t(newSize), true));
  std::memcpy(block + kVMStackStep, c->stack, size_t(c->stackSize));
  *move = (block + kVMStackStep) - c->stack;
  uint8_t* oldStart = c->stack;
  uint8_t* oldEnd = c->stack + c->stackSize;
  auto* args = reinterpret_cast<uint8_t*>(CurrentArguments.values);
  if (args >= oldStart && args <= oldEnd) CurrentArguments.values = reinterpret_cast<Value*>(args + *move);
  if (c->framePointer) c->framePointer += *move;
  MemoryManager::Free(c->stack);
  c->stack = block;
  c->stackSize = newSize;
  return true;
}

}  // namespace

uint8_t* VM_GrowStack(uint8_t* sp, VMContext* c) {
  if (sp - c->stack >= kGrowMargin) return sp;
  ptrdiff_t move = 0;
  return GrowOnce(c, &move) ? sp + move : sp;
}

uint8_t* VM_EnsureRoom(uint8_t* sp, VMContext* c, int64_t bytes) {
  while (!c->stopped && sp - c->stack < bytes + kGrowMargin) {
    ptrdiff_t move = 0;
    if (!GrowOnce(c, &move)) break;
    sp += move;
  }
  return sp;
}

uint8_t* VM_PopFrame(uint8_t* sp, VMContext* context) { return LeaveCall(sp, context, nullptr); }
void VM_ReleaseOperands(uint8_t* sp, VMContext* context, int32_t pc) { ReleaseTyped(sp, context->framePointer, context, pc, 0); }

namespace {

// Inlined into the run loop's slow path, which the loop's speed depends on.
[[gnu::always_inline]] inline uint8_t* ExecuteInstruction(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* c) {
  static constexpr VMHandler kSlow[32] = {
      VM_Push,         nullptr,         VM_ReadGlobal,   VM_PushBuiltin,  nullptr,         nullptr,
      VM_DoDup,        VM_DoConv,       nullptr,         nullptr,         VM_DoArithmetic, VM_DoArithmetic,
      nullptr,         nullptr,         VM_DoArithmetic, VM_DoArithmetic, VM_DoArithmetic, VM_DoNeg,
      VM_DoNot,        VM_DoArithmetic, VM_DoArithmetic, nullptr,         nullptr,         nullptr,
      nullptr,         VM_DoCall,       nullptr,         nullptr,         nullptr,         nullptr,
      VM_DoPopNull,    VM_DoPopNull,
  };
  const int32_t at = c->currentOffset;
  const uint32_t handler = VM_Handler(word);
  switch (handler) {
    case kOpPushI:
      sp -= 4;
      VM_Write<int32_t>(sp, VM_Field(word));
      return sp;
    case kOpB:
    case kOpBt:
    case kOpBf: {
      if (CountBranch(c)) {
        c->typedAt = at;
        return sp;
      }
      bool taken = handler == kOpB;
      if (!taken) {
        taken = (VM_Read<int32_t>(sp) != 0) == (handler == kOpBt);
        sp += 4;
      }
      if (taken) c->pc = at + 4 * VM_BranchOffset(word);
      return sp;
    }
    case kOpPushEnv: return DoPushEnv(word, sp, c);
    case kOpPopEnv: return DoPopEnv(word, sp, c);
    case kOpRet: return DoRet(word, sp, c);
    case kOpExit:
      if (sp < c->framePointer) [[unlikely]] {
        ReleaseTyped(sp, c->framePointer, c, at, 0);
        sp = c->framePointer;
      }
      if (c->depth > 0)
        sp = VM_PopFrame(sp, c);
      else
        c->pc = c->codeSize;
      return sp;
    case kOpPush: return VM_Push(word, sp, operand, c);
    case kOpPushLocal: return VM_ReadLocal(word, sp, operand, c);
    case kOpPop: return VM_Pop(word, sp, operand, c);
    case kOpAdd:
    case kOpSub:
    case kOpMul:
    case kOpDiv: return VM_DoArithmetic(word, sp, operand, c);
    case kOpSet: return VM_DoSet(word, sp, operand, c);
    default: return kSlow[handler](word, sp, operand, c);
  }
}

}  // namespace

uint8_t* VM_ExecuteInstruction(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* c) {
  return ExecuteInstruction(word, sp, operand, c);
}

namespace {

// An instruction from its word through its handler, then what may follow it: the stack grown, an
// exception of the script-object runtime caught here or leaving the run. False when the run
// stops (its frames still to be left).
template <class Handler>
[[gnu::always_inline]] inline bool AfterSlow(VMContext* c, uint8_t*& sp, int32_t at, Handler handler) {
  VMCurrentContext = c;
  sp = handler(sp);
  VMCurrentContext = c;
  if (sp - c->stack < kGrowMargin) [[unlikely]] sp = VM_GrowStack(sp, c);
  if (c->stopped) [[unlikely]]
    return false;
  if (ScriptExceptionPending) [[unlikely]] {
    // A handler of this run goes on with the exception on its stack; any other run leaves
    // every frame and returns to what started it.
    uint8_t* resume = sp;
    bool framesPopped = false;
    if (ObjectRuntimeService().VM_ResumeAfterException(c, &resume, &framesPopped)) {
      // The frame's operands (the throwing call's arguments among them) go with the throw.
      if (!framesPopped) ReleaseTyped(sp, c->framePointer, c, at, 0);
      sp = resume;
      return true;
    }
    // Calls the search left took their operands with them: what is under sp now is unknown.
    if (framesPopped) sp = c->framePointer;
    c->stopped = true;
    return false;
  }
  return true;
}

// The end of a frame's code, or of a stopped run: true when the run is over.
bool EndOfFrame(VMContext* c, uint8_t*& sp) {
  if (c->stopped) {
    sp = LeaveEveryCall(sp, c);
    return true;
  }
  // The end of the code: valid code leaves an empty stack; anything left is released.
  if (!c->resultReady && sp < c->framePointer) [[unlikely]] {
    ReleaseTyped(sp, c->framePointer, c, c->codeSize, 0);
    sp = c->framePointer;
  }
  if (c->depth == 0) return true;
  sp = VM_PopFrame(sp, c);
  return false;
}

// A real Value written with one 16-byte store, so that the 16-byte read of it that usually follows
// is forwarded from the store.
[[gnu::always_inline]] inline void StoreReal(void* at, double r) {
#if defined(__SSE2__)
  int64_t bits;
  std::memcpy(&bits, &r, 8);
  _mm_storeu_si128(static_cast<__m128i*>(at), _mm_set_epi64x(int64_t(uint64_t(kRealKindWord) << 32), bits));
#else
  const Value v = Value::MakeReal(r);
  std::memcpy(at, &v, 16);
#endif
}

// add.v.v of two strings, as the full handler makes it: the joined text replaces both (whose
// references go), at sp + 16.
void StringSum(uint8_t* sp) {
  const Value right = VM_Read<Value>(sp), left = VM_Read<Value>(sp + 16);
  Value sum = Value::MakeReal(0);
  sum.i64 = 0;
  sum.str = VM_Concatenate(left.str, right.str);
  sum.kind = uint32_t(ValueKind::String);
  if (left.str) left.str->Release();
  if (right.str) right.str->Release();
  VM_Write(sp + 16, sum);
}

// A local's real as an index, as conv.v.i makes it: truncated, NaN and whatever lies outside the
// int32 range the minimum (which the processor's truncation gives for them too).
[[gnu::always_inline]] inline int32_t LocalIndex(double d) {
#if defined(__SSE2__)
  return _mm_cvttsd_si32(_mm_set_sd(d));
#else
  return !(d > -2147483649.0 && d < 2147483648.0) ? INT32_MIN : int32_t(d);
#endif
}

// The row and column of an index in array, or null when the index is negative or its row is past
// the rows.
[[gnu::always_inline]] inline ArrayRow* RowOfIndex(RefArray* array, int32_t index, int32_t* column) {
  if (uint32_t(index) < uint32_t(kArrayRowStride)) [[likely]] {
    *column = index;
    return array->rowCount > 0 ? array->rows : nullptr;
  }
  if (index < 0) return nullptr;
  const int32_t row = index / kArrayRowStride;
  *column = index % kArrayRowStride;
  return row < array->rowCount ? &array->rows[row] : nullptr;
}

// A real element inside an array that has an owner (the full read does just this then), or null.
[[gnu::always_inline]] inline const Value* RealElement(const Value* slot, int32_t index) {
  if (slot->kind != uint32_t(ValueKind::Array) || !slot->arr || !slot->arr->owner) return nullptr;
  int32_t column;
  const ArrayRow* r = RowOfIndex(slot->arr, index, &column);
  if (!r || column >= r->length) return nullptr;
  const Value* element = &r->values[column];
  return element->kind == kRealKindWord ? element : nullptr;
}

// A real stored into a local array that this slot owns, at an index of zero or more: in place,
// or the array grown to it, as the full store does it then. False, with nothing done, otherwise.
[[gnu::always_inline]] inline bool StoreRealElement(Value* slot, int32_t index, const Value value) {
  if (slot->kind != uint32_t(ValueKind::Array) || !slot->arr || slot->arr->owner != slot || index < 0) return false;
  RefArray* array = slot->arr;
  int32_t column;
  ArrayRow* r = RowOfIndex(array, index, &column);
  Value* element;
  if (r && column < r->length) {
    element = &r->values[column];
  } else if (r && column == r->length && r->values &&
             size_t(column) < MemoryManager::TrackedBlockSize(r->values) / sizeof(Value)) {
    // The next element, in the room the row's block already has (zero bytes: the real 0).
    r->length = column + 1;
    element = &r->values[column];
  } else {
    element = RefArray_GrowTo(array, index / kArrayRowStride, column);
  }
  ArrayIndexError.failed = 0;
  if (!Value_ReleaseInLine(element)) Value_Free(element);
  std::memcpy(static_cast<void*>(element), &value, 16);
  return true;
}

// add.v.v of two strings stored to a local that, with the left operand, holds the left record's
// only references (s = s + t): the right text is appended to that record, in room it grew before,
// so that building a text piece by piece copies it once per growth rather than once per piece.
// The local ends as the add and the store would leave it; false, with nothing done, otherwise.
bool AppendToLocal(uint8_t* sp, Value* slot) {
  const Value right = VM_Read<Value>(sp), left = VM_Read<Value>(sp + 16);
  RefString* record = left.str;
  if (!record || slot->kind != uint32_t(ValueKind::String) || slot->str != record || record->refCount != 2)
    return false;
  const char* more = right.str && right.str->text ? right.str->text : "";
  RefString* joined = RefString_AppendInPlace(record, RefString_TextLength(record), more, std::strlen(more));
  if (!joined) return false;
  joined->refCount = 1;  // the left operand's reference goes with the add
  slot->str = joined;
  slot->flags = 0;
  if (right.str) right.str->Release();
  return true;
}

template <uint32_t kWhich>
[[gnu::always_inline]] inline double RealOperator(double left, double right) {
  if constexpr (kWhich == 0) return left + right;
  if constexpr (kWhich == 1) return left - right;
  if constexpr (kWhich == 2) return left * right;
  return left / right;
}

// The comparisons of set, as its full handler makes them: the difference against the epsilon.
template <uint32_t kMode>
[[gnu::always_inline]] inline bool RealComparison(double left, double right) {
  const double d = left - right, e = ValueEpsilon;
  if constexpr (kMode == 1) return d < -e;
  if constexpr (kMode == 2) return d <= e;
  if constexpr (kMode == 3) return d >= -e && d <= e;
  if constexpr (kMode == 4) return !(d >= -e && d <= e);
  if constexpr (kMode == 5) return d >= -e;
  return d > e;
}


// Room below the arguments an in-line call needs: the frame and an alignment shift.
constexpr int64_t kInLineFrameRoom = int64_t(sizeof(VMFrame)) + 8;

// A script call as the call's handler makes it, for a callee the run loop has checked: bytecode,
// its decoded form, no trace or profiler, room for the frame. The frame is written in one go; the
// callee's locals come from the pool. Returns the callee's stack pointer (its frame).
// plainArguments is kFramePlainArguments when the arguments are all reals.
[[gnu::always_inline]] inline uint8_t* EnterScriptInLine(VMContext* c, const VMCallSite* site, int32_t argc,
                                                         int32_t returnPc, uint8_t* sp, int32_t plainArguments) {
  // The arguments move down to an 8-byte boundary when the stack left them off one.
  int32_t shift = 0;
  if (reinterpret_cast<uintptr_t>(sp) & 7) [[unlikely]] {
    shift = 4;
    std::memmove(sp - 4, sp, 16 * size_t(argc));
    sp -= 4;
  }
  auto* frame = reinterpret_cast<VMFrame*>(sp - sizeof(VMFrame));
  uint8_t* const stackEnd = c->stack + c->stackSize;
  frame->savedPc = returnPc;
  frame->savedArgumentCount = CurrentArguments.count;
  frame->savedFrameDistance = stackEnd - c->framePointer;  // the caller's frame (a run has one)
  frame->savedSelf = c->self;
  frame->savedOther = c->other;
  frame->savedCode = c->codeObject;
  frame->savedLocals = c->locals;
  frame->savedArgumentDistance = reinterpret_cast<uint8_t*>(CurrentArguments.values) - c->stack;
  frame->savedLocalsBorrowed = c->localsBorrowed;
  frame->argumentShift = shift;
  frame->argumentCount = argc;
  frame->profiled = 0;
  frame->inLine = site->frameFlags | (plainArguments & (site->frameFlags << 1));
  frame->borrowedRuns = g_vm.borrowedRuns;
  frame->savedCodeData = c->code;
  frame->savedOps = c->ops;
  frame->savedCodeSize = c->codeSize;
  frame->decodeEpoch = VMDecodeEpoch;
  CurrentArguments = ArgumentBlock{reinterpret_cast<Value*>(sp), argc};
  c->codeObject = site->callee;
  c->code = site->buffer->data;
  c->codeSize = site->buffer->size;
  c->ops = site->ops;
  c->pc = 0;
  c->framePointer = reinterpret_cast<uint8_t*>(frame);
  if (site->sharedLocals) {
    c->locals = site->sharedLocals;
    c->localsBorrowed = 1;  // not the call's own: never given back
  } else {
    c->locals = TakeLocals(site->localsCount);
    c->localsBorrowed = 0;
  }
  ++c->depth;
  return reinterpret_cast<uint8_t*>(frame);
}

// A return of the Value at sp, the only item above the frame, to the bytecode caller the frame
// names (no try hooks, no profiler section): what LeaveCall does, the arguments released by kind.
// Gives the caller's stack pointer (the result in place of the arguments), form, code size, pc
// and locals as the context now has them; true when the form is the one the call was made from.
[[gnu::always_inline]] inline bool LeaveScriptInLine(VMContext* c, uint8_t** stackPointer, const VMOp** ops,
                                                     int32_t* size, int32_t* pc, QXObjectBase** locals) {
  const Value result = VM_Read<Value>(*stackPointer);
  const auto* f = reinterpret_cast<const VMFrame*>(c->framePointer);
  uint8_t* const firstArgument = c->framePointer + sizeof(VMFrame);
  const int32_t argc = f->argumentCount;
  uint8_t* const slot = firstArgument + 16 * argc + f->argumentShift - 16;
  // What the call leaves goes first (the releases touch neither the frame nor the context).
  if (!(f->inLine & kFramePlainArguments)) {
    auto* args = reinterpret_cast<Value*>(firstArgument);
    for (int32_t i = 0; i < argc; ++i)
      if ((args[i].kind & kValueKindMask) - 1u < 3u) Value_Free(&args[i]);  // string, array, pointer
  }
  if (f->inLine & kFrameLocalsShared) [[likely]]
    AfterSharedLocals(c->locals, f->borrowedRuns);
  else if (!c->localsBorrowed)
    GiveBackLocals(c->locals);
  --c->depth;
  c->self = f->savedSelf;
  c->other = f->savedOther;
  c->locals = f->savedLocals;
  c->localsBorrowed = f->savedLocalsBorrowed;
  CurrentArguments.values = reinterpret_cast<Value*>(c->stack + f->savedArgumentDistance);
  CurrentArguments.count = f->savedArgumentCount;
  // (An in-line call is made from a frame: the caller has one.)
  c->framePointer = c->stack + c->stackSize - f->savedFrameDistance;
  *pc = f->savedPc;
  *locals = f->savedLocals;
  const bool sameForm = f->decodeEpoch == VMDecodeEpoch;
  if (sameForm) [[likely]] {
    c->codeObject = f->savedCode;
    c->code = f->savedCodeData;
    c->ops = *ops = f->savedOps;
    c->codeSize = *size = f->savedCodeSize;
  } else {
    EnterCode(c, f->savedCode);
    *ops = c->ops;
    *size = c->codeSize;
  }
  c->pc = *pc;
  // Last: with no arguments the result lands on the frame's own end.
  VM_Write(slot, result);
  *stackPointer = slot;
  return sameForm;
}

// What a script call site finds for the script index: false when it cannot be called in line (no
// script, no bytecode, no form).
bool FindCallee(VMCallSite* site, int32_t index, WorldServices* world) {
  // A script the world has code for exists (an index past the table has none).
  site->scriptEpoch = 0;
  CCode* callee = world->Script_Code(index);
  const VMBuffer* buffer = callee ? callee->bytecode.get() : nullptr;
  if (!buffer || buffer->size <= 0) return false;
  const VMOp* calleeOps = VM_DecodedOps(buffer);
  if (!calleeOps) return false;
  const int32_t localsCount = std::max<int32_t>(buffer->localsCount, g_vm.localCount);
  *site = VMCallSite{VMScriptEpoch,
                     world,
                     callee,
                     buffer,
                     calleeOps,
                     localsCount,
                     kFrameInLine | (buffer->decoded->keepsLocals ? kFrameLocalsShared : 0),
                     buffer->decoded->keepsLocals ? SharedLocals(localsCount) : nullptr};
  return true;
}

// The run loop of runs from instruction words: with the debugger's check before each instruction
// (runs that started with a debugger attached, or while breakpoint words are in the code).
bool RunRaw(VMContext* c, uint8_t*& sp) {
  for (;;) {
    const uint8_t* code = c->code;
    int32_t pc = c->pc;
    int32_t size = c->codeSize;
    uint8_t* limit = c->stack + kGrowMargin;
    VMCurrentContext = c;
    while (pc < size) {
      const int32_t at = pc;
      uint32_t word = VM_Read<uint32_t>(code + at);
      const uint8_t* operand = code + at + 4;
      pc = at + 4;
      if (DebuggerState.attached && VM_DebugCheck(c, at)) word = kVMStepBreakWord;
      if (word & 0x40000000u) pc += VM_OperandSize(VM_FirstType(word));
      const uint32_t handler = VM_Handler(word);
      switch (handler) {
        case kOpPushI:
          sp -= 4;
          VM_Write<int32_t>(sp, VM_Field(word));
          break;
        case kOpB:
          if (CountBranch(c)) [[unlikely]] {
            c->typedAt = at;
            goto stopped;
          }
          pc = at + 4 * VM_BranchOffset(word);
          break;
        case kOpBt:
        case kOpBf: {
          if (CountBranch(c)) [[unlikely]] {
            c->typedAt = at;
            goto stopped;
          }
          const int32_t v = VM_Read<int32_t>(sp);
          sp += 4;
          if ((v != 0) == (handler == kOpBt)) pc = at + 4 * VM_BranchOffset(word);
          break;
        }
        case kOpPush:
          // Constants of 8 and 4 bytes.
          if ((word >> 24) == 0xC0) {
            const uint32_t type = VM_FirstType(word);
            if (type == kVMDouble || type == kVMInt64) {
              sp -= 8;
              std::memcpy(sp, operand, 8);
              break;
            }
            if (type == kVMInt32 || type == kVMBool || type == kVMFloat) {
              sp -= 4;
              std::memcpy(sp, operand, 4);
              break;
            }
          }
          goto slow;
        case kOpPushLocal:
          if (FastPushLocal(operand, sp, c)) break;
          goto slow;
        case kOpPop:
          if ((word & 0x40000000u) && FastPopLocal(word, operand, sp, c)) break;
          goto slow;
        case kOpAdd:
        case kOpSub:
        case kOpMul:
        case kOpDiv:
          if (FastRealOperator(word, sp)) break;
          goto slow;
        case kOpSet:
          if (FastRealCompare(word, sp)) break;
          goto slow;
        case kOpConv:
          if (FastConv(word, sp)) break;
          goto slow;
        default:
          goto slow;
      }
      if (sp < limit) [[unlikely]] {
        c->pc = pc;
        c->typedAt = pc;  // should the block not grow: the stack is as the next instruction finds it
        sp = VM_GrowStack(sp, c);
        c->typedAt = -1;
        limit = c->stack + kGrowMargin;
        if (c->stopped) break;
      }
      continue;
    slow:
      c->pc = pc;
      c->currentOffset = at;
      const bool goesOn = AfterSlow(c, sp, at, [&](uint8_t* s) { return ExecuteInstruction(word, s, operand, c); });
      pc = c->pc;
      code = c->code;
      size = c->codeSize;
      limit = c->stack + kGrowMargin;
      if (!goesOn) break;
    }
    c->pc = pc;
  stopped:
    if (EndOfFrame(c, sp)) return true;
  }
}

// The run loop of the other runs, over the decoded form: each entry jumps to the next one's
// handler. Anything it does not expect (a position off the form) goes on in RunRaw; false then.
bool RunDecoded(VMContext* c, uint8_t*& stackPointer) {
  // In a register for the loop; handed back at every way out.
  uint8_t* sp = stackPointer;
#define HOLDOUT_SET_LABELS(T) &&set_##T##_1, &&set_##T##_2, &&set_##T##_3, &&set_##T##_4, &&set_##T##_5, &&set_##T##_6,
#define HOLDOUT_ARITH_LABELS(W) &&arith_##W##_0_0, &&arith_##W##_0_1, &&arith_##W##_1_0, &&arith_##W##_1_1,
  static const void* const kLabels[kVMDKinds] = {
      &&generic, &&end, &&pushI, &&push8, &&push4, &&pushLocal, &&popLocalV, &&popLocalD, &&b, &&bt, &&bf,
      &&convVI, &&convVD, &&convDV, &&convIV, &&pushArgument, &&call, &&callScript, &&ret, &&handler,
      &&pushString, &&pushStringValue, &&pushLocalIndex, &&pushElementAtLocal, &&pushLocalElement, &&popLocalElement,
      HOLDOUT_SET_LABELS(0_0) HOLDOUT_SET_LABELS(0_1) HOLDOUT_SET_LABELS(1_0) HOLDOUT_SET_LABELS(1_1)
      HOLDOUT_ARITH_LABELS(0) HOLDOUT_ARITH_LABELS(1) HOLDOUT_ARITH_LABELS(2) HOLDOUT_ARITH_LABELS(3)
      &&compareBt_1, &&compareBt_2, &&compareBt_3, &&compareBt_4, &&compareBt_5, &&compareBt_6,
      &&compareBf_1, &&compareBf_2, &&compareBf_3, &&compareBf_4, &&compareBf_5, &&compareBf_6,
      &&operator_0, &&operator_1, &&operator_2, &&operator_3,
      &&update_0, &&update_1, &&update_2, &&update_3,
      &&argumentCompareBt_1, &&argumentCompareBt_2, &&argumentCompareBt_3, &&argumentCompareBt_4,
      &&argumentCompareBt_5, &&argumentCompareBt_6,
      &&argumentCompareBf_1, &&argumentCompareBf_2, &&argumentCompareBf_3, &&argumentCompareBf_4,
      &&argumentCompareBf_5, &&argumentCompareBf_6,
      &&argumentOperator_0, &&argumentOperator_1, &&argumentOperator_2, &&argumentOperator_3,
      &&argumentUpdate_0, &&argumentUpdate_1, &&argumentUpdate_2, &&argumentUpdate_3,
      &&operatorStore_0, &&operatorStore_1, &&operatorStore_2, &&operatorStore_3,
      &&storeLocalAtLocal,
      &&elementOperatorStore_0, &&elementOperatorStore_1, &&elementOperatorStore_2, &&elementOperatorStore_3,
      &&retValue,
  };
  static_assert(kVMDPushArgument == 15 && kVMDSet == 26 && kVMDKinds == 26 + 24 + 16 + 44 + 5 + 1);
#undef HOLDOUT_SET_LABELS
#undef HOLDOUT_ARITH_LABELS
  const VMOp* ops;
  const VMOp* op;
  ServiceSlot<WorldServices>& worldSlot = WorldServiceSlot();
  const uint8_t* codeBefore = nullptr;
  bool goesOn = true;
  int32_t pc, size;
  uint8_t* limit;
  // The locals, read again after anything that may have changed them.
  Value* slots;
  uint32_t slotCount;
#define HOLDOUT_LOAD_LOCALS()                                                  \
  do {                                                                         \
    QXObjectBase* locals = c->locals;                                          \
    slots = locals ? locals->slots : nullptr;                                  \
    slotCount = locals && locals->slots ? uint32_t(locals->slot_count) : 0;    \
  } while (0)
#define HOLDOUT_DISPATCH_AT(OFFSET)                                   \
  do {                                                                \
    pc = (OFFSET);                                                    \
    /* every offset here is on a word: entry pc / 4, 32 bytes each */ \
    op = reinterpret_cast<const VMOp*>(reinterpret_cast<const char*>(ops) + size_t(uint32_t(pc)) * 8); \
    goto* kLabels[op->kind];                                          \
  } while (0)
  // A position from outside the form (a branch, a handler): one the form does not cover goes raw.
#define HOLDOUT_JUMP(OFFSET)                                          \
  do {                                                                \
    pc = (OFFSET);                                                    \
    if ((pc & 3) || uint32_t(pc) > uint32_t(size)) goto offForm;      \
    HOLDOUT_DISPATCH_AT(pc);                                          \
  } while (0)
#define HOLDOUT_NEXT() HOLDOUT_DISPATCH_AT(op->next)
#define HOLDOUT_NEXT_GROWN()                                          \
  do {                                                                \
    pc = op->next;                                                    \
    goto grown;                                                       \
  } while (0)
  // A branch counted: the messages pumped now and then (which may change anything), the budget.
#define HOLDOUT_COUNT_BRANCH(TYPED_AT, ON_STOP)                       \
  if ((++VMBranchCounter & 0xfff) == 0 || VMBranchBudget >= 0) [[unlikely]] { \
    if ((VMBranchCounter & 0xfff) == 0) {                             \
      WorldService().ProcessMessages();                               \
      HOLDOUT_LOAD_LOCALS();                                          \
    }                                                                 \
    if (VMBranchBudget >= 0 && VMBranchBudget-- == 0) {               \
      Stop(c);                                                        \
      ON_STOP;                                                        \
      c->typedAt = (TYPED_AT);                                        \
      goto stopped;                                                   \
    }                                                                 \
  }

enter:
  ops = c->ops;
  size = c->codeSize;
  limit = c->stack + kGrowMargin;
  VMCurrentContext = c;
  HOLDOUT_LOAD_LOCALS();
  pc = c->pc;
  if (!ops) goto offForm;
  HOLDOUT_JUMP(pc);

pushI:
  sp -= 4;
  VM_Write<int32_t>(sp, op->a);
  HOLDOUT_NEXT_GROWN();
push8:
  sp -= 8;
  std::memcpy(sp, op->k.bytes, 8);
  HOLDOUT_NEXT_GROWN();
push4:
  sp -= 4;
  std::memcpy(sp, op->k.bytes, 4);
  HOLDOUT_NEXT_GROWN();
pushLocal:
  if (uint32_t(op->a) < slotCount) {
    const Value* slot = &slots[op->a];
    if (slot->kind == kRealKindWord) {
      sp -= 16;
      std::memcpy(sp, slot, 16);
      HOLDOUT_NEXT_GROWN();
    }
    if (slot->kind == uint32_t(ValueKind::String)) {
      // A counted copy, as every read of a local makes it.
      if (slot->str) ++slot->str->refCount;
      sp -= 16;
      std::memcpy(sp, slot, 16);
      HOLDOUT_NEXT_GROWN();
    }
  }
  goto generic;
pushString:
pushStringValue: {
  // A new string of the table: as a handle, or at once as the Value conv.s.v makes of it.
  bool inRange = false;
  RefString* text = VM_GameString(uint32_t(op->a), &inRange);
  if (!inRange) goto generic;
  if (op->kind == kVMDPushString) {
    sp -= 4;
    VM_Write(sp, VM_StringHandle(text));
    HOLDOUT_NEXT_GROWN();
  }
  Value v = Value::MakeUndefined();
  v.i64 = 0;
  v.str = text;
  v.kind = uint32_t(ValueKind::String);
  sp -= 16;
  VM_Write(sp, v);
  pc = op->sequenceEnd;
  goto grown;
}
pushLocalIndex:
  if (uint32_t(op->a) < slotCount && slots[op->a].kind == kRealKindWord) {
    sp -= 4;
    VM_Write<int32_t>(sp, LocalIndex(slots[op->a].real));
    pc = op->sequenceEnd;
    goto grown;
  }
  goto* kLabels[op->plain];
pushElementAtLocal:
  // A real element of a local array at a local index, as the three instructions read it.
  if (uint32_t(op->a) < slotCount && slots[op->a].kind == kRealKindWord && uint32_t(op->b) < slotCount) {
    if (const Value* element = RealElement(&slots[op->b], LocalIndex(slots[op->a].real))) {
      ArrayIndexError.failed = 0;
      sp -= 16;
      std::memcpy(sp, element, 16);
      pc = op->sequenceEnd;
      goto grown;
    }
  }
  goto* kLabels[op->plain];
#define HOLDOUT_OPERATOR_STORE(WHICH)                                                                       \
  operatorStore_##WHICH : if (WHICH == 0 && VM_Read<uint32_t>(sp + 12) == uint32_t(ValueKind::String) &&        \
                              VM_Read<uint32_t>(sp + 28) == uint32_t(ValueKind::String) &&                   \
                              uint32_t(op->a) < slotCount && AppendToLocal(sp, &slots[op->a])) {             \
    ArrayIndexError.failed = 0;                                                                              \
    sp += 32;                                                                                                \
    HOLDOUT_DISPATCH_AT(op->sequenceEnd);                                                                    \
  }                                                                                                          \
  if (VM_Read<uint32_t>(sp + 12) == kRealKindWord &&                                 \
                              VM_Read<uint32_t>(sp + 28) == kRealKindWord && uint32_t(op->a) < slotCount &&  \
                              (!slots[op->a].NeedsRelease() || slots[op->a].kind == kRealKindWord)) {        \
    StoreReal(&slots[op->a], RealOperator<WHICH>(VM_Read<double>(sp + 16), VM_Read<double>(sp)));            \
    sp += 32;                                                                                                \
    HOLDOUT_DISPATCH_AT(op->sequenceEnd);                                                                    \
  }                                                                                                          \
  goto* kLabels[op->plain];
  HOLDOUT_OPERATOR_STORE(0)
  HOLDOUT_OPERATOR_STORE(1)
  HOLDOUT_OPERATOR_STORE(2)
  HOLDOUT_OPERATOR_STORE(3)
#undef HOLDOUT_OPERATOR_STORE
pushLocalElement:
  if (uint32_t(op->a) < slotCount) {
    if (const Value* element = RealElement(&slots[op->a], VM_Read<int32_t>(sp))) {
      ArrayIndexError.failed = 0;
      sp -= 12;
      std::memcpy(sp, element, 16);
      HOLDOUT_NEXT_GROWN();
    }
  }
  goto generic;
popLocalElement:
  if (uint32_t(op->a) < slotCount && VM_Read<uint32_t>(sp + 16) == kRealKindWord &&
      StoreRealElement(&slots[op->a], VM_Read<int32_t>(sp), VM_Read<Value>(sp + 4))) {
    sp += 20;
    HOLDOUT_NEXT();
  }
  goto generic;
storeLocalAtLocal:
  if (uint32_t(op->k.slots[1]) < slotCount && slots[op->a].kind == kRealKindWord && slots[op->b].kind == kRealKindWord &&
      StoreRealElement(&slots[op->x], LocalIndex(slots[op->b].real), slots[op->a]))
    HOLDOUT_DISPATCH_AT(op->sequenceEnd);
  goto* kLabels[op->plain];
#define HOLDOUT_ELEMENT_OPERATOR_STORE(WHICH)                                                               \
  elementOperatorStore_##WHICH : if (uint32_t(op->k.slots[1]) < slotCount && slots[op->a].kind == kRealKindWord && \
                                     slots[op->b].kind == kRealKindWord) {                                   \
    const Value* element = RealElement(&slots[op->x], LocalIndex(slots[op->b].real));                        \
    Value* to = &slots[op->k.slots[0]];                                                                      \
    if (element && (!to->NeedsRelease() || to->kind == kRealKindWord)) {                                     \
      ArrayIndexError.failed = 0;                                                                            \
      StoreReal(to, RealOperator<WHICH>(slots[op->a].real, element->real));                                  \
      HOLDOUT_DISPATCH_AT(op->sequenceEnd);                                                                  \
    }                                                                                                        \
  }                                                                                                          \
  goto* kLabels[op->plain];
  HOLDOUT_ELEMENT_OPERATOR_STORE(0)
  HOLDOUT_ELEMENT_OPERATOR_STORE(1)
  HOLDOUT_ELEMENT_OPERATOR_STORE(2)
  HOLDOUT_ELEMENT_OPERATOR_STORE(3)
#undef HOLDOUT_ELEMENT_OPERATOR_STORE
popLocalV:
  if (uint32_t(op->a) < slotCount) {
    const uint32_t kind = VM_Read<uint32_t>(sp + 12);
    Value* slot = &slots[op->a];
    if (kind == kRealKindWord && (!slot->NeedsRelease() || slot->kind == kRealKindWord)) {
      std::memcpy(static_cast<void*>(slot), sp, 16);
      sp += 16;
      HOLDOUT_NEXT();
    }
    // The full store of a real or a string over anything but an array or a pointer (whose
    // release looks at where they are held): the value moves in, what the slot held goes.
    const ValueKind held = slot->Kind();
    if ((kind == kRealKindWord || kind == uint32_t(ValueKind::String)) && held != ValueKind::Array &&
        held != ValueKind::Pointer) {
      Value old = *slot;
      std::memcpy(static_cast<void*>(slot), sp, 16);
      sp += 16;
      ArrayIndexError.failed = 0;
      if (old.Is(ValueKind::String)) Value_Free(&old);
      HOLDOUT_NEXT();
    }
  }
  goto generic;
popLocalD:
  if (uint32_t(op->a) < slotCount) {
    Value* slot = &slots[op->a];
    if (!slot->NeedsRelease() || slot->kind == kRealKindWord) {
      StoreReal(slot, VM_Read<double>(sp));
      sp += 8;
      HOLDOUT_NEXT();
    }
  }
  goto generic;
b:
  HOLDOUT_COUNT_BRANCH(pc, (void)0)
  HOLDOUT_DISPATCH_AT(op->a);
bt:
bf: {
  HOLDOUT_COUNT_BRANCH(pc, (void)0)
  const int32_t v = VM_Read<int32_t>(sp);
  sp += 4;
  if ((v != 0) == (op->kind == kVMDBt)) HOLDOUT_DISPATCH_AT(op->a);
  HOLDOUT_NEXT();
}
convVI:
  if (VM_Read<uint32_t>(sp + 12) == kRealKindWord) {
    const double d = VM_Read<double>(sp);
    const int32_t i = !(d > -2147483649.0 && d < 2147483648.0) ? INT32_MIN : int32_t(d);
    sp += 12;
    VM_Write(sp, i);
    HOLDOUT_NEXT();
  }
  goto generic;
convVD:
  if (VM_Read<uint32_t>(sp + 12) == kRealKindWord) {
    const double d = VM_Read<double>(sp);
    sp += 8;
    VM_Write(sp, d);
    HOLDOUT_NEXT();
  }
  goto generic;
convDV: {
  const double d = VM_Read<double>(sp);
  sp -= 8;
  StoreReal(sp, d);
  HOLDOUT_NEXT_GROWN();
}
convIV: {
  const int32_t i = VM_Read<int32_t>(sp);
  sp -= 12;
  StoreReal(sp, i);
  HOLDOUT_NEXT_GROWN();
}
#define HOLDOUT_SET(RIGHT_VALUE, LEFT_VALUE, MODE)                                                          \
  set_##RIGHT_VALUE##_##LEFT_VALUE##_##MODE : {                                                             \
    constexpr int32_t rightSize = RIGHT_VALUE ? 16 : 8, leftSize = LEFT_VALUE ? 16 : 8;                     \
    if (RIGHT_VALUE && VM_Read<uint32_t>(sp + 12) != kRealKindWord) goto generic;                           \
    if (LEFT_VALUE && VM_Read<uint32_t>(sp + rightSize + 12) != kRealKindWord) goto generic;                \
    const bool r = RealComparison<MODE>(VM_Read<double>(sp + rightSize), VM_Read<double>(sp));              \
    sp += rightSize + leftSize - 4;                                                                         \
    VM_Write<int32_t>(sp, r);                                                                               \
    HOLDOUT_NEXT();                                                                                         \
  }
#define HOLDOUT_SET6(R, L) \
  HOLDOUT_SET(R, L, 1)     \
  HOLDOUT_SET(R, L, 2)     \
  HOLDOUT_SET(R, L, 3)     \
  HOLDOUT_SET(R, L, 4)     \
  HOLDOUT_SET(R, L, 5)     \
  HOLDOUT_SET(R, L, 6)
  HOLDOUT_SET6(0, 0)
  HOLDOUT_SET6(0, 1)
  HOLDOUT_SET6(1, 0)
  HOLDOUT_SET6(1, 1)
#undef HOLDOUT_SET6
#undef HOLDOUT_SET
#define HOLDOUT_ARITH(WHICH, RIGHT_VALUE, LEFT_VALUE)                                                       \
  arith_##WHICH##_##RIGHT_VALUE##_##LEFT_VALUE : {                                                          \
    constexpr int32_t rightSize = RIGHT_VALUE ? 16 : 8, leftSize = LEFT_VALUE ? 16 : 8;                     \
    if ((RIGHT_VALUE && VM_Read<uint32_t>(sp + 12) != kRealKindWord) ||                                     \
        (LEFT_VALUE && VM_Read<uint32_t>(sp + rightSize + 12) != kRealKindWord)) [[unlikely]] {             \
      if constexpr (WHICH == 0 && RIGHT_VALUE && LEFT_VALUE) {                                              \
        if (VM_Read<uint32_t>(sp + 12) == uint32_t(ValueKind::String) &&                                    \
            VM_Read<uint32_t>(sp + 28) == uint32_t(ValueKind::String)) {                                    \
          StringSum(sp);                                                                                    \
          sp += 16;                                                                                         \
          HOLDOUT_NEXT();                                                                                   \
        }                                                                                                   \
      }                                                                                                     \
      goto generic;                                                                                         \
    }                                                                                                       \
    const double r = RealOperator<WHICH>(VM_Read<double>(sp + rightSize), VM_Read<double>(sp));             \
    if (RIGHT_VALUE || LEFT_VALUE) {                                                                        \
      sp += rightSize + leftSize - 16;                                                                      \
      StoreReal(sp, r);                                                                                     \
    } else {                                                                                                \
      sp += 8;                                                                                              \
      VM_Write(sp, r);                                                                                      \
    }                                                                                                       \
    HOLDOUT_NEXT();                                                                                         \
  }
#define HOLDOUT_ARITH4(W) HOLDOUT_ARITH(W, 0, 0) HOLDOUT_ARITH(W, 0, 1) HOLDOUT_ARITH(W, 1, 0) HOLDOUT_ARITH(W, 1, 1)
  HOLDOUT_ARITH4(0)
  HOLDOUT_ARITH4(1)
  HOLDOUT_ARITH4(2)
  HOLDOUT_ARITH4(3)
#undef HOLDOUT_ARITH4
#undef HOLDOUT_ARITH
  // The real a sequence starts from: a local's or an argument's, null when it holds another kind.
#define HOLDOUT_LOCAL_SOURCE \
  (uint32_t(op->a) < slotCount && slots[op->a].kind == kRealKindWord ? &slots[op->a] : nullptr)
#define HOLDOUT_ARGUMENT_SOURCE                                                                            \
  (uint32_t(op->a) < uint32_t(CurrentArguments.count) && CurrentArguments.values &&                        \
           CurrentArguments.values[op->a].kind == kRealKindWord                                            \
       ? &CurrentArguments.values[op->a]                                                                    \
       : nullptr)
  // A sequence whose operands are not what it takes runs its first instruction alone (by that
  // instruction's own handler) and goes on from there.
#define HOLDOUT_COMPARE(NAME, SOURCE, TAKEN_WHEN, MODE)                                                     \
  NAME##_##MODE : if (const Value* source = SOURCE) {                                                       \
    const bool r = RealComparison<MODE>(source->real, op->k.real);                                          \
    HOLDOUT_COUNT_BRANCH(op->x, (sp -= 4, VM_Write<int32_t>(sp, r)))                                        \
    if (r == TAKEN_WHEN) HOLDOUT_DISPATCH_AT(op->b);                                                        \
    HOLDOUT_DISPATCH_AT(op->sequenceEnd);                                                                   \
  }                                                                                                         \
  goto* kLabels[op->plain];
#define HOLDOUT_COMPARE6(NAME, SOURCE, TAKEN_WHEN)                                                           \
  HOLDOUT_COMPARE(NAME, SOURCE, TAKEN_WHEN, 1) HOLDOUT_COMPARE(NAME, SOURCE, TAKEN_WHEN, 2)                  \
  HOLDOUT_COMPARE(NAME, SOURCE, TAKEN_WHEN, 3) HOLDOUT_COMPARE(NAME, SOURCE, TAKEN_WHEN, 4)                  \
  HOLDOUT_COMPARE(NAME, SOURCE, TAKEN_WHEN, 5) HOLDOUT_COMPARE(NAME, SOURCE, TAKEN_WHEN, 6)
  HOLDOUT_COMPARE6(compareBt, HOLDOUT_LOCAL_SOURCE, true)
  HOLDOUT_COMPARE6(compareBf, HOLDOUT_LOCAL_SOURCE, false)
  HOLDOUT_COMPARE6(argumentCompareBt, HOLDOUT_ARGUMENT_SOURCE, true)
  HOLDOUT_COMPARE6(argumentCompareBf, HOLDOUT_ARGUMENT_SOURCE, false)
#undef HOLDOUT_COMPARE6
#undef HOLDOUT_COMPARE
#define HOLDOUT_OPERATOR(OPERATOR_NAME, UPDATE_NAME, SOURCE, WHICH, CALL_AFTER)                                          \
  OPERATOR_NAME##_##WHICH : if (const Value* source = SOURCE) {                                             \
    sp -= 16;                                                                                               \
    StoreReal(sp, RealOperator<WHICH>(source->real, op->k.real));                                           \
    pc = op->sequenceEnd;                                                                                   \
    /* straight to a script call after it, which checks the room it needs */                               \
    if (CALL_AFTER && (op->then & kVMDThenSequenceCall)) {                                                  \
      op = reinterpret_cast<const VMOp*>(reinterpret_cast<const char*>(ops) + size_t(uint32_t(pc)) * 8);    \
      /* the real just pushed is the call's only argument */                                               \
      if (op->b == 1) goto callScriptPlain;                                                                 \
      goto callScript;                                                                                      \
    }                                                                                                       \
    goto grown;                                                                                             \
  }                                                                                                         \
  goto* kLabels[op->plain];                                                                                             \
  UPDATE_NAME##_##WHICH : if (const Value* source = SOURCE) {                                               \
    if (uint32_t(op->b) < slotCount && (!slots[op->b].NeedsRelease() || slots[op->b].kind == kRealKindWord)) { \
      StoreReal(&slots[op->b], RealOperator<WHICH>(source->real, op->k.real));                              \
      HOLDOUT_DISPATCH_AT(op->sequenceEnd);                                                                 \
    }                                                                                                       \
  }                                                                                                         \
  goto* kLabels[op->plain];
#define HOLDOUT_OPERATOR4(OPERATOR_NAME, UPDATE_NAME, SOURCE, CALL_AFTER)                                    \
  HOLDOUT_OPERATOR(OPERATOR_NAME, UPDATE_NAME, SOURCE, 0, CALL_AFTER)                                       \
  HOLDOUT_OPERATOR(OPERATOR_NAME, UPDATE_NAME, SOURCE, 1, CALL_AFTER)                                       \
  HOLDOUT_OPERATOR(OPERATOR_NAME, UPDATE_NAME, SOURCE, 2, CALL_AFTER)                                       \
  HOLDOUT_OPERATOR(OPERATOR_NAME, UPDATE_NAME, SOURCE, 3, CALL_AFTER)
  // (An argument with an operator is the usual argument of a call.)
  HOLDOUT_OPERATOR4(operator, update, HOLDOUT_LOCAL_SOURCE, false)
  HOLDOUT_OPERATOR4(argumentOperator, argumentUpdate, HOLDOUT_ARGUMENT_SOURCE, true)
#undef HOLDOUT_OPERATOR4
#undef HOLDOUT_OPERATOR
pushArgument:
  if (const Value* source = HOLDOUT_ARGUMENT_SOURCE) {
    sp -= 16;
    std::memcpy(sp, source, 16);
    // Straight to a ret after it, which takes the value off again (16 bytes fit in the margin).
    if (op->then & kVMDThenRet) {
      pc = op->next;
      op = reinterpret_cast<const VMOp*>(reinterpret_cast<const char*>(ops) + size_t(uint32_t(pc)) * 8);
      goto retValue;
    }
    HOLDOUT_NEXT_GROWN();
  }
  goto generic;
#undef HOLDOUT_ARGUMENT_SOURCE
#undef HOLDOUT_LOCAL_SOURCE

grown:
  // After a push: the block grows when sp came near its start.
  if (sp < limit) [[unlikely]] {
    c->pc = pc;
    c->typedAt = pc;  // should the block not grow: the stack is as the next instruction finds it
    sp = VM_GrowStack(sp, c);
    c->typedAt = -1;
    limit = c->stack + kGrowMargin;
    if (c->stopped) goto end;
  }
  HOLDOUT_DISPATCH_AT(pc);

generic: {
  // The instruction from its word, as the raw loop runs it.
  const int32_t at = pc;
  const uint8_t* code = c->code;
  const uint32_t word = VM_Read<uint32_t>(code + at);
  const uint8_t* operand = code + at + 4;
  int32_t next = at + 4;
  if (word & 0x40000000u) next += VM_OperandSize(VM_FirstType(word));
  const uint32_t handler = VM_Handler(word);
  if (handler == kOpPushI) {
    sp -= 4;
    VM_Write<int32_t>(sp, VM_Field(word));
    pc = next;
    if ((pc & 3) || uint32_t(pc) > uint32_t(size)) goto offForm;
    goto grown;
  }
  if (handler == kOpB || handler == kOpBt || handler == kOpBf) {
    HOLDOUT_COUNT_BRANCH(at, (void)0)
    bool taken = handler == kOpB;
    if (!taken) {
      taken = (VM_Read<int32_t>(sp) != 0) == (handler == kOpBt);
      sp += 4;
    }
    HOLDOUT_JUMP(taken ? at + 4 * VM_BranchOffset(word) : next);
  }
  c->pc = next;
  c->currentOffset = at;
  codeBefore = code;
  goesOn = AfterSlow(c, sp, at, [c, word, operand](uint8_t* s) { return ExecuteInstruction(word, s, operand, c); });
  goto afterHandler;
}
call: {
  const int32_t at = pc;
  const uint8_t* code = c->code;
  const uint32_t word = VM_Read<uint32_t>(code + at);
  c->pc = op->next;
  c->currentOffset = at;
  codeBefore = code;
  const uint8_t* operand = code + at + 4;
  goesOn = AfterSlow(c, sp, at, [c, word, operand](uint8_t* s) { return VM_DoCall(word, s, operand, c); });
  goto afterHandler;
}
handler: {
  const int32_t at = pc;
  const uint8_t* code = c->code;
  c->pc = op->next;
  c->currentOffset = at;
  codeBefore = code;
  const VMHandler run = op->k.handler;
  const uint32_t word = uint32_t(op->x);
  const uint8_t* operand = code + at + 4;
  goesOn = AfterSlow(c, sp, at, [c, run, word, operand](uint8_t* s) { return run(word, s, operand, c); });
  goto afterHandler;
}
  // The usual script call in line: a script with bytecode, no trace line or profiler section, room
  // for the frame. Anything else takes the call's handler. PLAIN: kFramePlainArguments when the
  // arguments are known to be reals.
#define HOLDOUT_CALL_SCRIPT(PLAIN)                                                                          \
  if (VMTraceFlag || g_profilerActive || c->depth >= kVMMaxCallDepth ||                                     \
      sp - c->stack < kInLineFrameRoom + kGrowMargin) [[unlikely]]                                          \
    goto callScriptByHandler;                                                                               \
  {                                                                                                         \
    /* (every form the loop runs is VM_DecodeBuffer's, which gives each script call its site) */           \
    VMCallSite* site = op->k.call;                                                                          \
    if (site->scriptEpoch != VMScriptEpoch || site->world != &worldSlot.Get() ||                            \
        site->callee->bytecode.get() != site->buffer) [[unlikely]] {                                        \
      if (!FindCallee(site, op->a, &worldSlot.Get())) goto callScriptByHandler;                            \
    }                                                                                                       \
    sp = EnterScriptInLine(c, site, op->b, op->next, sp, PLAIN);                                            \
    c->currentOffset = pc;                                                                                  \
    ops = site->ops;                                                                                        \
    size = site->buffer->size;                                                                              \
    HOLDOUT_LOAD_LOCALS();                                                                                  \
    HOLDOUT_DISPATCH_AT(0);                                                                                 \
  }
callScriptPlain:
  HOLDOUT_CALL_SCRIPT(kFramePlainArguments)
callScript: {
  HOLDOUT_CALL_SCRIPT(0)
#undef HOLDOUT_CALL_SCRIPT
callScriptByHandler:
  // What the call's handler does for a script, without its choice of what is called.
  const int32_t at = pc;
  c->pc = op->next;
  c->currentOffset = at;
  codeBefore = c->code;
  const int32_t script = op->a, argc = op->b;
  goesOn = AfterSlow(c, sp, at,
                     [c, script, argc](uint8_t* s) { return CallScript(script, argc, s, c, nullptr, nullptr); });
  goto afterHandler;
}
retValue: {
  // The usual return in line: a Value from an otherwise empty stack to a bytecode caller.
  if (sp + 16 == c->framePointer && !ScriptTryHooksLive) [[likely]] {
    // A frame the in-line call made: a bytecode caller, no profiler section.
    if (reinterpret_cast<const VMFrame*>(c->framePointer)->inLine & kFrameInLine) [[likely]] {
      QXObjectBase* locals;
      const bool sameForm = LeaveScriptInLine(c, &sp, &ops, &size, &pc, &locals);
      if (!ops) goto offForm;
      slots = locals ? locals->slots : nullptr;
      slotCount = locals && locals->slots ? uint32_t(locals->slot_count) : 0;
      // The pc past the call is an entry of the form the call was made from.
      if (sameForm) [[likely]]
        HOLDOUT_DISPATCH_AT(pc);
      HOLDOUT_JUMP(pc);
    }
  }
}
ret: {
  // Any other return, by its handler.
  const int32_t at = pc;
  const uint8_t* code = c->code;
  const uint32_t word = VM_Read<uint32_t>(code + at);
  c->pc = op->next;
  c->currentOffset = at;
  codeBefore = code;
  goesOn = AfterSlow(c, sp, at, [c, word](uint8_t* s) { return DoRet(word, s, c); });
  goto afterHandler;
}
afterHandler:
  if (!goesOn) {
    pc = c->pc;
    goto end;
  }
  if (VMBreakpointsApplied) [[unlikely]] {
    stackPointer = sp;
    return false;  // breakpoint words the instruction put into the code: the rest goes raw
  }
  if (c->code != codeBefore || c->ops != ops) goto enter;
  limit = c->stack + kGrowMargin;
  HOLDOUT_LOAD_LOCALS();
  HOLDOUT_JUMP(c->pc);

end:
  c->pc = pc;
stopped:
  {
    // Through memory here only, so that sp stays in a register everywhere else.
    stackPointer = sp;
    const bool over = EndOfFrame(c, stackPointer);
    sp = stackPointer;
    if (over) return true;
  }
  goto enter;

offForm:
  c->pc = pc;
  stackPointer = sp;
  return false;
#undef HOLDOUT_COUNT_BRANCH
#undef HOLDOUT_LOAD_LOCALS
#undef HOLDOUT_NEXT_GROWN
#undef HOLDOUT_NEXT
#undef HOLDOUT_JUMP
#undef HOLDOUT_DISPATCH_AT
}

void RunLoop(VMContext* c, Value* result, bool releaseLocals) {
  uint8_t* sp = c->framePointer;
  const int32_t startCount = CurrentArguments.count;
  if (DebuggerState.attached || VMBreakpointsApplied || !RunDecoded(c, sp)) RunRaw(c, sp);
  CurrentArguments.count = startCount;
  if (c->resultReady && !c->stopped) {
    Value v = VM_Read<Value>(sp);
    if (result) {
      if (result->NeedsRelease()) Value_Free(result);
      std::memcpy(static_cast<void*>(result), &v, sizeof(Value));
    } else if (v.NeedsRelease()) {
      Value_Free(&v);
    }
  }
  WithBlock_FreeOwnedBy(c);
  MemoryManager::Free(c->stack);
  c->stack = nullptr;
  if (releaseLocals && !c->localsBorrowed) {
    VM_FreeLocals(c->locals);
    c->locals = nullptr;
  }
}

}  // namespace

void VM_Run(VMContext* c, Value* result, bool releaseLocals) { RunLoop(c, result, releaseLocals); }

void VM_Execute(CCode* code, CInstance* self, CInstance* other, Value* result, QXObjectBase* locals, int argc,
                Value* args, int flags, void* argumentsObject) {
  if (!code) return;
  if (VMTraceFlag) OutputConsole.Output("script = %s\n", code->name ? code->name : "");
  if (VMCodeDumpFlag) VM_DumpCode(code->name, code->bytecode.get(), &RunnerConsole);
  if (argc < 0 || !args) argc = 0;
  VMContext c{};
  // Arguments at the top of the block, its last 16 bytes left free; the root frame below them.
  const int64_t needed = 16 + 16 * int64_t(argc) + int64_t(sizeof(VMFrame)) + kGrowMargin;
  int64_t size = kVMStackStep;
  while (size < needed) size += kVMStackStep;
  if (size > kVMMaxStackBytes || g_vm.nestedRuns >= kVMMaxNestedRuns) {
    c.codeObject = code;
    c.typedAt = -1;
    VM_StackOverflow(&c);
    return;
  }
  c.typedAt = -1;
  c.stackSize = int32_t(size);
  c.stack = static_cast<uint8_t*>(MEM_ALLOC(size_t(size), true));
  uint8_t* first = c.stack + size - 16 - 16 * argc;
  if (argc > 0) std::memcpy(first, args, 16 * size_t(argc));
  auto* root = reinterpret_cast<VMFrame*>(first - sizeof(VMFrame));
  std::memset(static_cast<void*>(root), 0, sizeof(VMFrame));
  root->savedFrameDistance = -1;
  root->argumentCount = argc;
  const ArgumentBlock savedArguments = CurrentArguments;
  CurrentArguments = ArgumentBlock{reinterpret_cast<Value*>(first), argc};
  c.self = self;
  c.other = other;
  EnterCode(&c, code);
  c.framePointer = reinterpret_cast<uint8_t*>(root);
  c.parent = VMCurrentContext;
  if (VMCurrentContext) VMCurrentContext->child = &c;
  VMCurrentContext = &c;
  if (locals) {
    c.locals = locals;
    c.localsBorrowed = 1;
    ++g_vm.borrowedRuns;
  } else {
    c.locals = NewLocals(LocalsFor(code));
    c.localsBorrowed = 0;
  }
  // The Arguments object of a runtime call: local slot 0.
  if (argumentsObject && ObjectRuntimeService().IsEnabled()) {
    if (Value* slot = c.locals->SlotForWrite(0)) {
      if (slot->NeedsRelease()) Value_Free(slot);
      *slot = Value{{.obj = static_cast<QXObjectBase*>(argumentsObject)}, 5, uint32_t(ValueKind::Object)};
    }
  }
  const bool pushScope = (flags & 1) && ObjectRuntimeService().IsEnabled();
  if (pushScope) Variable_PushScope(AsObject(self));
  ++g_vm.nestedRuns;
  VM_Run(&c, result, false);
  --g_vm.nestedRuns;
  if (pushScope) Variable_PopScope();
  ObjectRuntimeService().VM_ExecutionLeft(&c);
  if (c.parent) c.parent->child = nullptr;
  VMCurrentContext = c.parent;
  CurrentArguments = savedArguments;
  if (!c.localsBorrowed) VM_FreeLocals(c.locals);
}

void VM_RunCode(CInstance* self, CInstance* other, CCode* code, Value* result, int interpreterFlag) {
  // The argument block of the caller (Script_Perform sets one) becomes the code's arguments.
  VM_Execute(code, self, other, result, nullptr, CurrentArguments.count, CurrentArguments.values, interpreterFlag,
             nullptr);
}

const char* VM_CodeName(const VMContext* c) { return c->codeObject && c->codeObject->name ? c->codeObject->name : ""; }
const VMBuffer* VM_DebugTable(const VMContext* c) { return c->codeObject ? c->codeObject->lineTable.get() : nullptr; }
const char* VM_DebugSource(const VMContext* c) { return c->codeObject ? c->codeObject->source : nullptr; }

void VM_CreateWithSet() { g_vm.withSet = true; }
void VM_Init() {
  VMPollCounter = 0;
  VM_ForgetBreakpoints();
  VM_CreateWithSet();
}
void VM_FreeWithSet() {
  g_vm.withSet = false;
  g_vm.FreePool();
}

void VM_Install() {
  Code_SetBytecodeRunner(VM_RunCode);
  RuntimeError_SetInterpretedCodeQuery(InterpretedCode);
}

void VM_SetGameStrings(const VMGameStrings& strings) { g_vm.strings = strings; }
const VMGameStrings& VM_GameStrings() { return g_vm.strings; }
void VM_SetLocalVariableCount(int32_t count) {
  g_vm.localCount = std::max(count, 0);
  VM_ScriptsChanged();  // the count script calls found
}
int32_t VM_LocalVariableCount() { return g_vm.localCount; }

QXObjectBase* VM_NewLocals(int32_t count) { return TakeLocals(count); }

void VM_FreeLocals(QXObjectBase* locals) { GiveBackLocals(locals); }

uint32_t VM_StringHandle(RefString* string) {
  if (!string) return 0;
  if (!g_vm.freeHandles.empty()) {
    const uint32_t h = g_vm.freeHandles.back();
    g_vm.freeHandles.pop_back();
    g_vm.handles[h] = string;
    return h;
  }
  g_vm.handles.push_back(string);
  return uint32_t(g_vm.handles.size() - 1);
}

RefString* VM_StringTake(uint32_t handle) {
  if (handle == 0 || handle >= g_vm.handles.size()) return nullptr;
  RefString* s = g_vm.handles[handle];
  if (!s) return nullptr;
  g_vm.handles[handle] = nullptr;
  g_vm.freeHandles.push_back(handle);
  return s;
}

RefString* VM_StringPeek(uint32_t handle) { return handle < g_vm.handles.size() ? g_vm.handles[handle] : nullptr; }

size_t VM_StringHandlesInUse() { return g_vm.handles.size() - 1 - g_vm.freeHandles.size(); }

void VM_Reset() {
  VM_ScriptsChanged();
  g_vm = VMState{};
  VM_DebugReset();
  VMCurrentContext = nullptr;
  VMTraceFlag = false;
  VMBranchCounter = 0;
  VMBranchBudget = -1;
}
