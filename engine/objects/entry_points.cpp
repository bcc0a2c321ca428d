// Entry points of compiled code that make objects.
#include "engine/objects/entry_points.h"

#include "engine/core/function_table.h"
#include "engine/core/object_registry.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_list.h"
#include "engine/core/variable_names.h"
#include "engine/objects/js_array.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"

void JS_EntryNewObject(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  JS_NewObject(&result);
  QXObjectBase* o = result.obj;
  // (name, value) pairs; a trailing name without its value is left out.
  for (int i = 0; i + 1 < argc; i += 2) {
    const char* name = args[i].Is(ValueKind::String) ? Value_GetStringText(&args[i]) : nullptr;
    if (!name || JS_IsInternalName(name)) continue;
    const int32_t slot = JS_PropertySlot(o, name);
    Value* place = nullptr;
    if (slot >= 0) {
      place = &o->slots[slot];
    } else {
      RVariable* entry = CVariableList::AllocNamedNode(name);
      o->variables->Link(entry);
      place = &entry->value;
    }
    place->Assign(&args[i + 1]);
    place->flags = kPropAttributes;
  }
}

void JS_EntryNewArray(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  if (argc > kJSMaxArrayElements) argc = 0;
  JS_NewArray(&result, argc, args);
}

void JS_EntryNewProperty(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  auto* record = new QXObjectBase(2, QXObjectBase::kAccessor);
  GlobalObjectList_Add(record);
  for (int part = 0; part < 2; ++part) {
    // Slot 0 the getter (argument 1), slot 1 the setter (argument 0).
    const int arg = part == 0 ? 1 : 0;
    QXObjectBase* f = arg < argc ? JS_AsObject(&args[arg]) : nullptr;
    if (f) record->slots[part] = Value{{.obj = f}, 0, uint32_t(ValueKind::Accessor)};
  }
  result = JS_ObjectValue(record);
}

void JS_EntryScriptRef(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  if (argc < 1) return;
  const int32_t index = GetArgInt32(args, 0) - kVariableIdBase;
  WorldServices& world = WorldService();
  if (index < 0 || !world.Script_Exists(index)) return;
  CCode* code = world.Script_Code(index);
  // The code object stands for the script: it is what a call runs.
  result = JS_ObjectValue(JS_NewScriptFunction(code, code));
}
