// The asynchronous request list, its request counter and the per-step delivery.
#include "engine/online/request_list.h"

#include "engine/core/seams/data_services.h"
#include "engine/data/buffer.h"
#include "engine/data/ds_map.h"

namespace {

// Module state: the records of the main thread, linked from the head.
struct RequestListState {
  HTTP_REQ_CONTEXT* head = nullptr;
  int32_t counter = 0;
  int32_t asyncLoad = -1;
};
RequestListState g_requests;

// The sub-number of the asynchronous event that progress reports use.
constexpr int32_t kAsyncHttp = 62;
// Below this a result callback's answer is no event.
constexpr int32_t kFirstAsyncEvent = 60;

// The payload of a posted map.
struct AsyncPostedEvent {
  int32_t mapId;
  int32_t subNumber;
  int32_t bufferId;  // -1 when none
};

void DestroyMapIfLive(int32_t id) {
  if (id >= 0 && GetDsMap(id)) DsMapDestroy(id);
}

int32_t AsyncPostedEvent_Result(HTTP_REQ_CONTEXT*, void* userData, int32_t* mapId) {
  const auto* payload = static_cast<AsyncPostedEvent*>(userData);
  *mapId = payload->mapId;
  return payload->subNumber;
}

void AsyncPostedEvent_Cleanup(HTTP_REQ_CONTEXT* record) {
  auto* payload = static_cast<AsyncPostedEvent*>(record->userData);
  if (!payload) return;
  DestroyMapIfLive(payload->mapId);
  if (payload->bufferId >= 0) DeleteBufferById(payload->bufferId);
  delete payload;
  record->userData = nullptr;
}

// Cleanup and delete: the end of every record.
void Retire(HTTP_REQ_CONTEXT* record) {
  if (record->cleanup) record->cleanup(record);
  DestroyMapIfLive(record->headerMap);
  delete record;
}

void Unlink(HTTP_REQ_CONTEXT* record, HTTP_REQ_CONTEXT* previous) {
  if (previous) previous->next = record->next;
  else g_requests.head = record->next;
  record->next = nullptr;
}

// The progress event of a record that is receiving its body.
void PerformProgress(HTTP_REQ_CONTEXT* record, void (*perform)(int)) {
  g_requests.asyncLoad = -1;
  if (!record->result) return;
  g_requests.asyncLoad = DataService().CreateDsMap(
      5, "id", double(record->id), nullptr, "status", 1.0, nullptr, "url", 0.0, record->url ? record->url : "",
      "contentLength", double(record->contentLength), nullptr, "sizeDownloaded", double(record->dataLength), nullptr);
  perform(kAsyncHttp);
  DestroyMapIfLive(g_requests.asyncLoad);
  g_requests.asyncLoad = -1;
}

void Deliver(HTTP_REQ_CONTEXT* record, void (*perform)(int)) {
  g_requests.asyncLoad = -1;
  if (record->result) {
    const int32_t subNumber = record->result(record, record->userData, &g_requests.asyncLoad);
    if (subNumber >= kFirstAsyncEvent) perform(subNumber);
    DestroyMapIfLive(g_requests.asyncLoad);
  }
  g_requests.asyncLoad = -1;
  Retire(record);
}

}  // namespace

int32_t AsyncRequest_Add(HTTP_REQ_CONTEXT* record, bool atTail) {
  if (!record) return -1;
  record->id = g_requests.counter++;
  record->next = nullptr;
  if (atTail && g_requests.head) {
    HTTP_REQ_CONTEXT* last = g_requests.head;
    while (last->next) last = last->next;
    last->next = record;
  } else {
    record->next = g_requests.head;
    g_requests.head = record;
  }
  return record->id;
}

void AsyncEvent_PostMapAndBuffer(int32_t mapId, int32_t bufferId, int32_t subNumber) {
  auto* payload = new AsyncPostedEvent{mapId, subNumber, bufferId};
  auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, AsyncPostedEvent_Result, AsyncPostedEvent_Cleanup, payload);
  AsyncRequest_Add(record, true);
  record->state = kAsyncRequestDone;
}

void AsyncEvent_PostMap(int32_t mapId, int32_t subNumber) { AsyncEvent_PostMapAndBuffer(mapId, -1, subNumber); }

void Handle_AsyncRequests(void (*perform)(int subNumber)) {
  HTTP_REQ_CONTEXT* previous = nullptr;
  HTTP_REQ_CONTEXT* record = g_requests.head;
  while (record) {
    if (record->stepHook) record->stepHook(record);
    if (record->state == kAsyncRequestReceiving) {
      PerformProgress(record, perform);
    } else if (record->state == kAsyncRequestDone) {
      Unlink(record, previous);
      Deliver(record, perform);
      // The event may have changed the list: start again from the head.
      previous = nullptr;
      record = g_requests.head;
      continue;
    }
    previous = record;
    record = record->next;
  }
}

int32_t AsyncLoad_Map() { return g_requests.asyncLoad; }

int32_t AsyncLoad_Set(int32_t mapId) {
  const int32_t previous = g_requests.asyncLoad;
  g_requests.asyncLoad = mapId;
  return previous;
}

int32_t AsyncRequest_PeekNextId() { return g_requests.counter; }

int32_t AsyncRequest_TakeId() { return g_requests.counter++; }

HTTP_REQ_CONTEXT* AsyncRequest_Find(int32_t id) {
  for (HTTP_REQ_CONTEXT* record = g_requests.head; record; record = record->next)
    if (record->id == id) return record;
  return nullptr;
}

void AsyncRequests_Free() {
  while (HTTP_REQ_CONTEXT* record = g_requests.head) {
    g_requests.head = record->next;
    Retire(record);
  }
  g_requests.asyncLoad = -1;
}

void AsyncRequests_Reset() {
  AsyncRequests_Free();
  g_requests = RequestListState{};
}
