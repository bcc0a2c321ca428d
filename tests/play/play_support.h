// What the play tests share: the tactical maps and their interactive objects as the image places
// them, read from the rooms' own instance lists (so a map or object added to the manifest is
// covered at once), and the start a player has when entering a map.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/play/scripted_player.h"

namespace play {

inline double Real(const GameValue& v) { return Value_ToReal(&*v); }

// Whether object descends from (or is) ancestor.
inline bool Descends(int32_t object, int32_t ancestor) {
  for (int guard = 0; object >= 0 && guard < 64; ++guard) {
    if (object == ancestor) return true;
    const CObject* o = Object_Lookup(object);
    if (!o) return false;
    object = o->parentIndex;
  }
  return false;
}

// One instance a room places, as its definition says.
struct Placed {
  int32_t id, object;
  int32_t x, y;
};

// The instances a room places (its definitions), in order.
inline std::vector<Placed> PlacedIn(GameHarness& h, int room) {
  std::vector<Placed> out;
  h.OnGameThread([&] {
    const CRoom* r = Room_Data(room);
    if (!r || !r->instanceDefinitions) return;
    for (const RoomInstanceRecord& d : *r->instanceDefinitions) out.push_back({d.id, d.objectIndex, d.x, d.y});
  });
  return out;
}

inline std::string RoomName(GameHarness& h, int room) {
  std::string name;
  h.OnGameThread([&] {
    const CRoom* r = Room_Data(room);
    if (r) name = r->name;
  });
  return name;
}

inline std::string ObjectName(GameHarness& h, int object) {
  std::string name;
  h.OnGameThread([&] {
    const char* n = Object_GetName(object);
    name = n ? n : "?";
  });
  return name;
}

// A tactical map is a room that places the mission controller.
inline bool IsTacticalMap(GameHarness& h, int room) {
  for (const Placed& p : PlacedIn(h, room))
    if (p.object == res::obj_session_survival) return true;
  return false;
}

// The interactive objects a room places: everything a survivor is sent to work at.
inline std::vector<Placed> InteractivesIn(GameHarness& h, int room) {
  std::vector<Placed> out;
  for (const Placed& p : PlacedIn(h, room)) {
    bool interactive = false;
    h.OnGameThread([&] { interactive = Descends(p.object, res::abs_interactive); });
    if (interactive) out.push_back(p);
  }
  return out;
}

// The survival maps, whose squad the builder's file names.
inline bool IsSurvivalMap(int room) { return room == res::r_map_repair || room == res::r_map_survivor || room == res::r_map_test; }

// A squad file as the builder writes it: two soldiers, an engineer and a medic.
inline void SeedSurvivalSquad(GameHarness& game) {
  game.SeedSecureIni("survival.ini", {{"[squad]size", 4.0},
                                      {"[squad]unit0", 100.0},
                                      {"[squad]unit1", 100.0},
                                      {"[squad]unit2", 300.0},
                                      {"[squad]unit3", 200.0}});
}

// The campaign's squad file, as a campaign writes it, holding the survival squad of SeedSurvivalSquad
// (two soldiers, an engineer and a medic): the survival map is entered, its squad saved, and the
// map left for the room it was entered from. Campaign maps then start with that squad.
inline bool SeedCampaignSquad(GameHarness& h) {
  const int from = h.Room();
  h.SetGlobal(var::spawn_position, 0);
  if (!h.GotoRoom(res::r_map_repair) || !h.Step(2)) return false;
  h.Call(res::ini_open_with_erase, {GameValue("survivors.ini")});
  h.Call(res::state_survivors_save);
  h.Call(res::ini_close_secure);
  return h.GotoRoom(from);
}

// A main-menu button pressed as a player presses it: the column slides in and rises with the
// pointer in its band, and a button takes a press once it is home and still.
inline bool PressMenuButton(GameHarness& h, ScriptedPlayer& player, int object, int steps = 240) {
  if (!player.WaitUntil([&] { return !h.Instances(object).empty(); }, steps)) return false;
  CInstance* button = h.Instances(object)[0];
  h.MoveMouse(int(std::lround(button->x)), int(std::lround(button->y)));
  double lastX = -1, lastY = -1;
  int still = 0;
  if (!player.WaitUntil(
          [&] {
            still = (button->x == lastX && button->y == lastY && Real(h.Var(button, var::dx_current)) == 0) ? still + 1 : 0;
            lastX = button->x, lastY = button->y;
            return still >= 5;
          },
          steps))
    return false;
  return player.ClickButton(object);
}

inline CInstance* ById(GameHarness& h, int32_t id) {
  CInstance* found = nullptr;
  h.OnGameThread([&] { found = Instance_Lookup(id); });
  return found;
}

// The hostile armed strangers on the map.
inline std::vector<CInstance*> Hostiles(GameHarness& h) {
  std::vector<CInstance*> out;
  for (CInstance* e : h.Instances(res::obj_soldier_encounter))
    if (!e->Marked() && Real(h.Var(e, var::is_friendly)) <= 0.5) out.push_back(e);
  return out;
}

// Orders the selected member to a free cell within `ring` cells of (x, y) (a cell the cursor shows
// as ground to walk to, from which the member sets off), the cells nearest the member first; false
// when none takes it.
inline bool OrderNear(GameHarness& h, ScriptedPlayer& player, CInstance* member, double x, double y, int ring) {
  constexpr double kCell = 44, kMoveCursor = 2;
  const double cx = std::floor(x / kCell) * kCell + kCell / 2, cy = std::floor(y / kCell) * kCell + kCell / 2;
  std::vector<std::pair<double, double>> cells;
  for (int dy = -ring; dy <= ring; ++dy)
    for (int dx = -ring; dx <= ring; ++dx)
      if (std::max(std::abs(dx), std::abs(dy)) == ring) cells.push_back({cx + dx * kCell, cy + dy * kCell});
  std::stable_sort(cells.begin(), cells.end(), [&](const auto& a, const auto& b) {
    return std::hypot(a.first - member->x, a.second - member->y) < std::hypot(b.first - member->x, b.second - member->y);
  });
  for (const auto& [px, py] : cells) {
    if (!player.PointAt(px, py) || player.CursorKind() != kMoveCursor) continue;
    h.Click();
    if (!h.Step()) return false;
    if (player.WaitUntil([&] { return Real(h.Var(member, var::can_move)) > 0.5; }, 3)) return true;
  }
  return false;
}

// The player fights the hostile strangers before anything else, nearest first: the squad goes at
// each in turn, the members who fight hand to hand (the first soldier, the engineer) beside it and
// the others (the soldier with a gun, the medic, whose aura heals them) two cells off, and they fight
// it where they stand; false when one is still standing after `steps`.
inline bool FightHostiles(GameHarness& h, ScriptedPlayer& player, int steps) {
  for (int guard = 0; guard < 8; ++guard) {
    std::vector<CInstance*> hostiles = Hostiles(h);
    if (hostiles.empty()) return true;
    const std::vector<CInstance*> squad = player.Squad();
    if (squad.empty()) return false;
    CInstance* lead = squad[0];
    std::stable_sort(hostiles.begin(), hostiles.end(), [&](CInstance* a, CInstance* b) {
      return std::hypot(a->x - lead->x, a->y - lead->y) < std::hypot(b->x - lead->x, b->y - lead->y);
    });
    CInstance* target = hostiles[0];
    const int32_t id = target->id;
    for (size_t k = 0; k < squad.size(); ++k)
      if (player.Select(int(k))) OrderNear(h, player, squad[k], target->x, target->y, k % 2 == 0 ? 1 : 2);
    const std::function<bool()> down = [&] { return !ById(h, id) || Real(h.Var(ById(h, id), var::hp)) <= 0; };
    player.WaitUntil(down, steps);
    if (!down()) return false;
  }
  return Hostiles(h).empty();
}

inline size_t LiveZombies(GameHarness& h) {
  size_t n = 0;
  for (CInstance* z : h.Instances(res::abs_zombie)) n += z->Marked() ? 0 : 1;
  return n;
}

// Whether the soldier sees, within `sight` pixels and by the survivors' own sight test, a zombie
// that stands within `near` pixels of a member of the squad.
inline bool ThreatInSight(GameHarness& h, CInstance* soldier, const std::vector<CInstance*>& squad, double near, double sight) {
  for (CInstance* z : h.Instances(res::abs_zombie)) {
    if (z->Marked()) continue;
    bool close = false;
    for (CInstance* s : squad) close = close || std::hypot(z->x - s->x, z->y - s->y) < near;
    if (close && Real(h.Call(res::zombie_check_viewable_manual, {double(soldier->id), double(z->id), sight, 0.0})) >= 0)
      return true;
  }
  return false;
}

// Steps until the condition holds, the squad at work (each member sent to the target `work` gives
// it, again whenever it works at something else or stands idle) while every soldier that sees a
// zombie near a member leaves the work to fight where it stands, and goes back to it when it sees
// none; an encounter window is sent away by Escape the moment it shows. False when the
// condition did not come within the steps or the room changed.
inline bool GuardedWork(GameHarness& h, ScriptedPlayer& player, const std::function<bool()>& condition, int steps,
                        const std::function<CInstance*(CInstance*)>& work) {
  constexpr double kNear = 200, kSight = 400;
  constexpr int kEscape = 27, kEvery = 10;
  const int room = h.Room();
  for (int n = 0; n < steps; n += kEvery) {
    if (condition()) return true;
    if (h.Room() != room) return false;
    if (!h.Instances(res::obj_window_encounters).empty()) {
      player.Press(kEscape);
      if (!h.Step()) return false;
      continue;
    }
    const std::vector<CInstance*> squad = player.Squad();
    for (size_t k = 0; k < squad.size(); ++k) {
      // An order steps the game: the room may have been left (and the squad's instances gone).
      if (h.Room() != room) return condition();
      CInstance* s = squad[k];
      const double busy = Real(h.Var(s, var::interaction_target));
      const bool moving = Real(h.Var(s, var::can_move)) > 0.5;
      if (s->object_index == res::obj_soldier && ThreatInSight(h, s, squad, kNear, kSight)) {
        if (busy >= 0 && player.Select(int(k))) OrderNear(h, player, s, s->x, s->y, 1);
        continue;
      }
      // A member opening a door on its way keeps at it: the order waits behind the door.
      CInstance* on = busy >= 0 ? ById(h, int32_t(busy)) : nullptr;
      if (on && on->object_index == res::obj_door) continue;
      CInstance* target = work(s);
      if (target && busy != target->id && (busy >= 0 || !moving) && player.Select(int(k))) player.OrderTo(target);
    }
    for (int k = 0; k < kEvery; ++k) {
      if (condition()) return true;
      if (!h.Instances(res::obj_window_encounters).empty()) break;
      if (!h.Step() || h.Room() != room) return condition();
    }
  }
  return condition();
}

// A skill point spent by a member who has one, as a player spends it on a map: the member selected
// by its key, its portrait in the interface's strip pressed (the skills sheet opens at once after a
// level-up, else the inventory, whose skills tab is pressed), the sheet's first skill clicked, and
// the sheet closed by its return button. The member who spent it, or null (with why) when none did.
inline CInstance* SpendSkillPoint(GameHarness& h, ScriptedPlayer& player, std::string& why) {
  const auto points = [&](CInstance* s) { return Real(h.Call(res::survivor_remaining_skill_points, {double(s->id)})); };
  const std::vector<CInstance*> squad = player.Squad();
  size_t k = 0;
  while (k < squad.size() && points(squad[k]) <= 0) ++k;
  if (k == squad.size()) return why = "no member has a skill point", nullptr;
  CInstance* member = squad[k];
  const double before = points(member);
  if (!player.Select(int(k))) return why = "the member could not be selected", nullptr;
  const std::vector<CInstance*> uis = h.Instances(res::obj_interface_controller);
  if (uis.empty()) return why = "no interface", nullptr;
  // The portrait's box in the strip: [11, 136] to [138, 216] from the interface's corner.
  player.ClickAt(int(std::lround(uis[0]->x)) + 74, int(std::lround(uis[0]->y)) + 176);
  const auto sheet = [&] { return !h.Instances(res::obj_skilldex_button).empty(); };
  if (!player.WaitUntil([&] { return sheet() || !h.Instances(res::obj_navigator_skilldex).empty(); }, 60))
    return why = "the portrait opened no menu", nullptr;
  if (!sheet() && (!player.Wait(5) || !player.ClickButton(res::obj_navigator_skilldex) || !player.WaitUntil(sheet, 60)))
    return why = "the skills tab opened no sheet", nullptr;
  player.Wait(5);
  if (!player.ClickButton(res::obj_skilldex_button) || !player.Wait(2)) return why = "the skill could not be clicked", nullptr;
  if (points(member) != before - 1) return why = "the click spent " + std::to_string(before - points(member)) + " points", nullptr;
  if (!player.ClickButton(res::obj_navigator_return) ||
      !player.WaitUntil([&] { return h.Instances(res::obj_skilldex_button).empty(); }, 60))
    return why = "the skills sheet did not close", nullptr;
  return member;
}

// The game started as a player starts it: a click past the logo, and the menu's fade waited out.
inline bool BootToMenu(GameHarness& h) {
  h.Click(640, 344);
  if (!h.RunUntil([&] { return h.Room() == res::r_menu; }, 5)) return false;
  return h.RunUntil([&] { return h.Instances(res::obj_fade_in).empty(); }, 70);
}


// The campaign's way in, as the play tests walk it.
constexpr int kMenuSteps = 240;
constexpr int kWalkSteps = 900;
// The first campaign map's ammunition crate and exit.
constexpr int32_t kCraftAmmoCrate = 101055, kCraftExit = 101039;

// Waits for the room, clicking through the transition screen on the way (it waits for a click).
inline bool ThroughTransition(GameHarness& h, ScriptedPlayer& player, int room) {
  for (int clicks = 0; clicks < 20; ++clicks) {
    if (player.WaitUntil([&] { return h.Room() == room || h.Room() == res::r_transition; }, kMenuSteps) && h.Room() == room)
      return true;
    if (h.Room() != res::r_transition) return false;
    player.Wait(30);
    if (h.Room() == res::r_transition) player.ClickAt(640, 344);
  }
  return h.Room() == room;
}

// Puts away the hint window that shows (or is about to): it takes a click once it has faded in.
inline bool ClosePopup(GameHarness& h, ScriptedPlayer& player) {
  if (!player.WaitUntil([&] { return !h.Instances(res::obj_popup_window).empty(); }, kMenuSteps)) return false;
  CInstance* popup = h.Instances(res::obj_popup_window)[0];
  if (!player.WaitUntil([&] { return Real(h.Var(popup, var::alpha)) >= 1; }, kMenuSteps)) return false;
  player.ClickAt(640, 400);
  return player.WaitUntil([&] { return h.Instances(res::obj_popup_window).empty(); }, kMenuSteps);
}

// A new campaign at the difficulty, played by clicks from the main menu to the world map: the
// campaign button, the difficulty card, the tutorial's first hint put away and the tutorial skipped
// by its button, then on the first campaign map the ammunition crate emptied by the first member and
// the map left by its exit. False (with the room it stopped in) when a screen did not come.
// A new campaign at the difficulty, from the main menu to the tutorial map with its first hint put
// away.
inline bool StartCampaignToTutorial(GameHarness& h, ScriptedPlayer& player, int difficulty) {
  const int card = difficulty == 1 ? res::obj_dif_easy : difficulty == 2 ? res::obj_dif_normal : res::obj_dif_hard;
  if (!BootToMenu(h) || !PressMenuButton(h, player, res::obj_btn_menu_campaign)) return false;
  if (!player.WaitUntil([&] { return h.Room() == res::r_campaign_difficult; }, kMenuSteps) || !player.Wait(10)) return false;
  if (!player.ClickButton(card) || !ThroughTransition(h, player, res::r_map_tutorial)) return false;
  return ClosePopup(h, player);
}

inline bool StartCampaign(GameHarness& h, ScriptedPlayer& player, int difficulty) {
  if (!StartCampaignToTutorial(h, player, difficulty)) return false;
  if (!player.WaitUntil([&] { return !h.Instances(res::obj_tutorial_button_skip).empty(); }, kMenuSteps)) return false;
  if (!player.ClickButton(res::obj_tutorial_button_skip) || !ThroughTransition(h, player, res::r_nmap_craft)) return false;
  CInstance* crate = ById(h, kCraftAmmoCrate);
  if (!crate || !player.Select(0) || !player.OrderTo(crate)) return false;
  const auto emptied = [&] {
    CInstance* now = ById(h, kCraftAmmoCrate);
    return !now || now->Marked() || Real(h.Var(now, var::interactions_remaining)) <= 0;
  };
  if (!player.WaitUntil(emptied, kWalkSteps))
    return false;
  if (!player.Select(0) || !player.OrderTo(ById(h, kCraftExit))) return false;
  return player.WaitUntil([&] { return h.Room() == res::r_encounters; }, kWalkSteps);
}

}  // namespace play
