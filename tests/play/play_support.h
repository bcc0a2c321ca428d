// What the play tests share: the tactical maps and their interactive objects as the image places
// them, read from the rooms' own instance lists (so a map or object added to the manifest is
// covered at once), and the start a player has when entering a map.
#pragma once

#include <cstdint>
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

// The game started as a player starts it: a click past the logo, and the menu's fade waited out.
inline bool BootToMenu(GameHarness& h) {
  h.Click(640, 344);
  if (!h.RunUntil([&] { return h.Room() == res::r_menu; }, 5)) return false;
  return h.RunUntil([&] { return h.Instances(res::obj_fade_in).empty(); }, 70);
}

inline CInstance* ById(GameHarness& h, int32_t id) {
  CInstance* found = nullptr;
  h.OnGameThread([&] { found = Instance_Lookup(id); });
  return found;
}

}  // namespace play
