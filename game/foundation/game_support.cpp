// The game code's helpers: owned values, slot access, script and built-in calls, and the
// references collected from the handlers' files.
#include "game/foundation/game_support.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/function_table.h"
#include "engine/core/memory_manager.h"
#include "engine/core/script_arguments.h"
#include "engine/core/script_object.h"
#include "engine/core/string_builtins.h"
#include "engine/core/variable_access.h"
#include "engine/data/ds_value.h"
#include "engine/world/instance.h"
#include "engine/world/object.h"

namespace {

// Holds the references that the registrars collect. The two lists are rebuilt on every call to
// GameReferences_Variables or GameReferences_Functions, so a pointer returned by an earlier call
// is no longer valid once the next call changes its vector.
struct References {
  std::vector<VariableReference*> variables;
  std::vector<FunctionReference*> functions;
  std::vector<VariableReference*> variableList;  // handed out, null-terminated
  std::vector<FunctionReference*> functionList;
};

// Filled by static initialisers of the game's files, so made on first use.
References& Registered() {
  static References references;
  return references;
}

// Where a write through a bad slot goes, so that the error report is all that happens.
Value g_scratch = Value::MakeUndefined();

// Every bad slot shares this one value. It is released and reset to undefined first, so a bad
// write never reads what an earlier one left, and at most one such value is held at a time.
VariableRef Scratch() {
  if (g_scratch.NeedsRelease()) Value_Free(&g_scratch);
  g_scratch = Value::MakeUndefined();
  return VariableRef(&g_scratch);
}

}  // namespace

// CallScript passes &*copies[0] with a count as the argument block, which only works if a vector
// of GameValue is laid out as an array of Value.
static_assert(sizeof(GameValue) == sizeof(Value), "argument blocks are arrays of GameValue");

// Starting as undefined means Value_MakeString writes into a value that holds nothing to release.
GameValue::GameValue(const char* text) : value_(Value::MakeUndefined()) { Value_MakeString(&value_, text); }

// Takes the bits without touching the count and leaves the source undefined, so the source's
// destructor releases nothing.
GameValue::GameValue(GameValue&& other) noexcept : value_(other.value_) { other.value_ = Value::MakeUndefined(); }

GameValue& GameValue::operator=(GameValue&& other) noexcept {
  if (this != &other) {
    if (!Value_ReleaseInLine(&value_)) Value_Free(&value_);
    value_ = other.value_;
    other.value_ = Value::MakeUndefined();
  }
  return *this;
}

VariableRef& VariableRef::AssignCounted(const GameValue& value) {
  place_->Assign(&*value);
  return *this;
}

void VariableRef::SetElement(int32_t index, const GameValue& value) {
  Value copy = *value;  // the element takes its own counted copy of this
  Value_SetArrayElement(place_, &copy, index);
}

namespace {

// Slot for an error, or for a slot the instance has yet to grow (out of line: the common read
// of a slot the instance has makes no call).
[[gnu::noinline]] VariableRef SlotOutOfLine(CInstance* self, int slot) {
  if (!self || slot < 0 || slot >= var::kCount) {
    RuntimeError("Variable slot %d does not exist%s", slot, self ? "" : " (no instance)");
    return Scratch();
  }
  Value* place = self->SlotForWrite(slot);
  return place ? VariableRef(place) : Scratch();
}

}  // namespace

VariableRef Slot(CInstance* self, int slot) {
  if (self && slot >= 0 && slot < var::kCount && slot < self->slot_count) [[likely]]
    return VariableRef(&self->slots[slot]);
  return SlotOutOfLine(self, slot);
}

VariableRef Global(int slot) {
  QXObjectBase* globals = Variable_GlobalObject();
  if (!globals || slot < 0 || slot >= var::kCount) {
    RuntimeError("Global variable slot %d does not exist", slot);
    return Scratch();
  }
  Value* place = globals->SlotForWrite(slot);
  return place ? VariableRef(place) : Scratch();
}


// The flat index is row*kArrayRowStride+column. The row bound keeps that sum within int32, so a
// huge row returns the real 0 instead of wrapping.
GameValue Element(const GameValue& array, int64_t row, int64_t column) {
  GameValue out(0);
  if (!array->Is(ValueKind::Array) || row < 0 || column < 0 || column >= kArrayRowStride ||
      row > (INT32_MAX - column) / kArrayRowStride)
    return out;
  Value source = *array;  // the read copies out of it and leaves it as it is
  GameValue element;
  if (Value_GetArrayElement(&*element, &source, int32_t(row * kArrayRowStride + column))) out = element;
  // Clears the failure flag that the element read may set, so a missed element only gives the real
  // 0.
  ArrayIndexError.failed = 0;
  return out;
}


bool IsNumber(const Value& v) {
  switch (v.Kind()) {
    case ValueKind::Real:
    case ValueKind::Bool:
    case ValueKind::Int32:
    case ValueKind::Int64:
      return true;
    default:
      return false;
  }
}

namespace {

// An operand of div: a number truncated toward zero, anything else 0.
int64_t WholeOperand(const Value& v) {
  // Integer kinds pass through exactly, while reals and bools are converted by Value_ToInt64.
  if (!IsNumber(v)) return 0;
  if (v.Is(ValueKind::Int32)) return v.i32;
  if (v.Is(ValueKind::Int64)) return v.i64;
  const Value real = Value::MakeReal(v.real);
  return Value_ToInt64(&real);
}

}  // namespace

double NumberOfKinds(const Value& v) {
  if (!IsNumber(v)) return 0;
  if (v.Is(ValueKind::Int32)) return v.i32;
  if (v.Is(ValueKind::Int64)) return double(v.i64);
  return v.real;
}

bool TruthOfKinds(const Value& v) { return (IsNumber(v) ? Number(v) : Value_ToReal(&v)) > 0.5; }

bool HoldsNumber(const Value& v) { return IsNumber(v); }

int CompareConstantOfKinds(const Value& a, double constant) {
  if (!IsNumber(a)) {
    const Value c = Value::MakeReal(constant);
    return Compare(a, c);
  }
  const double d = Number(a) - constant;
  if (std::fabs(d) <= ValueEpsilon) return 0;
  return d < 0 ? -1 : 1;
}

double Div(const Value& a, const Value& b) {
  const int64_t n = WholeOperand(a), d = WholeOperand(b);
  if (d == 0) {
    RuntimeError("div: Divide by zero");
    return 0;
  }
  // The one quotient that does not fit an integer stays the smallest one instead of trapping.
  if (n == INT64_MIN && d == -1) return double(INT64_MIN);
  // C++ division truncates toward zero, so -7 div 2 gives -3, not -4.
  return double(n / d);
}

// std::fmod keeps the dividend's sign: -7 mod 3 is -1 and 7 mod -3 is 1.
double Mod(double a, double b) { return std::fmod(a, b); }

// Value_ToString hands back a buffer that is released with MemoryManager::Free. A null buffer
// becomes the empty string.
std::string String(const Value& v) {
  char* text = Value_ToString(&v);
  std::string out = text ? text : "";
  MemoryManager::Free(text);
  return out;
}

namespace {

// The instance fields the game's code reads most through their built-in variables (some two
// thousand reads a step), read straight from the instance: each variable's getter reads its
// field as a real, for an instance. A variable is read so only while the getter registered under
// its id is the one found at its name when the table was made; anything else reads through the
// variable.
enum class Field : uint8_t {
  kNone, kX, kY, kXPrevious, kYPrevious, kObjectIndex, kId, kSpriteIndex, kImageIndex, kImageAngle,
  kImageXScale, kImageYScale, kImageAlpha, kDepth, kDirection, kSpeed
};
struct FieldRead {
  Field field = Field::kNone;
  BuiltinVariableGetter getter = nullptr;
};
struct FieldReads {
  FieldRead byId[kBuiltinVariableCapacity];
  FieldReads() {
    const struct {
      const char* name;
      Field field;
    } fields[] = {{"x", Field::kX}, {"y", Field::kY}, {"xprevious", Field::kXPrevious}, {"yprevious", Field::kYPrevious},
                  {"object_index", Field::kObjectIndex}, {"id", Field::kId}, {"sprite_index", Field::kSpriteIndex},
                  {"image_index", Field::kImageIndex}, {"image_angle", Field::kImageAngle},
                  {"image_xscale", Field::kImageXScale}, {"image_yscale", Field::kImageYScale},
                  {"image_alpha", Field::kImageAlpha}, {"depth", Field::kDepth}, {"direction", Field::kDirection},
                  {"speed", Field::kSpeed}};
    for (const auto& f : fields) {
      const int32_t id = Variable_FindBuiltin(f.name);
      if (const BuiltinVariable* v = Variable_GetBuiltin(id); v && v->getter) byId[id] = FieldRead{f.field, v->getter};
    }
  }
};

// The table, made at the first read (once the built-ins are registered), out of line.
const FieldReads* g_fieldReads = nullptr;
[[gnu::noinline, gnu::cold]] const FieldReads* MakeFieldReads() {
  static const FieldReads reads;
  g_fieldReads = &reads;
  return g_fieldReads;
}

// The field a variable id reads, or kNone.
[[gnu::always_inline]] inline Field FieldOf(int32_t id) {
  if (uint32_t(id) >= uint32_t(kBuiltinVariableCapacity)) return Field::kNone;
  const FieldRead& r = (g_fieldReads ? g_fieldReads : MakeFieldReads())->byId[id];
  if (r.field == Field::kNone || id >= builtin_variable_table::count || builtin_variable_table::entries[id].getter != r.getter)
    return Field::kNone;
  return r.field;
}

// The field of an instance as its getter reads it (field not kNone).
[[gnu::always_inline]] inline double ReadField(const CInstance* i, Field field) {
  switch (field) {
    case Field::kNone: break;
    case Field::kX: return double(i->x);
    case Field::kY: return double(i->y);
    case Field::kXPrevious: return double(i->xprevious);
    case Field::kYPrevious: return double(i->yprevious);
    case Field::kObjectIndex: return double(i->object_index);
    case Field::kId: return double(i->id);
    case Field::kSpriteIndex: return double(i->sprite_index);
    case Field::kImageIndex: return double(i->image_index);
    case Field::kImageAngle: return double(i->image_angle);
    case Field::kImageXScale: return double(i->image_xscale);
    case Field::kImageYScale: return double(i->image_yscale);
    case Field::kImageAlpha: return double(i->image_alpha);
    case Field::kDepth: return double(i->depth);
    case Field::kDirection: return double(i->direction);
    case Field::kSpeed: return double(i->speed);
  }
  return 0;
}

}  // namespace

namespace {

// The instance a read of target reaches, as the runner's first selection takes it, where that is
// plain: an instance id in the table and not marked, or the first live instance of an object's
// (and its descendants') list. Null where the selection would look further (an object whose
// listed instances are all gone, whose next may wait among the pending changes) or select none.
const CInstance* PlainFirst(int32_t target) {
  if (target >= kFirstInstanceId) {
    const CInstance* i = Instance_Lookup(target);
    return i && !i->Marked() ? i : nullptr;
  }
  if (target < 0) return nullptr;
  if (const CObject* object = Object_Lookup(target))
    for (const CInstance* i : object->instancesRecursive)
      if (i->Live()) return i;
  return nullptr;
}

// A built-in variable read through its getter (out of line: the read in line keeps no frame).
[[gnu::noinline]] GameValue GetBuiltinThrough(CInstance* self, int32_t id) {
  GameValue out;
  Variable_GetValue(self, id, kArrayWholeValue, &*out);
  return out;
}

}  // namespace

GameValue GetBuiltin(CInstance* self, const VariableReference& variable) {
  if (self && self->object_kind == QXObjectBase::kInstance)
    if (const Field field = FieldOf(variable.id); field != Field::kNone) return ReadField(self, field);
  return GetBuiltinThrough(self, variable.id);
}

void SetBuiltin(CInstance* self, const VariableReference& variable, const GameValue& value) {
  Value copy = *value;  // the setter copies what it keeps
  Variable_SetValue(self, variable.id, kArrayWholeValue, &copy);
}

namespace {
GAME_BUILTIN_VAR(alarm);
}  // namespace

// Reads element n of the built-in alarm array variable, not the whole variable.
double Alarm(CInstance* self, int n) {
  GameValue v;
  Variable_GetValue(self, builtin_alarm.id, n, &*v);
  return Number(v);
}

void SetAlarm(CInstance* self, int n, double steps) {
  Value v = Value::MakeReal(steps);
  Variable_SetValue(self, builtin_alarm.id, n, &v);
}

int32_t TargetOfKinds(const Value& v) {
  switch (v.Kind()) {
    case ValueKind::Real:
    case ValueKind::Bool:
    case ValueKind::Int32:
    case ValueKind::Int64: {
      const double d = v.Is(ValueKind::Int64) ? double(v.i64) : v.Is(ValueKind::Int32) ? double(v.i32) : v.real;
      if (!(d > -2147483649.0 && d < 2147483648.0)) return kTargetNoone;
      return int32_t(d);
    }
    default:
      return kTargetNoone;
  }
}

GameValue SlotOf(int32_t target, int slot) {
  // The instance the read reaches (where that is plain, see PlainFirst), its slot read in line
  // unless it holds an array (whose read gives the array an owner first) or it has no such slot.
  if (slot >= 0 && slot < var::kCount)
    if (const CInstance* i = PlainFirst(target))
      if (const Value* place = const_cast<CInstance*>(i)->Slot(slot); place && !place->Is(ValueKind::Array))
        return GameValue::CopyOf(*place);
  GameValue out;
  if (slot >= 0 && slot < var::kCount) Variable_GetSlotOfTarget(target, slot, kArrayWholeValue, &*out);
  return out;
}

void SetSlotOf(int32_t target, int slot, const GameValue& value, int32_t index) {
  if (slot < 0 || slot >= var::kCount) {
    RuntimeError("Variable slot %d does not exist", slot);
    return;
  }
  Value copy = *value;  // each instance takes its own counted copy
  Variable_SetSlotOfTarget(target, slot, index, &copy);
}

GameValue BuiltinOf(int32_t target, const VariableReference& variable) {
  // The instance the read reaches (where that is plain, see PlainFirst), its field read in line.
  if (const Field field = FieldOf(variable.id); field != Field::kNone)
    if (const CInstance* i = PlainFirst(target); i && i->object_kind == QXObjectBase::kInstance) {
      VariableNotFound = false;
      return ReadField(i, field);
    }
  GameValue out;
  Variable_GetValueOfTarget(target, variable.id, kArrayWholeValue, &*out);
  return out;
}

void SetBuiltinOf(int32_t target, const VariableReference& variable, const GameValue& value, int32_t index) {
  Value copy = *value;  // the setter copies what it keeps
  Variable_SetValueOfTarget(target, variable.id, index, &copy);
}

namespace {

// Calls with up to this many arguments keep their argument block on the stack.
constexpr size_t kInlineArguments = 16;

}  // namespace

namespace {

// A script called with more arguments than the frame holds: copies and pointers on the heap.
[[gnu::noinline]] GameValue CallScriptWithManyArguments(CInstance* self, CInstance* other, int script,
                                                        const GameValue* arguments, size_t count) {
  std::vector<GameValue> copies(arguments, arguments + count);
  std::vector<Value*> pointers(count);
  for (size_t i = 0; i < count; ++i) pointers[i] = &*copies[i];
  GameValue result;
  {
    ArgumentScope scope(&*copies[0], int32_t(count));
    Script_CallByIndex(self, other, *result, int(count), script, pointers.data());
  }
  return result;
}

// The copies of a call's arguments in its frame, released when it ends, whatever the script does.
struct FrameCopies {
  alignas(GameValue) unsigned char block[sizeof(GameValue) * kInlineArguments];
  size_t made = 0;
  GameValue* At(size_t i) { return reinterpret_cast<GameValue*>(block) + i; }
  ~FrameCopies() {
    while (made > 0) At(--made)->~GameValue();
  }
};

}  // namespace

GameValue CallScript(CInstance* self, CInstance* other, int script, const GameValue* arguments, size_t count) {
  // The script may change its arguments: it gets copies, released after the call. Only the copies
  // the call has are made (most calls pass a few of the block's places).
  if (count > kInlineArguments) [[unlikely]]
    return CallScriptWithManyArguments(self, other, script, arguments, count);
  FrameCopies copies;
  Value* pointers[kInlineArguments];
  for (size_t i = 0; i < count; ++i) {
    pointers[i] = &**new (copies.At(i)) GameValue(arguments[i]);
    copies.made = i + 1;
  }
  GameValue result;
  {
    ArgumentScope scope(count == 0 ? nullptr : pointers[0], int32_t(count));
    Script_CallByIndex(self, other, *result, int(count), script, pointers);
  }
  return result;
}

// Entries are appended in static-initialisation order, which the language leaves unspecified
// between files.
void GameReferences_Add(VariableReference* variable) { Registered().variables.push_back(variable); }
void GameReferences_Add(FunctionReference* function) { Registered().functions.push_back(function); }

// The game's own variables come first, in the order given up to their null, and a null
// gameVariables adds none. The registered ones follow, then the terminating null.
VariableReference** GameReferences_Variables(VariableReference* const* gameVariables) {
  References& r = Registered();
  r.variableList.clear();
  for (VariableReference* const* v = gameVariables; v && *v; ++v) r.variableList.push_back(*v);
  r.variableList.insert(r.variableList.end(), r.variables.begin(), r.variables.end());
  r.variableList.push_back(nullptr);
  return r.variableList.data();
}

FunctionReference** GameReferences_Functions() {
  References& r = Registered();
  // Copies the registered list on each call, so repeated calls never stack a second null
  // terminator.
  r.functionList = r.functions;
  r.functionList.push_back(nullptr);
  return r.functionList.data();
}
