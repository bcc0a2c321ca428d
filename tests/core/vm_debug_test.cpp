// Breakpoints, stepping, the break request, the debugger poll and the array-index check, with
// the debugger state set by the test and a recording stand-in for the debugger link.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/profiler.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_object.h"
#include "engine/core/seams/debugger_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_access.h"
#include "engine/core/vm_check.h"
#include "engine/core/vm_core.h"
#include "engine/core/vm_debug.h"
#include "engine/core/vm_diagnostics.h"
#include "tools/datapack/assembler.h"

namespace vm_debug_test {

namespace {

struct TestWorld : WorldServices {
  std::vector<CCode*> scripts;
  bool Script_Exists(int index) override { return index >= 0 && size_t(index) < scripts.size(); }
  CCode* Script_Code(int index) override { return Script_Exists(index) ? scripts[size_t(index)] : nullptr; }
  const char* Script_GetName(int index) override { return Script_Exists(index) ? scripts[size_t(index)]->name : ""; }
  QXObjectBase* Instance_Variables(CInstance* instance) override { return reinterpret_cast<QXObjectBase*>(instance); }
};

int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

// The debugger link as the interpreter sees it: every pause and tick is recorded; at each pause
// the next step command (if any) is given, as a debugger's user would.
struct RecordingDebugger : DebuggerServices {
  std::vector<std::string> pauses;  // "code:line" where each pause happened
  std::vector<uint32_t> wordsAtPause;  // the word at the paused instruction during the pause
  std::vector<int32_t> commands;    // step modes to give at the pauses, in order
  int ticks = 0;
  bool detachOnTick = false;

  bool Debug_WaitWhilePaused() override {
    const VMContext* c = VMCurrentContext;
    if (!c) {
      ADD_FAILURE() << "a pause outside a run";
      return false;
    }
    const VMDebugEntry* e = DebugInfo_FindEntry(VM_DebugTable(c), c->pc);
    const int32_t line = Source_FindLineDirective(e, VM_DebugSource(c), nullptr);
    pauses.push_back(std::string(VM_CodeName(c)) + ":" + std::to_string(line));
    wordsAtPause.push_back(VM_Read<uint32_t>(c->code + c->pc));
    if (pauses.size() <= commands.size()) {
      DebuggerState.stepMode = commands[pauses.size() - 1];
      DebuggerState.stepSource = VM_DebugSource(c);
      DebuggerState.stepLine = line;
      DebuggerState.stepDepth = c->depth;
    }
    return DebuggerState.stepMode >= 0;
  }
  void Debug_Tick() override {
    ++ticks;
    DebuggerState.lastTickMicros = g_now;
    if (detachOnTick) DebuggerState.attached = false;
  }
};

class VMDebugTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RuntimeError_Reset();
    Code_Reset();
    VM_Reset();
    Function_Free();
    Variable_CreateGlobalObject(16, 16);
    WorldServiceSlot().Set(&world_);
    DebuggerServiceSlot().Set(&debugger_);
    VM_SetDebugClock(FakeClock);
    g_now = 0;
    CatchErrors = true;
    self_ = std::make_unique<QXObjectBase>(16, QXObjectBase::kInstance);
  }
  void TearDown() override {
    CatchErrors = false;
    WorldServiceSlot().Set(nullptr);
    DebuggerServiceSlot().Set(nullptr);
    for (CCode* c : owned_) delete c;
    Code_Reset();
    Variable_Reset();
    Function_Free();
    VM_Reset();
    Profiler_ResetForTests();  // a breakpoint suspends the profiler
    RuntimeError_Reset();
  }

  // A code object in the code list (so that it is a loaded code buffer), with the assembler's
  // debug table and source when debug is set.
  CCode* Make(const std::string& name, const std::string& source, bool debug = true) {
    auto a = std::make_unique<datapack::AssembledCode>();
    std::string error;
    EXPECT_TRUE(datapack::Assemble(name, source, a.get(), &error)) << error;
    datapack::ResolveAssembledCode(
        a.get(),
        [&](const std::string& variable, int32_t) {
          auto it = slots_.find(variable);
          if (it == slots_.end()) it = slots_.emplace(variable, int32_t(slots_.size())).first;
          return 100000 + it->second;
        },
        [&](const std::string& function) { return 100000 + std::stoi(function.substr(6)); }, &strings_);
    std::string why;
    VMCheckLimits limits;
    limits.scriptCount = 8;
    limits.variableSlots = 16;
    EXPECT_TRUE(VM_CheckCode(a->bytecode.data(), uint32_t(a->bytecode.size()), limits, &why)) << why;
    auto* code = new CCode(0, false);
    owned_.push_back(code);
    code->name = (names_.emplace_back(std::make_unique<std::string>(name)))->c_str();
    code->bytecode = std::make_unique<VMBuffer>();
    code->bytecode->data = a->bytecode.data();
    code->bytecode->size = int32_t(a->bytecode.size());
    code->bytecode->localsCount = 4;
    if (debug) {
      code->source = a->source.c_str();
      code->lineTable = std::make_unique<VMBuffer>();
      code->lineTable->data = reinterpret_cast<const uint8_t*>(a->lines.data());
      code->lineTable->size = int32_t(4 * a->lines.size());
    }
    assembled_.push_back(std::move(a));
    return code;
  }

  double Run(CCode* code) {
    Value result = Value::MakeUndefined();
    auto* self = reinterpret_cast<CInstance*>(self_.get());
    VM_Execute(code, self, self, &result, nullptr, 0, nullptr, 0, nullptr);
    return result.Is(ValueKind::Real) ? result.real : -999;
  }

  std::string Raised(CCode* code) {
    const int before = RuntimeError_CaughtCount();
    Run(code);
    return RuntimeError_CaughtCount() > before ? RuntimeError_LastCaught() : "";
  }

  TestWorld world_;
  RecordingDebugger debugger_;
  std::unique_ptr<QXObjectBase> self_;
  std::map<std::string, int32_t> slots_;
  std::vector<std::string> strings_;
  std::vector<std::unique_ptr<datapack::AssembledCode>> assembled_;
  std::vector<std::unique_ptr<std::string>> names_;
  std::vector<CCode*> owned_;
};

const uint8_t* At(CCode* code, int32_t offset) { return code->bytecode->data + offset; }

}  // namespace

// The breakpoint sits on push.d 3.5 (offset 12, with an 8-byte operand): the pause sees the
// instruction's own word, the instruction then runs with its operand and the code goes on; the
// break word is back afterwards, so a second run pauses again. Without a debugger attached the
// break runs the instruction without a pause.
TEST_F(VMDebugTest, BreakpointOnAnInstructionWithAnOperand) {
  CCode* code = Make("gml_Script_sum", "push.d 2\npush.d 3.5\nadd.d.d\nconv.d.v\nret.v\n");
  const uint32_t own = VM_Read<uint32_t>(At(code, 12));
  DebuggerState.attached = true;
  ASSERT_TRUE(VM_AddBreakpoint(At(code, 12)));
  VM_ApplyBreakpoints();
  EXPECT_EQ(VM_Read<uint32_t>(At(code, 12)), kVMBreakWord);
  EXPECT_DOUBLE_EQ(Run(code), 5.5);
  EXPECT_EQ(debugger_.pauses, std::vector<std::string>{"gml_Script_sum:2"});
  EXPECT_EQ(debugger_.wordsAtPause, std::vector<uint32_t>{own});
  EXPECT_EQ(VM_Read<uint32_t>(At(code, 12)), kVMBreakWord);
  EXPECT_DOUBLE_EQ(Run(code), 5.5);
  EXPECT_EQ(debugger_.pauses.size(), 2u);

  DebuggerState.attached = false;
  EXPECT_DOUBLE_EQ(Run(code), 5.5);
  EXPECT_EQ(debugger_.pauses.size(), 2u);
  VM_RestoreBreakpoints();
  EXPECT_EQ(VM_Read<uint32_t>(At(code, 12)), own);
}

// Adding an address twice keeps the word saved first; only instruction starts of a loaded code
// buffer take a breakpoint; removing, clearing and forgetting; the table holds 255.
TEST_F(VMDebugTest, TheBreakpointTable) {
  CCode* code = Make("gml_Script_t", "push.d 2\npush.d 3.5\nadd.d.d\nconv.d.v\nret.v\n");
  const uint32_t own = VM_Read<uint32_t>(At(code, 12));
  ASSERT_TRUE(VM_AddBreakpoint(At(code, 12)));
  VM_ApplyBreakpoints();
  EXPECT_TRUE(VM_AddBreakpoint(At(code, 12)));
  EXPECT_EQ(VM_BreakpointsUsed(), 1);
  EXPECT_EQ(VM_Breakpoints()[0].savedWord, own);
  // An instruction after one with a breakpoint is still found by the words the code holds.
  EXPECT_TRUE(VM_AddBreakpoint(At(code, 24)));
  const uint8_t outside[8] = {};
  for (const uint8_t* refused : {At(code, 4), At(code, 13), At(code, 16), At(code, 36), outside,
                                 static_cast<const uint8_t*>(nullptr)})
    EXPECT_FALSE(VM_AddBreakpoint(refused));
  EXPECT_EQ(VM_BreakpointsUsed(), 2);
  VM_RemoveBreakpoint(outside);
  EXPECT_EQ(VM_BreakpointsUsed(), 2);
  VM_ApplyBreakpoints();
  // Removing while applied puts the instruction's own word back.
  VM_RemoveBreakpoint(At(code, 12));
  EXPECT_EQ(VM_Read<uint32_t>(At(code, 12)), own);
  EXPECT_EQ(VM_Read<uint32_t>(At(code, 24)), kVMBreakWord);
  VM_ClearBreakpoints();
  EXPECT_EQ(VM_BreakpointsUsed(), 0);
  EXPECT_NE(VM_Read<uint32_t>(At(code, 24)), kVMBreakWord);
  EXPECT_DOUBLE_EQ(Run(code), 5.5);

  std::string many;
  for (int i = 0; i < 300; ++i) many += "pushi.e 1\npopz.i\n";
  CCode* big = Make("gml_Script_big", many);
  for (int i = 0; i < 255; ++i) EXPECT_TRUE(VM_AddBreakpoint(At(big, 4 * i))) << i;
  EXPECT_FALSE(VM_AddBreakpoint(At(big, 4 * 255)));
  EXPECT_EQ(VM_BreakpointsUsed(), 255);
  VM_ApplyBreakpoints();
  // Freed code: the entries go without a word written.
  VM_ForgetBreakpoints();
  EXPECT_EQ(VM_BreakpointsUsed(), 0);
  EXPECT_EQ(VM_Read<uint32_t>(At(big, 0)), kVMBreakWord);
}

// Stepping across a script call: into stops on every new line, inside the callee too; over stays
// at the caller's depth; out from inside the callee stops at the caller's next line.
TEST_F(VMDebugTest, StepIntoOverAndOut) {
  CCode* callee = Make("gml_Script_callee", "push.d 7\npop.v.d self.c\npush.d 8\nconv.d.v\nret.v\n");
  world_.scripts = {callee};
  CCode* caller = Make("gml_Script_caller",
                       "push.d 1\npop.v.d self.a\ncall.i script0 0\npopz.v\npush.d 2\npop.v.d self.b\n");
  const struct {
    const char* name;
    std::vector<int32_t> commands;
    std::vector<std::string> pauses;
  } cases[] = {
      {"into",
       std::vector<int32_t>(20, kVMStepInto),
       {"gml_Script_caller:1", "gml_Script_caller:2", "gml_Script_caller:3", "gml_Script_callee:1",
        "gml_Script_callee:2", "gml_Script_callee:3", "gml_Script_callee:4", "gml_Script_callee:5",
        "gml_Script_caller:4", "gml_Script_caller:5", "gml_Script_caller:6"}},
      {"over",
       std::vector<int32_t>(20, kVMStepOver),
       {"gml_Script_caller:1", "gml_Script_caller:2", "gml_Script_caller:3", "gml_Script_caller:4",
        "gml_Script_caller:5", "gml_Script_caller:6"}},
      {"out",
       {kVMStepInto, kVMStepInto, kVMStepInto, kVMStepInto, kVMStepOut},
       {"gml_Script_caller:1", "gml_Script_caller:2", "gml_Script_caller:3", "gml_Script_callee:1",
        "gml_Script_callee:2", "gml_Script_caller:4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    debugger_.pauses.clear();
    debugger_.commands = c.commands;
    DebuggerState.attached = true;
    DebuggerState.breakRequest = 1;
    Run(caller);
    EXPECT_EQ(debugger_.pauses, c.pauses);
    EXPECT_EQ(self_->slots[slots_["b"]].real, 2);
    EXPECT_EQ(self_->slots[slots_["c"]].real, 7);
    EXPECT_EQ(DebuggerState.breakRequest, 0);
    DebuggerState.stepMode = kVMStepNone;
  }
}

// Without a debug source a step never stops; the break request does, once, and is cleared with
// the step mode. A run that started without a debugger makes no checks at all.
TEST_F(VMDebugTest, BreakRequestInCodeWithoutDebugSource) {
  CCode* code = Make("gml_Script_plain", "push.d 1\npush.d 2\nadd.d.d\nconv.d.v\nret.v\n", false);
  DebuggerState.attached = true;
  DebuggerState.stepMode = kVMStepInto;
  EXPECT_DOUBLE_EQ(Run(code), 3);
  EXPECT_TRUE(debugger_.pauses.empty());
  DebuggerState.breakRequest = 1;
  EXPECT_DOUBLE_EQ(Run(code), 3);
  EXPECT_EQ(debugger_.pauses, std::vector<std::string>{"gml_Script_plain:-1"});
  EXPECT_EQ(DebuggerState.breakRequest, 0);
  EXPECT_EQ(DebuggerState.stepMode, kVMStepNone);

  DebuggerState.attached = false;
  DebuggerState.breakRequest = 1;
  EXPECT_DOUBLE_EQ(Run(code), 3);
  EXPECT_EQ(debugger_.pauses.size(), 1u);
  EXPECT_EQ(DebuggerState.breakRequest, 1);
}

// The poll ticks the debugger at the 20001st instruction when more than half a second has passed
// since its last tick, and not otherwise; a debugger that goes away ends the checks.
TEST_F(VMDebugTest, ThePollTicksAtItsInterval) {
  std::string body;
  for (int i = 0; i < 10001; ++i) body += "pushi.e 1\npopz.i\n";  // 20002 instructions
  CCode* code = Make("gml_Script_long", body, false);
  const struct {
    bool attached;
    int64_t now, lastTick;
    bool detach;
    int ticks;
    uint32_t counter;
  } cases[] = {
      {true, 1000000, 0, false, 1, 1},
      {true, 1000000, 500000, false, 0, 1},  // exactly half a second: not more
      {true, 1000000, 499999, false, 1, 1},
      {true, 1000000, 0, true, 1, 0},  // detached by the tick: nothing counted after it
      {false, 1000000, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastTick);
    debugger_.ticks = 0;
    debugger_.detachOnTick = c.detach;
    VMPollCounter = 0;
    g_now = c.now;
    DebuggerState.attached = c.attached;
    DebuggerState.lastTickMicros = c.lastTick;
    Run(code);
    EXPECT_EQ(debugger_.ticks, c.ticks);
    EXPECT_EQ(VMPollCounter, c.counter);
  }
}

TEST_F(VMDebugTest, ArrayIndexCheck) {
  const struct {
    const char* index;
    const char* error;
  } cases[] = {
      {"0", ""},
      {"31999", ""},
      {"-1", "Array index must be +'ve"},
      {"32000", "Array index must be < 32000"},
      {"2147483647", "Array index must be < 32000"},
      {"-2147483648", "Array index must be +'ve"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    CCode* code = Make("gml_Script_index", std::string("push.i ") + c.index + "\nbreak -1\nconv.i.v\nret.v\n");
    const std::string raised = Raised(code);
    EXPECT_EQ(raised, c.error);
    if (!*c.error) {
      EXPECT_DOUBLE_EQ(Run(code), std::stod(c.index));  // the index is left on the stack
    }
  }
  // Other fields do nothing; the check with nothing to check is refused at load.
  EXPECT_DOUBLE_EQ(Run(Make("gml_Script_other", "push.d 4\nbreak 7\nconv.d.v\nret.v\n")), 4);
  datapack::AssembledCode bad;
  std::string error, why;
  ASSERT_TRUE(datapack::Assemble("bad", "break -1\n", &bad, &error));
  EXPECT_FALSE(VM_CheckCode(bad.bytecode.data(), uint32_t(bad.bytecode.size()), VMCheckLimits{}, &why));
  EXPECT_EQ(why, "at 0: an array-index check without an index");
  // A break word that is the code's own pauses once and goes on.
  DebuggerState.attached = true;
  EXPECT_DOUBLE_EQ(Run(Make("gml_Script_own", "push.d 4\nbreak\nconv.d.v\nret.v\n")), 4);
  EXPECT_EQ(debugger_.pauses, std::vector<std::string>{"gml_Script_own:2"});
  // One with an operand (type 0: 8 bytes) goes on after its operand.
  CCode* wide = Make("gml_Script_wide", "push.d 4\npush.d 9\nconv.d.v\nret.v\n");
  VM_Write(const_cast<uint8_t*>(At(wide, 12)), uint32_t(0xFF000000u));
  EXPECT_DOUBLE_EQ(Run(wide), 4);
  EXPECT_EQ(debugger_.pauses.back(), "gml_Script_wide:2");
}

// push.ds takes its text from the debugger's string table (a watch's strings); an index the
// table does not hold is a runtime error, not a null string.
TEST_F(VMDebugTest, PushDsReadsTheDebuggerStringTable) {
  CCode* code = Make("gml_Script_ds", "push.ds \"x\"\nret.ds\n", false);
  auto* operand = const_cast<uint8_t*>(code->bytecode->data) + 4;
  const char* texts[] = {"alpha", "beta"};
  DebuggerStringTable = DebuggerStringTableRecord{texts, 2};
  for (uint8_t index : {0, 1}) {
    operand[0] = index;
    Value result = Value::MakeUndefined();
    auto* self = reinterpret_cast<CInstance*>(self_.get());
    VM_Execute(code, self, self, &result, nullptr, 0, nullptr, 0, nullptr);
    ASSERT_TRUE(result.Is(ValueKind::String));
    EXPECT_STREQ(Value_GetStringText(&result), texts[index]);
    Value_Free(&result);
  }
  operand[0] = 2;
  EXPECT_NE(Raised(code).find("debugger string index 2 is out of range"), std::string::npos);
  DebuggerStringTable = DebuggerStringTableRecord{};
  operand[0] = 0;
  EXPECT_NE(Raised(code).find("debugger string index 0 is out of range"), std::string::npos) << "no table";
  EXPECT_EQ(VM_StringHandlesInUse(), 0u);
}

}  // namespace vm_debug_test
