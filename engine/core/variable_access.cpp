// Variable access by id and by target, the global variables with their flags and their saved form.
#include "engine/core/variable_access.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_object.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_list.h"
#include "engine/core/variable_names.h"

namespace {

// Module state ---------------------------------------------------------------
struct AccessState {
  std::unique_ptr<QXObjectBase> globalObject;
  int32_t globalCount = 0;
  std::vector<uint8_t> globalFlags;
  std::vector<QXObjectBase*> scopes;  // pushed in front of the global object, innermost last
};
AccessState g_access;

constexpr uint32_t kFirstWriteFlags = 7;
// The scope under which names of the scope chain are looked up.
constexpr int32_t kScopeInstanceChain = -11;

bool SelectsInstances(int32_t target) { return target == kTargetAll || target >= 0; }

// The first instance a read of target reaches; false when none.
bool SelectFirst(int32_t target, SelectedInstance* first) {
  return SelectsInstances(target) && WorldService().Instances_SelectFirst(target, first);
}

// One write by target: what to write, and the result of the last instance's write. Each write
// has its own (a setter may run events that write by target again).
struct TargetWrite {
  int32_t id;  // a variable id, or a bare slot number
  int32_t arrayIndex;
  Value* value;
  bool result;
};

bool ReadTargetById(int32_t target, int32_t id, int32_t arrayIndex, Value* out) {
  VariableNotFound = false;
  SelectedInstance first{};
  if (!SelectFirst(target, &first)) {
    VariableNotFound = true;
    return false;
  }
  return Variable_GetValue(first.object, id, arrayIndex, out);
}

// Reads slot n of an object; a slot the object does not have reads as unset.
bool ReadSlot(QXObjectBase* object, int32_t n, int32_t arrayIndex, Value* out) {
  Value unset = Value::MakeUnset();
  Value* slot = object->Slot(n);
  return Value_GetArrayElement(out, slot ? slot : &unset, arrayIndex);
}

// Writes slot n of an object, growing its slots for a variable named at run time.
bool WriteSlot(QXObjectBase* object, int32_t n, int32_t arrayIndex, Value* value) {
  Value* slot = object->SlotForWrite(n);
  if (!slot) return false;
  Value_SetArrayElement(slot, value, arrayIndex);
  return true;
}

// A write that keeps the destination's flags; a destination that held nothing gets flags 7.
void WriteKeepingFlags(Value* destination, Value* value, int32_t arrayIndex) {
  const bool wasUnset = destination->Is(ValueKind::Unset);
  const uint32_t flags = destination->flags;
  Value_SetArrayElement(destination, value, arrayIndex);
  destination->flags = wasUnset ? kFirstWriteFlags : flags;
}

// A never-assigned global or scope variable named like a built-in function reads as a function
// object of that built-in (with the script-object runtime).
bool BuiltinFunctionFallback(const char* name, Value* out) {
  int32_t index = -1;
  if (!Function_Find(name, &index) || index < 0 || index >= Function_Count()) return false;
  const BuiltinFunction* entry = nullptr;
  BuiltinHandler handler = nullptr;
  int32_t argc = 0, flag = 0;
  Function_GetInfo(index, &entry, &handler, &argc, &flag);
  return handler && ObjectRuntimeService().VM_MakeBuiltinFunctionObject(handler, out);
}

// The objects of the scope chain from its head to the global object, then the object the
// global object's enclosing-scope link names (the runtime's built-ins, while it is on).
template <class Visit>
bool ForEachScope(Visit visit) {
  for (auto it = g_access.scopes.rbegin(); it != g_access.scopes.rend(); ++it)
    if (visit(*it)) return true;
  QXObjectBase* global = g_access.globalObject.get();
  if (!global) return false;
  if (visit(global)) return true;
  auto* builtins = static_cast<QXObjectBase*>(global->runtime_link);
  return builtins && builtins != global && visit(builtins);
}

// The enclosing scope of the global object: read through, never written as a data property.
bool BeyondGlobal(const QXObjectBase* object) {
  const QXObjectBase* global = g_access.globalObject.get();
  return global && object && object == global->runtime_link;
}

// Where a scope variable is held: a slot or a named variable holding a set value.
struct ScopeHolder {
  QXObjectBase* object = nullptr;
  Value* value = nullptr;
  RVariable* named = nullptr;
};

bool FindScopeHolder(int32_t id, ScopeHolder* holder) {
  const char* name = Code_Variable_GetName("", kScopeInstanceChain, id);
  return ForEachScope([&](QXObjectBase* object) {
    Value* slot = object->slots ? object->Slot(id - kVariableIdBase) : nullptr;
    if (slot && !slot->Is(ValueKind::Unset)) {
      *holder = ScopeHolder{object, slot, nullptr};
      return true;
    }
    // A variable written under its id (a head without slots) counts like one kept by name.
    RVariable* named = object->variables->Find(id);
    if (!named) named = object->variables->FindByName(name);
    if (named && !named->value.Is(ValueKind::Unset)) {
      *holder = ScopeHolder{object, &named->value, named};
      return true;
    }
    return false;
  });
}

bool IsAccessor(const Value* v) { return v->Is(ValueKind::Object) && v->obj && v->obj->object_kind == QXObjectBase::kAccessor; }


}  // namespace

bool VariableNotFound = false;

bool Variable_GetValue(QXObjectBase* self, int32_t id, int32_t arrayIndex, Value* out) {
  if (id < kBuiltinVariableLimit) {
    const BuiltinVariable* variable = Variable_GetBuiltin(id);
    return variable && variable->getter && variable->getter(self, arrayIndex, out);
  }
  if (!self) return false;
  if (self->slots) return ReadSlot(self, id - kVariableIdBase, arrayIndex, out);
  return self->variables->GetVar(id, arrayIndex, out);
}

bool Variable_SetValue(QXObjectBase* self, int32_t id, int32_t arrayIndex, Value* value) {
  if (id < kBuiltinVariableLimit) {
    const BuiltinVariable* variable = Variable_GetBuiltin(id);
    return variable && variable->settable && variable->setter(self, arrayIndex, value);
  }
  if (!self) return false;
  if (self->slots) return WriteSlot(self, id - kVariableIdBase, arrayIndex, value);
  self->variables->SetVar(id, arrayIndex, value);
  return true;
}

bool Variable_GetValueOfTarget(int32_t target, int32_t id, int32_t arrayIndex, Value* out) {
  return ReadTargetById(target, id, arrayIndex, out);
}

bool Variable_GetValueOfObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, Value* out) {
  return ReadTargetById(objectIndex >= 0 && objectIndex < kFirstInstanceId ? objectIndex : kTargetNoone, id,
                        arrayIndex, out);
}

bool Variable_GetValueOfInstanceId(int32_t instanceId, int32_t id, int32_t arrayIndex, Value* out) {
  return ReadTargetById(instanceId >= kFirstInstanceId ? instanceId : kTargetNoone, id, arrayIndex, out);
}

bool Variable_SetValueOfTarget(int32_t target, int32_t id, int32_t arrayIndex, Value* value) {
  if (!SelectsInstances(target)) return false;
  TargetWrite write{id, arrayIndex, value, false};
  const int reached = WorldService().Instances_VisitForWrite(
      target,
      [](void* context, const SelectedInstance& each) {
        auto* w = static_cast<TargetWrite*>(context);
        w->result = Variable_SetValue(each.object, w->id, w->arrayIndex, w->value);
      },
      &write);
  if (reached == 0) {
    RuntimeError("Unable to find any instance for object index '%d'", target);
    return false;
  }
  return write.result;
}

bool Variable_GetSlotOfTarget(int32_t target, int32_t slot, int32_t arrayIndex, Value* out) {
  const bool notFound = VariableNotFound;  // the slot routines leave the flag alone
  SelectedInstance first{};
  const bool found = SelectFirst(target, &first);
  VariableNotFound = notFound;
  if (!found) return false;
  ReadSlot(first.object, slot, arrayIndex, out);
  return true;
}

bool Variable_SetSlotOfTarget(int32_t target, int32_t slot, int32_t arrayIndex, Value* value) {
  if (!SelectsInstances(target)) return false;
  TargetWrite write{slot, arrayIndex, value, true};
  WorldService().Instances_VisitForWrite(
      target,
      [](void* context, const SelectedInstance& each) {
        auto* w = static_cast<TargetWrite*>(context);
        WriteSlot(each.object, w->id, w->arrayIndex, w->value);
      },
      &write);
  return true;
}

const char* Variable_GetTargetObjectName(int32_t target) {
  constexpr const char* kUnknown = "<unknown_object>";
  if (target >= 0 && target < kFirstInstanceId) return WorldService().Object_GetName(target);
  if (target != kTargetAll && target < kFirstInstanceId) return kUnknown;
  SelectedInstance first{};
  if (!SelectFirst(target, &first)) {
    if (target == kTargetAll) VariableNotFound = true;
    return kUnknown;
  }
  return WorldService().Object_GetName(first.objectIndex);
}

bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, Value* out) {
  QXObjectBase* global = g_access.globalObject.get();
  if (!global) {
    *out = Value::MakeUnset();
    return false;
  }
  if (!global->slots) return global->variables->GetVar(id, arrayIndex, out);
  const bool read = ReadSlot(global, id - kVariableIdBase, arrayIndex, out);
  if (!out->Is(ValueKind::Unset)) return read;
  // Never assigned: a variable of that name made at run time stands in for it.
  const char* name = Code_Variable_GetName("", kScopeGlobal, id);
  if (RVariable* named = global->variables->FindByName(name)) {
    out->Assign(&named->value);
    return true;
  }
  if (BuiltinFunctionFallback(name, out)) return true;
  return read;
}

void Variable_SetGlobal(int32_t id, int32_t arrayIndex, Value* value) {
  QXObjectBase* global = g_access.globalObject.get();
  if (!global) return;
  if (!global->slots) {
    global->variables->SetVar(id, arrayIndex, value);
    return;
  }
  if (Value* slot = global->SlotForWrite(id - kVariableIdBase)) WriteKeepingFlags(slot, value, arrayIndex);
}

void Variable_PushScope(QXObjectBase* scope) {
  if (scope) g_access.scopes.push_back(scope);
}

void Variable_PopScope() {
  if (!g_access.scopes.empty()) g_access.scopes.pop_back();
}

QXObjectBase* Variable_ScopeHead() {
  return g_access.scopes.empty() ? g_access.globalObject.get() : g_access.scopes.back();
}

bool Variable_GetInScope(int32_t id, int32_t arrayIndex, Value* out) {
  *out = Value::MakeUnset();
  ScopeHolder holder;
  if (FindScopeHolder(id, &holder)) {
    Value_GetArrayElement(out, holder.value, arrayIndex);
    if (IsAccessor(out)) ObjectRuntimeService().JS_CallGetter(out->obj, out, holder.object);
    return true;
  }
  return BuiltinFunctionFallback(Code_Variable_GetName("", kScopeInstanceChain, id), out);
}

void Variable_SetInScope(int32_t id, int32_t arrayIndex, Value* value) {
  ScopeHolder holder;
  const bool found = FindScopeHolder(id, &holder);
  // A built-in found beyond the global object is not replaced: the name gets a variable of its
  // own on the head, as when nothing holds it (an accessor still takes the value).
  if (found && BeyondGlobal(holder.object) && !IsAccessor(holder.value)) holder = ScopeHolder{};
  if (!holder.value) {
    QXObjectBase* head = Variable_ScopeHead();
    if (!head) return;
    if (!head->slots) {
      head->variables->SetVar(id, arrayIndex, value);
      return;
    }
    holder.value = head->SlotForWrite(id - kVariableIdBase);
    if (!holder.value) return;
  }
  if (IsAccessor(holder.value)) {
    ObjectRuntimeService().JS_CallSetter(holder.value->obj, value, holder.object);
    return;
  }
  WriteKeepingFlags(holder.value, value, arrayIndex);
}

bool Variable_DeleteInScope(int32_t id, int32_t /*arrayIndex*/) {
  ScopeHolder holder;
  if (!FindScopeHolder(id, &holder)) return true;
  if ((holder.value->flags & 2) == 0) return false;
  if (holder.named) {
    holder.object->variables->Remove(holder.named);
  } else {
    if (holder.value->NeedsRelease()) Value_Free(holder.value);
    *holder.value = Value::MakeUnset();
  }
  return true;
}

void Variable_CreateGlobalObject(int32_t globalCount, int32_t instanceCount) {
  const int32_t slots = std::max({globalCount, instanceCount, 1});
  // While the script-object runtime is on, its library already lives on the object made for the
  // header: the object stays and gains the slots.
  if (g_access.globalObject && ObjectRuntimeService().IsEnabled()) {
    g_access.globalObject->SlotForWrite(slots - 1);
  } else {
    g_access.globalObject = std::make_unique<QXObjectBase>(slots);
  }
  g_access.globalCount = std::max(globalCount, 0);
}

QXObjectBase* Variable_GlobalObject() { return g_access.globalObject.get(); }
int32_t Variable_GlobalCount() { return g_access.globalCount; }

// Variables made at run time -----------------------------------------------------------------

namespace {

// The name a run-time slot is saved under: the one its id was given for; null for a slot no name
// reached (only bare slot numbers write there) or one holding nothing.
const char* RunTimeSlotName(const QXObjectBase* object, int32_t n) {
  if (object->slots[n].Is(ValueKind::Unset)) return nullptr;
  return Code_Variable_RuntimeName(kVariableIdBase + n);
}

void ReleaseValue(Value* v) {
  if (v->NeedsRelease()) Value_Free(v);
  *v = Value::MakeUndefined();
}

}  // namespace

NamedValues::~NamedValues() {
  for (NamedValue& e : entries) ReleaseValue(&e.value);
}

bool Variable_HasRunTimeSlots(const QXObjectBase* object, int32_t firstSlot) {
  if (!object) return false;
  for (int32_t n = std::max(firstSlot, 0); n < object->slot_count; ++n)
    if (RunTimeSlotName(object, n)) return true;
  return false;
}

bool Variable_WriteRunTimeSlots(IBuffer* buffer, const QXObjectBase* object, int32_t firstSlot) {
  std::vector<int32_t> saved;
  for (int32_t n = std::max(firstSlot, 0); object && n < object->slot_count; ++n)
    if (RunTimeSlotName(object, n)) saved.push_back(n);
  if (!IBuffer_WriteS32(buffer, static_cast<int32_t>(saved.size()))) return false;
  DataServices& data = DataService();
  for (int32_t n : saved) {
    Value name = Value::MakeUndefined();
    Value_MakeString(&name, RunTimeSlotName(object, n));
    const bool written = data.Buffer_Write(buffer, kBufferTypeString, &name) == 0;
    ReleaseValue(&name);
    if (!written || !Value_WriteToBuffer(&object->slots[n], buffer)) return false;
  }
  return true;
}

bool Variable_ParseRunTimeSlots(IBuffer* buffer, NamedValues* out) {
  DataServices& data = DataService();
  int32_t count = 0;
  // Each entry takes at least a name's terminator and a value's 4-byte kind word.
  if (!IBuffer_ReadS32(buffer, &count) || count < 0 || int64_t(count) * 5 > data.Buffer_Remaining(buffer))
    return false;
  out->entries.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    NamedValue& entry = out->entries.emplace_back();
    Value name = Value::MakeUndefined();
    const bool named = data.Buffer_Read(buffer, kBufferTypeString, &name) == 0 && name.Is(ValueKind::String);
    if (named) entry.name = Value_GetStringText(&name) ? Value_GetStringText(&name) : "";
    ReleaseValue(&name);
    if (!named || !Value_ReadFromBuffer(&entry.value, buffer)) return false;
  }
  return true;
}

void Variable_ApplyRunTimeSlots(QXObjectBase* object, NamedValues* values) {
  for (NamedValue& e : values->entries) {
    const int32_t id = Code_Variable_FindOrAdd(e.name.c_str());
    if (Value* slot = object ? object->SlotForWrite(id - kVariableIdBase) : nullptr) slot->Assign(&e.value);
    ReleaseValue(&e.value);
  }
  values->entries.clear();
}

// The global block ------------------------------------------------------------------------------

bool Variable_WriteGlobals(IBuffer* buffer, bool runTime) {
  QXObjectBase* global = g_access.globalObject.get();
  if (!IBuffer_WriteS32(buffer, g_access.globalCount)) return false;
  for (int32_t i = 0; i < g_access.globalCount; ++i) {
    Value unset = Value::MakeUnset();
    Value* slot = global ? global->Slot(i) : nullptr;
    if (!Value_WriteToBuffer(slot ? slot : &unset, buffer)) return false;
  }
  if (!IBuffer_WriteS32(buffer, static_cast<int32_t>(g_access.globalFlags.size()))) return false;
  for (uint8_t flag : g_access.globalFlags)
    if (!IBuffer_WriteS32(buffer, flag ? 1 : 0)) return false;
  return !runTime || Variable_WriteRunTimeSlots(buffer, global, g_access.globalCount);
}

SavedGlobals::~SavedGlobals() {
  for (Value& v : values)
    if (v.NeedsRelease()) Value_Free(&v);
}

bool Variable_ParseGlobals(IBuffer* buffer, SavedGlobals* out, bool runTime) {
  DataServices& data = DataService();
  int32_t count = 0;
  if (!IBuffer_ReadS32(buffer, &count)) return false;
  if (count != g_access.globalCount) {
    out->countDiffers = true;
    return false;
  }
  // Every value takes at least its 4-byte kind word, every flag 4 bytes.
  if (count < 0 || int64_t(count) * 4 > data.Buffer_Remaining(buffer)) return false;
  out->values.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    Value read = Value::MakeUndefined();
    if (!Value_ReadFromBuffer(&read, buffer)) {
      if (read.NeedsRelease()) Value_Free(&read);
      return false;
    }
    out->values.push_back(read);
  }
  int32_t flags = 0;
  if (!IBuffer_ReadS32(buffer, &flags) || flags < 0 || int64_t(flags) * 4 > data.Buffer_Remaining(buffer)) return false;
  out->flags.reserve(size_t(flags));
  for (int32_t i = 0; i < flags; ++i) {
    int32_t flag = 0;
    if (!IBuffer_ReadS32(buffer, &flag)) return false;
    out->flags.push_back(flag != 0 ? 1 : 0);
  }
  return !runTime || Variable_ParseRunTimeSlots(buffer, &out->runTime);
}

void Variable_ApplyGlobals(SavedGlobals* saved) {
  QXObjectBase* global = g_access.globalObject.get();
  for (size_t i = 0; i < saved->values.size(); ++i) {
    Value& read = saved->values[i];
    // The old content goes; the read value moves in (an owned array follows its new holder).
    if (Value* slot = global ? global->SlotForWrite(int32_t(i)) : nullptr) slot->Assign(&read);
    if (read.NeedsRelease()) Value_Free(&read);
  }
  saved->values.clear();
  g_access.globalFlags = std::move(saved->flags);
  saved->flags.clear();
  Variable_ApplyRunTimeSlots(global, &saved->runTime);
}

bool Variable_ReadGlobals(IBuffer* buffer) {
  SavedGlobals saved;
  if (!Variable_ParseGlobals(buffer, &saved)) {
    // The rest of the buffer no longer matches the globals: nothing is applied.
    if (saved.countDiffers) RuntimeError("Save game format has changed");
    return false;
  }
  Variable_ApplyGlobals(&saved);
  return true;
}

uint8_t Variable_GetGlobalFlag(int32_t id) {
  const int32_t slot = id - kVariableIdBase;
  return slot >= 0 && size_t(slot) < g_access.globalFlags.size() ? g_access.globalFlags[size_t(slot)] : 0;
}

void Variable_PrepareGlobalFlags() { g_access.globalFlags.assign(10000, 0); }
int32_t Variable_GlobalFlagCount() { return static_cast<int32_t>(g_access.globalFlags.size()); }

void Variable_FreeBuiltins() {
  Variable_ClearBuiltins();
  g_access.globalFlags.clear();
  g_access.globalFlags.shrink_to_fit();
}

void Variable_Reset() {
  g_access.globalObject.reset();
  g_access.globalCount = 0;
  g_access.globalFlags.clear();
  g_access.scopes.clear();
  VariableNotFound = false;
}
