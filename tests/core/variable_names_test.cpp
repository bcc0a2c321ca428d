// The variable-name registry and the built-in variable table: ids by name, names by id and
// scope, the name tables of newer game data and the local tables of the FUNC chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/variable_names.h"

namespace {

bool GetAnything(QXObjectBase*, int32_t, Value*) { return true; }
bool SetAnything(QXObjectBase*, int32_t, Value*) { return true; }

class VariableNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Code_Variable_Reset();
    Variable_ClearBuiltins();
    Variable_AddBuiltin("x", GetAnything, SetAnything);
    Variable_AddBuiltin("room", GetAnything, SetAnything);
    Variable_AddBuiltin("id", GetAnything, nullptr);
  }
  void TearDown() override {
    Code_Variable_Reset();
    Variable_ClearBuiltins();
  }
};

// A little-endian image built word by word, with texts appended at the end.
struct ImageBuilder {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);  // offset 0 means "no name"
  size_t Word(uint32_t v) {
    const size_t at = bytes.size();
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    return at;
  }
  void Patch(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
  }
  uint32_t Text(const char* t) {
    const size_t at = bytes.size();
    bytes.insert(bytes.end(), t, t + std::strlen(t) + 1);
    return uint32_t(at);
  }
};

}  // namespace

TEST_F(VariableNamesTest, BuiltinsResolveFirstAndNewNamesAppendOnce) {
  EXPECT_EQ(Code_Variable_Find("x"), 0);
  EXPECT_EQ(Code_Variable_Find("room"), 1);
  EXPECT_EQ(Code_Variable_Find("hp"), 100000);
  EXPECT_EQ(Code_Variable_Find("ammo"), 100001);
  EXPECT_EQ(Code_Variable_Find("hp"), 100000);
  EXPECT_EQ(Code_Variable_Find("HP"), 100002);  // case-sensitive
  EXPECT_EQ(Code_Variable_Lookup("missing"), -1);
  EXPECT_EQ(Code_Variable_Count(), 3);  // a lookup never grows the list
  EXPECT_STREQ(Code_Variable_GetName("", -1, 100001), "ammo");
  EXPECT_STREQ(Code_Variable_GetName("", -1, 0), "x");
  EXPECT_STREQ(Code_Variable_GetName("", -1, 50000), "<unknown built-in variable>");
  EXPECT_STREQ(Code_Variable_GetName("", -1, 100003), "<unknown variable>");
}

TEST_F(VariableNamesTest, BuiltinTableRefusesPastItsCapacity) {
  Variable_ClearBuiltins();
  for (int i = 0; i < kBuiltinVariableCapacity + 2; ++i)
    Variable_AddBuiltin(("v" + std::to_string(i)).c_str(), GetAnything, i % 2 ? SetAnything : nullptr);
  EXPECT_EQ(Variable_BuiltinCount(), kBuiltinVariableCapacity);
  EXPECT_EQ(Variable_FindBuiltin("v499"), 499);
  EXPECT_EQ(Variable_FindBuiltin("v500"), -1);
  EXPECT_FALSE(Variable_GetBuiltin(0)->settable);
  EXPECT_TRUE(Variable_GetBuiltin(1)->settable);
  EXPECT_STREQ(Variable_GetBuiltinName(-1), "<unknown built-in variable>");
}

TEST_F(VariableNamesTest, VersionModeAnswersFromTheNameTablesByScope) {
  Code_Variable_Init(2, 3);
  EXPECT_EQ(Code_Variable_SetName("score", -5, 1), 100001);
  EXPECT_EQ(Code_Variable_SetName("hp", -1, 0), 100000);
  EXPECT_EQ(Code_Variable_SetName("x", -6, 7), 0);
  EXPECT_EQ(Code_Variable_SetName("nope", -6, 7), -1);
  EXPECT_EQ(Code_Variable_SetName("far", -1, 9), 100009);  // outside the table: not stored
  EXPECT_EQ(Code_Variable_FindInstance("far"), -1);
  // A built-in variable's name resolves to the built-in in any scope and takes no slot.
  EXPECT_EQ(Code_Variable_SetName("room", -1, 2), 1);
  EXPECT_EQ(Code_Variable_SetName("id", -5, 0), 2);
  EXPECT_EQ(Code_Variable_FindInstance("room"), -1);
  EXPECT_EQ(Code_Variable_FindGlobal("id"), -1);
  EXPECT_EQ(Code_Variable_FindGlobal("score"), 1);
  EXPECT_EQ(Code_Variable_FindInstance("hp"), 0);
  EXPECT_EQ(Code_Variable_FindInstance("score"), -1);

  Code_Variable_FindOrAdd("runtime_only");
  Code_Variable_SetVersionMode(true);
  EXPECT_STREQ(Code_Variable_GetName("", -5, 100001), "score");
  EXPECT_STREQ(Code_Variable_GetName("", -1, 100000), "hp");
  EXPECT_STREQ(Code_Variable_GetName("", -11, 100000), "hp");
  EXPECT_STREQ(Code_Variable_GetName("", 100005, 100000), "hp");  // an instance id as scope
  EXPECT_STREQ(Code_Variable_GetName("", -2, 100000), "<unknown variable>");
  EXPECT_STREQ(Code_Variable_GetName("", -1, 100002), "<unknown variable>");  // empty entry
  EXPECT_STREQ(Code_Variable_GetName("", -1, 100003), "<unknown variable>");
  // The runtime list still resolves names, but no longer answers for ids.
  EXPECT_EQ(Code_Variable_Find("runtime_only"), 100000);
  Code_Variable_SetVersionMode(false);
  EXPECT_STREQ(Code_Variable_GetName("", -5, 100000), "runtime_only");
}

TEST_F(VariableNamesTest, LocalTablesAnswerOnlyUnderTheirCodeName) {
  ImageBuilder b;
  const size_t begin = b.Word(2);
  b.Word(2);
  const size_t name1 = b.Word(0);
  b.Word(0);
  const size_t l0 = b.Word(0);
  b.Word(1);
  const size_t l1 = b.Word(0);
  b.Word(0);
  b.Word(0);  // a code without a name and no locals
  const size_t end = b.bytes.size();
  b.Patch(name1, b.Text("gml_Script_walk"));
  b.Patch(l0, b.Text("i"));
  b.Patch(l1, b.Text("step"));
  DataImage image(b.bytes.data(), b.bytes.size());
  ASSERT_TRUE(Code_Variable_LoadLocals(image, begin, end));
  Code_Variable_SetVersionMode(true);
  EXPECT_STREQ(Code_Variable_GetName("gml_Script_walk", -7, 100001), "step");
  EXPECT_STREQ(Code_Variable_GetName("gml_Script_walk", -12, 100000), "i");
  EXPECT_STREQ(Code_Variable_GetName("gml_Script_walk", -7, 100002), "<unknown variable>");
  EXPECT_STREQ(Code_Variable_GetName("gml_Script_run", -7, 100000), "<unknown variable>");

  // A record whose locals run past the block, or a name outside the image, is refused.
  EXPECT_FALSE(Code_Variable_LoadLocals(image, begin, end - 12));
  b.Patch(l1, 0xFFFFFF);
  DataImage bad(b.bytes.data(), b.bytes.size());
  EXPECT_FALSE(Code_Variable_LoadLocals(bad, begin, end));
}

TEST_F(VariableNamesTest, TheNamedSlotsOfEachScopeAreListed) {
  auto listed = [](int32_t scope) {
    std::vector<std::string> out;
    for (const VariableNameEntry& e : Code_Variable_Names(scope))
      out.push_back(std::to_string(e.slot) + ":" + e.name + (e.codeName ? std::string("@") + e.codeName : ""));
    return out;
  };
  // Without the newer tables both scopes list the runtime names.
  Code_Variable_FindOrAdd("hp");
  Code_Variable_FindOrAdd("ammo");
  EXPECT_EQ(listed(-5), (std::vector<std::string>{"0:hp", "1:ammo"}));
  EXPECT_EQ(listed(-1), (std::vector<std::string>{"0:hp", "1:ammo"}));
  EXPECT_TRUE(listed(-7).empty());
  EXPECT_TRUE(listed(-2).empty()) << "no other scope";
  Code_Variable_SetVersionMode(true);
  EXPECT_EQ(listed(-5), (std::vector<std::string>{"0:hp", "1:ammo"})) << "newer data, no VARI tables";
  Code_Variable_SetVersionMode(false);

  // The newer tables, by scope; slots the data never named are left out.
  Code_Variable_Init(3, 2);
  Code_Variable_SetName("score", -5, 2);
  Code_Variable_SetName("lives_left", -5, 0);
  Code_Variable_SetName("speed", -1, 1);
  Code_Variable_SetName("x", -1, 0);  // a built-in takes no slot
  ImageBuilder b;
  const size_t begin = b.Word(1);
  b.Word(2);
  const size_t code = b.Word(0);
  b.Word(0);
  const size_t l0 = b.Word(0);
  b.Word(1);
  const size_t l1 = b.Word(0);
  const size_t end = b.bytes.size();
  b.Patch(code, b.Text("gml_Script_walk"));
  b.Patch(l0, b.Text("i"));
  b.Patch(l1, b.Text("j"));
  DataImage image(b.bytes.data(), b.bytes.size());
  ASSERT_TRUE(Code_Variable_LoadLocals(image, begin, end));
  Code_Variable_SetVersionMode(true);
  EXPECT_EQ(listed(-5), (std::vector<std::string>{"0:lives_left", "2:score"}));
  EXPECT_EQ(listed(-1), (std::vector<std::string>{"1:speed"}));
  EXPECT_EQ(listed(-7), (std::vector<std::string>{"0:i@gml_Script_walk", "1:j@gml_Script_walk"}));
}
