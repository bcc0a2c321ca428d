// Saved games: a snapshot of the running game (the game-state values, the globals, every live room
// with its tiles and instances, the virtual buttons) written to a byte buffer or a file in the
// save area, and loads that are queued and applied first thing in the next step, only from a
// snapshot that was read completely.
#pragma once

#include <cstdint>

class IBuffer;

constexpr int32_t kSaveFormatMarker = 851;
// The same snapshot with the variables a game made at run time: the global block and every
// instance record are followed by those variables, by name. Written only when there are any, so
// that every other snapshot keeps the first layout.
constexpr int32_t kSaveFormatRunTimeMarker = 852;

// game_save: the snapshot into a file of the save area. The bytes go to a temporary file beside
// it that then replaces it, so a failed save keeps the last good file. False when it could not
// be written.
bool GameSave_ToFile(const char* name);
// game_save_buffer: the snapshot at the buffer's position; false for an unknown buffer.
bool GameSave_ToBuffer(int32_t bufferId);
// The four blocks in order at the buffer's position; false when the buffer refused an item.
bool GameSave_Write(IBuffer* buffer);

// game_load: reads the file (the save area first, then beside the game) into a buffer of its own
// and queues it; false with a console warning when there is no file or a load is queued.
bool GameLoad_QueueFile(const char* name);
// game_load_buffer: queues a buffer the game keeps (taken by id when the load is applied).
bool GameLoad_QueueBuffer(int32_t bufferId);
// The main loop's room request -300: queues the file named by GameLoad_RequestFile.
void GameLoad_RequestFile(const char* name);
void GameLoad_QueueRequested();
// First thing of every step: applies a queued snapshot. Nothing changes unless the whole snapshot
// was read; a damaged one writes "WARNING: Game load failed, <name> is damaged". True when a
// snapshot was applied.
bool GameLoad_ApplyPending();
// The marker of the last snapshot read.
int32_t GameLoad_LastMarker();

// Test hook: nothing queued.
void GameSave_Reset();
