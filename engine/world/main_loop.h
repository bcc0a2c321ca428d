// The main loop: frame pacing at the room speed, one step per frame between the frame's start
// and end, and the pending room request acted on after every frame.
#pragma once

#include <cstdint>

// Room requests
constexpr int kRoomRequestNone = -1;
constexpr int kRoomRequestEndGame = -100;
constexpr int kRoomRequestRestart = -200;
constexpr int kRoomRequestLoad = -300;
constexpr int kRoomRequestAbort = -400;

struct MainLoopState {
  bool running = false;
  int32_t roomRequest = kRoomRequestNone;
  bool framePacing = true;
  bool debuggerHold = false;
  int32_t fps = 0;
  int64_t frameDue = 0;
  int64_t frameWindowStart = 0;
  int32_t framesCounted = 0;
  int64_t stepTime = 0;
  int64_t stepDuration = 0;  // microseconds of the last step (delta_time)
  int32_t stepCounter = 0;
  int32_t displayChangeCountdown = 0;
};
MainLoopState& MainLoop();
void MainLoop_Reset();

void Timing_Init();
int64_t GetTimeMicros();
void SleepMicros(int64_t us);

void Run_Start();
void EnterMainLoop();
// Runs one frame; returns the room speed that paced it.
int RunFrame();
void StartGame();
void EndGame();
void Game_End();

// Runs once after each step, before the room request is acted on (tests and tools).
using FrameHook = void (*)();
void MainLoop_SetFrameHook(FrameHook hook);
