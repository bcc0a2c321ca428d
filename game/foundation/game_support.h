// What every piece of the game's code is written with: the handler macros (each handler keeps
// its trace record for the error report), owned values, the game's variables by slot, script and
// built-in calls, and the with-loop. Resource numbers come from res::, variable slots from var::.
//
//   GAME_EVENT(obj_door, Other_10) {
//     trace.Line(1);
//     Slot(self, var::ignore) = Slot(self, var::ignore)->real > 0.5 ? 0.0 : 1.0;
//   }
//   GAME_SCRIPT(leave_room) { ...; return result; }
//   GAME_ROOM(room_intro) { ... }          // a room's creation code
//   GAME_BUILTIN(ds_map_create);           // resolved at load, called with CallBuiltin
//   GAME_BUILTIN_VAR(room_width);          // a built-in variable, read and set by its reference
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/game_code.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value.h"
#include "engine/data/ds_value.h"
#include "game_handlers.h"
#include "game_index.h"
#include "game_vars.h"

class CInstance;

// A Value that owns what it holds: released when it goes, copied with a counted reference.
class GameValue {
 public:
  GameValue() : value_(Value::MakeUndefined()) {}
  GameValue(double real) : value_(Value::MakeReal(real)) {}
  GameValue(int real) : value_(Value::MakeReal(real)) {}
  GameValue(const char* text);
  // A counted copy of a value that stays with its owner. Only texts and arrays are counted: any
  // other value is copied as it stands, in line.
  static GameValue CopyOf(const Value& value) {
    GameValue copy;
    copy.CopyFrom(value);
    return copy;
  }
  GameValue(const GameValue& other) : value_(Value::MakeUndefined()) { CopyFrom(other.value_); }
  GameValue(GameValue&& other) noexcept;
  GameValue& operator=(const GameValue& other) {
    CopyFrom(other.value_);
    return *this;
  }
  GameValue& operator=(GameValue&& other) noexcept;
  // Reals, the most of what the game's code holds, release nothing and make no call.
  ~GameValue() {
    if (!Value_ReleaseInLine(&value_)) Value_Free(&value_);
  }

  Value& operator*() { return value_; }
  const Value& operator*() const { return value_; }
  Value* operator->() { return &value_; }
  const Value* operator->() const { return &value_; }

 private:
  static bool Counted(const Value& v) { return v.Is(ValueKind::String) || v.Is(ValueKind::Array); }
  void CopyFrom(const Value& source) {
    if (Counted(source)) {
      value_.Assign(&source);
      return;
    }
    const Value kept = source;  // it may live inside what this value releases
    if (!Value_ReleaseInLine(&value_)) Value_Free(&value_);
    value_ = kept;
  }
  Value value_;
};

// One variable's place (an instance slot, a global slot, an element of either): assigning stores
// a counted copy and releases what was there.
class VariableRef {
 public:
  explicit VariableRef(Value* place) : place_(place) {}
  // A value that holds no count stored over one that holds none to release (reals, mostly) is a
  // plain copy, in line; anything else takes the counted way.
  VariableRef& operator=(const GameValue& value) {
    const Value& v = *value;
    if (!v.Is(ValueKind::String) && !v.Is(ValueKind::Array) && (place_->Is(ValueKind::Real) || !place_->NeedsRelease())) {
      *place_ = v;
      return *this;
    }
    return AssignCounted(value);
  }
  VariableRef& operator=(const VariableRef& other) { return *this = GameValue::CopyOf(*other); }
  Value& operator*() const { return *place_; }
  Value* operator->() const { return place_; }
  // Element i of a one-dimensional array held here (made an array when it is not one).
  void SetElement(int32_t index, const GameValue& value);

 private:
  VariableRef& AssignCounted(const GameValue& value);
  Value* place_;
};

// The instance's own variable in slot (var::...). A slot outside the game's variables, or no
// instance, is a runtime error; the write then goes to a scratch value.
VariableRef Slot(CInstance* self, int slot);
// A global variable by slot (var::...), checked the same way.
VariableRef Global(int slot);

// Argument i of a script, or undefined past the arguments given.
inline GameValue Argument(int argc, Value** args, int i) { return i >= 0 && i < argc ? GameValue::CopyOf(*args[i]) : GameValue(); }

// Element [row, column] of an array value (a copy); the real 0 outside the array or for a value
// that is no array, as the runtime's element read gives it.
GameValue Element(const GameValue& array, int64_t row, int64_t column);
inline GameValue Element(const GameValue& array, int64_t index) { return Element(array, 0, index); }

// The script language's value operations, as the runtime makes them: the game's cells, ties and
// keys depend on their exact rounding.
// A number used as a truth value: true above 0.5.
bool TruthOfKinds(const Value& v);
inline bool Truth(const Value& v) { return v.Is(ValueKind::Real) ? v.real > 0.5 : TruthOfKinds(v); }
inline bool Truth(const GameValue& v) { return Truth(*v); }
// Three-way comparison (-1, 0, 1): reals in single precision, equal when they differ by less than
// the math epsilon; texts by their bytes.
inline int Compare(const Value& a, const Value& b) { return CompareValues(&a, &b, ValueEpsilon); }
inline int Compare(const GameValue& a, const GameValue& b) { return Compare(*a, *b); }
inline int Compare(double a, double b) {
  const Value x = Value::MakeReal(a), y = Value::MakeReal(b);
  return Compare(x, y);
}
// A comparison a script makes against a constant (a truth test, a test for noone): in double
// precision, equal when they differ by at most the math epsilon. A value that is no number
// compares as the runtime compares it with a real.
int CompareConstantOfKinds(const Value& a, double constant);
inline int CompareConstant(const Value& a, double constant) {
  if (!a.Is(ValueKind::Real)) return CompareConstantOfKinds(a, constant);
  const double d = a.real - constant;
  if (std::fabs(d) <= ValueEpsilon) return 0;
  return d < 0 ? -1 : 1;
}
inline int CompareConstant(const GameValue& a, double constant) { return CompareConstant(*a, constant); }
// Whether a value holds a number: a real, a bool or one of the integer kinds.
bool IsNumber(const Value& v);
// The number a value holds (reals, bools and the integer kinds); 0 for anything else.
double NumberOfKinds(const Value& v);
inline double Number(const Value& v) { return v.Is(ValueKind::Real) ? v.real : NumberOfKinds(v); }
inline double Number(const GameValue& v) { return Number(*v); }
// Whether a value holds a number: a real, a boolean or an integer kind (not text, an array or unset).
bool HoldsNumber(const Value& v);
inline bool HoldsNumber(const GameValue& v) { return HoldsNumber(*v); }
// div: both operands truncated toward zero to 64-bit integers, the quotient truncated toward
// zero (-36 div 44 is 0); an operand that is not a number counts as 0. A zero divisor is a
// runtime error and gives 0.
double Div(const Value& a, const Value& b);
inline double Div(double a, double b) { return Div(Value::MakeReal(a), Value::MakeReal(b)); }
// mod: the remainder with the sign of the dividend.
double Mod(double a, double b);
// string: a text unchanged, a whole real as its digits, any other real with two decimals.
std::string String(const Value& v);
inline std::string String(const GameValue& v) { return String(*v); }

// Built-in variables of an instance through their references (GAME_BUILTIN_VAR).
GameValue GetBuiltin(CInstance* self, const VariableReference& variable);
void SetBuiltin(CInstance* self, const VariableReference& variable, const GameValue& value);
// An instance's alarm n (its steps left, -1 when off), and setting it.
double Alarm(CInstance* self, int n);
void SetAlarm(CInstance* self, int n, double steps);

// An instance id, object index or other target held in a value: its whole part, or noone (-4)
// for anything that is no number or lies outside 32 bits.
int32_t TargetOfKinds(const Value& v);
inline int32_t Target(const Value& v) {
  return v.Is(ValueKind::Real) && v.real > -2147483649.0 && v.real < 2147483648.0 ? int32_t(v.real) : TargetOfKinds(v);
}
inline int32_t Target(const GameValue& v) { return Target(*v); }
// Variables of other instances: target an instance id, or an object index (its first instance for
// a read, every instance for a write). A target without an instance reads undefined; a write of
// one element (index) makes the variable an array where it holds none.
GameValue SlotOf(int32_t target, int slot);
void SetSlotOf(int32_t target, int slot, const GameValue& value, int32_t index = kArrayWholeValue);
GameValue BuiltinOf(int32_t target, const VariableReference& variable);
// A built-in variable (element index of an array one, as alarm) of a target, every instance of an
// object index; a target without an instance is the runtime's error.
void SetBuiltinOf(int32_t target, const VariableReference& variable, const GameValue& value,
                  int32_t index = kArrayWholeValue);

// Calls script res::... with the arguments: the argument block is installed for the call and the
// caller's put back afterwards, whatever the script does.
// Neither call allocates for the arguments of a call written out in the code.
GameValue CallScript(CInstance* self, CInstance* other, int script, const GameValue* arguments, size_t count);
inline GameValue CallScript(CInstance* self, CInstance* other, int script, const std::vector<GameValue>& arguments) {
  return CallScript(self, other, script, arguments.data(), arguments.size());
}
inline GameValue CallScript(CInstance* self, CInstance* other, int script, std::initializer_list<GameValue> arguments = {}) {
  return CallScript(self, other, script, arguments.begin(), arguments.size());
}
// Calls a built-in function through its reference (GAME_BUILTIN). The arguments lie side by side
// (a GameValue is a Value), so the handler's copy of them is one move.
inline GameValue CallBuiltin(CInstance* self, CInstance* other, const FunctionReference& function, const GameValue* arguments,
                             size_t count) {
  GameValue result;
  Function_CallWithBlock(*result, self, other, int(count), count == 0 ? nullptr : &*arguments[0], function.id);
  return result;
}
inline GameValue CallBuiltin(CInstance* self, CInstance* other, const FunctionReference& function,
                             std::initializer_list<GameValue> arguments = {}) {
  return CallBuiltin(self, other, function, arguments.begin(), arguments.size());
}

// The references the game's code declares, collected at start-up, and the null-terminated lists
// the descriptor hands to the runner: the game's own variables (in slot order) first.
void GameReferences_Add(VariableReference* variable);
void GameReferences_Add(FunctionReference* function);
VariableReference** GameReferences_Variables(VariableReference* const* gameVariables);
FunctionReference** GameReferences_Functions();

struct GameReferenceRegistrar {
  explicit GameReferenceRegistrar(VariableReference* v) { GameReferences_Add(v); }
  explicit GameReferenceRegistrar(FunctionReference* f) { GameReferences_Add(f); }
};

#define GAME_BUILTIN(name)                           \
  static FunctionReference builtin_##name{#name, -1}; \
  static const GameReferenceRegistrar builtin_##name##_registered { &builtin_##name }

#define GAME_BUILTIN_VAR(name)                       \
  static VariableReference builtin_##name{#name, -1}; \
  static const GameReferenceRegistrar builtin_##name##_registered { &builtin_##name }

// An object event handler; its body sees self, other and trace.
#define GAME_EVENT(object, event)                                                                          \
  static void Object_##object##_##event##_Body(CInstance*& self, CInstance*& other, StackTraceScope& trace); \
  void Object_##object##_##event(CInstance* self, CInstance* other) {                                      \
    StackTraceScope trace(kTrace_Object_##object##_##event);                                               \
    Object_##object##_##event##_Body(self, other, trace);                                                  \
  }                                                                                                        \
  static void Object_##object##_##event##_Body([[maybe_unused]] CInstance*& self,                          \
                                               [[maybe_unused]] CInstance*& other,                         \
                                               [[maybe_unused]] StackTraceScope& trace)

// A room's creation code.
#define GAME_ROOM(room)                                                                           \
  static void Room_##room##_Create_Body(CInstance*& self, CInstance*& other, StackTraceScope& trace); \
  void Room_##room##_Create(CInstance* self, CInstance* other) {                                  \
    StackTraceScope trace(kTrace_Room_##room##_Create);                                           \
    Room_##room##_Create_Body(self, other, trace);                                                \
  }                                                                                               \
  static void Room_##room##_Create_Body([[maybe_unused]] CInstance*& self,                        \
                                        [[maybe_unused]] CInstance*& other,                       \
                                        [[maybe_unused]] StackTraceScope& trace)

// A script; its body sees self, other, result, argc, args and trace, and returns result.
#define GAME_SCRIPT(name)                                                                                  \
  static Value& Script_##name##_Body(CInstance*& self, CInstance*& other, Value& result, int argc,          \
                                     Value** args, StackTraceScope& trace);                                \
  Value& Script_##name(CInstance* self, CInstance* other, Value& result, int argc, Value** args) {         \
    StackTraceScope trace(kTrace_Script_##name);                                                           \
    return Script_##name##_Body(self, other, result, argc, args, trace);                                   \
  }                                                                                                        \
  static Value& Script_##name##_Body([[maybe_unused]] CInstance*& self, [[maybe_unused]] CInstance*& other, \
                                     Value& result, [[maybe_unused]] int argc, [[maybe_unused]] Value** args, \
                                     [[maybe_unused]] StackTraceScope& trace)
