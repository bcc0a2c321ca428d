// What the interpreter's runtime-on forms do with script objects: the member reads, writes and
// deletes of targets -9 (by name) and -10 (by key), and the call through a function value.
#pragma once

#include <cstdint>

#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/value.h"

void JS_VMGetMember(const Value* object, const Value* key, const char* name, int32_t slot, const char* unresolved,
                    Value* out);
void JS_VMPutMember(const Value* object, const Value* key, const char* name, int32_t slot, const char* unresolved,
                    const Value* value);
bool JS_VMDeleteMember(const Value* object, const Value* key, const char* name);
int JS_VMPrepareCallv(const Value* target, const Value* receiver, int argc, Value* args, ObjectCallPlan* plan);
