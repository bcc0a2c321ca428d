// What the runtime core, the world model and the dialogs ask of the remote debugger link, and
// the real frame rate it keeps. Implemented by engine/debugger/ (debugger.cpp), which registers
// it at start-up.
#pragma once

#include "engine/core/seams/service_slot.h"

struct DebuggerServices {
  virtual ~DebuggerServices() = default;

  // Start-up: starts the link when the command line asks for it ("-debugger PORT").
  virtual void Debug_InitRemoteInterface() {}
  virtual bool Debug_IsConnected() { return false; }
  virtual void Debug_AppendOutput(const char* /*text*/) {}
  // Holds the game while the debugger keeps it paused: true when a step was requested, false
  // when the game was resumed.
  virtual bool Debug_WaitWhilePaused() { return false; }
  // The debugger link's step: polls the link, answers its requests, may hold the game paused and
  // records the time of the tick (DebuggerState). Once per frame after the step, and from a
  // debugged run that has gone half a second without one.
  virtual void Debug_Tick() {}
  // The error report the debugger shows while the game waits (null clears it).
  virtual void Debug_SetPendingError(const char* /*text*/) {}
  // Around a modal dialog while connected: a thread answers the link meanwhile.
  virtual void Debug_StartKeepAliveThread() {}
  virtual void Debug_StopKeepAliveThread() {}
  // The real frame rate (fps_real), measured every frame.
  virtual float FpsReal() { return 0; }
};

inline ServiceSlot<DebuggerServices>& DebuggerServiceSlot() {
  static ServiceSlot<DebuggerServices> slot;
  return slot;
}
inline DebuggerServices& DebuggerService() { return DebuggerServiceSlot().Get(); }

// Registers the debugger link's implementation at start-up (engine/debugger/debugger.cpp).
void Debugger_RegisterServices();
