// Instance creation code in the manifest: what the little language accepts and means, what it
// refuses (with the file and line of the statement), and where its routines sit in the code table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/gamedata/creation_code.h"
#include "tools/gamedata/emit.h"
#include "tools/gamedata/manifest.h"

namespace {

using gamedata::CodeStatement;
using gamedata::CodeValue;
using gamedata::LoadManifestTexts;
using gamedata::Manifest;
using gamedata::ManifestError;

// Two rooms, matched in every manifest these tests load by r_a at index 0 and r_b at index 1.
const char kGame[] = "name: t\nrooms: 2\n";
// Everything creation code may name: obj_crate with a Create event, obj_light with none, two
// scripts and four game variables. Names outside these, such as visual_dz, score, instance_destroy
// or spr_missing, are what the refusal cases use to make a lookup fail.
const char kDeclarations[] =
    "objects:\n"
    "  obj_crate: {events: [Create]}\n"
    "  obj_light: {}\n"
    "scripts: [mining_set_start_value, lights_on]\n"
    "variables: [visual_dx, colour, name, new_encounter_type]\n";

// One room holding one crate with the given code (a flow text), after the declarations.
Manifest WithCode(const std::string& code) {
  // The code is pasted raw into a YAML flow mapping, so each caller quotes it itself ('...'). The
  // instance sits on the third line of b.yaml, which is why every refusal is expected to begin
  // with "b.yaml:3: ".
  return LoadManifestTexts({{"game.yaml", kGame},
                            {"a.yaml", kDeclarations},
                            {"b.yaml", "rooms:\n  r_a: {index: 0, instances: [\n    {object: obj_crate, at: [1, 2], code: " + code +
                                           "}]}\n  r_b: {index: 1}\n"}});
}

// Returns the ManifestError's message when the loader refuses the code, or an empty text when it
// accepts it. An empty result then fails the prefix check in the refusal test.
std::string Refusal(const std::string& code) {
  try {
    WithCode(code);
  } catch (const ManifestError& e) {
    return e.what();
  }
  return "";
}

// Parses room 0's first instance again from its stored code and codeWhere against the same
// manifest, so a test sees the statements as kinds and values rather than as text.
std::vector<CodeStatement> Parsed(const Manifest& m) {
  const gamedata::Instance& i = m.rooms[0].instances.at(0);
  return gamedata::ParseCreationCode(i.code, i.codeWhere, m);
}

// Six statements cover each accepted form: a script call taking a random range, a built-in set to
// a resource, a game variable set to a negative fraction, a global, a text holding ";", and a call
// with no arguments.
TEST(CreationCodeTest, AssignmentsAndCallsReadAsTheirKindsInOrder) {
  const Manifest m = WithCode(
      "'mining_set_start_value(irandom_range(20, 60), 1); sprite_index = obj_light; visual_dx = -11.5;"
      " global.new_encounter_type = 3; name = \"lamp; west\"; lights_on()'");
  const std::vector<CodeStatement> code = Parsed(m);
  ASSERT_EQ(code.size(), 6u);

  EXPECT_EQ(code[0].kind, CodeStatement::Kind::CallScript);
  EXPECT_EQ(code[0].name, "mining_set_start_value");
  ASSERT_EQ(code[0].values.size(), 2u);
  // irandom_range given as an argument becomes one RandomRange value whose range holds its two
  // bounds as numbers.
  EXPECT_EQ(code[0].values[0].kind, CodeValue::Kind::RandomRange);
  ASSERT_EQ(code[0].values[0].range.size(), 2u);
  EXPECT_EQ(code[0].values[0].range[0].number, 20);
  EXPECT_EQ(code[0].values[0].range[1].number, 60);
  EXPECT_EQ(code[0].values[1].number, 1);

  // sprite_index is a built-in, so it becomes SetBuiltin, and obj_light on the right is kept by
  // name as a Resource.
  EXPECT_EQ(code[1].kind, CodeStatement::Kind::SetBuiltin);
  EXPECT_EQ(code[1].values[0].kind, CodeValue::Kind::Resource);
  EXPECT_EQ(code[1].values[0].text, "obj_light");

  EXPECT_EQ(code[2].kind, CodeStatement::Kind::SetVariable);
  EXPECT_EQ(code[2].values[0].number, -11.5);

  // The "global." prefix is stripped, so the stored name is the bare variable.
  EXPECT_EQ(code[3].kind, CodeStatement::Kind::SetGlobal);
  EXPECT_EQ(code[3].name, "new_encounter_type");

  // A ";" inside a text belongs to the text.
  EXPECT_EQ(code[4].kind, CodeStatement::Kind::SetVariable);
  // The quotes are dropped; the stored text is only what lay between them.
  EXPECT_EQ(code[4].values[0].kind, CodeValue::Kind::Text);
  EXPECT_EQ(code[4].values[0].text, "lamp; west");

  EXPECT_EQ(code[5].kind, CodeStatement::Kind::CallScript);
  EXPECT_TRUE(code[5].values.empty());
  // The line field runs from 1 to 6 here, one value per statement in order.
  for (size_t i = 0; i < code.size(); ++i) EXPECT_EQ(code[i].line, int(i) + 1);
}

// Each case must fail with a message that starts with b.yaml:3 and contains the given piece.
// Because the piece is found as a substring it may be shortened, as in the case that checks only
// "and \"lights_on\" is none".
TEST(CreationCodeTest, AnythingOutsideTheLanguageIsRefusedAtItsLine) {
  struct Case {
    const char* code;
    const char* message;  // a piece of the refusal
  } cases[] = {
      {"'visual_dz = 3'", "\"visual_dz\" is neither a game variable nor a built-in variable"},
      {"'image_angle = 90'", "\"image_angle\" is neither a game variable nor a built-in variable"},
      {"'global.score = 1'", "global \"score\" is not among the game's variables"},
      {"'instance_destroy()'", "\"instance_destroy\" is not a script of the game"},
      {"'instance_create(x, y, spr_missing)'", "instance_create makes an instance of one of the game's objects, and \"spr_missing\" is none"},
      {"'instance_create(x, y, lights_on)'", "and \"lights_on\" is none"},
      {"'instance_create(x, y, 3)'", "and \"3\" is none"},
      {"'instance_create(visual_dx, y, obj_light)'", "for a position, not \"visual_dx\""},
      {"'instance_create(x, irandom_range(1, 2), obj_light)'", "for a position, not \"irandom_range\""},
      {"'instance_create(x, y)'", "expected \",\" before \")\""},
      {"'instance_create(x, y, obj_light, 1)'", "expected \")\" before \",\""},
      {"'instance_create(x, y, obj_light) + 1'", "unexpected \"+\" after the statement"},
      {"'visual_dx = x'", "\"x\" is no resource of the game"},
      {"'instance_create = 1'", "\"instance_create\" is neither a game variable"},
      {"'sprite_index = spr_missing'", "\"spr_missing\" is no resource of the game"},
      {"'visual_dx = visual_dx'", "\"visual_dx\" is no resource of the game"},
      {"'visual_dx = 1 + 1'", "unexpected \"+\" after the statement"},
      {"'visual_dx = '", "a value is missing"},
      {"'if (visual_dx) colour = 1'", "\"if\" is not a script of the game"},
      {"'other.colour = 1'", "only assignments and script calls are allowed"},
      {"'visual_dx == 1'", "\"=\" is not a value"},
      {"'name = \"open'", "a text without its closing quote"},
      {"'name = \"a\\\\b\"'", "texts in creation code take no escapes"},
      {"'lights_on(1, 2'", "expected \",\" or \")\" in the call of lights_on"},
      {"'mining_set_start_value(irandom_range(1), 2)'", "expected \",\" before \")\""},
      {"'visual_dx = 12abc'", "bad number \"12\""},
      {"'3 = visual_dx'", "a statement begins with a name"},
      {"' ; '", "empty creation code"},
  };
  for (const Case& c : cases) {
    const std::string why = Refusal(c.code);
    // rfind(prefix, 0) searches only at position 0, so a result of 0 means the message starts with
    // the prefix and npos means it does not.
    EXPECT_EQ(why.rfind("b.yaml:3: ", 0), 0u) << c.code << " -> " << why;
    EXPECT_NE(why.find(c.message), std::string::npos) << c.code << " -> " << why;
  }
}

// instance_create places a new instance of an object at numbers or at the instance's own position.
TEST(CreationCodeTest, InstanceCreateTakesNumbersOrTheInstancesOwnPosition) {
  // Three statements: the global shows the order of output, the first create uses the instance's
  // own x and y, and the second uses literal numbers including a negative fraction.
  const Manifest m = WithCode("'global.new_encounter_type = 3; instance_create(x, y, obj_light); instance_create(-22.5, 40, obj_crate)'");
  const std::vector<CodeStatement> code = Parsed(m);
  ASSERT_EQ(code.size(), 3u);
  EXPECT_EQ(code[1].kind, CodeStatement::Kind::CreateInstance);
  EXPECT_EQ(code[1].name, "obj_light");
  ASSERT_EQ(code[1].values.size(), 2u);
  // x and y are the only names accepted as positions. Each becomes a SelfPosition that keeps its
  // name, while visual_dx or irandom_range in that place is refused in the table above.
  EXPECT_EQ(code[1].values[0].kind, CodeValue::Kind::SelfPosition);
  EXPECT_EQ(code[1].values[0].text, "x");
  EXPECT_EQ(code[1].values[1].kind, CodeValue::Kind::SelfPosition);
  EXPECT_EQ(code[1].values[1].text, "y");
  EXPECT_EQ(code[2].kind, CodeStatement::Kind::CreateInstance);
  EXPECT_EQ(code[2].name, "obj_crate");
  ASSERT_EQ(code[2].values.size(), 2u);
  EXPECT_EQ(code[2].values[0].kind, CodeValue::Kind::Number);
  EXPECT_EQ(code[2].values[0].number, -22.5);
  EXPECT_EQ(code[2].values[1].number, 40);
  // The routine writes the global first, then creates at its own x and y through the runtime.
  const std::string source = gamedata::RoomCodeSource(m);
  // The generated source is searched for exact lines. Comparing their offsets proves that the
  // global is written before the create call.
  const size_t global = source.find("Global(var::new_encounter_type) = GameValue(3.0);");
  const size_t create = source.find(
      "CallBuiltin(self, other, builtin_instance_create, {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), "
      "GameValue(double(res::obj_light))});");
  ASSERT_NE(global, std::string::npos) << source;
  ASSERT_NE(create, std::string::npos) << source;
  EXPECT_LT(global, create);
  for (const char* declared : {"GAME_BUILTIN(instance_create);", "GAME_BUILTIN_VAR(x);", "GAME_BUILTIN_VAR(y);"})
    EXPECT_NE(source.find(declared), std::string::npos) << declared;
}

TEST(CreationCodeTest, ARefusalInABlockOfLinesNamesTheStatementsOwnLine) {
  const std::string block =
      "rooms:\n"
      "  r_a:\n"
      "    index: 0\n"
      "    instances:\n"
      "      - object: obj_crate\n"
      "        at: [1, 2]\n"
      "        code: |\n"
      "          visual_dx = 1\n"
      "          colour = 2; name = \"x\"\n"
      "          colour = nothing\n"
      "  r_b: {index: 1}\n";
  try {
    LoadManifestTexts({{"game.yaml", kGame}, {"a.yaml", kDeclarations}, {"b.yaml", block}});
    // FAIL() returns from the test, so it runs only when the loader accepts the block.
    FAIL() << "accepted";
  } catch (const ManifestError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("b.yaml:10: \"nothing\" is no resource", 0), 0u) << e.what();
  }
}

// The rooms are listed out of index order, and r_a holds a short-form light with no code, to show
// that routines are ordered by room index and that only instances with code get one.
TEST(CreationCodeTest, InstanceRoutinesSitBetweenObjectEventsAndRoomCodeInImageAndTable) {
  const Manifest m = LoadManifestTexts(
      {{"game.yaml", kGame},
       {"a.yaml", kDeclarations},
       {"b.yaml",
        "rooms:\n"
        "  r_b: {index: 1, creation: true, instances: [{object: obj_crate, at: [0, 0], code: 'colour = 1'}]}\n"
        "  r_a: {index: 0, creation: true, instances: [\n"
        "    {object: obj_crate, at: [0, 0], code: 'colour = 2'},\n"
        "    [obj_light, 5, 5],\n"
        "    {object: obj_light, at: [9, 9], code: 'lights_on()'}]}\n"}});
  // Three instances carry code; the short-form [obj_light, 5, 5] carries none.
  EXPECT_EQ(gamedata::CountInstanceCode(m), 3);
  const std::vector<gamedata::CodeEntry> table = gamedata::CodeTable(m);
  std::vector<std::string> names;
  for (const gamedata::CodeEntry& e : table) names.push_back(e.traceName);
  // Scripts, the object event, instance code by room index then instance order (numbered by code
  // id), then the rooms' own code.
  const std::vector<std::string> expected = {
      "rwl_Script_mining_set_start_value", "rwl_Script_lights_on", "rwl_Object_obj_crate_Create_0",
      "rwl_RoomCC_r_a_3_Create", "rwl_RoomCC_r_a_4_Create", "rwl_RoomCC_r_b_5_Create",
      "rwl_Room_r_a_Create", "rwl_Room_r_b_Create"};
  // Here each number is the entry's place in the table. Two scripts and the crate's Create event
  // take 0 to 2, so r_a's two routines are 3 and 4 and r_b's routine is 5.
  EXPECT_EQ(names, expected);
  // Entries for routines point back at their instance: table[3] is r_a's crate and table[4] the
  // light with code. Room code entries such as table[6] carry no instance.
  ASSERT_NE(table[3].instance, nullptr);
  EXPECT_EQ(table[3].instance->code, "colour = 2");
  EXPECT_EQ(table[4].instance->object, "obj_light");
  // The handler is the trace name without its rwl_ prefix.
  EXPECT_EQ(table[5].handler, "RoomCC_r_b_5_Create");
  EXPECT_EQ(table[6].instance, nullptr);
}

}  // namespace
