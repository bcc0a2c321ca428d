// The audio channel display of the debug overlay, drawn on the recording device while voices
// play on a loopback device (so that play positions stand still): the texts and boxes of each
// playing source's row, read back from the overlay's vertices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "engine/audio/audio_debug.h"
#include "engine/core/seams/audio_services.h"
#include "engine/render/builtin_images.h"
#include "engine/render/debug_overlay.h"
#include "engine/render/main_window.h"
#include "tests/audio/audio_test_support.h"
#include "tests/render/render_test_support.h"

namespace {

using audio_test::SourceFloat;
using audio_test::SourceInt;

struct OV {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(OV) == 24);

// A text as the overlay drew it: its pen at the start and its characters.
struct Text {
  int x, y;
  std::string text;
  bool operator==(const Text&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Text& t) {
  return out << "(" << t.x << "," << t.y << " \"" << t.text << "\")";
}
struct Rect {
  float x, y, w, h;
  uint32_t colour;
};

class AudioDebugTest : public RecordingDeviceTestOn<LoopbackAudioTest> {
 protected:
  void SetUp() override {
    RecordingDeviceTestOn<LoopbackAudioTest>::SetUp();
    GR_Texture_SetEmbeddedTable(BuiltinImages_Table(), BuiltinImages_Size());
    DebugOverlay() = DebugOverlayState{};
    DebugOverlay_Reset();
    MainWindow().clientWidth = 640;
    MainWindow().clientHeight = 480;
    device_->keepAllVertices = true;
    Audio_RegisterServices();
  }
  void TearDown() override {
    AudioServiceSlot().Set(nullptr);
    DebugOverlay() = DebugOverlayState{};
    MainWindow_Reset();
    RecordingDeviceTestOn<LoopbackAudioTest>::TearDown();
  }

  // The white texts (the outline's copies left out) and the rectangles of the draws so far.
  void Drawn(std::vector<Text>* texts, std::vector<Rect>* rects) {
    GR_Batch_Flush();
    std::map<std::pair<int, int>, char> glyphs;  // by the glyph's place on the image
    for (int c = 33; c <= 136; ++c) {
      const unsigned char* g = BuiltinImages_GlyphTable() + 4 * (c - 32);
      glyphs[{g[0], g[1]}] = char(c);
    }
    float lastRight = -1;
    size_t k = 0;
    for (const DeviceCall& call : calls_) {
      if (call.kind != DeviceCall::Draw) continue;
      const std::vector<uint8_t>& bytes = device_->drawnVertices[k++];
      std::vector<OV> v(bytes.size() / sizeof(OV));
      if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(OV));
      if (call.a == int(PrimitiveType::TriangleStrip)) {
        for (size_t i = 0; i + 4 <= v.size(); i += 4)
          rects->push_back({v[i + 1].x, v[i + 1].y, v[i + 3].x - v[i + 1].x, v[i].y - v[i + 1].y, v[i].colour});
        continue;
      }
      for (size_t i = 0; i + 6 <= v.size(); i += 6) {
        if (v[i].colour != 0xFFFFFFFFu) continue;
        const auto g = glyphs.find({int(std::lround(v[i].u * 256)), int(std::lround(v[i].v * 128))});
        ASSERT_NE(g, glyphs.end()) << "a quad that is no glyph";
        if (texts->empty() || v[i].x != lastRight || int(v[i].y) != texts->back().y)
          texts->push_back({int(v[i].x), int(v[i].y), ""});
        texts->back().text += g->second;
        lastRight = v[i + 1].x;
      }
    }
    device_->drawnVertices.clear();
    calls_.clear();
  }
  static int Width(const char* text) { return DebugOverlay_TextWidth(text, 100); }
};

std::string Format(const char* format, int value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

TEST_F(AudioDebugTest, EachPlayingSourceGetsItsRowOfFieldsAndBufferBoxes) {
  const int quiet = Audio_PlaySimpleSound(AddWav(44100, 0.5f), 1, 1);
  const int paused = Audio_PlaySimpleSound(AddWav(), 1, 1);
  const int stereo =
      Audio_PlaySimpleSound(AddAsset(audio_test::MakeWav(audio_test::Sine(30000, 22050, 330, 2), 22050, 2)), 1, 1);
  const int stream = Audio_PlaySimpleSound(AddAsset(audio_test::CachedOgg(22050, 22050, 441, 1), 102), 1, 1);
  Audio_PauseSound(paused);
  ASSERT_TRUE(TickUntil([&] { return SourceInt(SourceOf(stream), AL_BUFFERS_QUEUED) > 1; })) << Console();
  // Let the stream's decoder fill its queue, then play a little so that positions are not 0.
  for (int i = 0; i < 20; ++i) {
    Sound_Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Render(3000);
  Sound_Tick();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  DebugOverlay_Flags() = kOverlayAudio;
  DebugOverlay_StartFrame();
  DebugOverlay_Draw();
  std::vector<Text> texts;
  std::vector<Rect> rects;
  Drawn(&texts, &rects);

  // The rows, in the order of the pool's sources; the paused voice has none.
  std::vector<ALuint> playing;
  for (const unsigned s : Audio().sources)
    if (s == SourceOf(quiet) || s == SourceOf(stereo) || s == SourceOf(stream)) playing.push_back(s);
  ASSERT_EQ(playing.size(), 3u);
  ASSERT_NE(SourceOf(paused), 0u);
  const int w3 = Width("MMM"), w5 = Width("MMMMM"), w8 = Width("MMMMMMMM");
  const float row = DebugOverlay().lineHeight;
  ASSERT_EQ(row, 15);
  std::vector<Text> want;
  std::vector<Rect> wantRects;
  for (size_t r = 0; r < playing.size(); ++r) {
    const ALuint s = playing[r];
    const int y = 100 + 15 * int(r);
    const ALint buffer = SourceInt(s, AL_BUFFER), queued = SourceInt(s, AL_BUFFERS_QUEUED);
    const ALint offset = SourceInt(s, AL_SAMPLE_OFFSET);
    EXPECT_GT(offset, 0);
    const int boxes = 10 + 3 * w8 + 2 * w3 + w5;
    want.push_back({10, y, std::to_string(s)});
    want.push_back({10 + w8, y, std::to_string(buffer)});
    want.push_back({10 + 2 * w8, y, std::to_string(SourceInt(s, AL_BUFFERS_PROCESSED))});
    want.push_back({10 + 2 * w8 + w3, y, std::to_string(queued)});
    want.push_back({10 + 2 * w8 + 2 * w3, y, std::to_string(int(SourceFloat(s, AL_GAIN) * 65536))});
    want.push_back({10 + 2 * w8 + 2 * w3 + w5, y, Format("%08x", offset)});
    for (int b = 0; b < queued; ++b) {
      want.push_back({boxes + 105 * b + 40, y, std::to_string(b)});
      wantRects.push_back({float(boxes + 105 * b), float(y), 100, row, kAudioDebugBox});
    }
    // A streaming source reports no attached buffer: its row has no marker.
    ALint bits = 0, channels = 0, size = 0;
    if (buffer > 0) {
      alGetBufferi(ALuint(buffer), AL_BITS, &bits);
      alGetBufferi(ALuint(buffer), AL_CHANNELS, &channels);
      alGetBufferi(ALuint(buffer), AL_SIZE, &size);
      ASSERT_GT(size, 0);
      wantRects.push_back({float(boxes) + float(offset) * 100 * float(bits / 8 * channels) / float(size), float(y),
                           1, row, kAudioDebugMarker});
    }
    // What the rows show of the three voices themselves.
    if (s == SourceOf(quiet)) {
      EXPECT_EQ(want[want.size() - 3 - queued].text, "1");      // one static buffer queued
      EXPECT_EQ(want[want.size() - 2 - queued].text, "32768");  // gain 0.5
    }
    if (s == SourceOf(stereo)) {
      EXPECT_EQ(channels, 2);
    }
    if (s == SourceOf(stream)) {
      EXPECT_GT(queued, 1);
      EXPECT_EQ(buffer, 0);
    } else {
      EXPECT_NE(buffer, 0);
    }
  }
  EXPECT_EQ(texts, want);
  ASSERT_EQ(rects.size(), wantRects.size());
  for (size_t i = 0; i < rects.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(rects[i].x, wantRects[i].x, 0.01);
    EXPECT_EQ(rects[i].y, wantRects[i].y);
    EXPECT_EQ(rects[i].w, wantRects[i].w);
    EXPECT_EQ(rects[i].h, wantRects[i].h);
    EXPECT_EQ(rects[i].colour, wantRects[i].colour);
  }

  // Without the audio bit, or with no voice playing, the display draws nothing.
  DebugOverlay_Flags() = 0;
  DebugOverlay_StartFrame();
  DebugOverlay_Draw();
  texts.clear();
  rects.clear();
  Drawn(&texts, &rects);
  EXPECT_TRUE(texts.empty());
  EXPECT_TRUE(rects.empty());
  Audio_StopAll(true);
  // The stream's decoder stops its source in its own time.
  ASSERT_TRUE(TickUntil([] {
    return std::none_of(Audio().sources.begin(), Audio().sources.end(),
                        [](unsigned s) { return SourceInt(s, AL_SOURCE_STATE) == AL_PLAYING; });
  }));
  DebugOverlay_Flags() = kOverlayAudio;
  DebugOverlay_StartFrame();
  DebugOverlay_Draw();
  Drawn(&texts, &rects);
  EXPECT_TRUE(texts.empty());
  EXPECT_TRUE(rects.empty());
}

}  // namespace
