// Push, pop and call instructions of the interpreter.
#include "engine/core/profiler.h"
#include "engine/core/vm_variables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/code.h"
#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_arguments.h"
#include "engine/core/script_object.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_access.h"
#include "engine/core/variable_list.h"
#include "engine/core/variable_names.h"
#include "engine/core/vm_debug.h"
#include "engine/core/vm_decode.h"
#include "engine/core/vm_operators.h"

namespace {

QXObjectBase* AsObject(CInstance* instance) {
  return instance ? WorldService().Instance_Variables(instance) : nullptr;
}

const char* VariableName(VMContext* c, int32_t scope, int32_t id) {
  const char* name = Code_Variable_GetName(VM_CodeName(c), scope, id);
  return name ? name : "<unknown variable>";
}

// A decoded variable reference. Targets -9 and -10 (with the script-object runtime) also take
// the object Value from the stack, and -10 the key Value under it.
struct Reference {
  int32_t id;
  int32_t target;
  int32_t index;
  Value object = Value::MakeUnset();
  Value key = Value::MakeUnset();
  bool members = false;
  bool inlineTarget = false;  // the load check has followed what the form takes only then
};

bool IsMemberTarget(int32_t target) { return target == -9 || target == -10; }
bool MembersOn(const Reference& r) { return r.members && ObjectRuntimeService().IsEnabled(); }

uint8_t* TakeMembers(uint8_t* sp, Reference* r) {
  if (!r->inlineTarget || !IsMemberTarget(r->target)) return sp;
  r->members = true;
  r->object = VM_Read<Value>(sp);
  sp += 16;
  if (r->target == -10) {
    r->key = VM_Read<Value>(sp);
    sp += 16;
  }
  return sp;
}

void ReleaseMembers(Reference* r) {
  if (!r->members) return;
  if (r->object.NeedsRelease()) Value_Free(&r->object);
  if (r->key.NeedsRelease()) Value_Free(&r->key);
  r->members = false;
}

// The message of a member form whose object is undefined or unset.
std::string Unresolved(VMContext* c, const Reference& r);

// Pops what the reference needs (index on top, the target under it).
uint8_t* Decode(uint32_t word, const uint8_t* operand, bool hasOperand, uint8_t* sp, Reference* r) {
  if (!hasOperand) {
    r->id = -1;
    r->index = kArrayWholeValue;
    r->target = VM_Field(word);
    r->inlineTarget = true;
    return sp;
  }
  const uint32_t ref = VM_Read<uint32_t>(operand);
  r->id = int32_t(ref & kVarIdMask);
  r->index = kArrayWholeValue;
  if (!(ref & kVarWholeValue)) {
    r->index = VM_Read<int32_t>(sp);
    sp += 4;
  }
  if (ref & kVarTargetInline) {
    r->target = VM_Field(word);
    r->inlineTarget = !(ref & kVarInstanceTarget);
  } else {
    r->target = VM_Read<int32_t>(sp);
    sp += 4;
  }
  if (ref & kVarInstanceTarget) r->target = int32_t(uint32_t(r->target) + uint32_t(kFirstInstanceId));
  return sp;
}

// A local slot of the running code; null (after the error) for one the locals do not have.
Value* LocalSlot(VMContext* c, int32_t id, bool report) {
  QXObjectBase* locals = c->locals;
  Value* slot = locals && id >= kVariableIdBase ? locals->Slot(id - kVariableIdBase) : nullptr;
  if (!slot && report) VM_Error(c, "local variable slot %d is out of range", id - kVariableIdBase);
  return slot;
}

// The chain of locals objects of target -12: the running code's, then each one's enclosing scope.
// Bounded, as a hostile link could close a loop.
constexpr int32_t kMostScopeLinks = 4096;
QXObjectBase* EnclosingScope(QXObjectBase* locals) {
  return locals ? static_cast<QXObjectBase*>(locals->runtime_link) : nullptr;
}

// Where a locals object holds a set value under id: its slot, else its named variable; null when
// it holds none.
Value* SetValueIn(QXObjectBase* locals, int32_t id) {
  Value* slot = id >= kVariableIdBase ? locals->Slot(id - kVariableIdBase) : nullptr;
  if (slot && !slot->Is(ValueKind::Unset)) return slot;
  if (locals->variables) {
    if (RVariable* e = locals->variables->Find(id); e && !e->value.Is(ValueKind::Unset)) return &e->value;
  }
  return nullptr;
}

// The first value of the chain set under id, with the locals object holding it.
Value* FirstSetInChain(VMContext* c, int32_t id, QXObjectBase** holder) {
  QXObjectBase* locals = c->locals;
  for (int32_t links = 0; locals && links <= kMostScopeLinks; ++links, locals = EnclosingScope(locals)) {
    if (Value* v = SetValueIn(locals, id)) {
      if (holder) *holder = locals;
      return v;
    }
  }
  return nullptr;
}

// Target -13: the arguments object (local slot 0) of the scope that bits 8-15 of the reference
// count links out to; null when there is no such scope or it holds no object.
const Value* ArgumentsOfScope(VMContext* c, int32_t id) {
  QXObjectBase* locals = c->locals;
  for (int32_t links = (id >> 8) & 0xff; locals && links > 0; --links) locals = EnclosingScope(locals);
  const Value* arguments = locals ? locals->Slot(0) : nullptr;
  return arguments && arguments->Is(ValueKind::Object) && ObjectRuntimeService().IsEnabled() ? arguments : nullptr;
}

void IndexError(VMContext* c, const char* what, const Reference& r, const char* name) {
  const ArrayIndexErrorRecord e = ArrayIndexError;
  ArrayIndexError.failed = 0;
  VM_Error(c, "%s :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", what, e.row,
           e.column, e.rowCount, e.rowLength, r.target, name, r.id, r.index);
}

bool ReadVariable(VMContext* c, const Reference& r, Value* out) {
  switch (r.target) {
    case kTargetSelf:
      return Variable_GetValue(AsObject(c->self), r.id, r.index, out);
    case kTargetOther:
      return Variable_GetValue(AsObject(c->other), r.id, r.index, out);
    case kTargetNoone:
      VariableNotFound = true;
      return false;
    case kTargetGlobal:
      return Variable_GetGlobal(r.id, r.index, out);
    case kTargetGlobalOrSelf:
      if (Variable_GetGlobalFlag(r.id) == 1) return Variable_GetGlobal(r.id, r.index, out);
      return Variable_GetValue(AsObject(c->self), r.id, r.index, out);
    case kTargetLocal: {
      QXObjectBase* locals = c->locals;
      if (!locals) return false;
      if (!locals->slots) return locals->variables && Variable_GetValue(locals, r.id, r.index, out);
      Value* slot = LocalSlot(c, r.id, true);
      return slot && Value_GetArrayElement(out, slot, r.index);
    }
    case -12: {
      // Nothing set along the chain leaves the destination unset.
      Value* found = FirstSetInChain(c, r.id, nullptr);
      return !found || Value_GetArrayElement(out, found, r.index);
    }
    case -13: {
      const Value* arguments = ArgumentsOfScope(c, r.id);
      if (!arguments) return false;
      const Value key = Value::MakeReal(r.id & 0xff);
      ObjectRuntimeService().VM_GetMember(arguments, &key, nullptr, -1, "", out);
      return true;
    }
    case -8: {
      Value* slot = LocalSlot(c, r.id, false);
      if (slot && Value_GetArrayElement(out, slot, r.index)) return true;
      return Variable_GetValue(AsObject(c->self), r.id, r.index, out);
    }
    case -11:
      return Variable_GetInScope(r.id, r.index, out);
    case -14:
      return true;
    default:
      break;
  }
  if (MembersOn(r)) {
    const char* name = r.target == -9 ? Code_Variable_GetName(VM_CodeName(c), -9, r.id) : nullptr;
    ObjectRuntimeService().VM_GetMember(&r.object, r.target == -10 ? &r.key : nullptr, name, r.id - kVariableIdBase,
                                        Unresolved(c, r).c_str(), out);
    return true;
  }
  if (r.target == kTargetAll || r.target >= 0) {
    VariableNotFound = false;
    const bool ok = Variable_GetValueOfTarget(r.target, r.id, r.index, out);
    if (!ok && VariableNotFound && !ArrayIndexError.failed)
      VM_Error(c, "Unable to find any instance for object index '%d' name '%s'", r.target,
               WorldService().Object_GetName(r.target));
    return ok;
  }
  // -9 and -10 need the script-object runtime's objects.
  VM_Error(c, "Variable %s.%s(%d, %d) cannot be resolved.", Variable_GetTargetObjectName(r.target),
           VariableName(c, r.target, r.id), r.id, r.index);
  return false;
}

bool WriteVariable(VMContext* c, const Reference& r, Value* value, bool* reported) {
  switch (r.target) {
    case kTargetSelf:
      return Variable_SetValue(AsObject(c->self), r.id, r.index, value);
    case kTargetOther:
      return Variable_SetValue(AsObject(c->other), r.id, r.index, value);
    case kTargetGlobal:
      Variable_SetGlobal(r.id, r.index, value);
      return true;
    case kTargetGlobalOrSelf:
      if (Variable_GetGlobalFlag(r.id) == 1) {
        Variable_SetGlobal(r.id, r.index, value);
        return true;
      }
      return Variable_SetValue(AsObject(c->self), r.id, r.index, value);
    case -12: {
      // The first locals object of the chain that holds the variable takes the store.
      QXObjectBase* holder = nullptr;
      Value* found = FirstSetInChain(c, r.id, &holder);
      if (!found) return false;
      Value_SetArrayElement(found, value, r.index);
      return !ArrayIndexError.failed;
    }
    case kTargetLocal:
    case -8: {
      QXObjectBase* locals = c->locals;
      if (!locals) return r.target == -8 ? Variable_SetValue(AsObject(c->self), r.id, r.index, value) : true;
      // Locals without slots (code of the older form) keep their variables by id in the list.
      if (!locals->slots && r.target != -8) return Variable_SetValue(locals, r.id, r.index, value);
      Value* slot = LocalSlot(c, r.id, true);
      if (!slot) {
        *reported = true;
        return false;
      }
      Value_SetArrayElement(slot, value, r.index);
      return !ArrayIndexError.failed;
    }
    case -11:
      Variable_SetInScope(r.id, r.index, value);
      return true;
    case -13: {
      const Value* arguments = ArgumentsOfScope(c, r.id);
      if (!arguments) {
        VM_Error(c, "Unable to find any instance for argument scope '%d / %d'", r.id & 0xff, (r.id >> 8) & 0xff);
        *reported = true;
        return false;
      }
      const Value key = Value::MakeReal(r.id & 0xff);
      ObjectRuntimeService().VM_PutMember(arguments, &key, nullptr, -1, "", value);
      return true;
    }
    default:
      break;
  }
  if (r.target >= 0) return Variable_SetValueOfTarget(r.target, r.id, r.index, value);
  if (MembersOn(r)) {
    const char* name = r.target == -9 ? Code_Variable_GetName(VM_CodeName(c), -9, r.id) : nullptr;
    ObjectRuntimeService().VM_PutMember(&r.object, r.target == -10 ? &r.key : nullptr, name, r.id - kVariableIdBase,
                                        Unresolved(c, r).c_str(), value);
    return true;
  }
  VM_Error(c, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.target,
           VariableName(c, r.target, r.id));
  *reported = true;
  return false;
}

std::string Unresolved(VMContext* c, const Reference& r) {
  char text[512];
  std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", Variable_GetTargetObjectName(r.target),
                VariableName(c, r.target, r.id), r.id, r.index);
  return text;
}

uint8_t* PushString(uint8_t* sp, uint32_t index, VMContext* c) {
  bool inRange = false;
  RefString* s = VM_GameString(index, &inRange);
  if (!inRange) VM_Error(c, "Push :: string index %u is out of range", index);
  sp -= 4;
  VM_Write(sp, VM_StringHandle(s));
  return sp;
}

// push.ds: a text of the debugger's string table (the strings of the watch being evaluated).
uint8_t* PushDebugString(uint8_t* sp, uint32_t index, VMContext* c) {
  const DebuggerStringTableRecord& table = DebuggerStringTable;
  RefString* s = nullptr;
  if (table.texts && index < uint32_t(std::max(table.count, 0)) && table.texts[index]) {
    s = new RefString(table.texts[index]);
  } else {
    VM_Error(c, "Push :: debugger string index %u is out of range", index);
  }
  sp -= 4;
  VM_Write(sp, VM_StringHandle(s));
  return sp;
}

// Pushes a counted copy of a slot (locals and globals read directly).
uint8_t* PushSlotCopy(uint8_t* sp, const Value* slot) {
  Value copy;
  VM_CopyValue(&copy, slot);
  sp -= 16;
  VM_Write(sp, copy);
  return sp;
}

// The arguments of a call as an aligned array (the stack may hold them on any 4-byte boundary).
class AlignedArguments {
 public:
  AlignedArguments(uint8_t* at, int32_t count) : at_(at), count_(count) {
    if ((reinterpret_cast<uintptr_t>(at) & 7) == 0) {
      values_ = reinterpret_cast<Value*>(at);
      return;
    }
    copy_.resize(size_t(count));
    if (count > 0) std::memcpy(static_cast<void*>(copy_.data()), at, 16 * size_t(count));
    values_ = copy_.data();
  }
  ~AlignedArguments() {
    if (!copy_.empty()) std::memcpy(at_, static_cast<const void*>(copy_.data()), 16 * size_t(count_));
  }
  Value* values() { return values_; }

 private:
  uint8_t* at_;
  int32_t count_;
  Value* values_ = nullptr;
  std::vector<Value> copy_;
};

// Releases the call's arguments and puts the result where they ended.
uint8_t* ReplaceArguments(uint8_t* sp, int32_t argc, const Value& result) {
  for (int32_t i = 0; i < argc; ++i) {
    Value v = VM_Read<Value>(sp + 16 * i);
    if (v.NeedsRelease()) Value_Free(&v);
  }
  uint8_t* slot = sp + 16 * argc - 16;
  VM_Write(slot, result);
  return slot;
}

// The self and other a built-in is handed. While the script-object runtime is on, code can run
// on a plain script object (the global object in room code, the this of a script function): a
// built-in, which takes its self for a game instance, then gets none. The runtime's own entry
// points ("@@...@@") take the object as it is.
CInstance* BuiltinSelf(const BuiltinFunction* entry, CInstance* self) {
  if (!self || !ObjectRuntimeService().IsEnabled() || (entry->name[0] == '@' && entry->name[1] == '@')) return self;
  return reinterpret_cast<QXObjectBase*>(self)->object_kind == QXObjectBase::kInstance ? self : nullptr;
}

uint8_t* CallBuiltin(int32_t index, int32_t argc, uint8_t* sp, VMContext* c) {
  const BuiltinFunction* entry = nullptr;
  BuiltinHandler handler = nullptr;
  int32_t count = 0, flag = 0;
  Function_GetInfo(index, &entry, &handler, &count, &flag);
  // The result arrives undefined, as every built-in expects it (and as compiled calls hand it).
  Value result = Value::MakeUndefined();
  if (!entry || !handler) {
    VM_Error(c, "DoCall :: built-in function index %d is past the table (%d entries)", index, Function_Count());
    return ReplaceArguments(sp, argc, Value::MakeReal(0));
  }
  CurrentBuiltin = const_cast<BuiltinFunction*>(entry);
  RuntimeError_SetBuiltinName(entry->name);
  StackTraceRecord record{TraceStackHead, entry->name, -1};
  TraceStackHead = &record;
  {
    const ProfileScope section(kProfileBuiltin, uint32_t(index));
    AlignedArguments args(sp, argc);
    handler(result, BuiltinSelf(entry, c->self), BuiltinSelf(entry, c->other), argc, args.values());
  }
  VMCurrentContext = c;
  TraceStackHead = record.previous;
  if (ScriptExceptionPending) return sp;
  // A fatal report in a chained run: the code stops as after its own errors.
  if (ErrorAborting) c->stopped = true, c->pc = c->codeSize;
  return ReplaceArguments(sp, argc, result);
}

uint8_t* CallExtension(int32_t index, int32_t argc, uint8_t* sp, VMContext* c) {
  Value result = Value::MakeReal(0);
  {
    AlignedArguments args(sp, argc);
    PlatformService().Extension_CallFunction(index, argc, args.values(), &result);
  }
  VMCurrentContext = c;
  return ReplaceArguments(sp, argc, result);
}

}  // namespace

RefString* VM_GameString(uint32_t index, bool* inRange) {
  const VMGameStrings& strings = VM_GameStrings();
  RefString* s = nullptr;
  uint32_t entry = 0, length = 0;
  const size_t at = strings.table + 4 * size_t(index);
  // The load check has proved every index and entry; a stray one still reads nothing.
  *inRange = index < strings.count && at + 4 <= strings.imageSize;
  if (*inRange) {
    std::memcpy(&entry, strings.image + at, 4);
    if (entry != 0 && size_t(entry) + 4 <= strings.imageSize) {
      std::memcpy(&length, strings.image + entry, 4);
      if (size_t(entry) + 4 + length <= strings.imageSize) {
        Value made = Value::MakeUndefined();
        Value_SetStringBytes(&made, reinterpret_cast<const char*>(strings.image) + entry + 4, length);
        s = made.str;
      }
    }
  }
  return s;
}

uint8_t* VM_Push(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* c) {
  const uint32_t type = VM_FirstType(word);
  switch (type) {
    case kVMDouble:
    case kVMInt64:
      sp -= 8;
      std::memcpy(sp, operand, 8);
      return sp;
    case kVMFloat:
    case kVMInt32:
    case kVMBool:
      sp -= 4;
      std::memcpy(sp, operand, 4);
      return sp;
    case kVMError:
      sp -= 4;
      VM_Write<int32_t>(sp, VM_Field(word));
      return sp;
    case kVMString:
      return PushString(sp, VM_Read<uint32_t>(operand), c);
    case kVMDebugString:
      return PushDebugString(sp, VM_Read<uint32_t>(operand), c);
    case kVMValue:
      break;
    default:
      VM_Error(c, "Push :: Execution Error - Instruction malformed");
      return sp;
  }
  Reference r;
  sp = Decode(word, operand, (word & 0x40000000u) != 0, sp, &r);
  sp = TakeMembers(sp, &r);
  Value v = Value::MakeUnset();
  ArrayIndexError.failed = 0;
  const bool ok = ReadVariable(c, r, &v);
  ReleaseMembers(&r);
  if (!c->stopped) {
    if (v.Is(ValueKind::Unset) && !ObjectRuntimeService().IsEnabled() && r.target != -14) {
      VM_Error(c, "Variable %s.%s(%d, %d) not set before reading it.", Variable_GetTargetObjectName(r.target),
               VariableName(c, r.target, r.id), r.id, r.index);
    } else if (!ok && r.target != -14) {
      const char* name = VariableName(c, r.target, r.id);
      if (ArrayIndexError.failed) {
        IndexError(c, "Push", r, name);
      } else if (VariableNotFound) {
        VM_Error(c, "Unable to find any instance for object index '%d' name '%s'", r.target,
                 WorldService().Object_GetName(r.target));
      } else {
        int32_t shown = r.target;
        if (r.target == kTargetSelf && c->self) {
          Value id = Value::MakeReal(0);
          const int32_t idVariable = Variable_FindBuiltin("id");
          if (idVariable >= 0 && Variable_GetValue(AsObject(c->self), idVariable, kArrayWholeValue, &id))
            shown = int32_t(id.real);
        }
        VM_Error(c, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown, name, r.id, r.index);
      }
    }
  }
  sp -= 16;
  VM_Write(sp, v);
  return sp;
}

uint8_t* VM_ReadLocal(uint32_t, uint8_t* sp, const uint8_t* operand, VMContext* c) {
  const int32_t id = int32_t(VM_Read<uint32_t>(operand) & kVarIdMask);
  const Value* slot = LocalSlot(c, id, true);
  if (!slot || slot->Is(ValueKind::Unset)) {
    if (slot)
      VM_Error(c, "local variable %s(%d, %d) not set before reading it.", VariableName(c, kTargetLocal, id), id,
               kArrayWholeValue);
    const Value unset = Value::MakeUnset();
    return PushSlotCopy(sp, &unset);
  }
  return PushSlotCopy(sp, slot);
}

uint8_t* VM_ReadGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, VMContext* c) {
  const int32_t id = int32_t(VM_Read<uint32_t>(operand) & kVarIdMask);
  QXObjectBase* globals = Variable_GlobalObject();
  const Value* slot = globals && id >= kVariableIdBase ? globals->Slot(id - kVariableIdBase) : nullptr;
  if (!slot || slot->Is(ValueKind::Unset)) {
    VM_Error(c, "global variable %s(%d, %d) not set before reading it.", VariableName(c, kTargetGlobal, id), id,
             kArrayWholeValue);
    const Value unset = Value::MakeUnset();
    return PushSlotCopy(sp, &unset);
  }
  return PushSlotCopy(sp, slot);
}

uint8_t* VM_PushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, VMContext* c) {
  const int32_t index = int32_t(VM_Read<uint32_t>(operand) & kVarIdMask);
  Value v = Value::MakeReal(0);
  const BuiltinVariable* variable = Variable_GetBuiltin(index);
  if (!variable) {
    VM_Error(c, "DoPushBuiltin :: variable index is out of range %d max is %d", index, Variable_BuiltinCount());
  } else if (variable->getter) {
    variable->getter(nullptr, kArrayWholeValue, &v);
  }
  sp -= 16;
  VM_Write(sp, v);
  return sp;
}

uint8_t* VM_Pop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* c) {
  const uint32_t first = VM_FirstType(word), second = VM_SecondType(word);
  if (first == kVMError) {
    // The swap form; every byte it touches must lie inside the run's stack.
    const int32_t s = VMTypeSize(second);
    const int32_t d = 4 * int32_t(int8_t(word & 0xff));
    const int32_t m = 4 * int32_t(int8_t((word >> 8) & 0xff));
    const uint8_t* end = c->stack + c->stackSize;
    if (d < s || sp + 2 * int64_t(d) > end || sp + int64_t(d) + s > end || sp + m < c->stack || sp + m > end) {
      VM_Error(c, "Pop :: Execution Error - swap outside the stack");
      return sp;
    }
    uint8_t saved[16];
    std::memcpy(saved, sp, size_t(s));
    std::memmove(sp + d - s, sp + d, size_t(d));
    std::memcpy(sp + d, saved, size_t(s));
    return sp + m;
  }
  if (first != kVMInt32 && first != kVMValue) {
    VM_Error(c, "Pop :: Execution Error - Instruction malformed");
    return sp;
  }
  const bool hasOperand = (word & 0x40000000u) != 0;
  Reference r;
  Value value = Value::MakeUndefined();
  auto takeValue = [&]() {
    switch (second) {
      case kVMDouble: value = Value::MakeReal(VM_Read<double>(sp)); sp += 8; break;
      case kVMInt32: value = Value::MakeReal(VM_Read<int32_t>(sp)); sp += 4; break;
      case kVMInt64: value = Value::MakeReal(double(VM_Read<int64_t>(sp))); sp += 8; break;
      case kVMBool: value = Value::MakeBool(VM_Read<int32_t>(sp) != 0); sp += 4; break;
      case kVMValue: value = VM_Read<Value>(sp); sp += 16; break;
      case kVMString:
        value = Value::MakeUndefined();
        value.kind = uint32_t(ValueKind::String);
        value.str = VM_StringTake(VM_Read<uint32_t>(sp));
        sp += 4;
        break;
      case kVMFloat:
        sp += 4;
        VM_Error(c, "Pop :: Execution Engine");
        break;
      default:
        VM_Error(c, "Pop :: Execution Engine");
        break;
    }
  };
  if (first == kVMInt32) {
    takeValue();
    // Bit 28 of the reference: the stored value leaves bit 1 of its flags behind.
    if (hasOperand && (VM_Read<uint32_t>(operand) & kVarClearFlag)) value.flags &= ~2u;
    sp = Decode(word, operand, hasOperand, sp, &r);
    sp = TakeMembers(sp, &r);
  } else {
    sp = Decode(word, operand, hasOperand, sp, &r);
    sp = TakeMembers(sp, &r);
    if (second == kVMDelete || second == kVMUndefined) {
      // The delete and declaration forms of script-object code.
      if (second == kVMUndefined) {
        if (Value* slot = r.id != kVariableIdBase ? LocalSlot(c, r.id, false) : nullptr) slot->SetUndefined();
        return sp;
      }
      bool outcome = false;
      if (r.target == kTargetLocal) {
        const Value* slot = LocalSlot(c, r.id, false);
        outcome = slot && slot->Is(ValueKind::Undefined);
      } else if (r.target == -11) {
        outcome = Variable_DeleteInScope(r.id, r.index);
      } else if (r.target == -12) {
        // A slot becomes undefined and tells whether it was deletable (flags bit 1); a named
        // variable tells whether it holds undefined.
        QXObjectBase* holder = nullptr;
        if (Value* found = FirstSetInChain(c, r.id, &holder)) {
          const bool isSlot = holder->slots && found >= holder->slots && found < holder->slots + holder->slot_count;
          if (isSlot) {
            outcome = (found->flags & 2u) != 0;
            found->SetUndefined();
          } else {
            outcome = found->Is(ValueKind::Undefined);
          }
        }
      } else if (MembersOn(r)) {
        const char* name = r.target == -9 ? Code_Variable_GetName(VM_CodeName(c), -9, r.id) : nullptr;
        outcome = ObjectRuntimeService().VM_DeleteMember(&r.object, r.target == -10 ? &r.key : nullptr, name);
      }
      ReleaseMembers(&r);
      sp -= 4;
      VM_Write<int32_t>(sp, outcome);
      return sp;
    }
    takeValue();
  }
  if (c->stopped) {
    if (value.NeedsRelease()) Value_Free(&value);
    ReleaseMembers(&r);
    return sp;
  }
  if (ObjectRuntimeService().IsEnabled() && value.Is(ValueKind::Unset)) {
    VM_Error(c, "Attempting to set variable %s to an invalid value", VariableName(c, r.target, r.id));
    ReleaseMembers(&r);
    return sp;
  }
  ArrayIndexError.failed = 0;
  bool reported = false;
  const bool ok = WriteVariable(c, r, &value, &reported);
  ReleaseMembers(&r);
  if (!ok && !reported && !c->stopped) {
    const char* name = VariableName(c, r.target, r.id);
    if (ArrayIndexError.failed)
      IndexError(c, "Pop", r, name);
    else
      VM_Error(c, "Pop :: Execution Error - Variable set failed %s - read only variable?", name);
  }
  if (value.NeedsRelease()) Value_Free(&value);
  return sp;
}

static uint8_t* EnterCode(CCode* code, const char* traceName, int32_t argc, uint8_t* sp, VMContext* c,
                          QXObjectBase* locals, void* argumentsObject);

uint8_t* CallScript(int32_t scriptIndex, int32_t argc, uint8_t* sp, VMContext* c, QXObjectBase* locals,
                    void* argumentsObject) {
  WorldServices& world = WorldService();
  if (!world.Script_Exists(scriptIndex)) {
    VM_Error(c, "call to non-existent script\n");
    return ReplaceArguments(sp, argc, Value::MakeReal(0));
  }
  CCode* code = world.Script_Code(scriptIndex);
  if (!code || !code->bytecode || code->bytecode->size <= 0) {
    // A script without bytecode (a compiled one) runs at once; its result replaces the arguments.
    Value result = Value::MakeReal(0);
    {
      AlignedArguments args(sp, argc);
      world.Script_Perform(scriptIndex, c->self, c->other, argc, &result, args.values());
    }
    VMCurrentContext = c;
    return ReplaceArguments(sp, argc, result);
  }
  // The name is only for the trace line.
  return EnterCode(code, VMTraceFlag ? world.Script_GetName(scriptIndex) : "", argc, sp, c, locals, argumentsObject);
}

// Enters bytecode as a call of the running code: its frame below the arguments.
static uint8_t* EnterCode(CCode* code, const char* traceName, int32_t argc, uint8_t* sp, VMContext* c,
                          QXObjectBase* locals, void* argumentsObject) {
  if (c->depth >= kVMMaxCallDepth) {
    VM_StackOverflow(c);
    return sp;
  }
  if (VMTraceFlag) OutputConsole.Output("script call = %s\n", traceName);
  // Room for the frame: most calls have it already.
  constexpr int64_t kFrameRoom = int64_t(sizeof(VMFrame)) + 8;
  if (sp - c->stack < kFrameRoom + kVMGrowMargin) {
    sp = VM_EnsureRoom(sp, c, kFrameRoom);
    if (c->stopped) return sp;
  }
  // The arguments move down to an 8-byte boundary when the stack left them off one.
  int32_t shift = 0;
  if (reinterpret_cast<uintptr_t>(sp) & 7) {
    shift = 4;
    std::memmove(sp - 4, sp, 16 * size_t(argc));
    sp -= 4;
  }
  auto* frame = reinterpret_cast<VMFrame*>(sp - sizeof(VMFrame));
  VMFrame f{};
  f.savedPc = c->pc;
  f.savedArgumentCount = CurrentArguments.count;
  f.savedFrameDistance = c->framePointer ? (c->stack + c->stackSize) - c->framePointer : -1;
  f.savedSelf = c->self;
  f.savedOther = c->other;
  f.savedCode = c->codeObject;
  f.savedLocalsBorrowed = c->localsBorrowed;
  f.argumentShift = shift;
  f.argumentCount = argc;
  f.profiled = g_profilerActive ? 1 : 0;
  if (f.profiled) Profiler.Push(kProfileCode, uint32_t(code->index));
  f.savedLocals = c->locals;
  f.savedArgumentDistance = reinterpret_cast<uint8_t*>(CurrentArguments.values) - c->stack;
  std::memcpy(static_cast<void*>(frame), &f, sizeof f);
  CurrentArguments = ArgumentBlock{reinterpret_cast<Value*>(sp), argc};
  c->codeObject = code;
  c->code = code->bytecode->data;
  c->codeSize = code->bytecode->size;
  c->ops = VM_DecodedOps(code->bytecode.get());
  c->pc = 0;
  c->framePointer = reinterpret_cast<uint8_t*>(frame);
  if (locals) {
    c->locals = locals;
    c->localsBorrowed = 1;
  } else {
    c->locals = VM_NewLocals(std::max<int32_t>(code->bytecode->localsCount, VM_LocalVariableCount()));
    c->localsBorrowed = 0;
  }
  // The Arguments object of a runtime call: local slot 0.
  if (argumentsObject) {
    if (Value* slot = c->locals->SlotForWrite(0)) {
      if (slot->NeedsRelease()) Value_Free(slot);
      *slot = Value{{.obj = static_cast<QXObjectBase*>(argumentsObject)}, 5, uint32_t(ValueKind::Object)};
    }
  }
  ++c->depth;
  return reinterpret_cast<uint8_t*>(frame);
}

// callv with the runtime on: the function value and the receiver under the arguments are
// dropped first, so that the call then looks like any other.
static uint8_t* CallValue(int32_t argc, uint8_t* sp, VMContext* c) {
  Value target = VM_Read<Value>(sp + 16 * argc), receiver = VM_Read<Value>(sp + 16 * argc + 16);
  ObjectCallPlan plan;
  int outcome = 2;
  {
    AlignedArguments args(sp, argc);
    outcome = ObjectRuntimeService().VM_PrepareCallv(&target, &receiver, argc, args.values(), &plan);
  }
  VMCurrentContext = c;
  if (outcome == 2) {
    if (plan.result.NeedsRelease()) Value_Free(&plan.result);
    return sp;
  }
  if (target.NeedsRelease()) Value_Free(&target);
  if (receiver.NeedsRelease()) Value_Free(&receiver);
  std::memmove(sp + 32, sp, 16 * size_t(argc));
  sp += 32;
  if (outcome == 0) return ReplaceArguments(sp, argc, plan.result);
  if (!plan.code || !plan.code->bytecode || plan.code->bytecode->size <= 0)
    return ReplaceArguments(sp, argc, Value::MakeUndefined());
  sp = EnterCode(plan.code, plan.code->name ? plan.code->name : "", argc, sp, c, plan.locals, plan.argumentsObject);
  c->self = plan.self;
  return sp;
}

uint8_t* VM_DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* c) {
  const uint32_t type = VM_FirstType(word);
  int32_t argc = int32_t(word & 0xffff);
  if (type == kVMValue && ObjectRuntimeService().IsEnabled()) return VM_GrowStack(CallValue(argc, sp, c), c);
  if (type == kVMValue) {
    // callv: a function object and its receiver under the arguments; objects are the
    // script-object runtime's, so without it no target can be called.
    Value target = VM_Read<Value>(sp + 16 * argc), receiver = VM_Read<Value>(sp + 16 * argc + 16);
    VM_Error(c, target.Is(ValueKind::Unset) ? "Invalid callv target" : "Invalid callv target #2");
    if (target.NeedsRelease()) Value_Free(&target);
    if (receiver.NeedsRelease()) Value_Free(&receiver);
    sp = ReplaceArguments(sp, argc, Value::MakeUndefined());
    // The result moves over the two values that were dropped.
    Value result = VM_Read<Value>(sp);
    sp += 32;
    VM_Write(sp, result);
    return sp;
  }
  if (type != kVMInt32) {
    VM_Error(c, "DoCall :: Execution Engine type error");
    return sp;
  }
  int32_t f = VM_Read<int32_t>(operand);
  if (f >= 0 && f < kScriptFunctionBase) sp = CallBuiltin(f, argc, sp, c);
  else if (f >= kExtensionFunctionBase) sp = CallExtension(f - kExtensionFunctionBase, argc, sp, c);
  else if (f >= kScriptFunctionBase) {
    if (f == kScriptExecuteId) {
      if (argc < 1) {
        VM_Error(c, "script_execute needs a script index");
        return ReplaceArguments(sp, argc, Value::MakeReal(0));
      }
      Value first = VM_Read<Value>(sp);
      RuntimeError_SetBuiltinName("script_execute");
      const int32_t script = GetArgInt32(&first, 0);
      // The index argument is dropped with the call: its slot takes no part in the callee.
      if (first.NeedsRelease()) Value_Free(&first);
      VM_Write(sp, Value::MakeUndefined());
      // The callee's result replaces every argument, the index with them.
      return VM_GrowStack(CallScript(script, argc - 1, sp + 16, c, nullptr, nullptr), c);
    }
    sp = CallScript(f - kScriptFunctionBase, argc, sp, c, nullptr, nullptr);
  } else {
    VM_Error(c, "DoCall :: function index %d is out of range", f);
    sp = ReplaceArguments(sp, argc, Value::MakeReal(0));
  }
  return VM_GrowStack(sp, c);
}
