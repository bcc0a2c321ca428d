// The audio channel display of the debug overlay, drawn on the recording device while voices
// play on a loopback device (so that play positions stand still): the texts and boxes of each
// playing source's row, read back from the overlay's vertices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "engine/audio/audio_debug.h"
#include "engine/audio/sync_group.h"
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
  uint32_t colour = 0xFFFFFFFFu;
  bool operator==(const Text&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Text& t) {
  return out << "(" << t.x << "," << t.y << " \"" << t.text << "\" " << std::hex << t.colour << std::dec << ")";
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

  // The texts (the copies in the outline colour left out: with the default, every text that is
  // not white) and the rectangles of the draws so far.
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
        if (outline_ == 0 ? v[i].colour != 0xFFFFFFFFu : v[i].colour == outline_) continue;
        const auto g = glyphs.find({int(std::lround(v[i].u * 256)), int(std::lround(v[i].v * 128))});
        ASSERT_NE(g, glyphs.end()) << "a quad that is no glyph";
        if (texts->empty() || v[i].x != lastRight || int(v[i].y) != texts->back().y ||
            v[i].colour != texts->back().colour)
          texts->push_back({int(v[i].x), int(v[i].y), "", v[i].colour});
        texts->back().text += g->second;
        lastRight = v[i + 1].x;
      }
    }
    device_->drawnVertices.clear();
    calls_.clear();
  }
  static int Width(const char* text) { return DebugOverlay_TextWidth(text, 100); }
  uint32_t outline_ = 0;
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

// The words of each line joined again (spaces draw nothing), with the colour as given to the
// overlay (its vertices carry red and blue swapped).
std::vector<Text> Lines(const std::vector<Text>& words) {
  std::vector<Text> lines;
  for (const Text& w : words) {
    const uint32_t colour = (w.colour & 0xff00ff00u) | (w.colour & 0xffu) << 16 | (w.colour >> 16 & 0xffu);
    if (!lines.empty() && lines.back().y == w.y && lines.back().colour == colour)
      lines.back().text += " " + w.text;
    else
      lines.push_back({w.x, w.y, w.text, colour});
  }
  return lines;
}

TEST_F(AudioDebugTest, TheSelectedSyncGroupShowsItsQueueAndAMemberLineEach) {
  outline_ = kSyncDebugOutline;
  const int loud = AddAsset(audio_test::CachedOgg(50000, 44100, 441, 1), 102);
  const int quiet = AddAsset(audio_test::CachedOgg(30000, 44100, 441, 1), 102);
  Audio().assets[size_t(quiet)]->gain = 0.005f;
  const int g = Audio_CreateSyncGroup(true);
  ASSERT_EQ(Audio_PlayInSyncGroup(g, loud), 0);
  ASSERT_EQ(Audio_PlayInSyncGroup(g, quiet), 1);
  OggSyncGroup* group = OggAudio().SyncGroup(g);
  const ALuint source = group->source;
  const auto draw = [&](int selected, uint32_t flags) {
    Audio_SyncGroupDebug(selected);
    DebugOverlay_Flags() = flags;
    DebugOverlay_StartFrame();
    DebugOverlay_Draw();
    std::vector<Text> texts;
    std::vector<Rect> rects;
    Drawn(&texts, &rects);
    return std::make_pair(Lines(texts), rects);
  };
  // Not started: the source is initial and no member is open yet.
  const std::string never = std::to_string(INT64_MAX);
  auto [texts, rects] = draw(g, kOverlaySyncGroups);
  const std::vector<Text> initial = {
      {10, 100, "Audio Sync Debug 0, 2 channels, 0 fails"},
      {10, 130, "0 buffers queued"},
      {10, 160, "Channel 0 : sound0 : 0 bytes 1 channels 44100 hz synclen " + never + " (0)", kSyncDebugInitial},
      {10, 175, "Channel 1 : sound1 : 0 bytes 1 channels 44100 hz synclen " + never + " (0)", kSyncDebugInitial},
  };
  EXPECT_EQ(texts, initial);
  EXPECT_TRUE(rects.empty());

  Audio_StartSyncGroup(g);
  for (int i = 0; i < 2500 && SourceInt(source, AL_SOURCE_STATE) != AL_PLAYING; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
  Render(5000);
  const ALint offset = SourceInt(source, AL_SAMPLE_OFFSET);
  ASSERT_GT(offset, 0);
  std::tie(texts, rects) = draw(g, kOverlaySyncGroups);
  // Two halves queued: 65536 samples; the members are 50000 and 30000 samples long.
  const std::vector<Text> playing = {
      {10, 100, "Audio Sync Debug 0, 2 channels, 0 fails"},
      {10, 130, "2 buffers queued"},
      {10, 160, "Channel 0 : sound0 : 50000 bytes 1 channels 44100 hz synclen 50000 (15536)", kSyncDebugHeard},
      {10, 175, "Channel 1 : sound1 : 30000 bytes 1 channels 44100 hz synclen 30000 (5536)", kSyncDebugSilent},
  };
  EXPECT_EQ(texts, playing);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].x, 10);
  EXPECT_EQ(rects[1].x, 115);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(rects[size_t(i)].y, 130);
    EXPECT_EQ(rects[size_t(i)].w, 100);
    EXPECT_EQ(rects[size_t(i)].h, 15);
    EXPECT_EQ(rects[size_t(i)].colour, kAudioDebugBox);
  }
  EXPECT_NEAR(rects[2].x, 10 + float(offset) * 100 * 2 / 65536, 0.01);
  EXPECT_EQ(rects[2].w, 1);
  EXPECT_EQ(rects[2].colour, kAudioDebugMarker);

  Audio_PauseSyncGroup(g);
  for (int i = 0; i < 2500 && SourceInt(source, AL_SOURCE_STATE) != AL_PAUSED; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::tie(texts, rects) = draw(g, kOverlaySyncGroups);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[2].colour, kSyncDebugPaused);
  EXPECT_EQ(texts[3].colour, kSyncDebugPaused);

  // Another group selected, none, or the bit cleared: nothing of this group is drawn.
  for (const auto& [selected, flags] : {std::pair{-1, kOverlaySyncGroups}, std::pair{5, kOverlaySyncGroups},
                                        std::pair{g, kOverlayAudio}}) {
    std::tie(texts, rects) = draw(selected, flags);
    EXPECT_TRUE(std::none_of(texts.begin(), texts.end(),
                             [](const Text& t) { return t.text.rfind("Audio Sync", 0) == 0; }));
  }
}

}  // namespace
