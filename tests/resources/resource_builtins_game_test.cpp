// The resource built-ins as the game calls them: their registration (order, argument counts, flag
// bytes, shared handlers), what each answers and reports for a resource that is not there,
// script_execute's argument cap, timelines and their moments, asset lookups by name, parent changes
// of objects and the room resource rows.
#include <map>
#include <set>

#include "engine/core/script_arguments.h"
#include "engine/core/seams/render_services.h"
#include "engine/resources/resource_builtins.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/timeline.h"
#include "tests/resources/resource_game_fixture.h"

namespace resource_game {
namespace {

// The names in their registration order, kind after kind.
const char* const kRegistered[] = {
    "sprite_name", "sprite_get_name", "sprite_exists", "sprite_get_number", "sprite_get_width", "sprite_get_height",
    "sprite_get_transparent", "sprite_get_smooth", "sprite_get_preload", "sprite_get_xoffset", "sprite_get_yoffset",
    "sprite_get_bbox_mode", "sprite_get_bbox_left", "sprite_get_bbox_right", "sprite_get_bbox_top",
    "sprite_get_bbox_bottom", "sprite_get_precise", "sprite_collision_mask", "sprite_set_cache_size",
    "sprite_set_cache_size_ext", "font_set_cache_size", "sprite_get_tpe", "sprite_set_offset", "sprite_set_bbox_mode",
    "sprite_set_bbox", "sprite_set_precise", "sprite_set_alpha_from_sprite", "sprite_add",
    "sprite_create_from_screen", "sprite_add_from_screen", "sprite_create_from_surface", "sprite_add_from_surface",
    "sprite_replace", "sprite_add_sprite", "sprite_replace_sprite", "sprite_save_strip", "sprite_delete",
    "sprite_duplicate", "sprite_assign", "sprite_merge", "sprite_save", "sprite_prefetch", "sprite_prefetch_multi",
    "background_name", "background_get_name", "background_exists", "background_get_width", "background_get_height",
    "background_get_transparent", "background_get_smooth", "background_get_preload",
    "background_set_alpha_from_background", "background_create_color", "background_create_colour",
    "background_replace", "background_create_from_screen", "background_create_from_surface",
    "background_create_gradient", "background_add", "background_add_background", "background_replace_background",
    "background_delete", "background_duplicate", "background_assign", "background_save", "background_prefetch",
    "background_prefetch_multi", "sound_name", "sound_get_name", "sound_exists", "sound_get_kind",
    "sound_get_preload", "sound_discard", "sound_restore", "sound_add", "sound_replace", "sound_delete", "font_name",
    "font_get_name", "font_exists", "font_get_fontname", "font_get_size", "font_get_bold", "font_get_italic",
    "font_get_first", "font_get_last", "font_add", "font_replace", "font_add_sprite", "font_add_sprite_ext",
    "font_replace_sprite", "font_replace_sprite_ext", "font_delete", "script_name", "script_get_name",
    "script_exists", "script_get_text", "script_execute", "path_name", "path_get_name", "path_exists",
    "path_get_length", "path_get_time", "path_get_kind", "path_get_closed", "path_get_precision", "path_get_number",
    "path_get_point_x", "path_get_point_y", "path_get_point_speed", "path_get_x", "path_get_y", "path_get_speed",
    "path_set_kind", "path_set_closed", "path_set_precision", "path_add", "path_duplicate", "path_assign",
    "path_append", "path_delete", "path_add_point", "path_insert_point", "path_change_point", "path_delete_point",
    "path_clear_points", "path_reverse", "path_mirror", "path_flip", "path_rotate", "path_rescale", "path_shift",
    "timeline_name", "timeline_get_name", "timeline_exists", "timeline_add", "timeline_delete",
    "timeline_moment_clear", "timeline_clear", "timeline_moment_add", "timeline_moment_add_script", "timeline_size",
    "timeline_max_moment", "object_name", "object_get_name", "object_exists", "object_get_sprite", "object_get_solid", "object_get_visible",
    "object_get_persistent", "object_get_depth", "object_get_mask", "object_get_parent", "object_get_physics",
    "object_is_ancestor", "object_set_sprite", "object_set_solid", "object_set_visible", "object_set_persistent",
    "object_set_depth", "object_set_mask", "object_set_parent", "object_add", "object_delete", "object_event_clear",
    "object_event_add", "room_name", "room_get_name", "room_exists", "room_set_width", "room_set_height",
    "room_set_caption", "room_set_persistent", "room_set_code", "room_set_background_color",
    "room_set_background_colour", "room_set_background", "room_set_view", "room_set_view_enabled", "room_add",
    "room_duplicate", "room_assign", "room_instance_add", "room_instance_clear", "room_tile_add",
    "room_tile_add_ext", "room_tile_clear", "asset_get_index", "asset_get_type"};

class ResourceRegistrationTest : public ::testing::Test {
 protected:
  // Empties the built-in function table before each test, so registration starts at index 0 and
  // the count compared below covers only the resource names.
  void SetUp() override { Function_Free(); }
  // Empties the table again so later tests do not find the resource entries left over.
  void TearDown() override { Function_Free(); }
};

// Checks four things in one pass: each table position matches kRegistered, no name repeats, chosen
// names carry the expected flag and argument count, and paired spellings share one handler.
TEST_F(ResourceRegistrationTest, NamesArriveInOrderWithTheirCountsFlagsAndSharedHandlers) {
  RegisterResourceFunctions();
  // The table size must equal the name list exactly, so an extra or missing registration fails
  // here before the loop reads any entry.
  ASSERT_EQ(Function_Count(), int32_t(std::size(kRegistered)));
  std::map<std::string, std::pair<BuiltinHandler, int32_t>> byName;
  std::map<std::string, int32_t> flags;
  // Table position i is the registration order, which is why kRegistered[i] is the expected name
  // at each step.
  for (int32_t i = 0; i < Function_Count(); ++i) {
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t count = 0, flag = 0;
    // Function_GetInfo reports the entry, its handler, its argument count and its flag byte
    // through the out-pointers.
    Function_GetInfo(i, &entry, &handler, &count, &flag);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, kRegistered[i]) << i;
    // emplace leaves the map unchanged and returns false for a name already seen, so a name
    // registered twice is caught here.
    EXPECT_TRUE(byName.emplace(entry->name, std::make_pair(handler, count)).second) << entry->name << " twice";
    // Keeps the flag by name, so the table below can look entries up in any order.
    flags[entry->name] = flag;
  }
  // Query-like names carry flag 0, the rest 1.
  const std::pair<const char*, int32_t> kFlags[] = {
      {"sprite_name", 0},          {"sprite_get_width", 0},      {"sprite_exists", 0},   {"background_get_name", 0},
      {"path_get_point_x", 0},     {"sprite_collision_mask", 0}, {"sprite_set_cache_size_ext", 0},
      {"font_set_cache_size", 0},  {"sound_discard", 0},         {"sound_restore", 0},   {"script_execute", 0},
      {"object_is_ancestor", 0},   {"asset_get_index", 1},       {"asset_get_type", 1},  {"sprite_add", 1},
      {"sprite_set_precise", 1},   {"path_add", 1},              {"room_set_view", 1},   {"object_set_parent", 1},
      {"background_create_colour", 1}, {"sound_add", 1},     {"timeline_size", 1},   {"timeline_max_moment", 1},
      {"timeline_get_name", 0},
  };
  // Spot-checks the flag byte on a mix of queries, setters, creators and the two asset lookups.
  for (const auto& [name, flag] : kFlags) EXPECT_EQ(flags[name], flag) << name;
  const std::pair<const char*, const char*> kShared[] = {
      {"sprite_name", "sprite_get_name"},         {"background_name", "background_get_name"},
      {"sound_name", "sound_get_name"},           {"font_name", "font_get_name"},
      {"script_name", "script_get_name"},         {"path_name", "path_get_name"},
      {"timeline_name", "timeline_get_name"},
      {"object_name", "object_get_name"},         {"room_name", "room_get_name"},
      {"background_create_color", "background_create_colour"},
      {"room_set_background_color", "room_set_background_colour"},
  };
  // Alias pairs must resolve to the same handler pointer, so either spelling runs identical code.
  for (const auto& [a, b] : kShared) EXPECT_EQ(byName[a].first, byName[b].first) << a;
  const std::pair<const char*, int32_t> kCounts[] = {{"script_execute", -1}, {"sprite_add", 6},
                                                     {"sprite_create_from_surface", 9}, {"room_set_view", 16},
                                                     {"room_tile_add_ext", 12}, {"path_add", 0}};
  // script_execute registers -1 rather than a fixed count, which matches its later use with 1 to
  // 20 arguments. room_set_view's 16 matches the 2 + 14 values that the room test passes it.
  for (const auto& [name, count] : kCounts) EXPECT_EQ(byName[name].second, count) << name;
}

// One call and what it leaves: the result ("none" when nothing was written, a number, or a text
// in quotes) and the text of the report it made ("" for none).
struct Outcome {
  std::string result;
  std::string report;
};

// Adds Outcome_Of to the game fixture. Run, Call, Number, Text and Output are used here without
// being declared in this file.
class ResourceBuiltinsGameTest : public ResourceGameTest {
 protected:
  // Runs one built-in and turns its value into the text form Outcome describes. The error text is
  // cleared first and read afterwards, so the report belongs to this call alone.
  static Outcome Outcome_Of(CInstance* self, const char* name, std::vector<Value> args) {
    if (LastErrorText) LastErrorText->Release();
    // Without the reset, a report left by an earlier call would be read as this call's.
    LastErrorText = nullptr;
    Value v = Call(self, name, std::move(args));
    Outcome o;
    // Reals are truncated through int64_t, so 0.9 would print as "0" and -1 as "-1".
    if (v.Is(ValueKind::Real))
      o.result = std::to_string(int64_t(v.real));
    else if (v.Is(ValueKind::String))
      o.result = Value_GetStringText(&v) ? "\"" + std::string(Value_GetStringText(&v)) + "\"" : "no text";
    else
      o.result = "none";
    // Only values that need release are freed; reals and undefined pass through.
    if (v.NeedsRelease()) Value_Free(&v);
    o.report = LastError();
    return o;
  }
};

// Runs one built-in per row against index 99 or a special sprite, then compares every outcome at
// once. A mismatch names the row and shows the unexpected report text.
TEST_F(ResourceBuiltinsGameTest, MissingResourcesAnswerAndReportRowByRow) {
  struct Row {
    const char* name;
    std::vector<double> numbers;
    const char* file;  // a text argument after the numbers, or null
    std::string result;
    const char* report;  // "" for none
  };
  // Index 99 is out of range for every kind here. The path_append row {0, m} uses it in the second
  // position only.
  const int m = 99;  // no resource of any kind has this index
  // Rows that use kSprVector, kSprSkeleton or kBgData test sprites and backgrounds that do exist,
  // to show the refusals for special kinds. sprite_prefetch gives 0 for a missing sprite but -1
  // for a vector one.
  const std::vector<Row> rows = {
      {"sprite_get_transparent", {m}, nullptr, "-1", ""},
      {"sprite_get_number", {m}, nullptr, "-1", ""},
      {"sprite_get_bbox_mode", {m}, nullptr, "-1", ""},
      {"sprite_get_name", {m}, nullptr, "\"<undefined>\"", ""},
      {"sprite_exists", {m}, nullptr, "0", ""},
      {"sprite_delete", {m}, nullptr, "-1", ""},
      {"sprite_duplicate", {m}, nullptr, "-1", ""},
      {"sprite_prefetch", {m}, nullptr, "0", ""},
      {"sprite_prefetch", {kSprVector}, nullptr, "-1", ""},
      {"sprite_set_cache_size", {m, 5}, nullptr, "0", ""},
      {"sprite_get_tpe", {m, 0}, nullptr, "0", ""},
      {"sprite_add_sprite", {}, "x.png", "-1", ""},
      {"sprite_set_offset", {m, 1, 1}, nullptr, "none", ""},
      {"sprite_duplicate", {kSprSkeleton}, nullptr, "none", "sprite_duplicate: not supported for skeleton based sprites"},
      {"sprite_duplicate", {kSprVector}, nullptr, "none", "sprite_duplicate: not supported for vector sprites"},
      {"sprite_set_precise", {kSprVector, 1}, nullptr, "none",
       "sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated"},
      {"sprite_collision_mask", {kSprVector, 0, 0, 0, 0, 1, 1, 0, 0}, nullptr, "none",
       "sprite_collision_mask: not supported for vector sprites"},
      {"sprite_add_from_screen", {kSprVector, 0, 0, 1, 1, 0, 0}, nullptr, "none",
       "sprite_add_from_screen: not supported with vector sprites"},
      {"sprite_set_alpha_from_sprite", {kSprData, kSprSkeleton}, nullptr, "none",
       "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
       "vector sprite"},
      {"sprite_assign", {kSprVector, kSprData}, nullptr, "none",
       "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
      {"sprite_merge", {kSprData, kSprSkeleton}, nullptr, "none",
       "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
      {"background_get_width", {m}, nullptr, "-1", ""},
      {"background_get_preload", {m}, nullptr, "-1", ""},
      {"background_exists", {m}, nullptr, "0", ""},
      {"background_prefetch", {m}, nullptr, "0", ""},
      {"background_add_background", {}, "x.png", "-1", ""},
      {"font_get_bold", {m}, nullptr, "0", ""},
      {"font_get_size", {m}, nullptr, "0", ""},
      {"font_get_first", {m}, nullptr, "-1", ""},
      {"font_get_fontname", {m}, nullptr, "no text", ""},
      {"font_delete", {m}, nullptr, "0", "Trying to delete non-existing font."},
      {"sound_get_kind", {m}, nullptr, "-1", ""},
      {"sound_get_preload", {m}, nullptr, "0", ""},
      {"sound_exists", {m}, nullptr, "0", ""},
      {"sound_name", {m}, nullptr, "\"<undefined>\"", ""},
      {"sound_delete", {m}, nullptr, "0", "Trying to delete non-existing sound."},
      {"script_exists", {m}, nullptr, "0", ""},
      {"script_get_text", {m}, nullptr, "no text", ""},
      {"script_execute", {m}, nullptr, "none", "Trying to execute non-existing script."},
      {"path_get_length", {m}, nullptr, "-1", ""},
      {"path_get_closed", {m}, nullptr, "0", ""},
      {"path_get_time", {m, 1}, nullptr, "-1", ""},
      {"path_get_point_x", {m, 0}, nullptr, "-1", ""},
      {"path_duplicate", {m}, nullptr, "0", "Trying to duplicate non-existing path."},
      {"path_delete", {m}, nullptr, "0", "Trying to delete non-existing path."},
      {"path_assign", {m, 0}, nullptr, "none", "Error assigning a path."},
      {"path_append", {m, 0}, nullptr, "none", "Appending a non-existing path."},
      {"path_append", {0, m}, nullptr, "none", ""},
      {"timeline_name", {m}, nullptr, "\"<undefined>\"", ""},
      {"timeline_exists", {m}, nullptr, "0", ""},
      {"timeline_size", {m}, nullptr, "-1", ""},
      {"timeline_max_moment", {m}, nullptr, "-1", ""},
      {"timeline_delete", {m}, nullptr, "0", "Trying to delete non-existing timeline."},
      {"timeline_moment_clear", {m, 0}, nullptr, "none", ""},
      {"timeline_moment_add_script", {m, 0, 0}, nullptr, "none", ""},
      {"object_get_solid", {m}, nullptr, "0", ""},
      {"object_get_depth", {m}, nullptr, "-1", ""},
      {"object_get_parent", {m}, nullptr, "-1", ""},
      {"object_get_physics", {m}, nullptr, "0", ""},
      {"object_is_ancestor", {m, 2}, nullptr, "0", ""},
      {"object_delete", {m}, nullptr, "0", "Trying to delete non-existing object."},
      {"room_exists", {m}, nullptr, "0", ""},
      {"room_get_name", {m}, nullptr, "\"<undefined>\"", ""},
      {"room_duplicate", {m}, nullptr, "-1", ""},
      {"room_instance_add", {m, 0, 0, 0}, nullptr, "-1", ""},
      {"room_tile_add", {m, m, 0, 0, 1, 1, 0, 0, 0}, nullptr, "-1", "Background does not exist."},
      {"room_tile_add", {m, kBgData, 0, 0, 1, 1, 0, 0, 0}, nullptr, "-1", ""},
      {"room_assign", {m, 0}, nullptr, "none", "Error assigning a room."},
  };
  // seen and want are built in parallel, so the vector comparison below points at the first
  // differing row by name.
  std::vector<std::string> seen, want;
  Run([&](CInstance* self) {
    for (const Row& row : rows) {
      std::vector<Value> args;
      // Numbers go first and the optional file text last, so the add rows with empty numbers pass
      // just "x.png".
      for (double n : row.numbers) args.push_back(R(n));
      if (row.file) args.push_back(S(row.file));
      const Outcome o = Outcome_Of(self, row.name, std::move(args));
      // A non-empty expected report only has to appear inside the actual one. An empty expectation
      // demands no report at all.
      const bool reported = *row.report ? o.report.find(row.report) != std::string::npos : o.report.empty();
      // The report text is appended only when it fails the rule above, so a matching row's line
      // equals its want line.
      seen.push_back(std::string(row.name) + " -> " + o.result + (reported ? "" : " report: " + o.report));
      want.push_back(std::string(row.name) + " -> " + row.result);
    }
  });
  EXPECT_EQ(seen, want);
  // Some rows write to the output stream instead of raising a report. Those lines are checked
  // here, apart from the result comparison.
  const std::string out = Output();
  // "Appending to non-existing path." comes from the path_append {0, m} row, whose report column
  // is empty.
  for (const char* line : {"sprite_prefetch: Sprite id 99 not found\n",
                           "sprite_prefetch: not supported for vector sprites (sprite id 1)\n",
                           "background_prefetch: Background id 99 not found\n", "unsupported function",
                           "Appending to non-existing path."})
    EXPECT_NE(out.find(line), std::string::npos) << line;
}

// Each font-from-sprite call is tried with a missing sprite or font, then once with everything
// present. Both the result and the "Trying ..." report are kept.
TEST_F(ResourceBuiltinsGameTest, SpriteFontsNeedTheirSprite) {
  double font = -1;
  std::vector<std::string> seen;
  Run([&](CInstance* self) {
    // A font made from the real sprite, starting at character 65. The replace calls below need it
    // as an existing font.
    font = Number(self, "font_add_sprite", {R(kSprData), R(65), R(1), R(1)});
    const auto note = [&](const Outcome& o) {
      // Only the part of the report from "Trying" on is kept, so any prefix the reporter adds does
      // not affect the comparisons.
      const size_t at = o.report.find("Trying");
      seen.push_back(o.result + " " + (at == std::string::npos ? "no report" : o.report.substr(at)));
    };
    note(Outcome_Of(self, "font_add_sprite", {R(99), R(65), R(1), R(1)}));
    note(Outcome_Of(self, "font_add_sprite_ext", {R(99), S("AB"), R(1), R(1)}));
    note(Outcome_Of(self, "font_replace_sprite", {R(99), R(kSprData), R(65), R(1), R(1)}));
    // The font exists but sprite 99 does not, so the sprite check is what fails.
    note(Outcome_Of(self, "font_replace_sprite_ext", {R(font), R(99), S("A"), R(1), R(1)}));
    // With a real font and sprite, the replace succeeds and no report text is recorded.
    seen.push_back(Outcome_Of(self, "font_replace_sprite_ext", {R(font), R(kSprData), S("A"), R(1), R(1)}).result);
  });
  // Confirms the setup font was created, since rows 3 and 4 depend on it.
  EXPECT_GE(font, 0);
  ASSERT_EQ(seen.size(), 5u);
  // Comparisons stop at the first newline, so anything the report adds on later lines is ignored.
  EXPECT_EQ(seen[0].substr(0, seen[0].find('\n')), "-1 Trying to create font from non-existing sprite.");
  EXPECT_EQ(seen[1].substr(0, seen[1].find('\n')), "-1 Trying to create font from non-existing sprite.");
  // A missing font is reported, and the font table's own answer (false outside it) is the result.
  EXPECT_EQ(seen[2].substr(0, seen[2].find('\n')), "0 Trying to replace non-existing font.");
  // The sprite check answers 0 here, while a failed add gave -1 in rows 0 and 1.
  EXPECT_EQ(seen[3].substr(0, seen[3].find('\n')), "0 Trying to replace font from non-existing sprite.");
  EXPECT_EQ(seen[4], "1");
}

// Calls the script at index 0 with growing argument lists. The script's answer encodes how many
// arguments reached it and their sum, so the cap shows in the result.
TEST_F(ResourceBuiltinsGameTest, ScriptExecuteCapsItsArgumentsAndPutsTheCallersCountBack) {
  std::vector<double> results;
  int32_t before = -1, after = -2;
  Run([&](CInstance* self) {
    // Recorded before any call so the caller's argument count can be compared once script_execute
    // has run four times.
    before = CurrentArguments.count;
    results.push_back(Number(self, "script_execute", {R(0)}));
    results.push_back(Number(self, "script_execute", {R(0), R(1), R(2)}));
    // 0.9 becomes script 0, and one argument of 5 gives 1 * 100 + 5 = 105.
    results.push_back(Number(self, "script_execute", {R(0.9), R(5)}));  // the index is truncated
    std::vector<Value> many = {R(0)};
    // Index 0 plus arguments 1 to 19 makes 20 values. Only 1 to 15 reach the script: 15 * 100 +
    // 120.
    for (int i = 1; i <= 19; ++i) many.push_back(R(i));
    results.push_back(Number(self, "script_execute", std::move(many)));
    after = CurrentArguments.count;
  });
  // The script answers its argument count times 100 plus their sum: 20 values pass 15 of them.
  EXPECT_EQ(results, (std::vector<double>{0, 203, 105, 1500 + 120}));
  // script_execute must restore the caller's argument count even after the capped call.
  EXPECT_EQ(after, before);
}

// Shaders come from the renderer; this one knows a single shader.
struct OneShader final : RenderServices {
  // Any name other than "sh_glow" gives -1. That lets the asset test show a shader index reaching
  // asset_get_index but not asset_get_type.
  int Shader_Find(const char* name) override { return std::string(name) == "sh_glow" ? 3 : -1; }
};

// Builds a new timeline and reads its size and last moment after each change. It also checks that
// a second script at the same step replaces the moment rather than adding one.
TEST_F(ResourceBuiltinsGameTest, TimelineMomentsAreAddedReplacedAndCleared) {
  std::vector<double> seen;
  std::vector<int32_t> scripts;
  std::string name;
  Run([&](CInstance* self) {
    // The new timeline's index is kept as a double because every later call passes it back through
    // R(t).
    const double t = Number(self, "timeline_add", {});
    // Each call appends two numbers, the moment count and then the highest moment step, so seen
    // grows in pairs.
    const auto size = [&] {
      seen.push_back(Number(self, "timeline_size", {R(t)}));
      seen.push_back(Number(self, "timeline_max_moment", {R(t)}));
    };
    size();
    Call(self, "timeline_moment_add_script", {R(t), R(5), R(0)});
    Call(self, "timeline_moment_add_script", {R(t), R(2), R(0)});
    // After steps 5, 2 and 5 there are two moments with maximum 5, giving the second pair (2, 5).
    Call(self, "timeline_moment_add_script", {R(t), R(5), R(3)});  // the step has a moment: replaced
    size();
    // Reads the timeline directly, to check which script each moment holds: 0 at step 2 and 3 at
    // step 5 after the replacement.
    const CTimeLine* line = TimeLine_Data(int32_t(t));
    ASSERT_NE(line, nullptr);
    scripts.push_back(line->GetMomentEvent(line->FindMoment(2))->script);
    scripts.push_back(line->GetMomentEvent(line->FindMoment(5))->script);
    // A timeline made by timeline_add gets a generated name, "__newtimeline0" for this first one.
    name = Text(self, "timeline_get_name", {R(t)});
    // Clearing step 5 leaves only step 2, so the pair becomes (1, 2).
    Call(self, "timeline_moment_clear", {R(t), R(5)});
    size();
    // This deprecated call adds no moment: the next pair stays (1, 2), and only a deprecation line
    // appears in the output.
    Call(self, "timeline_moment_add", {R(t), R(9), S("x = 1")});
    size();
    // timeline_clear empties every moment, giving (0, 0), but keeps the timeline, so the delete
    // below answers 1 and then exists answers 0.
    Call(self, "timeline_clear", {R(t)});
    size();
    seen.push_back(Number(self, "timeline_delete", {R(t)}));
    seen.push_back(Number(self, "timeline_exists", {R(t)}));
  });
  EXPECT_EQ(seen, (std::vector<double>{0, 0, 2, 5, 1, 2, 1, 2, 0, 0, 1, 0}));
  EXPECT_EQ(scripts, (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(name, "__newtimeline0");
  EXPECT_NE(Output().find("timeline_moment_add :: deprecated function\n"), std::string::npos);
}

// Looks up names of every kind, plus a constant, an unknown name and a shader, through
// asset_get_index and asset_get_type. Together the results show which kind wins a shared name and
// what counts as an asset.
TEST_F(ResourceBuiltinsGameTest, AssetsAreFoundByNameInTheirOwnOrders) {
  std::map<std::string, std::pair<double, double>> found;  // name -> (index, type)
  Run([&](CInstance* self) {
    for (const char* name : {"both", "oChild", "spr_data", "bg_data", "pth_line", "scr_count", "rm_main", "c_red",
                             "nothing_here"})
      found[name] = {Number(self, "asset_get_index", {S(name)}), Number(self, "asset_get_type", {S(name)})};
    // The current renderer is saved so it can be put back once the shader lookup is done.
    RenderServices* renderer = &RenderService();
    OneShader shader;
    // OneShader lives only in this lambda, so the slot has to be restored before the lambda ends.
    // Otherwise it would still point at a destroyed object.
    RenderServiceSlot().Set(&shader);
    found["sh_glow"] = {Number(self, "asset_get_index", {S("sh_glow")}), Number(self, "asset_get_type", {S("sh_glow")})};
    RenderServiceSlot().Set(renderer);
  });
  // Type numbers as traced here: oChild gives 0, spr_data 1, rm_main 3, bg_data 4, pth_line 5,
  // scr_count 6. Names outside these kinds give -1.
  const std::map<std::string, std::pair<double, double>> want = {
      {"both", {kSprBoth, 1}},   // a sprite and a room: the sprite, for both lookups
      {"oChild", {1, 0}},        {"spr_data", {kSprData, 1}}, {"bg_data", {kBgData, 4}},
      {"pth_line", {0, 5}},      {"scr_count", {0, 6}},       {"rm_main", {0, 3}},
      {"c_red", {255, -1}},      // constants are no asset kind
      {"nothing_here", {-1, -1}}, {"sh_glow", {3, -1}},  // nor are shaders
  };
  EXPECT_EQ(found, want);
}

// Changes object parents through object_set_parent and records both the report of each change and
// the ancestry answers. This shows which changes are refused and what a refused change leaves in
// place.
TEST_F(ResourceBuiltinsGameTest, ParentChangesRefuseCyclesAndMissingParents) {
  enum { kController = 0, kChild = 1, kParent = 2 };
  std::vector<std::string> reports;
  std::vector<double> ancestry;
  const CObject* child = nullptr;
  Run([&](CInstance* self) {
    const auto step = [&](const char* name, std::vector<Value> args) { reports.push_back(Outcome_Of(self, name, std::move(args)).report); };
    // The child starts as a descendant of the parent, so the first answer is 1. The next call
    // shows an object is not its own ancestor.
    ancestry.push_back(Number(self, "object_is_ancestor", {R(kChild), R(kParent)}));
    ancestry.push_back(Number(self, "object_is_ancestor", {R(kParent), R(kParent)}));
    // Making the child its own parent raises no report (reports[0] is empty).
    step("object_set_parent", {R(kChild), R(kChild)});
    // The parent already has the child below it, so this would form a loop and is reported.
    step("object_set_parent", {R(kParent), R(kChild)});
    // No object 42 exists, so the change is reported as a missing parent.
    step("object_set_parent", {R(kChild), R(42)});
    // Reads -1, so neither refused change gave the parent a parent.
    ancestry.push_back(Number(self, "object_get_parent", {R(kParent)}));
    // The controller becomes the parent's parent: the child now descends from both.
    step("object_set_parent", {R(kParent), R(kController)});
    ancestry.push_back(Number(self, "object_is_ancestor", {R(kChild), R(kController)}));
    // The controller is now above the child, so making the child its parent would close a loop,
    // and it is refused.
    step("object_set_parent", {R(kController), R(kChild)});
    // A parent of -1 removes the child's parent without a report, and the next two reads show -1
    // and no ancestry.
    step("object_set_parent", {R(kChild), R(-1)});
    ancestry.push_back(Number(self, "object_get_parent", {R(kChild)}));
    ancestry.push_back(Number(self, "object_is_ancestor", {R(kChild), R(kParent)}));
    // Object_Lookup is read inside Run so the record's parent pointer can be checked after the
    // game stops.
    child = Object_Lookup(kChild);
  });
  // In order: 1 and 0 at the start, -1 after the refusals, 1 through the controller, then -1 and 0
  // once the parent is cleared.
  EXPECT_EQ(ancestry, (std::vector<double>{1, 0, -1, 1, -1, 0}));
  ASSERT_EQ(reports.size(), 6u);
  EXPECT_EQ(reports[0], "");
  EXPECT_NE(reports[1].find("Creating a cycle in the parent relation."), std::string::npos) << reports[1];
  EXPECT_NE(reports[2].find("Setting a non-existing parent."), std::string::npos) << reports[2];
  EXPECT_EQ(reports[3], "");
  EXPECT_NE(reports[4].find("Creating a cycle in the parent relation."), std::string::npos) << reports[4];
  EXPECT_EQ(reports[5], "");
  ASSERT_NE(child, nullptr);
  // Besides object_get_parent's -1, the object's own parent pointer has to be null.
  EXPECT_EQ(child->parent, nullptr) << "clearing the parent clears its record too";
}

// Changes room 1 through the room built-ins and reads the room resource afterwards. It covers one
// background slot, views, caption, colour and tile definitions, and shows that slots the calls
// reject leave no trace.
TEST_F(ResourceBuiltinsGameTest, RoomRowsChangeTheRoomResourceAndIgnoreBadSlots) {
  const CRoom* room = nullptr;
  double tileId = -1;
  Run([&](CInstance* self) {
    // Uses slot 8, one of the bad slots in the test's name; only slot 3 is read afterwards.
    Call(self, "room_set_background", {R(1), R(8), R(1), R(0), R(kBgData), R(1), R(2), R(1), R(1), R(0), R(0), R(1)});
    // The checks read argument 2 as visible, 3 as foreground, 4 as the background, 5 as x, 7 as
    // horizontal tiling, 10 as vspeed and 11 as alpha; xscale is not passed and stays 1.
    Call(self, "room_set_background", {R(1), R(3), R(1), R(1), R(kBgData), R(5), R(6), R(0), R(1), R(2), R(3), R(0.5)});
    // View index -1 followed by 14 values makes the registered 16 arguments. The loop below proves
    // that no view took object 7.
    std::vector<Value> view = {R(1), R(-1)};
    for (int i = 0; i < 14; ++i) view.push_back(R(7));
    Call(self, "room_set_view", std::move(view));
    Call(self, "room_set_caption", {R(1), S("Second")});
    // The last argument 0 turns the colour fill off, so showColour reads false while the colour is
    // still stored.
    Call(self, "room_set_background_colour", {R(1), R(0x123456), R(0)});
    // Clearing first means the three tiles added below are the only definitions, so they sit at
    // positions 0 to 2.
    Call(self, "room_tile_clear", {R(1)});
    // The id this returns must match the first definition's id.
    tileId = Number(self, "room_tile_add", {R(1), R(kBgData), R(0), R(0), R(4), R(4), R(8), R(9), R(10)});
    // Alpha 1.5 is clamped to 1, so the colour stays 0xFFFFFFFF; the scale 2 lands in xscale.
    Call(self, "room_tile_add_ext", {R(1), R(kBgData), R(0), R(0), R(4), R(4), R(8), R(9), R(10), R(2), R(3), R(1.5)});
    // Alpha 0.5 puts 127 in the colour's top byte; the product 127.5 is not rounded up.
    Call(self, "room_tile_add_ext", {R(1), R(kBgData), R(0), R(0), R(4), R(4), R(8), R(9), R(10), R(1), R(1), R(0.5)});
    room = Room_Data(1);
  });
  ASSERT_NE(room, nullptr);
  // Slot 3 holds only the second room_set_background call's values.
  const RoomBackground& slot = room->backgrounds[3];
  EXPECT_TRUE(slot.visible && slot.foreground);
  EXPECT_EQ(slot.index, kBgData);
  EXPECT_EQ(slot.x, 5);
  EXPECT_FALSE(slot.tileHorizontally);
  EXPECT_EQ(slot.vspeed, 3);
  EXPECT_EQ(slot.alpha, 0.5f);
  EXPECT_EQ(slot.xscale, 1);
  // Every view is checked, since index -1 picks no view.
  for (const RoomView& v : room->views) EXPECT_NE(v.object, 7) << "view -1 changes nothing";
  EXPECT_EQ(room->caption.value_or(""), "Second");
  EXPECT_EQ(room->colour, 0x123456);
  EXPECT_FALSE(room->showColour);
  ASSERT_TRUE(room->tileDefinitions.has_value());
  ASSERT_EQ(room->tileDefinitions->size(), 3u);
  EXPECT_EQ((*room->tileDefinitions)[0].id, int32_t(tileId));
  EXPECT_EQ((*room->tileDefinitions)[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ((*room->tileDefinitions)[1].colour, 0xFFFFFFFFu) << "alpha 1.5 is taken as 1";
  EXPECT_EQ((*room->tileDefinitions)[1].xscale, 2);
  EXPECT_EQ((*room->tileDefinitions)[2].colour >> 24, 127u);
}

// Changes sprite kSprData while the calling instance shows it, and checks that each kind of change
// sets the instance's bbox_dirty. A change to a different sprite must leave the flag alone.
TEST_F(ResourceBuiltinsGameTest, SpriteChangesMarkTheInstancesThatShowTheSprite) {
  std::vector<bool> dirty;
  std::vector<double> boxes;
  Run([&](CInstance* self) {
    // The instance now shows kSprData, so changes to that sprite should mark it.
    self->sprite_index = kSprData;
    for (const char* change : {"sprite_set_bbox", "sprite_set_offset", "sprite_set_bbox_mode", "sprite_set_precise"}) {
      // Cleared before each change so the flag recorded afterwards reflects that call alone.
      self->bbox_dirty = false;
      if (std::string(change) == "sprite_set_bbox")
        Call(self, change, {R(kSprData), R(1), R(1), R(2), R(2)});  // mode 0: the box stays
      else if (std::string(change) == "sprite_set_offset")
        Call(self, change, {R(kSprData), R(3), R(4)});
      else
        Call(self, change, {R(kSprData), R(change == std::string("sprite_set_bbox_mode") ? 3 : 0)});
      dirty.push_back(self->bbox_dirty);
    }
    // This control call changes kSprBoth, a sprite the instance does not show, so the flag must
    // stay false.
    self->bbox_dirty = false;
    Call(self, "sprite_set_offset", {R(kSprBoth), R(1), R(1)});
    dirty.push_back(self->bbox_dirty);
    // The left edge reads 0 although sprite_set_bbox asked for 1, since mode 0 kept the box. The x
    // offset reads 3 from sprite_set_offset.
    boxes.push_back(Number(self, "sprite_get_bbox_left", {R(kSprData)}));
    boxes.push_back(Number(self, "sprite_get_bbox_mode", {R(kSprData)}));
    boxes.push_back(Number(self, "sprite_get_xoffset", {R(kSprData)}));
    boxes.push_back(Number(self, "sprite_get_precise", {R(kSprData)}));
  });
  // Four changes to the shown sprite mark the instance; the last entry, for kSprBoth, does not.
  EXPECT_EQ(dirty, (std::vector<bool>{true, true, true, true, false}));
  // bbox_mode and precise both read 0 after the sequence above, even though the mode was set to 3
  // along the way.
  EXPECT_EQ(boxes, (std::vector<double>{0, 0, 3, 0}));
}

}  // namespace
}  // namespace resource_game

namespace resource_game {
namespace {

// An array value of one row (or of two rows when twoRows is set) holding the values in order.
Value ArrayOf(std::vector<Value> items, bool twoRows = false) {
  // Starts from undefined and becomes an array through the first element set, so an empty item
  // list returns undefined.
  Value array = Value::MakeUndefined();
  for (size_t i = 0; i < items.size(); ++i) {
    Value_SetArrayElement(&array, &items[i], int32_t(i));
    // Items needing release are freed right after being set into the array, so the caller's list
    // holds nothing to release afterwards.
    if (items[i].NeedsRelease()) Value_Free(&items[i]);
  }
  if (twoRows) {
    Value extra = R(kSprData);
    // An element at index kArrayRowStride lies in the second row, which makes the array
    // two-dimensional for the prefetch check.
    Value_SetArrayElement(&array, &extra, kArrayRowStride);
  }
  return array;
}

// Feeds sprite_prefetch_multi and background_prefetch_multi a non-array, a two-row array and
// arrays with bad entries. It checks each result and which messages reach the output.
TEST_F(ResourceBuiltinsGameTest, PrefetchMultiChecksItsArrayAndStopsAtAVectorSprite) {
  std::vector<double> results;
  Run([&](CInstance* self) {
    // A bare sprite index is not an array, so the call gives -1 and prints the "should be array"
    // line.
    results.push_back(Number(self, "sprite_prefetch_multi", {R(kSprData)}));
    // A two-row array is refused as invalid, also giving -1.
    results.push_back(Number(self, "sprite_prefetch_multi", {ArrayOf({R(kSprData)}, true)}));
    results.push_back(
        Number(self, "sprite_prefetch_multi", {ArrayOf({R(kSprData), S("x"), R(99), R(kSprVector), R(77)})}));
    // Two existing, non-vector sprites give 0.
    results.push_back(Number(self, "sprite_prefetch_multi", {ArrayOf({R(kSprData), R(kSprBoth)})}));
    // The missing background 42 is printed, but the result is still 0.
    results.push_back(Number(self, "background_prefetch_multi", {ArrayOf({R(kBgData), R(42)})}));
    // A string is not an array, so this gives -1 and prints the same "array of sprite indices"
    // wording as the sprite version.
    results.push_back(Number(self, "background_prefetch_multi", {S("bg")}));
  });
  EXPECT_EQ(results, (std::vector<double>{-1, -1, -1, 0, 0, -1}));
  const std::string out = Output();
  for (const char* line : {"sprite_prefetch_multi: parameter should be array of sprite indices\n",
                           "sprite_prefetch_multi: array parameter invalid\n",
                           "sprite_prefetch_multi: array entry 1 has wrong type\n",
                           "sprite_prefetch_multi: Sprite id 99 not found\n",
                           "sprite_prefetch_multi: not supported for vector sprites (sprite id 1)\n",
                           "background_prefetch_multi: Background id 42 not found\n",
                           "background_prefetch_multi: parameter should be array of sprite indices\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  // Absence of any line for 77 shows the loop stopped at the vector sprite rather than skipping
  // it.
  EXPECT_EQ(out.find("Sprite id 77 not found"), std::string::npos) << "the vector sprite ended the call";
}

}  // namespace
}  // namespace resource_game
