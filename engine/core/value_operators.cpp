// Operators of compiled game code. Every member with a value on the left works on a counted
// temporary copy of it, so a string or array left operand is never copied in content.
#include "engine/core/value_operators.h"

#include <cmath>

#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/text.h"

namespace {

using RealOp = double (*)(double, double);

double Plus(double a, double b) { return a + b; }
double Minus(double a, double b) { return a - b; }
double Times(double a, double b) { return a * b; }
double Over(double a, double b) { return a / b; }
double Remainder(double a, double b) { return std::fmod(a, b); }

constexpr uint32_t kRealWord = uint32_t(ValueKind::Real);
constexpr uint32_t kStringWord = uint32_t(ValueKind::String);

// What a member does when its left operand does not qualify.
enum class Refusal { Silent, TypeError, NumberToString };

struct Member {
  RealOp op;
  Refusal refusal;
  const char* operatorText;  // for Refusal::TypeError
};

constexpr Member kAdd{Plus, Refusal::Silent, nullptr};
constexpr Member kAddNumber{Plus, Refusal::NumberToString, nullptr};
constexpr Member kSubtract{Minus, Refusal::Silent, nullptr};
constexpr Member kMultiply{Times, Refusal::TypeError, "*="};
constexpr Member kDivide{Over, Refusal::TypeError, "/="};
constexpr Member kModulo{Remainder, Refusal::TypeError, "%="};

// The result (which holds nothing) takes a counted copy of temp; then temp is released.
Value* Finish(Value* result, Value* temp) {
  *result = Value::MakeUndefined();
  result->Assign(temp);
  if (temp->NeedsRelease()) Value_Free(temp);
  return result;
}

// The shared path of every member with a value on the left. rightValue is the right operand
// for messages (a temporary real when the member was given a plain number).
Value* Apply(Value* result, const Value* left, bool qualifies, double right, const Value* rightValue,
             const Member& member) {
  if (qualifies) {
    // A real left operand holds no reference, so the temporary copy is the plain record.
    result->kind = left->kind;
    result->flags = left->flags;
    result->real = member.op(left->real, right);
    return result;
  }
  Value temp = Value::MakeUndefined();
  temp.Assign(left);
  if (member.refusal == Refusal::TypeError) {
    Value_OperandTypeError(member.operatorText, left, rightValue);
  } else if (member.refusal == Refusal::NumberToString && left->kind == kStringWord) {
    RuntimeError("unable to add a number to string");
  }
  return Finish(result, &temp);
}

Value* ApplyNumber(Value* result, const Value* left, bool qualifies, double right, const Member& member) {
  const Value rightValue = Value::MakeReal(right);
  return Apply(result, left, qualifies, right, &rightValue, member);
}

bool RealWord(const Value* v) { return v->kind == kRealWord; }
bool RealKind(const Value* v) { return v->Is(ValueKind::Real); }

// A plain number on the left: kind 0 and the payload, flags untouched.
Value* StoreReal(Value* result, double v) {
  result->kind = kRealWord;
  result->real = v;
  return result;
}

// Renders a value's display text into a new block that the caller frees.
char* DisplayText(const Value* value) {
  TextBuilder builder;
  builder.AppendValue(value);
  return builder.text;
}

}  // namespace

Value* Value_Add(Value* result, const Value* left, const Value* right) {
  if (left->kind != kStringWord) return Apply(result, left, RealWord(left), right->real, right, kAdd);
  if (!right->Is(ValueKind::String)) {
    // Only a string joins a string; anything else is refused as its number twins refuse it.
    return ApplyNumber(result, left, false, 0.0, kAddNumber);
  }
  char* joined = String_Concat(Value_GetStringText(left), Value_GetStringText(right));
  Value temp = Value::MakeUndefined();
  temp.Assign(left);
  Value_SetString(&temp, joined);
  Code_Free(joined);
  return Finish(result, &temp);
}

Value* Value_AddInt(Value* result, const Value* left, int32_t right) {
  return Value_AddReal(result, left, right);
}

Value* Value_AddReal(Value* result, const Value* left, double right) {
  return ApplyNumber(result, left, RealWord(left), right, kAddNumber);
}

Value* Value_Subtract(Value* result, const Value* left, const Value* right) {
  return Apply(result, left, RealWord(left) && RealWord(right), right->real, right, kSubtract);
}

Value* Value_SubtractInt(Value* result, const Value* left, int32_t right) {
  return Value_SubtractReal(result, left, right);
}

Value* Value_SubtractReal(Value* result, const Value* left, double right) {
  return ApplyNumber(result, left, RealWord(left), right, kSubtract);
}

Value* Value_Multiply(Value* result, const Value* left, const Value* right) {
  return Apply(result, left, RealKind(left), right->real, right, kMultiply);
}

Value* Value_MultiplyInt(Value* result, const Value* left, int32_t right) {
  return Value_MultiplyReal(result, left, right);
}

Value* Value_MultiplyReal(Value* result, const Value* left, double right) {
  return ApplyNumber(result, left, RealKind(left), right, kMultiply);
}

Value* Value_Divide(Value* result, const Value* left, const Value* right) {
  return Apply(result, left, RealKind(left), right->real, right, kDivide);
}

Value* Value_DivideReal(Value* result, const Value* left, double right) {
  return ApplyNumber(result, left, RealKind(left), right, kDivide);
}

Value* Value_ModuloInt(Value* result, const Value* left, int32_t right) {
  return ApplyNumber(result, left, RealKind(left), right, kModulo);
}

Value* Value_RealPlusValue(Value* result, double left, const Value* right) {
  return StoreReal(result, left + right->real);
}

Value* Value_RealMinusValue(Value* result, double left, const Value* right) {
  return StoreReal(result, RealWord(right) ? left - right->real : left);
}

Value* Value_IntMinusValue(Value* result, int32_t left, const Value* right) {
  return Value_RealMinusValue(result, left, right);
}

Value* Value_RealTimesValue(Value* result, double left, const Value* right) {
  return StoreReal(result, left * right->real);
}

Value* Value_IntTimesValue(Value* result, int32_t left, const Value* right) {
  return StoreReal(result, double(left) * right->real);
}

void Value_OperandTypeError(const char* operatorText, const Value* left, const Value* right) {
  char* leftText = DisplayText(left);
  char* rightText = DisplayText(right);
  RuntimeError("invalid type for %s lhs=%s, rhs=%s", operatorText, leftText ? leftText : "",
               rightText ? rightText : "");
  MemoryManager::Free(leftText);
  MemoryManager::Free(rightText);
}
