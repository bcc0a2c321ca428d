// Message boxes and the error dialog over SDL's message boxes.
#include "engine/platform/dialogs.h"

#include <SDL.h>

#include <cstdio>

#include "engine/host/joystick.h"
#include "engine/platform/gamepad.h"
#include "engine/platform/highscore.h"
#include "engine/platform/input.h"
#include "engine/platform/input_builtins.h"
#include "engine/platform/virtual_buttons.h"
#include "engine/platform/platform_services.h"
#include "engine/platform/save_area.h"
#include "engine/render/render_services.h"
#include "engine/world/game_data.h"
#include "engine/world/runner.h"
#include "engine/world/step.h"
#include "engine/world/world_services.h"

namespace {

bool CanShowDialogs() { return !WorldService().Headless() && RenderService().HasDisplay(); }

void SetClipboard(const char* text) { SDL_SetClipboardText(text); }

class PlatformLayerServices : public PlatformServices {
 public:
  void ShowMessageBox(const char* text, const char* caption) override { Dialogs_ShowMessageBox(text, caption); }
  int ShowErrorDialog(const char* text, bool mayIgnore) override { return Dialogs_ShowErrorDialog(text, mayIgnore); }

  // The save area
  std::string LoadSave_TranslateWritePath(const std::string& path) override {
    return ::LoadSave_TranslateWritePath(path.c_str());
  }
  std::string LoadSave_TranslateReadPath(const std::string& path) override {
    return ::LoadSave_TranslateReadPath(path.c_str());
  }
  std::string GetSaveAreaPrefix() override { return ::GetSaveAreaPrefix(); }
  void File_CreatePathDirectories(const std::string& path) override { ::File_CreatePathDirectories(path.c_str()); }
  void SaveArea_SetNames(const std::string& folder, const std::string& gameName) override {
    ::SaveArea_SetNames(folder, gameName);
  }
  bool LoadSave_SaveFileExists(const char* name) override { return ::LoadSave_SaveFileExists(name); }
  void* LoadSave_ReadSaveFile(const char* name, int32_t* size) override { return ::LoadSave_ReadSaveFile(name, size); }
  bool LoadSave_FileExists(const char* name) override { return ::LoadSave_FileExists(name); }
  void* LoadSave_ReadBundleFile(const char* name, int32_t* size) override {
    return ::LoadSave_ReadBundleFile(name, size);
  }
  bool LoadSave_WriteFile(const char* path, const void* data, int32_t size) override {
    return ::LoadSave_WriteFile(path, data, size);
  }
  void SaveWhitelist_AddPrefix(const char* folder) override { SaveWhitelist_Add(Whitelist::Save, folder, true); }

  // High scores
  void HighScore_Init() override { Highscore_Init(); }
  void HighScore_Load() override { Highscore_Load(); }
  void HighScore_Save() override { Highscore_Save(); }

  // Input
  void IO_Init() override { ::IO_Init(); }
  void IO_Clear() override { ::IO_Clear(); }
  void IO_CopyStateToPrevious() override { IO_CopyTouchPoints(); }
  void IO_EndRecording() override { IO_End(); }
  void IO_OnKeyDown(int key, bool repeat) override { ::IO_OnKeyDown(key, repeat); }
  void IO_OnKeyUp(int key) override { ::IO_OnKeyUp(key); }
  void IO_OnChar(int character) override { ::IO_OnChar(character); }
  void IO_OnMouseButtonDown(int button, int x, int y) override { ::IO_OnMouseButtonDown(button, x, y); }
  void IO_OnMouseButtonUp(int button, int x, int y) override { ::IO_OnMouseButtonUp(button, x, y); }
  void IO_OnMouseWheelUp() override { ::IO_OnMouseWheelUp(); }
  void IO_OnMouseWheelDown() override { ::IO_OnMouseWheelDown(); }
  void IO_OnMouseMove(int x, int y) override { ::IO_OnMouseMove(x, y); }
  void IO_StartStep() override { ::IO_StartStep(); }
  bool IO_KeyDown(int key) override { return ::IO_KeyDown(key); }
  bool IO_KeyPressed(int key) override { return ::IO_KeyPressed(key); }
  bool IO_KeyReleased(int key) override { return ::IO_KeyReleased(key); }
  bool IO_MouseButtonDown(int button, int device) override { return ::IO_MouseButtonDown(button, device); }
  bool IO_MouseButtonPressed(int button, int device) override { return ::IO_MouseButtonPressed(button, device); }
  bool IO_MouseButtonReleased(int button, int device) override { return ::IO_MouseButtonReleased(button, device); }
  bool IO_MouseWheelUp(int device) override { return ::IO_MouseWheelUp(device); }
  bool IO_MouseWheelDown(int device) override { return ::IO_MouseWheelDown(device); }
  int IO_GetCurrentKey() override { return ::IO_GetCurrentKey(); }
  void IO_SetCurrentKey(int key) override { ::IO_SetCurrentKey(key); }
  int IO_GetLastKey() override { return ::IO_GetLastKey(); }
  void IO_SetLastKey(int key) override { ::IO_SetLastKey(key); }
  int IO_GetLastChar() override { return ::IO_GetLastChar(); }
  void IO_SetLastChar(int character) override { ::IO_SetLastChar(character); }
  const char* IO_GetKeyboardString() override { return ::IO_GetKeyboardString(); }
  void IO_SetKeyboardString(const char* text) override { ::IO_SetKeyboardString(text); }
  int IO_GetMouseButton(int device) override { return ::IO_GetMouseButton(device); }
  void IO_SetMouseButton(int button, int device) override { ::IO_SetMouseButton(button, device); }
  int IO_GetMouseLastButton(int device) override { return ::IO_GetMouseLastButton(device); }
  void IO_SetMouseLastButton(int button, int device) override { ::IO_SetMouseLastButton(button, device); }
  int IO_GetMouseX(int device) override { return ::IO_GetMouseX(device); }
  int IO_GetMouseY(int device) override { return ::IO_GetMouseY(device); }

  void IO_VirtualButtonsClear() override { ::IO_VirtualButtonsClear(); }
  void IO_DrawVirtualButtons() override { ::IO_DrawVirtualButtons(); }

  // Gamepads and joysticks
  void XInput_ScanDevices() override { ::XInput_ScanDevices(); }
  void Gamepad_PostDiscoveredEvents() override { ::Gamepad_PostDiscoveredEvents(); }
  void Joystick_Detect() override { ::Joystick_Detect(); }
  bool Joystick_Read(int joystick, int* x, int* y, unsigned* buttons) override {
    JoyInfo info{};
    if (joyGetPos(uint32_t(joystick), &info) != kJoyNoError) return false;
    *x = int(info.xpos);
    *y = int(info.ypos);
    *buttons = info.buttons;
    return true;
  }
};

}  // namespace

void Dialogs_ShowMessageBox(const char* text, const char* caption) {
  if (CanShowDialogs() &&
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption ? caption : "", text ? text : "", nullptr) == 0)
    return;
  std::printf("%s: %s\n", caption ? caption : "", text ? text : "");
  std::fflush(stdout);
}

int ErrorDialog_Press(ErrorDialogState* state, int button, void (*setClipboard)(const char*)) {
  switch (button) {
    case kErrorButtonCopy:
      if (!state->cleared) setClipboard(state->text.c_str());
      return -1;
    case kErrorButtonClear:
      state->cleared = true;
      return -1;
    case kErrorButtonAbort:
      return kErrorDialogAbort;
    case kErrorButtonIgnore:
      return kErrorDialogIgnore;
    default:
      return -1;
  }
}

int Dialogs_ShowErrorDialog(const char* text, bool mayIgnore) {
  const int fallback = mayIgnore ? kErrorDialogIgnore : kErrorDialogAbort;
  if (!CanShowDialogs()) return fallback;

  ErrorDialogState state{text ? text : "", false};
  const SDL_MessageBoxButtonData buttons[] = {
      {0, kErrorButtonCopy, "Copy"},
      {0, kErrorButtonClear, "Clear"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kErrorButtonAbort, "Abort"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kErrorButtonIgnore, "Ignore"},
  };
  // SDL closes its box on every press, so Copy and Clear show it again with the current text.
  for (;;) {
    const std::string shown = state.cleared ? std::string(" ") : state.text;
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_ERROR;
    box.title = "Code Error";
    box.message = shown.c_str();
    box.numbuttons = mayIgnore ? 4 : 3;
    box.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return fallback;
    if (pressed < 0) pressed = mayIgnore ? kErrorButtonIgnore : kErrorButtonAbort;  // closed
    const int end = ErrorDialog_Press(&state, pressed, SetClipboard);
    if (end >= 0) return end;
  }
}

void Platform_RegisterServices() {
  static PlatformLayerServices services;
  PlatformServiceSlot().Set(&services);
  Runner_AddBuiltinRegistrar("HighScore", RegisterHighscoreCategory);
  Runner_AddBuiltinRegistrar("Interaction", RegisterInputFunctions);
  Runner_AddBuiltinRegistrar("Interaction", RegisterHighscoreFunctions);
  Runner_AddBuiltinRegistrar("Gamepad", RegisterGamepadFunctions);
  GameData_AddOptionsIniReader(IO_LoadVirtualButtons);
}
