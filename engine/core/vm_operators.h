// The interpreter's arithmetic, bitwise, conversion, comparison, duplication and discard
// instructions. Each works on the raw typed slots its type byte names; value operands are
// resolved by their kind first. Integer arithmetic wraps, a division never traps, and a double
// that has no integer (NaN, out of range) becomes the smallest integer.
#pragma once

#include <cstdint>

#include "engine/core/vm_core.h"

// A double truncated toward zero; NaN and values outside the type give its minimum.
int64_t VM_TruncateToInt64(double v);
int32_t VM_TruncateToInt32(double v);

// The stack type a binary arithmetic instruction leaves (a value when either operand is one or
// the word asks for the script-object form); the load check types the stack with it.
uint32_t VM_BinaryResultType(uint32_t word);

// Comparison modes of "set" (bits 8-11 of the word).
constexpr uint32_t kCmpLess = 1, kCmpLessEqual = 2, kCmpEqual = 3, kCmpNotEqual = 4, kCmpGreaterEqual = 5,
                   kCmpGreater = 6;

// The swap form of dup (bits 8-14 set, bit 15 clear); bit 15 alone asks for a copy of one item.
inline bool VM_DupIsSwap(uint32_t word) { return (word & 0x8000) == 0 && (word & 0x7f00) != 0; }

// A counted copy of a value into a slot that holds nothing (strings and arrays count up; a copy
// never owns the object an owned pointer points at).
void VM_CopyValue(Value* destination, const Value* source);

// The text of a followed by the text of b (each up to its first zero byte), as a new string.
RefString* VM_Concatenate(const RefString* a, const RefString* b);
