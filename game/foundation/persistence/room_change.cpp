// Moving between screens and maps where campaign state is kept or discarded: the room being left
// is saved while it still exists, a new run or a finished one deletes the run's working files
// (and their save-slot copies), and the target is entered either at once or through the
// transition screen.
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(file_delete);
GAME_BUILTIN(file_exists);
GAME_BUILTIN(room_goto);
GAME_BUILTIN_VAR(room);

constexpr double kCampaignEnd = 9;

// The files of the base and its mission maps, cleared when a new run enters the tutorial.
const char* const kBaseFiles[] = {"game_state.ini",           "r_map_base.ini",          "r_map_junkyard.ini",
                                  "r_map_hospital_hall.ini",  "r_map_hospital_doctor.ini", "r_map_hospital_storage.ini",
                                  "r_map_hospital_vaccine.ini", "r_map_police_1.ini",    "r_map_police_2.ini",
                                  "r_map_police_3.ini",       "r_map_tutorial.ini"};
// The world map's files. The junkyard map is written on leaving it like every other map, so it is
// cleared with them: a file kept from an earlier campaign would restore that campaign's map.
const char* const kWorldMapFiles[] = {"r_encounters.ini",      "r_nmap_craft.ini",    "r_nmap_bar.ini",
                                      "r_nmap_escort.ini",     "r_nmap_helicopter.ini", "r_nmap_hospital.ini",
                                      "r_nmap_plant.ini",      "r_nmap_police.ini",   "r_nmap_shelter.ini",
                                      "r_nmap_workshop.ini",   "r_nmap_vaccine.ini",  "r_nmap_junkyard.ini"};

// The rooms whose leaving saves nothing: the world map saves itself, the transition and ending
// screens hold no state, and the survival maps are not part of a campaign.
bool SavesNothing(int room) {
  return room == res::r_encounters || room == res::r_transition || room == res::r_ending || room == res::r_map_test ||
         room == res::r_map_repair || room == res::r_map_survivor;
}

void DeleteFiles(CInstance* self, CInstance* other, const char* const* names, size_t count) {
  std::vector<GameValue> files;
  for (size_t i = 0; i < count; ++i) files.emplace_back(names[i]);
  CallScript(self, other, res::delete_files, files);
}

}  // namespace

GAME_SCRIPT(room_change) {
  const GameValue target = Argument(argc, args, 0);
  const GameValue kind = Argument(argc, args, 1);
  trace.Line(1);
  Global(var::transition_room) = target;
  Global(var::transition) = kind;
  trace.Line(2);
  CallScript(self, other, res::destroy_objects, {res::obj_particles});
  // Saved or cleared while the room being left and its instances still exist.
  trace.Line(3);
  const int room = int(Number(GetBuiltin(self, builtin_room)));
  if (CompareConstant(target, res::r_map_tutorial) == 0) {
    DeleteFiles(self, other, kBaseFiles, std::size(kBaseFiles));
    CallScript(self, other, res::clear_all_files);
  } else if (room == res::r_encounters) {
    CallScript(self, other, res::encn_state_save);
  } else if (!SavesNothing(room)) {
    CallScript(self, other, res::game_state_save);
  }
  // The end of a campaign deletes what was just saved.
  trace.Line(4);
  if (CompareConstant(kind, kCampaignEnd) == 0) CallScript(self, other, res::clear_all_files);
  trace.Line(5);
  CallBuiltin(self, other, builtin_room_goto, {CompareConstant(kind, 0) < 0 ? target : GameValue(res::r_transition)});
  return result;
}

GAME_SCRIPT(room_change_ending) {
  const GameValue kind = Argument(argc, args, 0);
  trace.Line(1);
  CallScript(self, other, res::destroy_objects, {res::obj_particles});
  trace.Line(2);
  Global(var::transition) = kind;
  trace.Line(3);
  CallBuiltin(self, other, builtin_room_goto, {res::r_ending});
  return result;
}

// Back to the world map without a transition screen; its music restarts there.
GAME_SCRIPT(leave_room) {
  trace.Line(1);
  Global(var::change_encounters_music) = 1;
  trace.Line(2);
  CallScript(self, other, res::room_change, {res::r_encounters, -1});
  return result;
}

GAME_SCRIPT(base_start_map) {
  trace.Line(1);
  const double n = std::trunc(Number(Argument(argc, args, 0)));
  if (n == 0) CallScript(self, other, res::room_change, {res::r_map_hospital_hall, 2});
  if (n == 1) CallScript(self, other, res::room_change, {res::r_map_junkyard, 4});
  if (n == 2) CallScript(self, other, res::room_change, {res::r_map_police_1, 3});
  return result;
}

// Each name as given, then its save-slot copy, each only when it exists; a failed delete is let be.
GAME_SCRIPT(delete_files) {
  trace.Line(1);
  for (int i = 0; i < argc; ++i) {
    const std::string name = String(*args[i]);
    for (const std::string& file : {name, "UD-" + name}) {
      const GameValue f(file.c_str());
      if (Truth(CallBuiltin(self, other, builtin_file_exists, {f}))) CallBuiltin(self, other, builtin_file_delete, {f});
    }
  }
  return result;
}

GAME_SCRIPT(clear_all_files) {
  trace.Line(1);
  DeleteFiles(self, other, kWorldMapFiles, std::size(kWorldMapFiles));
  trace.Line(2);
  const char* const campaign[] = {"game_state.ini", "survivors.ini"};
  DeleteFiles(self, other, campaign, std::size(campaign));
  return result;
}
