// The variable-name registry: names to ids and back, the name tables of newer game data.
#include "engine/core/variable_names.h"

#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/variable_access.h"

namespace {

constexpr const char* kUnknownVariable = "<unknown variable>";

struct LocalTable {
  std::string codeName;
  std::vector<std::string> names;
};

// Module state ---------------------------------------------------------------
struct Registry {
  std::vector<std::string> runtimeNames;  // entry n has id 100000 + n
  std::vector<std::string> globalNames;   // by slot; empty entries are skipped by searches
  std::vector<std::string> instanceNames;
  std::vector<LocalTable> locals;
  bool versionMode = false;
};
// The name functions return pointers into these strings, not copies. Adding a runtime name can
// reallocate its vector and move the strings, so a pointer should not be held across
// Code_Variable_FindOrAdd, Code_Variable_Init or a reset.
Registry g_registry;

// Gives the first slot with that name. An empty name gives -1, since unnamed slots are empty
// strings too and would otherwise match.
int32_t IndexOf(const std::vector<std::string>& names, const char* name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (!names[i].empty() && names[i] == name) return static_cast<int32_t>(i);
  return -1;
}

const char* EntryOr(const std::vector<std::string>& names, int32_t slot) {
  // A slot the data never named reads like one outside the table.
  const bool named = slot >= 0 && size_t(slot) < names.size() && !names[size_t(slot)].empty();
  return named ? names[size_t(slot)].c_str() : kUnknownVariable;
}

// Offset 0 stands for an empty name and is no error; null means the text could not be read, which
// makes Code_Variable_LoadLocals fail.
const char* NameAt(const DataImage& image, uint32_t offset) {
  const char* text = nullptr;
  if (offset == 0) return "";
  return image.ReadText(offset, &text) ? text : nullptr;
}

}  // namespace

// Built-ins are tried first, so a name that belongs to one is not registered from here and keeps
// its built-in id.
int32_t Code_Variable_Find(const char* name) {
  const int32_t builtin = Variable_FindBuiltin(name);
  return builtin >= 0 ? builtin : Code_Variable_FindOrAdd(name);
}

// The id follows from the position in the list: the fourth name added gets 100003. Names are only
// appended, so an id stays valid until the registry is reset.
int32_t Code_Variable_FindOrAdd(const char* name) {
  const int32_t id = Code_Variable_Lookup(name);
  if (id >= 0) return id;
  g_registry.runtimeNames.emplace_back(name ? name : "");
  return kVariableIdBase + static_cast<int32_t>(g_registry.runtimeNames.size() - 1);
}

// Adds nothing, which lets a loader test for a name. Unlike IndexOf it can match an empty entry,
// because a null name is registered as "".
int32_t Code_Variable_Lookup(const char* name) {
  const std::vector<std::string>& names = g_registry.runtimeNames;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == (name ? name : "")) return kVariableIdBase + static_cast<int32_t>(i);
  return -1;
}

// Sizes both tables and drops the names they held, so it has to run before Code_Variable_SetName,
// which does not grow them. Runtime names stay, and a negative count gives an empty table.
void Code_Variable_Init(int32_t globalCount, int32_t instanceCount) {
  g_registry.globalNames.assign(size_t(globalCount > 0 ? globalCount : 0), std::string());
  g_registry.instanceNames.assign(size_t(instanceCount > 0 ? instanceCount : 0), std::string());
}

int32_t Code_Variable_SetName(const char* name, int32_t scope, int32_t slot) {
  // A built-in variable's name means the built-in whatever scope the data gives it: a slot under
  // that name could never be reached by name.
  const int32_t builtin = Variable_FindBuiltin(name);
  // With the built-in scope, a name that is no built-in returns -1 here.
  if (scope == kScopeBuiltin || builtin >= 0) return builtin;
  std::vector<std::string>* table = scope == kScopeGlobal ? &g_registry.globalNames
                                    : scope == kScopeSelf ? &g_registry.instanceNames
                                                          : nullptr;
  // A slot outside the table the VARI header sized is not stored (it would write past it).
  if (table && slot >= 0 && size_t(slot) < table->size()) (*table)[size_t(slot)] = name ? name : "";
  // The id is formed even when no name was stored, as for a local scope: slot 7 gives 100007.
  return kVariableIdBase + slot;
}

// Builds the tables aside and moves them in only after the last record was read, so a failed load
// leaves the earlier locals in place.
bool Code_Variable_LoadLocals(const DataImage& image, size_t begin, size_t end) {
  ImageCursor in(image, begin, end);
  const uint32_t records = in.U32();
  // A record takes at least 8 bytes, its count and its name offset, so an absurd count is refused
  // before reserve asks for memory.
  if (!in.Fits(records, 8)) return false;
  std::vector<LocalTable> locals;
  locals.reserve(records);
  for (uint32_t r = 0; r < records; ++r) {
    const uint32_t count = in.U32();
    const char* codeName = NameAt(image, in.U32());
    if (!in.Ok() || !codeName || !in.Fits(count, 8)) return false;
    LocalTable table{codeName, {}};
    table.names.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      // Each local is a pair of words; the first is read only to step over it.
      in.U32();
      const char* local = NameAt(image, in.U32());
      if (!in.Ok() || !local) return false;
      table.names.emplace_back(local);
    }
    locals.push_back(std::move(table));
  }
  g_registry.locals = std::move(locals);
  return true;
}

void Code_Variable_SetVersionMode(bool newForms) { g_registry.versionMode = newForms; }

int32_t Code_Variable_FindInstance(const char* name) { return IndexOf(g_registry.instanceNames, name ? name : ""); }
int32_t Code_Variable_FindGlobal(const char* name) { return IndexOf(g_registry.globalNames, name ? name : ""); }

// Global names apply only to the global object while the object runtime is off. In every other
// case the instance names are searched.
int32_t Variable_FindSlotByName(QXObjectBase* object, const char* name) {
  if (object == Variable_GlobalObject() && !ObjectRuntimeService().IsEnabled()) return Code_Variable_FindGlobal(name);
  return Code_Variable_FindInstance(name);
}

const char* Code_Variable_GetName(const char* codeName, int32_t scope, int32_t id) {
  if (id < kVariableIdBase) return Variable_GetBuiltinName(id);
  return Code_Variable_GetScopedName(codeName, scope, id);
}

const char* Code_Variable_GetScopedName(const char* codeName, int32_t scope, int32_t id) {
  const int32_t slot = id - kVariableIdBase;
  // Without version mode the scope and code name play no part: ids index the runtime list.
  if (!g_registry.versionMode) return EntryOr(g_registry.runtimeNames, slot);
  if (slot < 0) return kUnknownVariable;
  if (scope == kScopeGlobal) return EntryOr(g_registry.globalNames, slot);
  if (scope == kScopeLocal || scope == -12) {
    // The first table with this code name decides, even if it has no name for the slot.
    for (const LocalTable& table : g_registry.locals)
      if (codeName && table.codeName == codeName) return EntryOr(table.names, slot);
    return kUnknownVariable;
  }
  if (scope == kScopeSelf || scope == -9 || scope == -11 || scope > kVariableIdBase)
    return EntryOr(g_registry.instanceNames, slot);
  return kUnknownVariable;
}

void Code_Variable_Free() {}

void Code_Variable_Reset() { g_registry = Registry{}; }

int32_t Code_Variable_Count() { return static_cast<int32_t>(g_registry.runtimeNames.size()); }

const char* Code_Variable_RuntimeName(int32_t id) {
  // Widened to 64 bits because subtracting the base from a very low negative id would overflow
  // int32.
  const int64_t slot = int64_t(id) - kVariableIdBase;
  const std::vector<std::string>& names = g_registry.runtimeNames;
  return slot >= 0 && uint64_t(slot) < names.size() ? names[size_t(slot)].c_str() : nullptr;
}

// Each entry carries its slot, not its id, so slot 5 is listed as 5 and not 100005. Unnamed slots
// are left out, and a scope other than local, global or self gives an empty list.
std::vector<VariableNameEntry> Code_Variable_Names(int32_t scope) {
  std::vector<VariableNameEntry> out;
  auto add = [&](const std::vector<std::string>& names, const char* codeName) {
    for (size_t i = 0; i < names.size(); ++i)
      if (!names[i].empty()) out.push_back(VariableNameEntry{int32_t(i), names[i].c_str(), codeName});
  };
  if (scope == kScopeLocal) {
    for (const LocalTable& table : g_registry.locals) add(table.names, table.codeName.c_str());
  } else if (scope == kScopeGlobal || scope == kScopeSelf) {
    // The newer tables once a VARI chunk sized them; a compiled game names its slots in the
    // runtime list whatever its data's form.
    const bool tables =
        g_registry.versionMode && (!g_registry.globalNames.empty() || !g_registry.instanceNames.empty());
    if (!tables) add(g_registry.runtimeNames, nullptr);
    else add(scope == kScopeGlobal ? g_registry.globalNames : g_registry.instanceNames, nullptr);
  }
  return out;
}
