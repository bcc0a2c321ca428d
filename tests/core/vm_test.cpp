// The interpreter over assembled code: operators by type pair, conversions, comparisons, swaps,
// pushes and pops by target, calls of built-ins, scripts, script_execute and extensions, deep
// recursion, the older opcode numbering, and the load check refusing what cannot run safely.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_arguments.h"
#include "engine/core/script_object.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/value.h"
#include "engine/core/variable_access.h"
#include "engine/core/vm_check.h"
#include "engine/core/vm_core.h"
#include "engine/core/vm_debug.h"
#include "engine/core/vm_decode.h"
#include "tools/datapack/assembler.h"

namespace {

// The world as these tests see it: instances are plain objects, scripts the test's code objects.
struct TestWorld : WorldServices {
  std::vector<CCode*> scripts;
  bool Script_Exists(int index) override { return index >= 0 && size_t(index) < scripts.size(); }
  CCode* Script_Code(int index) override { return Script_Exists(index) ? scripts[size_t(index)] : nullptr; }
  const char* Script_GetName(int index) override { return Script_Exists(index) ? scripts[size_t(index)]->name : ""; }
  QXObjectBase* Instance_Variables(CInstance* instance) override { return reinterpret_cast<QXObjectBase*>(instance); }
  // A script without bytecode runs this.
  std::function<void()> perform;
  bool Script_Perform(int, CInstance*, CInstance*, int, Value* result, Value*) override {
    if (perform) perform();
    if (result) result->SetReal(0);
    return true;
  }
};

// argument0 as the world's built-in gives it: the running script's first argument (a real here).
bool ArgumentZero(QXObjectBase*, int32_t, Value* out) {
  *out = CurrentArguments.count > 0 ? CurrentArguments.values[0] : Value::MakeUndefined();
  return true;
}

struct TestPlatform : PlatformServices {
  void Extension_CallFunction(int32_t index, int argc, Value* args, Value* result) override {
    result->SetReal(1000 * index + (argc > 0 ? args[0].real : 0));
  }
};

void Twice(Value& result, CInstance*, CInstance*, int, Value* args) { result = Value::MakeReal(2 * GetArgReal(args, 0)); }
void Join(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  std::string s;
  for (int i = 0; i < argc; ++i) s += GetArgString(args, i);
  Value_SetString(&result, s.c_str());
}

class VMTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RuntimeError_Reset();
    VM_Reset();
    Function_Free();
    Function_Add("twice", Twice, 1, false);
    Function_Add("join", Join, -1, false);
    Variable_CreateGlobalObject(16, 16);
    WorldServiceSlot().Set(&world_);
    PlatformServiceSlot().Set(&platform_);
    CatchErrors = true;
    self_ = std::make_unique<QXObjectBase>(16, QXObjectBase::kInstance);
  }
  void TearDown() override {
    CatchErrors = false;
    WorldServiceSlot().Set(nullptr);
    PlatformServiceSlot().Set(nullptr);
    for (CCode* c : owned_) delete c;
    Variable_Reset();
    Function_Free();
    VM_Reset();
    RuntimeError_Reset();
  }

  // Assembles, fills the ids the loader would (slots by first use, functions by name, texts into
  // a string table) and makes a code object of it.
  CCode* Make(const std::string& name, const std::string& source) {
    datapack::AssembledCode a;
    std::string error;
    EXPECT_TRUE(datapack::Assemble(name, source, &a, &error)) << error;
    datapack::ResolveAssembledCode(
        &a,
        [&](const std::string& variable, int32_t kind) {
          // A built-in variable a test registered (argument0) is read by its index.
          if (const int32_t builtin = kind == -1 ? Variable_FindBuiltin(variable.c_str()) : -1; builtin >= 0)
            return builtin;
          auto& table = slots_[kind];
          auto it = table.find(variable);
          if (it == table.end()) it = table.emplace(variable, int32_t(table.size())).first;
          return 100000 + it->second;
        },
        [&](const std::string& function) {
          int32_t id = -1;
          if (function.rfind("script", 0) == 0 && function != "script_execute")
            id = 100000 + std::stoi(function.substr(6));
          else if (function == "script_execute")
            id = kScriptExecuteId;
          else if (function.rfind("ext", 0) == 0)
            id = 500000 + std::stoi(function.substr(3));
          else
            Function_Find(function.c_str(), &id);
          return id;
        },
        &strings_);
    codes_.push_back(std::make_unique<std::vector<uint8_t>>(a.bytecode));
    auto* code = new CCode(-1, false);
    owned_.push_back(code);
    names_.push_back(std::make_unique<std::string>(name));
    code->name = names_.back()->c_str();
    code->bytecode = std::make_unique<VMBuffer>();
    code->bytecode->data = codes_.back()->data();
    code->bytecode->size = int32_t(codes_.back()->size());
    code->bytecode->localsCount = 8;
    return code;
  }

  // The string table image of every text the code pushes.
  void InstallStrings() {
    image_.assign(4 * strings_.size(), 0);
    for (size_t i = 0; i < strings_.size(); ++i) {
      Patch(image_, uint32_t(4 * i), uint32_t(image_.size()));
      const uint32_t n = uint32_t(strings_[i].size());
      for (int k = 0; k < 4; ++k) image_.push_back(uint8_t(n >> (8 * k)));
      image_.insert(image_.end(), strings_[i].begin(), strings_[i].end());
    }
    VMGameStrings s;
    s.image = image_.data();
    s.imageSize = image_.size();
    s.table = 0;
    s.count = uint32_t(strings_.size());
    VM_SetGameStrings(s);
  }

  static uint32_t Read(const std::vector<uint8_t>& b, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  }
  static void Patch(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

  // Runs code on self and returns its result; error gets the caught error ("" when none).
  Value Run(const std::string& source, std::string* error = nullptr, std::vector<Value> args = {}) {
    CCode* code = Make("gml_Script_test", source);
    InstallStrings();
    std::string why;
    VMCheckLimits limits;
    limits.stringCount = int64_t(strings_.size());
    limits.functionCount = Function_Count();
    limits.scriptCount = int64_t(world_.scripts.size());
    limits.variableSlots = 64;
    EXPECT_TRUE(VM_CheckCode(code->bytecode->data, uint32_t(code->bytecode->size), limits, &why)) << why;
    const int before = RuntimeError_CaughtCount();
    Value result = Value::MakeUndefined();
    auto* self = reinterpret_cast<CInstance*>(self_.get());
    VM_Execute(code, self, self, &result, nullptr, int(args.size()), args.data(), 0, nullptr);
    if (error) *error = RuntimeError_CaughtCount() > before ? RuntimeError_LastCaught() : "";
    return result;
  }

  static std::string Text(const Value& v) {
    const char* t = Value_GetStringText(&v);
    return t ? t : "";
  }

  TestWorld world_;
  TestPlatform platform_;
  std::unique_ptr<QXObjectBase> self_;
  std::map<int32_t, std::map<std::string, int32_t>> slots_;
  std::vector<std::string> strings_;
  std::vector<uint8_t> image_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> codes_;
  std::vector<std::unique_ptr<std::string>> names_;
  std::vector<CCode*> owned_;
};

struct Case {
  const char* source;
  ValueKind kind;
  double real;         // the payload of a real, bool, int32 or int64 result
  const char* error;   // "" when none is raised
};

}  // namespace

TEST_F(VMTest, OperatorsByTypePair) {
  const Case cases[] = {
      // int32 with int32 stays an int32 and wraps.
      {"push.i 2147483647\npush.i 1\nadd.i.i\nconv.i.v\nret.v", ValueKind::Real, -2147483648.0, ""},
      {"push.i 7\npush.d 0.5\nadd.d.i\nconv.d.v\nret.v", ValueKind::Real, 7.5, ""},
      {"push.d 1.5\npush.l 2\nmul.l.d\nconv.d.v\nret.v", ValueKind::Real, 3.0, ""},
      {"push.l 5\npush.i 2\nsub.i.l\nconv.l.v\nret.v", ValueKind::Real, 3.0, ""},
      // A real value with a double constant gives a real value.
      {"push.d 2\nconv.d.v\npush.d 3\nadd.d.v\nret.v", ValueKind::Real, 5.0, ""},
      {"push.d 1\npush.d 0\ndiv.d.d\nconv.d.v\nret.v", ValueKind::Real, INFINITY, ""},
      {"push.i 1\npush.i 0\ndiv.i.i\nconv.i.v\nret.v", ValueKind::Real, 0.0, "DoDiv :: Divide by zero"},
      // The minimum divided by -1 wraps; its remainder is 0.
      {"push.i -2147483648\npush.i -1\ndiv.i.i\nconv.i.v\nret.v", ValueKind::Real, -2147483648.0, ""},
      {"push.i -2147483648\npush.i -1\nmod.i.i\nconv.i.v\nret.v", ValueKind::Real, 0.0, ""},
      {"push.l -9223372036854775808\npush.l -1\nrem.l.l\nconv.l.v\nret.v", ValueKind::Real, -9223372036854775808.0, ""},
      // rem is the integer quotient: 7.9 by 2.5 is 7 / 2.
      {"push.d 7.9\npush.d 2.5\nrem.d.d\nconv.d.v\nret.v", ValueKind::Real, 3.0, ""},
      {"push.d 5\npush.d 0.5\nrem.d.d\nconv.d.v\nret.v", ValueKind::Real, 0.0, "DoRem :: Divide by zero"},
      {"push.d 5.5\npush.d 2\nmod.d.d\nconv.d.v\nret.v", ValueKind::Real, 1.5, ""},
      {"push.d 1\npush.d 1e-11\nmod.d.d\nconv.d.v\nret.v", ValueKind::Real, 0.0, "DoMod :: Divide by zero"},
      {"push.d 6\npush.d 3\nand.d.d\nconv.d.v\nret.v", ValueKind::Real, 2.0, ""},
      {"push.b 1\npush.b 0\nor.b.b\nconv.b.v\nret.v", ValueKind::Bool, 1.0, ""},
      {"push.b 1\npush.b 1\nxor.b.b\nconv.b.v\nret.v", ValueKind::Bool, 0.0, ""},
      // Shift counts: an int32 by int32 shift takes the count modulo 32, wider ones modulo 64.
      {"push.i 1\npush.i 33\nshl.i.i\nconv.i.v\nret.v", ValueKind::Real, 2.0, ""},
      {"push.l 1\npush.l 65\nshl.l.l\nconv.l.v\nret.v", ValueKind::Real, 2.0, ""},
      {"push.i -8\npush.i 1\nshr.i.i\nconv.i.v\nret.v", ValueKind::Real, -4.0, ""},
      // NaN truncates to the minimum.
      {"push.d 0\npush.d 0\ndiv.d.d\npush.d 1\nand.d.d\nconv.d.v\nret.v", ValueKind::Real, 0.0, ""},
      {"push.s \"ab\"\npush.s \"cd\"\nadd.s.s\nconv.s.v\nret.v", ValueKind::String, 0, ""},
      {"push.s \"a\"\nconv.s.v\npush.d 1\nconv.d.v\nadd.v.v\nret.v", ValueKind::Real, 0.0, "DoAdd :: Execution Error"},
      {"pushi.e 0\nconv.i.v\npush.d 1\nconv.d.v\npopz.v\nneg.v\nret.v", ValueKind::Real, 0.0, ""},
      {"push.s \"x\"\nconv.s.v\nneg.v\nret.v", ValueKind::String, 0, "DoNeg :1: Execution Engine - Cannot operate on string type"},
      {"push.s \"x\"\nconv.s.v\npush.d 1\nsub.d.v\nret.v", ValueKind::Real, 0, "DoSub :: Execution Engine - Cannot operate on string type"},
      {"push.d 1\nconv.d.v\npush.s \"x\"\nconv.s.v\ndiv.v.v\nret.v", ValueKind::Real, 0, "DoDiv :1: Execution Engine - Cannot operate on string type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string error;
    Value v = Run(c.source, &error);
    EXPECT_EQ(error, c.error);
    if (*c.error) {
      Value_Free(&v);
      continue;
    }
    EXPECT_EQ(v.Kind(), c.kind);
    if (c.kind == ValueKind::Real || c.kind == ValueKind::Bool) {
      EXPECT_EQ(v.real, c.real);
    }
    Value_Free(&v);
  }
  EXPECT_EQ(VM_StringHandlesInUse(), 0u);
}

TEST_F(VMTest, StringsJoinRepeatAndNegativeZero) {
  Value v = Run("push.s \"ab\"\nconv.s.v\npush.s \"cd\"\nconv.s.v\nadd.v.v\nret.v");
  EXPECT_EQ(Text(v), "abcd");
  Value_Free(&v);
  v = Run("push.i 3\npush.s \"xy\"\nmul.s.i\nconv.s.v\nret.v");
  EXPECT_EQ(Text(v), "xyxyxy");
  Value_Free(&v);
  v = Run("push.i -1\npush.s \"xy\"\nmul.s.i\nconv.s.v\nret.v");
  EXPECT_EQ(Text(v), "");
  Value_Free(&v);
  v = Run("push.d 0\nneg.d\nconv.d.v\nret.v");
  EXPECT_TRUE(std::signbit(v.real));
}

TEST_F(VMTest, ConversionsAndComparisons) {
  const Case cases[] = {
      {"push.f 2.5\nconv.f.d\nconv.d.v\nret.v", ValueKind::Real, 2.0, ""},  // float to double truncates
      {"push.f 2.5\nconv.f.v\nret.v", ValueKind::Real, 2.5, ""},
      {"push.s \"true\"\nconv.s.b\nconv.b.v\nret.v", ValueKind::Bool, 1.0, ""},
      {"push.s \"True\"\nconv.s.b\nconv.b.v\nret.v", ValueKind::Bool, 0.0, ""},
      {"push.d 0.5\nconv.d.b\nconv.b.v\nret.v", ValueKind::Bool, 0.0, ""},
      {"push.d 0.51\nconv.d.b\nconv.b.v\nret.v", ValueKind::Bool, 1.0, ""},
      {"push.d 1e300\nconv.d.i\nconv.i.v\nret.v", ValueKind::Real, -2147483648.0, ""},
      {"push.s \"42\"\nconv.s.i\nconv.i.v\nret.v", ValueKind::Real, 42.0, ""},
      {"push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nset.d.d eq\nconv.b.v\nret.v", ValueKind::Bool, 1.0, ""},
      {"push.s \"a\"\npush.s \"a\"\nset.s.s lt\nconv.b.v\nret.v", ValueKind::Bool, 0.0, ""},
      {"push.s \"a\"\npush.s \"a\"\nset.s.s le\nconv.b.v\nret.v", ValueKind::Bool, 1.0, ""},
      {"push.s \"a\"\nconv.s.v\npush.d 1\nset.d.v eq\nconv.b.v\nret.v", ValueKind::Bool, 0.0, ""},
      {"push.s \"a\"\nconv.s.v\npush.d 1\nset.d.v ne\nconv.b.v\nret.v", ValueKind::Bool, 1.0, ""},
      {"push.d 3\nconv.d.s\nconv.s.v\nret.v", ValueKind::String, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string error;
    Value v = Run(c.source, &error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(v.Kind(), c.kind);
    if (c.kind == ValueKind::Real || c.kind == ValueKind::Bool) {
      EXPECT_EQ(v.real, c.real);
    }
    Value_Free(&v);
  }
  EXPECT_EQ(VM_StringHandlesInUse(), 0u);
}

TEST_F(VMTest, PushPopAndReadErrors) {
  std::string error;
  Value v = Run(
      "push.d 5\npop.v.d self.hp\n"
      "push.d 2\npop.v.d global.score\n"
      "push.v self.hp\npush.v global.score\nadd.v.v\npop.v.v local.sum\n"
      "push.d 9\npushi.e -1\npushi.e 3\npop.v.d stack.list[]\n"
      "pushi.e -1\npushi.e 3\npush.v stack.list[]\npushloc.v sum\nadd.v.v\nret.v",
      &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(v.real, 16.0);
  v = Run("pushloc.v nothing\nret.v", &error);
  EXPECT_EQ(error, "local variable <unknown variable>(100001, -2147483648) not set before reading it.");
  v = Run("push.v local.nothing\nret.v", &error);
  EXPECT_NE(error.find("not set before reading it."), std::string::npos) << error;
  v = Run("push.d 1\npop.v.d all.hp\n", &error);
  EXPECT_EQ(error, "Pop :: Execution Error - Variable references invalid object (-3).<unknown variable>");
  // A bool of 5 stored through first type int32 is a bool of 1.
  v = Run("pushi.e -1\npush.b 5\npop.i.b stack.flag\npush.v self.flag\nret.v", &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(v.Kind(), ValueKind::Bool);
  EXPECT_EQ(v.real, 1.0);
}

TEST_F(VMTest, SwapsAndDups) {
  std::string error;
  // pop.e.i 1 0 exchanges the two int32s on top: 1 - 10 becomes 10 - 1.
  Value v = Run("push.i 1\npush.i 10\npop.e.i 1 0\nsub.i.i\nconv.i.v\nret.v", &error);
  EXPECT_EQ(v.real, 9.0);
  v = Run("push.i 3\npush.i 4\ndup.i 1 pick\nadd.i.i\nadd.i.i\nconv.i.v\nret.v", &error);
  EXPECT_EQ(v.real, 10.0);
  v = Run("push.s \"q\"\nconv.s.v\ndup.v 0\nadd.v.v\nret.v", &error);
  EXPECT_EQ(Text(v), "qq");
  Value_Free(&v);
}

TEST_F(VMTest, CallsOfBuiltinsScriptsAndExtensions) {
  world_.scripts = {Make("gml_Script_first", "push.d 3\nconv.d.v\nret.v")};
  std::string error;
  Value v = Run("push.d 21\nconv.d.v\ncall.i twice 1\nret.v", &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(v.real, 42.0);
  v = Run("call.i script0 0\nret.v", &error);
  EXPECT_EQ(v.real, 3.0);
  v = Run("push.d 7\nconv.d.v\npush.d 0\nconv.d.v\ncall.i script_execute 2\nret.v", &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(v.real, 3.0);
  // Id 500000 is extension 0.
  v = Run("push.d 5\nconv.d.v\ncall.i ext0 1\nret.v", &error);
  EXPECT_EQ(v.real, 5.0);
  v = Run("push.d 5\nconv.d.v\ncall.i ext2 1\nret.v", &error);
  EXPECT_EQ(v.real, 2005.0);
  v = Run("push.s \"b\"\nconv.s.v\npush.s \"a\"\nconv.s.v\ncall.i join 2\nret.v", &error);
  EXPECT_EQ(Text(v), "ab");
  Value_Free(&v);
  // A script off its end returns real 0; ret.e an undefined value.
  world_.scripts = {Make("gml_Script_none", "push.d 1\npopz.d"), Make("gml_Script_undef", "ret.e")};
  v = Run("call.i script0 0\nret.v", &error);
  EXPECT_EQ(v.Kind(), ValueKind::Real);
  EXPECT_EQ(v.real, 0.0);
  v = Run("call.i script1 0\nret.v", &error);
  EXPECT_EQ(v.Kind(), ValueKind::Undefined);
}

TEST_F(VMTest, DeepRecursionAndOverflow) {
  // Each call's frame stays on the interpreter's stack, which grows.
  world_.scripts = {Make("gml_Script_down",
                         "push.v self.depth\npush.d 1\nsub.d.v\npop.v.v self.depth\n"
                         "push.v self.depth\npush.d 0\nset.d.v gt\nbf done\ncall.i script0 0\npopz.v\n"
                         "done:\npush.v self.depth\nret.v")};
  std::string error;
  Value v = Run("push.d 5000\npop.v.d self.depth\ncall.i script0 0\nret.v", &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(v.real, 0.0);
  testing::internal::CaptureStdout();
  v = Run("push.d 100000\npop.v.d self.depth\ncall.i script0 0\nret.v", &error);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Stack overflow..."), std::string::npos) << out;
}

TEST_F(VMTest, OldOpcodeNumberingIsRewritten) {
  // Old numbering: 0x08 was add (new 12), 0x11 the first comparison ("<", mode 1), 0x9E exit.
  std::vector<uint8_t> code(16, 0);
  const uint32_t words[] = {0x08220000u, 0x11220000u, 0x9E000000u};
  std::memcpy(code.data(), words, 12);
  ASSERT_TRUE(VM_TranslateOldBytecode(code.data(), 12));
  uint32_t w[3];
  std::memcpy(w, code.data(), 12);
  EXPECT_EQ(w[0], 0x0C220000u);
  EXPECT_EQ(w[1], 0x15220100u);
  EXPECT_EQ(w[2], 0x9D000000u);
  const uint32_t pushD = 0xC0000000u;
  std::memcpy(code.data(), &pushD, 4);
  EXPECT_FALSE(VM_TranslateOldBytecode(code.data(), 8));  // an operand past the end
}

TEST_F(VMTest, TheLoadCheckRefusesUnsafeCode) {
  const struct {
    const char* source;
    const char* reason;
  } cases[] = {
      {"add.d.d\nret.v", "the stack runs empty"},
      {"push.i 1\nconv.d.v\nret.v", "a stack item is taken as another type"},
      {"push.i 1\nbt end\npush.d 1\nend:\nexit.i", "paths arrive with different stacks"},
      // The end is a join too: what is left there is released by the one stack all paths leave with.
      {"push.i 1\nbt out\npush.d 2\nout:", "paths leave the code with different stacks"},
      {"popenv.break", "popenv without a with frame"},
      {"call.i nowhere 0\nret.v", "a call names no function"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    CCode* code = Make("gml_Script_bad", c.source);
    VMCheckLimits limits;
    limits.functionCount = Function_Count();
    limits.variableSlots = 64;
    std::string why;
    EXPECT_FALSE(VM_CheckCode(code->bytecode->data, uint32_t(code->bytecode->size), limits, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  {
    std::string deep;
    for (int i = 0; i <= kVMCheckMaxDepth; ++i) deep += "push.i 1\n";
    CCode* code = Make("gml_Script_deep", deep);
    VMCheckLimits limits;
    std::string why;
    EXPECT_FALSE(VM_CheckCode(code->bytecode->data, uint32_t(code->bytecode->size), limits, &why));
    EXPECT_NE(why.find("the stack grows past its limit"), std::string::npos) << why;
  }
  // A branch between instructions, an unknown opcode, a cut operand.
  const uint32_t between[] = {0xC0000000u, 0, 0, 0xB6FFFFFFu};
  const uint32_t unknown[] = {0x01000000u};
  const uint32_t cut[] = {0xC0000000u, 0};
  std::string why;
  VMCheckLimits limits;
  EXPECT_FALSE(VM_CheckCode(reinterpret_cast<const uint8_t*>(between), 16, limits, &why));
  EXPECT_NE(why.find("lands between"), std::string::npos) << why;
  EXPECT_FALSE(VM_CheckCode(reinterpret_cast<const uint8_t*>(unknown), 4, limits, &why));
  EXPECT_NE(why.find("unknown opcode 0x01"), std::string::npos) << why;
  EXPECT_FALSE(VM_CheckCode(reinterpret_cast<const uint8_t*>(cut), 8, limits, &why));
  EXPECT_NE(why.find("runs past the end"), std::string::npos) << why;
}

// An instance freed while interpreted with-statements are running leaves the instances they have
// still to visit; a run that ends inside a with-statement frees what the statement had left.
TEST_F(VMTest, FreedInstancesLeaveTheWithBlocks) {
  int a = 0, b = 0, c = 0;
  auto* ia = reinterpret_cast<CInstance*>(&a);
  auto* ib = reinterpret_cast<CInstance*>(&b);
  auto* ic = reinterpret_cast<CInstance*>(&c);
  WithBlock* block = WithBlock_New(this);
  block->pending = {ia, ib, ic};
  WithIterator_Forget(ib);
  EXPECT_EQ(block->pending, (std::vector<CInstance*>{ia, ic}));
  WithBlock_FreeOwnedBy(this);  // frees it: ASan would report the block otherwise
}

// A run stopped by an error releases what its stack holds at every level, by the typed stack of
// the load check: strings and values below the failing instruction, in the callee and the caller.
TEST_F(VMTest, AStoppedRunReleasesItsStack) {
  world_.scripts = {Make("gml_Script_fails",
                         "push.s \"callee\"\nconv.s.v\npush.s \"text\"\npush.i 1\npush.i 0\ndiv.i.i\npopz.i\npopz.s\n"
                         "popz.v\npush.d 1\nconv.d.v\nret.v")};
  std::string error;
  Value v = Run("push.s \"caller\"\nconv.s.v\npush.s \"arg\"\nconv.s.v\ncall.i script0 1\nadd.v.v\nret.v", &error);
  EXPECT_EQ(error, "DoDiv :: Divide by zero");
  EXPECT_TRUE(v.Is(ValueKind::Undefined));
  EXPECT_EQ(VM_StringHandlesInUse(), 0u);
  // Stopped by its branch budget inside a loop that holds a value.
  VMBranchBudget = 100;
  v = Run("push.s \"held\"\nconv.s.v\nloop:\nb loop\n", &error);
  VMBranchBudget = -1;
  EXPECT_TRUE(v.Is(ValueKind::Undefined));
}

// Code that ends, returns or exits with items left on its stack releases them.
TEST_F(VMTest, ItemsLeftOnTheStackAreReleased) {
  const char* sources[] = {
      "push.f 1.5\nconv.f.s\n",
      "push.s \"a\"\nconv.s.v\npush.d 1\nconv.d.v\nret.v\n",
      "push.s \"a\"\nexit.i\n",
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    Value v = Run(source);
    Value_Free(&v);
    EXPECT_EQ(VM_StringHandlesInUse(), 0u);
  }
  world_.scripts = {Make("gml_Script_leaves", "push.s \"left\"\nconv.s.v\npush.d 2\nconv.d.v\nret.v")};
  Value v = Run("call.i script0 0\nret.v");
  EXPECT_EQ(v.real, 2.0);
}

// Runs without a debugger take the decoded form, whose typed handlers and fused sequences must
// give what the instruction words give: each program runs both ways (breakpoint words in the
// code send a run to the words) with the same result, error and string handles.
TEST_F(VMTest, TheDecodedFormRunsAsTheWordsDo) {
  std::vector<std::string> sources;
  // A local or a constant compared and branched on, every mode, both branches, around the epsilon.
  for (const char* mode : {"lt", "le", "eq", "ne", "ge", "gt"})
    for (const char* branch : {"bt", "bf"})
      for (const char* k : {"2", "3", "4", "3.0000001"})
        sources.push_back(std::string("push.d 3\npop.v.d local.i\npushloc.v i\npush.d ") + k + "\nset.d.v " + mode +
                          "\n" + branch + " yes\npush.d 0\nconv.d.v\nret.v\nyes:\npush.d 1\nconv.d.v\nret.v\n");
  // A local with a constant operator, pushed and stored, over a slot that held a string.
  for (const char* op : {"add", "sub", "mul", "div"}) {
    sources.push_back(std::string("push.d 7\npop.v.d local.i\npushloc.v i\npush.d 2\n") + op + ".d.v\nret.v\n");
    sources.push_back(std::string("push.s \"x\"\nconv.s.v\npop.v.v local.j\npush.d 7\npop.v.d local.i\n"
                                  "pushloc.v i\npush.d 2\n") +
                      op + ".d.v\npop.v.v local.j\npushloc.v j\nret.v\n");
    // Operands that are not reals go to the full handler.
    sources.push_back(std::string("push.s \"ab\"\nconv.s.v\npop.v.v local.i\npushloc.v i\npush.d 2\n") + op +
                      ".d.v\nret.v\n");
  }
  // The operators and comparisons by type pair, with reals and with other kinds.
  for (const char* pair : {"d.d", "d.v", "v.d", "v.v"})
    for (const char* op : {"add", "sub", "mul", "div", "set.%s lt", "set.%s eq"}) {
      const std::string t = pair;
      const std::string left = t[2] == 'd' ? "push.d 6\n" : "push.d 6\nconv.d.v\n";
      const std::string right = t[0] == 'd' ? "push.d 4\n" : "push.d 4\nconv.d.v\n";
      std::string instruction = op;
      const bool comparison = instruction.find("%s") != std::string::npos;
      if (comparison)
        instruction.replace(instruction.find("%s"), 2, t);
      else
        instruction += "." + t;
      const char* result = comparison ? "conv.b.v\n" : t == "d.d" ? "conv.d.v\n" : "";
      sources.push_back(left + right + instruction + "\n" + result + "ret.v\n");
    }
  sources.push_back("push.s \"a\"\nconv.s.v\npush.d 1\nconv.d.v\nadd.v.v\nret.v\n");
  // Operators on two values stored to a local: reals, strings, a real over a string.
  for (const char* pair :
       {"push.d 6\nconv.d.v\npush.d 4\nconv.d.v\n", "push.s \"a\"\nconv.s.v\npush.s \"b\"\nconv.s.v\n"})
    for (const char* op : {"add", "sub", "mul", "div"})
      sources.push_back(std::string("push.s \"old\"\nconv.s.v\npop.v.v local.r\n") + pair + op +
                        ".v.v\npop.v.v local.r\npushloc.v r\nret.v\n");
  // Stores over a string, an array and a real.
  for (const char* held : {"push.s \"was\"\nconv.s.v\npop.v.v local.t\n",
                           "push.d 1\nconv.d.v\npushi.e 0\npop.v.v local.t[]\n", "push.d 1\npop.v.d local.t\n"})
    for (const char* value : {"push.s \"now\"\nconv.s.v\n", "push.d 2\nconv.d.v\n"})
      sources.push_back(std::string(held) + value + "pop.v.v local.t\npushloc.v t\nret.v\n");
  // Strings read from locals count up and come back.
  sources.push_back("push.s \"ab\"\nconv.s.v\npop.v.v local.s\npushloc.v s\npushloc.v s\nadd.v.v\nret.v\n");
  // A local array filled and summed, read past its end, written at a negative index, and written
  // through a copy that shares it.
  sources.push_back(
      "push.d 0\npop.v.d local.i\nfill:\npushloc.v i\npush.d 50\nset.d.v lt\nbf summed\npushloc.v i\npushloc.v i\n"
      "conv.v.i\npop.v.v local.a[]\npushloc.v i\npush.d 1\nadd.d.v\npop.v.v local.i\nb fill\nsummed:\n"
      "push.d 0\npop.v.d local.s\npush.d 0\npop.v.d local.i\nsum:\npushloc.v i\npush.d 50\nset.d.v lt\nbf done\n"
      "pushloc.v s\npushloc.v i\nconv.v.i\npush.v local.a[]\nadd.v.v\npop.v.v local.s\npushloc.v i\npush.d 1\n"
      "add.d.v\npop.v.v local.i\nb sum\ndone:\npushloc.v s\nret.v\n");
  sources.push_back("push.d 1\nconv.d.v\npushi.e 2\npop.v.v local.a[]\npushi.e 5\npush.v local.a[]\nret.v\n");
  sources.push_back("push.d 1\nconv.d.v\npushi.e -1\npop.v.v local.a[]\npushi.e 0\npush.v local.a[]\nret.v\n");
  sources.push_back(
      "push.d 1\nconv.d.v\npushi.e 0\npop.v.v local.a[]\npushloc.v a\npop.v.v local.b\npush.d 9\nconv.d.v\n"
      "pushi.e 0\npop.v.v local.b[]\npushi.e 0\npush.v local.a[]\npushi.e 0\npush.v local.b[]\nadd.v.v\nret.v\n");
  sources.push_back("push.s \"t\"\nconv.s.v\npushi.e 0\npop.v.v local.a[]\npushi.e 0\npush.v local.a[]\nret.v\n");
  // A local stored at a local index, and a local with the element at one, stored: a fresh array,
  // the next element, one past a gap, the second row, a negative index, a copy that shares the
  // array (as owner and not), a string value or element, a string destination, a missing element.
  const std::string store = "pushloc.v j\npushloc.v i\nconv.v.i\npop.v.v local.a[]\n";
  const std::string index = "pushloc.v i\nconv.v.i\npush.v local.a[]\n";
  auto real = [](const char* local, const char* v) {
    return std::string("push.d ") + v + "\npop.v.d local." + local + "\n";
  };
  for (const char* at : {"0", "1", "7", "32001", "-1", "2.5", "nan", "-2147483649"})
    for (const char* setUp : {"", "push.d 5\nconv.d.v\npushi.e 0\npop.v.v local.a[]\n",
                              "push.d 5\nconv.d.v\npushi.e 0\npop.v.v local.a[]\npushloc.v a\npop.v.v local.b\n"}) {
      const std::string prefix = std::string(setUp) + real("j", "3") + real("i", at) + store;
      sources.push_back(prefix + index + "pushi.e 0\npush.v local.a[]\nadd.v.v\nret.v\n");
      if (*setUp) sources.push_back(prefix + "pushi.e 0\npush.v local.b[]\nret.v\n");
      for (const char* op : {"add", "sub", "mul", "div"})
        sources.push_back(prefix + real("s", "10") + "pushloc.v s\n" + index + op +
                          ".v.v\npop.v.v local.s\npushloc.v s\nret.v\n");
    }
  sources.push_back("push.d 5\nconv.d.v\npushi.e 0\npop.v.v local.b[]\npushloc.v b\npop.v.v local.a\n" + real("j", "3") +
                    real("i", "1") + "pushloc.v j\npushloc.v i\nconv.v.i\npop.v.v local.b[]\n" + store +
                    "pushi.e 1\npush.v local.a[]\npushi.e 1\npush.v local.b[]\nadd.v.v\nret.v\n");
  sources.push_back("push.s \"t\"\nconv.s.v\npop.v.v local.j\n" + real("i", "0") + store + index + "ret.v\n");
  sources.push_back("push.s \"t\"\nconv.s.v\npushi.e 0\npop.v.v local.a[]\n" + real("i", "0") + real("s", "1") +
                    "pushloc.v s\n" + index + "add.v.v\npop.v.v local.s\npushloc.v s\nret.v\n");
  sources.push_back("push.d 2\nconv.d.v\npushi.e 0\npop.v.v local.a[]\n" + real("i", "0") + real("s", "1") +
                    "push.s \"x\"\nconv.s.v\npop.v.v local.r\npushloc.v s\n" + index +
                    "add.v.v\npop.v.v local.r\npushloc.v r\nret.v\n");
  sources.push_back(real("i", "0") + real("s", "1") + "pushloc.v s\n" + index +
                    "add.v.v\npop.v.v local.s\npushloc.v s\nret.v\n");
  // (The locals here are among the first 8 slots, which the code has.)
  // Strings built onto a local in a loop (appended in place), with a copy taken halfway that must
  // keep its text, onto itself, onto an empty string, and into another local.
  const std::string build =
      "push.s \"\"\nconv.s.v\npop.v.v local.s\npush.d 0\npop.v.d local.i\nloop:\npushloc.v i\npush.d 40\n"
      "set.d.v lt\nbf done\npushloc.v s\npush.s \"abc\"\nconv.s.v\nadd.v.v\npop.v.v local.s\npushloc.v i\n"
      "push.d 20\nset.d.v eq\nbf next\npushloc.v s\npop.v.v local.t\nnext:\npushloc.v i\npush.d 1\nadd.d.v\n"
      "pop.v.v local.i\nb loop\ndone:\n";
  sources.push_back(build + "pushloc.v s\nret.v\n");
  sources.push_back(build + "pushloc.v t\npush.s \"|\"\nconv.s.v\nadd.v.v\npushloc.v s\nadd.v.v\nret.v\n");
  sources.push_back(build + "pushloc.v s\npushloc.v s\nadd.v.v\npop.v.v local.s\npushloc.v s\nret.v\n");
  sources.push_back(build + "pushloc.v s\npush.s \"\"\nconv.s.v\nadd.v.v\npop.v.v local.s\npushloc.v t\n"
                    "pushloc.v s\nadd.v.v\npop.v.v local.r\npushloc.v r\npushloc.v s\nadd.v.v\nret.v\n");
  // Unset locals raise their errors.
  sources.push_back("pushloc.v nothing\npush.d 1\nset.d.v lt\nbt out\nout:\npush.d 1\nconv.d.v\nret.v\n");
  sources.push_back("pushloc.v nothing\npush.d 1\nadd.d.v\npop.v.v local.other\npushloc.v other\nret.v\n");
  // Conversions between values and typed slots, NaN and the int32 edges among them.
  for (const char* d : {"1.9", "-1.9", "2147483648", "-2147483649", "nan"})
    sources.push_back(std::string("push.d ") + d + "\nconv.d.v\nconv.v.i\nconv.i.v\nconv.v.d\nconv.d.v\nret.v\n");
  // Calls of scripts, whose frames the decoded run enters and leaves: a local a callee read
  // unset, its locals (from the pool) emptied after a callee stored a string in one, arguments
  // released, recursion, a call with the stack off an 8-byte boundary, and returns that leave
  // items behind or return another type.
  Variable_ClearBuiltins();
  Variable_AddBuiltin("argument0", ArgumentZero, nullptr);
  world_.scripts = {
      Make("gml_Script_callee", "pushloc.v nothing\nret.v\n"),
      Make("gml_Script_writer", "push.s \"kept\"\nconv.s.v\npop.v.v local.w\npushloc.v w\nret.v\n"),
      Make("gml_Script_reader", "pushloc.v w\nret.v\n"),
      Make("gml_Script_fib",
           "pushbltn.v argument0\npush.d 2\nset.d.v lt\nbf big\npushbltn.v argument0\nret.v\nbig:\n"
           "pushbltn.v argument0\npush.d 1\nsub.d.v\ncall.i script3 1\npushbltn.v argument0\npush.d 2\nsub.d.v\n"
           "call.i script3 1\nadd.v.v\nret.v\n"),
      Make("gml_Script_five", "push.d 5\nconv.d.v\nret.v\n"),
      Make("gml_Script_leaves", "push.s \"left\"\nconv.s.v\npush.d 2\nconv.d.v\nret.v\n"),
      Make("gml_Script_double", "push.d 4\nret.d\n"),
  };
  sources.push_back("push.d 2\nconv.d.v\ncall.i script0 1\nret.v\n");
  sources.push_back("call.i script1 0\npopz.v\ncall.i script2 0\nret.v\n");
  sources.push_back("call.i script1 0\ncall.i script1 0\nadd.v.v\nret.v\n");
  sources.push_back("push.d 15\nconv.d.v\ncall.i script3 1\nret.v\n");
  sources.push_back("push.s \"a\"\nconv.s.v\npush.s \"b\"\nconv.s.v\ncall.i script4 2\nret.v\n");
  sources.push_back("pushi.e 7\npush.d 6\nconv.d.v\ncall.i script3 1\npop.v.v local.r\npopz.i\npushloc.v r\nret.v\n");
  sources.push_back("call.i script5 0\nret.v\n");
  sources.push_back("call.i script6 0\nret.v\n");

  struct Outcome {
    ValueKind kind;
    double real;
    std::string text, error;
    size_t handles;
  };
  auto outcome = [&](const std::string& source) {
    std::string error;
    Value v = Run(source, &error);
    Outcome o{v.Kind(), v.Is(ValueKind::String) ? 0.0 : v.real, Text(v), error, 0};
    if (v.NeedsRelease()) Value_Free(&v);
    o.handles = VM_StringHandlesInUse();
    return o;
  };
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    const Outcome decoded = outcome(source);
    VMBreakpointsApplied = 1;
    const Outcome words = outcome(source);
    VMBreakpointsApplied = 0;
    EXPECT_EQ(decoded.kind, words.kind);
    if (std::isnan(words.real))
      EXPECT_TRUE(std::isnan(decoded.real));
    else
      EXPECT_EQ(decoded.real, words.real);
    EXPECT_EQ(decoded.text, words.text);
    EXPECT_EQ(decoded.error, words.error);
    EXPECT_EQ(decoded.handles, 0u);
    EXPECT_EQ(words.handles, 0u);
  }
  Variable_ClearBuiltins();
}

// A callee whose code writes no local runs on the locals object all such calls share, which is
// made new again when a run on that object (as a debugger's watch makes) may have written it
// meanwhile: here a compiled script the callee calls stores a string in it, which a later callee
// must not see.
TEST_F(VMTest, LocalsWrittenByARunOnThemAreEmptiedAfterTheCall) {
  CCode* store = Make("watch", "push.s \"seen\"\nconv.s.v\npop.v.v local.w\n");
  auto* compiled = new CCode(-1, false);
  owned_.push_back(compiled);
  world_.scripts = {Make("gml_Script_quiet", "call.i script1 0\nret.v\n"), compiled,
                    Make("gml_Script_reader", "pushloc.v w\nret.v\n")};
  EXPECT_TRUE(VM_CodeKeepsLocals(world_.scripts[0]->bytecode->data, world_.scripts[0]->bytecode->size));
  auto* self = reinterpret_cast<CInstance*>(self_.get());
  world_.perform = [&] {
    Value ignored = Value::MakeUndefined();
    VM_Execute(store, self, self, &ignored, VMCurrentContext->locals, 0, nullptr, 0, nullptr);
  };
  for (bool words : {false, true}) {
    SCOPED_TRACE(words);
    VMBreakpointsApplied = words ? 1 : 0;
    std::string error;
    Value v = Run("call.i script0 0\npopz.v\ncall.i script2 0\nret.v\n", &error);
    VMBreakpointsApplied = 0;
    EXPECT_NE(error, "");
    EXPECT_FALSE(v.Is(ValueKind::String));
    if (v.NeedsRelease()) Value_Free(&v);
  }
}

// A script call keeps what it found until the scripts change or another world answers.
TEST_F(VMTest, AScriptCallFindsTheScriptsAsTheyAreNow) {
  CCode* caller = Make("gml_Script_caller", "call.i script0 0\nret.v\n");
  CCode* one = Make("gml_Script_one", "push.d 1\nconv.d.v\nret.v\n");
  CCode* two = Make("gml_Script_two", "push.d 2\nconv.d.v\nret.v\n");
  auto* self = reinterpret_cast<CInstance*>(self_.get());
  auto run = [&] {
    Value v = Value::MakeUndefined();
    VM_Execute(caller, self, self, &v, nullptr, 0, nullptr, 0, nullptr);
    return v.real;
  };
  world_.scripts = {one};
  EXPECT_EQ(run(), 1.0);
  EXPECT_EQ(run(), 1.0);
  world_.scripts = {two};
  VM_ScriptsChanged();
  EXPECT_EQ(run(), 2.0);
  TestWorld other;
  other.scripts = {one};
  WorldServiceSlot().Set(&other);
  EXPECT_EQ(run(), 1.0);
  WorldServiceSlot().Set(&world_);
  EXPECT_EQ(run(), 2.0);
  // A script that loses its code is run by the call's handler (here: a script without bytecode).
  two->bytecode.reset();
  EXPECT_EQ(run(), 0.0);
}

// Which code may write its own locals: pops, calls of anything but scripts, and code a branch
// enters in the middle of an instruction (whose operand words then run as instructions).
TEST_F(VMTest, CodeThatKeepsItsLocals) {
  const struct {
    const char* source;
    bool keeps;
  } cases[] = {
      {"push.d 1\nconv.d.v\nret.v\n", true},
      {"pushloc.v x\npush.d 1\nadd.d.v\nret.v\n", true},
      {"call.i script0 0\nret.v\n", true},
      {"push.d 1\npop.v.d local.x\n", false},
      {"push.d 1\npop.v.d self.x\n", false},
      {"push.d 2\nconv.d.v\ncall.i twice 1\nret.v\n", false},
      {"push.d 2\nconv.d.v\ncall.i ext0 1\nret.v\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    CCode* code = Make("gml_Script_case", c.source);
    EXPECT_EQ(VM_CodeKeepsLocals(code->bytecode->data, code->bytecode->size), c.keeps);
  }
  // push.d whose second operand word reads as a pop, then a branch past the end or into it.
  for (const uint32_t branch : {0x36000001u, 0x367fffffu}) {
    const uint32_t words[] = {0xC0000000u, 0u, 0x05000000u, branch};
    EXPECT_EQ(VM_CodeKeepsLocals(reinterpret_cast<const uint8_t*>(words), 16), branch == 0x36000001u);
  }
}

// A fused compare-and-branch stopped by the branch budget leaves its result typed on the stack
// for the release, as the branch alone would; the messages are pumped every 4096 branches.
TEST_F(VMTest, TheDecodedLoopCountsItsBranches) {
  const std::string loop =
      "push.s \"held\"\nconv.s.v\npush.d 0\npop.v.d local.i\nloop:\npushloc.v i\npush.d 100000\nset.d.v lt\n"
      "bf done\npushloc.v i\npush.d 1\nadd.d.v\npop.v.v local.i\nb loop\ndone:\npopz.v\npushloc.v i\nret.v\n";
  for (int64_t budget : {0, 1, 2, 3, 101}) {
    SCOPED_TRACE(budget);
    VMBranchBudget = budget;
    Value v = Run(loop);
    VMBranchBudget = -1;
    EXPECT_TRUE(v.Is(ValueKind::Undefined));
    EXPECT_EQ(VM_StringHandlesInUse(), 0u);
  }
  VMBranchCounter = 0;
  Value v = Run(loop);
  EXPECT_EQ(v.real, 100000.0);
  // Two branches an iteration: the fused test of i and the loop's own.
  EXPECT_EQ(VMBranchCounter, 2u * 100000u + 1u);
}

void Flagged(Value& result, CInstance*, CInstance*, int, Value*) {
  result = Value::MakeReal(1);
  result.flags = 2 | 4;
}

// Bit 28 of a reference: a store of first type int32 clears bit 1 of the stored value's flags;
// one of first type Value is left as it is.
TEST_F(VMTest, TheClearFlagBitOfAReference) {
  Function_Add("flagged", Flagged, 0, false);
  for (const char* form : {"pop.i.v", "pop.v.v"})
    for (bool bit : {false, true}) {
      SCOPED_TRACE(std::string(form) + (bit ? " with bit 28" : ""));
      CCode* code = Make("gml_Script_flags", std::string("call.i flagged 0\n") + form + " self.x\n");
      // The store's reference follows the call's word and function index.
      auto* bytes = const_cast<uint8_t*>(code->bytecode->data);
      uint32_t ref;
      std::memcpy(&ref, bytes + 12, 4);
      if (bit) ref |= 1u << 28;
      std::memcpy(bytes + 12, &ref, 4);
      auto* self = reinterpret_cast<CInstance*>(self_.get());
      Value result = Value::MakeUndefined();
      VM_Execute(code, self, self, &result, nullptr, 0, nullptr, 0, nullptr);
      const Value* x = self_->Slot(slots_[-1]["x"]);
      ASSERT_NE(x, nullptr);
      EXPECT_EQ(x->real, 1.0);
      EXPECT_EQ(x->flags, bit && form[4] == 'i' ? 4u : 6u);
    }
}

// The decoding reads no byte past the code, whatever a word's flags and types claim of its
// operand (the sanitizers watch a block of exactly the code's size), and its handlers go on
// inside the code.
TEST(VMDecodeTest, ReadsNothingPastTheCode) {
  for (uint32_t opcode = 0; opcode < 256; ++opcode)
    for (uint32_t types = 0; types < 256; ++types)
      for (uint32_t field : {0x0000u, 0xfff9u}) {
        for (size_t extra : {0u, 4u}) {
          auto code = std::make_unique<uint8_t[]>(4 + extra);
          const uint32_t word = opcode << 24 | types << 16 | field;
          std::memcpy(code.get(), &word, 4);
          if (extra) std::memset(code.get() + 4, 0xff, extra);
          std::vector<VMOp> ops;
          VM_Decode(code.get(), int32_t(4 + extra), &ops);
          ASSERT_EQ(ops.size(), (4 + extra) / 4 + 1);
          EXPECT_EQ(ops.back().kind, kVMDEnd);
          // Only the generic entry (run from its word) may go on past the code.
          for (const VMOp& op : ops) {
            if (op.kind != kVMDGeneric && op.kind != kVMDEnd) {
              EXPECT_LE(op.sequenceEnd, int32_t(4 + extra));
            }
          }
        }
      }
}

// The script-object form of add (mode 1) joins a string and the display text of the other
// operand, whose text buffer comes from the memory manager and goes back there.
TEST_F(VMTest, TheScriptFormOfAddJoinsAStringAndTheOthersText) {
  CCode* code = Make("gml_Script_join", "push.s \"hp \"\npush.b 1\nadd.b.s\nret.v");
  InstallStrings();
  auto* add = const_cast<uint8_t*>(code->bytecode->data) + 16;
  add[1] = uint8_t((add[1] & 0xF0) | 1);  // mode 1 in bits 8-11 of the word
  Value result = Value::MakeUndefined();
  auto* self = reinterpret_cast<CInstance*>(self_.get());
  VM_Execute(code, self, self, &result, nullptr, 0, nullptr, 0, nullptr);
  EXPECT_EQ(Text(result), "hp 1");
  Value_Free(&result);
}
