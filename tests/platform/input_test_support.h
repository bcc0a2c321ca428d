// Shared by the input tests: the real platform layer behind a hidden offscreen window, with
// SDL events pushed into SDL's queue and taken by the window's message pump as real ones are.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/core/function_table.h"
#include "engine/core/seams/platform_services.h"
#include "engine/platform/dialogs.h"
#include "engine/platform/input.h"
#include "engine/render/main_window.h"
#include "engine/world/command_line.h"
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"

// Calls the built-in with real arguments; a string result comes back in text.
inline double CallBuiltin(const char* name, std::initializer_list<double> args, std::string* text = nullptr) {
  int32_t id = -1;
  EXPECT_TRUE(Function_Find(name, &id)) << name;
  Value values[4];
  Value* pointers[4];
  int n = 0;
  for (double a : args) {
    values[n] = Value::MakeReal(a);
    pointers[n] = &values[n];
    ++n;
  }
  Value result = Value::MakeUndefined();
  Function_CallByIndex(nullptr, nullptr, result, n, id, pointers);
  if (text) *text = Value_GetStringText(&result) ? Value_GetStringText(&result) : "";
  const double real = result.Is(ValueKind::Real) ? result.real : -1000;
  Value_Free(&result);
  return real;
}

class InputWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Header_Reset();
    Options_Reset();
    Settings_Reset();
    MainWindow_Reset();
    Platform_RegisterServices();
    Input_Reset();
    ASSERT_TRUE(GR_Window_Create(64, 48));
    Window_PumpMessages();  // whatever the creation itself queued
    StartRun();
  }
  void TearDown() override {
    IO_End();
    GR_Window_Destroy();
    Input_Reset();
    PlatformServiceSlot().Set(nullptr);
  }

  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
  static void Key(bool down, SDL_Scancode sc, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat;
    Push(e);
  }
  static void Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    Push(e);
  }
  static void Button(bool down, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  static void Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
  }
  static void Wheel(int notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = notches;
    Push(e);
  }
  // The input layer as a run starts, past its first step (which takes over what the step block
  // holds and drops what arrived before it).
  static void StartRun() {
    Input_Reset();
    IO_Init();
    Step();
  }
  // What the main loop does between two steps: pump the window's events, then start the step.
  static void Step() {
    Window_PumpMessages();
    IO_StartStep();
  }
};
