// The game's file handles: 31 binary files and 31 text files by small ids, each a buffered file
// written back when it is closed, and the single legacy file of the oldest file_* built-ins.
#pragma once

#include <cstdint>
#include <span>

#include "engine/platform/builtin_list.h"
#include "engine/platform/buffered_file.h"

constexpr int32_t kFileSlots = 31;

// The file behind a binary or text id (1 to 31) that is open; null otherwise.
BufferedFile* BinaryFiles_Get(int32_t id);
BufferedFile* TextFiles_Get(int32_t id);

// Empties both tables and closes the legacy file without writing anything (start-up, tests).
void BinaryFiles_Reset();
void TextFiles_Reset();
// Shutdown: every binary file still open is closed and written back when it was opened for
// writing, and so is the legacy file (its stream would have been flushed at exit); text files
// left open are dropped unwritten.
void File_CloseAll();

// The file-handle built-ins in their registration order.
std::span<const NamedBuiltin> FileHandles_Builtins();
