// The game code's helpers: owned values, slot access, script and built-in calls, and the
// references collected from the handlers' files.
#include "game/foundation/game_support.h"

#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/script_arguments.h"
#include "engine/core/script_object.h"
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"

namespace {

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

VariableRef Scratch() {
  if (g_scratch.NeedsRelease()) Value_Free(&g_scratch);
  g_scratch = Value::MakeUndefined();
  return VariableRef(&g_scratch);
}

}  // namespace

static_assert(sizeof(GameValue) == sizeof(Value), "argument blocks are arrays of GameValue");

GameValue::GameValue(const char* text) : value_(Value::MakeUndefined()) { Value_MakeString(&value_, text); }

GameValue GameValue::CopyOf(const Value& value) {
  GameValue copy;
  copy.value_.Assign(&value);
  return copy;
}

GameValue::GameValue(const GameValue& other) : value_(Value::MakeUndefined()) { value_.Assign(&other.value_); }

GameValue::GameValue(GameValue&& other) noexcept : value_(other.value_) { other.value_ = Value::MakeUndefined(); }

GameValue& GameValue::operator=(const GameValue& other) {
  value_.Assign(&other.value_);
  return *this;
}

GameValue& GameValue::operator=(GameValue&& other) noexcept {
  if (this != &other) {
    if (value_.NeedsRelease()) Value_Free(&value_);
    value_ = other.value_;
    other.value_ = Value::MakeUndefined();
  }
  return *this;
}

GameValue::~GameValue() {
  if (value_.NeedsRelease()) Value_Free(&value_);
}

VariableRef& VariableRef::operator=(const GameValue& value) {
  place_->Assign(&*value);
  return *this;
}

void VariableRef::SetElement(int32_t index, const GameValue& value) {
  Value copy = *value;  // the element takes its own counted copy of this
  Value_SetArrayElement(place_, &copy, index);
}

VariableRef Slot(CInstance* self, int slot) {
  if (!self || slot < 0 || slot >= var::kCount) {
    RuntimeError("Variable slot %d does not exist%s", slot, self ? "" : " (no instance)");
    return Scratch();
  }
  Value* place = self->SlotForWrite(slot);
  return place ? VariableRef(place) : Scratch();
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

GameValue GetBuiltin(CInstance* self, const VariableReference& variable) {
  GameValue out;
  Variable_GetValue(self, variable.id, kArrayWholeValue, &*out);
  return out;
}

void SetBuiltin(CInstance* self, const VariableReference& variable, const GameValue& value) {
  Value copy = *value;  // the setter copies what it keeps
  Variable_SetValue(self, variable.id, kArrayWholeValue, &copy);
}

GameValue CallScript(CInstance* self, CInstance* other, int script, const std::vector<GameValue>& arguments) {
  // The script may change its arguments: it gets copies, released after the call.
  std::vector<GameValue> copies(arguments);
  std::vector<Value*> pointers;
  for (GameValue& a : copies) pointers.push_back(&*a);
  GameValue result;
  {
    ArgumentScope scope(copies.empty() ? nullptr : &*copies[0], int32_t(copies.size()));
    Script_CallByIndex(self, other, *result, int(pointers.size()), script, pointers.data());
  }
  return result;
}

GameValue CallBuiltin(CInstance* self, CInstance* other, const FunctionReference& function,
                      std::initializer_list<GameValue> arguments) {
  std::vector<Value*> pointers;
  for (const GameValue& a : arguments) pointers.push_back(const_cast<Value*>(&*a));
  GameValue result;
  Function_CallByIndex(self, other, *result, int(pointers.size()), function.id, pointers.data());
  return result;
}

void GameReferences_Add(VariableReference* variable) { Registered().variables.push_back(variable); }
void GameReferences_Add(FunctionReference* function) { Registered().functions.push_back(function); }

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
  r.functionList = r.functions;
  r.functionList.push_back(nullptr);
  return r.functionList.data();
}
