// The interpreter's operators over typed stack slots.
#include "engine/core/vm_operators.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/vm_debug.h"

namespace {

// An operand as the pair tables see it: t is the resolved type (0 double, 2 int32, 3 int64,
// 4 bool, 6 string, 15 undefined) or kBad when it did not resolve (or was a float).
constexpr uint32_t kBad = 0xff;

// The type t says which field holds the operand: d for double, i for int32 and bool, l for int64,
// s for string. A string that the operator rejects leaves t at kBad while s is still set, so the
// reference has to be released whether or not the operand resolved.
struct Operand {
  uint32_t t = kBad;
  bool isValue = false;
  // WriteValueResult gets this whole word, bits above kValueKindMask included, so that a result of
  // the same kind can keep them.
  uint32_t kind = 0;  // the value's kind word
  double d = 0;
  int32_t i = 0;
  int64_t l = 0;
  RefString* s = nullptr;  // owned reference (released after the operation)
};

struct OpInfo {
  const char* name;       // "DoAdd"
  const char* execError;  // "DoAdd :: Execution Error"
};

// The handler number picks the row, so rows must stay in number order: eight empty rows put DoMul
// at 8, and two more after DoXor at 16 put DoShl at 19. The mask keeps the index inside the 32
// rows. Handlers without an entry have null texts.
const OpInfo& Info(uint32_t handler) {
  static const OpInfo kInfo[32] = {
      {}, {}, {}, {}, {}, {}, {}, {},
      {"DoMul", "DoMul :: Execution Error"}, {"DoDiv", "DoDiv :: Execution Error"},
      {"DoRem", "DoRem :: Execution Error"}, {"DoMod", "DoMod :: Execution Error"},
      {"DoAdd", "DoAdd :: Execution Error"}, {"DoSub", "DoSub:: Execution Error"},
      {"DoAnd", "DoAnd :: Execution Error"}, {"DoOr", "DoOr :: Execution Error"},
      {"DoXor", "DoXor :: Execution Error"}, {}, {},
      {"DoShl", "DoShl :: Execution Error"}, {"DoShr", "DoShr :: Execution Error"},
  };
  return kInfo[handler & 31];
}

// Clearing the pointer makes a second call harmless, and an operand without a string passes
// through untouched.
void Release(Operand& o) {
  if (o.s) o.s->Release();
  o.s = nullptr;
}

// Reads an operand of stack type type at at; value operands resolve by kind (strings only where
// the operator takes them). side is 1 for the right-hand (top) operand, 2 for the left.
Operand ReadOperand(uint32_t type, const uint8_t* at, uint32_t handler, int side, bool takesStrings, VMContext* c) {
  // The operand starts as kBad, so a branch that fails or returns early needs no extra marking;
  // VM_DoArithmetic sees the missing type and takes its error path.
  Operand o;
  switch (type) {
    case kVMDouble:
      o.t = kVMDouble;
      o.d = VM_Read<double>(at);
      return o;
    case kVMInt32:
      o.t = kVMInt32;
      o.i = VM_Read<int32_t>(at);
      return o;
    case kVMInt64:
      o.t = kVMInt64;
      o.l = VM_Read<int64_t>(at);
      return o;
    case kVMBool:
      o.t = kVMBool;
      o.i = VM_Read<int32_t>(at);
      return o;
    case kVMString:
      // The reference goes into the operand before the check, so a rejected string is still
      // dropped by the caller's Release.
      o.s = VM_StringTake(VM_Read<uint32_t>(at));
      if (takesStrings) {
        o.t = kVMString;
      } else {
        VM_Error(c, "%s :: Execution Engine - Cannot operate on string type", Info(handler).name);
      }
      return o;
    case kVMValue:
      break;
    default:
      return o;  // a float pairs with nothing
  }
  Value v = VM_Read<Value>(at);
  o.isValue = true;
  o.kind = v.kind;
  const char* name = Info(handler).name;
  // Message prefixes differ by operator. Multiplication prints the bare text, subtraction and the
  // right side of a left shift print "::", and the rest name the side, as in "DoAdd :1: undefined
  // value" for the right operand of an addition.
  const bool plain = handler == kOpMul;
  const bool sharedSide = handler == kOpSub || (handler == kOpShl && side == 1);
  // The side's text is made only for a message.
  char sideText[8] = "::";
  if (!sharedSide) {
    sideText[0] = ':';
    sideText[1] = char('0' + side);
    sideText[2] = ':';
    sideText[3] = 0;
  }
  auto fail = [&](const char* what) {
    if (plain)
      VM_Error(c, "%s", what);
    else
      VM_Error(c, "%s %s %s", name, sideText, what);
  };
  switch (v.Kind()) {
    // A value of kind Bool keeps its truth in the real field, so it takes part as a double, unlike
    // a bool slot, which keeps type 4.
    case ValueKind::Real:
    case ValueKind::Bool:
      o.t = kVMDouble;
      o.d = v.real;
      return o;
    case ValueKind::Int32:
      o.t = kVMInt32;
      o.i = v.i32;
      return o;
    case ValueKind::Int64:
      o.t = kVMInt64;
      o.l = v.i64;
      return o;
    case ValueKind::String:
      // This branch must return before the Value_Free below, or the reference now held by the
      // operand would be dropped twice.
      o.s = v.str;  // the value's reference moves to the operand
      if (takesStrings) {
        o.t = kVMString;
      } else {
        VM_Error(c, "%s %s Execution Engine - Cannot operate on string type", name, sideText);
      }
      return o;
    case ValueKind::Array:
      fail("illegal array use");
      break;
    case ValueKind::Pointer:
      fail("illegal pointer use");
      break;
    case ValueKind::Undefined:
      fail("undefined value");
      break;
    // Null, Unset, Object and Iterator have no case of their own and end here too.
    default:
      fail(plain ? "Variable is malformed" : "Malformed variable");
      break;
  }
  // Just the failing kinds get this far. The operand has taken nothing from them, so whatever
  // reference the slot held is given up here.
  if (v.NeedsRelease()) Value_Free(&v);
  return o;
}

// Wrapping integer arithmetic without undefined behaviour.
template <class T>
T WrapAdd(T a, T b) {
  using U = std::make_unsigned_t<T>;
  // Unsigned addition wraps where signed overflow would be undefined: for int32, 2147483647 + 1
  // gives -2147483648.
  return T(U(a) + U(b));
}
template <class T>
T WrapSub(T a, T b) {
  using U = std::make_unsigned_t<T>;
  return T(U(a) - U(b));
}
template <class T>
T WrapMul(T a, T b) {
  using U = std::make_unsigned_t<T>;
  // This holds for the int32 and int64 it is used with. A 16-bit type would be promoted to signed
  // int before multiplying and could overflow again.
  return T(U(a) * U(b));
}
// The minimum divided by -1 wraps to the minimum; its remainder is 0.
template <class T>
T WrapDiv(T a, T b) {
  // The minimum divided by -1 does not fit its type and is undefined in C++, so -1 is handled as a
  // wrapping negation. A zero divisor is not handled here; callers test for it first.
  if (b == -1) return WrapSub<T>(0, a);
  return a / b;
}
template <class T>
T WrapMod(T a, T b) {
  // Every integer leaves remainder 0 by -1, and returning early avoids the same undefined case as
  // in WrapDiv.
  if (b == -1) return 0;
  return a % b;
}

// None is the state of a result nobody has filled in; both writers store it as zero.
enum class Result { Double, Int32, Int64, String, Bool, None };

// The string is an owned reference that passes to the slot or value the result is written to, so
// it is not released after writing.
struct Computed {
  Result r = Result::None;
  double d = 0;
  int32_t i = 0;
  int64_t l = 0;
  RefString* s = nullptr;
};

// Bool is left out on purpose of the pair rules: int32 plus a bool slot has no row in Arithmetic
// and ends as an execution error.
bool IsNumeric(uint32_t t) { return t == kVMDouble || t == kVMInt32 || t == kVMInt64; }
// An int64 beyond 2 to the 53rd may be rounded here, so mixing it with a double can change its low
// digits.
double AsDouble(const Operand& o) {
  return o.t == kVMDouble ? o.d : o.t == kVMInt64 ? double(o.l) : double(o.i);
}
// Doubles lose their fraction toward zero, 7.9 to 7 and -7.9 to -7. NaN and values out of range
// become INT64_MIN.
int64_t AsInt64(const Operand& o) {
  return o.t == kVMDouble ? VM_TruncateToInt64(o.d) : o.t == kVMInt64 ? o.l : int64_t(o.i);
}

}  // namespace

// Builds a new string and leaves both inputs alone, so the caller may release them afterwards. A
// null string or null text counts as empty. Lengths come from strlen, so the text ends at its
// first zero byte.
RefString* VM_Concatenate(const RefString* a, const RefString* b) {
  const char* at = a && a->text ? a->text : "";
  const char* bt = b && b->text ? b->text : "";
  const size_t la = std::strlen(at), lb = std::strlen(bt);
  // The constructor must give room for one byte more than the length passed, because the
  // terminator is written at index la + lb. The same holds in Repeat.
  auto* s = new RefString(int32_t(la + lb));
  std::memcpy(s->text, at, la);
  std::memcpy(s->text + la, bt, lb);
  s->text[la + lb] = 0;
  return s;
}

namespace {

RefString* Repeat(const RefString* text, int64_t count, VMContext* c) {
  const char* t = text && text->text ? text->text : "";
  const size_t n = std::strlen(t);
  // A count of zero or below gives an empty string. Catching an empty text here also keeps the
  // limit check below from dividing by zero.
  if (count <= 0 || n == 0) return new RefString("");
  // A text longer than a string may hold is refused rather than allocated.
  if (uint64_t(count) > uint64_t(INT32_MAX) / n) {
    // The limit is tested by division so that the product cannot overflow: a text of 2 bytes may
    // be repeated 1073741823 times, and one more is refused with an empty result.
    VM_Error(c, "DoMul :: string repeated past its size limit");
    return new RefString("");
  }
  auto* s = new RefString(int32_t(n * size_t(count)));
  for (int64_t k = 0; k < count; ++k) std::memcpy(s->text + size_t(k) * n, t, n);
  s->text[n * size_t(count)] = 0;
  return s;
}

// The numeric pairs of one operator; ok is false when the pair has no row.
Computed Arithmetic(uint32_t handler, const Operand& L, const Operand& R, uint32_t word, bool* ok, VMContext* c) {
  Computed out;
  *ok = true;
  // The left type sits in the high four bits and the right type in the low four, so 0x26 is an
  // int32 on the left with a string on the right. Unresolved operands must be kept out, as kBad
  // does not fit four bits.
  const uint32_t pair = L.t << 4 | R.t;
  const bool bothNumeric = IsNumeric(L.t) && IsNumeric(R.t);
  const bool anyDouble = L.t == kVMDouble || R.t == kVMDouble;
  const bool wide = L.t == kVMInt64 || R.t == kVMInt64;
  // Stores an integer result at the width of the pair: int64 when either side is one, int32
  // otherwise. The divide-by-zero paths use it too, so their zero still has the type the stack
  // expects.
  auto integer = [&](int64_t v) {
    if (wide) {
      out.r = Result::Int64;
      out.l = v;
    } else {
      out.r = Result::Int32;
      out.i = int32_t(v);
    }
  };
  switch (handler) {
    case kOpAdd:
    case kOpSub:
    case kOpMul:
      if (handler == kOpAdd && pair == 0x66) {
        out.r = Result::String;
        out.s = VM_Concatenate(L.s, R.s);
        return out;
      }
      // Repetition needs the count on the left: 3 * "ab" gives "ababab", while "ab" * 3 is pair
      // 0x62 and has no row. A double count is truncated, so 2.9 repeats twice.
      if (handler == kOpMul && (pair == 0x06 || pair == 0x26)) {
        out.r = Result::String;
        out.s = Repeat(R.s, L.t == kVMDouble ? VM_TruncateToInt64(L.d) : L.i, c);
        return out;
      }
      if (!bothNumeric) break;
      // A double on either side makes the whole operation double, even when the other side is an
      // int64.
      if (anyDouble) {
        const double a = AsDouble(L), b = AsDouble(R);
        out.r = Result::Double;
        out.d = handler == kOpAdd ? a + b : handler == kOpSub ? a - b : a * b;
      } else if (wide) {
        const int64_t a = AsInt64(L), b = AsInt64(R);
        out.r = Result::Int64;
        out.l = handler == kOpAdd ? WrapAdd(a, b) : handler == kOpSub ? WrapSub(a, b) : WrapMul(a, b);
      } else {
        out.r = Result::Int32;
        // Two int32 operands stay at 32 bits and wrap there; the result is not widened to int64.
        out.i = handler == kOpAdd ? WrapAdd(L.i, R.i) : handler == kOpSub ? WrapSub(L.i, R.i) : WrapMul(L.i, R.i);
      }
      return out;
    case kOpDiv:
      if (!bothNumeric) break;
      if (anyDouble) {
        out.r = Result::Double;
        // Floating division by zero is not reported; it yields an infinity or NaN. Just the
        // integer path below raises the error.
        out.d = AsDouble(L) / AsDouble(R);
        return out;
      }
      if (AsInt64(R) == 0) {
        VM_Error(c, "DoDiv :: Divide by zero");
        integer(0);
        return out;
      }
      integer(wide ? WrapDiv(AsInt64(L), AsInt64(R)) : WrapDiv(L.i, R.i));
      return out;
    case kOpRem: {
      if (!bothNumeric) break;
      // Both sides are cut to integers before dividing, so 7.9 and 2.5 give 7 / 2 = 3, returned as
      // 3.0. A divisor such as 0.5 becomes 0 and is reported as a division by zero.
      const int64_t a = AsInt64(L), b = AsInt64(R);
      if (b == 0) {
        VM_Error(c, "DoRem :: Divide by zero");
        if (anyDouble) {
          out.r = Result::Double;
        } else {
          integer(0);
        }
        return out;
      }
      // The integer quotient (the language's "div").
      if (anyDouble) {
        out.r = Result::Double;
        out.d = double(WrapDiv(a, b));
      } else {
        integer(wide ? WrapDiv(a, b) : WrapDiv(L.i, R.i));
      }
      return out;
    }
    case kOpMod:
      if (!bothNumeric) break;
      if (anyDouble) {
        const double b = AsDouble(R);
        out.r = Result::Double;
        // Divisors closer to zero than 1e-10 count as zero, and the result is then the default
        // 0.0. Otherwise fmod keeps the sign of the left side: -7.5 and 2 give -1.5.
        if (std::fabs(b) < 1e-10) {
          VM_Error(c, "DoMod :: Divide by zero");
          return out;
        }
        out.d = std::fmod(AsDouble(L), b);
        return out;
      }
      if (AsInt64(R) == 0) {
        VM_Error(c, "DoMod :: Divide by zero");
        integer(0);
        return out;
      }
      integer(wide ? WrapMod(AsInt64(L), AsInt64(R)) : WrapMod(L.i, R.i));
      return out;
    case kOpAnd:
    case kOpOr:
    case kOpXor: {
      auto bits = [&](int64_t a, int64_t b) {
        return handler == kOpAnd ? a & b : handler == kOpOr ? a | b : a ^ b;
      };
      if (pair == 0x44) {
        out.r = Result::Bool;
        out.i = handler == kOpAnd ? (L.i == 1 && R.i == 1) : handler == kOpOr ? (L.i == 1 || R.i == 1)
                                                                                : ((L.i != 0) != (R.i != 0));
        return out;
      }
      // A bool with a double is combined as integers and returned as a double: true and 7.9 become
      // 1 & 7, giving 1.0. Xor has no such row, so that pair falls through to the numeric test and
      // fails there.
      if (handler != kOpXor && (pair == 0x04 || pair == 0x40)) {
        const int64_t a = L.t == kVMBool ? L.i : VM_TruncateToInt64(L.d);
        const int64_t b = R.t == kVMBool ? R.i : VM_TruncateToInt64(R.d);
        out.r = Result::Double;
        out.d = double(bits(a, b));
        return out;
      }
      if (!bothNumeric) break;
      if (anyDouble) {
        out.r = Result::Double;
        out.d = double(bits(AsInt64(L), AsInt64(R)));
      } else {
        // Two int32 operands are sign-extended first. The upper half of the result then just
        // repeats the sign, so cutting it back to 32 bits loses nothing.
        integer(bits(AsInt64(L), AsInt64(R)));
      }
      return out;
    }
    case kOpShl:
    case kOpShr: {
      if (!bothNumeric) break;
      const bool shr = handler == kOpShr;
      if (!anyDouble && !wide) {
        // Only the low five bits of the count are used, since C++ leaves larger or negative shifts
        // undefined: a count of 33 shifts by 1. Shifting left through unsigned keeps bits that
        // move into the sign position well defined.
        const uint32_t n = uint32_t(R.i) & 31;
        int32_t v = shr ? (L.i >> n) : int32_t(uint32_t(L.i) << n);
        if (shr && (word & 0x8000)) v &= 0x7fffffff;
        out.r = Result::Int32;
        out.i = v;
        return out;
      }
      // As soon as one side is int64 or double the shift runs at 64 bits with a six-bit count. A
      // double pair then converts back, so 1.0 shifted left by 40 gives 1099511627776.0.
      const int64_t a = AsInt64(L);
      const uint32_t n = uint32_t(AsInt64(R)) & 63;
      int64_t v = shr ? (a >> n) : int64_t(uint64_t(a) << n);
      if (shr && (word & 0x8000)) v &= INT64_MAX;
      if (anyDouble) {
        out.r = Result::Double;
        out.d = double(v);
      } else {
        out.r = Result::Int64;
        out.l = v;
      }
      return out;
    }
    default:
      break;
  }
  *ok = false;
  return out;
}

// The script-object forms of the binary operators: both sides as numbers (add mode 1 joins texts
// when either side is one), the result a real value.
Computed ScriptArithmetic(uint32_t handler, uint32_t mode, Value& left, Value& right, uint32_t word, VMContext* c) {
  // Both values are only borrowed. VM_DoArithmetic frees them after the call, so nothing in the
  // result may point into them; joined texts are copied.
  Computed out;
  ObjectRuntimeServices& rt = ObjectRuntimeService();
  if (handler == kOpAdd && mode == 1 && (left.Is(ValueKind::String) || right.Is(ValueKind::String))) {
    std::string a, b;
    // Strings are copied directly. Other kinds go through Value_AppendText, which grows a buffer
    // that must be freed here; at marks the end of the text, so the length is at - buffer.
    auto text = [](const Value& v, std::string* s) {
      if (v.Is(ValueKind::String)) {
        *s = Value_GetStringText(&v) ? Value_GetStringText(&v) : "";
        return;
      }
      char* buffer = nullptr;
      char* at = nullptr;
      size_t capacity = 0;
      Value_AppendText(&at, &buffer, &capacity, &v);
      *s = buffer ? std::string(buffer, size_t(at - buffer)) : std::string();
      MemoryManager::Free(buffer);
    };
    text(left, &a);
    text(right, &b);
    out.r = Result::String;
    out.s = new RefString((a + b).c_str());
    return out;
  }
  Value a = Value::MakeReal(0), b = Value::MakeReal(0);
  // A failed conversion is reported, but the computation still runs to the end so that the caller
  // has a result to write in place of the two operands.
  if (rt.JS_ToNumber(&a, &left) != 0) VM_Error(c, "Could not convert left-hand-side of operator to a number");
  if (rt.JS_ToNumber(&b, &right) != 0) VM_Error(c, "Could not convert right-hand-side of operator to a number");
  const double x = a.real, y = b.real;
  out.r = Result::Double;
  auto i32 = [](double v) { return VM_TruncateToInt32(v); };
  switch (handler) {
    case kOpAdd: out.d = x + y; break;
    case kOpSub: out.d = x - y; break;
    case kOpMul: out.d = x * y; break;
    case kOpDiv: out.d = x / y; break;
    case kOpMod: out.d = std::isfinite(x) && std::isfinite(y) ? std::fmod(x, y) : NAN; break;
    // The bitwise forms work on 32-bit integers, and every int32 fits a double exactly, so
    // converting back loses nothing.
    case kOpAnd: out.d = double(i32(x) & i32(y)); break;
    case kOpOr: out.d = double(i32(x) | i32(y)); break;
    case kOpXor: out.d = double(i32(x) ^ i32(y)); break;
    case kOpShl: out.d = double(int32_t(uint32_t(i32(x)) << (uint32_t(i32(y)) & 31))); break;
    // With bit 0x8000 set, zeros are shifted in and the result is unsigned: -1 shifted by 0 gives
    // 4294967295, which a double can hold but an int32 could not. Without the bit the sign is
    // shifted in, and -8 by 1 gives -4.
    case kOpShr:
      if (word & 0x8000)
        out.d = double(uint32_t(i32(x)) >> (uint32_t(i32(y)) & 31));
      else
        out.d = double(i32(x) >> (uint32_t(i32(y)) & 31));
      break;
    default: out.d = 0; break;
  }
  return out;
}

// Sizes must match what WriteSlotResult stores: strings are 4-byte handles, bools are int32, and
// None is written as a 4-byte zero.
int32_t SlotSize(Result r) {
  switch (r) {
    case Result::Double:
    case Result::Int64:
      return 8;
    default:
      return 4;
  }
}

// Writes a value result whose kind follows the operand kind when that kind holds the result.
void WriteValueResult(uint8_t* at, const Computed& r, uint32_t operandKind) {
  Value v = Value::MakeReal(0);
  // The kind is compared without its extra bits, but when it matches the full operand word is
  // written back. A result of another type gets a plain kind word.
  const auto kind = ValueKind(operandKind & kValueKindMask);
  switch (r.r) {
    case Result::Double:
    case Result::None:
      v.real = r.d;
      // Bool may be kept because it stores its number in the same field as Real.
      v.kind = kind == ValueKind::Real || kind == ValueKind::Bool ? operandKind : uint32_t(ValueKind::Real);
      break;
    case Result::Bool:
      v.real = r.i;
      v.kind = uint32_t(ValueKind::Bool);
      break;
    case Result::Int32:
      // Writing through i64 fills the whole payload with the sign-extended number, so no bytes of
      // the initial real zero remain. VM_DoSet reads Int32 values back through i64.
      v.i64 = r.i;
      v.kind = kind == ValueKind::Int32 ? operandKind : uint32_t(ValueKind::Int32);
      break;
    case Result::Int64:
      v.i64 = r.l;
      v.kind = kind == ValueKind::Int64 ? operandKind : uint32_t(ValueKind::Int64);
      break;
    case Result::String:
      // Clearing the payload first leaves no undefined upper bytes where a pointer is shorter than
      // eight bytes.
      v.i64 = 0;
      v.str = r.s;
      v.kind = uint32_t(ValueKind::String);
      break;
  }
  VM_Write(at, v);
}

// The result owns its string, and that reference passes to the handle stored in the slot.
void WriteSlotResult(uint8_t* at, const Computed& r) {
  switch (r.r) {
    case Result::Double: VM_Write(at, r.d); break;
    case Result::Int64: VM_Write(at, r.l); break;
    case Result::Int32:
    case Result::Bool: VM_Write(at, r.i); break;
    case Result::String: VM_Write(at, VM_StringHandle(r.s)); break;
    case Result::None: VM_Write<int32_t>(at, 0); break;
  }
}

// The slot type of a computed result of a binary instruction, as the load check expects it.
Result NaturalResult(uint32_t handler, uint32_t t2, uint32_t t1) {
  // These rules must stay in step with Arithmetic. VM_BinaryResultType announces the type from
  // here, and the error path of VM_DoArithmetic uses it to choose its zero result, so a row added
  // in one place alone would move the stack pointer by the wrong amount. Pairs without a row still
  // get a type: string minus double is Double.
  const uint32_t pair = t2 << 4 | t1;
  if (pair == 0x66 && handler == kOpAdd) return Result::String;
  if ((pair == 0x06 || pair == 0x26) && handler == kOpMul) return Result::String;
  if (pair == 0x44 && (handler == kOpAnd || handler == kOpOr || handler == kOpXor)) return Result::Bool;
  if ((pair == 0x04 || pair == 0x40) && (handler == kOpAnd || handler == kOpOr)) return Result::Double;
  if (t1 == kVMDouble || t2 == kVMDouble) return Result::Double;
  if (t1 == kVMInt64 || t2 == kVMInt64) return Result::Int64;
  return Result::Int32;
}

// Takes left minus right and treats differences within ValueEpsilon as equal, so less and greater
// need a gap larger than that. A NaN difference fails each test except not-equal, which is why
// that one is written as a negation. An unknown mode is false.
bool CompareDifference(double diff, uint32_t mode) {
  const double e = ValueEpsilon;
  switch (mode) {
    case kCmpLess: return diff < -e;
    case kCmpLessEqual: return diff <= e;
    case kCmpEqual: return diff >= -e && diff <= e;
    case kCmpNotEqual: return !(diff >= -e && diff <= e);
    case kCmpGreaterEqual: return diff >= -e;
    case kCmpGreater: return diff > e;
    default: return false;
  }
}

// Takes a strcmp result, of which only the sign matters.
bool CompareOrder(int order, uint32_t mode) {
  switch (mode) {
    case kCmpLess: return order < 0;
    case kCmpLessEqual: return order <= 0;
    case kCmpEqual: return order == 0;
    case kCmpNotEqual: return order != 0;
    case kCmpGreaterEqual: return order >= 0;
    case kCmpGreater: return order > 0;
    default: return false;
  }
}

// A null string reads as "", so it compares equal to an empty one.
const char* Text(const RefString* s) { return s && s->text ? s->text : ""; }

// A stack slot of any type as a value (ownership moves into the value).
Value SlotAsValue(uint32_t type, uint8_t* at) {
  Value v = Value::MakeUndefined();
  VMSlotToValue(&v, type, at);
  return v;
}

}  // namespace

// Converting an out-of-range double to an integer is undefined in C++, so the range is checked
// first. The upper bound, 2 to the 63rd, is itself excluded because INT64_MAX is one less. The
// negated test also catches NaN, for which both comparisons are false.
int64_t VM_TruncateToInt64(double v) {
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return int64_t(v);
}

// The bounds are exclusive and one beyond the int32 range, because the fraction is dropped
// afterwards: 2147483647.9 is accepted and gives 2147483647, and -2147483648.5 gives -2147483648.
int32_t VM_TruncateToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return int32_t(v);
}

// Tells from the instruction word alone which slot type VM_DoArithmetic will leave. A value on
// either side gives a value, and so does a nonzero mode, except on kOpRem, which ignores its mode
// bits. An int32 with a double gives a double.
uint32_t VM_BinaryResultType(uint32_t word) {
  const uint32_t handler = VM_Handler(word), t1 = VM_FirstType(word), t2 = VM_SecondType(word);
  const uint32_t mode = (word >> 8) & 15;
  if (t1 == kVMValue || t2 == kVMValue || (mode != 0 && handler != kOpRem)) return kVMValue;
  switch (NaturalResult(handler, t2, t1)) {
    case Result::Double: return kVMDouble;
    case Result::Int64: return kVMInt64;
    case Result::String: return kVMString;
    case Result::Bool: return kVMBool;
    default: return kVMInt32;
  }
}

// Makes a second holder of the same value: strings and arrays are shared by raising their count.
// The old content of the destination is overwritten without being released, so it must not own
// anything.
void VM_CopyValue(Value* destination, const Value* source) {
  std::memcpy(destination, source, sizeof(Value));
  switch (source->Kind()) {
    case ValueKind::String:
      if (source->str) ++source->str->refCount;
      break;
    case ValueKind::Array:
      if (source->arr) ++source->arr->refCount;
      break;
    case ValueKind::Pointer:
      // Only the source stays the owner of the pointer; if both kept the flag, both would try to
      // free it.
      destination->flags &= ~kValueFlagOwned;
      break;
    case ValueKind::Real:
    case ValueKind::Bool:
    case ValueKind::Int32:
    case ValueKind::Int64:
    case ValueKind::Object:
    case ValueKind::Iterator:
      break;
    // The remaining kinds, such as Undefined and Unset, keep their kind word but get a zero
    // payload.
    default:
      destination->i64 = 0;
      break;
  }
}

// The stack grows downward, so the right operand lies at sp and the left one just above it. The
// result is placed to finish where the left operand finished, and its start is the new stack
// pointer. For a double left and an int32 right, the slots cover 12 bytes, the result takes the
// last 8, and sp + 4 is returned.
uint8_t* VM_DoArithmetic(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* c) {
  const uint32_t handler = VM_Handler(word);
  const uint32_t t1 = VM_FirstType(word), t2 = VM_SecondType(word);
  uint8_t* leftAt = sp + VMTypeSize(t1);
  uint8_t* end = leftAt + VMTypeSize(t2);
  const uint32_t mode = (word >> 8) & 15;
  const bool anyValue = t1 == kVMValue || t2 == kVMValue;
  // The script-object forms (a mode on an operator that has one).
  if (mode != 0 && handler != kOpRem) {
    // Both slots are turned into values before anything is written, because the result overlaps
    // the operands' bytes.
    Value right = SlotAsValue(t1, sp), left = SlotAsValue(t2, leftAt);
    const Computed r = ScriptArithmetic(handler, mode, left, right, word, c);
    if (left.NeedsRelease()) Value_Free(&left);
    if (right.NeedsRelease()) Value_Free(&right);
    WriteValueResult(end - 16, r, uint32_t(r.r == Result::String ? ValueKind::String : ValueKind::Real));
    return end - 16;
  }
  const bool strings = handler == kOpAdd || handler == kOpMul;
  // Both operands are read even when the first one fails, so that each slot's reference is taken
  // over and released below. The right side comes first, and so does its error message.
  Operand R = ReadOperand(t1, sp, handler, 1, strings, c);
  Operand L = ReadOperand(t2, leftAt, handler, 2, strings, c);
  bool ok = false;
  Computed r;
  if (L.t != kBad && R.t != kBad) r = Arithmetic(handler, L, R, word, &ok, c);
  if (!ok) {
    // The general message is skipped once the context has stopped, as it would only follow a more
    // exact one.
    if (!c->stopped) VM_Error(c, "%s", Info(handler).execError);
    r = Computed{};
    // A failed operation still leaves a zero of the expected type, so the stack keeps the shape
    // the load check worked out. Value operands count as double here, since the result is then
    // written as a value anyway.
    r.r = NaturalResult(handler, t2 == kVMValue ? kVMDouble : t2, t1 == kVMValue ? kVMDouble : t1);
    if (r.r == Result::String) r.s = nullptr;
  }
  Release(L);
  Release(R);
  if (anyValue) {
    // The left operand's kind decides when it is a value, even if the right one is a value too;
    // otherwise the right one's kind is used.
    WriteValueResult(end - 16, r, t2 == kVMValue ? L.kind : R.kind);
    return end - 16;
  }
  const int32_t size = SlotSize(r.r);
  WriteSlotResult(end - size, r);
  return end - size;
}

// Works in place: type and size stay the same, so sp is returned unchanged.
uint8_t* VM_DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* c) {
  const uint32_t t = VM_FirstType(word);
  if (t > kVMString) return sp;  // types without a slot are left as they are, in every form
  const uint32_t mode = (word >> 8) & 15;
  // In this form mode 1 negates and the other modes only convert to a number, like a unary plus.
  // Slots that are not values ignore the mode and take the ordinary path below.
  if (mode != 0 && t == kVMValue) {
    Value v = VM_Read<Value>(sp), n = Value::MakeReal(0);
    if (ObjectRuntimeService().JS_ToNumber(&n, &v) != 0) VM_Error(c, "Unary - could not convert expr to a number");
    if (v.NeedsRelease()) Value_Free(&v);
    if (mode == 1) n.real = -n.real;
    VM_Write(sp, Value::MakeReal(n.real));
    return sp;
  }
  switch (t) {
    case kVMDouble: VM_Write(sp, -VM_Read<double>(sp)); break;
    case kVMFloat: VM_Write(sp, -VM_Read<float>(sp)); break;
    // Bools are negated as integers, so 1 becomes -1. The wrapping subtraction leaves the minimum
    // integer as it is.
    case kVMInt32:
    case kVMBool: VM_Write(sp, WrapSub<int32_t>(0, VM_Read<int32_t>(sp))); break;
    case kVMInt64: VM_Write(sp, WrapSub<int64_t>(0, VM_Read<int64_t>(sp))); break;
    case kVMString: VM_Error(c, "DoNeg :: Execution Engine - Cannot operate on string type"); break;
    case kVMValue: {
      Value v = VM_Read<Value>(sp);
      switch (v.Kind()) {
        case ValueKind::Real:
        case ValueKind::Bool: v.real = -v.real; break;
        case ValueKind::Int32: v.i32 = WrapSub<int32_t>(0, v.i32); break;
        case ValueKind::Int64: v.i64 = WrapSub<int64_t>(0, v.i64); break;
        case ValueKind::String:
          VM_Error(c, "DoNeg :1: Execution Engine - Cannot operate on string type");
          // The value is written back below, so the freed string must be replaced; otherwise the
          // slot would keep a pointer it no longer owns.
          Value_Free(&v);
          v = Value::MakeUndefined();
          break;
        // The erroneous kinds from here on are written back unchanged, so the slot keeps its
        // reference and nothing is freed.
        case ValueKind::Array: VM_Error(c, "DoNeg :1: illegal array use"); break;
        case ValueKind::Pointer: VM_Error(c, "DoNeg :1: illegal pointer use"); break;
        case ValueKind::Undefined: VM_Error(c, "DoNeg :1: undefined value"); break;
        default: VM_Error(c, "DoNeg :1: Malformed variable"); break;
      }
      VM_Write(sp, v);
      break;
    }
    default: break;
  }
  return sp;
}

// The plain form works in place and keeps the type. With a mode, the slot is consumed and
// replaced: mode 1 leaves a bool, the others a double.
uint8_t* VM_DoNot(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* c) {
  const uint32_t t = VM_FirstType(word);
  if (t > kVMString) return sp;  // types without a slot are left as they are, in every form
  const uint32_t mode = (word >> 8) & 15;
  if (mode != 0) {
    Value v = SlotAsValue(t, sp);
    uint8_t* end = sp + VMTypeSize(t);
    if (mode == 1) {
      const bool truth = ObjectRuntimeService().JS_ToBoolean(&v);
      if (v.NeedsRelease()) Value_Free(&v);
      // The result sits at the upper end of the old slot, so testing a 16-byte value moves the
      // stack pointer up by 12.
      VM_Write<int32_t>(end - 4, truth ? 0 : 1);
      return end - 4;
    }
    Value n = Value::MakeReal(0);
    ObjectRuntimeService().JS_ToNumber(&n, &v);
    if (v.NeedsRelease()) Value_Free(&v);
    // The complement is taken at 32 bits: 5.7 is cut to 5 and gives -6.0.
    VM_Write(end - 8, double(~VM_TruncateToInt32(n.real)));
    return end - 8;
  }
  switch (t) {
    case kVMDouble: VM_Write(sp, double(~VM_TruncateToInt64(VM_Read<double>(sp)))); break;
    case kVMFloat: VM_Write(sp, float(~VM_TruncateToInt32(VM_Read<float>(sp)))); break;
    case kVMInt32: VM_Write(sp, ~VM_Read<int32_t>(sp)); break;
    case kVMInt64: VM_Write(sp, ~VM_Read<int64_t>(sp)); break;
    // Bools need a logical test, because the bitwise complement of 1 is -2, which is nonzero and
    // would still count as true.
    case kVMBool: VM_Write<int32_t>(sp, VM_Read<int32_t>(sp) == 0 ? 1 : 0); break;
    case kVMString: VM_Error(c, "DoNot :: Execution Engine - Cannot operate on string type"); break;
    case kVMValue: {
      Value v = VM_Read<Value>(sp);
      switch (v.Kind()) {
        case ValueKind::Real:
        case ValueKind::Bool: v.real = double(~VM_TruncateToInt64(v.real)); break;
        case ValueKind::Int32: v.i32 = ~v.i32; break;
        case ValueKind::Int64: v.i64 = ~v.i64; break;
        case ValueKind::String:
          VM_Error(c, "DoNot :: Execution Engine - Cannot operate on string type");
          Value_Free(&v);
          v = Value::MakeUndefined();
          break;
        case ValueKind::Array: VM_Error(c, "DoNot :: illegal array use"); break;
        default: VM_Error(c, "DoNot :: Malformed variable"); break;
      }
      VM_Write(sp, v);
      break;
    }
    default: break;
  }
  return sp;
}

// Here the first type is the source and the second the target, and just one slot is consumed. The
// result ends where the source ended: an int32 turned into a double starts 4 bytes below the old
// sp, and a value turned into an int32 starts 12 above it.
uint8_t* VM_DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* c) {
  const uint32_t from = VM_FirstType(word), to = VM_SecondType(word);
  uint8_t* end = sp + VMTypeSize(from);
  const uint32_t mode = (word >> 8) & 3;
  if (mode != 0) {
    Value v = SlotAsValue(from, sp);
    // Bit 0 asks for a bool and wins when both mode bits are set; mode 2 alone gives a number as a
    // real value. The target type in the word is not consulted in either case.
    if (mode & 1) {
      const bool truth = ObjectRuntimeService().JS_ToBoolean(&v);
      if (v.NeedsRelease()) Value_Free(&v);
      VM_Write<int32_t>(end - 4, truth ? 1 : 0);
      return end - 4;
    }
    Value n = Value::MakeReal(0);
    if (ObjectRuntimeService().JS_ToNumber(&n, &v) != 0) VM_Error(c, "DoConv - could not convert expr to a number");
    if (v.NeedsRelease()) Value_Free(&v);
    VM_Write(end - 16, Value::MakeReal(n.real));
    return end - 16;
  }
  // The source, resolved.
  uint32_t t = from;
  // One of these is filled, according to t. For a value slot t changes to the type of its content,
  // so the conversions below need not know about values. kBad leaves them all at zero, and the
  // target then gets a zero, false or empty result.
  double d = 0;
  float f = 0;
  int32_t i = 0;
  int64_t l = 0;
  RefString* s = nullptr;
  switch (from) {
    case kVMDouble: d = VM_Read<double>(sp); break;
    case kVMFloat: f = VM_Read<float>(sp); break;
    case kVMInt32: i = VM_Read<int32_t>(sp); break;
    case kVMInt64: l = VM_Read<int64_t>(sp); break;
    case kVMBool: i = VM_Read<int32_t>(sp) != 0; break;
    case kVMString: s = VM_StringTake(VM_Read<uint32_t>(sp)); break;
    case kVMValue: {
      Value v = VM_Read<Value>(sp);
      switch (v.Kind()) {
        case ValueKind::Real:
        case ValueKind::Bool: t = kVMDouble; d = v.real; break;
        // The reference moves to s; from here it is either released or handed on to the result.
        case ValueKind::String: t = kVMString; s = v.str; v.str = nullptr; break;
        case ValueKind::Int32: t = kVMInt32; i = v.i32; break;
        case ValueKind::Int64: t = kVMInt64; l = v.i64; break;
        case ValueKind::Undefined:
        case ValueKind::Null: t = kVMBool; i = v.i32 != 0; break;
        case ValueKind::Array: VM_Error(c, "DoConv :1: illegal array use"); t = kBad; break;
        case ValueKind::Pointer: VM_Error(c, "DoConv :1: illegal pointer use"); t = kBad; break;
        case ValueKind::Unset: VM_Error(c, "DoConv :1: Could not find variable"); t = kBad; break;
        default: VM_Error(c, "DoConv :1: Malformed variable"); t = kBad; break;
      }
      // An array or similar kind is about to be overwritten by the result, so its reference is
      // dropped now.
      if (t == kBad && v.NeedsRelease()) Value_Free(&v);
      // Without this shortcut the bool would pass through the double case below and come out as
      // kind Real.
      if (to == kVMValue && t == kVMDouble && v.Is(ValueKind::Bool)) {
        VM_Write(sp, v);  // a bool value stays one
        return sp;
      }
      break;
    }
    default: t = kBad; break;
  }
  // This points into s, so each conversion has to parse the text before it calls releaseString.
  const char* text = s && s->text ? s->text : "";
  auto releaseString = [&] {
    if (s) s->Release();
    s = nullptr;
  };
  auto asDouble = [&]() -> double {
    switch (t) {
      case kVMDouble: return d;
      case kVMFloat: return double(VM_TruncateToInt32(f));
      case kVMInt32:
      case kVMBool: return i;
      case kVMInt64: return double(l);
      // Parsing stops at the first character that does not fit: "12px" gives 12, and a text
      // without a number gives 0.
      case kVMString: return std::strtod(text, nullptr);
      default: return 0;
    }
  };
  switch (to) {
    case kVMDouble: {
      const double v = asDouble();
      releaseString();
      VM_Write(end - 8, v);
      return end - 8;
    }
    case kVMFloat: {
      const float v = t == kVMFloat ? f : t == kVMString ? float(std::strtod(text, nullptr)) : t == kVMDouble ? float(d)
                                                                                             : float(asDouble());
      releaseString();
      VM_Write(end - 4, v);
      return end - 4;
    }
    case kVMInt32: {
      // An int64 keeps its low 32 bits, so 4294967297 becomes 1, whereas a double out of range
      // becomes INT32_MIN. Text is read as a decimal integer, so "12.7" gives 12.
      const int32_t v = t == kVMDouble ? VM_TruncateToInt32(d) : t == kVMFloat ? VM_TruncateToInt32(f)
                        : t == kVMInt64 ? int32_t(uint32_t(uint64_t(l))) : t == kVMString ? int32_t(std::strtol(text, nullptr, 10))
                                                                                    : i;
      releaseString();
      VM_Write(end - 4, v);
      return end - 4;
    }
    case kVMInt64: {
      const int64_t v = t == kVMDouble ? VM_TruncateToInt64(d) : t == kVMFloat ? VM_TruncateToInt64(f)
                        : t == kVMInt64 ? l : t == kVMString ? int64_t(std::strtoll(text, nullptr, 10)) : int64_t(i);
      releaseString();
      VM_Write(end - 8, v);
      return end - 8;
    }
    case kVMBool: {
      // The test depends on the source: doubles and floats must exceed 0.5, integers must be above
      // 0, so 0.5 and -1 are both false. Text is true only when it is exactly "true"; "1" and
      // "True" are false.
      const int32_t v = t == kVMDouble ? d > 0.5 : t == kVMFloat ? f > 0.5f : t == kVMInt64 ? l > 0
                        : t == kVMString ? std::strcmp(text, "true") == 0 : t == kVMBool ? i != 0 : i > 0;
      releaseString();
      VM_Write(end - 4, v);
      return end - 4;
    }
    case kVMValue: {
      Value v = Value::MakeReal(0);
      switch (t) {
        case kVMDouble: v.real = d; break;
        case kVMFloat: v.real = f; break;
        // Integers become kind Real rather than Int32 or Int64, so a large int64 may be rounded.
        case kVMInt32: v.real = i; break;
        case kVMInt64: v.real = double(l); break;
        case kVMBool: v = Value::MakeBool(i != 0); break;
        // The value takes over the reference, and clearing s records that it is no longer held
        // here.
        case kVMString: v.i64 = 0; v.str = s; v.kind = uint32_t(ValueKind::String); s = nullptr; break;
        default: break;
      }
      VM_Write(end - 16, v);
      return end - 16;
    }
    case kVMString: {
      char buffer[64];
      RefString* out = nullptr;
      switch (t) {
        // %g keeps six significant digits: 0.5 prints as "0.5" and 1234567 as "1.23457e+06".
        case kVMDouble: std::snprintf(buffer, sizeof buffer, "%g", d); break;
        case kVMFloat: std::snprintf(buffer, sizeof buffer, "%g", double(f)); break;
        case kVMInt32: std::snprintf(buffer, sizeof buffer, "%d", i); break;
        case kVMInt64: std::snprintf(buffer, sizeof buffer, "%" PRId64, l); break;
        case kVMBool: std::snprintf(buffer, sizeof buffer, "%s", i ? "true" : "false"); break;
        // A string source is passed on as the same object without a copy.
        case kVMString: out = s; s = nullptr; break;
        default: buffer[0] = 0; break;
      }
      if (t != kVMString) out = new RefString(buffer);
      VM_Write(end - 4, VM_StringHandle(out));
      return end - 4;
    }
    default:
      releaseString();
      VM_Error(c, "DoConv :: Execution Error");
      // The slot keeps its size so that the stack stays as the load check typed it.
      return sp;
  }
}

// Pops two operands and pushes a bool. Modes below 7 compare within ValueEpsilon after pairing the
// types; modes from 7 up are the script-object comparisons, which convert to numbers and compare
// exactly.
uint8_t* VM_DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* c) {
  const uint32_t t1 = VM_FirstType(word), t2 = VM_SecondType(word);
  uint8_t* leftAt = sp + VMTypeSize(t1);
  uint8_t* end = leftAt + VMTypeSize(t2);
  const uint32_t mode = (word >> 8) & 15;
  bool outcome = false;
  if (mode >= 7) {
    Value right = SlotAsValue(t1, sp), left = SlotAsValue(t2, leftAt);
    // Two strings are compared by their bytes, not as numbers, so "10" is less than "9". Modes 12
    // and 14 act alike here, as do 13 and 15, because the kinds already match.
    if (left.Is(ValueKind::String) && right.Is(ValueKind::String)) {
      const int order = std::strcmp(Text(left.str), Text(right.str));
      const uint32_t m = mode == 7 ? kCmpLess : mode == 8 ? kCmpGreater : mode == 9 ? kCmpLessEqual
                         : mode == 10 ? kCmpGreaterEqual : (mode == 12 || mode == 14) ? kCmpEqual : kCmpNotEqual;
      outcome = mode != 11 && CompareOrder(order, m);
    } else if (mode == 11) {
      VM_Error(c, "right-hand side of in operator must be an object");
    } else {
      Value a = Value::MakeReal(0), b = Value::MakeReal(0);
      ObjectRuntimeService().JS_ToNumber(&a, &left);
      ObjectRuntimeService().JS_ToNumber(&b, &right);
      // Modes 14 and 15 also require both sides to be of the same kind. Each not-equal mode is the
      // exact negation of its equal mode, so a NaN is unequal to everything, itself included.
      const bool strict = mode == 14 || mode == 15;
      const bool sameKind = left.Kind() == right.Kind();
      const double x = a.real, y = b.real;
      switch (mode) {
        case 7: outcome = x < y; break;
        case 8: outcome = x > y; break;
        case 9: outcome = x <= y; break;
        case 10: outcome = x >= y; break;
        case 12:
        case 14: outcome = (!strict || sameKind) && x == y; break;
        case 13:
        case 15: outcome = !((!strict || sameKind) && x == y); break;
        default: break;
      }
    }
    if (left.NeedsRelease()) Value_Free(&left);
    if (right.NeedsRelease()) Value_Free(&right);
    VM_Write<int32_t>(end - 4, outcome);
    return end - 4;
  }
  // Resolves one side for the pairing below. kOpAdd is passed because that handler accepts
  // strings; values are handled here and never reach ReadOperand.
  auto resolve = [&](uint32_t type, uint8_t* at, int side, Operand* o) {
    if (type != kVMValue) {
      *o = ReadOperand(type, at, kOpAdd, side, true, c);
      // ReadOperand leaves floats unresolved, so they are filled in afterwards as doubles;
      // comparison accepts them although arithmetic does not.
      if (type == kVMFloat) {
        o->t = kVMDouble;
        o->d = VM_Read<float>(at);
      }
      return;
    }
    Value v = VM_Read<Value>(at);
    o->isValue = true;
    switch (v.Kind()) {
      case ValueKind::Real:
      case ValueKind::Bool: o->t = kVMDouble; o->d = v.real; break;
      case ValueKind::String: o->t = kVMString; o->s = v.str; v.str = nullptr; break;
      case ValueKind::Array:
      case ValueKind::Pointer:
      case ValueKind::Object:
      case ValueKind::Int32: o->t = kVMInt32; o->i = int32_t(uint32_t(uint64_t(v.i64))); break;
      case ValueKind::Int64: o->t = kVMInt64; o->l = v.i64; break;
      // kVMError only marks an undefined operand. Two of them compare as 0 against 0 and are
      // equal; one against anything else falls to the last branch.
      case ValueKind::Undefined: o->t = kVMError; break;
      default: VM_Error(c, "DoSet :%d: Malformed variable", side); break;
    }
    // A string's reference now belongs to the operand and must not be freed here. Other kinds that
    // hold one give it up, their number having been read already.
    if (v.NeedsRelease() && !v.Is(ValueKind::String)) Value_Free(&v);
  };
  Operand R, L;
  resolve(t1, sp, 1, &R);
  resolve(t2, leftAt, 2, &L);
  auto numeric = [](uint32_t t) { return t == kVMDouble || t == kVMInt32 || t == kVMInt64; };
  auto value = [](const Operand& o) {
    return o.t == kVMDouble ? o.d : o.t == kVMInt64 ? double(o.l) : o.t == kVMError ? 0.0 : double(o.i);
  };
  // A bool slot pairs with double, int32 and bool. With an int64 it counts as a mismatch.
  const bool boolPair = (L.t == kVMBool && (R.t == kVMDouble || R.t == kVMInt32 || R.t == kVMBool)) ||
                        (R.t == kVMBool && (L.t == kVMDouble || L.t == kVMInt32));
  if ((numeric(L.t) && numeric(R.t)) || boolPair || (L.t == kVMError && R.t == kVMError)) {
    outcome = CompareDifference(value(L) - value(R), mode);
  } else if (L.t == kVMString && R.t == kVMString) {
    outcome = CompareOrder(std::strcmp(Text(L.s), Text(R.s)), mode);
  } else if ((L.t == kVMBool && R.t == kVMString) || (L.t == kVMString && R.t == kVMBool)) {
    const Operand& b = L.t == kVMBool ? L : R;
    const Operand& s = L.t == kVMString ? L : R;
    // Against a bool, a string counts as 1 when it exists, whatever its text, and as 0 when the
    // reference is null. The subtraction keeps the left-minus-right order, so less and greater
    // stay correct with the bool on either side.
    const double present = s.s ? 1.0 : 0.0;
    outcome = CompareDifference(L.t == kVMBool ? b.i - present : present - b.i, mode);
  } else {
    // Types that do not pair are simply unequal: not-equal is true and every other mode, the
    // ordered ones included, is false.
    outcome = mode == kCmpNotEqual;
  }
  // The strings may be released only now, since the comparison above read their text.
  Release(L);
  Release(R);
  VM_Write<int32_t>(end - 4, outcome);
  return end - 4;
}

// Either exchanges two groups of values at the top of the stack or copies slots to the top. The
// copy form takes a slot type and a 15-bit number k from the word.
uint8_t* VM_DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* c) {
  const uint32_t type = (word >> 16) & 0xff;
  if (VM_DupIsSwap(word)) {
    if (type > kVMString) return sp;
    if (type != kVMValue) {
      VM_Error(c, "Argument type %d currently unhandled by DoDup swap mode", int(type));
      return sp;
    }
    const uint32_t lower = word & 15, upper = (word >> 4) & 15;
    // The top `upper` values go below the next `lower` ones.
    uint8_t saved[15 * 16];
    // Values are moved as raw bytes with no change to reference counts, because each still exists
    // exactly once. With one upper and two lower values, A B C from the top down becomes B C A.
    std::memcpy(saved, sp, 16 * upper);
    std::memmove(sp, sp + 16 * upper, 16 * lower);
    std::memcpy(sp + 16 * lower, saved, 16 * upper);
    return sp;
  }
  if (type > kVMString) return sp;
  const int32_t size = VMTypeSize(type);
  const uint32_t k = word & 0x7fff;
  const bool pick = (word & 0x8000) != 0;
  // Without the pick bit the top k + 1 slots are copied, so k = 0 duplicates just the top one.
  // With it, only the slot k places below the top is copied.
  const int64_t count = pick ? 1 : int64_t(k) + 1;
  // The call returns the stack pointer to go on with, so from and to must be worked out after it.
  // If it stopped the context, nothing is copied.
  sp = VM_EnsureRoom(sp, c, count * size);
  if (c->stopped) return sp;
  const uint8_t* from = pick ? sp + int64_t(k) * size : sp;
  // The copies end right where the old top begins, so source and target never overlap and their
  // order is preserved.
  uint8_t* to = sp - count * size;
  for (int64_t n = 0; n < count; ++n) {
    const uint8_t* s = from + n * size;
    uint8_t* d = to + n * size;
    if (type == kVMValue) {
      const Value v = VM_Read<Value>(s);
      Value copy;
      // The copy needs its own share of strings and arrays, because both slots will be released
      // separately later.
      VM_CopyValue(&copy, &v);
      VM_Write(d, copy);
    } else if (type == kVMString) {
      const RefString* text = VM_StringPeek(VM_Read<uint32_t>(s));
      // A string slot gets a new string with the same text rather than a shared reference, and a
      // null string is copied as handle 0.
      VM_Write(d, text ? VM_StringHandle(new RefString(text->text)) : 0u);
    } else {
      std::memmove(d, s, size_t(size));
    }
  }
  return to;
}

// Discards the top slot, releasing what it owns, and returns the stack pointer just above it.
uint8_t* VM_DoPopNull(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* c) {
  // The break instruction: breakpoints and the array-index check.
  if (word >= 0xFF000000u) return VM_Break(word, sp, c);
  const uint32_t type = VM_FirstType(word);
  switch (type) {
    case kVMValue: {
      Value v = VM_Read<Value>(sp);
      // An unset variable is reported even though its value is being thrown away, but only while
      // the object services are enabled.
      if (v.Is(ValueKind::Unset) && ObjectRuntimeService().IsEnabled()) VM_Error(c, "DoPopNull : Could not find variable");
      if (v.NeedsRelease()) Value_Free(&v);
      return sp + 16;
    }
    // Both string types hold a 4-byte handle, and a handle without a string needs no release.
    case kVMString:
    case kVMDebugString:
      if (RefString* s = VM_StringTake(VM_Read<uint32_t>(sp))) s->Release();
      return sp + 4;
    // The other types own nothing, so stepping over the slot is enough.
    default:
      return sp + VMTypeSize(type);
  }
}
