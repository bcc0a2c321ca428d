// The main loop: frame pacing, the frame, and the room request.
#include "engine/world/main_loop.h"

#include <chrono>
#include <thread>

#include "engine/audio/audio_services.h"
#include "engine/core/console.h"
#include "engine/render/render_services.h"
#include "engine/world/command_line.h"
#include "engine/world/runner.h"

namespace {

MainLoopState g_loop;
std::chrono::steady_clock::time_point g_timeBase;
FrameHook g_frameHook = nullptr;

constexpr int kDefaultSpeed = 60;

int CurrentRoomSpeed() { return kDefaultSpeed; }

}  // namespace

MainLoopState& MainLoop() { return g_loop; }
void MainLoop_Reset() { g_loop = MainLoopState{}; }
void MainLoop_SetFrameHook(FrameHook hook) { g_frameHook = hook; }

void Timing_Init() { g_timeBase = std::chrono::steady_clock::now(); }

int64_t GetTimeMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_timeBase).count();
}

void SleepMicros(int64_t us) {
  if (us <= 0) return;
  if (us >= 3000000) us = 3000000;
  const int64_t start = GetTimeMicros();
  const int64_t end = start + us;
  const int64_t ms = (us - int64_t(Settings().sleepMargin) * 1000) / 1000;
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  for (;;) {
    ProcessMessages();
    const int64_t t = GetTimeMicros();
    if (t < start || t >= end) break;
    std::this_thread::yield();
  }
}

void Run_Start() {
  if (!g_loop.running) {
    g_loop.running = true;
    StartGame();
  }
  g_loop.running = true;
  g_loop.debuggerHold = false;
  EnterMainLoop();
}

void EnterMainLoop() {
  g_loop.frameDue = g_loop.frameWindowStart = GetTimeMicros();
  g_loop.fps = 0;
  g_loop.framesCounted = 0;
  ProcessMessages();
  RunnerConsole.Output("**********************************.\n");
  RunnerConsole.Output("Entering main loop.\n");
  RunnerConsole.Output("**********************************.\n");
  g_loop.stepTime = GetTimeMicros();
}

void StartGame() {
  RunnerConsole.Output("StartGame()\n");
  g_loop.stepCounter = 0;
  g_loop.roomRequest = kRoomRequestNone;
  RunnerConsole.Output("StartGame() - DONE\n");
  ReportTotalMemory();
}

int RunFrame() {
  int64_t now = GetTimeMicros();
  if (now < g_loop.frameDue) g_loop.frameDue = now;
  const int speed = CurrentRoomSpeed();
  const int64_t elapsed = now - g_loop.frameDue;
  double waitReal = 1000000.0 / speed - double(elapsed);
  if (waitReal < 0) waitReal = 0;
  int64_t wait = static_cast<int64_t>(waitReal);
  if (wait > 1000000) wait = 1000000;
  if (g_loop.framePacing) SleepMicros(wait);
  if (!g_loop.running) return kDefaultSpeed;

  g_loop.frameDue = now + wait;
  if (g_loop.frameDue / 1000000 > g_loop.frameWindowStart / 1000000) {
    g_loop.fps = g_loop.framesCounted;
    g_loop.framesCounted = 0;
    g_loop.frameWindowStart = g_loop.frameDue;
  } else if (g_loop.frameDue < g_loop.frameWindowStart) {
    g_loop.frameWindowStart = g_loop.frameDue;
  }
  ++g_loop.framesCounted;

  AudioService().Sound_Tick();

  if (!g_loop.debuggerHold) {
    RenderService().GR_StartFrame();
    ++g_loop.stepCounter;
    if (g_frameHook) g_frameHook();
    RenderService().GR_EndFrame(g_loop.roomRequest < 0);

    switch (g_loop.roomRequest) {
      case kRoomRequestNone:
        break;
      case kRoomRequestEndGame:
      case kRoomRequestAbort:
        g_loop.running = false;
        return kDefaultSpeed;
      case kRoomRequestRestart:
        EndGame();
        StartGame();
        break;
      default:
        // Rooms, saved games: acted on once the world has them.
        g_loop.roomRequest = kRoomRequestNone;
        break;
    }
  }
  return speed;
}

void EndGame() {}

void Game_End() { g_loop.roomRequest = kRoomRequestEndGame; }
