// What the runtime core and the world model ask of the online services: networking, Steam and
// the asynchronous request list. Implemented by engine/online/
// (online_registration.cpp), which registers it at start-up.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/seams/service_slot.h"
#include "engine/core/text.h"

// One piece of work that reports back to the game as an asynchronous event: a record of the
// request list. The poster creates it (or a class derived from it) and hands it to
// OnlineServices::AsyncRequest_Add; the delivery calls the result callback once the state is
// kAsyncRequestDone, performs the event, destroys the event's map, calls the cleanup callback
// and deletes the record.
constexpr int32_t kAsyncRequestRunning = 1;
constexpr int32_t kAsyncRequestReceiving = 3;
constexpr int32_t kAsyncRequestDone = 7;

struct HTTP_REQ_CONTEXT {
  // Builds the event's map, stores its id through mapId and returns the event's sub-number.
  using ResultCallback = int32_t (*)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId);
  using CleanupCallback = void (*)(HTTP_REQ_CONTEXT* record);
  using StepHook = void (*)(HTTP_REQ_CONTEXT* record);

  // A data block of dataSize bytes (filled with 0xFF) when dataSize is above 0; url is copied.
  HTTP_REQ_CONTEXT(const char* url_, int32_t dataSize, ResultCallback result_, CleanupCallback cleanup_,
                   void* userData_)
      : result(result_), cleanup(cleanup_), userData(userData_), url(url_ ? StringDuplicate(url_) : nullptr) {
    if (dataSize > 0) {
      data = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(dataSize), false));
      std::memset(data, 0xff, static_cast<size_t>(dataSize));
      dataCapacity = dataSize;
    }
  }
  // The header map is destroyed by the delivery, which owns the map table's side.
  virtual ~HTTP_REQ_CONTEXT() {
    MemoryManager::Free(data);
    MemoryManager::Free(url);
  }
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  HTTP_REQ_CONTEXT* next = nullptr;
  int32_t state = kAsyncRequestRunning;
  ResultCallback result;
  CleanupCallback cleanup;
  StepHook stepHook = nullptr;  // called at every visit of the delivery
  void* userData;
  char* url;
  int32_t id = -1;
  int32_t httpStatus = 200;
  int32_t headerMap = -1;  // owned
  uint8_t* data = nullptr;
  int32_t dataCapacity = 0;
  int32_t dataLength = 0;
  int32_t contentLength = -1;
};

struct OnlineServices {
  virtual ~OnlineServices() = default;

  // Shutdown steps
  virtual void Network_Shutdown() {}
  virtual void Steam_Shutdown() {}

  // Map ids that the async_load and iap_data variables read (-1: none)
  virtual int AsyncLoadMap() { return -1; }
  virtual int IAPDataMap() { return -1; }
  // Once per step: networking and Steam callbacks.
  virtual void Network_Step() {}
  // Hands a ready map to the game as the asynchronous event of that sub-number (60 to 75): the
  // event runs at the next asynchronous phase with async_load naming the map, which is destroyed
  // afterwards. The caller gives the map up. Without the request list nothing is delivered.
  virtual void AsyncEvent_PostMap(int /*mapId*/, int /*subNumber*/) {}
  // Links a record into the request list (at its head, or at its tail when atTail is set and the
  // list is not empty) and gives it the next request id, which is returned. The list owns the
  // record from then on. Without the request list the record is deleted at once and -1 returned.
  virtual int32_t AsyncRequest_Add(HTTP_REQ_CONTEXT* record, bool /*atTail*/) {
    delete record;
    return -1;
  }
  // The id the next record will get (the request counter), without taking it.
  virtual int32_t AsyncRequest_PeekNextId() { return 0; }
  // Starts an HTTP GET of the URL (kind: what the request is for, not used) and returns at once.
  // The finished request is delivered in the asynchronous phase: result builds the event's map
  // and names its sub-number, cleanup frees userData. False when the request could not be
  // started; the caller then still owns userData. Without HTTP every request is refused.
  virtual bool HTTP_Get(const char* /*url*/, int /*kind*/, HTTP_REQ_CONTEXT::ResultCallback /*result*/,
                        HTTP_REQ_CONTEXT::CleanupCallback /*cleanup*/, void* /*userData*/) {
    return false;
  }
  // As HTTP_Get, a POST of the body text.
  virtual bool HTTP_Post(const char* /*url*/, const char* /*body*/, HTTP_REQ_CONTEXT::ResultCallback /*result*/,
                         HTTP_REQ_CONTEXT::CleanupCallback /*cleanup*/, void* /*userData*/) {
    return false;
  }
  // As HTTP_Get, with the method, the header lines ("key: value\r\n" each) and a body of
  // bodyLength bytes (-1: a text body; null: none).
  virtual bool HTTP_Request(const char* /*url*/, const char* /*method*/, const char* /*headers*/,
                            const char* /*body*/, int32_t /*bodyLength*/, HTTP_REQ_CONTEXT::ResultCallback /*result*/,
                            HTTP_REQ_CONTEXT::CleanupCallback /*cleanup*/, void* /*userData*/) {
    return false;
  }
  // Deletes every record still in the list, undelivered (shutdown).
  virtual void AsyncRequests_Free() {}
  // Walks the asynchronous requests: for each result (with async_load set to its map) calls
  // deliver with the event number, then frees the map.
  virtual void Async_Process(void (*/*deliver*/)(int eventNumber)) {}
};

inline ServiceSlot<OnlineServices>& OnlineServiceSlot() {
  static ServiceSlot<OnlineServices> slot;
  return slot;
}
inline OnlineServices& OnlineService() { return OnlineServiceSlot().Get(); }
