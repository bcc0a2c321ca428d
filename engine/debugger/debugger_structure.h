// The game structure the debugger asks for once (command 2): tagged sections of the code objects
// with their bytecode, the objects and their events, the scripts, the names of functions,
// variables and strings, the rooms with their creation code, and the timelines. A tag's four
// characters are packed first character in the most significant byte, so the wire reads them
// backwards. Compiled code has no bytecode: it reports a length of 0 and an address of 0.
#pragma once

#include <cstdint>

#include "engine/debugger/debugger_wire.h"

constexpr uint32_t kStructureVersionTag = 0x5645525Fu;   // VER_
constexpr uint32_t kStructureCodeTag = 0x434F4445u;      // CODE
constexpr uint32_t kStructureObjectTag = 0x4F424A5Fu;    // OBJ_
constexpr uint32_t kStructureScriptTag = 0x53435254u;    // SCRT
constexpr uint32_t kStructureNameTag = 0x46554E43u;      // FUNC
constexpr uint32_t kStructureRoomTag = 0x43434F44u;      // CCOD
constexpr uint32_t kStructureTimelineTag = 0x544D4C4Eu;  // TMLN
// Local variables are named 200000 + slot, instance variables 100000 + slot.
constexpr int32_t kDebugLocalBase = 200000;
constexpr int32_t kDebugInstanceBase = 100000;
// The INST table of the debug-information file holds, for the room instance with id
// kDebugFirstInstanceId + k, the offset of its name in the file at entry k (0: no name).
constexpr int32_t kDebugFirstInstanceId = 100001;

// Appends the sections after the reply header {magic, length, 2}.
void Debug_WriteGameStructure(DebugReply& out);
// The name the debug-information file gives a room instance id; null when it has none.
const char* Debug_InstanceName(int32_t id);
