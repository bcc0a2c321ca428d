// The player's one save slot: the campaign's working files copied to "UD-" copies beside them,
// and copied back when a campaign is continued. A restore replaces all the files or none: the
// copies go to temporaries first and are renamed into place only when every one was made, and a
// failure part-way through puts back the files already replaced. It gives 0 when it failed and 1
// when it did not, so that the caller can tell the two apart (a script's missing result is 0).
#include <string>
#include <vector>

#include "game/foundation/persistence/save_slot.h"

namespace {

GAME_BUILTIN(file_copy);
GAME_BUILTIN(file_delete);
GAME_BUILTIN(file_exists);
GAME_BUILTIN(file_rename);
GAME_BUILTIN(show_debug_message);

const char* const kCampaignFiles[] = {"game_state",        "survivors",       "r_nmap_craft",   "r_nmap_bar",
                                      "r_nmap_escort",     "r_nmap_helicopter", "r_nmap_hospital", "r_nmap_plant",
                                      "r_nmap_police",     "r_nmap_shelter",  "r_nmap_workshop", "r_nmap_vaccine"};
constexpr const char* kSlotPrefix = "UD-";
// Beside each working file while a restore runs: the copy coming in, and the file it replaces.
constexpr const char* kIncoming = ".restore";
constexpr const char* kReplaced = ".replaced";

void Log(CInstance* self, CInstance* other, const std::string& line) {
  CallBuiltin(self, other, builtin_show_debug_message, {line.c_str()});
}

// A built-in's answer as a success: a number above one half; anything else is a failure.
bool Succeeded(const GameValue& answer) { return HoldsNumber(answer) && Number(answer) > 0.5; }

bool Exists(CInstance* self, CInstance* other, const std::string& file) {
  return Succeeded(CallBuiltin(self, other, builtin_file_exists, {file.c_str()}));
}

void Delete(CInstance* self, CInstance* other, const std::string& file) {
  if (Exists(self, other, file)) CallBuiltin(self, other, builtin_file_delete, {file.c_str()});
}

bool Rename(CInstance* self, CInstance* other, const std::string& from, const std::string& to) {
  return Succeeded(CallBuiltin(self, other, builtin_file_rename, {from.c_str(), to.c_str()}));
}

// One working file being restored.
struct Restore {
  std::string file;
  bool replaced = false;  // the working file was moved aside
  bool placed = false;    // the slot copy is in place
};

// Puts every working file back as it was and removes what the restore made.
void Undo(CInstance* self, CInstance* other, const std::vector<Restore>& restores) {
  for (auto it = restores.rbegin(); it != restores.rend(); ++it) {
    if (it->placed && !it->replaced) Delete(self, other, it->file);
    if (it->replaced) Rename(self, other, it->file + kReplaced, it->file);
    Delete(self, other, it->file + kIncoming);
  }
}

}  // namespace

std::vector<GameValue> SaveSlot_CampaignFiles() {
  return std::vector<GameValue>(std::begin(kCampaignFiles), std::end(kCampaignFiles));
}

GAME_SCRIPT(file_store) {
  trace.Line(1);
  Log(self, other, "Saving game");
  trace.Line(2);
  for (int i = 0; i < argc; ++i) {
    const std::string file = String(*args[i]) + ".ini";
    const std::string copy = kSlotPrefix + file;
    if (Exists(self, other, file)) {
      // A failed copy is reported by the engine's own line.
      CallBuiltin(self, other, builtin_file_copy, {file.c_str(), copy.c_str()});
      Log(self, other, "stored: " + file + " to: " + copy);
    } else {
      Log(self, other, "skipped: " + file);
    }
  }
  trace.Line(3);
  Log(self, other, ".. finished");
  return result;
}

GAME_SCRIPT(file_restore) {
  trace.Line(1);
  Log(self, other, "Loading game");
  // Every slot copy to a temporary beside its working file; a name without a copy keeps its
  // working file.
  trace.Line(2);
  std::vector<Restore> restores;
  std::vector<std::string> lines;
  bool failed = false;
  for (int i = 0; i < argc && !failed; ++i) {
    const std::string file = String(*args[i]) + ".ini";
    const std::string copy = kSlotPrefix + file;
    if (!Exists(self, other, copy)) {
      lines.push_back("skipped: " + file);
      continue;
    }
    restores.push_back(Restore{file});
    lines.push_back("restored: " + file);
    failed = Number(CallBuiltin(self, other, builtin_file_copy, {copy.c_str(), (file + kIncoming).c_str()})) != 0;
  }
  // Then each into place, the working file first moved aside.
  trace.Line(3);
  for (Restore& r : restores) {
    if (failed) break;
    // A working file that lies only beside the program cannot be moved (a rename onto itself
    // succeeds only in the save area): the copy is placed in the save area, which is read first,
    // and the program's file stays as it is.
    if (Exists(self, other, r.file) && Rename(self, other, r.file, r.file)) {
      r.replaced = Rename(self, other, r.file, r.file + kReplaced);
      failed = !r.replaced;
    }
    if (!failed) {
      r.placed = Rename(self, other, r.file + kIncoming, r.file);
      failed = !r.placed;
    }
  }
  trace.Line(4);
  if (failed) {
    Undo(self, other, restores);
    Log(self, other, "Game loading error");
    result.SetReal(0);
    return result;
  }
  trace.Line(5);
  for (const Restore& r : restores) Delete(self, other, r.file + kReplaced);
  for (const std::string& line : lines) Log(self, other, line);
  Log(self, other, ".. finished");
  result.SetReal(1);
  return result;
}

GAME_SCRIPT(user_save_game) {
  trace.Line(1);
  if (argc >= 1) CallScript(self, other, res::bubble_create, {Argument(argc, args, 0), 0, 0, 69, 1});
  trace.Line(2);
  CallScript(self, other, res::game_state_save);
  trace.Line(3);
  CallScript(self, other, res::file_store, SaveSlot_CampaignFiles());
  return result;
}

GAME_SCRIPT(user_load_game) {
  trace.Line(1);
  CallScript(self, other, res::file_restore, SaveSlot_CampaignFiles());
  return result;
}
