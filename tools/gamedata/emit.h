// Turns a settled manifest into the game's two outputs: the data image (through datapack) and
// the C++ that hands the compiled game to the runner.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/gamedata/manifest.h"

namespace gamedata {

// One entry of the compiled code table, by code id: scripts in index order, then object events
// in (object, type, sub-number) order, then the placed instances' creation code (rooms in index
// order, instances in room order), then room creation codes in room order.
struct CodeEntry {
  std::string traceName;  // "rwl_Script_name", "rwl_Object_obj_Create_0", "rwl_RoomCC_room_7_Create", "rwl_Room_room_Create"
  std::string handler;    // the C++ function: the trace name without "rwl_" (collisions by name)
  bool script = false;
  const Instance* instance = nullptr;  // instance creation code: the instance (inside the manifest)
};
std::vector<CodeEntry> CodeTable(const Manifest& m);

// The data image: GEN8, OPTN, SPRT, BGND, SCPT, OBJT, ROOM, TPAG and TXTR.
std::vector<uint8_t> BuildImage(const Manifest& m);

// The generated sources by file name: game_index.h, game_vars.h, game_handlers.h,
// game_code_table.cpp, room_code.cpp and index_check.cpp.
std::map<std::string, std::string> GenerateSources(const Manifest& m);

// The C++ name of a game variable under var::: the name itself, or with a trailing underscore
// where the name is a C++ keyword (the variable `class` is var::class_).
std::string VariableIdentifier(const std::string& name);

// The empty slots of the kinds that may keep them, one line per kind that has any
// ("empty sprite slots: 0-28, 30"); rooms and scripts never have them.
std::string EmptySlots(const Manifest& m);

// Writes a file only when its content differs, so that what depends on it is rebuilt only when
// it changed; false when it cannot be written.
bool WriteIfChanged(const std::string& path, const std::string& content);

}  // namespace gamedata
