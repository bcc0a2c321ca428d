// The survival squad builder in room_team: the places by difficulty, the saved squad cut to them,
// hiring with its limits, removal by a right press, START's file (decoded apart from the runner)
// and its way into the chosen map; the screen as drawn; the back button.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/game/menu_test_support.h"
#include "tests/game/save_files.h"

namespace squad_builder_test {

namespace {

using game_test::Builtin;
using game_test::Decode;
using game_test::DecodedEntries;
using game_test::DrawCall;
using game_test::DrawLog;
using game_test::Saved;
using game_test::SaveFolder;

constexpr uint32_t kRgb = 0xFFFFFF;
constexpr int kBuilderX = 640, kBuilderY = 576, kRowTop = 506;
constexpr int kRight = 2;

double Real(const GameValue& v) { return Value_ToReal(&*v); }

CInstance* Builder(GameHarness& h) {
  const std::vector<CInstance*> found = h.Instances(res::obj_squad_builder);
  return found.empty() ? nullptr : found[0];
}

// The builder's list as it stands.
std::vector<double> List(GameHarness& h) {
  std::vector<double> out;
  CInstance* b = Builder(h);
  if (!b) return out;
  const GameValue list = h.Var(b, var::squad);
  const int n = int(Real(Builtin(h, "ds_list_size", {list})));
  for (int i = 0; i < n; ++i) out.push_back(Real(Builtin(h, "ds_list_find_value", {list, i})));
  return out;
}

// The squad file as the game's store writes it ("size" and the units given); none removes it.
void SaveSquad(GameHarness& h, const std::optional<std::vector<std::pair<std::string, double>>>& keys) {
  std::filesystem::remove(SaveFolder(h) / "survival.ini");
  if (!keys) return;
  h.Call(res::ini_open_secure, {"survival.ini"});
  for (const auto& [key, value] : *keys) h.Call(res::ini_write_real_secure, {"squad", key.c_str(), value});
  h.Call(res::ini_close_secure);
}

std::vector<std::pair<std::string, double>> Squad(const std::vector<double>& codes) {
  std::vector<std::pair<std::string, double>> keys{{"size", double(codes.size())}};
  for (size_t i = 0; i < codes.size(); ++i) keys.push_back({"unit" + std::to_string(i), codes[i]});
  return keys;
}

// Into the screen afresh (through a plain room), at a difficulty.
bool OpenScreen(GameHarness& h, double difficulty) {
  if (!h.GotoRoom(res::rm_gameover)) return false;
  h.SetGlobal(var::difficulty, difficulty);
  return h.GotoRoom(res::room_team) && Builder(h);
}

// A press of a button at a room point (the window may show the room scaled).
// An exact press must land on the very point (the window may skip some room points).
void ClickAt(GameHarness& h, int x, int y, int button = 1, bool exact = false) {
  const std::pair<int, int> reached = h.MoveMouse(x, y);
  if (exact) {
    EXPECT_EQ(reached, std::make_pair(x, y)) << "the window shows this room point";
  }
  h.Click(button);
}

// The centre of place i of the row, for a row of n places.
int PlaceX(int places, int i) { return kBuilderX - 20 * places + 40 * i + 18; }

// A press on the screen: s, m, e hire a soldier, medic or engineer; 0-5 right-press place i;
// r right-presses the first place's bottom right corner (inside), g the point just below it
// (outside), x far from the row.
void Press(GameHarness& h, char press) {
  const int places = int(Real(h.Global(var::empty_places)));
  switch (press) {
    case 's': ClickAt(h, 320, 256); break;
    case 'm': ClickAt(h, 640, 256); break;
    case 'e': ClickAt(h, 960, 256); break;
    case 'r': ClickAt(h, PlaceX(places, 0) + 20, kRowTop + 31, kRight, true); break;
    case 'g': ClickAt(h, PlaceX(places, 0) + 20, kRowTop + 32, kRight, true); break;
    case 'x': ClickAt(h, 100, 600, kRight); break;
    default: ClickAt(h, PlaceX(places, press - '0'), kRowTop + 14, kRight); break;
  }
  h.Step();
}

// Difficulty and the saved squad set the places and the list; hires keep to the places and the
// class limits; a right press removes the first place under the mouse (bounds included); START
// writes "size" then unit0.. (a longer squad's later keys stay), clears the persistent particles and
// enters the chosen map; an empty list saves nothing and stays.
TEST(SquadBuilderTest, DifficultySavedSquadAndPressesMakeTheListAndTheFile) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    using Keys = std::vector<std::pair<std::string, double>>;
    const struct Case {
      const char* name;
      double difficulty;
      std::optional<Keys> saved;
      double places;
      std::vector<double> loaded;
      std::string presses;
      std::vector<double> list;
      bool start;
      DecodedEntries file;  // after START (checked when start)
    } cases[] = {
        {"no file, normal: every hire until the places are full", 2, std::nullopt, 4, {}, "smesms",
         {100, 200, 300, 100}, true,
         {{"[squad]size", {'n', "", 4}}, {"[squad]unit0", {'n', "", 100}}, {"[squad]unit1", {'n', "", 200}},
          {"[squad]unit2", {'n', "", 300}}, {"[squad]unit3", {'n', "", 100}}}},
        {"hard cuts a saved squad of four to two; the file keeps unit2 and unit3", 3, Squad({100, 200, 300, 100}), 2,
         {100, 200}, "s", {100, 200}, true,
         {{"[squad]size", {'n', "", 2}}, {"[squad]unit0", {'n', "", 100}}, {"[squad]unit1", {'n', "", 200}},
          {"[squad]unit2", {'n', "", 300}}, {"[squad]unit3", {'n', "", 100}}}},
        {"easy: a third medic, a fifth soldier and a hire into a full row are refused", 1, std::nullopt, 6, {},
         "mmmssssse", {200, 200, 100, 100, 100, 100}, false, {}},
        {"a right press on the second of three moves the third up", 2, Squad({100, 200, 300}), 4, {100, 200, 300}, "1",
         {100, 300}, false, {}},
        {"right presses on an empty place, below the row and far away change nothing; the corner counts", 2,
         Squad({100, 200}), 4, {100, 200}, "3gxr", {200}, false, {}},
        {"a third engineer is refused", 1, std::nullopt, 6, {}, "eeem", {300, 300, 200}, false, {}},
        {"an unknown class loads and is saved back unchanged; a missing unit is a soldier", 2,
         Keys{{"size", 3}, {"unit0", 700}, {"unit1", 200}}, 4, {700, 200, 100}, "", {700, 200, 100}, true,
         {{"[squad]size", {'n', "", 3}}, {"[squad]unit0", {'n', "", 700}}, {"[squad]unit1", {'n', "", 200}},
          {"[squad]unit2", {'n', "", 100}}}},
        {"a difficulty of 2.7 counts as normal; a file claiming 10^12 entries loads the places' worth", 2.7,
         Keys{{"size", 1e12}, {"unit0", 300}}, 4, {300, 100, 100, 100}, "", {300, 100, 100, 100}, false, {}},
        {"any other difficulty keeps the places as they were", 5, Squad({200}), 4, {200}, "", {200}, false, {}},
        {"START with an empty list saves no squad and stays", 2, std::nullopt, 4, {}, "", {}, true, {}},
    };
    h.SetGlobal(var::selected_map, res::rm_win);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SaveSquad(h, c.saved);
      ASSERT_TRUE(OpenScreen(h, c.difficulty));
      EXPECT_EQ(Real(h.Global(var::empty_places)), c.places);
      EXPECT_EQ(List(h), c.loaded);
      for (char p : c.presses) Press(h, p);
      EXPECT_EQ(List(h), c.list);
      if (!c.start) continue;
      h.Create(res::obj_part_smoke_small, 100, 100);
      ClickAt(h, kBuilderX, kBuilderY);
      h.Step(2);
      if (c.list.empty()) {
        EXPECT_EQ(h.Room(), res::room_team);
        EXPECT_EQ(Decode(Saved(h, "survival.ini")), DecodedEntries{}) << "only the screen's own reading closed it";
        continue;
      }
      EXPECT_EQ(h.Room(), res::rm_win);
      EXPECT_TRUE(h.Instances(res::obj_particles).empty());
      EXPECT_EQ(Decode(Saved(h, "survival.ini")), c.file);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// From the main menu (whose red fog is persistent) through the screen into the test map: the fog
// stays behind and the squad file is the one the map's mission starts from.
TEST(SquadBuilderTest, StartLeavesTheFogBehindOnTheWayIntoTheMap) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_menu));
    ASSERT_FALSE(h.Instances(res::obj_part_red_fog).empty());
    h.SetGlobal(var::selected_map, res::r_map_test);
    h.SetGlobal(var::difficulty, 3);
    ASSERT_TRUE(h.GotoRoom(res::room_team));
    EXPECT_FALSE(h.Instances(res::obj_part_red_fog).empty()) << "the fog came along";
    Press(h, 'm');
    Press(h, 's');
    ClickAt(h, kBuilderX, kBuilderY);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_map_test; }, 3));
    EXPECT_TRUE(h.Instances(res::obj_part_red_fog).empty());
    const DecodedEntries file = Decode(Saved(h, "survival.ini"));
    EXPECT_EQ(file, (DecodedEntries{{"[squad]size", {'n', "", 2}}, {"[squad]unit0", {'n', "", 200}},
                                    {"[squad]unit1", {'n', "", 100}}}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The screen as drawn: START on its button (the lit frame and black text under the mouse), the team
// title and the red hint above, the faces numbered within their class and grey outlines for the free
// places; the hire buttons light under the mouse; the back button stands outside the room.
TEST(SquadBuilderTest, TheScreenShowsTheRowTheTextsAndTheButtons) {
  GameHarness game;  // drawn from the opened menu on
  game.SeedSecureIni("survival.ini", {{"[squad]size", 4.0}, {"[squad]unit0", 100.0}, {"[squad]unit1", 200.0},
                                      {"[squad]unit2", 100.0}, {"[squad]unit3", 900.0}});
  const int code = game.Run([](GameHarness& h) {
    // The way a player comes: through the main menu (its fog cleared away).
    ASSERT_TRUE(game_test::OpenMenu(h));
    h.DrawFramesFromNow();
    h.SetGlobal(var::difficulty, 1);  // six places: the row starts at x 520
    ASSERT_TRUE(h.GotoRoom(res::room_team));
    h.Call(res::destroy_objects, {res::obj_particles});
    h.MoveMouse(1200, 650);
    h.Step();
    {
      DrawLog log;
      h.Step();
      CInstance* b = Builder(h);
      ASSERT_NE(b, nullptr);
      std::vector<std::vector<double>> sprites;
      for (const DrawCall& c : log.Calls("draw_sprite", b))
        sprites.push_back({c.Number(0), c.Number(1), c.Number(2), c.Number(3)});
      EXPECT_EQ(sprites, (std::vector<std::vector<double>>{
                             {double(res::spr_squad_start), 0, 640, 576},
                             {double(res::spr_squad_team_title), 0, 640, 456},
                             {double(res::spr_face), 0, 520, 506},
                             {double(res::spr_face_med), 0, 560, 506},
                             {double(res::spr_face), 1, 600, 506},
                             {double(res::spr_face), 0, 640, 506}}));  // class 9: frame 0, no count
      const std::vector<DrawCall> texts = log.Calls("draw_text", b);
      ASSERT_EQ(texts.size(), 2u);
      EXPECT_EQ(texts[0].Text(2), "START");
      EXPECT_EQ(texts[0].Number(0), 640);
      EXPECT_EQ(texts[0].Number(1), 576);
      EXPECT_EQ(texts[0].font, res::font_op_16);
      EXPECT_EQ(texts[0].halign, 1);
      EXPECT_EQ(texts[0].valign, 1);
      EXPECT_EQ(texts[0].colour, 16777215u);
      EXPECT_EQ(texts[1].Text(2), "(Right - Click to Remove)");
      EXPECT_EQ(texts[1].Number(1), 484);
      EXPECT_EQ(texts[1].font, res::font_ocr_8);
      EXPECT_EQ(texts[1].colour, 255u);
      const std::vector<DrawCall> outlines = log.Calls("draw_rectangle", b);
      ASSERT_EQ(outlines.size(), 2u);
      for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(outlines[i].Number(0), 680 + 40 * i);
        EXPECT_EQ(outlines[i].Number(1), 506);
        EXPECT_EQ(outlines[i].Number(2), 718 + 40 * i);
        EXPECT_EQ(outlines[i].Number(3), 537);
        EXPECT_EQ(outlines[i].Number(4), 1);
        EXPECT_EQ(outlines[i].colour, 0x808080u);
      }
      EXPECT_EQ(Real(h.Var(b, var::cnt_soldiers)), 2);
      EXPECT_EQ(Real(h.Var(b, var::cnt_medic)), 1);
      EXPECT_EQ(Real(h.Var(b, var::cnt_engineer)), 0);
    }
    // Read back at each face's art note (a point of the face's skin, which tells the frames
    // apart), then the grey outline and the black inside of a free place.
    const auto shown = [&](int left, int top, const res::Probe& p) { return h.Pixel(left + p.x, top + p.y) & kRgb; };
    const auto frame = [](const res::Probe& p, int f) { return game_test::ProbePixel(p, f) & kRgb; };
    EXPECT_EQ(shown(520, kRowTop, res::probe::spr_face), frame(res::probe::spr_face, 0));
    EXPECT_EQ(shown(560, kRowTop, res::probe::spr_face_med), frame(res::probe::spr_face_med, 0));
    EXPECT_EQ(shown(600, kRowTop, res::probe::spr_face), frame(res::probe::spr_face, 1));
    EXPECT_EQ(shown(640, kRowTop, res::probe::spr_face), frame(res::probe::spr_face, 0));
    EXPECT_EQ(h.Pixel(680, kRowTop + 15) & kRgb, 0x808080u);
    EXPECT_EQ(h.Pixel(718, kRowTop + 15) & kRgb, 0x808080u);
    EXPECT_EQ(h.Pixel(699, kRowTop + 15) & kRgb, 0u);
    EXPECT_EQ(shown(640 - 66, 576 - 17, res::probe::spr_squad_start), frame(res::probe::spr_squad_start, 0));
    EXPECT_EQ(shown(640 - 75, 456 - 16, res::probe::spr_squad_team_title), frame(res::probe::spr_squad_team_title, 0));
    EXPECT_EQ(shown(640 - 152, 32 - 17, res::probe::spr_squad_title), frame(res::probe::spr_squad_title, 0));
    EXPECT_EQ(shown(320 - 97, 256 - 162, res::probe::spr_hire_sold), frame(res::probe::spr_hire_sold, 0));
    EXPECT_EQ(shown(960 - 97, 256 - 162, res::probe::spr_hire_eng), frame(res::probe::spr_hire_eng, 0));

    // Under the mouse: START's lit frame with black text, a hire button's lit frame.
    h.MoveMouse(kBuilderX, kBuilderY);
    h.Step();
    {
      DrawLog log;
      h.Step();
      const std::vector<DrawCall> texts = log.Calls("draw_text", Builder(h));
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts[0].colour, 0u);
    }
    EXPECT_EQ(shown(640 - 66, 576 - 17, res::probe::spr_squad_start), frame(res::probe::spr_squad_start, 1));
    h.MoveMouse(640, 256);
    h.Step(2);
    EXPECT_EQ(shown(640 - 97, 256 - 162, res::probe::spr_hire_medic), frame(res::probe::spr_hire_medic, 1));
    EXPECT_EQ(shown(320 - 97, 256 - 162, res::probe::spr_hire_sold), frame(res::probe::spr_hire_sold, 0));
    EXPECT_EQ(shown(640 - 66, 576 - 17, res::probe::spr_squad_start), frame(res::probe::spr_squad_start, 0));

    // The back button stands left of the room, out of sight and reach.
    const std::vector<CInstance*> back = h.Instances(res::obj_button_back);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->x, -240);
    EXPECT_EQ(back[0]->y, 256);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The back button: opaque, lit under the mouse, fading by its step within 0 to 1, and its press
// goes to the main menu without touching the squad file.
TEST(SquadBuilderTest, TheBackButtonLightsFadesAndGoesToTheMenu) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    h.SetGlobal(var::difficulty, 2);
    ASSERT_TRUE(h.GotoRoom(res::room_team));
    CInstance* back = h.Create(res::obj_button_back, 200, 600);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->image_alpha, 1);
    EXPECT_EQ(Real(h.Var(back, var::alpha_step)), 0.1);
    h.MoveMouse(200, 600);
    h.Step(2);
    EXPECT_EQ(back->image_index, 1);
    EXPECT_EQ(back->image_alpha, 1) << "held at 1";
    h.MoveMouse(400, 600);
    h.Step(2);
    EXPECT_EQ(back->image_index, 0);
    h.SetVar(back, var::alpha_step, -0.3);
    h.Step(3);
    EXPECT_NEAR(back->image_alpha, 0.1, 1e-6);
    h.Step();
    EXPECT_EQ(back->image_alpha, 0) << "held at 0";
    h.SetVar(back, var::alpha_step, 0.1);
    h.Step();
    ClickAt(h, 200, 600);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 3));
    EXPECT_EQ(Decode(Saved(h, "survival.ini")), DecodedEntries{}) << "no squad saved";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace squad_builder_test
