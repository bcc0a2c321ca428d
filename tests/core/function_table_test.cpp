// The built-in function table: registration and growth, lookup order, calls by index with
// borrowed arguments, and the argument getters with their conversions and messages.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>
#include <string>

#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/world_services.h"
#include "value_test_support.h"

namespace {

// Reports one script, scr_move, at index 4, which Function_Find turns into id 100004.
struct ScriptWorld : WorldServices {
  int Script_Find(const char* name) override { return std::string(name) == "scr_move" ? 4 : -1; }
};
// Names ext_call, scr_move and abs at extension index 2. scr_move shows that a script still wins
// over an extension.
struct Extensions : PlatformServices {
  int Extension_FindFunction(const char* name) override {
    const std::string n = name;
    return n == "ext_call" || n == "scr_move" || n == "abs" ? 2 : -1;
  }
};

class FunctionTableTest : public ValueTest {
 protected:
  // Freeing the table in SetUp gives each test an empty table; TearDown also resets the compiled
  // code and empties the world slot.
  void SetUp() override {
    ValueTest::SetUp();
    Function_Free();
  }
  void TearDown() override {
    Function_Free();
    Code_Reset();
    WorldServiceSlot().Set(nullptr);
    ValueTest::TearDown();
  }
};

void Nothing(Value&, CInstance*, CInstance*, int, Value*) {}

// Records what a handler saw.
struct Seen {
  int argc = 0;
  double first = 0;
  std::string name;
  std::string text;
} g_seen;

// Keeps argc, the first argument as a real, the current builtin's name and a second argument if it
// is text. The result must arrive undefined and becomes argc * 10, so two arguments give 20 and
// forty give 400.
void Recorder(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  g_seen.argc = argc;
  g_seen.first = argc > 0 ? GetArgReal(args, 0) : 0;
  g_seen.name = CurrentBuiltin->name;
  g_seen.text = argc > 1 && args[1].Is(ValueKind::String) ? GetArgString(args, 1) : "";
  EXPECT_TRUE(result.Is(ValueKind::Undefined));
  result = Value::MakeReal(argc * 10.0);
}

// Records every argument a handler saw, as the display of its kind and payload.
std::vector<std::string> g_arguments;
// Writes each argument as its real, its quoted text, "undefined" or "other", and returns argc as
// the result.
void ArgumentRecorder(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  g_arguments.clear();
  for (int i = 0; i < argc; ++i)
    g_arguments.push_back(args[i].Is(ValueKind::Real)        ? std::to_string(args[i].real)
                          : args[i].Is(ValueKind::String)    ? std::string("\"") + args[i].str->text + "\""
                          : args[i].Is(ValueKind::Undefined) ? "undefined"
                                                             : "other");
  result = Value::MakeReal(argc);
}

// An owned object that notes, when it is deleted, the built-in being called and whether the
// handler below has run yet.
bool g_handlerRan = false;
std::string g_deletedDuring;
struct NamingProbe : COwnedObject {
  ~NamingProbe() override {
    g_deletedDuring = std::string(CurrentBuiltin ? CurrentBuiltin->name : "") + (g_handlerRan ? " after" : " before");
  }
};
void ExpectUndefinedResult(Value& result, CInstance*, CInstance*, int, Value*) {
  EXPECT_TRUE(result.Is(ValueKind::Undefined) && result.i64 == 0 && result.flags == 0);
  g_handlerRan = true;
  result = Value::MakeReal(1);
}

}  // namespace

TEST_F(FunctionTableTest, GrowsByFiveHundredEntries) {
  // The table grows in steps of 500: 501 entries give a capacity of 1000, and filling it to 1000
  // adds no room.
  for (int i = 0; i < 501; ++i) Function_Add(("f" + std::to_string(i)).c_str(), Nothing, 1, false);
  EXPECT_EQ(Function_Count(), 501);
  EXPECT_EQ(Function_Capacity(), 1000);
  for (int i = 501; i < 1000; ++i) Function_Add("g", Nothing, 1, false);
  EXPECT_EQ(Function_Capacity(), 1000);
  // Function_Add returns the count after adding: the 1001st entry gives 1001 and grows the
  // capacity to 1500.
  EXPECT_EQ(Function_Add("h", Nothing, 1, false), 1001);
  EXPECT_EQ(Function_Capacity(), 1500);
  Function_Free();
  EXPECT_EQ(Function_Count(), 0);
  EXPECT_EQ(Function_Capacity(), 0);
}

// Lookup order: scripts first as 100000 + index, then extensions as 500000 + index while a
// platform is set, then script_execute as 499999 without a compiled game, then the earliest
// built-in of that name. A failed lookup sets the id to -1.
TEST_F(FunctionTableTest, FindPrefersScriptsThenScriptExecuteThenFirstBuiltin) {
  ScriptWorld world;
  WorldServiceSlot().Set(&world);
  Function_Add("abs", Nothing, 1, false);
  Function_Add("ext_call", Nothing, 1, false);
  Function_Add("scr_move", Nothing, 0, false);
  Function_Add("abs", Recorder, 1, true);  // a second registration is never found
  Function_Add(std::string(80, 'n').c_str(), Nothing, 0, false);
  int32_t id = 7;
  EXPECT_TRUE(Function_Find("scr_move", &id));
  EXPECT_EQ(id, 100004);
  EXPECT_TRUE(Function_Find("abs", &id));
  EXPECT_EQ(id, 0);
  EXPECT_FALSE(Function_Find("ABS", &id));  // case-sensitive
  EXPECT_EQ(id, -1);
  EXPECT_FALSE(Function_Find("", &id));
  EXPECT_EQ(id, -1);
  EXPECT_FALSE(Function_Find(nullptr, &id));
  EXPECT_TRUE(Function_Find(std::string(63, 'n').c_str(), &id));  // names keep 63 characters
  EXPECT_EQ(id, 4);
  // Extension functions come after scripts and before built-ins.
  Extensions extensions;
  PlatformServiceSlot().Set(&extensions);
  EXPECT_TRUE(Function_Find("ext_call", &id));
  EXPECT_EQ(id, 500002);
  EXPECT_TRUE(Function_Find("scr_move", &id));
  EXPECT_EQ(id, 100004);
  PlatformServiceSlot().Set(nullptr);
  // script_execute exists only for the bare runner.
  EXPECT_TRUE(Function_Find("script_execute", &id));
  EXPECT_EQ(id, 499999);
  // Installing a compiled game with one code entry makes script_execute unfindable.
  static CompiledCodeEntry entries[1] = {{"rwl_Script_a", nullptr, nullptr}};
  static GameCodeDescriptor game;
  game.compiledCodeCount = 1;
  game.codeTable = entries;
  Code_SetCompiledGame(&game);
  EXPECT_FALSE(Function_Find("script_execute", &id));

  // Replace changes the handler of the first "abs" entry, index 0. Index 3, the second "abs"
  // registered with true, reports flag 1.
  Function_Replace("abs", Recorder);
  const BuiltinFunction* entry = nullptr;
  BuiltinHandler handler = nullptr;
  int32_t argc = 99, flag = 99;
  Function_GetInfo(0, &entry, &handler, &argc, &flag);
  EXPECT_STREQ(entry->name, "abs");
  EXPECT_EQ(handler, &Recorder);
  EXPECT_EQ(argc, 1);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(entry->unused, -1);
  Function_GetInfo(3, &entry, &handler, &argc, &flag);
  EXPECT_EQ(flag, 1);
  Function_GetInfo(5, &entry, &handler, &argc, &flag);  // outside: the outs keep their values
  EXPECT_EQ(flag, 1);
}

TEST_F(FunctionTableTest, CallByIndexLendsTheArgumentsAndReleasesTheOldResult) {
  Function_Add("first", Nothing, 0, false);
  Function_Add("record", Recorder, -1, false);
  Value a = Value::MakeReal(2.5);
  Value b = Str("hello");
  Value* args[] = {&a, &b};
  Value result = Str("old result");
  // Arguments: self, other, result, argc 2, table index 1. The old text result is released before
  // the call, and b's count stays 1 because the handler sees the caller's value itself.
  Function_CallByIndex(nullptr, nullptr, result, 2, 1, args);
  EXPECT_EQ(g_seen.argc, 2);
  EXPECT_EQ(g_seen.first, 2.5);
  EXPECT_EQ(g_seen.name, "record");
  EXPECT_EQ(g_seen.text, "hello");
  EXPECT_EQ(result.real, 20.0);
  EXPECT_EQ(b.str->refCount, 1);  // borrowed, not copied
  EXPECT_STREQ(RuntimeError_BuiltinName(), "record");
  // Many arguments take a block of their own.
  std::vector<Value> many(40, Value::MakeReal(1));
  std::vector<Value*> pointers;
  for (Value& v : many) pointers.push_back(&v);
  Function_CallByIndex(nullptr, nullptr, result, 40, 1, pointers.data());
  EXPECT_EQ(result.real, 400.0);
  // An index that names no entry is refused with a message instead of a stray call.
  Function_CallByIndex(nullptr, nullptr, result, 0, 2, nullptr);
  EXPECT_TRUE(result.Is(ValueKind::Undefined));
  EXPECT_EQ(Caught(), 1);
  Value_Free(&b);
}

// Every count of arguments around the in-line copies and the block hands the handler each
// argument in its place; an argument that is the result itself arrives cleared, as the result is
// cleared before the arguments are taken; indexes and counts that name no call are refused.
TEST_F(FunctionTableTest, EveryArgumentCountReachesTheHandlerInOrder) {
  Function_Add("record", ArgumentRecorder, -1, false);
  for (const int argc : {0, 1, 2, 3, 15, 16, 17, 40}) {
    std::vector<Value> values;
    for (int i = 0; i < argc; ++i) values.push_back(i == 1 ? Str("text") : Value::MakeReal(i * 1.5));
    std::vector<Value*> pointers;
    std::vector<std::string> expected;
    for (int i = 0; i < argc; ++i) {
      pointers.push_back(&values[size_t(i)]);
      expected.push_back(i == 1 ? "\"text\"" : std::to_string(i * 1.5));
    }
    Value result = Str("old result");
    Function_CallByIndex(nullptr, nullptr, result, argc, 0, pointers.data());
    EXPECT_EQ(g_arguments, expected) << argc;
    EXPECT_EQ(result.real, argc);
    for (Value& v : values)
      if (v.NeedsRelease()) Value_Free(&v);
  }
  // The result passed as its own argument, alone and among others.
  for (const int argc : {1, 3}) {
    Value result = Str("both");
    Value other = Value::MakeReal(7);
    std::vector<Value*> pointers = {&result, &other, &result};
    pointers.resize(size_t(argc));
    Function_CallByIndex(nullptr, nullptr, result, argc, 0, pointers.data());
    const std::vector<std::string> all = {"undefined", std::to_string(7.0), "undefined"};
    EXPECT_EQ(g_arguments, std::vector<std::string>(all.begin(), all.begin() + argc));
  }
  // Refused: before the table, at its end, far past it, and a negative count.
  int caught = 0;
  const std::pair<int32_t, int> refused[] = {{-1, 0}, {Function_Count(), 0}, {INT32_MIN, 0}, {INT32_MAX, 1}, {0, -1}};
  for (const auto& [index, argc] : refused) {
    Value result = Str("kept until refused");
    g_arguments = {"untouched"};
    Value one = Value::MakeReal(1);
    Value* pointers[] = {&one};
    Function_CallByIndex(nullptr, nullptr, result, argc, index, pointers);
    EXPECT_TRUE(result.Is(ValueKind::Undefined)) << index;
    EXPECT_EQ(g_arguments, std::vector<std::string>{"untouched"}) << index;
    EXPECT_EQ(Caught(), ++caught) << index;
    // The same through the block call.
    result = Str("kept until refused");
    Function_CallWithBlock(result, nullptr, nullptr, argc, &one, index);
    EXPECT_TRUE(result.Is(ValueKind::Undefined)) << index;
    EXPECT_EQ(g_arguments, std::vector<std::string>{"untouched"}) << index;
    EXPECT_EQ(Caught(), ++caught) << index;
  }
}

// The call with its arguments side by side in one block (the compiled game's) hands the handler
// what the call with pointers hands it, for every count (its refusals are the test above's).
TEST_F(FunctionTableTest, TheBlockCallHandsOverWhatThePointerCallDoes) {
  Function_Add("record", ArgumentRecorder, -1, false);
  for (const int argc : {0, 1, 2, 3, 15, 16, 17, 40}) {
    std::vector<Value> values;
    for (int i = 0; i < argc; ++i) values.push_back(i == 1 ? Str("text") : Value::MakeReal(i * 1.5));
    std::vector<Value*> pointers;
    for (Value& v : values) pointers.push_back(&v);
    Value result = Str("old result");
    Function_CallByIndex(nullptr, nullptr, result, argc, 0, pointers.data());
    const std::vector<std::string> byPointers = g_arguments;
    Function_CallWithBlock(result, nullptr, nullptr, argc, values.data(), 0);
    EXPECT_EQ(g_arguments, byPointers) << argc;
    EXPECT_EQ(result.real, argc);
    if (argc > 1) {
      EXPECT_EQ(values[1].str->refCount, 1) << "lent, not counted";
    }
    for (Value& v : values)
      if (v.NeedsRelease()) Value_Free(&v);
  }
}

// A plain real argument is read in line; the same number under the bool kind goes the general
// way, and both must agree at every edge of the ranges.
TEST_F(FunctionTableTest, RealArgumentsReadAsTheGeneralGettersReadThem) {
  Function_Add("real", Nothing, 1, false);
  Value result = Value::MakeUndefined();
  Function_CallByIndex(nullptr, nullptr, result, 0, 0, nullptr);
  const double nan = std::nan("");
  struct Case {
    double real;
    int32_t asInt32;
    double asReal;
  };
  const Case cases[] = {
      {0.0, 0, 0.0},
      {-0.7, 0, -0.7},
      {2.9, 2, 2.9},
      {-2.9, -2, -2.9},
      {2147483647.0, INT32_MAX, 2147483647.0},
      {2147483647.9, INT32_MAX, 2147483647.9},
      {2147483648.0, INT32_MIN, 2147483648.0},   // out of range: the lowest value
      {-2147483648.0, INT32_MIN, -2147483648.0},
      {-2147483648.9, INT32_MIN, -2147483648.9},
      {-2147483649.0, INT32_MIN, -2147483649.0},
      {1e300, INT32_MIN, 1e300},
      {-1e300, INT32_MIN, -1e300},
      {nan, 0, 0.0},                              // not finite: 0
      {INFINITY, 0, 0.0},
      {-INFINITY, 0, 0.0},
  };
  for (const Case& c : cases) {
    Value args[2] = {Value::MakeReal(c.real), Value::MakeReal(c.real)};
    args[1].kind = uint32_t(ValueKind::Bool);
    EXPECT_EQ(GetArgInt32(args, 0), c.asInt32) << c.real;
    EXPECT_EQ(GetArgInt32(args, 0), GetArgInt32(args, 1)) << c.real;
    EXPECT_EQ(GetArgReal(args, 0), c.asReal) << c.real;
    EXPECT_EQ(GetArgReal(args, 0), GetArgReal(args, 1)) << c.real;
    if (std::fabs(c.real) < 1e38 || !std::isfinite(c.real)) {
      EXPECT_EQ(GetArgFloat(args, 0), float(c.asReal)) << c.real;
      EXPECT_EQ(GetArgFloat(args, 0), GetArgFloat(args, 1)) << c.real;
    }
  }
}

TEST_F(FunctionTableTest, NumericGettersConvertEachKind) {
  Function_Add("real", Nothing, 1, false);
  Value result = Value::MakeUndefined();
  // A call with no arguments makes "real" the current builtin, whose name the getters use in their
  // messages.
  Function_CallByIndex(nullptr, nullptr, result, 0, 0, nullptr);  // CurrentBuiltin = "real"
  const double nan = std::nan("");
  Value args[] = {Value::MakeReal(-2.7), Value::MakeReal(nan),       Str("12"),
                  Value::MakeInt64(4294967297LL), Value::MakeReal(0.5), Value::MakeReal(0.51),
                  Value::MakeInt32(-3),           Value::MakeBool(true), Str("0x1F"),
                  Str("Infinity"),                Str("1e3"),            Str("  7 "),
                  Str("abc"),                     Value::MakeReal(INFINITY), Value::MakeReal(5e9)};
  // -2.7 truncates toward zero to -2, and NaN becomes 0. The 64-bit value 2^32 + 1 keeps only its
  // low word, 1.
  EXPECT_EQ(GetArgInt32(args, 0), -2);
  EXPECT_EQ(GetArgInt32(args, 1), 0);
  EXPECT_EQ(GetArgInt32(args, 2), 12);
  EXPECT_EQ(GetArgInt32(args, 3), 1);
  // Truth needs more than 0.5: 0.5 and int32 -3 are false, while 0.51 and true are true.
  EXPECT_FALSE(GetArgBool(args, 4));
  EXPECT_TRUE(GetArgBool(args, 5));
  EXPECT_FALSE(GetArgBool(args, 6));
  EXPECT_TRUE(GetArgBool(args, 7));
  // Text is parsed with hex, exponent and surrounding spaces allowed: "0x1F" gives 31, "1e3" gives
  // 1000 and "  7 " gives 7. Unreadable "abc" gives NaN as a real but 0 as an int.
  EXPECT_EQ(GetArgReal(args, 8), 31.0);
  EXPECT_EQ(GetArgReal(args, 9), INFINITY);  // converted text stays as it is
  EXPECT_EQ(GetArgReal(args, 10), 1000.0);
  EXPECT_EQ(GetArgReal(args, 11), 7.0);
  EXPECT_TRUE(std::isnan(GetArgReal(args, 12)));
  EXPECT_EQ(GetArgInt32(args, 12), 0);
  EXPECT_EQ(GetArgReal(args, 13), 0.0);  // an infinite real argument reads as 0
  EXPECT_EQ(GetArgFloat(args, 0), -2.7f);
  // 5e9 fits the 64-bit getter exactly; the unsigned 32-bit getter keeps its low word.
  EXPECT_EQ(GetArgInt64(args, 14), 5000000000LL);
  EXPECT_EQ(GetArgUInt32(args, 14), uint32_t(5000000000ULL & 0xffffffffu));
  EXPECT_EQ(GetArgInt64(args, 6), -3);
  EXPECT_EQ(GetArgPtr(args, 6), reinterpret_cast<void*>(intptr_t(-3)));
  EXPECT_EQ(Caught(), 0);
  for (Value& v : args) Value_Free(&v);
}

TEST_F(FunctionTableTest, WrongKindsRaiseTheGettersMessagesWithFallbacks) {
  Function_Add("draw_text", Nothing, 3, false);
  Value result = Value::MakeUndefined();
  Function_CallByIndex(nullptr, nullptr, result, 0, 0, nullptr);
  // Each wrong kind raises one error naming the argument from 1, the kind code and a getter tag,
  // and the getter returns its fallback. The fallbacks are 0, a pointer of -1, false or nullptr.
  // The 64-bit getter's message carries neither code nor tag.
  Value args[] = {Value::MakeUndefined(), Value::MakeReal(3), Value::MakePointer(&result), Value::MakeBool(true),
                  Str("text")};
  struct Case {
    std::function<bool()> call;
    const char* message;
  } cases[] = {
      {[&] { return GetArgReal(args, 0) == 0.0; }, "draw_text argument 1 incorrect type (5) expecting a Number (QXGR)"},
      {[&] { return GetArgFloat(args, 4) == 0.0f; }, "draw_text argument 5 incorrect type (1) expecting a Number (QXGF)"},
      {[&] { return GetArgInt32(args, 2) == 0; }, "draw_text argument 3 incorrect type (3) expecting a Number (QXGI32)"},
      {[&] { return GetArgUInt32(args, 0) == 0; }, "draw_text argument 1 incorrect type (5) expecting a Number (QXGU32)"},
      {[&] { return GetArgInt64(args, 0) == 0; }, "draw_text argument 1 incorrect type expecting a Number"},
      {[&] { return GetArgPtr(args, 3) == reinterpret_cast<void*>(intptr_t(-1)); },
       "draw_text argument 4 incorrect type (13) expecting a Number or Pointer"},
      {[&] { return GetArgPtr(args, 0) == reinterpret_cast<void*>(intptr_t(-1)); },
       "draw_text argument 1 incorrect type (5) expecting a Number or Pointer"},
      {[&] { return !GetArgBool(args, 4); }, "draw_text argument 5 incorrect type (1) expecting a Number (QXGB)"},
      {[&] { return GetArgString(args, 1) == nullptr; }, "draw_text argument 2 incorrect type (0) expecting a String (QXGS)"},
  };
  int expected = 0;
  for (const Case& c : cases) {
    EXPECT_TRUE(c.call()) << c.message;
    EXPECT_EQ(Caught(), ++expected);
    EXPECT_EQ(LastError(), c.message);
  }
  // A pointer argument reads back as the same pointer and raises nothing.
  EXPECT_EQ(GetArgPtr(args, 2), &result);
  EXPECT_EQ(Caught(), expected);
  Value_Free(&args[4]);
}

namespace {

struct NumericObjects : ObjectRuntimeServices {
  // Turns any object into 4.5, so the integer getters show their truncation to 4.
  double JS_ObjectToNumber(QXObjectBase*) override { return 4.5; }
};

}  // namespace

TEST_F(FunctionTableTest, ObjectArgumentsTakeTheRuntimesNumber) {
  Value object = Value::MakeUndefined();
  object.kind = uint32_t(ValueKind::Object);
  object.obj = nullptr;
  // Without an object runtime an object reads as NaN, 0 or nullptr, and neither case raises an
  // error.
  EXPECT_TRUE(std::isnan(GetArgReal(&object, 0)));  // no runtime, no number
  EXPECT_EQ(GetArgInt32(&object, 0), 0);
  EXPECT_EQ(GetArgString(&object, 0), nullptr);
  NumericObjects runtime;
  ObjectRuntimeServiceSlot().Set(&runtime);
  EXPECT_EQ(GetArgReal(&object, 0), 4.5);
  EXPECT_EQ(GetArgInt32(&object, 0), 4);
  EXPECT_EQ(GetArgInt64(&object, 0), 4);
  ObjectRuntimeServiceSlot().Set(nullptr);
  EXPECT_EQ(Caught(), 0);
}

namespace {

// Notes the block a handler was handed; the writer then writes into it, as a handler that is
// not taken to only read its arguments may.
const Value* g_block = nullptr;
int g_blockCalls = 0;
void BlockReader(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  g_block = args;
  ++g_blockCalls;
  result = Value::MakeReal(argc);
}
void BlockWriter(Value& result, CInstance* self, CInstance* other, int argc, Value* args) {
  BlockReader(result, self, other, argc, args);
  for (int i = 0; i < argc; ++i) args[i] = Value::MakeReal(-1);
}

}  // namespace

// The block call hands a handler that only reads its arguments the caller's block itself, from
// the handler's argument count on (any count when it takes any); fewer arguments, a handler not
// so marked, and a marked one whose handler was replaced get copies, which a writer may change
// without touching the caller's values; a refused count is refused all the same, and the result
// arrives undefined either way.
TEST_F(FunctionTableTest, OnlyAHandlerThatReadsItsArgumentsReadsTheCallersBlock) {
  const struct {
    const char* name;
    int32_t count;  // the handler's argument count
    bool marked, replaced;
    int argc;
    bool inPlace;
  } cases[] = {
      {"one", 1, true, false, 1, true},      {"one more", 1, true, false, 3, true},
      {"many", 1, true, false, 40, true},    {"any", -1, true, false, 0, true},
      {"too few", 2, true, false, 1, false}, {"not marked", 1, false, false, 1, false},
      {"replaced", 1, true, true, 1, false}, {"past the frame", 20, true, false, 16, false},
      {"short of its count", 20, true, false, 17, false}, {"its count", 20, true, false, 20, true},
      {"a long count", 300, true, false, 300, true}, {"short of a long count", 300, true, false, 299, false},
      {"not marked, many", 1, false, false, 300, false}, {"refused", 1, true, false, -1, false},
  };
  for (const auto& c : cases) {
    Function_Free();
    Function_Add(c.name, BlockReader, c.count, false);
    if (c.marked) Function_SetReadsArgumentsOnly(0);
    if (c.replaced) Function_Replace(c.name, BlockWriter);
    std::vector<Value> block(300, Value::MakeReal(7));
    Value result = Str("old result");
    g_block = nullptr;
    g_blockCalls = 0;
    const int caught = Caught();
    Function_CallWithBlock(result, nullptr, nullptr, c.argc, block.data(), 0);
    if (c.argc < 0) {
      EXPECT_EQ(g_blockCalls, 0) << c.name;
      EXPECT_EQ(Caught(), caught + 1) << c.name;
      EXPECT_TRUE(result.Is(ValueKind::Undefined)) << c.name;
      continue;
    }
    EXPECT_EQ(g_blockCalls, 1) << c.name;
    EXPECT_EQ(g_block == block.data(), c.inPlace) << c.name;
    EXPECT_TRUE(result.Is(ValueKind::Real) && result.real == c.argc) << c.name;
    for (const Value& v : block) ASSERT_TRUE(v.Is(ValueKind::Real) && v.real == 7) << c.name;
  }
  Function_SetReadsArgumentsOnly(5);  // no such entry: nothing happens
  Function_SetReadsArgumentsOnly(-1);
}

// Whatever the result held is released exactly once before the handler sees it undefined: a
// string held by the result alone (its text after its record or apart from it), one another
// value holds too, one without a record, an array, an owned object (deleted with the built-in
// already named, before its handler runs), and the plain kinds, by the pointer call and by the
// block call. A refused call releases it once as well.
TEST_F(FunctionTableTest, EveryKindOfOldResultIsReleasedOnceBeforeTheCall) {
  Function_Add("first", Nothing, 0, false);
  Function_Add("expect_undefined", ExpectUndefinedResult, -1, false);
  Value argument = Value::MakeReal(3);
  Value* args[] = {&argument};
  // The pointer call and the compiled game's block call alike.
  for (const bool byBlock : {false, true})
  for (const int32_t index : {1, 7}) {  // a call, and an index that names no entry
    const bool refused = index == 7;
    for (int kind = 0; kind < 8; ++kind) {
      Value result = Value::MakeUndefined();
      Value other = Value::MakeUndefined();
      switch (kind) {
        case 0: result = Value::MakeReal(5); break;
        case 1: Value_SetStringBytes(&result, "a line", 6); break;  // text after the record
        case 2: result = Str("apart"); break;                       // text apart from it
        case 3:
          other = Str("shared");
          Value_SetStringShared(&result, other.str);
          break;
        case 4: result.kind = uint32_t(ValueKind::String); break;  // no record
        case 5: Value_SetArrayElement(&result, &argument, 3); break;
        case 6:
          result = Value::MakePointer(new NamingProbe);
          result.flags = kValueFlagOwned;
          break;
        case 7: result = Value::MakeInt64(9); break;
      }
      const int32_t blocks = MemoryManager::BlockCount();
      g_handlerRan = false;
      g_deletedDuring.clear();
      for (const int argc : {1, 0, 2}) {
        Value* many[] = {&argument, &argument};
        const Value block[] = {argument, argument};
        if (byBlock)
          Function_CallWithBlock(result, nullptr, nullptr, argc, block, index);
        else
          Function_CallByIndex(nullptr, nullptr, result, argc, index, argc == 2 ? many : args);
        if (refused) {
          EXPECT_TRUE(result.Is(ValueKind::Undefined)) << kind;
        } else {
          EXPECT_TRUE(result.Is(ValueKind::Real) && result.real == 1) << kind;
        }
      }
      if (kind == 3) {
        EXPECT_EQ(other.str->refCount, 1) << "refused " << refused;
        Value_Free(&other);
      }
      if (kind == 1 || kind == 2 || kind == 5) {
        EXPECT_LT(MemoryManager::BlockCount(), blocks) << kind;
      }
      if (kind == 6) {
        EXPECT_NE(g_deletedDuring, "") << "the owned object was not deleted";
        if (!refused) {
          EXPECT_EQ(g_deletedDuring, "expect_undefined before");
        }
      }
      EXPECT_EQ(g_handlerRan, !refused) << kind << " block " << byBlock;
    }
  }
  EXPECT_EQ(Caught(), 2 * 8 * 3);
}
