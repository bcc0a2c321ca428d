// The secure ini store: sections and keys as an ini file has them, kept in one engine map whose
// keys are "[section]key" and saved as the engine's machine-bound secure map file. One store is
// open at a time; it lives in the globals ini_name and ini_map until it is closed, and ini_state
// tells whether one is open.
#include <cmath>
#include <string>

#include "game/foundation/persistence/secure_ini.h"

namespace {

GAME_BUILTIN(file_exists);
GAME_BUILTIN(file_delete);
GAME_BUILTIN(file_rename);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN(ds_map_create);
GAME_BUILTIN(ds_map_destroy);
GAME_BUILTIN(ds_map_exists);
GAME_BUILTIN(ds_map_find_value);
GAME_BUILTIN(ds_map_add);
GAME_BUILTIN(ds_map_replace);
GAME_BUILTIN(ds_map_secure_load);
GAME_BUILTIN(ds_map_secure_save);
GAME_BUILTIN(is_real);
GAME_BUILTIN(is_string);

// The entry key of a section and a key: plain concatenation, no escaping, case kept.
GameValue EntryKey(const GameValue& section, const GameValue& key) {
  return GameValue(("[" + String(section) + "]" + String(key)).c_str());
}

// A built-in's answer as a success: a number above one half; anything else (an unset answer
// included) is a failure, never a stop.
bool Succeeded(const GameValue& answer) { return HoldsNumber(answer) && Number(answer) > 0.5; }

// What a read accepts from the file: a finite number for a real, a text for a string.
enum class Wanted { kReal, kString };

bool Acceptable(const Value& stored, Wanted wanted) {
  if (wanted == Wanted::kString) return stored.Is(ValueKind::String);
  return HoldsNumber(stored) && std::isfinite(Number(stored));
}

// The read both read scripts are: the stored value unchanged when it is of the kind asked for,
// else the default unchanged. A file is outside input: a text where a number belongs, or a NaN
// or an infinity, reads as if the entry were missing.
Value& Read(CInstance* self, CInstance* other, Value& result, int argc, Value** args, Wanted wanted) {
  const GameValue map = GameValue::CopyOf(*Global(var::ini_map));
  const GameValue entry = EntryKey(Argument(argc, args, 0), Argument(argc, args, 1));
  if (Truth(CallBuiltin(self, other, builtin_ds_map_exists, {map, entry}))) {
    const GameValue stored = CallBuiltin(self, other, builtin_ds_map_find_value, {map, entry});
    if (Acceptable(*stored, wanted)) {
      result.Assign(&*stored);
      return result;
    }
  }
  result.Assign(&*Argument(argc, args, 2));
  return result;
}

// A refused file is set aside under the first of name.bad, name.bad.2, ... that is free, so an
// earlier one is never replaced; past the last the file stays where it is.
constexpr int kMostSetAside = 100;

std::string FreeAsideName(CInstance* self, CInstance* other, const std::string& file) {
  for (int n = 1; n <= kMostSetAside; ++n) {
    const std::string aside = n == 1 ? file + ".bad" : file + ".bad." + std::to_string(n);
    if (!Succeeded(CallBuiltin(self, other, builtin_file_exists, {aside.c_str()}))) return aside;
  }
  return std::string();
}

// ini_state: no store open, a store open, one opened from a file this machine refused, or one
// that still holds exactly what it loaded from its file (its close has nothing to write).
constexpr double kClosed = 0, kOpen = 1, kOpenFromRefused = 2, kOpenAsLoaded = 3;

// The same real, or the same text.
bool SameEntry(const Value& a, const Value& b) {
  if (a.Is(ValueKind::Real) && b.Is(ValueKind::Real)) return a.real == b.real;
  return a.Is(ValueKind::String) && b.Is(ValueKind::String) && String(a) == String(b);
}

// The write both write scripts are, once the value's kind was accepted. A value the entry
// already holds changes nothing.
void Write(CInstance* self, CInstance* other, int argc, Value** args) {
  const GameValue map = GameValue::CopyOf(*Global(var::ini_map));
  const GameValue entry = EntryKey(Argument(argc, args, 0), Argument(argc, args, 1));
  const GameValue value = Argument(argc, args, 2);
  if (Truth(CallBuiltin(self, other, builtin_ds_map_exists, {map, entry}))) {
    if (SameEntry(*CallBuiltin(self, other, builtin_ds_map_find_value, {map, entry}), *value)) return;
    CallBuiltin(self, other, builtin_ds_map_replace, {map, entry, value});
  } else {
    CallBuiltin(self, other, builtin_ds_map_add, {map, entry, value});
  }
  if (Number(*Global(var::ini_state)) == kOpenAsLoaded) Global(var::ini_state) = kOpen;
}

// A store opened again without a close: its entries are dropped and its map freed.
void ReleaseOpenStore(CInstance* self, CInstance* other) {
  if (Number(*Global(var::ini_state)) == kClosed) return;
  CallBuiltin(self, other, builtin_ds_map_destroy, {GameValue::CopyOf(*Global(var::ini_map))});
  Global(var::ini_state) = kClosed;
}

void Line(CInstance* self, CInstance* other, const std::string& text) {
  CallBuiltin(self, other, builtin_show_debug_message, {("[ini_close_secure] " + text).c_str()});
}

}  // namespace

SecureStoreAside::SecureStoreAside()
    : name_(GameValue::CopyOf(*Global(var::ini_name))),
      map_(GameValue::CopyOf(*Global(var::ini_map))),
      state_(GameValue::CopyOf(*Global(var::ini_state))) {
  Global(var::ini_state) = kClosed;
}

SecureStoreAside::~SecureStoreAside() {
  Global(var::ini_name) = name_;
  Global(var::ini_map) = map_;
  Global(var::ini_state) = state_;
}

GAME_SCRIPT(ini_open_secure) {
  const GameValue file = Argument(argc, args, 0);
  trace.Line(1);
  ReleaseOpenStore(self, other);
  GameValue map(-1);
  const bool exists = Succeeded(CallBuiltin(self, other, builtin_file_exists, {file}));
  if (exists) map = CallBuiltin(self, other, builtin_ds_map_secure_load, {file});
  // A file this machine cannot read (written elsewhere, or damaged) opens as an empty store:
  // reads give their defaults, and the close sets the file aside before it writes a new one.
  trace.Line(2);
  const bool loaded = HoldsNumber(map) && Number(map) >= 0;
  const bool refused = !loaded && exists;
  if (!loaded) map = CallBuiltin(self, other, builtin_ds_map_create, {});
  Global(var::ini_map) = map;
  trace.Line(3);
  Global(var::ini_name) = file;
  Global(var::ini_state) = refused ? kOpenFromRefused : exists ? kOpenAsLoaded : kOpen;
  return result;
}

// An empty store; the old file stays until the close replaces it, so a failed write loses nothing.
GAME_SCRIPT(ini_open_with_erase) {
  const GameValue file = Argument(argc, args, 0);
  trace.Line(1);
  ReleaseOpenStore(self, other);
  Global(var::ini_map) = CallBuiltin(self, other, builtin_ds_map_create, {});
  trace.Line(2);
  Global(var::ini_name) = file;
  Global(var::ini_state) = kOpen;
  return result;
}

// The store is written beside the file and put in its place only once the whole write succeeded:
// the file never holds a mix of old and new entries, and a failed write keeps the old file.
GAME_SCRIPT(ini_close_secure) {
  const GameValue name = GameValue::CopyOf(*Global(var::ini_name));
  const GameValue map = GameValue::CopyOf(*Global(var::ini_map));
  const double state = Number(*Global(var::ini_state));
  trace.Line(1);
  if (state == kClosed) return result;  // no store open: nothing of anyone's to write
  // A store closed as it was loaded would write its file's own entries again: the file stays
  // as it is, and nothing waits for the disk.
  if (state == kOpenAsLoaded) {
    CallBuiltin(self, other, builtin_ds_map_destroy, {map});
    Global(var::ini_state) = kClosed;
    return result;
  }
  const std::string file = String(name);
  // A refused file in the save area is set aside; one that lies only beside the program cannot be
  // changed and stays where it is, and the new file goes into the save area, which is read first.
  if (state == kOpenFromRefused && Succeeded(CallBuiltin(self, other, builtin_file_exists, {name}))) {
    const std::string aside = FreeAsideName(self, other, file);
    const bool moved =
        !aside.empty() && Succeeded(CallBuiltin(self, other, builtin_file_rename, {name, aside.c_str()}));
    Line(self, other, moved ? file + " could not be read here; kept as " + aside
                            : file + " could not be read here; left where it is");
  }
  trace.Line(2);
  const std::string temporary = file + ".tmp";
  const GameValue saved = CallBuiltin(self, other, builtin_ds_map_secure_save, {map, temporary.c_str()});
  const bool written = HoldsNumber(saved) && CompareConstant(saved, 0) == 0;
  trace.Line(3);
  if (!written || !Succeeded(CallBuiltin(self, other, builtin_file_rename, {temporary.c_str(), name}))) {
    Line(self, other, file + " was not written; the file keeps what it held");
    if (Succeeded(CallBuiltin(self, other, builtin_file_exists, {temporary.c_str()})))
      CallBuiltin(self, other, builtin_file_delete, {temporary.c_str()});
  }
  trace.Line(4);
  CallBuiltin(self, other, builtin_ds_map_destroy, {map});
  Global(var::ini_state) = kClosed;
  return result;
}

GAME_SCRIPT(ini_key_exists_secure) {
  trace.Line(1);
  const GameValue entry = EntryKey(Argument(argc, args, 0), Argument(argc, args, 1));
  const bool exists = Truth(CallBuiltin(self, other, builtin_ds_map_exists, {GameValue::CopyOf(*Global(var::ini_map)), entry}));
  result.SetReal(exists ? 1 : 0);
  return result;
}

GAME_SCRIPT(ini_read_real_secure) {
  trace.Line(1);
  return Read(self, other, result, argc, args, Wanted::kReal);
}

GAME_SCRIPT(ini_read_string_secure) {
  trace.Line(1);
  return Read(self, other, result, argc, args, Wanted::kString);
}

GAME_SCRIPT(ini_write_real_secure) {
  trace.Line(1);
  if (!Truth(CallBuiltin(self, other, builtin_is_real, {Argument(argc, args, 2)}))) return result;
  trace.Line(2);
  Write(self, other, argc, args);
  return result;
}

GAME_SCRIPT(ini_write_string_secure) {
  trace.Line(1);
  if (!Truth(CallBuiltin(self, other, builtin_is_string, {Argument(argc, args, 2)}))) return result;
  trace.Line(2);
  Write(self, other, argc, args);
  return result;
}
