// Input recording and playback: one 3034-byte little-endian frame per step, written field by
// field and flushed at once so that a recording survives a crash.
#include "engine/platform/input_recording.h"

#include <cstdio>
#include <cstring>

#include "engine/platform/input.h"

namespace {

// One open recording at a time; mode can be set while file stays null.
struct RecordingState {
  InputRecordMode mode = InputRecordMode::None;
  FILE* file = nullptr;
};
// File-scope state, so recording and playback share the one file and cannot run together.
RecordingState g_recording;

// The frame's fields in file order, over one state; Visit hands each field's bytes and the
// width of its elements to the caller.
template <class State, class Visit>
void ForEachField(State& s, Visit&& visit) {
  // Order and widths here define the file format; the sizes add up to 3034: 2 + 2050 + 8 + 768 +
  // 80 + 90 + 20 + 16. Touch points and the device positions are not in the frame.
  visit(&s.lastChar, 2, 1);
  visit(s.keyboardString, 2, kKeyboardStringUnits);
  visit(&s.lastKey, 4, 1);
  visit(&s.currentKey, 4, 1);
  visit(s.keysDown, 1, kInputKeyCount);
  visit(s.keysReleased, 1, kInputKeyCount);
  visit(s.keysPressed, 1, kInputKeyCount);
  visit(s.mouseLastButton, 4, kMouseDeviceCount);
  visit(s.mouseButton, 4, kMouseDeviceCount);
  // The two-dimensional mouse arrays are walked as one flat run of 30 bytes, device by device.
  visit(s.mouseDown, 1, kMouseDeviceCount * kMouseButtonCount);
  visit(s.mouseReleased, 1, kMouseDeviceCount * kMouseButtonCount);
  visit(s.mousePressed, 1, kMouseDeviceCount * kMouseButtonCount);
  visit(s.wheelUp, 1, kMouseDeviceCount);
  visit(s.wheelDown, 1, kMouseDeviceCount);
  visit(&s.cursor.x, 4, 1);
  visit(&s.cursor.y, 4, 1);
  visit(&s.mouseX, 4, 1);
  visit(&s.mouseY, 4, 1);
}

// Signed 32-bit fields are read as unsigned, which keeps their bits unchanged for the byte split.
uint32_t ReadElement(const void* field, int width, int index) {
  if (width == 1) return static_cast<const uint8_t*>(field)[index];
  if (width == 2) return static_cast<const uint16_t*>(field)[index];
  return static_cast<const uint32_t*>(field)[index];
}

// Narrowing to the field's width keeps only the low bytes that Decode assembled.
void WriteElement(void* field, int width, int index, uint32_t v) {
  if (width == 1)
    static_cast<uint8_t*>(field)[index] = uint8_t(v);
  else if (width == 2)
    static_cast<uint16_t*>(field)[index] = uint16_t(v);
  else
    static_cast<uint32_t*>(field)[index] = v;
}

}  // namespace

// Each element is written low byte first, so a lastKey of 0x0102 becomes the bytes 02 01 00 00 on
// any host.
void InputRecord_Encode(const InputState& state, uint8_t out[kInputRecordFrameSize]) {
  size_t at = 0;
  ForEachField(state, [&](const void* field, int width, int count) {
    for (int i = 0; i < count; ++i) {
      const uint32_t v = ReadElement(field, width, i);
      for (int b = 0; b < width; ++b) out[at++] = uint8_t(v >> (8 * b));
    }
  });
}

void InputRecord_Decode(const uint8_t* bytes, size_t size, InputState* state) {
  size_t at = 0;
  ForEachField(*state, [&](void* field, int width, int count) {
    // An element is written only when its whole width lies inside size; once the bytes run out,
    // the rest of the state keeps its old values.
    for (int i = 0; i < count && at + size_t(width) <= size; ++i) {
      uint32_t v = 0;
      for (int b = 0; b < width; ++b) v |= uint32_t(bytes[at++]) << (8 * b);
      WriteElement(field, width, i, v);
    }
  });
}

void IO_RecordOpen(InputRecordMode mode, const char* fileName) {
  // Closing resets mode to None, so the new mode is set after it.
  IO_RecordClose();
  g_recording.mode = mode;
  // No name: the mode is kept but no file is opened, so the frame calls do nothing.
  if (mode == InputRecordMode::None || !fileName || !*fileName) return;
  // Recording truncates any existing file; playback opens it read-only.
  g_recording.file = std::fopen(fileName, mode == InputRecordMode::Record ? "w+b" : "rb");
  // Unbuffered, so each frame goes straight to the file together with the fflush after the write.
  if (g_recording.file) std::setvbuf(g_recording.file, nullptr, _IONBF, 0);
}

void IO_RecordClose() {
  if (g_recording.file) std::fclose(g_recording.file);
  // Puts mode back to None and file to null.
  g_recording = RecordingState{};
}

InputRecordMode IO_RecordGetMode() { return g_recording.mode; }
bool IO_RecordFileOpen() { return g_recording.file != nullptr; }

void IO_RecordWriteFrame() {
  if (!g_recording.file) return;
  uint8_t frame[kInputRecordFrameSize];
  InputRecord_Encode(IO_State(), frame);
  // A failed write is not checked; the step goes on.
  std::fwrite(frame, 1, sizeof frame, g_recording.file);
  std::fflush(g_recording.file);
}

void IO_PlaybackReadFrame() {
  if (!g_recording.file) return;
  uint8_t frame[kInputRecordFrameSize];
  const size_t n = std::fread(frame, 1, sizeof frame, g_recording.file);
  // A short read at the end of the file still decodes what was read; zero bytes leave the step
  // state as it was.
  if (n > 0) InputRecord_Decode(frame, n, &IO_State());
}
