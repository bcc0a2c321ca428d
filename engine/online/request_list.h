// The asynchronous request list: every piece of work that reports back to the game as an
// asynchronous event (type Other, sub-numbers 60 to 75) is one record in this list; the
// asynchronous phase of each step delivers the finished ones with async_load naming their map.
#pragma once

#include <cstdint>

#include "engine/core/seams/online_services.h"

// Links a record (at the head, or at the tail when atTail is set and the list is not empty)
// and gives it the next request id, which it returns.
int32_t AsyncRequest_Add(HTTP_REQ_CONTEXT* record, bool atTail);
// Posts a ready map as the event of that sub-number, behind every record in the list; the map
// (and the buffer, when one is given) is the list's and is destroyed after the event.
void AsyncEvent_PostMap(int32_t mapId, int32_t subNumber);
void AsyncEvent_PostMapAndBuffer(int32_t mapId, int32_t bufferId, int32_t subNumber);
// One delivery pass (the asynchronous phase): step hooks, progress events of receiving
// records, and every finished record turned into its event and deleted. perform runs the
// event of a sub-number on the instances.
void Handle_AsyncRequests(void (*perform)(int subNumber));
// The map of the event being performed, -1 at every other time.
int32_t AsyncLoad_Map();
// Names the map of an event performed outside the delivery (-1: none); the name it replaces.
int32_t AsyncLoad_Set(int32_t mapId);
// The id the next record gets.
int32_t AsyncRequest_PeekNextId();
// Takes the next request id for work that makes no record of its own.
int32_t AsyncRequest_TakeId();
// The record of that request id still in the list, else null.
HTTP_REQ_CONTEXT* AsyncRequest_Find(int32_t id);
// Deletes every record still in the list (with its cleanup), undelivered.
void AsyncRequests_Free();
// Test hook: the list emptied and the request counter back to 0.
void AsyncRequests_Reset();
