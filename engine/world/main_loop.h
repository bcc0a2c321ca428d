// The main loop: frame pacing at the room speed, one step per frame between the frame's start
// and end, the room request acted on after every frame, and the game and room start and end
// sequences that create instances, run creation code, carry persistent instances between rooms
// and keep persistent rooms.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/dispatch_epoch.h"

class CRoom;

// Room requests
constexpr int kRoomRequestNone = -1;
constexpr int kRoomRequestEndGame = -100;
constexpr int kRoomRequestRestart = -200;
constexpr int kRoomRequestLoad = -300;
constexpr int kRoomRequestAbort = -400;

constexpr int kDefaultRoomSpeed = 60;        // frames per second without a room
constexpr int64_t kMaxFrameWait = 1000000;   // a frame waits at most one second
constexpr int64_t kMaxSleep = 3000000;       // a sleep is cut to three seconds
constexpr int kMaxSleepWakes = 16;           // timer sleeps of one wait, however often a signal wakes it

// The pending room request (a room index or one of the requests above), read as a number. Every
// write goes through the one assignment, which moves the dispatch epoch when the request changes:
// an event run then sees a room change asked for by a handler without reading the request itself.
class PendingRoomRequest {
 public:
  constexpr PendingRoomRequest(int32_t request = kRoomRequestNone) : value_(request) {}
  constexpr PendingRoomRequest(const PendingRoomRequest&) = default;
  PendingRoomRequest& operator=(int32_t request) {
    if (request != value_) {
      value_ = request;
      DispatchEpoch_Advance();
    }
    return *this;
  }
  PendingRoomRequest& operator=(const PendingRoomRequest& other) { return *this = other.value_; }
  constexpr operator int32_t() const { return value_; }

 private:
  int32_t value_;
};

struct MainLoopState {
  bool running = false;
  PendingRoomRequest roomRequest = kRoomRequestNone;
  bool framePacing = true;
  bool debuggerHold = false;
  bool drawingEnabled = true;
  int32_t fps = 0;
  int64_t frameDue = 0;
  int64_t frameStarted = 0;  // when the last frame's wait ended (its lateness: frameStarted - frameDue)
  int64_t frameWindowStart = 0;
  int32_t framesCounted = 0;
  int64_t stepTime = 0;
  int64_t stepDuration = 0;  // microseconds of the last step (delta_time)
  int32_t stepCounter = 0;
  int32_t displayChangeCountdown = 0;
  int32_t currentRoomIndex = -1;
  bool quitPosted = false;  // the window was asked to close: the next message pump ends the run
};
namespace main_loop_detail {
// Constant-initialised, so it is ready before any other file's start-up code runs.
extern MainLoopState state;
}  // namespace main_loop_detail
inline MainLoopState& MainLoop() { return main_loop_detail::state; }
// Back to the state of a new process (tests): live rooms and carried instances are freed.
void MainLoop_Reset();

void Timing_Init();
int64_t GetTimeMicros();
// The clock and the timer wait behind GetTimeMicros and SleepMicros; null members stand for the
// steady clock and a real sleep (tests pace frames on a clock of their own).
struct PacingClock {
  int64_t (*nowMicros)() = nullptr;
  void (*waitMicros)(int64_t us) = nullptr;
};
void Timing_SetClock(const PacingClock& clock);
void SleepMicros(int64_t us);
void SleepMicroseconds(int64_t us);
// The microseconds a frame waits: what is left of 1/speed seconds since the due time, never
// negative, at most one second.
int64_t Frame_Wait(int64_t now, int64_t due, int speed);

void Run_Start();
void EnterMainLoop();
// Runs one frame; returns the room speed (60 without a room).
int RunFrame();
void StartGame();
void StartRoom(int32_t room, bool gameStart);
void EndRoom(bool gameEnd);
void GotoRoom(int32_t room);
void EndGame();
void LoadGame();
void Game_End();
void FreeCarriedInstances();
// Frees the live rooms with their instances and layers; no room is current after it.
void MainLoop_FreeLiveRooms();

// The live room kept for a room index (a persistent room left earlier, or the current room).
CRoom* MainLoop_LiveRoom(int32_t index);
int32_t MainLoop_LiveRoomCount();
// A loaded game's live rooms take the table's place; the old ones are destroyed.
void MainLoop_ReplaceLiveRooms(std::vector<std::unique_ptr<CRoom>> rooms);
int32_t MainLoop_CarriedCount();

// Runs once after each step, before the room request is acted on (tests and tools).
using FrameHook = void (*)();
void MainLoop_SetFrameHook(FrameHook hook);
