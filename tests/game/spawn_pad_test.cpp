// The test map's debug spawn pad: its place and its five buttons, their pictures under the mouse,
// the kind each press queues (none at the cap), the release at free entry points in instance order
// with the cap tested once a step and no hold, its drawing and debug line, and its own list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/game_values.h"
#include "tests/game/zombie_test_support.h"

namespace spawn_pad_test {

namespace {

using namespace zombie_test;
using effects_test::Get;

// The test map with the pad it places.
bool EnterWithPad(GameHarness& h) {
  if (!EnterTestMap(h)) return false;
  game_test::MarkHintsSeen(h);  // the first zombies' hint window would freeze the map
  return h.Instances(res::obj_spawn_buttons_pad).size() == 1;
}

CInstance* Pad(GameHarness& h) {
  const std::vector<CInstance*> pads = h.Instances(res::obj_spawn_buttons_pad);
  return pads.size() == 1 ? pads[0] : nullptr;
}

// The buttons by kind.
std::vector<CInstance*> Buttons(GameHarness& h) {
  std::vector<CInstance*> out(5, nullptr);
  for (CInstance* b : h.Instances(res::obj_spawn_button)) {
    const double type = Real(h.Var(b, var::type));
    if (type >= 0 && type < 5) out[size_t(type)] = b;
  }
  return out;
}

// The pad stands at (503, 156) with its buttons in a row below its middle, each showing its kind's
// picture, highlighted while the mouse is over it.
TEST(SpawnPadTest, ThePadAndItsButtons) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithPad(h));
    CInstance* pad = Pad(h);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->x, 503);
    EXPECT_EQ(pad->y, 156);
    EXPECT_EQ(Get(h, pad, "sprite_index"), res::spr_test_menu_spawning);
    EXPECT_EQ(Get(h, pad, "depth"), 0);
    ASSERT_EQ(h.Instances(res::obj_spawn_button).size(), 5u);
    const std::vector<CInstance*> buttons = Buttons(h);
    const double xs[5] = {204, 289, 374, 459, 544};
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      CInstance* b = buttons[size_t(i)];
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->x, xs[i]);
      EXPECT_EQ(b->y, 142);
      EXPECT_EQ(Get(h, b, "depth"), -10);
      EXPECT_EQ(Get(h, b, "image_speed"), 0);
      EXPECT_EQ(Get(h, b, "image_number"), 10);
      EXPECT_EQ(Real(h.Var(b, var::mouse_over)), 0);
      EXPECT_EQ(Get(h, b, "image_index"), 2 * i);
    }
    const GameValue own = h.Var(pad, var::spawn_list);
    EXPECT_TRUE(ListExists(h, own)) << "made at Room Start";
    EXPECT_NE(Real(own), Real(h.Global(var::spawn_list)));

    // Hovering the armored one shows its highlighted picture; leaving, the plain one.
    h.MoveMouse(374, 142);
    h.Step(2);
    EXPECT_EQ(Real(h.Var(buttons[2], var::mouse_over)), 1);
    EXPECT_EQ(Get(h, buttons[2], "image_index"), 5);
    EXPECT_EQ(Get(h, buttons[1], "image_index"), 2);
    h.MoveMouse(374, 400);
    h.Step(2);
    EXPECT_EQ(Get(h, buttons[2], "image_index"), 4);

    // Room End frees the pad's own list; the queue stays.
    Builtin(h, "event_perform", {7, 5}, pad);
    EXPECT_FALSE(ListExists(h, own));
    EXPECT_TRUE(ListExists(h, h.Global(var::spawn_list)));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A press queues its button's kind (the fast one 141, not the armored one); an unknown kind queues
// the common one; with 26 zombies about a press queues nothing.
TEST(SpawnPadTest, APressQueuesItsKind) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithPad(h));
    RemoveKillerZones(h);
    Clear(h, res::obj_zombie_spawn);  // nothing released while the test looks
    h.Step();
    const std::vector<CInstance*> buttons = Buttons(h);
    ASSERT_NE(buttons[4], nullptr);
    const auto press = [&](CInstance* b) {
      h.MoveMouse(int(b->x), int(b->y));
      h.Step();
      h.Click();
      h.Step();
    };
    press(buttons[1]);
    EXPECT_EQ(Queue(h), std::vector<double>{kRusher});
    for (int i : {0, 2, 3, 4}) press(buttons[size_t(i)]);
    EXPECT_EQ(Queue(h), (std::vector<double>{kRusher, kZombie, kArmor, kFat, kMutation}));
    EXPECT_TRUE(h.Instances(res::abs_zombie).empty()) << "a button makes no zombie itself";
    SetQueue(h, {});
    h.SetVar(buttons[3], var::type, 7);
    press(buttons[3]);
    EXPECT_EQ(Queue(h), std::vector<double>{kZombie});
    h.SetVar(buttons[3], var::type, 3);
    SetQueue(h, {});

    for (int i = 0; i < 25; ++i) HoldStill(h, StandingZombie(h, res::obj_zombie, 700 + 40 * (i % 5), 620 + 20 * (i / 5)));
    press(buttons[0]);
    EXPECT_EQ(Queue(h), std::vector<double>{kZombie}) << "25 alive: queued";
    HoldStill(h, StandingZombie(h, res::obj_zombie, 700, 720));
    press(buttons[0]);
    EXPECT_EQ(Queue(h), std::vector<double>{kZombie}) << "26 alive: ignored";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The pad lets the queue in at the free points in instance order, the first free point taking the
// front entry; what finds no point waits. The cap is tested once a step: 25 alive and three free
// points make 28. Nothing holds the pad: not an open overlay.
TEST(SpawnPadTest, ReleaseInInstanceOrder) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithPad(h));
    RemoveKillerZones(h);
    Clear(h, res::obj_zombie_spawn);
    h.Step();
    const double xs[4] = {1034, 858, 946, 990};
    for (double x : xs) h.Create(res::obj_zombie_spawn, x, 154);
    const auto kindAt = [&](double x) {
      for (CInstance* z : h.Instances(res::abs_zombie))
        if (z->x == x && z->y == 154) return z->object_index;
      return -1;
    };
    const auto clearZombies = [&] {
      Clear(h, res::abs_zombie);
      h.Step();
    };

    SetQueue(h, {kArmor, kFat, kRusher, kMutation, kZombie});
    h.Step();
    EXPECT_EQ(h.Instances(res::abs_zombie).size(), 4u);
    EXPECT_EQ(kindAt(1034), res::obj_zombie_armor);
    EXPECT_EQ(kindAt(858), res::obj_fatboy);
    EXPECT_EQ(kindAt(946), res::obj_rusher);
    EXPECT_EQ(kindAt(990), res::obj_zombie_mutation);
    EXPECT_EQ(Queue(h), std::vector<double>{kZombie});
    for (CInstance* z : h.Instances(res::abs_zombie)) HoldStill(h, z);
    h.Step();
    EXPECT_EQ(Queue(h), std::vector<double>{kZombie}) << "no point free";
    clearZombies();
    EXPECT_EQ(kindAt(1034), res::obj_zombie) << "the first point again";
    clearZombies();

    // A zombie's box on the first point: the next free one takes the front.
    HoldStill(h, StandingZombie(h, res::obj_zombie, 1034, 170));
    SetQueue(h, {kFat});
    h.Step();
    EXPECT_EQ(kindAt(858), res::obj_fatboy);
    clearZombies();

    // The cap once a step.
    for (int i = 0; i < 24; ++i) HoldStill(h, StandingZombie(h, res::obj_zombie, 200 + 40 * (i % 5), 620 + 20 * (i / 5)));
    HoldStill(h, StandingZombie(h, res::obj_zombie, 990, 154));  // three points free
    ASSERT_EQ(h.Instances(res::abs_zombie).size(), 25u);
    SetQueue(h, {kZombie, kZombie, kZombie, kZombie});
    h.Step();
    EXPECT_EQ(h.Instances(res::abs_zombie).size(), 28u);
    EXPECT_EQ(Queue(h), std::vector<double>{kZombie});
    clearZombies();  // the last entry comes in as they go
    ASSERT_EQ(h.Instances(res::abs_zombie).size(), 1u);
    for (int i = 0; i < 25; ++i) HoldStill(h, StandingZombie(h, res::obj_zombie, 200 + 40 * (i % 5), 620 + 20 * (i / 5)));
    SetQueue(h, {kZombie});
    h.Step();
    EXPECT_EQ(h.Instances(res::abs_zombie).size(), 26u) << "26 alive: nothing more";
    EXPECT_EQ(Queue(h), std::vector<double>{kZombie});
    clearZombies();
    EXPECT_TRUE(Queue(h).empty());
    clearZombies();

    // No hold: an overlay's mode set, the pad goes on.
    CInstance* session = h.Instances(res::obj_session_survival)[0];
    h.SetVar(session, var::upgrade_menu, 2);
    SetQueue(h, {kMutation});
    h.Step();
    EXPECT_EQ(kindAt(1034), res::obj_zombie_mutation);
    h.SetVar(session, var::upgrade_menu, 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Draw End draws the pad and each button; with debug on the pad adds the queue's size, white in
// fnt_courier_16b, left-aligned, 100 to the right of and 50 above its middle.
TEST(SpawnPadTest, DrawingAndTheDebugLine) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithPad(h));
    Clear(h, res::obj_zombie_spawn);
    h.Step();
    CInstance* pad = Pad(h);
    ASSERT_NE(pad, nullptr);
    SetQueue(h, {kZombie, kFat, kFat});
    game_test::DrawLog log;
    h.Step();
    std::vector<game_test::DrawCall> selfs = log.Calls("draw_self", pad);
    EXPECT_EQ(selfs.size(), 1u);
    for (CInstance* b : h.Instances(res::obj_spawn_button)) EXPECT_EQ(log.Calls("draw_self", b).size(), 1u);
    EXPECT_TRUE(log.Calls("draw_text", pad).empty());
    h.SetGlobal(var::debug, 1);
    log.Clear();
    h.Step();
    const std::vector<game_test::DrawCall> texts = log.Calls("draw_text", pad);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Text(2), "spawn list: 3");
    EXPECT_EQ(texts[0].Number(0), 603);
    EXPECT_EQ(texts[0].Number(1), 106);
    EXPECT_EQ(texts[0].font, res::fnt_courier_16b);
    EXPECT_EQ(texts[0].halign, 0);
    EXPECT_EQ(texts[0].colour, 0xFFFFFFu);
    EXPECT_EQ(texts[0].alpha, 1);
    h.SetGlobal(var::debug, 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace spawn_pad_test
