// The stranger dialog over the test map: opened by the mission interface over a frozen screen, its
// answers placed right to left (four, or the merchant's five built from his offers), the answer
// under the pointer lit, a click on one leaving its outcome and closing the window (the room gets
// back the speed it had), Escape closing it with no outcome, and the result message that any click
// closes. Seen working on the test map and on the bar: raiders fight the squad, and raiders paid
// through the dialog fight zombies beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/memory_manager.h"
#include "engine/data/ds_grid.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/render/surfaces.h"
#include "engine/render/textures.h"
#include "engine/resources/sprite.h"
#include "engine/world/room.h"
#include "tests/game/draw_log.h"
#include "tests/game/survivor_test_support.h"

namespace stranger_dialog_test {

namespace {

using namespace survivor_test;
using game_test::DrawCall;
using game_test::DrawLog;

CInstance* Window(GameHarness& h) {
  const std::vector<CInstance*> all = h.Instances(res::obj_window_encounters);
  return all.size() == 1 ? all[0] : nullptr;
}

// Opens a dialog of a kind as the mission interface does: the world frozen, the screen kept.
CInstance* Open(GameHarness& h, double kind) {
  CInstance* ui = Interface(h);
  h.OnGameThread([&] { ui->SetAlarm(1, 1); });
  // The interface draws the kind at random: the window's answers are built again for the kind
  // the test wants.
  h.Step();
  CInstance* w = Window(h);
  if (!w) return nullptr;
  h.Call(res::destroy_objects, {res::obj_window_encounters_option});
  h.Step();
  h.SetVar(w, var::type, kind);
  Builtin(h, "event_user", {0}, w);
  return w;
}

std::vector<CInstance*> Options(GameHarness& h) { return h.Instances(res::obj_window_encounters_option); }

double RoomSpeed(GameHarness& h) {
  double speed = 0;
  h.OnGameThread([&] {
    Value v = Value::MakeUndefined();
    Variable_GetValue(nullptr, Variable_FindBuiltin("room_speed"), kArrayWholeValue, &v);
    speed = v.real;
  });
  return speed;
}

// The pointer over a room point.
void PointAt(GameHarness& h, double x, double y) {
  h.MoveMouse(0, 0);
  h.Step();
  const auto origin = game_test::Mouse(h);
  h.MoveMouse(int(x - origin.first), int(y - origin.second));
  h.Step();
}

TEST(StrangerDialogTest, AnswersStandRightToLeftAndTheMerchantsAreHisOffers) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    SetResource(h, 0, 80);
    for (int r = 1; r < 6; ++r) SetResource(h, r, 0);
    for (const double kind : {0.0, 3.0, 4.0}) {
      SCOPED_TRACE(kind);
      CInstance* w = Open(h, kind);
      ASSERT_NE(w, nullptr);
      const std::vector<CInstance*> options = Options(h);
      const size_t n = kind == 4 ? 5 : 4;
      ASSERT_EQ(options.size(), n);
      EXPECT_EQ(Real(h.Var(w, var::font)), 13) << "the answers' lines";
      for (CInstance* o : options) {
        EXPECT_EQ(Real(h.Var(o, var::font)), 15) << "the letters";
        const double t = Real(h.Var(o, var::type));
        EXPECT_EQ(o->x, w->x + 119 * (t + 4 - double(n))) << "answer " << t;
        EXPECT_EQ(o->y, w->y + 190);
        EXPECT_EQ(Real(h.Var(o, var::parent_type)), kind);
      }
      const GameValue captions = h.Var(w, var::captions);
      if (kind == 0) {
        EXPECT_EQ(Text(Element(captions, 0)), "a man comming your way, what will you do?");
        EXPECT_EQ(Text(Element(captions, 3)), "C. ask him to help you");
      } else if (kind == 3) {
        EXPECT_EQ(Text(Element(captions, 0)), "You encounter some raides. What will you do?");
        EXPECT_EQ(Text(Element(captions, 3)), "C. try to negociate");
      } else {
        const GameValue offers = h.Global(var::merchant_offer);
        for (int r = 0; r < 3; ++r) {
          const std::string names[] = {"BULLET", "SHELL", "ROCKET", "ANTIBIOTICS", "WOOD", "COMPONENTS"};
          const std::string expected = std::string(1, char('A' + r)) + ". change: " +
                                       names[int(Real(Element(offers, r, 0)))] + " x" +
                                       std::to_string(int(Real(Element(offers, r, 2)))) + " to " +
                                       names[int(Real(Element(offers, r, 1)))] + " x" +
                                       std::to_string(int(Real(Element(offers, r, 3))));
          EXPECT_EQ(Text(Element(captions, r + 1)), expected);
        }
        EXPECT_EQ(Text(Element(captions, 4)), "D. attack him");
        EXPECT_EQ(Text(Element(captions, 5)), "E. ignore him");
      }
      h.Key(27);
      h.Step();
      EXPECT_EQ(Window(h), nullptr);
      EXPECT_TRUE(Options(h).empty());
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Hovering nothing draws every answer silver; hovering one draws it silver and the rest dark grey.
TEST(StrangerDialogTest, TheAnswerUnderThePointerStandsOut) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* w = Open(h, 2);
    ASSERT_NE(w, nullptr);
    const std::vector<CInstance*> options = Options(h);
    ASSERT_EQ(options.size(), 4u);
    const struct {
      double hover;  // the answer under the pointer, -1 none
    } cases[] = {{-1}, {2}, {0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.hover);
      if (c.hover < 0) {
        PointAt(h, w->x - 500, w->y - 300);
      } else {
        for (CInstance* o : options)
          if (Real(h.Var(o, var::type)) == c.hover) PointAt(h, o->x, o->y);
      }
      DrawLog log;
      h.Step();
      std::vector<DrawCall> lines;
      for (const DrawCall& d : log.Calls("draw_text", w))
        if (d.Text(2).size() > 1 && d.Text(2)[1] == '.') lines.push_back(d);
      ASSERT_EQ(lines.size(), 4u);
      for (const DrawCall& d : lines) {
        const double answer = d.Text(2)[0] - 'A';
        EXPECT_EQ(d.colour, c.hover < 0 || answer == c.hover ? 12632256u : 4210752u) << d.Text(2);
        EXPECT_EQ(d.Number(0), w->x - 358);
      }
      for (CInstance* o : options)
        EXPECT_EQ(Real(h.Var(o, var::mouse_over)), Real(h.Var(o, var::type)) == c.hover ? 1 : 0);
      // The kind's portrait and the yellow title, whatever is hovered.
      int portraits = 0, titles = 0;
      for (const DrawCall& d : log.Calls("draw_sprite", w))
        if (d.Number(0) == res::spr_window_encounters_icons) {
          ++portraits;
          EXPECT_EQ(d.Number(1), 2);
          EXPECT_EQ(d.Number(2), w->x);
          EXPECT_EQ(d.Number(3), w->y - 51);
        }
      for (const DrawCall& d : log.Calls("draw_text", w))
        if (d.Text(2) == "Rescue") {
          ++titles;
          EXPECT_EQ(d.colour, 65535u);
          EXPECT_EQ(d.Number(1), w->y - 201);
        }
      EXPECT_EQ(portraits, 1);
      EXPECT_EQ(titles, 1);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A click on an answer: "Selected: " and its letter, the outcome left for five steps later, the
// window and its answers gone and the room at the speed it had before. A click elsewhere does
// nothing in a dialog; Escape leaves no outcome.
TEST(StrangerDialogTest, AClickChoosesEscapeDoesNot) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    for (const double answer : {1.0, 3.0}) {
      SCOPED_TRACE(answer);
      h.OnGameThread([&] {
        Value v = Value::MakeReal(45);
        Variable_SetValue(nullptr, Variable_FindBuiltin("room_speed"), kArrayWholeValue, &v);
      });
      CInstance* w = Open(h, 3);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(RoomSpeed(h), 60) << "while the window is up";
      EXPECT_EQ(Real(h.Global(var::interface)), 1);
      // Outside every answer nothing happens.
      PointAt(h, w->x - 500, w->y - 300);
      h.Click();
      h.Step();
      ASSERT_EQ(Window(h), w);
      for (CInstance* o : Options(h))
        if (Real(h.Var(o, var::type)) == answer) PointAt(h, o->x, o->y);
      const size_t mark = h.Console().size();
      h.Click();
      h.Step();
      EXPECT_EQ(Window(h), nullptr);
      EXPECT_TRUE(Options(h).empty());
      EXPECT_EQ(Real(h.Global(var::interface)), 0);
      EXPECT_NE(ConsoleSince(h, mark).find(std::string("Selected: ") + char('A' + int(answer))), std::string::npos);
      const std::vector<CInstance*> actions = h.Instances(res::obj_encounters_action);
      ASSERT_EQ(actions.size(), 1u);
      EXPECT_EQ(Real(h.Var(actions[0], var::parent_type)), 3);
      EXPECT_EQ(Real(h.Var(actions[0], var::type)), answer);
      EXPECT_EQ(RoomSpeed(h), 45) << "the speed the window found";
      Clear(h, res::obj_encounters_action);
      h.Step();
    }
    // Escape: no outcome.
    CInstance* w = Open(h, 0);
    ASSERT_NE(w, nullptr);
    h.Key(27);
    h.Step();
    EXPECT_EQ(Window(h), nullptr);
    EXPECT_TRUE(h.Instances(res::obj_encounters_action).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The result message: its text and title; any click closes it.
TEST(StrangerDialogTest, TheResultMessageClosesOnAnyClick) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    h.Call(res::show_encounters_message, {Str("The encounter was out")});
    h.Step(5);
    CInstance* w = Window(h);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Real(h.Var(w, var::state)), 1);
    EXPECT_TRUE(Options(h).empty());
    {
      DrawLog log;
      h.Step();
      const std::vector<DrawCall> texts = log.Calls("draw_text_ext", w);
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].Text(2), "The encounter was out");
      EXPECT_EQ(texts[0].Number(4), 700);
      bool title = false;
      for (const DrawCall& d : log.Calls("draw_text", w)) title = title || d.Text(2) == "Result";
      EXPECT_TRUE(title);
    }
    h.Click(10, 10);
    h.Step();
    EXPECT_EQ(Window(h), nullptr);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The colour write masks and the sprites the dialog window draws, in order, while it lives: "write
// RGBA" with 1 or 0 per channel, "sprite N"; the calls go through to the game as usual.
class WindowCalls {
 public:
  WindowCalls(GameHarness& h, int32_t window) : h_(h) {
    calls().clear();
    id() = window;
    h_.OnGameThread([] {
      Hook("draw_set_colour_write_enable", &WriteOriginal(), &Write);
      Hook("draw_sprite", &SpriteOriginal(), &Sprite);
    });
  }
  ~WindowCalls() {
    h_.OnGameThread([] {
      if (WriteOriginal()) Function_Replace("draw_set_colour_write_enable", WriteOriginal());
      if (SpriteOriginal()) Function_Replace("draw_sprite", SpriteOriginal());
      WriteOriginal() = SpriteOriginal() = nullptr;
    });
  }
  WindowCalls(const WindowCalls&) = delete;
  WindowCalls& operator=(const WindowCalls&) = delete;
  static std::vector<std::string>& calls() {
    static std::vector<std::string> made;
    return made;
  }

 private:
  static void Hook(const char* name, BuiltinHandler* original, BuiltinHandler recorder) {
    int32_t index = -1;
    if (!Function_Find(name, &index)) return;
    const BuiltinFunction* entry = nullptr;
    int32_t count = 0, flag = 0;
    Function_GetInfo(index, &entry, original, &count, &flag);
    Function_Replace(name, recorder);
  }
  static int32_t& id() {
    static int32_t window = -4;
    return window;
  }
  static BuiltinHandler& WriteOriginal() {
    static BuiltinHandler handler = nullptr;
    return handler;
  }
  static BuiltinHandler& SpriteOriginal() {
    static BuiltinHandler handler = nullptr;
    return handler;
  }
  static void Write(Value& result, CInstance* self, CInstance* other, int argc, Value* args) {
    if (self && self->id == id()) {
      std::string mask = "write ";
      for (int i = 0; i < argc; ++i) mask += Value_ToReal(&args[i]) > 0.5 ? '1' : '0';
      calls().push_back(mask);
    }
    WriteOriginal()(result, self, other, argc, args);
  }
  static void Sprite(Value& result, CInstance* self, CInstance* other, int argc, Value* args) {
    if (self && self->id == id() && argc > 0) calls().push_back("sprite " + std::to_string(int(Value_ToReal(&args[0]))));
    SpriteOriginal()(result, self, other, argc, args);
  }
  GameHarness& h_;
};

// The frozen screen is kept as a sprite of the surface's own size, though the room is taller; it
// is drawn with colour writes only, and every channel is writable again after it.
TEST(StrangerDialogTest, TheFrozenScreenIsCutAtTheSurfacesSize) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* w = Open(h, 1);
    ASSERT_NE(w, nullptr);
    h.Step();
    const GameValue sur = h.Var(w, var::sur), spr = h.Var(w, var::spr);
    ASSERT_NE(Real(spr), -1);
    EXPECT_EQ(Real(Builtin(h, "sprite_get_width", {spr})), Real(Builtin(h, "surface_get_width", {sur})));
    EXPECT_EQ(Real(Builtin(h, "sprite_get_height", {spr})), Real(Builtin(h, "surface_get_height", {sur})));
    EXPECT_LT(Real(Builtin(h, "sprite_get_height", {spr})), 750) << "the room is 750 high";
    std::vector<std::string> calls;
    {
      WindowCalls record(h, w->id);
      h.Step();
      calls = WindowCalls::calls();
    }
    const auto frozen = std::find(calls.begin(), calls.end(), "sprite " + std::to_string(int(Real(spr))));
    ASSERT_NE(frozen, calls.end());
    ASSERT_NE(frozen, calls.begin());
    ASSERT_NE(frozen + 1, calls.end());
    EXPECT_EQ(*(frozen - 1), "write 1110");
    EXPECT_EQ(*(frozen + 1), "write 1111");
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// What the game holds that a window could leave behind: instances (awake or asleep), surfaces,
// live sprites, textures (and those made on the device), data structures and the engine's blocks.
struct Holdings {
  int32_t instances = 0, asleep = 0, surfaces = 0, sprites = 0, textures = 0, deviceTextures = 0, grids = 0,
          lists = 0, maps = 0, blocks = 0;
  bool operator==(const Holdings&) const = default;
};

template <class Table>
int32_t Live(const Table& table) {
  int32_t n = 0;
  for (int32_t id = 0; id < table.Count(); ++id) n += table.Get(id) ? 1 : 0;
  return n;
}

Holdings Held(GameHarness& h) {
  Holdings out;
  h.OnGameThread([&] {
    out.instances = Room_GetCurrent()->active.count;
    out.asleep = Room_GetCurrent()->deactivated.count;
    out.surfaces = Surfaces().table.Count();
    for (int32_t id = 0; id < Sprite_Number(); ++id) out.sprites += Sprite_Exists(id) ? 1 : 0;
    for (GRTexture* t = Textures().list; t; t = t->next) {
      ++out.textures;
      out.deviceTextures += t->texture ? 1 : 0;
    }
    out.grids = Live(DsGridTable());
    out.lists = Live(DsListTable());
    out.maps = Live(DsMapTable());
    out.blocks = MemoryManager::BlockCount();
  });
  return out;
}

std::ostream& operator<<(std::ostream& o, const Holdings& k) {
  return o << k.instances << " instances (" << k.asleep << " asleep), " << k.surfaces << " surfaces, " << k.sprites
           << " sprites, " << k.textures << " textures (" << k.deviceTextures << " on the device), " << k.grids
           << " grids, " << k.lists << " lists, " << k.maps << " maps, " << k.blocks << " blocks";
}

constexpr int kOtherEvents = 7;

// A dialog opened by the mission interface and sent away with Escape, over and over: after the
// first (which makes what the game keeps for every later one: the merchant's offers, room in the
// freeze's list) each leaves the game holding what it held before it. Its photograph of the
// screen (a surface and the sprite cut from it), its answers and the freeze's sleepers go with it.
TEST(StrangerDialogTest, OpenedAndClosedOverAndOverItLeavesNothingBehind) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* ui = Interface(h);
    const auto windows = [&] { return h.Instances(res::obj_window_encounters).size(); };
    Holdings before;
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(round);
      Builtin(h, "event_perform", {kOtherEvents, 10}, ui);
      ASSERT_TRUE(h.RunUntil([&] { return windows() == 1; }, 3));
      h.Step(2);  // the photograph is kept as a sprite
      CInstance* w = h.Instances(res::obj_window_encounters).at(0);
      ASSERT_NE(Real(h.Var(w, var::spr)), -1);
      if (round > 0) {
        EXPECT_NE(Held(h), before) << "the window holds its own";
      }
      h.Key(27);
      h.Step();
      ASSERT_EQ(windows(), 0u);
      h.Step();
      if (round > 0) {
        EXPECT_EQ(Held(h), before);
      }
      before = Held(h);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Seen working: hostile raiders fight the squad; then, paid through the dialog's "B. pay them to
// join you", two friendly raiders come out and fight zombies beside it.
TEST(StrangerDialogTest, RaidersFightTheSquadAndPaidOnesFightZombies) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    RemoveKillerZones(h);
    Interface(h);
    constexpr double kX = 858, kY = 154;
    SetResource(h, 0, 500);
    CInstance* soldier = h.Create(res::obj_soldier, kX, kY);
    h.SetVar(soldier, var::pure_destroy, 1);
    h.SetVar(soldier, var::hp, 100000);  // it outlives the fight
    h.SetGlobal(var::new_encounter_type, 3);
    for (int i = 0; i < 3; ++i) h.Create(res::obj_soldier_encounter, kX + 132, kY - 44 + 44 * i);
    bool hostileShot = false;
    for (int step = 0; step < 300 && !hostileShot; ++step) {
      h.Step();
      for (CInstance* b : h.Instances(res::obj_bullet)) hostileShot = hostileShot || Real(h.Var(b, var::bullet_parent)) == 1;
    }
    EXPECT_TRUE(hostileShot) << "the raiders shoot at the squad";
    h.Step(60);
    EXPECT_LT(Real(h.Var(soldier, var::hp)), 100000) << "and hit it";
    for (CInstance* r : h.Instances(res::obj_soldier_encounter)) h.SetVar(r, var::to_zombie, 1);
    Clear(h, res::obj_soldier_encounter);
    h.Step();

    // The payment for help, through the dialog.
    for (int r = 0; r < 6; ++r) SetResource(h, r, 500);
    Clear(h, res::obj_enc_spawn_position);
    h.Create(res::obj_enc_spawn_position, kX, kY + 176);
    h.Create(res::obj_enc_spawn_position, kX + 88, kY + 176);
    ASSERT_NE(Open(h, 3), nullptr);
    double bx = 0, by = 0;
    for (CInstance* o : Options(h))
      if (Real(h.Var(o, var::type)) == 1) bx = o->x, by = o->y;
    PointAt(h, bx, by);
    h.Click();
    h.Step(7);
    const std::vector<CInstance*> raiders = h.Instances(res::obj_soldier_encounter);
    ASSERT_EQ(raiders.size(), 2u);
    for (CInstance* r : raiders) EXPECT_EQ(Real(h.Var(r, var::is_friendly)), 1);
    EXPECT_EQ(Resource(h, 0), 100);
    CInstance* zombie = h.Create(res::obj_zombie, kX + 44, kY + 352);
    HoldStill(h, zombie);
    h.SetVar(zombie, var::hp, 5000);
    bool friendlyShot = false;
    for (int step = 0; step < 300 && !friendlyShot; ++step) {
      h.Step();
      for (CInstance* b : h.Instances(res::obj_bullet))
        for (CInstance* r : raiders)
          friendlyShot = friendlyShot || (Real(h.Var(b, var::owner)) == r->id && Real(h.Var(b, var::bullet_parent)) == 0);
    }
    EXPECT_TRUE(friendlyShot) << "the paid raiders shoot at the zombie";
    h.Step(60);
    EXPECT_LT(Real(h.Var(zombie, var::hp)), 5000);
  });
  EXPECT_EQ(code, 0) << game.Console();
}


bool Has(const std::vector<int32_t>& ids, double id) { return std::find(ids.begin(), ids.end(), int32_t(id)) != ids.end(); }
std::vector<int32_t> Ids(GameHarness& h, int object) {
  std::vector<int32_t> ids;
  for (CInstance* i : h.Instances(object)) ids.push_back(i->id);
  return ids;
}

// Opens the mission's encounter as the wave timer does, through the room's own interface, until
// it draws the kind wanted; a window of another kind is closed by Escape, which leaves no outcome.
CInstance* EncounterOfKind(GameHarness& h, double kind) {
  CInstance* ui = Interface(h);  // taken while it is awake: the window puts it to sleep
  for (int attempt = 0; attempt < 40; ++attempt) {
    Builtin(h, "event_user", {0}, ui);
    for (int step = 0; step < 5 && !Window(h); ++step) h.Step();
    CInstance* w = Window(h);
    if (!w) return nullptr;
    if (Real(h.Var(w, var::type)) == kind) return w;
    h.Key(27);
    h.Step(2);
    if (Window(h)) return nullptr;
  }
  return nullptr;
}

// Seen working on the bar, with its own controllers, markers and squad: its three raiders fight
// the squad member who walks up to them; then, the bar's raiders dead, the encounter the interface
// opens is answered "B. pay them to join you", and two friendly raiders come out at the bar's
// markers and fight zombies in the bar beside the squad.
TEST(StrangerDialogTest, OnTheBarItsRaidersFightTheSquadAndPaidOnesFightZombiesBesideIt) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    MakeTextTable(h);
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_bar));
    game_test::MarkHintsSeen(h);
    h.Step(5);
    for (int r = 0; r < 6; ++r) SetResource(h, r, 500);
    const std::vector<int32_t> squad = Ids(h, res::abs_survivor);
    ASSERT_FALSE(squad.empty());
    const std::vector<int32_t> barRaiders = Ids(h, res::obj_soldier_encounter);
    ASSERT_EQ(barRaiders.size(), 3u);
    for (CInstance* r : h.Instances(res::obj_soldier_encounter)) EXPECT_EQ(Real(h.Var(r, var::is_friendly)), 0);

    // A squad member walks, by the player's clicks, to the west raider, and outlives the fight.
    CInstance* walker = h.Instances(res::abs_survivor).back();
    h.SetVar(walker, var::hp, 100000);
    PointAt(h, walker->x, walker->y);
    h.Click();
    h.Step();
    PointAt(h, 286, 462);
    h.Click();
    h.Step();
    EXPECT_EQ(Real(h.Var(walker, var::new_target_x)), 286);
    EXPECT_EQ(Real(h.Var(walker, var::new_target_y)), 462);
    bool raiderShotTheSquad = false, squadHitARaider = false;
    for (int step = 0; step < 600 && !(raiderShotTheSquad && squadHitARaider && Real(h.Var(walker, var::hp)) < 100000); ++step) {
      h.Step();
      for (CInstance* b : h.Instances(res::obj_bullet)) {
        const double owner = Real(h.Var(b, var::owner));
        if (!Has(barRaiders, owner) || Real(h.Var(b, var::bullet_parent)) != 1) continue;
        for (CInstance* r : h.Instances(res::obj_soldier_encounter))
          if (r->id == int32_t(owner)) raiderShotTheSquad = raiderShotTheSquad || Has(squad, Real(h.Var(r, var::zombie_target)));
      }
      for (CInstance* r : h.Instances(res::obj_soldier_encounter)) squadHitARaider = squadHitARaider || Real(h.Var(r, var::hp)) < 100;
    }
    EXPECT_TRUE(raiderShotTheSquad) << "a raider shoots at the squad member it took for its target";
    EXPECT_LT(Real(h.Var(walker, var::hp)), 100000) << "and hits";
    EXPECT_TRUE(squadHitARaider) << "the squad shoots back";
    // The rest of the fight is cut short: the raiders fall.
    for (CInstance* r : h.Instances(res::obj_soldier_encounter)) h.SetVar(r, var::hp, 0);
    h.Step(2);
    ASSERT_TRUE(h.Instances(res::obj_soldier_encounter).empty());
    EXPECT_GE(h.Instances(res::obj_death_effect).size(), 3u);
    // The squad member walks back; on its way the map's layer of held cells lets the dead go.
    PointAt(h, 374, 462);
    h.Click();
    h.Step(60);
    EXPECT_EQ(walker->x, 374);
    EXPECT_EQ(walker->y, 462);

    // Raiders on the road: paid to join.
    for (int r = 0; r < 6; ++r) SetResource(h, r, 500);
    CInstance* w = EncounterOfKind(h, 3);
    ASSERT_NE(w, nullptr) << "the interface draws the raiders now that no stranger is on the map";
    for (CInstance* o : Options(h))
      if (Real(h.Var(o, var::type)) == 1) PointAt(h, o->x, o->y);
    const size_t mark = h.Console().size();
    h.Click();
    h.Step();
    EXPECT_NE(ConsoleSince(h, mark).find("Selected: B"), std::string::npos);
    EXPECT_EQ(Window(h), nullptr);
    h.Step(6);
    const std::vector<CInstance*> paid = h.Instances(res::obj_soldier_encounter);
    ASSERT_EQ(paid.size(), 2u);
    std::vector<double> kinds;
    for (CInstance* r : paid) {
      EXPECT_EQ(Real(h.Var(r, var::is_friendly)), 1);
      kinds.push_back(Real(h.Var(r, var::tag_number)));
      bool onAMarker = false;
      for (CInstance* m : h.Instances(res::obj_enc_spawn_position)) onAMarker = onAMarker || (m->x == r->x && m->y == r->y);
      EXPECT_TRUE(onAMarker) << r->x << "," << r->y;
    }
    EXPECT_EQ(kinds, (std::vector<double>{3, 2}));
    EXPECT_FALSE(paid[0]->x == paid[1]->x && paid[0]->y == paid[1]->y) << "each at a marker of its own";
    EXPECT_EQ(Resource(h, 0), 100) << "400 bullets, and the rest as far as held";
    EXPECT_EQ(Resource(h, 3), 300);

    // Zombies in the bar, in sight of each marker, held where each paid raider can see one (the
    // first wave breaks in through the windows much later and comes from one side).
    const std::pair<double, double> nearMarker[] = {{286, 418}, {638, 418}, {550, 330}};
    for (const auto& [zx, zy] : nearMarker) {
      CInstance* zombie = h.Create(res::obj_zombie, zx, zy);
      HoldStill(h, zombie);
      h.SetVar(zombie, var::hp, 5000);
    }
    std::vector<int32_t> fired;
    bool onlyZombies = true;
    for (int step = 0; step < 300 && fired.size() < 2; ++step) {
      h.Step();
      const std::vector<int32_t> zombies = Ids(h, res::abs_zombie);
      for (CInstance* r : paid) {
        const double target = Real(h.Var(r, var::zombie_target));
        onlyZombies = onlyZombies && (target == -4 || Has(zombies, target));
      }
      for (CInstance* b : h.Instances(res::obj_bullet)) {
        const double owner = Real(h.Var(b, var::owner));
        if (Real(h.Var(b, var::bullet_parent)) != 0 || Has(fired, owner)) continue;
        for (CInstance* r : paid)
          if (r->id == int32_t(owner) && Has(zombies, Real(h.Var(r, var::zombie_target)))) fired.push_back(r->id);
      }
    }
    EXPECT_TRUE(onlyZombies) << "a paid raider takes zombies only, never the squad";
    EXPECT_EQ(fired.size(), 2u) << "each paid raider shoots at a zombie";
    double hurt = 0;
    for (CInstance* z : h.Instances(res::abs_zombie)) hurt += 5000 - Real(h.Var(z, var::hp));
    EXPECT_GT(hurt, 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace stranger_dialog_test
