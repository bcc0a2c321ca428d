// The bare runner's code objects: a script's code object takes its bytecode from the data file's
// CODE chunk and its source text and line table from the debug-information file beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_access.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"
#include "engine/world/script.h"
#include "tests/world/code_tables_fixture.h"

namespace {

void Put(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Tag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// A debug file: SCPT and DBGI tables of one code entry each, and a chunk the loader ignores that
// holds the source record and the line table they point at.
std::vector<uint8_t> DebugFile() {
  std::vector<uint8_t> b;
  Tag(b, "FORM");
  Put(b, 64);
  Tag(b, "SCPT");
  Put(b, 8);
  Put(b, 1);
  Put(b, 48);  // source record
  Tag(b, "DBGI");
  Put(b, 8);
  Put(b, 1);
  Put(b, 60);  // line table
  Tag(b, "XTRA");
  Put(b, 24);
  Put(b, 52);  // the record's first word: the source text
  const char text[] = "x = 1;";
  b.insert(b.end(), text, text + sizeof text);  // 7 bytes, to 59
  b.push_back(0);
  Put(b, 2);  // the line table: two words
  Put(b, 3);
  Put(b, 7);
  return b;
}

class CodeLoadingTest : public CodeTablesTest {
 protected:
  void SetUp() override {
    CodeTablesTest::SetUp();
    MainLoop_Reset();
    // The entries' bytes are markers that these tests follow into the code objects, not code.
    CodeNameLookups lookups = GameData_CodeNameLookups();
    lookups.checkBytecode = false;
    GameData_SetCodeNameLookups(lookups);
  }
};

}  // namespace

TEST_F(CodeLoadingTest, ScriptCodeTakesItsBytecodeSourceAndLines) {
  datapack::GameDataWriter out;
  datapack::Header h;
  h.roomOrder = {0};
  datapack::WriteHeader(out, h);
  datapack::WriteScripts(out, {datapack::Script{true, "walk", 0, ""}});
  datapack::WriteCode(out, {datapack::CodeEntry{"gml_Script_walk", {1, 2, 3, 4, 5, 6, 7, 8}, 2, 1}}, true);
  image_ = out.Build();
  const std::vector<uint8_t> debug = DebugFile();
  ASSERT_TRUE(LoadDebugInfo(debug.data(), debug.size()));
  GameData().loaded = true;
  ASSERT_TRUE(PreScanChunks(image_.data(), image_.size()));
  ASSERT_TRUE(DoTheWork()) << Console();
  EXPECT_FALSE(CompiledGamePresent);

  ASSERT_NE(Script_Data(0), nullptr);
  const CCode* code = Script_Data(0)->GetCode();
  ASSERT_NE(code, nullptr);
  EXPECT_STREQ(code->name, "gml_Script_walk");
  ASSERT_TRUE(code->bytecode);
  EXPECT_EQ(code->bytecode->size, 8);
  EXPECT_EQ(std::vector<uint8_t>(code->bytecode->data, code->bytecode->data + 8),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(code->localsCount, 2);
  EXPECT_EQ(code->argumentCount, 1);
  EXPECT_STREQ(code->source, "x = 1;");
  ASSERT_TRUE(code->lineTable);
  EXPECT_EQ(code->lineTable->size, 8);
  EXPECT_EQ(code->lineTable->data[0], 3);
  EXPECT_EQ(code->lineTable->data[4], 7);
}

namespace {
std::string g_raised;  // what the script's bytecode raises
}  // namespace

// A bytecode script that fails while errors are caught leaves its error, prefixed with the
// script's name, for its caller; the prefixed text is cut at 1023 bytes.
TEST_F(CodeLoadingTest, AFailingScriptNamesItselfInThePendingError) {
  datapack::GameDataWriter out;
  datapack::Header h;
  h.roomOrder = {0};
  datapack::WriteHeader(out, h);
  datapack::WriteScripts(out, {datapack::Script{true, "walk", 0, ""}});
  datapack::WriteCode(out, {datapack::CodeEntry{"gml_Script_walk", {1, 2, 3, 4, 5, 6, 7, 8}, 0, 2}}, true);
  image_ = out.Build();
  GameData().loaded = true;
  ASSERT_TRUE(PreScanChunks(image_.data(), image_.size()));
  ASSERT_TRUE(DoTheWork()) << Console();
  Code_SetBytecodeRunner([](CInstance*, CInstance*, CCode*, Value*, int) {
    VMRuntimeError(nullptr, nullptr, "%s", g_raised.c_str());
  });

  const std::string longMessage(2000, 'x');
  const struct {
    std::string raised;
    std::string pending;
  } cases[] = {
      {"Division by zero", "In script walk:\nDivision by zero"},
      {longMessage, ("In script walk:\n" + longMessage).substr(0, 1023)},
  };
  CatchErrors = true;
  for (const auto& c : cases) {
    g_raised = c.raised;
    Value args[2] = {Value::MakeReal(1), Value::MakeUndefined()};
    Value_SetString(&args[1], "released");
    Value result = Value::MakeUndefined();
    EXPECT_FALSE(Script_Perform(0, nullptr, nullptr, 2, &result, args));
    EXPECT_EQ(std::string(RuntimeError_LastCaught()), c.pending);
    EXPECT_TRUE(args[1].Is(ValueKind::Undefined));
  }
  CatchErrors = false;
}
