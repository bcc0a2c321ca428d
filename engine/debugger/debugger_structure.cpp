#include "engine/debugger/debugger_structure.h"

#include <cstring>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/variable_names.h"
#include "engine/core/vm_core.h"
#include "engine/debugger/debugger_readouts.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_data.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/script.h"
#include "engine/world/timeline.h"

namespace {

constexpr int32_t kStructureEventTypes = 11;  // Create ... Key release

uint64_t Reference(const void* p) { return uint64_t(int64_t(intptr_t(p))); }

const VMBuffer* Bytecode(const CCode* code) {
  return code && code->bytecode && code->bytecode->data && code->bytecode->size > 0 ? code->bytecode.get() : nullptr;
}
// The address the debugger adds instruction offsets to; 0 for compiled code.
uint64_t BytecodeAddress(const CCode* code) {
  const VMBuffer* b = Bytecode(code);
  return b ? Reference(b->data) : 0;
}
uint32_t CodeIndex(const CCode* code) { return code ? uint32_t(code->index) : 0xFFFFFFFFu; }

void WriteBytecode(DebugReply& out, const VMBuffer* b) {
  if (!b) return out.U32(0);
  const std::vector<uint8_t> code = Debug_UnpatchedCode(b->data, b->size);
  out.U32(uint32_t(code.size()));
  out.Bytes(code.data(), int64_t(code.size()));
  static const uint8_t zeros[4] = {};
  out.Bytes(zeros, int64_t((4 - code.size() % 4) % 4));
}

void WriteCode(DebugReply& out) {
  out.U32(kStructureCodeTag);
  uint32_t count = 0;
  for (const CCode* c = Code_List().head; c; c = c->next) ++count;
  out.U32(count);
  for (const CCode* c = Code_List().head; c; c = c->next) {
    out.U32(uint32_t(c->index));
    out.String(c->name);
    WriteBytecode(out, Bytecode(c));
  }
}

void WriteObjects(DebugReply& out) {
  out.U32(kStructureObjectTag);
  const int64_t place = out.Placeholder();
  uint32_t n = 0;
  for (const CObject* o : object_table::byIndex) {
    if (!o) continue;
    ++n;
    out.U32(uint32_t(o->index));
    uint32_t flags = 0;
    if (o->flags & kObjectSolid) flags |= 1;
    if (o->flags & kObjectVisible) flags |= 2;
    if (o->flags & kObjectPersistent) flags |= 4;
    out.U32(flags);
    out.U32(uint32_t(o->sprite));
    out.U32(uint32_t(o->mask));
    out.U32(uint32_t(o->depth));
    out.U32(uint32_t(o->parentIndex));
    out.String(o->name);
    for (int32_t type = 0; type < kStructureEventTypes; ++type) {
      const std::vector<EventEntry>& entries = o->eventLists[type].entries;
      uint32_t events = 0;
      for (const EventEntry& e : entries) events += e.event ? 1 : 0;
      out.U32(events);
      for (const EventEntry& e : entries) {
        if (!e.event) continue;
        const CCode* code = e.event->code;
        out.U32(uint32_t(e.sub));
        out.U32(CodeIndex(code));
        out.U64(BytecodeAddress(code));
        out.String(code ? code->name : nullptr);
      }
    }
  }
  out.Patch(place, n);
}

void WriteScripts(DebugReply& out) {
  out.U32(kStructureScriptTag);
  const int64_t place = out.Placeholder();
  uint32_t n = 0;
  for (int32_t i = 0; i < Script_Count(); ++i) {
    const CScript* s = Script_Data(i);
    if (!s) continue;
    ++n;
    const CCode* code = s->GetCode();
    out.U32(CodeIndex(code));
    if (code) out.U64(BytecodeAddress(code));
    out.String(s->name);
  }
  out.Patch(place, n);
}

void WriteNameList(DebugReply& out, int32_t scope, int32_t base) {
  const std::vector<VariableNameEntry> names = Code_Variable_Names(scope);
  out.U32(uint32_t(names.size()));
  for (const VariableNameEntry& e : names) {
    out.S32(base + e.slot);
    out.String(e.name);
  }
}

// The game data's string i, or null when its entry leads outside the image.
void WriteGameString(DebugReply& out, const VMGameStrings& strings, uint32_t i) {
  const size_t at = strings.table + 4 * size_t(i);
  uint32_t entry = 0, length = 0;
  if (strings.image && at + 4 <= strings.imageSize) {
    std::memcpy(&entry, strings.image + at, 4);
    if (entry != 0 && size_t(entry) + 4 <= strings.imageSize) {
      std::memcpy(&length, strings.image + entry, 4);
      if (size_t(entry) + 4 + length <= strings.imageSize) {
        const char* text = reinterpret_cast<const char*>(strings.image + entry + 4);
        // The text as stored, up to its length or a zero byte within it.
        const size_t n = strnlen(text, length);
        out.U32(uint32_t(n + 1));
        out.Bytes(text, int64_t(n));
        out.Put<uint8_t>(0);
        return;
      }
    }
  }
  out.String(nullptr);
}

void WriteNames(DebugReply& out) {
  out.U32(kStructureNameTag);
  const int32_t functions = Function_Count();
  out.U32(uint32_t(functions));
  for (int32_t i = 0; i < functions; ++i) {
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t arguments = 0, flag = 0;
    Function_GetInfo(i, &entry, &handler, &arguments, &flag);
    out.String(entry ? entry->name : nullptr);
  }
  const int32_t variables = Variable_BuiltinCount();
  out.U32(uint32_t(variables));
  for (int32_t i = 0; i < variables; ++i) out.String(Variable_GetBuiltinName(i));
  WriteNameList(out, kScopeGlobal, 0);
  WriteNameList(out, kScopeSelf, kDebugInstanceBase);
  WriteNameList(out, kScopeLocal, kDebugLocalBase);
  // The game data's STRG table, whether or not the game has bytecode to push its strings.
  VMGameStrings strings;
  const GameDataState& data = GameData();
  if (data.image.Data() && data.stringEntries != 0) {
    strings.image = data.image.Data();
    strings.imageSize = data.image.Size();
    strings.table = data.stringEntries;
    strings.count = data.stringCount;
  }
  out.U64(strings.image ? Reference(strings.image + strings.table) : 0);
  const uint32_t count = strings.image ? strings.count : 0;
  out.U32(count);
  for (uint32_t i = 0; i < count; ++i) WriteGameString(out, strings, i);
}

void WriteRooms(DebugReply& out) {
  out.U32(kStructureRoomTag);
  const int32_t rooms = Room_Count();
  out.U32(uint32_t(rooms));
  for (int32_t r = 0; r < rooms; ++r) {
    const CRoom* room = Room_Data(r);
    out.String(room ? room->name.c_str() : nullptr);
    const CCode* creation = room ? room->creationCode.get() : nullptr;
    if (creation) {
      out.U32(CodeIndex(creation));
      out.U64(BytecodeAddress(creation));
    } else {
      out.U32(0xFFFFFFFFu);
    }
    const int64_t place = out.Placeholder();
    uint32_t n = 0;
    if (room && room->instanceDefinitions)
      for (const RoomInstanceRecord& i : *room->instanceDefinitions) {
        const CCode* code = i.creationCode >= 0 ? Code_GetByIndex(i.creationCode) : nullptr;
        if (i.id == 0 || !code) continue;
        ++n;
        out.U32(CodeIndex(code));
        out.U64(BytecodeAddress(code));
        out.String(Debug_InstanceName(i.id));
        out.U32(uint32_t(i.id));
      }
    out.Patch(place, n);
  }
}

void WriteTimelines(DebugReply& out) {
  out.U32(kStructureTimelineTag);
  const int32_t timelines = TimeLine_Count();
  out.U32(uint32_t(timelines));
  for (int32_t t = 0; t < timelines; ++t) {
    const CTimeLine* line = TimeLine_Data(t);
    out.String(line ? TimeLine_GetName(t) : nullptr);
    const int32_t moments = line ? line->GetMomentCount() : 0;
    out.U32(uint32_t(moments));
    for (int32_t m = 0; m < moments; ++m) {
      const MomentAction* action = line->GetMomentEvent(m);
      // A moment runs its handler's code, or a script attached at run time.
      const CCode* code = nullptr;
      if (action && action->event) code = action->event->code;
      else if (action && action->script >= 0)
        if (const CScript* s = Script_Data(action->script)) code = s->GetCode();
      out.U32(uint32_t(line->GetMomentTime(m)));
      out.U32(CodeIndex(code));
      out.U64(BytecodeAddress(code));
    }
  }
}

}  // namespace

const char* Debug_InstanceName(int32_t id) {
  const DebugInfoState& debug = GameData().debug;
  if (debug.instTable == 0 || debug.instCount <= 0) return nullptr;
  const int64_t k = int64_t(id) - kDebugFirstInstanceId;
  if (k < 0 || k >= debug.instCount) return nullptr;
  const DataImage image(const_cast<uint8_t*>(debug.bytes.data()), debug.bytes.size());
  uint32_t offset = 0;
  const char* text = nullptr;
  if (!image.ReadU32(debug.instTable + 4 * size_t(k), &offset) || offset == 0) return nullptr;
  return image.ReadText(offset, &text) ? text : nullptr;
}

void Debug_WriteGameStructure(DebugReply& out) {
  out.U32(kStructureVersionTag);
  out.U32(4);
  out.U32(0);  // the operating-system type of this platform
  WriteCode(out);
  WriteObjects(out);
  WriteScripts(out);
  WriteNames(out);
  WriteRooms(out);
  WriteTimelines(out);
}
