// The vertex batch on the recording device: what joins a batch, what each method does with its
// buffers, the frame upkeep, and what happens when buffers cannot be made or mapped.
#include <cstring>

#include "engine/core/runtime_error.h"
#include "engine/core/value.h"
#include "engine/world/command_line.h"
#include "tests/render/render_test_support.h"

namespace {

class BatchTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    SetMethod(0);
    RenderStates().Apply();
    page_ = GR_Texture_CreateEmpty(64, 64, false);
    calls_.clear();
  }
  void TearDown() override {
    SetMethod(0);
    RecordingDeviceTest::TearDown();
  }
  static void SetMethod(int method) {
    Settings().singleVertexBuffer = method == 0;
    Settings().noVertexBuffer = method == 2;
  }
  GRTexture* Page() const { return GR_Texture_GetObject(page_); }
  std::vector<DeviceCall> Draws() const { return Calls(DeviceCall::Draw); }
  // Fills n vertices with a recognisable x so that a draw's vertices can be checked.
  static void Reserve(PrimitiveType type, GRTexture* texture, int key, int n, float x = 0) {
    auto* v = static_cast<float*>(GR_Batch_Reserve(type, texture, key, n));
    const int floats = GR_FVFStride(GR_Batch_KeyFVF(key)) / 4;
    for (int i = 0; i < n; ++i) v[i * floats] = x + float(i);
  }
  int page_ = -1;
};

TEST_F(BatchTest, LikeRequestsJoinOneDraw) {
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    SetMethod(method);
    calls_.clear();
    Reserve(PrimitiveType::TriangleList, Page(), 24, 6, 0);
    Reserve(PrimitiveType::TriangleList, Page(), 24, 6, 100);
    GR_Batch_Flush();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0], (DeviceCall{DeviceCall::Draw, 4, 4, 24, {}}));
    // Both requests' vertices, in order, reached the device.
    ASSERT_EQ(device_->lastVertices.size(), 12u * 24);
    float x6 = 0;
    std::memcpy(&x6, device_->lastVertices.data() + 6 * 24, 4);
    EXPECT_EQ(x6, 100.0f);
    // The page was bound for the draw.
    EXPECT_EQ(Calls(DeviceCall::Texture).back().object, Page()->texture.get());
    GR_VB_EndFrame();
  }
}

TEST_F(BatchTest, ChangesSplitTheBatch) {
  const struct {
    const char* what;
    void (*between)(GRTexture*);
    PrimitiveType second;
    int key;
    bool sameTexture;
  } cases[] = {
      {"blend mode", [](GRTexture*) { GR_SetBlendMode(1); }, PrimitiveType::TriangleList, 24, true},
      {"texture", [](GRTexture*) {}, PrimitiveType::TriangleList, 24, false},
      {"layout", [](GRTexture*) {}, PrimitiveType::TriangleList, 16, true},
      {"type", [](GRTexture*) {}, PrimitiveType::LineList, 24, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RenderStates().Reset();
    RenderStates().Apply();
    calls_.clear();
    Reserve(PrimitiveType::TriangleList, Page(), 24, 6);
    c.between(Page());
    Reserve(c.second, c.sameTexture ? Page() : nullptr, c.key, 6);
    GR_Batch_Flush();
    EXPECT_EQ(Draws().size(), 2u);
  }
  // The blend change reached the device after the first draw and before the second.
  RenderStates().Reset();
  RenderStates().Apply();
  calls_.clear();
  Reserve(PrimitiveType::TriangleList, Page(), 24, 6);
  GR_SetBlendMode(1);
  Reserve(PrimitiveType::TriangleList, Page(), 24, 6);
  GR_Batch_Flush();
  std::vector<DeviceCall::Kind> order;
  for (const DeviceCall& call : calls_)
    if (call.kind == DeviceCall::Draw || call.kind == DeviceCall::RenderState) order.push_back(call.kind);
  EXPECT_EQ(order.front(), DeviceCall::Draw);
  EXPECT_EQ(order.back(), DeviceCall::Draw);
  EXPECT_GT(order.size(), 2u);
}

TEST_F(BatchTest, StripsAndFansNeverJoinAndCountsFollowTheType) {
  const struct {
    PrimitiveType type;
    int n, draws, primitives;
  } cases[] = {
      {PrimitiveType::LineStrip, 4, 2, 3},  {PrimitiveType::TriangleList, 7, 1, 4},  // 14 joined: 4 triangles
      {PrimitiveType::TriangleFan, 5, 2, 3}, {PrimitiveType::PointList, 3, 1, 6},
      {PrimitiveType::LineList, 5, 1, 5},
  };
  for (const auto& c : cases) {
    calls_.clear();
    Reserve(c.type, nullptr, 16, c.n);
    Reserve(c.type, nullptr, 16, c.n);
    GR_Batch_Flush();
    const std::vector<DeviceCall> draws = Draws();
    ASSERT_EQ(int(draws.size()), c.draws) << int(c.type);
    EXPECT_EQ(draws[0].b, c.primitives) << int(c.type);
  }
  // A triangle list of 7 vertices on its own draws 2 triangles; fewer than one primitive: nothing.
  calls_.clear();
  Reserve(PrimitiveType::TriangleList, nullptr, 16, 7);
  GR_Batch_Flush();
  Reserve(PrimitiveType::LineStrip, nullptr, 16, 1);
  GR_Batch_Flush();
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].b, 2);
}

TEST_F(BatchTest, FlushWithoutABatchStillSendsStates) {
  GR_SetBlendMode(1);
  GR_Batch_Flush();
  EXPECT_TRUE(Draws().empty());
  EXPECT_FALSE(Calls(DeviceCall::RenderState).empty());
  EXPECT_EQ(RenderStates().DirtyMask(), 0u);
}

// Method 0: one ring buffer, grown by doubling for a request larger than it.
TEST_F(BatchTest, RingBufferGrowsAndWraps) {
  Reserve(PrimitiveType::TriangleList, nullptr, 36, 3);
  ASSERT_NE(Batch().single, nullptr);
  EXPECT_EQ(Batch().single->capacity, kBatchInitialCapacity);
  Reserve(PrimitiveType::TriangleList, nullptr, 36, 20000);  // 720000 bytes
  GR_Batch_Flush();
  EXPECT_EQ(Batch().single->capacity, 1179648);
  EXPECT_EQ(Batch().singleCapacity, 1179648);
  int buffers = 0;
  for (GRVertexBuffer* b = Batch().head; b; b = b->next) ++buffers;
  EXPECT_EQ(buffers, 1);  // the old one left the pool list

  // Later batches append with no-overwrite locks; one that does not fit wraps to 0 with discard.
  calls_.clear();
  Batch().single->used = 1179648 - 100;
  Reserve(PrimitiveType::TriangleList, nullptr, 16, 30);
  GR_Batch_Flush();
  Reserve(PrimitiveType::TriangleList, nullptr, 16, 3);
  GR_Batch_Flush();
  const std::vector<DeviceCall> locks = Calls(DeviceCall::Lock);
  ASSERT_EQ(locks.size(), 2u);
  EXPECT_EQ(locks[0].a, int(LockMode::Discard));
  EXPECT_EQ(locks[0].b, 0);
  EXPECT_EQ(locks[1].a, int(LockMode::NoOverwrite));
  EXPECT_EQ(locks[1].b, 30 * 16);
  GR_VB_EndFrame();
  EXPECT_EQ(Batch().single->used, 33 * 16);  // the ring keeps filling across frames
}

// Frames that are not submitted build and count the same draws without mapping a device buffer;
// submitting switched on while a batch is open still draws exactly the vertices written into it.
TEST_F(BatchTest, UnsubmittedFramesCountTheSameDrawsWithoutMapping) {
  const struct {
    int method;
    bool onBeforeFlush;  // submitting comes back while the batch is open
  } cases[] = {{0, false}, {1, false}, {0, true}, {1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << (c.onBeforeFlush ? ", on before the flush" : ""));
    SetMethod(c.method);
    // The frame as a submitted one draws it.
    GR_Batch_SetSubmit(true);
    calls_.clear();
    int64_t before = Batch().drawCalls;
    Reserve(PrimitiveType::TriangleList, Page(), 24, 6, 0);
    Reserve(PrimitiveType::TriangleList, Page(), 24, 6, 100);
    Reserve(PrimitiveType::TriangleList, nullptr, 16, 3, 200);
    GR_Batch_Flush();
    const int64_t submittedDraws = Batch().drawCalls - before;
    const std::vector<uint8_t> submittedLast = device_->lastVertices;
    GR_VB_EndFrame();
    // The same frame unsubmitted.
    GR_Batch_SetSubmit(false);
    calls_.clear();
    device_->lastVertices.clear();
    before = Batch().drawCalls;
    Reserve(PrimitiveType::TriangleList, Page(), 24, 6, 0);
    Reserve(PrimitiveType::TriangleList, Page(), 24, 6, 100);
    Reserve(PrimitiveType::TriangleList, nullptr, 16, 3, 200);
    if (c.onBeforeFlush) GR_Batch_SetSubmit(true);
    GR_Batch_Flush();
    EXPECT_EQ(Batch().drawCalls - before, submittedDraws);
    if (c.onBeforeFlush) {
      // Only the open batch is drawn, from the host block's copy; the earlier one went undrawn.
      EXPECT_EQ(Draws().size(), 1u);
      // The x the test writes into each vertex (the rest of a vertex is left as the room was).
      const auto xs = [](const std::vector<uint8_t>& bytes) {
        std::vector<float> out(bytes.size() / 16);
        for (size_t i = 0; i < out.size(); ++i) std::memcpy(&out[i], bytes.data() + 16 * i, 4);
        return out;
      };
      EXPECT_EQ(xs(device_->lastVertices), xs(submittedLast));
      EXPECT_EQ(xs(submittedLast), (std::vector<float>{200, 201, 202}));
    } else {
      EXPECT_TRUE(Calls(DeviceCall::Lock).empty());
      EXPECT_TRUE(Draws().empty());
    }
    EXPECT_EQ(device_->drawsWhileMapped, 0);
    GR_VB_EndFrame();
    for (GRVertexBuffer* b = Batch().head; b; b = b->next) EXPECT_FALSE(b->flags & (kVBLocked | kVBLockedHost));
    GR_Batch_SetSubmit(true);
  }
}

// An unsubmitted frame's requests skipped (never written) open, join, break, wrap and count
// exactly as the same requests reserved do, whatever breaks the batch: another texture, key or
// type, a strip, a state change, a flush between, a request the ring has no room left for, one
// larger than the ring, an empty batch. Seen after every request, over every method.
TEST_F(BatchTest, SkippedRequestsBreakAndCountAsReservedOnes) {
  const int other = GR_Texture_CreateEmpty(32, 32, false);
  struct Request {
    PrimitiveType type;
    int texture;  // 0 the page, 1 the other page, 2 none
    int key, n;
    int before;  // 0 nothing, 1 a blend change, 2 a flush, 3 the end of a frame
  };
  std::vector<Request> requests;
  uint32_t seed = 12345;
  const auto next = [&](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  const PrimitiveType types[] = {PrimitiveType::TriangleList, PrimitiveType::TriangleList, PrimitiveType::TriangleList,
                                 PrimitiveType::LineList, PrimitiveType::TriangleFan, PrimitiveType::PointList};
  const int sizes[] = {6, 6, 6, 6, 3, 0, 1, 2, 600, 5000, 11000, 20000};
  for (int i = 0; i < 1500; ++i)
    requests.push_back({types[next(6)], int(next(8) < 6 ? 0 : next(3)), next(5) == 0 ? 16 : 24, sizes[next(12)],
                        int(next(12) < 9 ? 0 : next(4))});
  struct Seen {
    int64_t draws;
    int type, key, stride, used, lockStart, flags;
    bool closed, sameTexture;
    int textureChanges;
    uint32_t blend;
    bool operator==(const Seen&) const = default;
  };
  const auto run = [&](bool skip) {
    std::vector<Seen> seen;
    GR_Batch_Reset();
    GR_SetBlendMode(0);
    RenderStates().Apply();
    GR_Batch_SetSubmit(false);
    RenderTargets().textureChanges = 0;
    RenderTargets().lastBound = nullptr;
    const int64_t start = Batch().drawCalls;
    for (const Request& r : requests) {
      if (r.before == 1) GR_SetBlendMode(int(next(2)));
      if (r.before == 2) GR_Batch_Flush();
      if (r.before == 3) {
        GR_Batch_Flush();
        GR_VB_EndFrame();
      }
      GRTexture* texture = r.texture == 0 ? Page() : r.texture == 1 ? GR_Texture_GetObject(other) : nullptr;
      if (skip)
        GR_Batch_Skip(r.type, texture, r.key, r.n);
      else
        GR_Batch_Reserve(r.type, texture, r.key, r.n);
      const GRVertexBuffer* b = Batch().current;
      seen.push_back({Batch().drawCalls - start, Batch().type, Batch().key, Batch().stride, b ? b->used : -1, b ? b->lockStart : -1,
                      b ? b->flags : -1, Batch().closed, Batch().texture == texture, RenderTargets().textureChanges,
                      RenderStates().GetRenderState(RS_DestinationBlend)});
    }
    GR_Batch_Flush();
    seen.push_back({Batch().drawCalls - start, Batch().type, 0, 0, 0, 0, 0, Batch().closed, false, RenderTargets().textureChanges, 0});
    GR_VB_EndFrame();
    GR_Batch_SetSubmit(true);
    return seen;
  };
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "method " << method);
    SetMethod(method);
    const uint32_t start = seed;
    const std::vector<Seen> reserved = run(false);
    seed = start;  // the same blend changes
    const std::vector<Seen> skipped = run(true);
    ASSERT_EQ(skipped.size(), reserved.size());
    for (size_t i = 0; i < reserved.size(); ++i) ASSERT_EQ(skipped[i], reserved[i]) << "request " << i;
    EXPECT_GT(reserved.back().draws, 700);  // most requests broke a batch
  }
  GR_Texture_Free(other);
}

// A run of like requests skipped at once breaks and joins batches exactly where the same requests
// skipped one by one do: when the run fills the open buffer mid-way, when the ring wraps, with
// requests of no vertices, and for every method.
TEST_F(BatchTest, SkippedRunsCountAsTheirRequestsOneByOne) {
  const int other = GR_Texture_CreateEmpty(32, 32, false);
  struct Run {
    PrimitiveType type;
    bool otherPage;
    int key, n;
    int64_t times;
    bool blendBefore;
  };
  std::vector<Run> runs;
  uint32_t seed = 777;
  const auto next = [&](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  const PrimitiveType types[] = {PrimitiveType::TriangleList, PrimitiveType::TriangleList, PrimitiveType::LineList,
                                 PrimitiveType::TriangleFan};
  const int sizes[] = {6, 6, 6, 0, 3, 600};
  const int64_t counts[] = {0, 1, 2, 7, 300, 3000};
  for (int i = 0; i < 400; ++i)
    runs.push_back({types[next(4)], next(4) == 0, next(5) == 0 ? 16 : 24, sizes[next(6)], counts[next(6)], next(6) == 0});
  struct Seen {
    int64_t draws;
    int type, used, lockStart;
    int textureChanges;
    bool operator==(const Seen&) const = default;
  };
  const auto play = [&](bool atOnce) {
    std::vector<Seen> seen;
    GR_Batch_Reset();
    GR_SetBlendMode(0);
    RenderStates().Apply();
    GR_Batch_SetSubmit(false);
    RenderTargets().textureChanges = 0;
    RenderTargets().lastBound = nullptr;
    const int64_t start = Batch().drawCalls;
    int blend = 0;
    for (const Run& r : runs) {
      if (r.blendBefore) GR_SetBlendMode(blend ^= 1);
      GRTexture* texture = r.otherPage ? GR_Texture_GetObject(other) : Page();
      if (atOnce)
        GR_Batch_SkipTimes(r.type, texture, r.key, r.n, r.times);
      else
        for (int64_t i = 0; i < r.times; ++i) GR_Batch_Skip(r.type, texture, r.key, r.n);
      const GRVertexBuffer* b = Batch().current;
      seen.push_back({Batch().drawCalls - start, Batch().type, b ? b->used : -1, b ? b->lockStart : -1,
                      RenderTargets().textureChanges});
    }
    GR_Batch_Flush();
    seen.push_back({Batch().drawCalls - start, Batch().type, 0, 0, RenderTargets().textureChanges});
    GR_VB_EndFrame();
    GR_Batch_SetSubmit(true);
    return seen;
  };
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "method " << method);
    SetMethod(method);
    const std::vector<Seen> oneByOne = play(false);
    const std::vector<Seen> atOnce = play(true);
    ASSERT_EQ(atOnce.size(), oneByOne.size());
    for (size_t i = 0; i < oneByOne.size(); ++i) ASSERT_EQ(atOnce[i], oneByOne[i]) << "run " << i;
    EXPECT_GT(oneByOne.back().draws, 300);
  }
  GR_Texture_Free(other);
}

// Method 1: pool buffers of at least 16384 vertices, reused no earlier than five frames later.
TEST_F(BatchTest, PoolBuffersWaitFiveFrames) {
  SetMethod(1);
  Reserve(PrimitiveType::TriangleList, nullptr, 24, 6);
  GR_Batch_Flush();
  GRVertexBuffer* first = Batch().head;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->capacity, kPoolMinimumVertices);
  EXPECT_TRUE(first->flags & kVBDynamic);
  Reserve(PrimitiveType::TriangleList, nullptr, 24, 6);  // same frame: appended behind
  GR_Batch_Flush();
  EXPECT_EQ(first->used, 12);
  EXPECT_EQ(first->next, nullptr);
  const uint64_t usedIn = Batch().frame;
  GR_VB_EndFrame();
  EXPECT_EQ(first->used, 0);
  EXPECT_EQ(first->frameStamp, usedIn);
  for (int frame = 1; frame <= 5; ++frame) {
    Reserve(PrimitiveType::TriangleList, nullptr, 24, 3);
    GR_Batch_Flush();
    GRVertexBuffer* used = Batch().current;
    if (frame < 5)
      EXPECT_NE(used, first) << frame;
    else
      EXPECT_EQ(used, first);
    GR_VB_EndFrame();
  }
  // A request larger than the minimum gets a buffer of its own size; other formats others.
  Reserve(PrimitiveType::TriangleList, nullptr, 16, 20000);
  EXPECT_EQ(Batch().current->capacity, 20000);
  EXPECT_EQ(Batch().current->format, int(kFVF_PositionColour));
  GR_Batch_Flush();
}

TEST_F(BatchTest, IntelFlagFillsEachPoolBufferOnceAFrame) {
  SetMethod(1);
  GR_DeviceState().batchWorkaround = true;
  Reserve(PrimitiveType::TriangleList, nullptr, 24, 6);
  GR_Batch_Flush();
  GRVertexBuffer* first = Batch().head;
  EXPECT_EQ(first->used, first->capacity);
  Reserve(PrimitiveType::TriangleList, nullptr, 24, 6);
  GR_Batch_Flush();
  EXPECT_NE(Batch().current, first);
  GR_VB_EndFrame();
  EXPECT_EQ(Batch().minPoolSize, kPoolMinimumVerticesIntel);
  for (int i = 0; i < 5; ++i) GR_VB_EndFrame();
  Reserve(PrimitiveType::TriangleList, nullptr, 36, 6);
  EXPECT_EQ(Batch().current->capacity, kPoolMinimumVerticesIntel);
  GR_Batch_Flush();
}

// Method 2: system memory, doubled for large requests, drawn from user memory.
TEST_F(BatchTest, SystemMemoryDoubles) {
  SetMethod(2);
  Reserve(PrimitiveType::TriangleList, nullptr, 36, 20000);
  EXPECT_EQ(Batch().systemCapacity, 1179648);
  GR_Batch_Flush();
  EXPECT_EQ(Draws().back().b, 20000 / 3);
  EXPECT_EQ(Batch().head, nullptr);  // no vertex buffers at all
  EXPECT_EQ(Batch().systemCount, 0);
}

TEST_F(BatchTest, UnreserveTakesVerticesBack) {
  for (int method : {0, 1, 2}) {
    SetMethod(method);
    calls_.clear();
    Reserve(PrimitiveType::TriangleList, nullptr, 24, 9);
    GR_Batch_Unreserve(3);
    GR_Batch_Flush();
    ASSERT_EQ(Draws().size(), 1u) << method;
    EXPECT_EQ(Draws()[0].b, 2) << method;
    GR_VB_EndFrame();
  }
}

// No buffer can be made: a fatal report, and room the caller can write into that is not drawn.
TEST_F(BatchTest, FailuresGiveScratchRoomNeverNull) {
  device_->failBuffers = true;
  ShowErrorDialogs = false;
  void* room = GR_Batch_Reserve(PrimitiveType::TriangleList, nullptr, 24, 6);
  ASSERT_NE(room, nullptr);
  std::memset(room, 0xAB, 6 * 24);
  GR_Batch_Flush();
  EXPECT_TRUE(Draws().empty());
  ASSERT_NE(LastErrorText, nullptr);
  EXPECT_NE(std::string(LastErrorText->text).find("Fatal Error: Can not create vertex buffer of size 294912 bytes\n"
                                                  "0 vertex buffers allocated with total size of 0 KB\n"),
            std::string::npos);
  RuntimeError_Reset();
  ShowErrorDialogs = true;

  // A dynamic buffer refused falls back to a plain one, which is not marked dynamic.
  device_->failBuffers = false;
  device_->failDynamicBuffers = true;
  GR_Batch_Reset();
  Reserve(PrimitiveType::TriangleList, nullptr, 24, 6);
  GR_Batch_Flush();
  EXPECT_FALSE(Batch().single->flags & kVBDynamic);
  EXPECT_EQ(Draws().size(), 1u);

  // A lock that fails: scratch room again, the vertices dropped with a console line.
  device_->failLocks = true;
  calls_.clear();
  room = GR_Batch_Reserve(PrimitiveType::TriangleList, nullptr, 24, 6);
  ASSERT_NE(room, nullptr);
  std::memset(room, 0, 6 * 24);
  GR_Batch_Flush();
  EXPECT_TRUE(Draws().empty());
}

TEST_F(BatchTest, KeysTranslateToFormatCodes) {
  EXPECT_EQ(GR_Batch_KeyFVF(16), kFVF_PositionColour);
  EXPECT_EQ(GR_Batch_KeyFVF(24), kFVF_PositionColourUV);
  EXPECT_EQ(GR_Batch_KeyFVF(36), kFVF_PositionNormalColourUV);
  EXPECT_EQ(GR_Batch_KeyFVF(0x142), 0x142u);
  EXPECT_EQ(GR_FVFStride(0x42), 16);
  EXPECT_EQ(GR_FVFStride(0x152), 36);
  EXPECT_EQ(GR_FVFStride(0x144), 28);  // pre-transformed position, colour, one pair
  EXPECT_EQ(GR_FVFStride(0x242), 32);  // two pairs
  // A request by format code joins a request by size for the same layout only if the keys match.
  Reserve(PrimitiveType::TriangleList, nullptr, 24, 3);
  Reserve(PrimitiveType::TriangleList, nullptr, 0x142, 3);
  GR_Batch_Flush();
  EXPECT_EQ(Draws().size(), 2u);
}

}  // namespace
