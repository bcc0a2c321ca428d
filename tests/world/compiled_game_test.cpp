// A small compiled game written in C++: its references resolve to the registry's ids at load, its
// code objects run its functions with trace records, an error inside them names the event and
// the call chain, and a game whose references or code ids do not fit refuses to start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_object.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_access.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/instance_variables.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"
#include "engine/world/script.h"
#include "tests/world/code_tables_fixture.h"

namespace {

// The game's references, in the order its generated tables list them.
VariableReference g_hp{"hp", 0}, g_x{"x", 0}, g_ammo{"ammo", 0}, g_hpAgain{"hp", 0}, g_points{"points", 0},
    g_compiledRoom{"room", 0}, g_argument3{"argument3", 0};
// The list is null-terminated, and resolution follows its order. hp takes 100000, ammo 100001 and
// points 100002, while x, room and argument3 resolve to built-ins. The second "hp" gets the same
// 100000.
VariableReference* g_compiledVariables[] = {&g_hp, &g_x, &g_ammo, &g_hpAgain, &g_points, &g_compiledRoom, &g_argument3, nullptr};
FunctionReference g_triple{"test_triple", 0}, g_doubleIt{"double_it", 0};
// test_triple resolves to its built-in function index and double_it to 100000, the id of script 0.
FunctionReference* g_compiledFunctions[] = {&g_triple, &g_doubleIt, nullptr};

std::vector<std::string> g_traces;
bool g_failInScript = false;

// Walks from the innermost record outward through previous, so the chain reads innermost first,
// for example "rwl_Script_double_it@2;rwl_Object_obj_a_Step_0@6;".
void TraceChain() {
  std::string chain;
  for (const StackTraceRecord* r = TraceStackHead; r; r = r->previous)
    chain += std::string(r->name) + "@" + std::to_string(r->line) + ";";
  g_traces.push_back(chain);
}

// Writes three times argument 0 into result, so 7 becomes 21.
void TestTriple(Value& result, CInstance*, CInstance*, int, Value* args) { result = Value::MakeReal(3 * GetArgReal(args, 0)); }

Value& Script_double_it(CInstance*, CInstance*, Value& result, int argc, Value** args) {
  StackTraceScope trace("rwl_Script_double_it");
  // The line is set before TraceChain, so the record shows @2. The error, when raised, reports
  // argc, which is 1 from the Step code.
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
  Script_CallByIndex(self, other, doubled, 1, g_doubleIt.id - kScriptFunctionBase, doubleArgs);
  Variable_SetGlobal(g_points.id, kArrayWholeValue, &doubled);
}

// A code id is its index here: 0 is the script, 1 is Create and 2 is Step. At start each id an
// event names must lie inside the table and carry that event's own name.
CompiledCodeEntry g_code[] = {
    {"rwl_Script_double_it", nullptr, Script_double_it},
    {"rwl_Object_obj_a_Create_0", Object_obj_a_Create_0, nullptr},
    {"rwl_Object_obj_a_Step_0", Object_obj_a_Step_0, nullptr},
};

GameCodeDescriptor Descriptor() {
  GameCodeDescriptor d;
  // Three global and three instance slots cover hp, ammo and points, the three names that are not
  // built-ins.
  d.globalVariableCount = 3;
  d.instanceVariableCount = 3;
  d.compiledCodeCount = 3;
  d.variableReferences = g_compiledVariables;
  d.functionReferences = g_compiledFunctions;
  d.codeTable = g_code;
  return d;
}

// stepCodeId lets tests point the Step event at code 9, outside the table, or at code 1, the
// Create entry. The Create event is at events[0] and the Step event at events[3].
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
  a.events[3] = {datapack::ObjectEvent{0, stepCodeId, 1}};
  datapack::WriteObjects(out, {a});
  return out.Build();
}

class CompiledGameTest : public CodeTablesTest {
 protected:
  void SetUp() override {
    CodeTablesTest::SetUp();
    Variable_InitBuiltins();
    // Registered before start, so test_triple exists when the game's function references are
    // resolved.
    Runner_AddBuiltinRegistrar("Game", [] { Function_Add("test_triple", TestTriple, 1, false); });
    // The references are global, so their ids go back to 0 and each test's start resolves them
    // again.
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
  // The global object must have at least the three declared slots.
  EXPECT_GE(Variable_GlobalObject()->slot_count, 3);
}

TEST_F(CompiledGameTest, CodeObjectsRunTheGamesFunctionsWithTraceRecords) {
  ASSERT_TRUE(Start(Descriptor(), Image())) << Console();
  // The Step event of obj_a, as the step phase runs it.
  EXPECT_TRUE(Perform_Event(nullptr, nullptr, 0, 3, 0));
  ASSERT_EQ(g_traces.size(), 1u);
  EXPECT_EQ(g_traces[0], "rwl_Script_double_it@2;rwl_Object_obj_a_Step_0@6;");
  EXPECT_EQ(TraceStackHead, nullptr);
  Value points = Value::MakeUndefined();
  ASSERT_TRUE(Variable_GetGlobal(g_points.id, kArrayWholeValue, &points));
  EXPECT_EQ(points.real, 42.0);
  g_traces.clear();
  EXPECT_TRUE(Perform_Event(nullptr, nullptr, 0, 0, 0));
  EXPECT_EQ(g_traces, (std::vector<std::string>{"rwl_Object_obj_a_Create_0@1;"}));
}

TEST_F(CompiledGameTest, AnErrorInsideNamesTheEventAndTheCallChain) {
  ASSERT_TRUE(Start(Descriptor(), Image())) << Console();
  const std::string output = dir_.string() + "/output.txt";
  // The error text goes to a file because EXPECT_EXIT runs the event in a child process that exits
  // with code 1. The file is read back afterwards.
  Console_Settings().outputFile = output;
  ShowErrorDialogs = false;
  g_failInScript = true;
  EXPECT_EXIT(Perform_Event(nullptr, nullptr, 0, 3, 0), ::testing::ExitedWithCode(1), "");
  std::ifstream in(output);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("FATAL ERROR in\naction number 1\nof  Step Event0\nfor object obj_a:\n\n\n"
                     "double_it needs a number, got 1 arguments\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("called from - rwl_Script_double_it (line 2)\n"
                     "called from - rwl_Object_obj_a_Step_0 (line 6)\n"),
            std::string::npos)
      << log;
}

TEST_F(CompiledGameTest, UnresolvedReferencesRefuseToStart) {
  // One unknown function name is enough for the start to fail and name it on stderr.
  FunctionReference missing{"no_such_builtin", 0};
  FunctionReference* functions[] = {&g_triple, &missing, nullptr};
  GameCodeDescriptor d = Descriptor();
  d.functionReferences = functions;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Start(d, Image()));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error on load\nUnable to find function no_such_builtin\n"), std::string::npos) << err;
}

TEST_F(CompiledGameTest, CodeIdsOutsideTheTableRefuseToStart) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Start(Descriptor(), Image(/*stepCodeId=*/9)));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Code id 9 of rwl_Object_obj_a_Step_0 lies outside the compiled code table (3 entries)"),
            std::string::npos)
      << err << Console();
}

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
  // points resolves to 100002, which needs a third global slot, so a count of 2 fails the start
  // and sets ErrorAborting.
  d.globalVariableCount = 2;
  d.instanceVariableCount = 1;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Start(d, Image()));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error on load\nUnable to find variable points (id 100002, 2 slots)\n"), std::string::npos) << err;
  EXPECT_TRUE(ErrorAborting);
}

TEST_F(CompiledGameTest, DeclaredSlotsMustBeTheSlotsTheirNamesResolveTo) {
  GameCodeDescriptor d = Descriptor();
  // The declared slot names match the order in which the references resolve: hp, ammo, points.
  const char* const fitting[] = {"hp", "ammo", "points", nullptr};
  d.slotNames = fitting;
  EXPECT_TRUE(Start(d, Image())) << Console();
}

TEST_F(CompiledGameTest, ADeclaredSlotNamedLikeABuiltinVariableRefusesToStart) {
  GameCodeDescriptor d = Descriptor();
  // Made when score was no built-in: every later slot is off by one.
  const char* const stale[] = {"hp", "score", "ammo", nullptr};
  d.slotNames = stale;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Start(d, Image()));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error on load\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Variable score is a built-in variable, not slot 1"), std::string::npos) << err;
  EXPECT_NE(err.find("Variable ammo holds id 100001, the game code uses slot 2"), std::string::npos) << err;
}
