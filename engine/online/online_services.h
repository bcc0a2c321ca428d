// What the runtime core and the world model ask of the online services: the remote debugger
// link, networking, Steam and the frame profiler.
#pragma once

#include "engine/core/service_slot.h"

struct OnlineServices {
  virtual ~OnlineServices() = default;

  // Remote debugger link
  virtual void Debug_InitRemoteInterface() {}
  virtual bool Debug_IsConnected() { return false; }
  virtual void Debug_AppendOutput(const char* /*text*/) {}
  virtual void Debug_WaitWhilePaused() {}
  // The error report the debugger shows while the game waits (null clears it).
  virtual void Debug_SetPendingError(const char* /*text*/) {}

  // Shutdown steps
  virtual void Network_Shutdown() {}
  virtual void Steam_Shutdown() {}

  // Frame profiler
  virtual void Profiler_Dump() {}
  virtual void Profiler_Free() {}

  // Map ids that the async_load and iap_data variables read (-1: none)
  virtual int AsyncLoadMap() { return -1; }
  virtual int IAPDataMap() { return -1; }
  // Once per step: networking and Steam callbacks.
  virtual void Network_Step() {}
  // Hands a ready map to the game as the asynchronous event of that sub-number (60 to 75): the
  // event runs at the next asynchronous phase with async_load naming the map, which is destroyed
  // afterwards. The caller gives the map up. Without the request list nothing is delivered.
  virtual void AsyncEvent_PostMap(int /*mapId*/, int /*subNumber*/) {}
  // Walks the asynchronous requests: for each result (with async_load set to its map) calls
  // deliver with the event number, then frees the map.
  virtual void Async_Process(void (*/*deliver*/)(int eventNumber)) {}
};

inline ServiceSlot<OnlineServices>& OnlineServiceSlot() {
  static ServiceSlot<OnlineServices> slot;
  return slot;
}
inline OnlineServices& OnlineService() { return OnlineServiceSlot().Get(); }
