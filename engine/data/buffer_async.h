// Asynchronous buffer save and load: saves and loads gathered into a named group (or a group of
// one, "default") become one request of the asynchronous request list; the request does all its
// file work on the game thread at the list's next pass and reports as event 72 with a map
// {"id", "status", "error"}.
#pragma once

#include "engine/core/value.h"

class CInstance;

// The five built-ins (registered with the other buffer_* names).
void F_BUFFER_Save_Async(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void F_BUFFER_Load_Async(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void F_BUFFER_Async_Group_Begin(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void F_BUFFER_Async_Group_End(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void F_BUFFER_Async_Group_Option(Value& result, CInstance* self, CInstance* other, int argc, Value* args);

// The asynchronous event these requests report as.
constexpr int kAsyncSaveLoadEvent = 72;

// Test hook: the open group, the pending entries and the options forgotten.
void BufferAsync_Reset();
