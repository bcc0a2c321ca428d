// The in-game hints: a popup window that explains a new thing the first time it comes up on a
// survival map (the tutorial map and the base each have their own opening hint), once per visit to
// a menu room, with the shown flags written to section "tutorial" of the options file.
#include <cmath>
#include <string>

#include "game/foundation/game_support.h"
#include "game/foundation/persistence/secure_ini.h"

namespace {

GAME_BUILTIN(array_length_1d);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN_VAR(room);

constexpr int kHints = 14;
constexpr int kTutorialBegin = 12, kBaseWelcome = 13;
constexpr const char* kFile = "game_options.ini";
constexpr const char* kSection = "tutorial";

bool InRoom(const GameValue& room, int index) { return CompareConstant(room, index) == 0; }

// The survival maps show every hint; the tutorial map and the base show their own opening hint,
// whose window's closing starts their tutorial.
bool Admits(const GameValue& room, int hint) {
  if (InRoom(room, res::r_map_survivor) || InRoom(room, res::r_map_repair) || InRoom(room, res::r_map_test)) return true;
  return (hint == kTutorialBegin && InRoom(room, res::r_map_tutorial)) || (hint == kBaseWelcome && InRoom(room, res::r_map_base));
}

}  // namespace

GAME_SCRIPT(tutorial_initialize) {
  trace.Line(1);
  for (int i = 0; i < kHints; ++i) Global(var::tutorial_state).SetElement(i, 0);
  return result;
}

// (hint [, data]): shows the hint's window when it is due. A hint asked for elsewhere, or while
// another window is open, keeps its flag clear, so it can still come later.
GAME_SCRIPT(tutorial_event) {
  const GameValue asked = Argument(argc, args, 0);
  const GameValue data = Argument(argc, args, 1);
  trace.Line(1);
  const double hint = IsNumber(*asked) ? std::trunc(Number(asked)) : -1;
  if (!(hint >= 0 && hint < kHints)) return result;
  const int n = int(hint);
  trace.Line(2);
  if (CompareConstant(Element(GameValue::CopyOf(*Global(var::tutorial_state)), n), 0.5) > 0) return result;
  trace.Line(3);
  if (!Admits(GetBuiltin(self, builtin_room), n)) return result;
  if (Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_popup_window}))) return result;
  trace.Line(4);
  Global(var::tutorial_state).SetElement(n, 1);
  trace.Line(5);
  CallScript(self, other, res::popup_create, {n, data});
  trace.Line(6);
  CallScript(self, other, res::tutorial_store);
  return result;
}

// Hints come from zombies' Create events, which may run while a map's restore holds its own store
// open: that store is set aside for this save and put back afterwards.
GAME_SCRIPT(tutorial_store) {
  SecureStoreAside aside;
  trace.Line(1);
  CallScript(self, other, res::ini_open_secure, {kFile});
  trace.Line(2);
  const GameValue flags = GameValue::CopyOf(*Global(var::tutorial_state));
  const double count = Number(CallBuiltin(self, other, builtin_array_length_1d, {flags}));
  for (int i = 0; i < count; ++i)
    CallScript(self, other, res::ini_write_real_secure, {kSection, ("hint_" + std::to_string(i)).c_str(), Element(flags, i)});
  trace.Line(3);
  CallScript(self, other, res::ini_close_secure);
  return result;
}
