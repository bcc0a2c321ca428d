// The bytecode check: a decoding pass over every instruction, then the typed stack followed
// along every path from the entry.
#include "engine/core/vm_check.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/vm_core.h"
#include "engine/core/vm_diagnostics.h"
#include "engine/core/vm_operators.h"
#include "engine/core/vm_variables.h"

namespace {

// The with frame as an item of the typed stack.
constexpr uint8_t kWithItem = kVMCheckWithItem;

using Stack = std::vector<uint8_t>;

// Step's switch handles the same set of bytes, so an opcode added here needs a case there as well.
// Decode refuses everything else before any stack is followed.
bool KnownOpcode(uint32_t op) {
  switch (op) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0x80: case 0x84: case 0x45: case 0x05: case 0x86:
    case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
    case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0xB6: case 0xB7: case 0xB8:
    case 0xD9: case 0x99: case 0xBA: case 0xBB: case 0x9C: case 0x9D: case 0x9E: case 0x9F: case 0xFF:
      return true;
    default:
      return false;
  }
}

// Item types a typed slot accepts: the 4-byte integers stand in for each other.
bool Accepts(uint32_t wanted, uint8_t item) {
  // int32 and bool pass for each other only when an item is popped: the bool that set pushes
  // satisfies a conditional branch that pops an int32. Reach compares stacks exactly, so an int32
  // meeting a bool at a join still fails.
  if (wanted == item) return true;
  const bool intWanted = wanted == kVMInt32 || wanted == kVMBool;
  const bool intItem = item == kVMInt32 || item == kVMBool;
  return intWanted && intItem;
}

// Abstract interpreter over one code entry. Run must succeed first, because it sizes and fills
// starts_ and states_, which StateAt and FollowFrom read. Each reached instruction has one
// recorded entry stack, bottom item first, and work_ holds the reached ones whose effect is still
// to be applied.
class Checker {
 public:
  Checker(const uint8_t* code, uint32_t length, const VMCheckLimits& limits) : code_(code), length_(length), limits_(limits) {}

  // The stack state at pc after a successful Run.
  bool StateAt(uint32_t pc, std::vector<uint8_t>* types) const {
    // The end of the code has its own state, since Reach never stores it in states_. Without a
    // path that runs or branches off the end, for instance when all of them return, there is
    // nothing to report.
    if (pc == length_) {
      if (!endSeen_ || !endAgrees_) return false;
      *types = endState_;
      return true;
    }
    // An empty optional covers both an operand word and an instruction no path reaches.
    if (pc % 4 || pc / 4 >= states_.size() || !states_[pc / 4]) return false;
    *types = *states_[pc / 4];
    return true;
  }

  bool Run(std::string* why) {
    // Instructions are tracked by word index (pc / 4) and Word reads four bytes at a time, so a
    // trailing partial word has to be refused before Decode starts.
    if (length_ % 4 != 0) return Fail(why, 0, "the code's length is not a whole number of words");
    if (!Decode(why)) return false;
    return Follow(why);
  }

  // After a successful Run: code entered at pc with the stack seed (a handler's entry, which no
  // branch need reach) is also safe, and agrees with every path it joins.
  bool FollowFrom(uint32_t pc, const std::vector<uint8_t>& seed) {
    // IsStart also accepts the end of the code, so the end is excluded separately: a handler needs
    // an instruction to run.
    if (pc >= length_ || !IsStart(pc)) return false;
    std::optional<Stack>& seen = states_[pc / 4];
    // If a path already reached pc, its successors were followed with that stack, so an equal seed
    // needs no further work and a different one is a conflict.
    if (seen) return *seen == Stack(seed.begin(), seed.end());
    seen = Stack(seed.begin(), seed.end());
    work_.push_back(pc);
    // A successful Run leaves work_ empty, so this follows only code newly reached from pc. Where
    // that code joins an older path, Reach compares the two stacks and does not queue the
    // instruction again.
    while (!work_.empty()) {
      const uint32_t at = work_.back();
      work_.pop_back();
      Stack stack = *states_[at / 4];
      if (!Step(nullptr, at, stack)) return false;
    }
    return true;
  }

 private:
  // The result is false in every case, so callers can return the call directly. A null why skips
  // the formatting, which VM_StackTypesAt and VM_CheckHandlerEntry rely on.
  bool Fail(std::string* why, uint32_t at, const char* what) {
    if (why) {
      char text[256];
      std::snprintf(text, sizeof text, "at %u: %s", at, what);
      *why = text;
    }
    return false;
  }

  uint32_t Word(uint32_t at) const { return VM_Read<uint32_t>(code_ + at); }

  // Sweeps linearly from 0, stepping over inline operands, and marks the first word of each
  // instruction. With a four-byte operand, an instruction at 8 marks word 2 and leaves word 3
  // clear, so a branch to 12 is later refused. Unreachable code must decode too.
  bool Decode(std::string* why) {
    starts_.assign(length_ / 4 + 1, 0);
    for (uint32_t at = 0; at < length_;) {
      const uint32_t word = Word(at);
      const uint32_t op = VM_OpcodeByte(word);
      if (!KnownOpcode(op)) {
        char text[64];
        std::snprintf(text, sizeof text, "unknown opcode 0x%02X", op);
        return Fail(why, at, text);
      }
      uint32_t size = 4;
      // Bit 0x40 of the opcode says that an inline operand follows, and the first type gives its
      // size. Step computes the size the same way; the two must stay equal or it would fall
      // through to a word that is no start.
      if (op & 0x40) size += uint32_t(VM_OperandSize(VM_FirstType(word)));
      // The sum is taken in 64 bits so that it cannot wrap near the top of the uint32_t range.
      // Passing here is also what lets Step read the operand without a bounds check of its own.
      if (uint64_t(at) + size > length_) return Fail(why, at, "an instruction runs past the end of its code");
      starts_[at / 4] = 1;
      at += size;
    }
    starts_[length_ / 4] = 1;  // the end: a branch may leave the code there
    return true;
  }

  // Takes a signed 64-bit position because a backward branch can compute a negative target, which
  // has to be seen as negative and not as a large unsigned one.
  bool IsStart(int64_t at) const { return at >= 0 && at <= length_ && at % 4 == 0 && starts_[size_t(at / 4)]; }

  // Records the stack at a successor; a join must agree with what reached it before.
  bool Reach(std::string* why, uint32_t from, int64_t at, const Stack& stack) {
    if (!IsStart(at)) return Fail(why, from, "a branch lands between instructions or outside the code");
    if (at == length_) {
      // The end is a join like any other: the run releases what is left there by the one stack
      // every path leaves with, so paths that disagree would leave items nobody releases.
      if (!endSeen_) {
        endState_ = stack;
        endSeen_ = true;
      } else if (endState_ != stack) {
        endAgrees_ = false;
        return Fail(why, from, "paths leave the code with different stacks");
      }
      return true;
    }
    std::optional<Stack>& seen = states_[size_t(at / 4)];
    if (seen) {
      // Equality is required, not just equal depth. A loop that leaves one extra item per round
      // reaches its head first with [] and then with [x], and fails here.
      if (*seen != stack) return Fail(why, uint32_t(at), "paths arrive with different stacks");
      return true;
    }
    // Only the first arrival stores the stack and queues the instruction. Each one is therefore
    // stepped at most once, which makes the walk end even when the code loops.
    seen = stack;
    work_.push_back(uint32_t(at));
    return true;
  }

  bool Follow(std::string* why) {
    states_.assign(length_ / 4 + 1, std::nullopt);
    // Empty code passes without any state: the end counts as never reached, and StateAt answers
    // false for it.
    if (length_ == 0) return true;
    states_[0] = Stack{};
    work_.push_back(0);
    while (!work_.empty()) {
      const uint32_t at = work_.back();
      work_.pop_back();
      // Step changes the stack in place, so it gets a copy; the recorded entry state must stay as
      // it was for later joins and for StateAt.
      Stack stack = *states_[at / 4];
      if (!Step(why, at, stack)) return false;
    }
    return true;
  }

  // Targets -9 and -10 of script-object code take their object (and -10 its key) from the stack.
  bool Members(std::string* why, uint32_t at, Stack& s, int32_t target) {
    if (target == -9) return Pop(why, at, s, kVMValue);
    if (target == -10) return Pop(why, at, s, kVMValue) && Pop(why, at, s, kVMValue);
    return true;
  }

  bool Pop(std::string* why, uint32_t at, Stack& s, uint32_t type) {
    // kVMError is exempt from the no-slot rule because a push of that type puts an int32 on the
    // stack; the line below takes it back as one.
    if (VMTypeSize(type) == 0 && type != kVMError) return true;  // types without a slot take nothing
    if (s.empty()) return Fail(why, at, "the stack runs empty");
    if (!Accepts(type == kVMError ? kVMInt32 : type, s.back())) return Fail(why, at, "a stack item is taken as another type");
    s.pop_back();
    return true;
  }
  bool Push(std::string* why, uint32_t at, Stack& s, uint8_t type) {
    // The with frame is no ordinary type code, so it is let through before its size is looked up.
    if (type != kWithItem && VMTypeSize(type) == 0) return true;
    if (s.size() >= size_t(kVMCheckMaxDepth)) return Fail(why, at, "the stack grows past its limit");
    s.push_back(type);
    return true;
  }

  // Two separate ranges are valid: built-in indexes from 0, and slots from 100000. With 50 slots,
  // 100049 passes and 100050 fails. The sums are 64-bit, so a limit of INT32_MAX does not
  // overflow.
  bool VariableId(std::string* why, uint32_t at, int64_t id) {
    const bool builtin = id >= 0 && id < limits_.builtinVariableCount;
    const bool slot = id >= 100000 && id < 100000 + limits_.variableSlots;
    if (!builtin && !slot) return Fail(why, at, "a variable id names no variable");
    return true;
  }

  // The items that make up the top `bytes` bytes; false unless they end on an item boundary.
  static bool TopItems(const Stack& s, int64_t bytes, size_t* count) {
    // Sizes add up from the top until the request is met or the stack runs out. Asking for 8 bytes
    // of two 4-byte items gives a count of 2; with a 4-byte item above an 8-byte one the sum jumps
    // to 12 and the result is false. A request of 0 succeeds with no items.
    int64_t sum = 0;
    size_t n = 0;
    while (sum < bytes && n < s.size()) {
      const uint8_t item = s[s.size() - 1 - n];
      sum += item == kWithItem ? kVMWithFrameSize : VMTypeSize(item);
      ++n;
    }
    *count = n;
    return sum == bytes;
  }

  // Applies one instruction to the caller's copy of the stack and hands the result to its
  // successors through Reach. Cases that break continue with the next instruction at the bottom;
  // branches name their own successors, and ret and 0x9D have none.
  bool Step(std::string* why, uint32_t at, Stack& s) {
    const uint32_t word = Word(at);
    const uint32_t op = VM_OpcodeByte(word);
    const uint32_t t1 = VM_FirstType(word), t2 = VM_SecondType(word);
    uint32_t size = 4;
    if (op & 0x40) size += uint32_t(VM_OperandSize(t1));
    const uint32_t next = at + size;
    // Holds just the first word of the operand. That is enough for the ids and indexes checked
    // below; wider immediates are not looked at, since their type alone decides the stack effect.
    const uint32_t operand = size > 4 ? VM_Read<uint32_t>(code_ + at + 4) : 0;
    // Branch offsets count words from the start of the branch itself, not from the next
    // instruction: at 20 with offset -3 the target is 20 - 12 = 8.
    auto target = [&] { return int64_t(at) + 4 * int64_t(VM_BranchOffset(word)); };
    auto need = [&](bool ok, const char* what) { return ok || Fail(why, at, what); };
    switch (op) {
      case 0xC0:  // push
        switch (t1) {
          case kVMDouble: case kVMFloat: case kVMInt32: case kVMInt64: case kVMBool:
            if (!Push(why, at, s, uint8_t(t1))) return false;
            break;
          case kVMError:
            if (!Push(why, at, s, kVMInt32)) return false;
            break;
          case kVMString:
            if (!need(operand < limits_.stringCount, "a string index names no string")) return false;
            if (!Push(why, at, s, kVMString)) return false;
            break;
          case kVMDebugString:
            if (!Push(why, at, s, kVMDebugString)) return false;
            break;
          // The flags in the operand decide what comes off first. With kVarWholeValue and
          // kVarTargetInline both clear, two int32 items are replaced by one value; with both set
          // and a field other than -9 or -10, nothing is taken and the stack grows by one.
          case kVMValue:
            if (!VariableId(why, at, operand & kVarIdMask)) return false;
            if (!(operand & kVarWholeValue) && !Pop(why, at, s, kVMInt32)) return false;
            if (!(operand & kVarTargetInline) && !Pop(why, at, s, kVMInt32)) return false;
            if ((operand & kVarTargetInline) && !(operand & kVarInstanceTarget) && !Members(why, at, s, VM_Field(word)))
              return false;
            if (!Push(why, at, s, kVMValue)) return false;
            break;
          default:
            return Fail(why, at, "push of a type that has no slot");
        }
        break;
      case 0xC1: case 0xC2:  // push.l, push.g
        if (!need(t1 == kVMValue, "a local or global push of another type")) return false;
        if (!need((operand & kVarIdMask) >= 100000 && (operand & kVarIdMask) < 100000 + limits_.variableSlots,
                  "a variable id names no variable"))
          return false;
        if (!Push(why, at, s, kVMValue)) return false;
        break;
      case 0xC3:  // push.b
        if (!need(t1 == kVMValue, "a built-in push of another type")) return false;
        if (!need((operand & kVarIdMask) < limits_.builtinVariableCount, "a built-in variable index is out of range"))
          return false;
        if (!Push(why, at, s, kVMValue)) return false;
        break;
      case 0x80:  // pushv
        if (!need(t1 == kVMValue, "pushv of another type")) return false;
        if (!Members(why, at, s, VM_Field(word))) return false;
        if (!Push(why, at, s, kVMValue)) return false;
        break;
      case 0x84:
        if (!Push(why, at, s, kVMInt32)) return false;
        break;
      case 0x45: case 0x05: {  // pop, popv
        // With kVMError as first type the instruction stores nothing and exchanges two
        // neighbouring blocks of the stack, each as large as the second type.
        if (t1 == kVMError) {
          const int32_t sz = VMTypeSize(t2);
          const int32_t d = 4 * int32_t(int8_t(word & 0xff));
          const int32_t m = 4 * int32_t(int8_t((word >> 8) & 0xff));
          size_t upper = 0, lower = 0;
          // Both distances are signed bytes counted in words. Only the plain exchange is accepted:
          // for a 4-byte type the low byte must be 1 and the next byte 0.
          if (!need(sz > 0 && d == sz && m == 0, "a swap the check cannot follow")) return false;
          if (!need(TopItems(s, sz, &upper), "a swap splits a stack item")) return false;
          Stack rest(s.begin(), s.end() - long(upper));
          if (!need(TopItems(rest, sz, &lower), "a swap splits a stack item")) return false;
          for (size_t i = 0; i < upper + lower; ++i)
            if (!need(s[s.size() - 1 - i] != kWithItem, "a swap moves a with frame")) return false;
          // Both blocks are copied out before the resize discards them. Order inside a block is
          // kept, so [a, b, c] with one item per block becomes [a, c, b].
          Stack top(s.end() - long(upper), s.end()), below(s.end() - long(upper + lower), s.end() - long(upper));
          s.resize(s.size() - upper - lower);
          s.insert(s.end(), top.begin(), top.end());
          s.insert(s.end(), below.begin(), below.end());
          break;
        }
        if (!need(t1 == kVMInt32 || t1 == kVMValue, "a pop of a malformed form")) return false;
        const bool hasOperand = op == 0x45;
        if (hasOperand && !VariableId(why, at, operand & kVarIdMask)) return false;
        // Takes the items that say where to store. The lambda is shared because the two forms
        // below run it at different moments, and popv, having no operand, depends on the
        // instruction's field alone.
        auto references = [&] {
          if (!hasOperand) return Members(why, at, s, VM_Field(word));
          if (!(operand & kVarWholeValue) && !Pop(why, at, s, kVMInt32)) return false;
          if (!(operand & kVarTargetInline) && !Pop(why, at, s, kVMInt32)) return false;
          return !(operand & kVarTargetInline) || (operand & kVarInstanceTarget) || Members(why, at, s, VM_Field(word));
        };
        const bool storable = t2 == kVMDouble || t2 == kVMInt32 || t2 == kVMInt64 || t2 == kVMBool ||
                              t2 == kVMValue || t2 == kVMString;
        // The first type fixes the order of the items: with int32 the stored item lies on top of
        // the reference items, with value it lies beneath them. Exchanging the two pops would
        // reject valid code or accept items in the wrong order.
        if (t1 == kVMInt32) {
          if (!need(storable, "a pop of a type that cannot be stored")) return false;
          if (!Pop(why, at, s, t2) || !references()) return false;
        } else {
          if (!references()) return false;
          // A delete takes only the reference items and leaves a bool, and kVMUndefined takes no
          // stored item either.
          if (t2 == kVMDelete) {
            if (!Push(why, at, s, kVMBool)) return false;
          } else if (t2 != kVMUndefined) {
            if (!need(storable, "a pop of a type that cannot be stored")) return false;
            if (!Pop(why, at, s, t2)) return false;
          }
        }
        break;
      }
      case 0x86: {  // dup
        const uint32_t type = (word >> 16) & 0xff;
        if (type > kVMString) break;
        const int64_t sz = VMTypeSize(type);
        if (VM_DupIsSwap(word)) {
          if (type != kVMValue) break;  // a runtime error
          // The two low nibbles are the sizes of the exchanged groups: a low byte of 0x21 involves
          // 1 + 2 = 3 values, all of which must be on the stack.
          const size_t n = (word & 15) + ((word >> 4) & 15);
          if (!need(s.size() >= n, "the stack runs empty")) return false;
          for (size_t i = 0; i < n; ++i)
            if (!need(s[s.size() - 1 - i] == kVMValue, "a stack item is taken as another type")) return false;
          const size_t upper = (word >> 4) & 15, lower = word & 15;
          (void)lower;
          (void)upper;
          break;  // all values: the order of types does not change
        }
        // Without bit 0x8000 the top k + 1 units are copied, so k = 0 repeats the top one and k =
        // 1 turns [a, b] into [a, b, a, b]. With the bit set, k units are skipped and a single one
        // below them is copied: k = 1 gives [a, b, a].
        const int64_t k = word & 0x7fff;
        const bool pick = (word & 0x8000) != 0;
        size_t skip = 0, count = 0;
        if (pick) {
          if (!need(TopItems(s, k * sz, &skip), "a dup splits a stack item")) return false;
          Stack rest(s.begin(), s.end() - long(skip));
          if (!need(TopItems(rest, sz, &count), "a dup splits a stack item")) return false;
        } else if (!need(TopItems(s, (k + 1) * sz, &count), "a dup splits a stack item")) {
          return false;
        }
        const size_t first = s.size() - skip - count;
        // The items are copied out first because Push appends to the same vector and may
        // reallocate it.
        Stack copied(s.begin() + long(first), s.begin() + long(first + count));
        for (uint8_t item : copied) {
          // Values and strings may be copied only under their own type, while plain numbers may be
          // copied under any other numeric type. The copies keep their recorded types, whatever
          // type the instruction names.
          const bool ok = type == kVMValue ? item == kVMValue
                          : type == kVMString ? item == kVMString
                                              : item != kVMValue && item != kVMString && item != kVMDebugString && item != kWithItem;
          if (!need(ok, "a dup copies items of another type")) return false;
        }
        for (uint8_t item : copied)
          if (!Push(why, at, s, item)) return false;
        break;
      }
      case 0x07: {  // conv
        const uint32_t mode = (word >> 8) & 3;
        if (!need(t1 <= kVMString, "a conversion from a type that has no slot")) return false;
        if (!Pop(why, at, s, t1)) return false;
        // A nonzero mode overrides the second type: 1 and 3 give a bool, 2 gives a value.
        if (mode) {
          if (!Push(why, at, s, uint8_t((mode & 1) ? kVMBool : kVMValue))) return false;
          break;
        }
        if (!need(t2 <= kVMString, "a conversion to a type that has no slot")) return false;
        if (!Push(why, at, s, uint8_t(t2))) return false;
        break;
      }
      case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10:
      case 0x13: case 0x14:
        if (!need(t1 <= kVMString && t2 <= kVMString, "an operand type that has no slot")) return false;
        // The first type describes the top item and the second the one below it, so the order of
        // these pops matters whenever the types differ.
        if (!Pop(why, at, s, t1) || !Pop(why, at, s, t2)) return false;
        if (!Push(why, at, s, uint8_t(VM_BinaryResultType(word)))) return false;
        break;
      case 0x11: case 0x12: {  // neg, not
        const uint32_t mode = (word >> 8) & 15;
        if (t1 > kVMString) break;
        if (!Pop(why, at, s, t1)) return false;
        uint8_t result = uint8_t(t1);
        // Negation keeps its operand's type in every mode. For not, mode 0 keeps it as well, mode
        // 1 gives a bool and the remaining modes a double.
        if (mode != 0) result = uint8_t(op == 0x12 ? (mode == 1 ? kVMBool : kVMDouble) : t1);
        if (!Push(why, at, s, result)) return false;
        break;
      }
      case 0x15:  // set
        if (!need(t1 <= kVMString && t2 <= kVMString, "an operand type that has no slot")) return false;
        if (!Pop(why, at, s, t1) || !Pop(why, at, s, t2)) return false;
        if (!Push(why, at, s, kVMBool)) return false;
        break;
      case 0xB6:
        // The instruction after an unconditional branch is not a successor; it gets a state only
        // if some other path leads there.
        return Reach(why, at, target(), s);
      case 0xB7: case 0xB8:
        // The condition comes off before either successor is recorded, so both sides start with
        // the same stack.
        if (!Pop(why, at, s, kVMInt32)) return false;
        return Reach(why, at, target(), s) && Reach(why, at, next, s);
      case 0xD9: case 0x99: {  // call
        const int32_t argc = int32_t(word & 0xffff);
        if (op == 0xD9) {
          if (!need(t1 == kVMInt32, "a call of a malformed form")) return false;
          const int64_t f = int32_t(operand);
          const bool builtin = f >= 0 && f < limits_.functionCount;
          const bool script = (f >= kScriptFunctionBase && f < kScriptFunctionBase + limits_.scriptCount) ||
                              f == kScriptExecuteId;
          const bool extension = f >= kExtensionFunctionBase;
          if (!need(builtin || script || extension, "a call names no function")) return false;
          if (!need(f != kScriptExecuteId || argc >= 1, "script_execute without a script index")) return false;
        } else if (!need(t1 == kVMValue, "a call of a malformed form")) {
          return false;
        }
        for (int32_t i = 0; i < argc; ++i)
          if (!Pop(why, at, s, kVMValue)) return false;
        // The 0x99 form takes two further values below the arguments: with argc = 2 it removes
        // four values and pushes one result.
        if (op == 0x99 && (!Pop(why, at, s, kVMValue) || !Pop(why, at, s, kVMValue))) return false;
        if (!Push(why, at, s, kVMValue)) return false;
        break;
      }
      case 0xBA:  // pushenv
        if (!Pop(why, at, s, (word & 0x800000) ? kVMValue : kVMInt32)) return false;
        if (!Push(why, at, s, kWithItem)) return false;
        // Both successors start with the frame on the stack, since the popenv that closes the
        // block insists on finding it there.
        return Reach(why, at, target(), s) && Reach(why, at, next, s);
      case 0xBB:  // popenv
        // The frame must be on top, so whatever the body pushed has to be gone by now.
        if (!need(!s.empty() && s.back() == kWithItem, "popenv without a with frame")) return false;
        // This form drops the frame and has no branch back, so its target bits are not followed.
        if (((word >> 16) & 0xff) == 0xf0) {
          s.pop_back();
          return Reach(why, at, next, s);
        }
        // The branch back is recorded while the frame is still there, because the body was entered
        // with it; only the fall-through path goes on without it.
        if (!Reach(why, at, target(), s)) return false;
        s.pop_back();
        return Reach(why, at, next, s);
      case 0x9C:  // ret
        // A return ends the path without reaching the end state, so items left beneath the
        // returned one are neither refused nor compared with other paths.
        if (t1 <= kVMDebugString && !Pop(why, at, s, t1)) return false;
        return true;
      case 0x9D:
        return true;
      case 0x9E:  // popz
      case 0x9F:  // popz by the older numbering's handler (31 below the break word)
        if (t1 <= kVMDebugString && !Pop(why, at, s, t1)) return false;
        break;
      case 0xFF:
        // The array-index check reads the int32 on top and leaves it there.
        if (VM_Field(word) == -1 && !need(!s.empty() && Accepts(kVMInt32, s.back()), "an array-index check without an index"))
          return false;
        break;
      default:
        return Fail(why, at, "unknown opcode");
    }
    // When this was the last instruction, next equals the length and Reach records the stack as
    // the end state.
    return Reach(why, at, next, s);
  }

  // Borrowed, not copied: the bytes must outlive the checker and stay unchanged between Run and
  // later queries.
  const uint8_t* code_;
  uint32_t length_;
  VMCheckLimits limits_;
  std::vector<uint8_t> starts_;
  std::vector<std::optional<Stack>> states_;
  std::vector<uint32_t> work_;
  Stack endState_;
  bool endSeen_ = false;
  bool endAgrees_ = true;
};

}  // namespace

bool VM_CheckCode(const uint8_t* code, uint32_t length, const VMCheckLimits& limits, std::string* why) {
  // A null pointer is accepted together with a length of 0, which then passes as empty code.
  if (!code && length > 0) {
    if (why) *why = "the code lies outside the data";
    return false;
  }
  return Checker(code, length, limits).Run(why);
}

bool VM_StackTypesAt(const uint8_t* code, uint32_t length, uint32_t pc, std::vector<uint8_t>* types) {
  if (!code) return false;
  // The index limits decide only whether code is accepted, never which types it leaves on the
  // stack, so they are opened wide here. The checker is built anew on each call, which repeats the
  // whole analysis.
  VMCheckLimits everything;
  everything.stringCount = everything.builtinVariableCount = everything.functionCount = INT32_MAX;
  everything.scriptCount = everything.variableSlots = INT32_MAX;
  Checker checker(code, length, everything);
  return checker.Run(nullptr) && checker.StateAt(pc, types);
}

bool VM_CheckHandlerEntry(const uint8_t* code, uint32_t length, uint32_t pc, const std::vector<uint8_t>& stack) {
  if (!code) return false;
  VMCheckLimits everything;
  everything.stringCount = everything.builtinVariableCount = everything.functionCount = INT32_MAX;
  everything.scriptCount = everything.variableSlots = INT32_MAX;
  Checker checker(code, length, everything);
  // The full run comes first because the handler's paths are compared with the states it recorded.
  return checker.Run(nullptr) && checker.FollowFrom(pc, stack);
}

// Must run exactly once, and before VM_CheckCode. A second pass would map opcodes that are already
// current: 1 becomes 5, and 5 would then become 9.
bool VM_TranslateOldBytecode(uint8_t* code, uint32_t length) {
  static constexpr uint8_t kNew[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                       20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};
  for (uint32_t at = 0; at < length;) {
    if (uint64_t(at) + 4 > length) return false;
    uint32_t word = VM_Read<uint32_t>(code + at);
    const uint32_t op = word >> 24;
    const uint32_t low = kNew[op & 31];
    // The low five bits of the opcode are looked up, while its top three bits and the lower 24
    // bits of the word stay. Bit 0x40 therefore means the same before and after.
    uint32_t newWord = (word & 0x00ffffffu) | ((op & 0xe0u) | low) << 24;
    // Several old opcodes share the new number 21, so what told them apart moves into bits 8 to
    // 15: old 0x13 becomes 0x15 with 0x13 - 16 = 3 there.
    if (low == 21) newWord = (newWord & 0xffff00ffu) | ((op - 16) & 0xffu) << 8;
    VM_Write(code + at, newWord);
    uint32_t size = 4;
    if (op & 0x40) size += uint32_t(VM_InlineOperandSize((word >> 16) & 15));
    // On failure the words up to and including this one are already rewritten, so the buffer is
    // left partly translated.
    if (uint64_t(at) + size > length) return false;
    at += size;
  }
  return true;
}
