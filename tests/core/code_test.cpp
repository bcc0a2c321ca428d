// Code objects and the compiled-code hand-over: registration and growth, execution of compiled
// entries, bytecode entries and constants, compiled script calls, the with-iterator, trace names
// and the load-time checks of a compiled game.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_names.h"

namespace {

// Gives distinct, non-null instance pointers that are only compared and never dereferenced; for
// example, Fake(1) is address 16 and Fake(2) is 32.
CInstance* Fake(intptr_t n) { return reinterpret_cast<CInstance*>(n * 16); }

// Call log in the order calls happen; SetUp clears it so each test reads only its own calls.
std::vector<std::string> g_calls;

void RecordTrace() {
  std::string chain;
  // Walks the trace stack from the newest record through previous links, so a script called from
  // an event records "rwl_Script_add;rwl_Object_obj_a_Step_0;".
  for (const StackTraceRecord* r = TraceStackHead; r; r = r->previous) chain += std::string(r->name) + ";";
  g_calls.push_back(chain);
}

// Script-shaped compiled function: it pushes its own trace record, logs the chain, and returns the
// sum of two reals, or -1 for any other argument count; for example, 2 and 5 give 7.
Value& ScriptAdd(CInstance*, CInstance*, Value& result, int argc, Value** args) {
  StackTraceScope trace("rwl_Script_add");
  RecordTrace();
  result = Value::MakeReal(argc == 2 ? args[0]->real + args[1]->real : -1);
  return result;
}
// Leaves result exactly as the caller passed it, so tests can see what the caller does when a
// script sets nothing.
Value& ScriptSilent(CInstance*, CInstance*, Value& result, int, Value**) { return result; }
// Event-shaped function: it notes whether it got Fake(1) as self and Fake(2) as other, then calls
// ScriptAdd inside its own trace scope so the logged chain holds both records.
void EventStep(CInstance* self, CInstance* other) {
  StackTraceScope trace("rwl_Object_obj_a_Step_0");
  trace.Line(3);
  g_calls.push_back(self == Fake(1) && other == Fake(2) ? "step(self, other)" : "step(?)");
  Value a = Value::MakeReal(1), b = Value::MakeReal(2), r = Value::MakeUndefined();
  Value* args[] = {&a, &b};
  ScriptAdd(self, other, r, 2, args);
}

// Entries 0 and 1 are script-shaped (event function null) and entry 2 is event-shaped (script
// function null); code ids in the tests index this table.
CompiledCodeEntry g_entries[] = {
    {"rwl_Script_add", nullptr, ScriptAdd},
    {"rwl_Script_silent", nullptr, ScriptSilent},
    {"rwl_Object_obj_a_Step_0", EventStep, nullptr},
};

struct ScriptWorld : WorldServices {
  // Only indices 0 and 1 resolve, so script index 9 finds no entry.
  const CompiledCodeEntry* Script_CompiledEntry(int index) override {
    return index >= 0 && index < 2 ? &g_entries[index] : nullptr;
  }
  std::vector<SelectedInstance> selected;
  // Only targets 7 and -3 yield instances, appended from selected; every other target yields none
  // and returns 0.
  int Instances_Select(int target, InstanceSelect mode, std::vector<SelectedInstance>* out) override {
    EXPECT_EQ(mode, InstanceSelect::With);
    if (target != 7 && target != -3) return 0;
    out->insert(out->end(), selected.begin(), selected.end());
    return int(selected.size());
  }
};

class CodeTest : public ::testing::Test {
 protected:
  // Registries are reset before the three-entry game is described and the world is installed, so
  // no test sees code left by another.
  void SetUp() override {
    Code_Reset();
    RuntimeError_Reset();
    g_calls.clear();
    game_ = GameCodeDescriptor{};
    game_.compiledCodeCount = 3;
    game_.codeTable = g_entries;
    WorldServiceSlot().Set(&world_);
  }
  // The world slot is cleared before the registries are reset, so nothing still reaches the
  // stack-local world after the test.
  void TearDown() override {
    WorldServiceSlot().Set(nullptr);
    Code_Reset();
    Function_Free();
    Code_Variable_Reset();
    Variable_ClearBuiltins();
    RuntimeError_Reset();
  }
  GameCodeDescriptor game_;
  ScriptWorld world_;
};

}  // namespace

// The first registration sizes the table to the game's 1562 compiled entries at once; the 1563rd
// grows it by half, 1562 + 781 = 2343.
TEST_F(CodeTest, RegistryTakesTheCodeCountAtOnceThenGrowsByHalf) {
  static std::vector<CompiledCodeEntry> many(1562, CompiledCodeEntry{"rwl_Script_x", nullptr, ScriptSilent});
  game_.compiledCodeCount = 1562;
  game_.codeTable = many.data();
  Code_SetCompiledGame(&game_);
  EXPECT_EQ(Code_Register(0, false), 0);
  EXPECT_EQ(Code_Table().capacity, 1562);
  for (int i = 1; i < 1562; ++i) Code_Register(i, false);
  EXPECT_EQ(Code_Table().capacity, 1562);
  EXPECT_EQ(Code_Register(-1, false), 1562);
  EXPECT_EQ(Code_Table().capacity, 2343);
  // Registering code id -1 takes slot 1562 but builds no code object; slot 1563 is past every
  // registration.
  EXPECT_EQ(Code_GetByIndex(1562), nullptr);  // code id -1: no code object
  EXPECT_EQ(Code_GetByIndex(1563), nullptr);
  EXPECT_EQ(Code_List().count, 1562);
  EXPECT_EQ(Code_List().head, Code_GetByIndex(1561));  // the newest first
  EXPECT_EQ(Code_GetByIndex(5)->kind, CCode::kCode);
  EXPECT_STREQ(Code_GetByIndex(5)->source, "");
}

// With no compiled game set, registration still hands out slots 0 and 1 in order, but slot 0 gets
// no code object.
TEST_F(CodeTest, WithoutAnyCodeTheTableStillHoldsItsEntries) {
  EXPECT_EQ(Code_Register(3, false), 0);
  EXPECT_EQ(Code_Register(4, false), 1);
  EXPECT_GE(Code_Table().capacity, 2);
  EXPECT_EQ(Code_GetByIndex(0), nullptr);
}

TEST_F(CodeTest, CompiledEntriesRunWithTheirTraceRecords) {
  Code_SetCompiledGame(&game_);
  CCode* step = Code_GetByIndex(Code_Register(2, false));
  ASSERT_NE(step, nullptr);
  EXPECT_STREQ(step->name, "rwl_Object_obj_a_Step_0");
  Value result = Value::MakeUndefined();
  // The pending-error flag is set by hand to show that a successful execution leaves it cleared.
  ErrorPending = true;
  EXPECT_TRUE(Code_Execute(Fake(1), Fake(2), step, &result, 0));
  EXPECT_FALSE(ErrorPending);
  // The event's own note comes first, then the script's chain with its record above the event's.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"step(self, other)", "rwl_Script_add;rwl_Object_obj_a_Step_0;"}));
  // Every trace scope has unwound once execution returns.
  EXPECT_EQ(TraceStackHead, nullptr);
  // With "-oldexec" nothing runs and the answer is still success.
  CodeExecutionEnabled = false;
  g_calls.clear();
  EXPECT_TRUE(Code_Execute(Fake(1), Fake(2), step, &result, 0));
  EXPECT_TRUE(g_calls.empty());
}

// A constant's execution replaces whatever result held, here the real 1, with the constant's
// string.
TEST_F(CodeTest, ConstantsAndEmptyCode) {
  CCode constant(-1, false);
  constant.kind = CCode::kConstant;
  Value_SetString(&constant.constant, "seven");
  Value result = Value::MakeReal(1);
  Code_Execute(nullptr, nullptr, &constant, &result, 0);
  EXPECT_STREQ(Value_GetStringText(&result), "seven");
  // The result shares the constant's string rather than copying it: one count for the constant and
  // one for the result, until Value_Free drops the latter.
  EXPECT_EQ(constant.constant.str->refCount, 2);
  Value_Free(&result);
  CCode empty(-1, false);
  empty.kind = CCode::kEmpty;
  // Empty code still reports success.
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, &empty, &result, 0));
}

TEST_F(CodeTest, BytecodeEntriesComeFromTheCodeChunk) {
  // Two entries in the newer layout; the second's name lies outside the image.
  std::vector<uint8_t> bytes(64, 0);
  // Writes v little-endian, lowest byte first.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put(0, 20);  // table: entry offsets
  put(4, 44);
  put(20, 56);  // name
  put(24, 4);   // length
  bytes[28] = 3;  // locals
  bytes[30] = 2;  // arguments
  // The bytecode offset counts from its own field, so 32 + 8 = 40, which matches data == bytes +
  // 40.
  put(32, 8);     // bytecode at 32 + 8
  put(36, 9);     // offset word
  put(44, 9999);  // bad name offset
  std::memcpy(&bytes[56], "gml_a", 6);
  CodeChunkSource source;
  source.image = DataImage(bytes.data(), bytes.size());
  source.count = 2;
  source.table = 0;
  source.newForm = true;
  Code_SetChunkSource(source);
  // The stub runner returns the bytecode size, so a result of 4 shows that execution reached it
  // with the right code object.
  Code_SetBytecodeRunner([](CInstance*, CInstance*, CCode* code, Value* result, int) {
    *result = Value::MakeReal(code->bytecode->size);
  });
  CCode* a = Code_GetByIndex(Code_Register(0, false));
  ASSERT_TRUE(a->bytecode);
  EXPECT_STREQ(a->name, "gml_a");
  EXPECT_EQ(a->bytecode->data, bytes.data() + 40);
  EXPECT_EQ(a->bytecode->size, 4);
  EXPECT_EQ(a->localsCount, 3);
  EXPECT_EQ(a->argumentCount, 2);
  EXPECT_EQ(a->offsetWord, 9);
  EXPECT_EQ(a->source, nullptr);  // no debug file
  Value result = Value::MakeUndefined();
  Code_Execute(nullptr, nullptr, a, &result, 0);
  EXPECT_EQ(result.real, 4.0);
  // A name offset past the image leaves the entry without bytecode instead of reading outside it.
  CCode* damaged = Code_GetByIndex(Code_Register(1, false));
  EXPECT_FALSE(damaged->bytecode);
  // Code id 2 is past the chunk's two entries: no bytecode, and the source is the empty string
  // rather than null.
  CCode* outside = Code_GetByIndex(Code_Register(2, false));
  EXPECT_FALSE(outside->bytecode);
  EXPECT_STREQ(outside->source, "");
}

TEST_F(CodeTest, ScriptCallLeavesARealZeroWhenTheScriptSetsNothing) {
  Value a = Value::MakeReal(2), b = Value::MakeReal(5);
  Value* args[] = {&a, &b};
  Value result = Value::MakeUndefined();
  // Flags 3 are set before the call to show that the call leaves them unchanged.
  result.flags = 3;
  Script_CallByIndex(nullptr, nullptr, result, 2, 0, args);
  EXPECT_EQ(result.real, 7.0);
  result = Value::MakeUndefined();
  result.flags = 3;
  // ScriptSilent sets nothing, and the call still turns the undefined result into the real 0.
  Script_CallByIndex(nullptr, nullptr, result, 0, 1, nullptr);
  EXPECT_TRUE(result.Is(ValueKind::Real));
  EXPECT_EQ(result.real, 0.0);
  EXPECT_EQ(result.flags, 3u);  // flags stay
  Script_CallByIndex(nullptr, nullptr, result, 0, 9, nullptr);  // no such script: still the real 0
  EXPECT_EQ(result.real, 0.0);
}

// Target -1 runs the body once with other set to self, giving (1, 1); target -2 runs it once with
// the two swapped, giving (2, 1); both are restored afterwards.
TEST_F(CodeTest, WithStatementsVisitInReverseAndRestoreSelfAndOther) {
  CInstance* self = Fake(1);
  CInstance* other = Fake(2);
  std::vector<std::pair<CInstance*, CInstance*>> seen;
  auto body = [&] { seen.emplace_back(self, other); };

  WithLoop(self, other, -1, body);
  WithLoop(self, other, -2, body);
  EXPECT_EQ(seen, (std::vector<std::pair<CInstance*, CInstance*>>{{Fake(1), Fake(1)}, {Fake(2), Fake(1)}}));
  EXPECT_EQ(self, Fake(1));
  EXPECT_EQ(other, Fake(2));

  seen.clear();
  // Three selected instances are visited last-first, 12, 11, 10, each with other set to the
  // original self, Fake(1).
  world_.selected = {{Fake(10), nullptr, 7}, {Fake(11), nullptr, 7}, {Fake(12), nullptr, 7}};
  WithLoop(self, other, 7, [&] {
    seen.emplace_back(self, other);
    self = Fake(99);  // whatever the body does, End puts both back
  });
  EXPECT_EQ(seen, (std::vector<std::pair<CInstance*, CInstance*>>{{Fake(12), Fake(1)}, {Fake(11), Fake(1)}, {Fake(10), Fake(1)}}));
  EXPECT_EQ(self, Fake(1));
  EXPECT_EQ(other, Fake(2));

  seen.clear();
  // These targets and target -3 with an empty selection give no pass; 8 fails because the world
  // answers only 7 and -3.
  for (int target : {-4, -5, -7, -9, 8}) WithLoop(self, other, target, body);
  world_.selected.clear();
  WithLoop(self, other, -3, body);
  EXPECT_TRUE(seen.empty());
  WithIterator it;
  // Begin returns -1 for target -4 and 0 for -9; End is paired with each Begin to restore self and
  // other.
  EXPECT_EQ(WithIterator_Begin(&it, &self, &other, -4), -1);
  WithIterator_End(&it, &self, &other);
  EXPECT_EQ(WithIterator_Begin(&it, &self, &other, -9), 0);
  WithIterator_End(&it, &self, &other);
}

TEST_F(CodeTest, TraceNamesOfEachKindOfCode) {
  EXPECT_EQ(Code_ScriptTraceName("area_draw"), "rwl_Script_area_draw");
  // Event numbers pick the event's name and the sub-number follows: 4 with 12 gives Collision_12,
  // and 9 with 65 gives KeyPress_65.
  EXPECT_EQ(Code_ObjectEventTraceName("obj_a", 4, 12), "rwl_Object_obj_a_Collision_12");
  EXPECT_EQ(Code_ObjectEventTraceName("obj_a", 9, 65), "rwl_Object_obj_a_KeyPress_65");
  EXPECT_EQ(Code_RoomTraceName("rm_menu"), "rwl_Room_rm_menu_Create");
  EXPECT_EQ(Code_RoomInstanceTraceName("rm_menu", 1400), "rwl_RoomCC_rm_menu_1400_Create");
}

TEST_F(CodeTest, LoadChecksRefuseUnresolvedReferencesAndStrayCodeIds) {
  // Four built-ins (a, b, c, x) take ids 0 to 3; ids from 100000 pass up to 100003 here, so 100050
  // fails, as does -1.
  VariableReference hp{"hp", 100000}, x{"x", 3}, lost{"lost", -1}, far{"far", 100050};
  VariableReference* vars[] = {&hp, &x, &lost, &far, nullptr};
  FunctionReference abs{"abs", 0}, missing{"nope", -1};
  FunctionReference* funcs[] = {&abs, &missing, nullptr};
  Variable_ClearBuiltins();
  for (const char* name : {"a", "b", "c", "x"}) Variable_AddBuiltin(name, nullptr, nullptr);
  game_.variableReferences = vars;
  game_.functionReferences = funcs;
  game_.globalVariableCount = 2;
  game_.instanceVariableCount = 4;
  Code_SetCompiledGame(&game_);
  std::string why;
  EXPECT_FALSE(Code_CheckCompiledGame(&why));
  EXPECT_EQ(why,
            "Unable to find variable lost (id -1, 4 slots)\n"
            "Unable to find variable far (id 100050, 4 slots)\n"
            "Unable to find function nope\n");
  // Id 4 is one past the four built-ins.
  x.id = 4;  // past the built-in table
  EXPECT_FALSE(Code_CheckCompiledGame(&why));
  x.id = 3;
  // Both lists end at their first null, so lost is no longer checked.
  vars[2] = nullptr;
  far.id = 100003;
  missing.id = 100002;
  EXPECT_TRUE(Code_CheckCompiledGame(&why));

  // An entry without the function of its shape.
  CompiledCodeEntry broken[] = {{"rwl_Script_a", EventStep, nullptr}};
  game_.codeTable = broken;
  game_.compiledCodeCount = 1;
  EXPECT_FALSE(Code_CheckCompiledGame(&why));
  EXPECT_EQ(why, "Compiled code entry 0 (rwl_Script_a) has no function of its shape\n");
  game_.codeTable = g_entries;
  game_.compiledCodeCount = 3;

  // Loaders name the owner of every code id they register.
  Code_NoteOwner(0, Code_ScriptTraceName("add"));
  Code_NoteOwner(2, Code_ObjectEventTraceName("obj_a", 3, 0));
  Code_NoteOwner(-1, "nothing");
  EXPECT_TRUE(Code_CheckLoad(&why));
  // Code id 1's entry is rwl_Script_silent, not add; code id 3 is past the three entries.
  Code_NoteOwner(1, Code_ScriptTraceName("add"));
  Code_NoteOwner(3, Code_RoomTraceName("rm"));
  CCode* stray = Code_GetByIndex(Code_Register(3, false));
  EXPECT_EQ(stray->compiledEntry, nullptr);  // no entry, never a read past the table
  EXPECT_FALSE(Code_CheckLoad(&why));
  EXPECT_EQ(why,
            "Code id 1 is rwl_Script_silent in the compiled code table, expected rwl_Script_add\n"
            "Code id 3 of rwl_Room_rm_Create lies outside the compiled code table (3 entries)\n");
}
