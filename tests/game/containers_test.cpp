// Loot containers as the squad loots them: what each kind gives (with the loot roll forced), the
// floating icon and experience for its looter, what an emptied one leaves, the stock bars, and the
// stock and the emptied containers a map keeps when the squad leaves and comes back.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/game/map_objects_test_support.h"

namespace containers_test {

namespace {

using namespace map_objects_test;

constexpr double kX = 902, kY = 154;  // open floor of the test map, beside the looter at (858, 154)

std::array<double, 6> Resources(GameHarness& h) {
  std::array<double, 6> r{};
  for (int i = 0; i < 6; ++i) r[size_t(i)] = Resource(h, i);
  return r;
}

struct Fly {
  double frame, number;
};

std::vector<Fly> Flies(GameHarness& h) {
  std::vector<Fly> flies;
  for (CInstance* f : h.Instances(res::obj_fly)) flies.push_back({Real(h.Var(f, var::type)), Real(h.Var(f, var::points))});
  return flies;
}

TEST(ContainersTest, EachKindGivesItsLootRewardsItsLooterAndEmptiesItsOwnWay) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    Interface(h);
    CInstance* looter = h.Create(res::obj_soldier, 858, 154);
    const struct Case {
      const char* what;
      int object;
      double stock, perUse;  // -1: as the kind's Create left them
      double roll;           // the forced loot roll (-1: none is drawn)
      std::array<double, 6> gained;
      double flyFrame, flyNumber;  // -1: no icon
      double remaining;            // after; -1: nothing stands there any more
      int becomes;                 // the object at the container's id afterwards (-1: gone)
    } cases[] = {
        {"an ammo crate as created empties at once, unrewarded", res::obj_ammo_crate, -1, -1, 0.3, {5, 0, 0, 0, 0, 0}, -1, -1, -1, -1},
        {"the roll at 0.59999: bullets", res::obj_ammo_crate, 10, 5, 0.59999, {5, 0, 0, 0, 0, 0}, 1, 5, 5, res::obj_ammo_crate},
        {"the roll at 0.6: shells", res::obj_ammo_crate, 10, 5, 0.6, {0, 3, 0, 0, 0, 0}, 7, 3, 5, res::obj_ammo_crate},
        {"the roll at 0.95: a rocket", res::obj_ammo_crate, 10, 5, 0.95, {0, 0, 1, 0, 0, 0}, 8, 1, 5, res::obj_ammo_crate},
        {"accessories by the units per use", res::obj_accessory_crate, 10, 2, -1, {0, 0, 0, 0, 0, 2}, 6, 1, 8, res::obj_accessory_crate},
        {"accessories emptied", res::obj_accessory_crate, 2, 2, -1, {0, 0, 0, 0, 0, 2}, -1, -1, -1, -1},
        {"antibiotics", res::obj_medical_crate, 3, 3, -1, {0, 0, 0, 1, 0, 0}, -1, -1, -1, -1},
        {"antibiotics, one unit a use without creation code", res::obj_medical_crate, -1, -1, -1, {0, 0, 0, 1, 0, 0}, -1, -1, -1, -1},
        {"wood", res::obj_wood_crate, 4, 1, -1, {0, 0, 0, 0, 1, 0}, 5, 1, 3, res::obj_wood_crate},
        {"the ambulance's rear", res::obj_car_ambulance_back, 2, 1, -1, {0, 0, 0, 1, 0, 0}, 4, 1, 1, res::obj_car_ambulance_back},
        {"the ambulance's rear emptied", res::obj_car_ambulance_back, 1, 1, -1, {0, 0, 0, 1, 0, 0}, -1, -1, -1,
         res::obj_car_ambulance_back_simple},
        {"the ambulance's cab emptied", res::obj_car_ambulance_head, 3, 3, -1, {0, 0, 0, 0, 0, 3}, -1, -1, -1,
         res::obj_car_ambulance_head_simple},
        {"the trunk as created: rewarded while emptied", res::obj_car_tutorial_back, -1, -1, 0.7, {0, 3, 0, 0, 0, 0}, 7, 3, -1,
         res::obj_car_tutorial_back_simple},
        {"the trunk's roll knows no rocket", res::obj_car_tutorial_back, 10, 5, 0.99, {0, 3, 0, 0, 0, 0}, 7, 3, 5,
         res::obj_car_tutorial_back},
        {"the trunk's bullets", res::obj_car_tutorial_back, 10, 5, 0.2, {5, 0, 0, 0, 0, 0}, 1, 5, 5, res::obj_car_tutorial_back},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      for (int i = 0; i < 6; ++i) SetResource(h, i, 0);
      CInstance* box = h.Create(c.object, kX, kY);
      const double id = box->id;
      if (c.stock >= 0) h.Call(res::mining_set_start_value, {c.stock, c.perUse}, box);
      h.SetVar(box, var::activator, double(looter->id));
      const double experience = Real(h.Var(looter, var::experience));
      {
        ForcedRandom roll(h, c.roll >= 0 ? std::vector<double>{c.roll} : std::vector<double>{});
        UserEvent(h, box, 0);
      }
      EXPECT_EQ(Resources(h), c.gained);
      const std::vector<Fly> flies = Flies(h);
      if (c.flyFrame < 0) {
        EXPECT_TRUE(flies.empty());
        EXPECT_EQ(Real(h.Var(looter, var::experience)), experience);
      } else {
        ASSERT_EQ(flies.size(), 1u);
        EXPECT_EQ(flies[0].frame, c.flyFrame);
        EXPECT_EQ(flies[0].number, c.flyNumber);
        const double fx = Get(h, h.Instances(res::obj_fly)[0], "x"), fy = Get(h, h.Instances(res::obj_fly)[0], "y");
        EXPECT_GE(fx, 858 - 20);
        EXPECT_LE(fx, 858 + 20);
        EXPECT_EQ(fy, 154 - 30);
        EXPECT_EQ(Real(h.Var(looter, var::experience)), experience + 2.5);
      }
      h.Step();
      const bool stands = Exists(h, id);
      EXPECT_EQ(stands, c.becomes >= 0);
      if (stands) {
        CInstance* now = nullptr;
        for (CInstance* i : h.Instances(res::abs_collider))
          if (i->id == id) now = i;
        ASSERT_TRUE(now);
        EXPECT_EQ(Get(h, now, "object_index"), c.becomes);
        if (c.remaining >= 0) {
          EXPECT_EQ(Real(h.Var(now, var::interactions_remaining)), c.remaining);
        } else {
          EXPECT_EQ(Get(h, now, "image_speed"), 0) << "a wreck stands still";
        }
        Builtin(h, "instance_destroy", {}, now);
      }
      Clear(h, res::obj_fly);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ContainersTest, StockRunsOutNeverBelowZeroAndAGoneLooterGetsNothing) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    Interface(h);
    // Seven units five at a time: two interactions, the second leaves 0 and empties it.
    CInstance* wood = h.Create(res::obj_wood_crate, kX, kY);
    h.Call(res::mining_set_start_value, {7, 5}, wood);
    EXPECT_EQ(Real(h.Var(wood, var::interactions_maximum)), 7);
    EXPECT_EQ(Real(h.Var(wood, var::interaction_length)), 110);
    EXPECT_EQ(Real(h.Var(wood, var::auto_repeat)), 1);
    EXPECT_EQ(Real(h.Var(wood, var::activator)), -4);
    EXPECT_EQ(Real(h.Var(wood, var::sprite_rollover_text)), res::spr_wood_text);
    UserEvent(h, wood, 0);
    EXPECT_EQ(Real(h.Var(wood, var::interactions_remaining)), 2);
    EXPECT_TRUE(Flies(h).empty()) << "nobody looted it";
    const double id = wood->id;
    UserEvent(h, wood, 0);
    EXPECT_EQ(Real(h.Var(wood, var::interactions_remaining)), 0);
    h.Step();
    EXPECT_FALSE(Exists(h, id));
    EXPECT_EQ(Resource(h, 4), 2);

    // A looter that died meanwhile: the loot still comes, the stock still drops.
    CInstance* medic = h.Create(res::obj_medic, 858, 154);
    CInstance* crate = h.Create(res::obj_medical_crate, kX, kY);
    h.Call(res::mining_set_start_value, {5, 1}, crate);
    h.SetVar(crate, var::activator, double(medic->id));
    Builtin(h, "instance_destroy", {}, medic);
    h.Step();
    const double antibiotics = Resource(h, 3);
    UserEvent(h, crate, 0);
    EXPECT_EQ(Resource(h, 3), antibiotics + 1);
    EXPECT_EQ(Real(h.Var(crate, var::interactions_remaining)), 4);
    EXPECT_TRUE(Flies(h).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The helicopter's wreck keeps the helicopter's look at its angle, frozen on its first frame.
TEST(ContainersTest, AnEmptiedHelicopterLeavesAFrozenWreckOfItsOwnLook) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    Interface(h);
    CInstance* looter = h.Create(res::obj_engineer, 858, 154);
    SetResource(h, 0, 0);
    CInstance* heli = h.Create(res::obj_car_helicopter, 616, 550);
    EXPECT_EQ(Get(h, heli, "sprite_index"), res::spr_car_tutorial);
    Set(h, heli, "image_angle", 90);
    Set(h, heli, "image_index", 3);
    const double id = heli->id;
    h.SetVar(heli, var::activator, double(looter->id));
    {
      ForcedRandom roll(h, {0.1});
      UserEvent(h, heli, 0);
    }
    EXPECT_EQ(Resource(h, 0), 5);
    EXPECT_EQ(Flies(h).size(), 1u) << "rewarded while emptied";
    h.Step();
    EXPECT_FALSE(Exists(h, id));
    const std::vector<CInstance*> wrecks = h.Instances(res::obj_car_tutorial_back_simple);
    ASSERT_EQ(wrecks.size(), 1u);
    CInstance* w = wrecks[0];
    EXPECT_EQ(Get(h, w, "x"), 616);
    EXPECT_EQ(Get(h, w, "y"), 550);
    EXPECT_EQ(Get(h, w, "image_angle"), 90);
    EXPECT_EQ(Get(h, w, "sprite_index"), res::spr_car_tutorial);
    EXPECT_EQ(Get(h, w, "image_index"), 0);
    EXPECT_EQ(Get(h, w, "image_speed"), 0);
    EXPECT_EQ(Real(h.Var(w, var::ignore)), 0) << "an obstacle";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// In the tutorial the accessory crate stays when emptied (the icon and experience still come), and
// a survivor sent to it drops the order.
TEST(ContainersTest, TheTutorialsAccessoryCrateStaysEmpty) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_tutorial));
    Interface(h);
    CInstance* looter = h.Create(res::obj_soldier, 858, 154);
    CInstance* crate = h.Create(res::obj_accessory_crate, kX, kY);
    h.Call(res::mining_set_start_value, {1, 1}, crate);
    h.SetVar(crate, var::activator, double(looter->id));
    const double experience = Real(h.Var(looter, var::experience));
    UserEvent(h, crate, 0);
    h.Step();
    EXPECT_TRUE(Exists(h, crate->id));
    EXPECT_EQ(Real(h.Var(crate, var::interactions_remaining)), 0);
    EXPECT_EQ(Resource(h, 5), 1);
    EXPECT_EQ(Flies(h).size(), 1u);
    EXPECT_EQ(Real(h.Var(looter, var::experience)), experience + 2.5);
    h.SetVar(looter, var::interaction_target, double(crate->id));
    h.Step();
    EXPECT_EQ(Real(h.Var(looter, var::interaction_target)), -4);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The map's file keeps the stock of every container still standing and the ids of the ones emptied;
// with the file open at the next visit, those are emptied again first (crates go, wrecks are left)
// and the mission controller keeps their ids for the save after.
TEST(ContainersTest, EmptiedContainersAreSavedAndEmptiedAgainOnTheNextVisit) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_nmap_shelter));
    Interface(h);
    h.Call(res::destroy_objects, {res::abs_scavangable, res::obj_session_survival});  // the room's own
    h.Step();
    CInstance* session = h.Create(res::obj_session_survival, 0, 0);
    const auto place = [&](int object, double stock, double perUse) {
      CInstance* box = h.Create(object, kX, kY);
      h.Call(res::mining_set_start_value, {stock, perUse}, box);
      return box;
    };
    CInstance* ammo = place(res::obj_ammo_crate, 7, 5);
    const double wood = place(res::obj_wood_crate, 1, 1)->id, rear = place(res::obj_car_ambulance_back, 1, 1)->id;
    const double heli = place(res::obj_car_helicopter, 5, 5)->id;
    {
      ForcedRandom rolls(h, {0.1});
      for (double id : {wood, rear, heli})
        for (CInstance* i : h.Instances(res::abs_scavangable))
          if (i->id == id) UserEvent(h, i, 0);
    }
    EXPECT_EQ(Reals(h.Var(session, var::emptied_containers)), (std::vector<double>{wood, rear, heli}));
    h.Step();
    h.Call(res::leave_room);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_encounters; }, 5));
    const auto saved = h.ReadSecureIni("r_nmap_shelter.ini");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(Text(saved->at("[scavangable]obj_0_name")), "obj_ammo_crate");
    EXPECT_EQ(Real(saved->at("[scavangable]obj_0_value")), 7);
    EXPECT_EQ(saved->count("[scavangable]obj_1_name"), 0u) << "the wrecks are no containers";
    EXPECT_EQ(Real(saved->at("[scavangable_emptied]id_0")), wood);
    EXPECT_EQ(Real(saved->at("[scavangable_emptied]id_1")), rear);
    EXPECT_EQ(Real(saved->at("[scavangable_emptied]id_2")), heli);
    (void)ammo;

    // The next visit: the file names the containers of this room.
    ASSERT_TRUE(EnterMap(h, res::r_nmap_shelter));
    h.Call(res::destroy_objects, {res::abs_scavangable, res::obj_session_survival});
    h.Step();
    CInstance* again = h.Create(res::obj_session_survival, 0, 0);
    CInstance* standing = place(res::obj_ammo_crate, 7, 5);
    const double wood2 = place(res::obj_wood_crate, 1, 1)->id, rear2 = place(res::obj_car_ambulance_back, 1, 1)->id;
    CInstance* heli2 = place(res::obj_car_helicopter, 5, 5);
    Set(h, heli2, "image_angle", 45);
    const std::vector<double> listed = {wood2, rear2, double(heli2->id), double(again->id), 999999};
    h.Call(res::ini_open_secure, {Str("r_nmap_shelter.ini")});
    for (size_t n = 0; n < listed.size(); ++n)
      h.Call(res::ini_write_real_secure, {Str("scavangable_emptied"), Str("id_" + std::to_string(n)), listed[n]});
    h.Call(res::scavangable_emptied_load);
    h.Call(res::ini_close_secure);
    h.Step();
    EXPECT_FALSE(Exists(h, wood2)) << "the crate goes";
    ASSERT_TRUE(Exists(h, rear2));
    for (CInstance* i : h.Instances(res::obj_car_ambulance_back_simple)) EXPECT_EQ(i->id, rear2) << "the wreck is left";
    ASSERT_EQ(h.Instances(res::obj_car_tutorial_back_simple).size(), 1u);
    EXPECT_EQ(Get(h, h.Instances(res::obj_car_tutorial_back_simple)[0], "image_angle"), 45);
    EXPECT_TRUE(Exists(h, again->id)) << "no container, left alone";
    EXPECT_EQ(h.Instances(res::abs_scavangable), std::vector<CInstance*>{standing}) << "the saved stocks line up";
    EXPECT_EQ(Reals(h.Var(again, var::emptied_containers)), listed);

    // A file of an older game, without the list, empties nothing; an endless list is cut.
    CInstance* crate = place(res::obj_medical_crate, 3, 1);
    h.Call(res::ini_open_with_erase, {Str("old.ini")});
    h.Call(res::scavangable_emptied_load);
    EXPECT_TRUE(Exists(h, crate->id));
    const ConsoleMark mark(h);
    h.OnGameThread([&] {
      for (int n = 0; n <= 1000; ++n)
        CallScript(nullptr, nullptr, res::ini_write_real_secure, {"scavangable_emptied", ("id_" + std::to_string(n)).c_str(), 1});
    });
    h.Call(res::scavangable_emptied_load);
    h.Call(res::ini_close_secure);
    h.Step();
    EXPECT_EQ(Count(mark.Since(), "Loading error. More than 1000 emptied containers"), 1u);
    EXPECT_EQ(Reals(h.Var(again, var::emptied_containers)).size(), 1000u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Under the cursor: the ammo crate's own overlay (highlight and bar where it stands, even while
// disabled) and the medical crate's shared one (moved by the visual offset, all but the bar, and
// nothing while disabled). Both crates and both labels are 64 x 64 and centred; the label covers the
// bar's first 32 columns (moved right by the offset), the crate its last two rows. The crates and
// labels show which frame is drawn at their art notes' probes.
TEST(ContainersTest, TheStockBarShowsWhatIsLeftUnderTheCursor) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    effects_test::WithoutDarkness(h);
    Hover hover;
    constexpr double x = 858, y = 300;
    const struct Case {
      const char* what;
      int object;
      const res::Probe *crateProbe, *labelProbe;
      double stock, remaining, disabled, dx, dy;
      bool hovered;
      int shown;   // the crate's frame where it is drawn (dx, dy)
      int barEnd;  // -1: no bar
      bool label;  // its label shows, moved by (dx, dy)
    } cases[] = {
        {"ammo, away from the cursor", res::obj_ammo_crate, &res::probe::spr_bullets_normal, &res::probe::spr_bullet_text, 5, 4, 0, 0, 0,
         false, 0, -1, false},
        {"ammo, 4 of 5", res::obj_ammo_crate, &res::probe::spr_bullets_normal, &res::probe::spr_bullet_text, 5, 4, 0, 0, 0, true, 1, 43, true},
        {"ammo, 2 of 3", res::obj_ammo_crate, &res::probe::spr_bullets_normal, &res::probe::spr_bullet_text, 3, 2, 0, 0, 0, true, 1, 36, true},
        {"ammo, disabled: its own overlay all the same", res::obj_ammo_crate, &res::probe::spr_bullets_normal,
         &res::probe::spr_bullet_text, 5, 5, 1, 0, 0, true, 1, 54, true},
        {"medicine, full", res::obj_medical_crate, &res::probe::spr_kiosk_medic_1, &res::probe::spr_antibiotics_text, 5, 5, 0, 0, 0, true,
         1, 54, true},
        {"medicine, disabled: nothing", res::obj_medical_crate, &res::probe::spr_kiosk_medic_1, &res::probe::spr_antibiotics_text, 5, 5, 1,
         0, 0, true, 0, -1, false},
        {"medicine, moved: the bar stays", res::obj_medical_crate, &res::probe::spr_kiosk_medic_1, &res::probe::spr_antibiotics_text, 5, 5,
         0, 12, 20, true, 1, 54, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      hover.Off();
      const int bx = int(x) - 29, by = int(y) - 36;
      h.Step();
      const std::vector<uint32_t> floor = BarRows(h, bx, by);
      CInstance* crate = h.Create(c.object, x, y);
      h.Call(res::mining_set_start_value, {c.stock, 1}, crate);
      h.SetVar(crate, var::interactions_remaining, c.remaining);
      h.SetVar(crate, var::disabled, c.disabled);
      h.SetVar(crate, var::visual_dx, c.dx);
      h.SetVar(crate, var::visual_dy, c.dy);
      hover.Set(c.hovered, crate->id);
      h.Step();
      EXPECT_EQ(PixelAt(h, ArtProbe(x + c.dx, y + c.dy, 32, 32, *c.crateProbe)), game_test::ProbePixel(*c.crateProbe, c.shown));
      EXPECT_EQ(BarEnd(h, floor, bx, by, 32 + int(c.dx), 4), c.barEnd);  // the crate's top is the bar's fifth row
      EXPECT_EQ(PixelAt(h, ArtProbe(x - 29 + c.dx, y - 35 + c.dy, 32, 32, *c.labelProbe)) == game_test::ProbePixel(*c.labelProbe), c.label);
      Builtin(h, "instance_destroy", {}, crate);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace containers_test
