// A small compiled game written in C++: its references resolve to the registry's ids at load, its
// code objects run its functions with trace records, an error inside them names the event and
// the call chain, and a game whose references or code ids do not fit refuses to start.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_object.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/value_operators.h"
#include "engine/core/variable_access.h"
#include "engine/core/variable_names.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/instance_variables.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"
#include "engine/world/script.h"
#include "tests/world/code_tables_fixture.h"
#include "tools/datapack/assembler.h"

namespace {

// The game's references, in the order its generated tables list them.
VariableReference g_hp{"hp", 0}, g_x{"x", 0}, g_ammo{"ammo", 0}, g_hpAgain{"hp", 0}, g_points{"points", 0},
    g_compiledRoom{"room", 0}, g_argument3{"argument3", 0};
// The null at the end closes the table, and the loop in SetUp depends on it. "hp" is listed
// through two separate references, which must both receive the same id.
VariableReference* g_compiledVariables[] = {&g_hp, &g_x, &g_ammo, &g_hpAgain, &g_points, &g_compiledRoom, &g_argument3, nullptr};
// One name is a built-in function and the other a script, so the two resolve to different kinds of
// id: a registry index and a script index above kScriptFunctionBase.
FunctionReference g_triple{"test_triple", 0}, g_doubleIt{"double_it", 0};
FunctionReference* g_compiledFunctions[] = {&g_triple, &g_doubleIt, nullptr};

// Holds one call chain for each TraceChain call since the last clear.
std::vector<std::string> g_traces;
// Makes Script_double_it raise an error after it has recorded its chain; SetUp turns it off again.
bool g_failInScript = false;

// Follows the trace records from the innermost to the outermost and joins them as "name@line;", so
// the function now running comes first.
void TraceChain() {
  std::string chain;
  for (const StackTraceRecord* r = TraceStackHead; r; r = r->previous)
    chain += std::string(r->name) + "@" + std::to_string(r->line) + ";";
  g_traces.push_back(chain);
}

// A built-in function gets its arguments as a contiguous array of values, whereas a compiled
// script gets an array of pointers to values.
void TestTriple(Value& result, CInstance*, CInstance*, int, Value* args) { result = Value::MakeReal(3 * GetArgReal(args, 0)); }

Value& Script_double_it(CInstance*, CInstance*, Value& result, int argc, Value** args) {
  StackTraceScope trace("rwl_Script_double_it");
  trace.Line(2);
  TraceChain();
  if (g_failInScript) RuntimeError("double_it needs a number, got %d arguments", argc);
  result = Value::MakeReal(2 * args[0]->real);
  return result;
}

void Object_obj_a_Create_0(CInstance*, CInstance*) {
  StackTraceScope trace("rwl_Object_obj_a_Create_0");
  trace.Line(1);
  TraceChain();
}

// points = double_it(test_triple(7)), through the resolved ids.
void Object_obj_a_Step_0(CInstance* self, CInstance* other) {
  StackTraceScope trace("rwl_Object_obj_a_Step_0");
  trace.Line(5);
  Value seven = Value::MakeReal(7), tripled = Value::MakeUndefined(), doubled = Value::MakeUndefined();
  Value* tripleArgs[] = {&seven};
  Function_CallByIndex(self, other, tripled, 1, g_triple.id, tripleArgs);
  trace.Line(6);
  Value* doubleArgs[] = {&tripled};
  // Script references hold kScriptFunctionBase plus the script index, while this call wants the
  // bare index: 100000 becomes 0.
  Script_CallByIndex(self, other, doubled, 1, g_doubleIt.id - kScriptFunctionBase, doubleArgs);
  Variable_SetGlobal(g_points.id, kArrayWholeValue, &doubled);
}

// The position in this table is the code id that the data file's scripts and events refer to: 0
// for the script, 1 for Create and 2 for Step. An entry fills one of its two function pointers,
// the first for event code and the second for scripts, as their signatures differ.
CompiledCodeEntry g_code[] = {
    {"rwl_Script_double_it", nullptr, Script_double_it},
    {"rwl_Object_obj_a_Create_0", Object_obj_a_Create_0, nullptr},
    {"rwl_Object_obj_a_Step_0", Object_obj_a_Step_0, nullptr},
};

// Three slots fit the three names that are no built-in variables: hp, ammo and points. The
// descriptor points at the global tables, so loading writes the resolved ids straight into the
// references used by the functions above.
GameCodeDescriptor Descriptor() {
  GameCodeDescriptor d;
  d.globalVariableCount = 3;
  d.instanceVariableCount = 3;
  d.compiledCodeCount = 3;
  d.variableReferences = g_compiledVariables;
  d.functionReferences = g_compiledFunctions;
  d.codeTable = g_code;
  return d;
}

// Builds a data file with one script and one object but no bytecode, so the code ids can be met by
// the compiled table alone. The parameter lets a test give the Step event an id that does not fit.
std::vector<uint8_t> Image(int32_t stepCodeId = 2) {
  datapack::GameDataWriter out;
  datapack::Header h;
  h.gameName = "compiled";
  h.roomOrder = {0};
  datapack::WriteHeader(out, h);
  datapack::WriteScripts(out, {datapack::Script{true, "double_it", 0, ""}});
  datapack::Object a;
  a.name = "obj_a";
  a.events[0] = {datapack::ObjectEvent{0, 1, 1}};
  // Event type 3 is Step, and Perform_Event is later called with the same 3; type 0 above is
  // Create.
  a.events[3] = {datapack::ObjectEvent{0, stepCodeId, 1}};
  datapack::WriteObjects(out, {a});
  return out.Build();
}

class CompiledGameTest : public CodeTablesTest {
 protected:
  void SetUp() override {
    CodeTablesTest::SetUp();
    // Must follow the base SetUp, which resets the variable tables and would drop the built-ins
    // again.
    Variable_InitBuiltins();
    // The function is added through a registrar instead of directly, so that it joins the registry
    // as part of the runner's own start-up.
    Runner_AddBuiltinRegistrar("Game", [] { Function_Add("test_triple", TestTriple, 1, false); });
    // The references are globals that outlive a test. Clearing their ids keeps one resolved by an
    // earlier test from passing for a result of this load.
    for (VariableReference** r = g_compiledVariables; *r; ++r) (*r)->id = 0;
    for (FunctionReference** r = g_compiledFunctions; *r; ++r) (*r)->id = 0;
    g_traces.clear();
    g_failInScript = false;
    MainLoop_Reset();
  }
  void TearDown() override {
    Variable_ClearBuiltins();
    CodeTablesTest::TearDown();
  }
  bool Start(const GameCodeDescriptor& descriptor, std::vector<uint8_t> image) {
    return StartGame(descriptor, std::move(image));
  }
};

}  // namespace

TEST_F(CompiledGameTest, ReferencesResolveToTheRegistryIds) {
  ASSERT_TRUE(Start(Descriptor(), Image())) << Console();
  EXPECT_TRUE(CompiledGamePresent);
  // Names that are no built-in variable take 100000 + n in the order of first use.
  EXPECT_EQ(g_hp.id, 100000);
  // Built-in variables keep their registry index, below 10000, well apart from the ids of named
  // slots, which start at 100000.
  EXPECT_EQ(g_x.id, Variable_FindBuiltin("x"));
  EXPECT_LT(g_x.id, 10000);
  EXPECT_EQ(g_ammo.id, 100001);
  EXPECT_EQ(g_hpAgain.id, 100000);
  EXPECT_EQ(g_points.id, 100002);
  // Names of built-in variables take no slot.
  EXPECT_EQ(g_compiledRoom.id, Variable_FindBuiltin("room"));
  EXPECT_EQ(g_argument3.id, Variable_FindBuiltin("argument3"));
  EXPECT_LT(g_compiledRoom.id, 10000);
  int32_t triple = -1;
  ASSERT_TRUE(Function_Find("test_triple", &triple));
  EXPECT_EQ(g_triple.id, triple);
  EXPECT_EQ(g_doubleIt.id, 100000);  // the script of index 0
  // hp, ammo and points need a slot each in the global object; it may hold more.
  EXPECT_GE(Variable_GlobalObject()->slot_count, 3);
}

TEST_F(CompiledGameTest, CodeObjectsRunTheGamesFunctionsWithTraceRecords) {
  ASSERT_TRUE(Start(Descriptor(), Image())) << Console();
  // The Step event of obj_a, as the step phase runs it.
  EXPECT_TRUE(Perform_Event(nullptr, nullptr, 0, 3, 0));
  // Step records nothing itself, so the single chain comes from the script it calls.
  ASSERT_EQ(g_traces.size(), 1u);
  EXPECT_EQ(g_traces[0], "rwl_Script_double_it@2;rwl_Object_obj_a_Step_0@6;");
  // Both scopes have been left, so no record may remain on the stack.
  EXPECT_EQ(TraceStackHead, nullptr);
  Value points = Value::MakeUndefined();
  ASSERT_TRUE(Variable_GetGlobal(g_points.id, kArrayWholeValue, &points));
  // test_triple makes 21 of 7, and double_it makes 42 of that.
  EXPECT_EQ(points.real, 42.0);
  g_traces.clear();
  EXPECT_TRUE(Perform_Event(nullptr, nullptr, 0, 0, 0));
  EXPECT_EQ(g_traces, (std::vector<std::string>{"rwl_Object_obj_a_Create_0@1;"}));
}

TEST_F(CompiledGameTest, AnErrorInsideNamesTheEventAndTheCallChain) {
  ASSERT_TRUE(Start(Descriptor(), Image())) << Console();
  const std::string output = dir_.string() + "/output.txt";
  // The error ends the process that runs the event, and EXPECT_EXIT runs it in a child. Memory
  // changed there is lost to the test, so the report goes to a file that is read afterwards.
  Console_Settings().outputFile = output;
  // A dialog would hold up the child process, which must exit by itself with code 1.
  ShowErrorDialogs = false;
  g_failInScript = true;
  EXPECT_EXIT(Perform_Event(nullptr, nullptr, 0, 3, 0), ::testing::ExitedWithCode(1), "");
  std::ifstream in(output);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("FATAL ERROR in\naction number 1\nof  Step Event0\nfor object obj_a:\n\n\n"
                     "double_it needs a number, got 1 arguments\n"),
            std::string::npos)
      << log;
  // The chain is listed from the innermost call outwards, with the line last set in each record.
  EXPECT_NE(log.find("called from - rwl_Script_double_it (line 2)\n"
                     "called from - rwl_Object_obj_a_Step_0 (line 6)\n"),
            std::string::npos)
      << log;
}

TEST_F(CompiledGameTest, UnresolvedReferencesRefuseToStart) {
  FunctionReference missing{"no_such_builtin", 0};
  // This table and the reference in it are locals; they must outlive Start, which reads them
  // through the descriptor.
  FunctionReference* functions[] = {&g_triple, &missing, nullptr};
  GameCodeDescriptor d = Descriptor();
  d.functionReferences = functions;
  // Capturing has to begin before the load, since the refusal is written while Start runs.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Start(d, Image()));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error on load\nUnable to find function no_such_builtin\n"), std::string::npos) << err;
}

// With three entries the valid ids are 0 to 2, so 9 is refused at load, before an event could
// index past the table.
TEST_F(CompiledGameTest, CodeIdsOutsideTheTableRefuseToStart) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Start(Descriptor(), Image(/*stepCodeId=*/9)));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Code id 9 of rwl_Object_obj_a_Step_0 lies outside the compiled code table (3 entries)"),
            std::string::npos)
      << err << Console();
}

// Id 1 lies inside the table but belongs to the Create event. The load compares the entry's name
// with the one built from the object and event that refer to it, so a shifted table is caught even
// when its ids are in range.
TEST_F(CompiledGameTest, TraceNamesMustMatchTheirOwners) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Start(Descriptor(), Image(/*stepCodeId=*/1)));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Code id 1 is rwl_Object_obj_a_Create_0 in the compiled code table, expected "
                     "rwl_Object_obj_a_Step_0"),
            std::string::npos)
      << err << Console();
}

TEST_F(CompiledGameTest, SlotCountsMustCoverEveryVariableName) {
  GameCodeDescriptor d = Descriptor();
  // Two slots cover ids 100000 and 100001, which hp and ammo take. points resolves to 100002, one
  // past the end, and is the name reported.
  d.globalVariableCount = 2;
  d.instanceVariableCount = 1;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Start(d, Image()));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error on load\nUnable to find variable points (id 100002, 2 slots)\n"), std::string::npos) << err;
  // A refused load also leaves this flag set, beyond returning false.
  EXPECT_TRUE(ErrorAborting);
}

TEST_F(CompiledGameTest, DeclaredSlotsMustBeTheSlotsTheirNamesResolveTo) {
  GameCodeDescriptor d = Descriptor();
  // The position in this null-terminated list is the slot the game code uses, and must equal the
  // resolved id less 100000: hp 0, ammo 1, points 2.
  const char* const fitting[] = {"hp", "ammo", "points", nullptr};
  d.slotNames = fitting;
  EXPECT_TRUE(Start(d, Image())) << Console();
}

TEST_F(CompiledGameTest, ADeclaredSlotNamedLikeABuiltinVariableRefusesToStart) {
  GameCodeDescriptor d = Descriptor();
  // Made when score was no built-in: every later slot is off by one.
  const char* const stale[] = {"hp", "score", "ammo", nullptr};
  // score takes no slot because it is a built-in variable, so ammo resolves to 100001, slot 1,
  // while the list puts it in slot 2. Both messages are expected: the check goes on after the
  // first mismatch.
  d.slotNames = stale;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Start(d, Image()));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error on load\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Variable score is a built-in variable, not slot 1"), std::string::npos) << err;
  EXPECT_NE(err.find("Variable ammo holds id 100001, the game code uses slot 2"), std::string::npos) << err;
}

// The same scripts compiled (C++ in the compiled game's form) and interpreted (assembled into the
// data file's CODE chunk, run by the bare runner): results, the global they write and the error
// texts agree.
namespace compiled_against_interpreted {

VariableReference g_out{"out", 0};
VariableReference* g_variables[] = {&g_out, nullptr};
FunctionReference g_tripleFn{"test_triple", 0}, g_labelFn{"test_label", 0}, g_failFn{"test_fail", 0};
FunctionReference* g_functions[] = {&g_tripleFn, &g_labelFn, &g_failFn, nullptr};

// The %g format prints 5 without decimals, so both runs are compared against the short text
// "test_fail of 5".
void TestFail(Value&, CInstance*, CInstance*, int, Value* args) { RuntimeError("test_fail of %g", GetArgReal(args, 0)); }

// The number is put in angle brackets to show in the joined text that the built-in ran: 3 gives
// "<3>". The longest %g text is far shorter than the buffer.
void TestLabel(Value& result, CInstance*, CInstance*, int, Value* args) {
  char text[64];
  std::snprintf(text, sizeof text, "<%g>", GetArgReal(args, 0));
  Value_SetString(&result, text);
}

// Writes the script's result to the global as well and hands the same reference back, so a script
// can end with one return. fib and wrong do not use it and leave the global alone.
Value& StoreOut(Value& result) {
  Variable_SetGlobal(g_out.id, kArrayWholeValue, &result);
  return result;
}

// s = 0; for (i = 0; i < 10; i++) s += i * i; out = s
Value& Script_squares(CInstance*, CInstance*, Value& result, int, Value**) {
  StackTraceScope trace("rwl_Script_squares");
  Value s = Value::MakeReal(0);
  // The bound is lowered by ValueEpsilon, so a counter within that distance of 10 counts as equal
  // and ends the loop. Here i takes the whole numbers 0 to 9, whose squares add up to 285.
  for (Value i = Value::MakeReal(0); i.real < 10 - ValueEpsilon; i.real += 1) {
    // Fresh undefined values on each pass receive the results, so the operators never write into
    // one of their own operands.
    Value square = Value::MakeUndefined(), sum = Value::MakeUndefined();
    Value_Multiply(&square, &i, &i);
    Value_Add(&sum, &s, &square);
    s = sum;
  }
  result = s;
  return StoreOut(result);
}

// out = "a" + test_label(3) + "b"
Value& Script_label(CInstance* self, CInstance* other, Value& result, int, Value**) {
  StackTraceScope trace("rwl_Script_label");
  Value a = Value::MakeUndefined(), three = Value::MakeReal(3), label = Value::MakeUndefined(),
        b = Value::MakeUndefined(), ab = Value::MakeUndefined(), all = Value::MakeUndefined();
  Value_SetString(&a, "a");
  Value_SetString(&b, "b");
  Value* args[] = {&three};
  Function_CallByIndex(self, other, label, 1, g_labelFn.id, args);
  Value_Add(&ab, &a, &label);
  Value_Add(&all, &ab, &b);
  // The result must take the text before the temporaries are released on the next line. Those five
  // hold strings; three is a plain number and needs no release.
  result.Assign(&all);
  for (Value* v : {&a, &label, &b, &ab, &all}) Value_Free(v);
  return StoreOut(result);
}

// out = test_triple(argument0) + 1
Value& Script_triple(CInstance* self, CInstance* other, Value& result, int argc, Value** args) {
  StackTraceScope trace("rwl_Script_triple");
  Value tripled = Value::MakeUndefined();
  // Passes on at most the first argument and gives a count of 0 when there is none, so the
  // built-in is not told of an argument that does not exist.
  Function_CallByIndex(self, other, tripled, argc > 0 ? 1 : 0, g_tripleFn.id, args);
  Value_AddReal(&result, &tripled, 1);
  return StoreOut(result);
}

// fib(n) by calls of itself, script 3
Value& Script_fib(CInstance* self, CInstance* other, Value& result, int, Value** args) {
  StackTraceScope trace("rwl_Script_fib");
  // Reads the first argument without looking at the count, so callers must pass one.
  const double n = args[0]->real;
  if (n < 2) {
    result = Value::MakeReal(n);
    return result;
  }
  Value a = Value::MakeReal(n - 1), b = Value::MakeReal(n - 2), ra = Value::MakeUndefined(), rb = Value::MakeUndefined();
  Value* pa[] = {&a};
  Value* pb[] = {&b};
  // The 3 is the position of fib in kScripts, which is also its script index. Moving that row
  // without changing both calls would call another script.
  Script_CallByIndex(self, other, ra, 1, 3, pa);
  Script_CallByIndex(self, other, rb, 1, 3, pb);
  Value_Add(&result, &ra, &rb);
  return result;
}

// test_fail(5): the built-in's own message
Value& Script_wrong(CInstance* self, CInstance* other, Value& result, int, Value**) {
  StackTraceScope trace("rwl_Script_wrong");
  Value five = Value::MakeReal(5);
  Value* args[] = {&five};
  Function_CallByIndex(self, other, result, 1, g_failFn.id, args);
  return result;
}

// Pairs the two forms of one script with the arguments that both runs pass to it.
struct Script {
  const char* name;
  CompiledScriptFunction compiled;
  const char* assembly;
  std::vector<double> arguments;
};
// The position of a row is its script index and its code id, and RunAll calls the scripts by it. A
// change to an assembly text must be matched in the C++ function of the same row, or the outcomes
// differ. The assembled fib calls itself by name, while the compiled one uses its index.
const Script kScripts[] = {
    {"squares", Script_squares,
     "push.d 0\npop.v.d local.s\npush.d 0\npop.v.d local.i\nloop:\npushloc.v i\npush.d 10\nset.d.v lt\nbf done\n"
     "pushloc.v s\npushloc.v i\npushloc.v i\nmul.v.v\nadd.v.v\npop.v.v local.s\n"
     "pushloc.v i\npush.d 1\nadd.d.v\npop.v.v local.i\nb loop\ndone:\npushloc.v s\npop.v.v global.out\n"
     "pushglb.v out\nret.v",
     {}},
    {"label", Script_label,
     "push.s \"a\"\nconv.s.v\npush.d 3\nconv.d.v\ncall.i test_label 1\nadd.v.v\npush.s \"b\"\nconv.s.v\nadd.v.v\n"
     "pop.v.v global.out\npushglb.v out\nret.v",
     {}},
    {"triple", Script_triple,
     "pushbltn.v argument0\ncall.i test_triple 1\npush.d 1\nadd.d.v\npop.v.v global.out\npushglb.v out\nret.v", {14}},
    {"fib", Script_fib,
     "pushbltn.v argument0\npush.d 2\nset.d.v lt\nbf big\npushbltn.v argument0\nret.v\n"
     "big:\npushbltn.v argument0\npush.d 1\nsub.d.v\ncall.i fib 1\n"
     "pushbltn.v argument0\npush.d 2\nsub.d.v\ncall.i fib 1\nadd.v.v\nret.v",
     {12}},
    {"wrong", Script_wrong, "push.d 5\nconv.d.v\ncall.i test_fail 1\nret.v", {}},
};

// Must keep the order of kScripts, because script k of the data file refers to code id k. The
// names must fit as well, since the load compares them with the scripts' names. The array takes
// its size from kScripts, so a new row there without one here would leave an empty entry.
CompiledCodeEntry g_entries[std::size(kScripts)] = {
    {"rwl_Script_squares", nullptr, Script_squares}, {"rwl_Script_label", nullptr, Script_label},
    {"rwl_Script_triple", nullptr, Script_triple},   {"rwl_Script_fib", nullptr, Script_fib},
    {"rwl_Script_wrong", nullptr, Script_wrong},
};

// What one run of a script leaves.
struct Outcome {
  // Kind and text as Show writes them.
  std::string result;
  // Stays empty when the global cannot be found or read.
  std::string out;
  // The bare message without the script's name, or empty when the run raised nothing.
  std::string error;
  bool operator==(const Outcome&) const = default;
};

// Writes the kind's number in front of the text, so the number 3 and the string "3" do not compare
// equal: a real gives "0:285", a string "1:a<3>b". The text's length is the distance from the
// buffer's start to the write position, and the buffer may still be null if nothing was written.
// The caller of Value_AppendText frees it.
std::string Show(const Value& v) {
  char* buffer = nullptr;
  char* at = nullptr;
  size_t capacity = 0;
  Value_AppendText(&at, &buffer, &capacity, &v);
  std::string s = std::to_string(int(v.Kind())) + ":" + (buffer ? std::string(buffer, size_t(at - buffer)) : "");
  MemoryManager::Free(buffer);
  return s;
}

class CompiledAgainstInterpretedTest : public CodeTablesTest {
 protected:
  void SetUp() override {
    CodeTablesTest::SetUp();
    Variable_InitBuiltins();
    // The same three built-ins are registered for both runs, so a difference in outcome comes from
    // how the scripts run.
    Runner_AddBuiltinRegistrar("Game", [] {
      Function_Add("test_triple", TestTriple, 1, false);
      Function_Add("test_label", TestLabel, 1, false);
      Function_Add("test_fail", TestFail, 1, false);
    });
    // SetUp also runs in the middle of the test, so this clears the ids that the compiled run
    // resolved.
    g_out.id = 0;
    g_tripleFn.id = g_labelFn.id = g_failFn.id = 0;
    MainLoop_Reset();
  }
  void TearDown() override {
    Variable_ClearBuiltins();
    CodeTablesTest::TearDown();
  }

  // Gives both runs the same script table and adds the bytecode when withCode is set. The texts
  // are assembled either way, so an assembly error shows up in the compiled run too.
  std::vector<uint8_t> Image(bool withCode) {
    datapack::GameDataWriter out;
    datapack::Header h;
    h.roomOrder = {0};
    datapack::WriteHeader(out, h);
    std::vector<datapack::Script> scripts;
    std::vector<datapack::AssembledCode> code;
    for (size_t k = 0; k < std::size(kScripts); ++k) {
      // Script k is given code id k, which picks entry k of g_entries in the compiled run and code
      // entry k in the interpreted one.
      scripts.push_back(datapack::Script{true, kScripts[k].name, int32_t(k), ""});
      datapack::AssembledCode a;
      std::string error;
      EXPECT_TRUE(datapack::Assemble(std::string("gml_Script_") + kScripts[k].name, kScripts[k].assembly, &a, &error))
          << error;
      code.push_back(a);
    }
    datapack::WriteScripts(out, scripts);
    if (withCode) datapack::WriteAssembledCode(out, code, true);
    return out.Build();
  }

  std::vector<Outcome> RunAll() {
    std::vector<Outcome> outcomes;
    // Lets a failing script return here with its error kept, instead of ending the process as in
    // the exit test above.
    CatchErrors = true;
    for (size_t k = 0; k < std::size(kScripts); ++k) {
      // The last caught text alone cannot tell whether this run raised it, so the count is
      // compared before and after.
      const int before = RuntimeError_CaughtCount();
      std::vector<Value> args;
      for (double a : kScripts[k].arguments) args.push_back(Value::MakeReal(a));
      Value result = Value::MakeUndefined();
      Script_Perform(int32_t(k), nullptr, nullptr, int32_t(args.size()), &result, args.data());
      Outcome o;
      o.result = Show(result);
      Value_Free(&result);
      // The compiled game names its globals in the runtime list, a data file in the global table.
      int32_t out = Code_Variable_Lookup("out");
      // The lookup in the global table gives a bare index, so the base is added to make it an id
      // that Variable_GetGlobal accepts.
      if (out < 0 && Code_Variable_FindGlobal("out") >= 0) out = kVariableIdBase + Code_Variable_FindGlobal("out");
      Value v = Value::MakeUndefined();
      if (out >= 0 && Variable_GetGlobal(out, kArrayWholeValue, &v)) o.out = Show(v);
      Value_Free(&v);
      // Puts the global back to undefined for the next script. Otherwise fib, which does not write
      // it, would show the 43 left by triple.
      Value unset = Value::MakeUndefined();
      if (out >= 0) Variable_SetGlobal(out, kArrayWholeValue, &unset);
      if (RuntimeError_CaughtCount() > before) {
        // The interpreter's report names the script in front of the message.
        o.error = RuntimeError_LastCaught();
        const size_t colon = o.error.find(":\n");
        // Searching backwards from position 0 can match only at the start, so a message that
        // merely contains "In script " is kept whole. The 2 skips the colon and the line break:
        // "In script wrong:\ntest_fail of 5" becomes "test_fail of 5".
        if (o.error.rfind("In script ", 0) == 0 && colon != std::string::npos) o.error = o.error.substr(colon + 2);
      }
      outcomes.push_back(o);
    }
    CatchErrors = false;
    return outcomes;
  }
};

}  // namespace compiled_against_interpreted

using compiled_against_interpreted::CompiledAgainstInterpretedTest;

// Runs the table first as a compiled game and then through the interpreter in the same process,
// and compares what each script left.
TEST_F(CompiledAgainstInterpretedTest, TheSameScriptsGiveTheSameOutcomes) {
  namespace cai = compiled_against_interpreted;
  GameCodeDescriptor d;
  d.globalVariableCount = 1;
  d.instanceVariableCount = 1;
  d.compiledCodeCount = int32_t(std::size(cai::g_entries));
  d.variableReferences = cai::g_variables;
  d.functionReferences = cai::g_functions;
  d.codeTable = cai::g_entries;
  // The image carries no bytecode, so these results can come only from the C++ functions.
  ASSERT_TRUE(StartGame(d, Image(false))) << Console();
  ASSERT_TRUE(CompiledGamePresent);
  const std::vector<cai::Outcome> compiled = RunAll();

  // A fresh runner for the bare run.
  TearDown();
  SetUp();
  // An empty descriptor makes this a bare run, so the scripts take their code from the image.
  ASSERT_TRUE(StartGame(GameCodeDescriptor{}, Image(true))) << Console();
  ASSERT_FALSE(CompiledGamePresent);
  const std::vector<cai::Outcome> interpreted = RunAll();

  // The loop below indexes both lists by the same k, so a difference in length must stop the test
  // here.
  ASSERT_EQ(compiled.size(), interpreted.size());
  for (size_t k = 0; k < compiled.size(); ++k) {
    SCOPED_TRACE(cai::kScripts[k].name);
    EXPECT_EQ(interpreted[k].result, compiled[k].result);
    EXPECT_EQ(interpreted[k].out, compiled[k].out);
    EXPECT_EQ(interpreted[k].error, compiled[k].error);
  }
  // The cases say something: each ran and the error case raised.
  EXPECT_EQ(compiled[0].result, "0:285");
  // Fixed expectations guard against both runs failing alike, which the comparison above would
  // accept. The joined text is "a", then "<3>" from the built-in, then "b".
  EXPECT_EQ(compiled[1].out, "1:a<3>b");
  // 14 tripled is 42, plus 1.
  EXPECT_EQ(compiled[2].result, "0:43");
  // The twelfth Fibonacci number, counting fib(1) and fib(2) as 1.
  EXPECT_EQ(compiled[3].result, "0:144");
  EXPECT_EQ(compiled[4].error, "test_fail of 5");
}
