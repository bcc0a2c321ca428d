// Message boxes and the error dialog over SDL's message boxes.
#include "engine/platform/dialogs.h"

#include <SDL.h>

#include <cstdio>

#include "engine/platform/platform_services.h"
#include "engine/render/render_services.h"
#include "engine/world/world_services.h"

namespace {

bool CanShowDialogs() { return !WorldService().Headless() && RenderService().HasDisplay(); }

void SetClipboard(const char* text) { SDL_SetClipboardText(text); }

class PlatformLayerServices : public PlatformServices {
 public:
  void ShowMessageBox(const char* text, const char* caption) override { Dialogs_ShowMessageBox(text, caption); }
  int ShowErrorDialog(const char* text, bool mayIgnore) override { return Dialogs_ShowErrorDialog(text, mayIgnore); }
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
