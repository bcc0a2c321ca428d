// The manifest's refusals (each naming the file and line at fault), the settling of indices and
// instance ids, and the code table's order and names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/gamedata/emit.h"
#include "tools/gamedata/manifest.h"

namespace {

using gamedata::LoadManifestTexts;
using gamedata::Manifest;
using gamedata::ManifestError;

// Game file for most refusal cases: its room count of 3 sizes the room table, so the gap, overflow
// and out-of-range cases below are judged against slots 0-2.
const char kGame3[] = "name: t\nrooms: 3\n";

// Three rooms, so that a manifest of a few lines fills the room order.
std::string Rooms(const std::string& extra = "") {
  return "rooms:\n  r_a: {index: 0}\n  r_b: {index: 1}\n  r_c: {index: 2}\n" + extra;
}

// Returns the refusal text, or an empty string when the files load. Callers treat an empty result
// as "accepted". Exceptions other than ManifestError are not caught here and fail the test.
std::string Refusal(const std::vector<std::pair<std::string, std::string>>& files) {
  try {
    LoadManifestTexts(files);
  } catch (const ManifestError& e) {
    return e.what();
  }
  return "";
}

// Each case loads game.yaml and a.yaml, plus b.yaml when it has text. The message must start with
// the expected "file:line" and contain the expected text.
TEST(ManifestTest, BadManifestsAreRefusedWithTheirFileAndLine) {
  struct Case {
    const char* what;
    std::string game, a, b;
    std::string expected;  // the start of the message after "file:line: "
    // Prefix the message must begin with. For broken YAML it is only "a.yaml:", because the parser
    // picks the line, and the empty expected text always matches.
    std::string where;
  } cases[] = {
      {"object index claimed twice", kGame3, Rooms("objects:\n  obj_a: {index: 4}\n"), "objects:\n  obj_b: {index: 4}\n",
       "object index 4 is already claimed by \"obj_a\" at a.yaml:6", "b.yaml:2"},
      {"room index outside the table", kGame3, "rooms:\n  r_a: {index: 0}\n", "rooms:\n  r_d: {index: 3}\n", "room index 3 is outside the table (0-2)",
       "b.yaml:2"},
      {"negative object index", kGame3, Rooms(), "objects:\n  obj_a: {index: -1}\n", "object index -1 is outside the table",
       "b.yaml:2"},
      {"a gap in the rooms", kGame3, "rooms:\n  r_a: {index: 0}\n  r_c: {index: 2}\n", "", "room slot 1 of 3 is empty",
       "a.yaml:3"},
      {"more rooms than slots", kGame3, Rooms(), "rooms:\n  r_d: {}\n", "more rooms than the table's 3 slots", "b.yaml:2"},
      {"a name used twice", kGame3, Rooms("objects:\n  r_b: {}\n"), "", "\"r_b\" is declared twice (first at a.yaml:3)",
       "a.yaml:6"},
      {"unknown key", kGame3, Rooms("objects:\n  obj_a: {dpeth: 3}\n"), "", "unknown key \"dpeth\"", "a.yaml:6"},
      {"unknown event type", kGame3, Rooms("objects:\n  obj_a: {events: [Stpe 0]}\n"), "", "unknown event type \"Stpe\"",
       "a.yaml:6"},
      {"event without its number", kGame3, Rooms("objects:\n  obj_a: {events: [Alarm]}\n"), "",
       "event \"Alarm\" needs its number", "a.yaml:6"},
      {"event declared twice", kGame3, Rooms("objects:\n  obj_a: {events: [Step, Step 0]}\n"), "",
       "event Step_0 of \"obj_a\" is declared twice", "a.yaml:6"},
      {"collision with no such object", kGame3, Rooms("objects:\n  obj_a: {events: [Collision obj_z]}\n"), "",
       "no object \"obj_z\"", "a.yaml:6"},
      {"parent that is no object", kGame3, Rooms("objects:\n  obj_a: {parent: obj_z}\n"), "", "no object \"obj_z\"",
       "a.yaml:6"},
      {"parents in a circle", kGame3, Rooms("objects:\n  obj_a: {parent: obj_b}\n  obj_b: {parent: obj_a}\n"), "",
       "the parents of \"obj_a\" come back to it", "a.yaml:6"},
      {"instance of no object", kGame3, "rooms:\n  r_a: {index: 0, instances: [[obj_z, 1, 2]]}\n  r_b: {}\n  r_c: {}\n", "",
       "no object \"obj_z\"", "a.yaml:2"},
      {"instance id claimed twice", kGame3,
       Rooms("objects:\n  obj_a: {}\n"),
       "rooms:\n  r_d: {}\n",
       "", ""},  // placeholder replaced below
      {"room speed below 1", kGame3, "rooms:\n  r_a: {index: 0, speed: 0}\n", "", "a room's speed is at least 1", "a.yaml:2"},
      {"room count that is no number", "rooms: many\n", Rooms(), "", "bad room count", "game.yaml:1"},
      {"not a name", kGame3, Rooms("objects:\n  obj-a: {}\n"), "", "\"obj-a\" is not a name", "a.yaml:6"},
      {"broken YAML", kGame3, Rooms("objects: [\n"), "", "", "a.yaml:"},
      {"objects as a list", kGame3, Rooms("objects: [obj_a]\n"), "", "objects are a map", "a.yaml:5"},
  };
  // Two instances pinned to one id, in two rooms.
  cases[14] = {"instance id claimed twice", kGame3,
               "objects:\n  obj_a: {}\nrooms:\n  r_a: {index: 0, instances: [{object: obj_a, at: [1, 2], id: 100007}]}\n"
               "  r_b: {index: 1}\n  r_c: {index: 2, instances: [\n    {object: obj_a, at: [3, 4], id: 100007}]}\n",
               "", "instance id 100007 is already claimed at a.yaml:4", "a.yaml:7"};
  // Files go in the order game, a, b, so "first at" and "already claimed at" in messages point to
  // the earlier file.
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> files = {{"game.yaml", c.game}, {"a.yaml", c.a}};
    if (!c.b.empty()) files.emplace_back("b.yaml", c.b);
    const std::string message = Refusal(files);
    ASSERT_FALSE(message.empty()) << c.what << ": accepted";
    // rfind with a start position of 0 can only match at the very beginning, so this is a
    // starts-with test.
    EXPECT_EQ(message.rfind(c.where, 0), 0u) << c.what << ": " << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
  }
}

// A pinned id must not fall below 100000, the first instance id handed out in
// UnpinnedInstancesTakeTheLowestFreeIdsInRoomOrder.
TEST(ManifestTest, InstanceIdsBelowTheFirstIdAreRefused) {
  const std::string message = Refusal(
      {{"game.yaml", "rooms: 1\n"},
       {"a.yaml", "objects:\n  obj_a: {}\nrooms:\n  r_a: {instances: [{object: obj_a, at: [0, 0], id: 99999}]}\n"}});
  EXPECT_NE(message.find("instance id 99999 is below 100000"), std::string::npos) << message;
}

// Worked case: obj_b is pinned to 0 and obj_c to 4. obj_a then takes 1 and obj_d takes 2, leaving
// slot 3 empty, and the table's size is 5. Script s_b is pinned to 0, so s_a moves to 1. Room r_y
// is pinned to 0, so r_x and r_z fill 1 and 2.
TEST(ManifestTest, PinnedIndicesAreKeptAndTheRestFillFreeSlotsInDeclarationOrder) {
  const Manifest m = LoadManifestTexts(
      {{"game.yaml", "rooms: 3\n"},
       {"a.yaml",
        "objects:\n  obj_a: {}\n  obj_b: {index: 0}\n  obj_c: {index: 4}\n  obj_d: {}\n"
        "scripts: [s_a, {s_b: 0}]\n"
        "rooms:\n  r_x: {}\n  r_y: {index: 0}\n  r_z: {}\n"}});
  // at() throws on an index past the table, so a short table fails the test instead of reading out
  // of range.
  auto objectAt = [&](size_t i) { return m.objects.at(i).name; };
  ASSERT_EQ(m.objects.size(), 5u);
  EXPECT_EQ(objectAt(0), "obj_b");
  EXPECT_EQ(objectAt(1), "obj_a");
  EXPECT_EQ(objectAt(2), "obj_d");
  EXPECT_EQ(objectAt(3), "");  // an object slot may stay empty
  EXPECT_EQ(objectAt(4), "obj_c");
  EXPECT_EQ(m.scripts.at(0).name, "s_b");
  EXPECT_EQ(m.scripts.at(1).name, "s_a");
  EXPECT_EQ(m.rooms.at(0).name, "r_y");
  EXPECT_EQ(m.rooms.at(1).name, "r_x");
  EXPECT_EQ(m.rooms.at(2).name, "r_z");
}

// Ids are handed out in room index order, not declaration order. r_first (room 0) gets 100000,
// then skips 100001, which r_late pins, and takes 100002. r_late's unpinned instance then gets
// 100003. lastInstanceId ends one past the highest id given.
TEST(ManifestTest, UnpinnedInstancesTakeTheLowestFreeIdsInRoomOrder) {
  const Manifest m = LoadManifestTexts(
      {{"game.yaml", "rooms: 2\n"},
       {"a.yaml",
        "objects:\n  obj_a: {}\n"
        "rooms:\n"
        "  r_late: {index: 1, instances: [[obj_a, 0, 0], {object: obj_a, at: [5, 6], id: 100001}]}\n"
        "  r_first: {index: 0, instances: [[obj_a, 1, 1], [obj_a, 2, 2]]}\n"}});
  ASSERT_EQ(m.rooms[0].instances.size(), 2u);
  EXPECT_EQ(m.rooms[0].instances[0].id, 100000);
  EXPECT_EQ(m.rooms[0].instances[1].id, 100002);  // 100001 is pinned in the later room
  EXPECT_EQ(m.rooms[1].instances[0].id, 100003);
  EXPECT_EQ(m.rooms[1].instances[1].id, 100001);
  EXPECT_EQ(m.lastInstanceId, 100004);
}

// The expected order: scripts by slot (first at 0, leave_room at 1), then obj_door's events in a
// fixed type order (Create, Alarm, Collision, Other, Draw), not as declared, then the room's
// creation code. The empty Draw 73 gets no entry.
TEST(ManifestTest, CodeIdsRunScriptsThenObjectEventsThenRoomCreationCode) {
  const Manifest m = LoadManifestTexts(
      {{"game.yaml", "rooms: 1\n"},
       {"a.yaml",
        "objects:\n"
        "  obj_wall: {index: 1}\n"
        "  obj_door: {index: 0, events: [Draw 0, {Draw 73: empty}, Other 10, Collision obj_wall, Create, Alarm 2]}\n"
        "scripts: [leave_room, {first: 0}]\n"
        "rooms:\n  r_a: {creation: true}\n"}});
  const std::vector<gamedata::CodeEntry> table = gamedata::CodeTable(m);
  std::vector<std::string> traces, handlers;
  for (const auto& e : table) traces.push_back(e.traceName), handlers.push_back(e.handler);
  EXPECT_EQ(traces, (std::vector<std::string>{"rwl_Script_first", "rwl_Script_leave_room", "rwl_Object_obj_door_Create_0",
                                              "rwl_Object_obj_door_Alarm_2", "rwl_Object_obj_door_Collision_1",
                                              "rwl_Object_obj_door_Other_10", "rwl_Object_obj_door_Draw_0",
                                              "rwl_Room_r_a_Create"}));
  // Entry 4 is the collision. Its trace name carries obj_wall's index (1), while the handler name
  // carries obj_wall's name.
  EXPECT_EQ(handlers[4], "Object_obj_door_Collision_obj_wall");
  EXPECT_TRUE(table[0].script);
  EXPECT_FALSE(table[2].script);
  // The generated sources declare every handler and list the code table in the same order.
  const auto sources = gamedata::GenerateSources(m);
  EXPECT_NE(sources.at("game_handlers.h").find("void Object_obj_door_Collision_obj_wall(CInstance* self, CInstance* other);"),
            std::string::npos);
  EXPECT_NE(sources.at("game_handlers.h").find("Value& Script_first("), std::string::npos);
  EXPECT_EQ(sources.at("game_handlers.h").find("Draw_73"), std::string::npos);  // an empty handler has no code
  const std::string& code = sources.at("game_code_table.cpp");
  EXPECT_LT(code.find("rwl_Script_leave_room"), code.find("rwl_Object_obj_door_Create_0"));
  // Eight entries: two scripts, five obj_door events and the room's creation code.
  EXPECT_NE(code.find("d->compiledCodeCount = 8;"), std::string::npos);
  // obj_wall keeps its pinned index 1 in the generated index header.
  EXPECT_NE(sources.at("game_index.h").find("inline constexpr int obj_wall = 1;"), std::string::npos);
}

// Script slots may stay empty (SCPT marks one with a zero offset), so a script index a game
// relies on can be pinned before the scripts below it exist.
TEST(ManifestTest, AScriptPinnedPastTheOthersLeavesEmptySlotsWithoutCodeEntries) {
  // s_b is declared after s_far but takes the lowest free slot, 1. s_far is pinned to 4, so slots
  // 2 and 3 stay empty.
  const Manifest m = LoadManifestTexts(
      {{"game.yaml", "rooms: 1\n"},
       {"a.yaml", "objects:\n  obj_a: {events: [Create]}\nscripts: [s_a, {s_far: 4}, s_b]\nrooms:\n  r_a: {}\n"}});
  ASSERT_EQ(m.scripts.size(), 5u);
  EXPECT_EQ(m.scripts[0].name, "s_a");
  EXPECT_EQ(m.scripts[1].name, "s_b");
  EXPECT_TRUE(m.scripts[2].name.empty());
  EXPECT_TRUE(m.scripts[3].name.empty());
  EXPECT_EQ(m.scripts[4].name, "s_far");
  EXPECT_EQ(gamedata::EmptySlots(m), "empty script slots: 2-3\n");

  // Code ids run over the scripts there are, in slot order, then the object events.
  std::vector<std::string> traces;
  for (const auto& e : gamedata::CodeTable(m)) traces.push_back(e.traceName);
  // Code ids skip the empty slots: s_a gets 0, s_b 1, s_far 2, and the object's Create event 3.
  EXPECT_EQ(traces, (std::vector<std::string>{"rwl_Script_s_a", "rwl_Script_s_b", "rwl_Script_s_far", "rwl_Object_obj_a_Create_0"}));
  const auto sources = gamedata::GenerateSources(m);
  EXPECT_NE(sources.at("game_index.h").find("inline constexpr int s_far = 4;"), std::string::npos);
  EXPECT_NE(sources.at("index_check.cpp").find("{\"s_far\", res::s_far}"), std::string::npos);

  // SCPT: five slots, the empty ones with offset 0, each present entry {name offset, code id}.
  const std::vector<uint8_t> image = gamedata::BuildImage(m);
  // Reads a little-endian-in-memory u32, or 0 when the four bytes would pass the end, so a bad
  // offset gives a failed check instead of an overrun.
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    if (at + 4 <= image.size()) std::memcpy(&v, &image[at], 4);
    return v;
  };
  size_t body = 0;
  // Chunks start after the image's 8-byte header. Each chunk is a 4-byte tag, a 4-byte body length
  // and the body. The walk has no break, so the last SCPT found is kept.
  for (size_t at = 8; at + 8 <= image.size(); at += 8 + u32(at + 4))
    if (std::memcmp(&image[at], "SCPT", 4) == 0) body = at + 8;
  ASSERT_GT(body, 0u);
  // The body opens with the slot count, followed by one u32 entry offset per slot.
  ASSERT_EQ(u32(body), 5u);
  // Expected code id per slot. The zeros at 2 and 3 are never compared, because those slots are
  // checked for a zero offset instead.
  const uint32_t codeIds[] = {0, 1, 0, 0, 2};
  for (size_t i = 0; i < 5; ++i) {
    const uint32_t entry = u32(body + 4 + 4 * i);
    if (i == 2 || i == 3) {
      EXPECT_EQ(entry, 0u) << i;
      continue;
    }
    ASSERT_NE(entry, 0u) << i;
    // An entry is two u32s: the image offset of the script's name, then its code id.
    EXPECT_EQ(u32(entry + 4), codeIds[i]) << i;
    // The name offset points to a NUL-terminated string inside the image, compared with the
    // manifest's name for that slot.
    EXPECT_STREQ(reinterpret_cast<const char*>(&image.at(u32(entry))), m.scripts[i].name.c_str());
  }
}

// A variable named like a C++ keyword keeps its name in the game (the runtime resolves it by that
// name) and gets a trailing underscore in C++, where placed instances' code sets it too.
TEST(ManifestTest, VariablesNamedLikeKeywordsGetATrailingUnderscoreInCpp) {
  const Manifest m = LoadManifestTexts(
      {{"game.yaml", "rooms: 1\n"},
       {"a.yaml",
        "objects:\n  obj_a: {}\nvariables: [hp, class, new, class_name]\n"
        "rooms:\n  r_a: {instances: [{object: obj_a, at: [1, 2], code: 'class = 3; new = 1; hp = 2'}]}\n"}});
  const auto sources = gamedata::GenerateSources(m);
  const std::string& vars = sources.at("game_vars.h");
  // Ids follow declaration order. class_name is not a keyword, so it keeps its name.
  for (const char* line : {"inline constexpr int hp = 0;", "inline constexpr int class_ = 1;", "inline constexpr int new_ = 2;",
                           "inline constexpr int class_name = 3;"})
    EXPECT_NE(vars.find(line), std::string::npos) << line;
  // The bare keyword must never appear as a C++ identifier.
  EXPECT_EQ(vars.find("int class ="), std::string::npos);
  const std::string& table = sources.at("game_code_table.cpp");
  // The code table keeps the unsuffixed name that the runtime looks up.
  EXPECT_NE(table.find("{\"class\", 0}"), std::string::npos) << "the game's own name stays";
  const std::string& code = sources.at("room_code.cpp");
  // The instance's code string "class = 3; new = 1; hp = 2" is emitted as slot assignments using
  // the suffixed identifiers.
  EXPECT_NE(code.find("Slot(self, var::class_) = "), std::string::npos);
  EXPECT_NE(code.find("Slot(self, var::new_) = "), std::string::npos);
  EXPECT_NE(code.find("Slot(self, var::hp) = "), std::string::npos);
  // Names that are not keywords pass through unchanged.
  EXPECT_EQ(gamedata::VariableIdentifier("velocity"), "velocity");
  EXPECT_EQ(gamedata::VariableIdentifier("delete"), "delete_");
}

}  // namespace
