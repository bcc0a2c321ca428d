// Decoding of code buffers into the run loop's form.
#include "engine/core/vm_decode.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/vm_core.h"

namespace {

// Turns a code buffer into an array with one entry per 4-byte word, closed by an end entry. A
// first pass decodes each whole word by itself, whether or not an instruction starts there. A
// second lets an entry absorb the instructions that follow it when they form a known sequence, and
// a third flags entries that lead straight to a return or a script call. VM_DecodeBuffer keeps the
// result with the buffer, redoes it when the buffer's data pointer or size differs, and also
// records whether the code leaves its locals unwritten.
int32_t Next(uint32_t word, int32_t at) {
  return at + 4 + ((word & 0x40000000u) ? VM_OperandSize(VM_FirstType(word)) : 0);
}

// The entry of the single instruction at at (its kind stays generic where no handler fits).
VMOp DecodeOne(const uint8_t* data, int32_t size, int32_t at) {
  VMOp op{};
  const uint32_t word = VM_Read<uint32_t>(data + at);
  op.next = Next(word, at);
  // A single instruction counts as a sequence of one until DecodeSequence moves this end further
  // on, so the last pass of VM_Decode can use the field without asking which case it has.
  op.sequenceEnd = op.next;
  // Every handler goes on at next, which must be an entry.
  if (op.next > size) return op;
  // The operand bytes a handler reads must lie inside the code (whatever the type says of them).
  auto inside = [&](int64_t bytes) { return int64_t(at) + 4 + bytes <= size; };
  const uint32_t t1 = VM_FirstType(word), t2 = VM_SecondType(word);
  // Both kinds start equal. DecodeSequence later replaces kind and leaves plain, so the
  // instruction can still be run by itself.
  auto set = [&](uint8_t kind) { op.kind = op.plain = kind; };
  // A case that breaks without calling set leaves the kind generic, and the handler table after
  // the switch then gets its turn. Refusing a form here therefore costs speed and not behaviour.
  switch (VM_Handler(word)) {
    case kOpPushI:
      op.a = VM_Field(word);
      set(kVMDPushI);
      break;
    case kOpPush:
      if (t1 == kVMValue && (word & 0x40000000u) && inside(4) && (word & 0xffffu) == 0xfff9u) {
        // An element of a local array.
        const uint32_t ref = VM_Read<uint32_t>(data + at + 4);
        if ((ref & 0xf0000000u) != 0x20000000u) break;
        // The low 28 bits hold the slot plus 100000: a reference of 0x200186A3 has 0x186A3, which
        // is 100003, and gives slot 3. A number below 100000 comes out negative.
        op.a = int32_t((ref & 0x0fffffffu) - 100000u);
        set(kVMDPushLocalElement);
        break;
      }
      if ((word >> 24) != 0xC0 || !inside(VM_OperandSize(t1))) break;
      if (t1 == kVMString) {
        op.a = int32_t(VM_Read<uint32_t>(data + at + 4));
        set(kVMDPushString);
      } else if (t1 == kVMDouble || t1 == kVMInt64) {
        std::memcpy(op.k.bytes, data + at + 4, 8);
        // The mode tells a double from a 64-bit integer, which share this kind. DecodeSequence
        // reads it, because its constant sequences accept a double and nothing else.
        op.mode = uint8_t(t1);
        set(kVMDPush8);
      } else if (t1 == kVMInt32 || t1 == kVMBool || t1 == kVMFloat) {
        std::memcpy(op.k.bytes, data + at + 4, 4);
        set(kVMDPush4);
      }
      break;
    case kOpPushLocal:
      // As the loop reads it: the word after, whatever the flag says.
      if (at + 8 > size) break;
      op.a = int32_t((VM_Read<uint32_t>(data + at + 4) & 0x0fffffffu) - 100000u);
      set(kVMDPushLocal);
      break;
    case kOpPushBuiltin: {
      if (!(word & 0x40000000u) || !inside(4) || t1 != kVMValue) break;
      // The built-ins argument0 .. argument15 read the running script's arguments.
      const char* name = Variable_GetBuiltinName(int32_t(VM_Read<uint32_t>(data + at + 4) & 0x0fffffffu));
      if (!name || std::strncmp(name, "argument", 8) != 0) break;
      const char* digits = name + 8;
      // One or two digits and then the end of the name: argument7 gives 7, while a name with no
      // digit or with a third character after the prefix is refused. The next two checks drop a
      // leading zero (argument07) and numbers from 16 up.
      if (!std::isdigit(uint8_t(digits[0])) || (digits[1] && (!std::isdigit(uint8_t(digits[1])) || digits[2]))) break;
      if (digits[0] == '0' && digits[1]) break;
      const int n = std::atoi(digits);
      if (n >= 16) break;
      op.a = n;
      set(kVMDPushArgument);
      break;
    }
    case kOpCall:
      if (t1 == kVMInt32 && inside(4)) {
        set(kVMDCall);
        const int32_t f = VM_Read<int32_t>(data + at + 4);
        // An index in the script range replaces the plain call kind set above, and a is then
        // counted from the first script. The execute id stays an ordinary call although it may
        // fall inside the range. The call's k.call is filled in by VM_DecodeBuffer, not here.
        if (f >= kScriptFunctionBase && f < kExtensionFunctionBase && f != kScriptExecuteId) {
          op.a = f - kScriptFunctionBase;
          op.b = int32_t(word & 0xffff);
          set(kVMDCallScript);
        }
      }
      break;
    case kOpRet:
      op.a = int32_t(t1);
      set(t1 == kVMValue ? kVMDRetValue : kVMDRet);
      break;
    case kOpPop: {
      if (!(word & 0x40000000u) || (word & 0xffffu) != 0xfff9u || !inside(4)) break;
      const uint32_t ref = VM_Read<uint32_t>(data + at + 4);
      if ((ref & 0xf0000000u) == 0x20000000u && t1 == kVMValue && t2 == kVMValue) {
        op.a = int32_t((ref & 0x0fffffffu) - 100000u);
        set(kVMDPopLocalElement);
        break;
      }
      // The top four bits must be exactly 0xA: bits 31 and 29 set, bits 30 and 28 clear. Any other
      // reference goes to the general pop handler.
      if ((ref & 0xa0000000u) != 0xa0000000u || (ref & 0x50000000u) || t1 != kVMValue) break;
      op.a = int32_t((ref & 0x0fffffffu) - 100000u);
      if (t2 == kVMValue) set(kVMDPopLocalV);
      else if (t2 == kVMDouble) set(kVMDPopLocalD);
      break;
    }
    case kOpB:
    case kOpBt:
    case kOpBf:
      // A target off the form (not on a word, or past the end) is left to the generic entry.
      op.a = at + 4 * VM_BranchOffset(word);
      // A branch at 16 with offset -3 goes to 4. A target equal to size is allowed because the end
      // entry stands there when the size is a multiple of 4.
      if (op.a < 0 || (op.a & 3) || op.a > size) break;
      set(VM_Handler(word) == kOpB ? kVMDB : VM_Handler(word) == kOpBt ? kVMDBt : kVMDBf);
      break;
    case kOpConv:
      if (word & 0x0300) break;
      if (t1 == kVMValue && t2 == kVMInt32) set(kVMDConvVI);
      else if (t1 == kVMValue && t2 == kVMDouble) set(kVMDConvVD);
      else if (t1 == kVMDouble && t2 == kVMValue) set(kVMDConvDV);
      else if (t1 == kVMInt32 && t2 == kVMValue) set(kVMDConvIV);
      break;
    case kOpSet: {
      const uint32_t mode = (word >> 8) & 0xff;
      // Modes outside 1 to 6 would index past the group of six kinds that each type pair has. For
      // v, d and mode 3 the kind is kVMDSet + (2 + 0) * 6 + 2, that is kVMDSet + 14; the highest,
      // v, v and mode 6, is kVMDSet + 23.
      if (mode < 1 || mode > 6) break;
      if ((t1 != kVMDouble && t1 != kVMValue) || (t2 != kVMDouble && t2 != kVMValue)) break;
      op.mode = uint8_t(mode);
      set(uint8_t(kVMDSet + ((t1 == kVMValue ? 2 : 0) + (t2 == kVMValue ? 1 : 0)) * 6 + int(mode) - 1));
      break;
    }
    case kOpAdd:
    case kOpSub:
    case kOpMul:
    case kOpDiv: {
      if (word & 0xff00) break;
      if ((t1 != kVMDouble && t1 != kVMValue) || (t2 != kVMDouble && t2 != kVMValue)) break;
      const uint32_t h = VM_Handler(word);
      // The order add, sub, mul, div is shared with the sequence kinds, which add this number,
      // kept in mode, to their own base. A sub of d and v becomes kVMDArith + 1 * 4 + 1.
      const int which = h == kOpAdd ? 0 : h == kOpSub ? 1 : h == kOpMul ? 2 : 3;
      op.mode = uint8_t(which);
      set(uint8_t(kVMDArith + which * 4 + (t1 == kVMValue ? 2 : 0) + (t2 == kVMValue ? 1 : 0)));
      break;
    }
    default:
      break;
  }
  if (op.kind == kVMDGeneric) {
    // The rest run by their handlers, called directly (the loop's own instructions excepted).
    static constexpr VMHandler kHandlers[32] = {
        VM_Push,         VM_ReadLocal,    VM_ReadGlobal,   VM_PushBuiltin,  nullptr,         VM_Pop,
        VM_DoDup,        VM_DoConv,       VM_DoArithmetic, VM_DoArithmetic, VM_DoArithmetic, VM_DoArithmetic,
        VM_DoArithmetic, VM_DoArithmetic, VM_DoArithmetic, VM_DoArithmetic, VM_DoArithmetic, VM_DoNeg,
        VM_DoNot,        VM_DoArithmetic, VM_DoArithmetic, VM_DoSet,        nullptr,         nullptr,
        nullptr,         VM_DoCall,       nullptr,         nullptr,         nullptr,         nullptr,
        VM_DoPopNull,    VM_DoPopNull,
    };
    // A null here means that the run loop has to do the instruction itself, so the entry stays
    // generic.
    if (VMHandler h = kHandlers[VM_Handler(word)]) {
      op.k.handler = h;
      // The word is kept for the handler, and DecodeSequence reads it back from x to recognise a
      // conversion that has no kind of its own.
      op.x = int32_t(word);
      set(kVMDHandler);
    }
  }
  return op;
}

// Undoes the numbering of DecodeOne: the two low bits of the distance from kVMDArith are the type
// pair, 0 for double and 1 for value in each place. IsArith(op, 0, 1) accepts distances 1, 5, 9
// and 13.
bool IsArith(const VMOp& op, int first, int second) {
  if (op.plain < kVMDArith || op.plain >= kVMDArith + 16) return false;
  const int t = (op.plain - kVMDArith) & 3;
  return t == first * 2 + second;
}

// A sequence starting at the entry at, when the instructions after it make one.
void DecodeSequence(std::vector<VMOp>& ops, int32_t size, int32_t at) {
  VMOp& head = ops[size_t(at) >> 2];
  // Looks forward only. VM_Decode goes through the offsets in rising order, so the entries found
  // here have not yet been rewritten as heads and still hold the operands of their single
  // instruction. They also stay in place, so a branch into the middle of a sequence finds its
  // instruction.
  auto entry = [&](int32_t offset) -> const VMOp* {
    return offset > at && offset < size && (offset & 3) == 0 ? &ops[size_t(offset) >> 2] : nullptr;
  };
  const VMOp* second = entry(head.next);
  if (!second) return;
  const uint32_t secondWord = uint32_t(second->x);
  if (head.plain == kVMDPushString && second->plain == kVMDHandler && VM_Handler(secondWord) == kOpConv &&
      VM_FirstType(secondWord) == kVMString && VM_SecondType(secondWord) == kVMValue && !(secondWord & 0x0300)) {
    // push.s; conv.s.v without a mode.
    head.kind = kVMDPushStringValue;
    head.sequenceEnd = second->next;
    return;
  }
  // Both operands must be values. The head's mode picks the operator, and the slot goes into a,
  // which the operator alone does not use.
  if (head.plain >= kVMDArith + 3 && head.plain < kVMDArith + 16 && ((head.plain - kVMDArith) & 3) == 3 &&
      second->plain == kVMDPopLocalV) {
    // An operator on two values stored to a local.
    head.kind = uint8_t(kVMDOperatorStore + head.mode);
    head.a = second->a;
    head.sequenceEnd = second->next;
    return;
  }
  if (head.plain == kVMDPushLocal && second->plain == kVMDPushLocal) {
    // A local stored into a local array at a local index, or combined with the element there.
    const VMOp* conv = entry(second->next);
    // Each lookup passes a null on, so a chain that ends early or meets another instruction fails
    // the tests below and the head stays a plain push.
    const VMOp* element = conv && conv->plain == kVMDConvVI ? entry(conv->next) : nullptr;
    // k.slots[1]: the highest of the slots (as unsigned), for one check of them all.
    auto highest = [](std::initializer_list<int32_t> slots) {
      uint32_t most = 0;
      // Comparing as unsigned makes a negative slot the largest: slots 2, 5 and -1 give -1 again,
      // which a single unsigned bound check then rejects.
      for (int32_t slot : slots) most = std::max(most, uint32_t(slot));
      return int32_t(most);
    };
    if (element && element->plain == kVMDPopLocalElement) {
      head.kind = kVMDStoreLocalAtLocal;
      head.b = second->a;
      head.x = element->a;
      head.k.slots[1] = highest({head.a, head.b, head.x});
      head.sequenceEnd = element->next;
      return;
    }
    const VMOp* operation = element && element->plain == kVMDPushLocalElement ? entry(element->next) : nullptr;
    const VMOp* store = operation && IsArith(*operation, 1, 1) ? entry(operation->next) : nullptr;
    if (store && store->plain == kVMDPopLocalV) {
      head.kind = uint8_t(kVMDElementOperatorStore + operation->mode);
      head.b = second->a;
      head.x = element->a;
      head.k.slots[0] = store->a;
      head.k.slots[1] = highest({head.a, head.b, head.x, store->a});
      head.sequenceEnd = store->next;
    }
    return;
  }
  if (head.plain == kVMDPushLocal && second->plain == kVMDConvVI) {
    // The two-instruction form is stored first and widened below if an array element is pushed
    // next, so the shorter one remains when the third instruction does not fit.
    head.kind = kVMDPushLocalIndex;
    head.sequenceEnd = second->next;
    const VMOp* element = entry(second->next);
    if (element && element->plain == kVMDPushLocalElement) {
      head.kind = kVMDPushElementAtLocal;
      head.b = element->a;
      head.sequenceEnd = element->next;
    }
    return;
  }
  if (head.plain != kVMDPushLocal && head.plain != kVMDPushArgument) return;
  const bool argument = head.plain == kVMDPushArgument;
  const VMOp* constant = second;
  if (!constant || constant->plain != kVMDPush8 || constant->mode != kVMDouble) return;
  const VMOp* third = entry(constant->next);
  if (!third) return;
  if (third->plain >= kVMDSet + 6 && third->plain < kVMDSet + 12) {  // set.d.v
    const VMOp* branch = entry(third->next);
    // A branch whose target DecodeOne refused has no kVMDBt or kVMDBf in plain, so it never
    // becomes part of a sequence.
    if (!branch || (branch->plain != kVMDBt && branch->plain != kVMDBf)) return;
    // A local compared with mode 3 and followed by bf gets kVMDLocalCompare + 6 + 2. The target
    // goes into b, while a keeps the slot or argument number that the push needs.
    head.kind = uint8_t((argument ? kVMDArgumentCompare : kVMDLocalCompare) + (branch->plain == kVMDBf ? 6 : 0) +
                        third->mode - 1);
    head.k = constant->k;
    head.mode = third->mode;
    head.b = branch->a;
    head.x = third->next;
    head.sequenceEnd = branch->next;
    return;
  }
  if (!IsArith(*third, 0, 1)) return;
  head.k = constant->k;
  head.mode = third->mode;
  head.kind = uint8_t((argument ? kVMDArgumentOperator : kVMDLocalOperator) + third->mode);
  head.sequenceEnd = third->next;
  // Without a store to a local the operator form just set stands; with one, the entry becomes an
  // update and ends after the pop.
  const VMOp* store = entry(third->next);
  if (store && store->plain == kVMDPopLocalV) {
    head.kind = uint8_t((argument ? kVMDArgumentUpdate : kVMDLocalUpdate) + third->mode);
    head.b = store->a;
    head.sequenceEnd = store->next;
  }
}

}  // namespace

void VM_Decode(const uint8_t* data, int32_t size, std::vector<VMOp>* ops) {
  // Rounds up, so 10 bytes give three entries and an end entry at index 3. The third covers a cut
  // word, is not decoded and stays generic.
  const size_t words = size > 0 ? (size_t(size) + 3) / 4 : 0;
  ops->assign(words + 1, VMOp{});
  (*ops)[words].kind = (*ops)[words].plain = kVMDEnd;
  if (!data || size <= 0) return;
  for (int32_t at = 0; at + 4 <= size; at += 4) (*ops)[size_t(at) >> 2] = DecodeOne(data, size, at);
  // Needs all the single entries first, since a sequence reads entries further on.
  for (int32_t at = 0; at + 4 <= size; at += 4) DecodeSequence(*ops, size, at);
  auto entryAt = [&](int32_t offset) -> const VMOp* {
    return offset >= 0 && offset < size && (offset & 3) == 0 ? &(*ops)[size_t(offset) >> 2] : nullptr;
  };
  // Runs last because sequenceEnd is final only after the sequences are made. The flags look at
  // offsets inside the code, so running into the end entry sets none.
  for (int32_t at = 0; at + 4 <= size; at += 4) {
    VMOp& op = (*ops)[size_t(at) >> 2];
    if (op.kind == kVMDGeneric || op.kind == kVMDEnd) continue;
    const VMOp* next = entryAt(op.next);
    if (next && next->kind == kVMDRetValue) op.then |= kVMDThenRet;
    const VMOp* after = entryAt(op.sequenceEnd);
    if (after && after->kind == kVMDCallScript) op.then |= kVMDThenSequenceCall;
  }
}

bool VM_CodeKeepsLocals(const uint8_t* data, int32_t size) {
  if (!data || size <= 0) return true;
  // The instructions in order from the first; a branch into the middle of one (which the load
  // check refuses) makes the answer no, so that every place the code can run from was looked at.
  std::vector<bool> starts(size_t(size) / 4 + 1, false);
  // Walks instruction by instruction, unlike VM_Decode, so operand words are not taken for
  // instructions. The switch lists what is allowed; an opcode added later counts as a write until
  // it is named here.
  for (int32_t at = 0; at + 4 <= size; at = Next(VM_Read<uint32_t>(data + at), at)) {
    starts[size_t(at) / 4] = true;
    const uint32_t word = VM_Read<uint32_t>(data + at);
    switch (VM_Handler(word)) {
      case kOpPush:
      case kOpPushLocal:
      case kOpPushGlobal:
      case kOpPushBuiltin:
      case kOpPushI:
      case kOpDup:
      case kOpConv:
      case kOpMul:
      case kOpDiv:
      case kOpRem:
      case kOpMod:
      case kOpAdd:
      case kOpSub:
      case kOpAnd:
      case kOpOr:
      case kOpXor:
      case kOpNeg:
      case kOpNot:
      case kOpShl:
      case kOpShr:
      case kOpSet:
      case kOpB:
      case kOpBt:
      case kOpBf:
      case kOpRet:
      case kOpExit:
      case kOpPopz:
        break;
      case kOpCall: {
        // call.i of a script index; the function index is the word after.
        if (VM_FirstType(word) != kVMInt32 || at + 8 > size) return false;
        const int32_t f = VM_Read<int32_t>(data + at + 4);
        if (f < kScriptFunctionBase || f >= kExtensionFunctionBase) return false;
        break;
      }
      default:
        return false;
    }
  }
  // A second walk, because a forward branch can be judged only once all starts are marked. With an
  // instruction at 4 that has an 8-byte operand, a branch to 8 makes the answer false. Targets
  // outside the code are passed over.
  for (int32_t at = 0; at + 4 <= size; at = Next(VM_Read<uint32_t>(data + at), at)) {
    const uint32_t word = VM_Read<uint32_t>(data + at);
    const uint32_t handler = VM_Handler(word);
    if (handler != kOpB && handler != kOpBt && handler != kOpBf) continue;
    const int64_t target = int64_t(at) + 4 * int64_t(VM_BranchOffset(word));
    if (target >= 0 && target < size && ((target & 3) || !starts[size_t(target) / 4])) return false;
  }
  return true;
}

uint32_t VMDecodeEpoch = 1;

// The returned pointer is good until this buffer is decoded again, which refills the same vector.
// A form is matched by data pointer and size, not by content, so bytes changed in place do not
// cause a new decoding.
const VMOp* VM_DecodeBuffer(const VMBuffer* buffer) {
  if (!buffer) return nullptr;
  VMDecodedCode* d = buffer->decoded.get();
  if (d && d->data == buffer->data && d->size == buffer->size) return d->ops.data();
  if (!d) {
    buffer->decoded = std::make_shared<VMDecodedCode>();
    d = buffer->decoded.get();
  }
  d->data = buffer->data;
  d->size = buffer->size;
  ++VMDecodeEpoch;
  VM_ScriptsChanged();  // what script calls found may be this buffer's form
  VM_Decode(buffer->data, buffer->size, &d->ops);
  d->keepsLocals = VM_CodeKeepsLocals(buffer->data, buffer->size);
  // The calls are counted before any pointer is taken: the vector gets its full size once, and the
  // addresses stored in k.call would dangle if it grew afterwards.
  size_t calls = 0;
  for (const VMOp& op : d->ops) calls += op.plain == kVMDCallScript;
  d->calls.assign(calls, VMCallSite{});
  calls = 0;
  for (VMOp& op : d->ops)
    if (op.plain == kVMDCallScript) op.k.call = &d->calls[calls++];
  return d->ops.data();
}
