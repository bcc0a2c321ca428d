// Calls of script functions from C++: each call runs in a fresh locals object linked to the
// function's "[[Scope]]", with its own Arguments object; a function made inside a call keeps that
// call's locals; a constructor's script runs with the new object as this.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/variable_list.h"
#include "engine/core/vm_core.h"
#include "engine/objects/js_array.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "tests/objects/objects_test_support.h"
#include "tools/datapack/assembler.h"

namespace script_call_test {

CCode* g_inner = nullptr;
std::vector<QXObjectBase*> g_made;
std::vector<QXObjectBase*> g_localsSeen;
QXObjectBase* g_selfSeen = nullptr;

// A native the scripts call: makes a script function in the running call, as "@@script_ref@@"
// does, and notes the call's locals and self.
// (A built-in is handed no self for a plain object: the run's own self is read.)
void MakeFunction(Value& result, CInstance* self, CInstance*, int, Value*) {
  QXObjectBase* f = JS_NewScriptFunction(g_inner, g_inner);
  g_made.push_back(f);
  g_localsSeen.push_back(VMCurrentContext ? VMCurrentContext->locals : nullptr);
  EXPECT_EQ(self, nullptr) << "the receiver is no game instance";
  g_selfSeen = VMCurrentContext ? reinterpret_cast<QXObjectBase*>(VMCurrentContext->self) : nullptr;
  result = JS_ObjectValue(f);
}

class ScriptCallTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    Function_Free();
    Function_Add("make_fn", MakeFunction, 0, false);
    g_made.clear();
    g_localsSeen.clear();
    g_selfSeen = nullptr;
  }
  void TearDown() override {
    g_inner = nullptr;
    Function_Free();
    VM_Reset();
    ObjectsTest::TearDown();
  }
  CCode* Make(const std::string& source) {
    datapack::AssembledCode a;
    std::string error;
    EXPECT_TRUE(datapack::Assemble("gml_Script_t", source, &a, &error)) << error;
    std::map<std::string, int32_t> slots;
    std::vector<std::string> texts;
    datapack::ResolveAssembledCode(
        &a,
        [&](const std::string& variable, int32_t) {
          auto it = slots.emplace(variable, int32_t(slots.size())).first;
          return 100000 + it->second;
        },
        [&](const std::string& function) {
          int32_t id = -1;
          Function_Find(function.c_str(), &id);
          return id;
        },
        &texts);
    bytes_.push_back(std::make_unique<std::vector<uint8_t>>(a.bytecode));
    codes_.push_back(std::make_unique<CCode>(-1, false));
    CCode* code = codes_.back().get();
    code->name = "gml_Script_t";
    code->argumentCount = 2;
    code->bytecode = std::make_unique<VMBuffer>();
    code->bytecode->data = bytes_.back()->data();
    code->bytecode->size = int32_t(bytes_.back()->size());
    code->bytecode->localsCount = 4;
    return code;
  }

 private:
  std::vector<std::unique_ptr<std::vector<uint8_t>>> bytes_;
  std::vector<std::unique_ptr<CCode>> codes_;
};

TEST_F(ScriptCallTest, EachCallHasItsOwnLocalsAndMadeFunctionsKeepThem) {
  g_inner = Make("push.d 1\nconv.d.v\nret.v\n");
  CCode* outer = Make("call.i make_fn 0\nret.v\n");
  QXObjectBase* f = JS_NewScriptFunction(outer, outer);
  EXPECT_EQ(RealOf(f, "length"), 2) << "the code's declared argument count";
  QXObjectBase* receiver = NewObject();
  Value r1 = Value::MakeUndefined(), r2 = Value::MakeUndefined();
  ASSERT_EQ(JS_CallFunction(receiver, &r1, f, 0, nullptr), 0);
  ASSERT_EQ(JS_CallFunction(receiver, &r2, f, 0, nullptr), 0);
  ASSERT_EQ(g_made.size(), 2u);
  EXPECT_EQ(JS_AsObject(&r1), g_made[0]);
  EXPECT_NE(g_localsSeen[0], g_localsSeen[1]) << "a fresh locals object per call";
  EXPECT_EQ(g_selfSeen, receiver);
  for (size_t i = 0; i < 2; ++i) {
    RVariable* scope = JS_FindOwnEntry(g_made[i], "[[Scope]]");
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(JS_AsObject(&scope->value), g_localsSeen[i]);
    // The call's Arguments object sits in its local slot 0 with flags 5, and lives on.
    QXObjectBase* args = JS_AsObject(g_localsSeen[i]->Slot(0));
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(g_localsSeen[i]->slots[0].flags, 5u);
    EXPECT_TRUE(JS_HasClass(args, "Arguments"));
    EXPECT_EQ(JS_ElementStore(args)->slot_count, 2) << "the declared count of elements";
  }
  // A function made in a call links its own calls' locals to that call's.
  Value r3 = Value::MakeUndefined();
  ASSERT_EQ(JS_CallFunction(receiver, &r3, g_made[0], 0, nullptr), 0);
  EXPECT_EQ(r3.real, 1);
}

TEST_F(ScriptCallTest, ConstructRunsTheScriptWithTheNewObject) {
  CCode* ctor = Make("call.i make_fn 0\npopz.v\npush.d 0\nconv.d.v\nret.v\n");
  g_inner = ctor;
  QXObjectBase* f = JS_NewScriptFunction(ctor, ctor);
  Value made = Value::MakeUndefined();
  ASSERT_EQ(JS_Construct(&made, f, 0, nullptr), 0);
  ASSERT_NE(JS_AsObject(&made), nullptr);
  EXPECT_EQ(g_selfSeen, made.obj);
  // Its prototype is the companion in the constructor's slot 0.
  EXPECT_EQ(JS_PrototypeOf(made.obj), JS_AsObject(f->Slot(0)));
  const Value mv = made;
  EXPECT_EQ(JS_HasInstance(f, &mv), 1);
}

}  // namespace script_call_test
