// Input recording and playback: every step's keyboard and mouse state as one fixed-size frame of
// a headerless file ("-record"), or the step state read back from such a file in place of the
// live input ("-playback").
#pragma once

#include <cstddef>
#include <cstdint>

struct InputState;

constexpr size_t kInputRecordFrameSize = 3034;

enum class InputRecordMode { None, Record, Playback };

// Opens the file for the mode (a file already open is closed first); without a name, or when
// the open fails, nothing is recorded or played but the mode stays.
void IO_RecordOpen(InputRecordMode mode, const char* fileName);
void IO_RecordClose();
InputRecordMode IO_RecordGetMode();
bool IO_RecordFileOpen();

// Writes the step state as one frame and flushes it; nothing without an open file.
void IO_RecordWriteFrame();
// Reads the next frame over the step state; nothing without a file or at its end. A frame cut
// short leaves the remaining fields as they were.
void IO_PlaybackReadFrame();

// The frame image of a state, and a state's fields from an image of up to a whole frame (the
// fields the bytes do not reach stay as they were).
void InputRecord_Encode(const InputState& state, uint8_t out[kInputRecordFrameSize]);
void InputRecord_Decode(const uint8_t* bytes, size_t size, InputState* state);
