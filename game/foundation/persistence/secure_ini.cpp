// The secure ini store: sections and keys as an ini file has them, kept in one engine map whose
// keys are "[section]key" and saved as the engine's machine-bound secure map file. One store is
// open at a time; it lives in the globals ini_name and ini_map until it is closed.
#include <string>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(file_exists);
GAME_BUILTIN(file_delete);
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

// The read both read scripts are: the stored value unchanged, else the default unchanged.
Value& Read(CInstance* self, CInstance* other, Value& result, int argc, Value** args) {
  const GameValue map = GameValue::CopyOf(*Global(var::ini_map));
  const GameValue entry = EntryKey(Argument(argc, args, 0), Argument(argc, args, 1));
  if (Truth(CallBuiltin(self, other, builtin_ds_map_exists, {map, entry}))) {
    result.Assign(&*CallBuiltin(self, other, builtin_ds_map_find_value, {map, entry}));
  } else {
    result.Assign(&*Argument(argc, args, 2));
  }
  return result;
}

// The write both write scripts are, once the value's kind was accepted.
void Write(CInstance* self, CInstance* other, int argc, Value** args) {
  const GameValue map = GameValue::CopyOf(*Global(var::ini_map));
  const GameValue entry = EntryKey(Argument(argc, args, 0), Argument(argc, args, 1));
  const GameValue value = Argument(argc, args, 2);
  if (Truth(CallBuiltin(self, other, builtin_ds_map_exists, {map, entry}))) {
    CallBuiltin(self, other, builtin_ds_map_replace, {map, entry, value});
  } else {
    CallBuiltin(self, other, builtin_ds_map_add, {map, entry, value});
  }
}

}  // namespace

GAME_SCRIPT(ini_open_secure) {
  const GameValue file = Argument(argc, args, 0);
  trace.Line(1);
  GameValue map(-1);
  if (Truth(CallBuiltin(self, other, builtin_file_exists, {file}))) map = CallBuiltin(self, other, builtin_ds_map_secure_load, {file});
  // A file this machine cannot read (written elsewhere, or damaged) opens as an empty store:
  // reads give their defaults and the close writes a file this machine reads.
  trace.Line(2);
  if (Value_ToReal(&*map) < 0) map = CallBuiltin(self, other, builtin_ds_map_create, {});
  Global(var::ini_map) = map;
  trace.Line(3);
  Global(var::ini_name) = file;
  return result;
}

GAME_SCRIPT(ini_open_with_erase) {
  const GameValue file = Argument(argc, args, 0);
  trace.Line(1);
  if (Truth(CallBuiltin(self, other, builtin_file_exists, {file}))) CallBuiltin(self, other, builtin_file_delete, {file});
  trace.Line(2);
  CallScript(self, other, res::ini_open_secure, {file});
  return result;
}

GAME_SCRIPT(ini_close_secure) {
  const GameValue name = GameValue::CopyOf(*Global(var::ini_name));
  const GameValue map = GameValue::CopyOf(*Global(var::ini_map));
  // The old file goes first, so the file never holds a mix of old and new entries.
  trace.Line(1);
  if (Truth(CallBuiltin(self, other, builtin_file_exists, {name}))) CallBuiltin(self, other, builtin_file_delete, {name});
  trace.Line(2);
  CallBuiltin(self, other, builtin_ds_map_secure_save, {map, name});
  trace.Line(3);
  CallBuiltin(self, other, builtin_ds_map_destroy, {map});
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
  return Read(self, other, result, argc, args);
}

GAME_SCRIPT(ini_read_string_secure) {
  trace.Line(1);
  return Read(self, other, result, argc, args);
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
