// VARI, FUNC, CODE, TPAG and TXTR: names resolved and patched into the bytecode, texture pages
// made and their entries rewritten, and every damaged form refused.
#include <gtest/gtest.h>

#include <map>

#include "engine/core/seams/render_services.h"
#include "tests/world/game_data_fixture.h"

namespace {

struct NameCalls {
  std::vector<std::string> calls;
  std::map<std::string, int32_t> functions;
  size_t localsBegin = 0, localsEnd = 0;
  bool versionMode = false;
};
NameCalls* g_names = nullptr;

CodeNameLookups RecordingLookups() {
  CodeNameLookups l;
  l.variableInit = [](int32_t g, int32_t i) { g_names->calls.push_back("init " + std::to_string(g) + " " + std::to_string(i)); };
  l.variableSetName = [](const char* name, int32_t scope, int32_t slot) -> int32_t {
    g_names->calls.push_back(std::string("set ") + name + " " + std::to_string(scope) + " " + std::to_string(slot));
    if (scope == -6) return std::string(name) == "x" ? 0 : -1;
    return 100000 + slot;
  };
  l.variableFind = [](const char* name) -> int32_t {
    if (std::string(name) == "unknown") return -1;
    return std::string(name) == "x" ? 0 : 100000 + int32_t(std::string(name).size());
  };
  l.functionFind = [](const char* name, int32_t* id) {
    auto it = g_names->functions.find(name);
    if (it == g_names->functions.end()) return false;
    *id = it->second;
    return true;
  };
  l.variableLoadLocals = [](const DataImage& image, size_t begin, size_t end) {
    g_names->localsBegin = begin;
    g_names->localsEnd = end;
    uint32_t count = 0;
    return image.ReadU32(begin, &count) && count == 1;
  };
  l.variableSetVersionMode = [](bool on) { g_names->versionMode = on; };
  return l;
}

// Bytecode of n 8-byte instructions: an opcode word, then an operand word whose top bits are tagged.
std::vector<uint8_t> Instructions(int n, uint32_t operandTop) {
  std::vector<uint8_t> code(size_t(n) * 8, 0);
  for (int i = 0; i < n; ++i) {
    PutU32(code, size_t(i) * 8, 0xC0DE0000u + uint32_t(i));
    PutU32(code, size_t(i) * 8 + 4, operandTop);
  }
  return code;
}

datapack::Label Nth(datapack::Label code, int n) { return datapack::Label{code.chunk, code.position + uint32_t(n) * 8}; }

class NamesTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    names_ = NameCalls{};
    names_.functions = {{"show_message", 17}, {"scr_move", 100003}};
    g_names = &names_;
    GameData_SetCodeNameLookups(RecordingLookups());
  }

  // A game with a CODE chunk of two entries (8 and 6 instructions), VARI and FUNC that name them.
  std::vector<uint8_t> Game(int version, const std::vector<std::string>& variables, const std::vector<std::string>& functions,
                            bool withLocals = true) {
    const bool newForm = version >= 15;
    datapack::GameDataWriter out;
    datapack::Header h;
    h.formatVersion = uint8_t(version);
    datapack::WriteHeader(out, h);
    code_ = datapack::WriteCode(out, {{"gml_Script_a", Instructions(8, 0xA0000000u), 0, 0},
                                      {"gml_Object_b", Instructions(6, 0x50000000u), 2, 1}},
                                newForm);
    datapack::Variables vari;
    vari.newForm = newForm;
    vari.globals = int32_t(variables.size());
    vari.instances = 0;  // becomes 2
    vari.locals = 1;
    // Variable k uses instructions k and k + 3 of entry 0 and instruction k of entry 1; function k
  // instruction 6 + k of entry 0 and 3 + k of entry 1.
    for (size_t k = 0; k < variables.size(); ++k) {
      datapack::NameUse use;
      use.name = variables[k];
      use.instanceKind = k == 0 ? -5 : -1;
      // "x" and "y" are written as built-in variables; only "x" is one.
      use.variableId = variables[k] == "x" || variables[k] == "y" ? -6 : int32_t(k);
      use.occurrences = {Nth(code_[0], int(k)), Nth(code_[0], int(k) + 3), Nth(code_[1], int(k))};
      vari.names.push_back(use);
    }
    datapack::WriteVariables(out, vari);
    datapack::Functions func;
    func.newForm = newForm;
    for (size_t k = 0; k < functions.size(); ++k) {
      datapack::NameUse use;
      use.name = functions[k];
      use.occurrences = {Nth(code_[0], 6 + int(k)), Nth(code_[1], 3 + int(k))};
      func.names.push_back(use);
    }
    if (withLocals) func.localTables = {{"gml_Script_a", {"i", "j"}}};
    datapack::WriteFunctions(out, func);
    return out.Build();
  }

  // The operand word of instruction n of a code entry, in the loaded image.
  uint32_t Operand(const std::vector<uint8_t>& original, int entry, int n) {
    // Labels are body positions; find the CODE body in the image.
    const size_t body = FindChunk(original, "CODE") + 8;
    return GetU32(image_, body + code_[size_t(entry)].position + size_t(n) * 8 + 4);
  }

  NameCalls names_;
  std::vector<datapack::Label> code_;
};

TEST_F(NamesTest, NewFormsPatchEveryOccurrence) {
  const std::vector<uint8_t> image = Game(15, {"score", "hp", "x"}, {"show_message", "scr_move"});
  ASSERT_TRUE(Load(image)) << Console();
  EXPECT_TRUE(names_.versionMode);
  const std::vector<std::string> expected = {"init 3 2", "set score -5 0", "set hp -1 1", "set x -6 -6"};
  EXPECT_EQ(names_.calls, expected);
  EXPECT_TRUE(Printed("VARI_Load()\ngot 3 global variables\ngot 2 instance variables\ngot 1 local variables\n"))
      << Console();
  EXPECT_EQ(GameData().instanceVariableCount, 2);
  // Variables: the top 4 bits stay, the low 28 take the id.
  for (int k = 0; k < 3; ++k) {
    const uint32_t id = k == 2 ? 0u : 100000u + uint32_t(k);
    EXPECT_EQ(Operand(image, 0, k), 0xA0000000u | id) << k;
    EXPECT_EQ(Operand(image, 0, k + 3), 0xA0000000u | id) << k;
    EXPECT_EQ(Operand(image, 1, k), 0x50000000u | id) << k;
  }
  // Functions: the whole word is the id.
  EXPECT_EQ(Operand(image, 0, 6), 17u);
  EXPECT_EQ(Operand(image, 1, 3), 17u);
  EXPECT_EQ(Operand(image, 0, 7), 100003u);
  EXPECT_EQ(Operand(image, 1, 4), 100003u);
  // The local tables follow the function records.
  EXPECT_GT(names_.localsEnd, names_.localsBegin);
  EXPECT_EQ(GetU32(image_, names_.localsBegin), 1u);
  EXPECT_TRUE(GameData().hasCode);
  EXPECT_EQ(GameData().codeCount, 2u);
}

TEST_F(NamesTest, OlderFormsResolveByName) {
  const std::vector<uint8_t> image = Game(14, {"score", "x"}, {"show_message"}, false);
  ASSERT_TRUE(Load(image)) << Console();
  EXPECT_FALSE(names_.versionMode);
  EXPECT_TRUE(names_.calls.empty());  // no counts, no slots: names are looked up
  EXPECT_EQ(Operand(image, 0, 0), 0xA0000000u | 100005u);
  EXPECT_EQ(Operand(image, 1, 0), 0x50000000u | 100005u);
  EXPECT_EQ(Operand(image, 0, 3), 0xA0000000u | 100005u);
  EXPECT_EQ(Operand(image, 0, 4), 0xA0000000u);  // x is built-in variable 0
  EXPECT_EQ(Operand(image, 0, 6), 17u);
}

TEST_F(NamesTest, UnresolvedNamesRefuseToLoad) {
  EXPECT_FALSE(Load(Game(15, {"score", "y"}, {}))) << "y is no built-in, but written with id -6";
  SetUp();
  const std::vector<uint8_t> image = Game(15, {"score"}, {"show_message", "no_such_function"});
  EXPECT_FALSE(Load(image));
  EXPECT_TRUE(Printed("Error on load\nUnable to find function no_such_function\n")) << Console();
  SetUp();
  EXPECT_FALSE(Load(Game(14, {"unknown"}, {})));
  EXPECT_TRUE(Printed("Error on load\nUnable to find variable unknown\n")) << Console();
}

TEST_F(NamesTest, DamagedNameChunksRefuseToLoad) {
  const std::vector<uint8_t> good = Game(15, {"score"}, {"show_message"});
  const size_t vari = FindChunk(good, "VARI") + 8;
  const size_t func = FindChunk(good, "FUNC") + 8;
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
    const char* message;
  };
  const Case cases[] = {
      {"first occurrence past the end", vari + 12 + 16, uint32_t(good.size()), "lies outside the data"},
      {"occurrence count beyond the data", vari + 12 + 12, 0xFFFFFFFF, "more than the data can hold"},
      {"variable name past the end", vari + 12, 0xFFFFFFF0, "Chunk VARI is damaged"},
      {"negative counts", vari, 0xFFFFFFFF, "Chunk VARI is damaged"},
      {"more globals than records", vari, 2, "it counts more variables than it names"},
      {"huge instance count", vari + 4, 0x7FFFFFFF, "it counts more variables than it names"},
      {"slot beyond the ids", vari + 12 + 8, 0x7FFFFFF0, "a variable's slot is out of range"},
      {"negative slot", vari + 12 + 8, 0xFFFFFFF0, "a variable's slot is out of range"},
      {"function count that cannot fit", func, 1000, "Chunk FUNC is damaged"},
      {"function occurrence past the end", func + 4 + 8, 0x7FFFFFF0, "lies outside the data"},
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<uint8_t> b = good;
    PutU32(b, c.at, c.value);
    EXPECT_FALSE(Load(b)) << c.name;
    EXPECT_TRUE(Printed(c.message)) << c.name << "\n" << Console();
  }
  // An occurrence chain whose links run off the data.
  SetUp();
  std::vector<uint8_t> b = good;
  const size_t code = FindChunk(good, "CODE") + 8 + code_[0].position;
  PutU32(b, code + 4, 0xA0000000u | 0x07FFFFF0u);  // the first link jumps far past the end
  EXPECT_FALSE(Load(b));
  EXPECT_TRUE(Printed("an occurrence of score lies outside the data")) << Console();
}

TEST_F(NamesTest, DamagedCodeChunksRefuseToLoad) {
  const std::vector<uint8_t> good = Game(15, {}, {});
  const size_t code = FindChunk(good, "CODE") + 8;
  const uint32_t entry = GetU32(good, code + 4);
  const std::pair<size_t, uint32_t> cases[] = {
      {code, 1000},                // an entry table that cannot fit
      {code + 4, 0xFFFFFFF0},      // an entry past the end
      {entry + 4, 0x7FFFFFFF},     // bytecode longer than the data
      {entry + 12, 0x80000000},    // bytecode before the data
      {entry, uint32_t(good.size())},  // a name past the end
  };
  for (const auto& [at, value] : cases) {
    SetUp();
    std::vector<uint8_t> b = good;
    PutU32(b, at, value);
    EXPECT_FALSE(Load(b)) << at;
    EXPECT_TRUE(Printed("Chunk CODE is damaged")) << Console();
  }
}

struct TextureRender : RenderServices {
  std::vector<std::string> made;
  int GR_Texture_CreateFromImageData(const unsigned char* data, unsigned long available, bool flag) override {
    made.push_back(std::string(reinterpret_cast<const char*>(data), 4) + " " + std::to_string(available) + " " +
                   std::to_string(flag));
    return made.size() == 1 ? 0x10007 : 9;
  }
};

TEST_F(GameDataTest, TexturePagesBecomeTextureIds) {
  TextureRender render;
  RenderServiceSlot().Set(&render);
  datapack::GameDataWriter out;
  datapack::WriteHeader(out, datapack::Header{});
  std::vector<datapack::TexturePage> pages(4);
  pages[0].page = 0;
  pages[1].page = 1;
  pages[2].page = -1;
  pages[3].page = 2;
  pages[1].fields[0] = 55;
  const std::vector<datapack::Label> entries = datapack::WriteTexturePages(out, pages);
  datapack::WriteTextures(out, {{1, {'P', 'N', 'G', '1'}}, {0, {'P', 'N', 'G', '2', '!'}}});
  const std::vector<uint8_t> image = out.Build();
  ASSERT_TRUE(Load(image)) << Console();
  const uint32_t txtrLength = GetU32(image, FindChunk(image, "TXTR") + 4);
  ASSERT_EQ(render.made.size(), 2u);
  EXPECT_EQ(render.made[0], "PNG1 " + std::to_string(txtrLength) + " 1");
  EXPECT_EQ(render.made[1].substr(0, 5), "PNG2 ");
  EXPECT_EQ(render.made[1].back(), '0');
  EXPECT_EQ(GameData().textureIds, (std::vector<int32_t>{0x10007, 9}));
  const size_t tpag = FindChunk(image, "TPAG") + 8;
  auto page = [&](int n) { return int16_t(image_[tpag + entries[size_t(n)].position + 20] | image_[tpag + entries[size_t(n)].position + 21] << 8); };
  EXPECT_EQ(page(0), 7);  // the low 16 bits of the id
  EXPECT_EQ(page(1), 9);
  EXPECT_EQ(page(2), -1);
  EXPECT_EQ(page(3), 2);
  EXPECT_EQ(image_[tpag + entries[1].position], 55);
  const std::string console = Console();
  size_t whats = 0;
  for (size_t at = console.find("what!!!!\n"); at != std::string::npos; at = console.find("what!!!!\n", at + 1)) ++whats;
  EXPECT_EQ(whats, 2u) << console;

  // Damaged: a page's image offset past the end, and a TPAG entry outside the data.
  for (const char* tag : {"TXTR", "TPAG"}) {
    SetUp();
    RenderServiceSlot().Set(&render);
    std::vector<uint8_t> b = image;
    const size_t body = FindChunk(b, tag) + 8;
    if (std::string(tag) == "TXTR") PutU32(b, GetU32(b, body + 4) + 4, uint32_t(b.size()));
    else PutU32(b, body + 4, uint32_t(b.size() - 10));
    EXPECT_FALSE(Load(b)) << tag;
    EXPECT_TRUE(Printed(std::string("Chunk ") + tag + " is damaged")) << Console();
  }
  RenderServiceSlot().Set(nullptr);
}

}  // namespace

namespace {

// Chains may run backwards: the link is a signed number of 29 bits in the older form, 28 in the
// newer, and the patch keeps the word's top 4 bits whatever the link left there.
TEST_F(NamesTest, BackwardLinksFollowTheSignOfEachForm) {
  for (int version : {14, 15}) {
    SetUp();
    datapack::GameDataWriter out;
    datapack::Header h;
    h.formatVersion = uint8_t(version);
    datapack::WriteHeader(out, h);
    const std::vector<datapack::Label> code =
        datapack::WriteCode(out, {{"a", Instructions(6, 0x20000000u), 0, 0}}, version >= 15);
    datapack::Variables vari;
    vari.newForm = version >= 15;
    datapack::NameUse use;
    use.name = "score";
    use.occurrences = {Nth(code[0], 5), Nth(code[0], 1), Nth(code[0], 3)};
    vari.names = {use};
    datapack::WriteVariables(out, vari);
    const std::vector<uint8_t> image = out.Build();
    const size_t body = FindChunk(image, "CODE") + 8 + code[0].position;
    ASSERT_TRUE(Load(image)) << version << Console();
    const uint32_t id = version >= 15 ? 100000u : 100005u;
    for (int n : {5, 1, 3})
      EXPECT_EQ(GetU32(image_, body + size_t(n) * 8 + 4), (GetU32(image, body + size_t(n) * 8 + 4) & 0xF0000000u) | id)
          << version << " " << n;
    EXPECT_EQ(GetU32(image_, body + 4 * 8 + 4), 0x20000000u);  // not an occurrence
  }
}

}  // namespace

namespace {

// With the runner's own lookups the names land in the variable-name registry.
TEST_F(GameDataTest, VariableNamesReachTheRegistry) {
  datapack::GameDataWriter out;
  datapack::Header h;
  datapack::WriteHeader(out, h);
  const std::vector<datapack::Label> code = datapack::WriteCode(out, {{"gml_Script_a", Instructions(2, 0), 0, 0}}, true);
  datapack::Variables vari;
  vari.globals = 1;
  vari.instances = 2;
  datapack::NameUse score;
  score.name = "score";
  score.instanceKind = -5;
  score.variableId = 0;
  score.occurrences = {Nth(code[0], 0)};
  datapack::NameUse hp;
  hp.name = "hp";
  hp.instanceKind = -1;
  hp.variableId = 1;
  hp.occurrences = {Nth(code[0], 1)};
  vari.names = {score, hp};
  datapack::WriteVariables(out, vari);
  datapack::Functions func;
  func.localTables = {{"gml_Script_a", {"i"}}};
  datapack::WriteFunctions(out, func);
  // The instructions only carry the names; they are no code to run.
  CodeNameLookups lookups = GameData_CodeNameLookups();
  lookups.checkBytecode = false;
  GameData_SetCodeNameLookups(lookups);
  ASSERT_TRUE(Load(out.Build())) << Console();
  EXPECT_STREQ(Code_Variable_GetScopedName("", -5, 100000), "score");
  EXPECT_STREQ(Code_Variable_GetScopedName("", -1, 100001), "hp");
  EXPECT_STREQ(Code_Variable_GetScopedName("gml_Script_a", -7, 100000), "i");
  EXPECT_EQ(Code_Variable_FindGlobal("score"), 0);
}

}  // namespace

namespace {

// A damaged chain may write over the name it is patching (names lie in the same image); the
// report must still print the name as it was.
TEST_F(NamesTest, ChainThatOverwritesItsOwnNameIsReportedSafely) {
  names_.functions["abcdef"] = 0x7F7F7F7F;  // an id without zero bytes
  std::vector<uint8_t> image = Game(15, {}, {"abcdef"}, false);
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(&image[image.size() - 7])), "abcdef");
  const size_t func = FindChunk(image, "FUNC") + 8;
  // The first occurrence's operand covers the name's last bytes and its terminator; the old word
  // there then links far outside the data.
  PutU32(image, func + 4 + 8, uint32_t(image.size() - 8));
  EXPECT_FALSE(Load(image));
  EXPECT_TRUE(Printed("an occurrence of abcdef lies outside the data")) << Console();
}

}  // namespace
