// The arithmetic and concatenation operators that compiled game code calls on values. Each
// writes a new value into a result that holds nothing and leaves both operands unchanged.
#pragma once

#include <cstdint>

#include "engine/core/value.h"

// Value on the left, Value on the right.
Value* Value_Add(Value* result, const Value* left, const Value* right);
Value* Value_Subtract(Value* result, const Value* left, const Value* right);
Value* Value_Multiply(Value* result, const Value* left, const Value* right);
Value* Value_Divide(Value* result, const Value* left, const Value* right);

// Value on the left, a plain number on the right.
Value* Value_AddInt(Value* result, const Value* left, int32_t right);
Value* Value_AddReal(Value* result, const Value* left, double right);
Value* Value_SubtractInt(Value* result, const Value* left, int32_t right);
Value* Value_SubtractReal(Value* result, const Value* left, double right);
Value* Value_MultiplyInt(Value* result, const Value* left, int32_t right);
Value* Value_MultiplyReal(Value* result, const Value* left, double right);
Value* Value_DivideReal(Value* result, const Value* left, double right);
Value* Value_ModuloInt(Value* result, const Value* left, int32_t right);

// A plain number on the left, Value on the right: the result is always a real.
Value* Value_RealPlusValue(Value* result, double left, const Value* right);
Value* Value_RealMinusValue(Value* result, double left, const Value* right);
Value* Value_IntMinusValue(Value* result, int32_t left, const Value* right);
Value* Value_RealTimesValue(Value* result, double left, const Value* right);
Value* Value_IntTimesValue(Value* result, int32_t left, const Value* right);

// Raises "invalid type for <op> lhs=<text>, rhs=<text>" with both operands' display texts.
void Value_OperandTypeError(const char* operatorText, const Value* left, const Value* right);
