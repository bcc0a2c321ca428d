// The asynchronous request list: posted maps, records with step hooks, progress events, the
// order of delivery, what async_load names and when maps, buffers and records go away.
#include "engine/online/request_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/seams/data_services.h"
#include "engine/data/buffer.h"
#include "engine/data/ds_map.h"
#include "engine/data/ds_table.h"

namespace {

// What one performed event saw.
struct Seen {
  int subNumber;
  int32_t map;
  double id;  // the map's "id", or -1
};

// g_duringEvent, when set, runs inside an event, standing in for game code that acts while
// async_load is live.
std::vector<Seen> g_seen;
void (*g_duringEvent)() = nullptr;

// Passed to Handle_AsyncRequests as the event performer; it reads async_load at that moment and
// records -1 as the id when there is no map or no real "id".
void Record(int subNumber) {
  const int32_t map = AsyncLoad_Map();
  Value id = Value::MakeUndefined();
  const bool found = map >= 0 && DataService().DsMapFindValue(map, "id", &id);
  g_seen.push_back(Seen{subNumber, map, found && id.Is(ValueKind::Real) ? id.real : -1});
  if (id.NeedsRelease()) Value_Free(&id);
  if (g_duringEvent) g_duringEvent();
}

class RequestListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Data_RegisterServices();
    g_seen.clear();
    g_duringEvent = nullptr;
  }
  void TearDown() override {
    AsyncRequests_Reset();
    DataStructures_Reset();
    Buffer_FreeAll();
    DataServiceSlot().Set(nullptr);
  }
  // A one-entry map whose "id" lets Record tell deliveries apart.
  static int32_t MapWithId(double id) { return DataService().CreateDsMap(1, "id", id, nullptr); }
  static bool MapLive(int32_t id) { return GetDsMap(id) != nullptr; }
};

TEST_F(RequestListTest, PostedMapsArriveInOrderAndAreGoneAfterTheirEvent) {
  const int32_t first = MapWithId(1);
  const int32_t second = MapWithId(2);
  AsyncEvent_PostMap(first, 72);
  AsyncEvent_PostMap(second, 75);
  // Posting alone names nothing in async_load; only a pass sets it, and only during each event.
  EXPECT_EQ(AsyncLoad_Map(), -1);
  Handle_AsyncRequests(Record);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].subNumber, 72);
  EXPECT_EQ(g_seen[0].map, first);
  EXPECT_EQ(g_seen[0].id, 1);
  EXPECT_EQ(g_seen[1].subNumber, 75);
  EXPECT_EQ(g_seen[1].id, 2);
  EXPECT_FALSE(MapLive(first));
  EXPECT_FALSE(MapLive(second));
  EXPECT_EQ(AsyncLoad_Map(), -1);
  Handle_AsyncRequests(Record);
  EXPECT_EQ(g_seen.size(), 2u) << "delivered once";
}

TEST_F(RequestListTest, AMapPostedDuringAnEventComesLaterInTheSamePass) {
  AsyncEvent_PostMap(MapWithId(1), 63);
  // The hook clears itself, so only one extra map is posted; otherwise every event would post
  // another.
  g_duringEvent = [] {
    g_duringEvent = nullptr;
    AsyncEvent_PostMap(MapWithId(2), 69);
  };
  Handle_AsyncRequests(Record);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[1].subNumber, 69);
  EXPECT_EQ(g_seen[1].id, 2);
}

TEST_F(RequestListTest, AMapDestroyedByTheGameCausesNoError) {
  const int32_t map = MapWithId(1);
  AsyncEvent_PostMap(map, 72);
  // The game destroys the current map during its event; the pass must then neither fail nor
  // deliver anything more.
  g_duringEvent = [] { DsMapDestroy(AsyncLoad_Map()); };
  Handle_AsyncRequests(Record);
  EXPECT_EQ(g_seen.size(), 1u);
  EXPECT_FALSE(MapLive(map));
}

TEST_F(RequestListTest, APostedBufferGoesWithItsEvent) {
  const int32_t buffer = CreateBuffer(8, buffer_fixed, 1);
  // The buffer belongs to the posted event and is freed along with its map once the event has run.
  AsyncEvent_PostMapAndBuffer(MapWithId(3), buffer, 73);
  EXPECT_NE(GetBufferById(buffer), nullptr);
  Handle_AsyncRequests(Record);
  EXPECT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(GetBufferById(buffer), nullptr);
}

// A record that the test finishes by hand, counting its callbacks.
struct Counters {
  int results = 0;
  int cleanups = 0;
  int hooks = 0;
  int subNumber = 72;
};

// The returned sub-number picks the event; the map carries the record's id, which the test
// compares with the id AsyncRequest_Add returned.
int32_t CountingResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* map) {
  auto* c = static_cast<Counters*>(userData);
  ++c->results;
  *map = DataService().CreateDsMap(1, "id", double(record->id), nullptr);
  return c->subNumber;
}
void CountingCleanup(HTTP_REQ_CONTEXT* record) { ++static_cast<Counters*>(record->userData)->cleanups; }
void CountingHook(HTTP_REQ_CONTEXT* record) { ++static_cast<Counters*>(record->userData)->hooks; }

HTTP_REQ_CONTEXT* NewRecord(Counters* c, bool withResult = true) {
  auto* r = new HTTP_REQ_CONTEXT("http://127.0.0.1/x", 4, withResult ? CountingResult : nullptr, CountingCleanup, c);
  // The step hook counts every pass that visits the record, whether or not it is done.
  r->stepHook = CountingHook;
  return r;
}

TEST_F(RequestListTest, RecordsRunTheirHooksAndAreDeliveredOnceWhenDone) {
  Counters c;
  HTTP_REQ_CONTEXT* record = NewRecord(&c);
  EXPECT_EQ(record->data[3], 0xff);
  const int32_t id = AsyncRequest_Add(record, false);
  // Two passes while the record is still pending: the hook runs each time, but no result or event
  // follows.
  Handle_AsyncRequests(Record);
  Handle_AsyncRequests(Record);
  EXPECT_EQ(c.hooks, 2);
  EXPECT_EQ(c.results, 0);
  EXPECT_TRUE(g_seen.empty());
  // Marking it done by hand makes the next pass call the result, deliver one event and then clean
  // up.
  record->state = kAsyncRequestDone;
  Handle_AsyncRequests(Record);
  EXPECT_EQ(c.results, 1);
  EXPECT_EQ(c.cleanups, 1);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].id, id);
  EXPECT_FALSE(MapLive(g_seen[0].map));
}

TEST_F(RequestListTest, WithoutAResultOrBelowSixtyNoEvent) {
  Counters quiet;
  Counters low;
  low.subNumber = 59;
  HTTP_REQ_CONTEXT* a = NewRecord(&quiet, false);
  HTTP_REQ_CONTEXT* b = NewRecord(&low);
  AsyncRequest_Add(a, false);
  AsyncRequest_Add(b, false);
  a->state = b->state = kAsyncRequestDone;
  // Creating and destroying a map notes an index that the check below expects to be gone after the
  // pass.
  const int32_t nextMap = DsMapCreate();
  DsMapDestroy(nextMap);
  Handle_AsyncRequests(Record);
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(quiet.cleanups, 1);
  EXPECT_EQ(low.cleanups, 1);
  EXPECT_FALSE(MapLive(nextMap)) << "the map of a sub-number below 60 is destroyed all the same";
}

TEST_F(RequestListTest, ReceivingRecordsReportProgressAtEveryVisit) {
  Counters receiving;
  Counters behind;
  HTTP_REQ_CONTEXT* done = NewRecord(&behind);
  AsyncRequest_Add(done, false);
  HTTP_REQ_CONTEXT* progress = NewRecord(&receiving);
  AsyncRequest_Add(progress, false);  // at the head, ahead of the finished one
  progress->state = kAsyncRequestReceiving;
  progress->contentLength = 100;
  progress->dataLength = 40;
  done->state = kAsyncRequestDone;
  Handle_AsyncRequests(Record);
  // Progress, then the delivery behind it, then progress again after the walk restarts.
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].subNumber, 62);
  EXPECT_EQ(g_seen[1].subNumber, 72);
  EXPECT_EQ(g_seen[2].subNumber, 62);
  EXPECT_EQ(receiving.results, 0) << "progress does not call the result callback";
  EXPECT_FALSE(MapLive(g_seen[0].map));
  Handle_AsyncRequests(Record);
  EXPECT_EQ(g_seen.size(), 4u);
}

TEST_F(RequestListTest, IdsCountAcrossEveryKindOfRecord) {
  Counters c;
  // Ids start at 0 and a posted map takes one too, so after a record and a map the next record
  // gets 2.
  EXPECT_EQ(AsyncRequest_PeekNextId(), 0);
  EXPECT_EQ(AsyncRequest_Add(NewRecord(&c), false), 0);
  AsyncEvent_PostMap(MapWithId(0), 72);
  EXPECT_EQ(AsyncRequest_Add(NewRecord(&c), true), 2);
  EXPECT_EQ(AsyncRequest_PeekNextId(), 3);
  // Undelivered records are cleaned up and deleted at shutdown.
  AsyncRequests_Free();
  EXPECT_EQ(c.cleanups, 2);
  // After the free nothing is left, so a pass delivers no events.
  Handle_AsyncRequests(Record);
  EXPECT_TRUE(g_seen.empty());
}

}  // namespace
