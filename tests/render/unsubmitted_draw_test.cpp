// Frames whose geometry is not submitted: their quads and glyphs are counted into the batch
// without being built. What a caller can see must be what a submitted frame gives (return values,
// page entries' fixed sizes, batches, draw calls, where the ring buffer stands), and drawing must
// come back whole when submitting is switched on again, mid-frame or at the next one.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/quads.h"
#include "engine/render/texture_coverage.h"
#include "tests/render/font_fixture.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace font_fixture;

class UnsubmittedDrawTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    fontPage_ = StartText(&image_);
    page_ = GR_Texture_CreateEmpty(256, 256, false);
    other_ = GR_Texture_CreateEmpty(64, 64, false);
    // A large image of two opaque bands on clear: drawn over its coverage map it is cut into parts.
    large_ = GR_Texture_CreateEmpty(256, 256, false);
    CoverageBuilder builder;
    ASSERT_TRUE(builder.Begin(256, 256));
    std::vector<uint32_t> row(256);
    for (int x = 0; x < 256; ++x) row[size_t(x)] = x < 64 || (x >= 160 && x < 200) ? 0xFFFFFFFFu : 0x00FFFFFFu;
    for (int y = 0; y < 256; ++y) builder.Rows(y, 1, row.data());
    GR_Texture_GetObject(large_)->coverage = builder.Take();
    ASSERT_TRUE(GR_Texture_GetObject(large_)->coverage.Known());
  }
  void TearDown() override {
    GR_Batch_SetSubmit(true);
    Settings().singleVertexBuffer = true;
    Settings().noVertexBuffer = false;
    EndText();
    RecordingDeviceTest::TearDown();
  }
  static void SetMethod(int method) {
    Settings().singleVertexBuffer = method == 0;
    Settings().noVertexBuffer = method == 2;
  }
  // What a caller can see after each draw of a frame.
  struct Seen {
    std::vector<int> results;      // each draw's return value (1, 0; -1 for a draw that returns nothing)
    std::vector<int64_t> draws;    // draw calls counted so far
    std::vector<int> used;         // where the open buffer stands (-1: none open)
    std::vector<int> batchType;
    std::vector<int16_t> targetSizes;
    bool operator==(const Seen&) const = default;
  };
  // The frame: every kind of quad and a line of text, with blend changes, texture changes, quads
  // of alpha 0, parts cut away to nothing, a large image cut to its visible parts and entries of
  // no target size (which a draw fixes to 1).
  std::vector<std::function<int()>> Frame() {
    std::vector<std::function<int()>> d;
    const auto entry = [this](TexturePageEntry e) {
      entries_.push_back(e);
      return &entries_.back();
    };
    entries_.clear();
    entries_.reserve(16);
    TexturePageEntry* frame = entry({40, 50, 20, 10, 6, 11, 20, 10, 32, 32, int16_t(page_)});
    TexturePageEntry* zero = entry({0, 0, 8, 8, 0, 0, 0, 0, 8, 8, int16_t(page_)});
    TexturePageEntry* big = entry({0, 0, 256, 256, 0, 0, 256, 256, 256, 256, int16_t(large_)});
    TexturePageEntry* elsewhere = entry({0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(other_)});
    TexturePageEntry* gone = entry({0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(9999)});
    TexturePageEntry* zeroPart = entry({0, 0, 8, 8, 0, 0, 0, 0, 8, 8, int16_t(page_)});
    d.push_back([=, this] { return GR_TPE_DrawExt(frame, 16, 16, 100, 100, 2, 2, 0, 0xFFFFFF, 1); });
    d.push_back([=, this] { return GR_TPE_DrawExt(frame, 16, 16, 100, 100, 2, 2, 0.7f, 0x00FF00, 0.5f); });
    d.push_back([=, this] { return GR_TPE_DrawExt(frame, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 0); });  // clear: nothing
    d.push_back([=, this] { return GR_TPE_Draw(zero, 5, 5); });
    d.push_back([=, this] { return GR_TPE_Draw(elsewhere, 5, 5); });
    d.push_back([=, this] { return GR_TPE_Draw(gone, 5, 5); });
    d.push_back([=, this] { return GR_TPE_DrawExt(big, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1); });  // cut into parts
    d.push_back([=, this] { return GR_TPE_DrawExt(big, 0, 0, 0, 0, 0.5f, 0.5f, 0.3f, 0xFFFFFF, 0.4f); });
    d.push_back([=, this] { return GR_TPE_DrawPos(big, 0, 0, 50, 0, 60, 40, 0, 30, 0xFFFFFF, 1); });  // stays whole
    d.push_back([=, this] { return GR_TPE_DrawPart(frame, 0, 0, 32, 32, 7, 8, 1, 1, 0, 0xFFFFFF, 1); });
    d.push_back([=, this] { return GR_TPE_DrawPart(frame, 0, 0, 6, 32, 7, 8, 1, 1, 0.5f, 0xFFFFFF, 1); });  // all cut away
    d.push_back([=, this] { return GR_TPE_DrawPart(frame, 10, 12, 5, 5, 7, 8, 2, 2, 1.0f, 0xFFFFFF, 1); });
    d.push_back([=, this] { return GR_TPE_DrawPart(frame, 0, 0, 32, 11, 7, 8, 1, 1, 0, 0xFFFFFF, 1); });  // all cut away
    d.push_back([=, this] { return GR_TPE_DrawGeneral(frame, 8, 12, 10, 5, 1, 2, 1, 1, 0.2f, 1, 2, 3, 4, 1); });
    d.push_back([=, this] { return GR_TPE_DrawGeneral(frame, 30, 0, 10, 5, 1, 2, 1, 1, 0, 1, 2, 3, 4, 1); });  // cut away
    d.push_back([] {
      GR_SetBlendMode(1);
      return -1;
    });
    d.push_back([=, this] { return GR_TPE_DrawExt(frame, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1); });
    d.push_back([=, this] { return GR_TPE_DrawExt(frame, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 0); });
    d.push_back([] {
      GR_SetBlendModeExt(2, 1);  // clear fragments count here: an alpha-0 quad is drawn
      return -1;
    });
    d.push_back([=, this] { return GR_TPE_DrawExt(frame, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 0); });
    d.push_back([=, this] { return GR_TPE_DrawExt(big, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1); });  // whole under this blend
    d.push_back([] {
      GR_SetBlendMode(0);
      return -1;
    });
    d.push_back([=, this] { return GR_TPE_DrawTiled(frame, 0, 0, 3, 4, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1); });
    d.push_back([=, this] { return GR_TPE_DrawTiled(frame, 0, 0, 3, 4, 1, 1, false, false, 0, 0, 0, 0, 0xFFFFFF, 1); });
    d.push_back([=, this] { return GR_Texture_DrawTiled(other_, 0, 0, 3, 4, 1, 1, true, false, 0, 0, 200, 30, 0xFFFFFF, 1); });
    d.push_back([=, this] { return GR_Texture_Draw(other_, 1, 2); });
    d.push_back([=, this] { return GR_Texture_Draw(9999, 1, 2); });
    d.push_back([=, this] { return GR_Texture_DrawExt(page_, 0, 0, 1, 2, 1, 1, 0.5f, 0xFFFFFF, 1); });
    d.push_back([=, this] { return GR_Texture_DrawPart(other_, 1, 1, 8, 8, 1, 2, 1, 1, 0, 0xFFFFFF, 1); });
    d.push_back([=, this] { return GR_Texture_DrawGeneral(other_, 1, 1, 8, 8, 1, 2, 1, 1, 0, 1, 2, 3, 4, 1); });
    d.push_back([] {
      GR_Text_Draw(5, 5, "abc MZ#q", -1, -1);  // no glyph for Z
      return -1;
    });
    d.push_back([=, this] { return GR_TPE_Draw(frame, 5, 5); });
    d.push_back([] {
      GR_Text_Draw(5, 20, "xyz", -1, -1);
      return -1;
    });
    // A part of an entry of no target size: fixed to 1 first, so that one pixel of it shows.
    d.push_back([=, this] { return GR_TPE_DrawPart(zeroPart, 0, 0, 4, 4, 3, 3, 1, 1, 0, 0xFFFFFF, 1); });
    d.push_back([=, this] { return GR_TPE_DrawPart(gone, 0, 0, 4, 4, 3, 3, 1, 1, 0, 0xFFFFFF, 1); });
    TexturePageEntry* zeroWhole = entry({0, 0, 8, 8, 0, 0, 0, 0, 8, 8, int16_t(page_)});
    d.push_back([=, this] { return GR_TPE_DrawExt(zeroWhole, 0, 0, 3, 3, 2, 2, 0.1f, 0xFFFFFF, 1); });
    d.push_back([=, this] { return GR_TPE_DrawExt(gone, 0, 0, 3, 3, 1, 1, 0, 0xFFFFFF, 1); });
    return d;
  }
  Seen Run(bool submit, int method) {
    SetMethod(method);
    GR_Batch_SetSubmit(submit);
    RenderStates().Reset();
    RenderStates().SetRenderState(RS_AlphaBlend, 1);
    RenderStates().Apply();
    Seen seen;
    // Every frame ahead of the checked one: the ring buffer nearly full, so that it wraps in it.
    for (const auto& draw : Frame()) draw();
    GR_Batch_Flush();
    if (Batch().single) Batch().single->used = Batch().single->capacity - 3000;
    for (const auto& draw : Frame()) {
      seen.results.push_back(draw());
      seen.draws.push_back(Batch().drawCalls);
      const GRVertexBuffer* b = Batch().current;
      seen.used.push_back(Batch().type >= 0 && b ? b->used : Batch().type >= 0 ? Batch().systemCount : -1);
      seen.batchType.push_back(Batch().type);
    }
    GR_Batch_Flush();
    seen.draws.push_back(Batch().drawCalls);
    for (const TexturePageEntry& e : entries_) {
      seen.targetSizes.push_back(e.targetWidth);
      seen.targetSizes.push_back(e.targetHeight);
    }
    GR_VB_EndFrame();
    GR_Batch_SetSubmit(true);
    return seen;
  }
  int page_ = -1, other_ = -1, fontPage_ = -1, large_ = -1;
  FontImage image_;
  std::vector<TexturePageEntry> entries_;
};

TEST_F(UnsubmittedDrawTest, AFrameNotSubmittedCountsWhatASubmittedOneDraws) {
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "method " << method);
    GR_Batch_Reset();
    const int64_t start = Batch().drawCalls;
    Seen submitted = Run(true, method);
    for (int64_t& d : submitted.draws) d -= start;
    ASSERT_GT(submitted.draws.back(), 8);
    if (method == 0) {
      // The large image was cut into parts (more than one quad's 144 bytes), and the ring wrapped.
      EXPECT_GT(submitted.used[6] - submitted.used[5], 144);
      EXPECT_TRUE(std::is_sorted(submitted.used.begin(), submitted.used.end()) == false);
    }
    calls_.clear();
    GR_Batch_Reset();
    const int64_t unsubmittedStart = Batch().drawCalls;
    Seen unsubmitted = Run(false, method);
    for (int64_t& d : unsubmitted.draws) d -= unsubmittedStart;
    EXPECT_EQ(unsubmitted.results, submitted.results);
    EXPECT_EQ(unsubmitted.draws, submitted.draws);
    EXPECT_EQ(unsubmitted.used, submitted.used);
    EXPECT_EQ(unsubmitted.batchType, submitted.batchType);
    EXPECT_EQ(unsubmitted.targetSizes, submitted.targetSizes);
    // Nothing was mapped or drawn on the device.
    EXPECT_TRUE(Calls(DeviceCall::Draw).empty());
    EXPECT_TRUE(Calls(DeviceCall::Lock).empty());
  }
}

// Vertices of quads drawn unsubmitted are never written: submitting switched on while their batch
// is open closes it undrawn (counted as the unsubmitted draw it was), and what is drawn from then
// on is exactly what a frame submitted throughout draws, under the states set while unsubmitted.
TEST_F(UnsubmittedDrawTest, SubmittingSwitchedOnDrawsOnlyWhatWasBuilt) {
  TexturePageEntry frame{40, 50, 20, 10, 6, 11, 20, 10, 32, 32, int16_t(page_)};
  const auto later = [&] {
    GR_TPE_DrawExt(&frame, 16, 16, 100, 100, 2, 2, 0.25f, 0x00FF00, 0.5f);
    GR_TPE_DrawPart(&frame, 10, 12, 5, 5, 7, 8, 2, 2, 1.0f, 0xFFFFFF, 1);
    GR_Text_Draw(5, 5, "ab", -1, -1);
  };
  for (int method : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "method " << method);
    SetMethod(method);
    device_->keepAllVertices = true;
    // The destination blend the device holds at the first draw.
    const auto blendAtFirstDraw = [&] {
      int64_t value = -1;
      for (const DeviceCall& c : calls_) {
        if (c.kind == DeviceCall::Draw) break;
        if (c.kind == DeviceCall::RenderState && c.a == int(DeviceRenderState::DestinationBlend)) value = c.value;
      }
      return value;
    };
    // The reference: the later draws, additive, in a frame submitted throughout.
    calls_.clear();
    device_->drawnVertices.clear();
    GR_SetBlendMode(1);
    later();
    GR_Batch_Flush();
    const std::vector<std::vector<uint8_t>> reference = device_->drawnVertices;
    const int64_t additive = blendAtFirstDraw();
    ASSERT_EQ(reference.size(), 2u);  // the page's quads joined; the glyphs on their own page
    ASSERT_NE(additive, -1);
    GR_SetBlendMode(0);
    GR_Batch_Flush();
    GR_VB_EndFrame();

    for (bool midFrame : {true, false}) {
      SCOPED_TRACE(midFrame ? "mid-frame" : "at the next frame");
      GR_Batch_SetSubmit(false);
      GR_SetBlendMode(1);
      GR_TPE_DrawExt(&frame, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);  // the same page: later draws would join it
      GR_TPE_Draw(&frame, 3, 3);
      const int64_t before = Batch().drawCalls;
      // The unsubmitted batch is counted once, closed either by the switch or by the frame's end.
      if (!midFrame) {
        GR_Batch_Flush();
        GR_VB_EndFrame();
      }
      calls_.clear();
      device_->drawnVertices.clear();
      GR_Batch_SetSubmit(true);
      EXPECT_EQ(Batch().drawCalls, before + 1);
      later();
      GR_Batch_Flush();
      EXPECT_EQ(device_->drawnVertices, reference);
      EXPECT_EQ(Calls(DeviceCall::Draw).size(), reference.size());
      EXPECT_EQ(blendAtFirstDraw(), additive);
      EXPECT_EQ(device_->drawsWhileMapped, 0);
      GR_SetBlendMode(0);
      GR_Batch_Flush();
      GR_VB_EndFrame();
    }
    // A batch holding vertices written while unsubmitted (no quad skipped) still draws them.
    GR_Batch_SetSubmit(false);
    auto* v = static_cast<float*>(GR_Batch_Reserve(PrimitiveType::TriangleList, nullptr, 16, 3));
    for (int i = 0; i < 3; ++i) v[i * 4] = float(300 + i);
    calls_.clear();
    device_->drawnVertices.clear();
    GR_Batch_SetSubmit(true);
    GR_Batch_Flush();
    ASSERT_EQ(device_->drawnVertices.size(), 1u);
    float x2 = 0;
    std::memcpy(&x2, device_->drawnVertices[0].data() + 2 * 16, 4);
    EXPECT_EQ(x2, 302.0f);
    GR_VB_EndFrame();
    device_->keepAllVertices = false;
  }
}

}  // namespace
