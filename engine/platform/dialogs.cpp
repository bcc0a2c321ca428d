// Message boxes and the error dialog over SDL's message boxes.
#include "engine/platform/dialogs.h"

#include <SDL.h>

#include <cstdio>

#include "engine/platform/platform_services.h"
#include "engine/platform/save_area.h"
#include "engine/render/render_services.h"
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
}
