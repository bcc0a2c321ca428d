// libFuzzer target: any bytes as the outside input of the input layer (the first byte picks
// one): frames of a playback file read over the step state and then used by a step and the
// keyboard-string reader; an "options.ini" with virtual buttons, hit-tested by a touch; a saved
// game's virtual-button state. Nothing may crash, leak or read outside the data. With
// FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus and ends.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/ini_document.h"
#include "engine/core/seams/data_services.h"
#include "engine/platform/input.h"
#include "engine/platform/input_recording.h"
#include "engine/platform/virtual_buttons.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

// Typed reads over the fuzzer's bytes: 16-bit items take two bytes, others four.
struct ByteItems : DataServices {
  const uint8_t* data = nullptr;
  size_t size = 0, at = 0;
  int Buffer_Read(IBuffer*, int type, Value* out) override {
    const size_t n = type == 4 ? 2 : 4;
    if (at + n > size) return -1;
    int32_t v = 0;
    if (n == 2) {
      int16_t s;
      std::memcpy(&s, data + at, 2);
      v = s;
    } else {
      std::memcpy(&v, data + at, 4);
    }
    at += n;
    *out = Value::MakeReal(v);
    return 0;
  }
};

std::vector<uint8_t> Tagged(uint8_t kind, const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.insert(bytes.begin(), kind);
  return bytes;
}

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  InputState state{};
  state.keysPressed[65] = state.keysDown[65] = 1;
  state.keyboardString[0] = 'h';
  state.lastKey = 65;
  std::vector<uint8_t> frame(1 + kInputRecordFrameSize, 0);
  InputRecord_Encode(state, frame.data() + 1);
  seeds.push_back(frame);
  seeds.push_back(Tagged(1,
                         "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2\nTEXTURE=t.png\n[IO_BUTTON_0]\nX=0\nY=0\nW=20\nH=20\n"
                         "KEY=a\n[IO_BUTTON_1]\nX=5\nY=5\nW=5\nH=5\nBUTTON=MB_LEFT\n"));
  std::vector<uint8_t> saved = {2};
  const int32_t head[] = {851, 2};
  saved.insert(saved.end(), reinterpret_cast<const uint8_t*>(head), reinterpret_cast<const uint8_t*>(head) + 8);
  saved.resize(saved.size() + 2 * 44, 1);
  seeds.push_back(saved);
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup("input_", Seeds), true);
  (void)ready;
  if (size < 1) return 0;
  Input_Reset();
  IO_Init();
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  switch (data[0] % 3) {
    case 0:
      for (size_t at = 0; at < n; at += kInputRecordFrameSize) {
        InputRecord_Decode(body + at, std::min(n - at, kInputRecordFrameSize), &IO_State());
        IO_GetKeyboardString();
        IO_OnKeyUp(IO_GetLastKey());
        IO_OnChar(8);
        IO_KeyboardCheck(IO_GetCurrentKey());
        IO_MouseCheck(IO_GetMouseButton(0));
      }
      break;
    case 1: {
      IniFile ini;
      ini.Parse(std::string(reinterpret_cast<const char*>(body), n));
      IO_LoadVirtualButtons(ini);
      IO_OnMouseButtonDown(1, n > 0 ? body[0] : 0, n > 1 ? body[1] : 0);
      IO_CopyTouchPoints();
      IO_UpdateVirtualButtons();
      break;
    }
    default: {
      ByteItems items;
      items.data = body;
      items.size = n;
      DataServiceSlot().Set(&items);
      if (IO_LoadState(nullptr)) {
        IO_CopyTouchPoints();
        IO_UpdateVirtualButtons();
      }
      DataServiceSlot().Set(nullptr);
      break;
    }
  }
  IO_End();
  return 0;
}
