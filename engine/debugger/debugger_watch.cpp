// Watches: bytecode the debugger compiled, its variable and function fix-ups, its strings and
// exits applied here, checked as the loader checks code from a file, and run with errors caught.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_object.h"
#include "engine/core/value.h"
#include "engine/core/variable_names.h"
#include "engine/core/vm_check.h"
#include "engine/core/vm_core.h"
#include "engine/core/vm_debug.h"
#include "engine/debugger/debugger_readouts.h"
#include "engine/world/game_data.h"
#include "engine/world/instance.h"
#include "engine/world/script.h"

namespace {

constexpr const char* kUnable = "Unable to evaluate";

uint32_t WordAt(const std::vector<uint8_t>& code, uint32_t at) {
  uint32_t w;
  std::memcpy(&w, code.data() + at, 4);
  return w;
}
void PutWord(std::vector<uint8_t>& code, uint32_t at, uint32_t w) { std::memcpy(code.data() + at, &w, 4); }

// The instruction starts of the code (and its end); empty when an instruction runs past it.
std::set<uint32_t> InstructionStarts(const std::vector<uint8_t>& code) {
  std::set<uint32_t> starts;
  uint32_t at = 0;
  while (at + 4 <= code.size()) {
    starts.insert(at);
    const uint32_t word = WordAt(code, at);
    at += 4 + ((word & 0x40000000u) ? uint32_t(VM_OperandSize(VM_FirstType(word))) : 0);
  }
  if (at != code.size()) return {};
  starts.insert(at);
  return starts;
}

// A variable the code may name: a built-in one or one of the run's names.
int32_t ExistingVariable(const std::string& name) {
  const int32_t builtin = Variable_FindBuiltin(name.c_str());
  if (builtin >= 0) return builtin;
  return Code_Variable_Lookup(name.c_str());
}

CInstance* ScratchInstance() {
  static CInstance* scratch = nullptr;
  if (!scratch) scratch = new CInstance(0, 0, -1, -1, false);
  return scratch;
}

void Evaluate(const std::vector<uint8_t>& code, const std::vector<std::string>& strings, Value* result) {
  std::vector<const char*> texts;
  for (const std::string& s : strings) texts.push_back(s.c_str());
  CCode watch(-1, false);
  watch.keep = 1;
  watch.name = "watch";
  watch.bytecode = std::make_unique<VMBuffer>();
  watch.bytecode->data = code.data();
  watch.bytecode->size = int32_t(code.size());
  watch.bytecode->localsCount = 0;

  VMContext* context = VMCurrentContext;
  CInstance* self = context && context->self ? context->self : ScratchInstance();
  CInstance* other = context && context->other ? context->other : ScratchInstance();
  std::unique_ptr<QXObjectBase> ownLocals;
  QXObjectBase* locals = context ? context->locals : nullptr;
  if (!locals) {
    ownLocals = std::make_unique<QXObjectBase>();
    locals = ownLocals.get();
  }
  const bool catching = CatchErrors, pending = ErrorPending, attached = DebuggerState.attached;
  const DebuggerStringTableRecord table = DebuggerStringTable;
  CatchErrors = true;
  ErrorPending = false;
  // The watch runs plainly: no breakpoint, step or poll of the link inside it.
  DebuggerState.attached = false;
  DebuggerStringTable = DebuggerStringTableRecord{texts.data(), int32_t(texts.size())};
  *result = Value::MakeUndefined();
  VM_RestoreBreakpoints();
  VM_Execute(&watch, self, other, result, locals, 0, nullptr, 0, nullptr);
  VM_ApplyBreakpoints();
  const bool failed = ErrorPending;
  CatchErrors = catching;
  ErrorPending = pending;
  DebuggerState.attached = attached;
  DebuggerStringTable = table;
  VMCurrentContext = context;
  if (failed) {
    if (result->NeedsRelease()) Value_Free(result);
    Value_MakeString(result, kUnable);
  }
}

}  // namespace

void Debug_ReadWatches(DebugReply& out, DebugRequest& in) {
  const uint32_t n = in.U32();
  const int64_t place = out.Placeholder();
  uint32_t done = 0;
  for (; done < n && in.Has(4); ++done) {
    const uint32_t id = in.U32();
    in.String();  // the watch's name
    const uint32_t length = in.U32();
    bool ok = length <= kDebugWatchCodeCap && in.Has(length);
    std::vector<uint8_t> code;
    if (ok) {
      code.assign(in.data + in.at, in.data + in.at + length);
      in.at += length;
    } else if (in.Has(length)) {
      in.at += length;  // too long to run, read past all the same
    } else {
      in.bad = true;
    }
    const std::set<uint32_t> starts = ok ? InstructionStarts(code) : std::set<uint32_t>{};
    ok = ok && !starts.empty();
    // The operand word after the instruction at o.
    auto operandOf = [&](uint32_t o) { return starts.count(o) && o + 8 <= code.size() && (WordAt(code, o) & 0x40000000u); };
    for (int kind = 0; kind < 2; ++kind) {
      const uint32_t fixups = in.U32();
      for (uint32_t f = 0; f < fixups && in.Has(8); ++f) {
        const std::string name = in.String();
        int32_t target = -1;
        if (kind == 0) target = ExistingVariable(name);
        else if (!Function_Find(name.c_str(), &target)) target = -1;
        if (target < 0) ok = false;
        const uint32_t offsets = in.U32();
        for (uint32_t k = 0; k < offsets && in.Has(4); ++k) {
          const uint32_t o = in.U32();
          if (!ok || !operandOf(o)) {
            ok = false;
            continue;
          }
          const uint32_t old = WordAt(code, o + 4);
          PutWord(code, o + 4, kind == 0 ? (old & 0xF0000000u) | (uint32_t(target) & 0x0FFFFFFFu) : uint32_t(target));
        }
      }
    }
    std::vector<std::string> strings;
    const uint32_t count = in.U32();
    for (uint32_t s = 0; s < count && in.Has(4); ++s) strings.push_back(in.String());
    const uint32_t exits = in.U32();
    for (uint32_t e = 0; e < exits && in.Has(4); ++e) {
      const uint32_t o = in.U32();
      if (ok && o >= 4 && starts.count(o) && starts.count(o - 4)) PutWord(code, o - 4, 0xC0070000u);
      else ok = false;
    }
    // Every push.ds names one of the watch's own strings.
    for (uint32_t o : starts) {
      if (!ok || o + 8 > code.size()) continue;
      const uint32_t word = WordAt(code, o);
      if (VM_OpcodeByte(word) == 0xC0 && VM_FirstType(word) == kVMDebugString && WordAt(code, o + 4) >= strings.size())
        ok = false;
    }
    out.U32(id);
    if (ok && !in.bad) {
      VMCheckLimits limits;
      limits.stringCount = VM_GameStrings().count;
      limits.builtinVariableCount = Variable_BuiltinCount();
      limits.functionCount = Function_Count();
      limits.scriptCount = Script_Count();
      limits.variableSlots = std::max<int64_t>(Code_Variable_Count(), GameData().instanceVariableCount);
      std::string why;
      ok = VM_CheckCode(code.data(), uint32_t(code.size()), limits, &why);
    }
    Value result = Value::MakeUndefined();
    if (ok && !in.bad) Evaluate(code, strings, &result);
    else Value_MakeString(&result, kUnable);
    Debug_WriteValue(out, &result);
    if (result.NeedsRelease()) Value_Free(&result);
  }
  out.Patch(place, done);
}
