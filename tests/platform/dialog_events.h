// Drives a dialog window of our own with SDL events addressed to it, as the window system
// queues them for a window with the keyboard and mouse focus.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/host/dialog_window.h"

namespace dialog_events {

inline void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }

inline void Type(uint32_t window, const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window;
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  Push(e);
}

inline void Key(uint32_t window, SDL_Keycode key) {
  for (bool down : {true, false}) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    Push(e);
  }
}

inline void Button(uint32_t window, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = window;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  Push(e);
}

// A press and release in the middle of the part.
inline void Click(const DialogWindow& w, DialogPart part) {
  const SDL_Rect r = w.PartRect(part);
  ASSERT_GT(r.w, 0);
  Button(w.WindowId(), true, r.x + r.w / 2, r.y + r.h / 2);
  Button(w.WindowId(), false, r.x + r.w / 2, r.y + r.h / 2);
}

inline void Close(uint32_t window) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(e);
}

}  // namespace dialog_events
