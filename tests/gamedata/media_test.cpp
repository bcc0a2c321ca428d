// The generated sounds, paths and shaders: each name's sound shape and format, the Ogg loops
// decoded by the runner's own decoder (whole loops that join without a jump and do not fade),
// the same bytes from the same manifest, refusals of bad declarations, and the real image's
// SOND, AUDO and PATH chunks read back by the runner's chunk readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "engine/audio/audio_data.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/ogg_memory.h"
#include "engine/resources/path.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"
#include "tools/datapack/datapack.h"
#include "tools/gamedata/emit.h"
#include "tools/gamedata/manifest.h"
#include "tools/gamedata/shaders_paths.h"
#include "tools/gamedata/sounds.h"
#include "tests/gamedata/real_image_fixture.h"

namespace {

// The shortest loop: eight seconds.
constexpr size_t kLoopSamples = size_t(8) * gamedata::kSoundRate;

// Failure stays visible: when the stream cannot be opened, rate and channels stay 0 and total
// stays -1. The callers' checks on rate, channels and length then fail instead of reading garbage.
struct Decoded {
  int rate = 0, channels = 0;
  // This is the length the header claims, from ov_pcm_total. samples.size() counts what ov_read
  // actually delivered, so checking both makes the header and the audio agree.
  int64_t total = -1;  // as the stream's header says
  std::vector<int16_t> samples;
};

// Decodes an Ogg Vorbis image through the runner's memory callbacks and decoder.
Decoded DecodeOgg(const std::vector<uint8_t>& bytes) {
  Decoded d;
  // The source reads from offset 0 of the caller's bytes, which must outlive the decode; the byte
  // count is narrowed to 32 bits.
  OggMemorySource source{bytes.data(), uint32_t(bytes.size()), 0};
  OggVorbis_File file;
  // On a failed open the default Decoded is returned untouched, and ov_clear is not reached.
  if (ov_open_callbacks(&source, &file, nullptr, 0, OggMemCallbacks) != 0) return d;
  // An argument of -1 asks for the current logical bitstream; each image here is expected to hold
  // one.
  const vorbis_info* info = ov_info(&file, -1);
  d.rate = int(info->rate);
  d.channels = info->channels;
  d.total = ov_pcm_total(&file, -1);
  char block[8192];
  int section = 0;
  for (;;) {
    // n is a byte count. Zero ends the stream and a negative value is an error; both stop the
    // loop, so a damaged stream leaves samples short and the size assertions catch it.
    const long n = ov_read(&file, block, sizeof block, &section);
    if (n <= 0) break;
    const size_t at = d.samples.size();
    // Every two bytes make one 16-bit sample; for example, n = 8192 appends 4096 samples. An odd n
    // would drop its last byte.
    d.samples.resize(at + size_t(n) / 2);
    std::memcpy(d.samples.data() + at, block, size_t(n) / 2 * 2);
  }
  ov_clear(&file);
  return d;
}

// The step from the last sample back to the first, against the largest step inside the sound: a
// loop that joins cleanly steps no further at its seam than anywhere else.
double SeamRatio(const std::vector<int16_t>& s) {
  // Starting at 1 rather than 0 keeps a constant or silent sound from dividing by zero; the ratio
  // is then just the seam step itself.
  int largest = 1;
  for (size_t i = 1; i < s.size(); ++i) largest = std::max(largest, std::abs(int(s[i]) - int(s[i - 1])));
  // For example, a largest inner step of 500 and a seam step of 400 give 0.8, which passes the
  // check that the ratio is at most 1.0.
  return std::abs(int(s.front()) - int(s.back())) / double(largest);
}

// Reads s[from] up to s[from + count - 1]; the caller keeps that range inside the vector and count
// above zero.
double Rms(const std::vector<int16_t>& s, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = from; i < from + count; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(count));
}

// Little-endian reads, the byte order in which RIFF stores its header fields.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The real game's sound sources, read once.
const gamedata::SoundBook& RealBook() {
  static const gamedata::SoundBook book =
      gamedata::ReadSoundBook(gamedata::LoadManifest(HOLDOUT_SOURCE_DIR "/game/data"));
  return book;
}

// The 16-bit mono samples of a WAV image after checking its header: PCM, mono, 22050 Hz, 16 bits,
// sizes that match the image.
std::vector<int16_t> WavSamples(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> b(data, data + size);
  EXPECT_GE(b.size(), 44u);
  if (b.size() < 44) return {};
  EXPECT_TRUE(Audio_WaveImageFits(b.data(), uint32_t(b.size())));
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(U32At(b, 4), b.size() - 8);
  EXPECT_EQ(U16At(b, 20), 1);  // PCM
  EXPECT_EQ(U16At(b, 22), 1);  // mono
  EXPECT_EQ(U32At(b, 24), 22050u);
  EXPECT_EQ(U16At(b, 34), 16);
  EXPECT_EQ(U32At(b, 40), b.size() - 44);
  std::vector<int16_t> s((b.size() - 44) / 2);
  std::memcpy(s.data(), b.data() + 44, s.size() * 2);
  return s;
}

TEST(SoundsTest, TheSeamMeasureFindsALoopThatStopsShort) {
  // The measure the loops are held to finds the jump of a loop a quarter cycle short.
  std::vector<int16_t> broken(kLoopSamples);
  for (size_t i = 0; i < broken.size(); ++i)
    broken[i] = int16_t(20000 * std::sin(2 * std::numbers::pi * 800.25 * double(i) / double(kLoopSamples)));
  const Decoded d = DecodeOgg(gamedata::EncodeOgg(broken, gamedata::kSoundRate, 7));
  ASSERT_EQ(d.samples.size(), kLoopSamples);
  EXPECT_GT(SeamRatio(d.samples), 5.0);
}

TEST(SoundsTest, OneSourceOfEachKindGivesTheSameBytesTwiceAndVoicesDoNotDependOnOrder) {
  const gamedata::SoundBook& book = RealBook();
  for (const char* name : {"snd_aggressive", "snd_ending_died", "snd_zomb1", "snd_heli", "snd_npc_theyre_coming_2"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(gamedata::MakeSoundAsset(book, name).bytes, gamedata::MakeSoundAsset(book, name).bytes);
  }
  // The speech engine keeps state between lines; each line must sound the same whatever came first.
  const std::vector<int16_t> alone = gamedata::SynthesiseSound(book, "snd_voice_roger");
  gamedata::SynthesiseSound(book, "snd_npc_help_3");
  EXPECT_EQ(gamedata::SynthesiseSound(book, "snd_voice_roger"), alone);
}

// A score's parts laid out over its chords: a pad holds the chord's tones in the octave from E up
// with the lowest an octave down, a pattern steps through the sounding chord's tones ("-" holds,
// "." rests, past the last tone an octave up), a melody keeps its own beats, drums their steps.
TEST(SoundsTest, AScoreLaysItsPartsOverItsChords) {
  const std::vector<gamedata::SoundBlock> blocks = gamedata::ReadSoundBlocks(
      "a.txt",
      "score snd_x\n  tempo 120\n  beats 4\n  loop\n  chords Am F,G7\n"
      "  part pad program 48 velocity 80 octave 4 pad\n"
      "  part bass octave 2 root pattern 4 \"0 - 3 .\"\n"
      "  part tune melody \"A4:1.5 r:0.5 C5:2 | G4:4\" from 1\n"
      "  drum kick steps 4 hits \"x.o.\"\n");
  ASSERT_EQ(blocks.size(), 1u);
  const gamedata::Score score = gamedata::ReadScore(blocks[0]);
  EXPECT_EQ(score.bars, 2);
  ASSERT_EQ(score.chords.size(), 3u);
  EXPECT_EQ(score.chords[1].beat, 4);
  EXPECT_EQ(score.chords[1].beats, 2);
  EXPECT_EQ(score.chords[2].tones, (std::vector<int>{0, 4, 7, 10}));
  EXPECT_EQ(gamedata::ScoreLength(score, 22050), size_t(4 * 22050));  // two bars of two seconds
  ASSERT_EQ(score.parts.size(), 4u);
  auto keys = [](const gamedata::ScorePart& p, double beat) {
    std::vector<int> k;
    for (const gamedata::ScoreNote& n : p.notes)
      if (n.beat == beat) k.push_back(n.key);
    std::sort(k.begin(), k.end());
    return k;
  };
  // Am in the octave from E4: E4 A4 C5, and E3 below; G7 from E4: F4 G4 B4 D5, and F3.
  EXPECT_EQ(keys(score.parts[0], 0), (std::vector<int>{52, 64, 69, 72}));
  EXPECT_EQ(keys(score.parts[0], 6), (std::vector<int>{53, 65, 67, 71, 74}));
  EXPECT_EQ(score.parts[0].program, 48);
  // The bass: A2 held two steps, then the fourth tone of Am (A3), a rest; in the second bar F2,
  // then G2's chord (G7) gives its fourth tone, F3.
  const gamedata::ScorePart& bass = score.parts[1];
  ASSERT_EQ(bass.notes.size(), 4u);
  EXPECT_EQ(bass.notes[0].key, 45);
  EXPECT_NEAR(bass.notes[0].beats, 1.9, 1e-9);
  EXPECT_EQ(bass.notes[1].key, 57);
  EXPECT_EQ(bass.notes[2].key, 41);
  EXPECT_EQ(bass.notes[3].key, 53);
  EXPECT_EQ(bass.notes[3].beat, 6);
  const gamedata::ScorePart& tune = score.parts[2];
  ASSERT_EQ(tune.notes.size(), 3u);
  EXPECT_EQ(tune.notes[1].key, 72);
  EXPECT_EQ(tune.notes[1].beat, 2);
  EXPECT_EQ(tune.notes[2].beat, 4);
  const gamedata::ScorePart& drums = score.parts[3];
  EXPECT_EQ(drums.channel, 9);
  ASSERT_EQ(drums.notes.size(), 4u);  // x and o in each bar
  EXPECT_EQ(drums.notes[1].beat, 2);
  EXPECT_LT(drums.notes[1].velocity, drums.notes[0].velocity);
}

// The three takes of each civilian's line are spoken differently: not the same samples, and not
// one take with a little noise (the takes hardly correlate).
TEST(SoundsTest, TheThreeTakesOfEachCivilianLineDiffer) {
  const gamedata::SoundBook& book = RealBook();
  for (const char* line : {"oh_my_god", "help", "dont_let_them_kill_me", "somebody_help_me", "theyre_coming"}) {
    SCOPED_TRACE(line);
    std::vector<std::vector<int16_t>> takes;
    for (int k = 1; k <= 3; ++k)
      takes.push_back(gamedata::SynthesiseSound(book, "snd_npc_" + std::string(line) + "_" + std::to_string(k)));
    for (size_t a = 0; a < 3; ++a)
      for (size_t b = a + 1; b < 3; ++b) {
        EXPECT_NE(takes[a], takes[b]);
        const size_t n = std::min(takes[a].size(), takes[b].size());
        double dot = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < n; ++i) {
          dot += double(takes[a][i]) * takes[b][i];
          aa += double(takes[a][i]) * takes[a][i];
          bb += double(takes[b][i]) * takes[b][i];
        }
        EXPECT_LT(std::abs(dot) / std::sqrt(aa * bb), 0.5) << "takes " << a + 1 << " and " << b + 1;
      }
  }
}

const char kGame1[] = "name: t\nrooms: 1\n";
// This game file declares a shader table of 3 slots, which the shader cases below index and fill.
const char kGameShaders[] = "name: t\nrooms: 1\ntables: {shaders: 3}\n";
const char kRoomA[] = "rooms:\n  r_a: {index: 0}\n";

// Returns the refusal message, or an empty string when the files load without error.
std::string Refuses(const std::vector<std::pair<std::string, std::string>>& files) {
  try {
    gamedata::LoadManifestTexts(files);
  } catch (const gamedata::ManifestError& e) {
    return e.what();
  }
  return "";
}

TEST(MediaManifestTest, BadDeclarationsAreRefusedWithTheirFileAndLine) {
  struct Case {
    const char* what;
    std::string game, a;
    std::string expected;  // "file:line: message"
  } cases[] = {
      {"sound index claimed twice", kGame1, "sounds:\n  snd_a: {index: 2}\n  snd_b: {index: 2}\n",
       "a.yaml:3: sound index 2 is already claimed by \"snd_a\" at a.yaml:2"},
      {"unknown sound key", kGame1, "sounds:\n  snd_a: {loop: 1}\n", "a.yaml:2: unknown key \"loop\""},
      {"sounds as a list", kGame1, "sounds: [snd_a]\n", "a.yaml:1: sounds are a map of name: {...}"},
      {"a sound named like a room", kGame1, "sounds:\n  r_a: {}\n", "a.yaml:2: \"r_a\" is declared twice (first at r.yaml:2)"},
      {"shader index outside its table", kGameShaders, "shaders:\n  sh_a: {index: 3}\n",
       "a.yaml:2: shader index 3 is outside the table (0-2)"},
      {"more shaders than slots", kGameShaders, "shaders:\n  sh_a: {}\n  sh_b: {}\n  sh_c: {}\n  sh_d: {}\n",
       "a.yaml:5: more shaders than the table's 3 slots"},
      {"a shader without its fragment source", kGameShaders, "shaders:\n  sh_v: {}\n  sh_a: {}\n  sh_b: {}\n",
       "a.yaml:2: no source \"shaders/sh_v.fsh\""},
      {"a gap in the shaders", kGameShaders, "shaders:\n  sh_a: {index: 2}\n  sh_b: {}\n", "a.yaml:3: shader slot 1 of 3 is empty"},
      {"a path without points", kGame1, "paths:\n  p_a: {ellipse: [1, 2, 3, 4]}\n", "a.yaml:2: a path needs points and ellipse"},
      {"a path of one point", kGame1, "paths:\n  p_a: {points: 1, ellipse: [1, 2, 3, 4]}\n",
       "a.yaml:2: a path has 2 to 10000 points"},
      {"a path of too many points", kGame1, "paths:\n  p_a: {points: 2000000000, ellipse: [1, 2, 3, 4]}\n",
       "a.yaml:2: a path has 2 to 10000 points"},
      {"a font of no face", kGame1, "fonts:\n  fnt_comic_12: {}\n", "a.yaml:2: no face or size for the font \"fnt_comic_12\""},
      {"a font too large", kGame1, "fonts:\n  font_op_99999999999999999999: {}\n",
       "a.yaml:2: no face or size for the font \"font_op_99999999999999999999\""},
      {"a short ellipse", kGame1, "paths:\n  p_a: {points: 5, ellipse: [1, 2, 3]}\n",
       "a.yaml:2: ellipse is [centre x, centre y, radius x, radius y]"},
      {"an option beyond the flags", "name: t\nrooms: 1\noptions: [2, 64]\n", "", "game.yaml:3: option 64 is not 0-63"},
      {"a table of an unknown kind", "name: t\nrooms: 1\ntables: {rooms: 3}\n", "", "game.yaml:3: unknown key \"rooms\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only sh_v has a vertex source and no shader has a fragment source. The index, count and gap
    // cases still get their own messages, so those checks are reported ahead of the missing
    // source.
    EXPECT_EQ(Refuses({{"game.yaml", c.game}, {"r.yaml", kRoomA}, {"a.yaml", c.a}, {"shaders/sh_v.vsh", "void main() {}"}}),
              c.expected);
  }
}

// The sound book's refusal of a source for the sounds snd_a (a one-shot) and snd_fight (a loop).
std::string SourceRefused(const std::string& file, const std::string& text) {
  try {
    gamedata::ReadSoundBook(gamedata::LoadManifestTexts(
        {{"game.yaml", kGame1}, {"r.yaml", kRoomA}, {"a.yaml", "sounds:\n  snd_a: {}\n  snd_fight: {}\n"},
         {"art/sounds/ok.txt", "effect snd_a\n  layer noise\n"},
         {"art/music/ok.txt", "score snd_fight\n  loop\n  chords C\n  part p pad\n"},
         {file, text}}));
  } catch (const gamedata::ManifestError& e) {
    return e.what();
  }
  return "";
}

TEST(MediaManifestTest, BadSoundSourcesAreRefusedWithTheirFileAndLine) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"a sound described twice", "effect snd_a\n  layer sine\n", "art/sounds/b.txt:1: \"snd_a\" is described twice (first at art/sounds/ok.txt:1)"},
      {"a sound no manifest declares", "effect snd_b\n  layer sine\n",
       "art/sounds/b.txt:1: describes \"snd_b\", which no manifest declares as a sound"},
      {"a line before any block", "  layer sine\n", "art/sounds/b.txt:1: an indented line before any block"},
      {"an unknown block", "sound snd_b\n", "art/sounds/b.txt:1: a block starts with effect, voice or score, not \"sound\""},
      {"an open quote", "voice snd_b\n  say \"yes\n", "art/sounds/b.txt:2: a quote that is not closed"},
      {"an unknown layer key", "effect snd_b\n  layer sine colour 3\n", "art/sounds/b.txt:2: layer: no layer key \"colour\""},
      {"an effect too long", "effect snd_b\n  length 2147483647\n", "art/sounds/b.txt:2: length: \"2147483647\" is outside 0.02 to 15"},
      {"a negative length", "effect snd_b\n  length -1\n", "art/sounds/b.txt:2: length: \"-1\" is outside 0.02 to 15"},
      {"a length not a number", "effect snd_b\n  length nan\n", "art/sounds/b.txt:2: length: \"nan\" is not a number"},
      {"a huge frequency", "effect snd_b\n  layer sine freq 1e400\n", "art/sounds/b.txt:2: layer: \"1e400\" is not a number"},
      {"a key without its value", "effect snd_b\n  layer sine freq\n", "art/sounds/b.txt:2: layer: needs 3 argument(s)"},
      {"too many repeats", "effect snd_b\n  layer sine repeat 65\n", "art/sounds/b.txt:2: layer: \"65\" is outside 1 to 64"},
      {"too many copies of layers", "effect snd_b\n" + [] {
         std::string layers;
         for (int i = 0; i < 5; ++i) layers += "  layer noise repeat 64\n";
         return layers;
       }(),
       "art/sounds/b.txt:1: effect snd_b plays more than 256 layers with their repeats"},
      {"words outside the plain set", "voice snd_b\n  say \"[[h@l'oU]]\"\n",
       "art/sounds/b.txt:2: say: words are 1 to 240 letters, digits, spaces and . , ! ? ' -"},
      {"a speaker that is a path", "voice snd_b\n  say hi\n  speaker ../../etc/x\n",
       "art/sounds/b.txt:3: speaker: \"../../etc/x\" is not a voice name"},
      {"a voice that says nothing", "voice snd_b\n  pitch 40\n", "art/sounds/b.txt:1: voice snd_b says nothing (say \"...\")"},
      {"a chord it cannot read", "score snd_b\n  chords C Hm\n", "art/sounds/b.txt:2: chords: \"Hm\" is not a chord"},
      {"a score too long", "score snd_b\n  tempo 30\n  chords C C C C C C C C\n", "art/sounds/b.txt:1: score snd_b is longer than 60 seconds"},
      {"too many bars", "score snd_b\n  tempo 300\n  beats 2\n  chords " + [] {
         std::string bars;
         for (int i = 0; i < 65; ++i) bars += "C ";
         return bars;
       }() + "\n",
       "art/sounds/b.txt:4: chords: more than 64 bars"},
      {"a melody past the last bar", "score snd_b\n  chords C\n  part p melody \"C4:3 D4:2\"\n",
       "art/sounds/b.txt:3: part: runs past the score's last bar"},
      {"a key it cannot read", "score snd_b\n  chords C\n  part p melody \"H4:1\"\n", "art/sounds/b.txt:3: part: \"H4\" is not a key"},
      {"a pattern of broken bars", "score snd_b\n  chords C\n  part p pattern 4 \"0 1 2\"\n",
       "art/sounds/b.txt:3: part: a pattern holds whole bars of steps"},
      {"a part from past the end", "score snd_b\n  chords C\n  part p pad from 2\n", "art/sounds/b.txt:3: part: \"2\" is outside 1 to 1"},
      {"drum hits of another kind", "score snd_b\n  chords C\n  drum kick steps 4 hits \"x.y.\"\n",
       "art/sounds/b.txt:3: drum: hits are x, o and ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sounds of the cases are declared only where the case needs them to be.
    std::string text = c.text;
    const bool declares = text.find("snd_b") != std::string::npos && std::string(c.what) != "a sound no manifest declares";
    if (!declares) {
      EXPECT_EQ(SourceRefused("art/sounds/b.txt", text), c.expected);
      continue;
    }
    try {
      gamedata::ReadSoundBook(gamedata::LoadManifestTexts(
          {{"game.yaml", kGame1}, {"r.yaml", kRoomA}, {"a.yaml", "sounds:\n  snd_b: {}\n"}, {"art/sounds/b.txt", text}}));
      ADD_FAILURE() << "accepted";
    } catch (const gamedata::ManifestError& e) {
      EXPECT_EQ(std::string(e.what()), c.expected);
    }
  }
  // The kind of a sound stays what the data says: a loop for the music, a one-shot for the rest.
  EXPECT_EQ(SourceRefused("art/music/b.txt", ""), "");
  try {
    gamedata::ReadSoundBook(gamedata::LoadManifestTexts(
        {{"game.yaml", kGame1}, {"r.yaml", kRoomA}, {"a.yaml", "sounds:\n  snd_fight: {}\n  snd_a: {}\n"},
         {"art/music/a.txt", "score snd_fight\n  chords C\n  part p pad\n"}, {"art/sounds/a.txt", "effect snd_a\n  loop 2\n  layer sine\n"}}));
    ADD_FAILURE() << "accepted";
  } catch (const gamedata::ManifestError& e) {
    EXPECT_EQ(std::string(e.what()), "art/music/a.txt:1: \"snd_fight\" is an Ogg loop: it needs a loop");
  }
  try {
    gamedata::ReadSoundBook(gamedata::LoadManifestTexts({{"game.yaml", kGame1}, {"r.yaml", kRoomA}, {"a.yaml", "sounds:\n  snd_a: {}\n"}}));
    ADD_FAILURE() << "accepted";
  } catch (const gamedata::ManifestError& e) {
    EXPECT_EQ(std::string(e.what()), "a.yaml:2: sound \"snd_a\" has no source in art/sounds or art/music");
  }
}

TEST(MediaManifestTest, SlotsSettleAroundPinnedIndicesAndShadersTakeTheirSources) {
  const gamedata::Manifest m = gamedata::LoadManifestTexts(
      {{"game.yaml", kGameShaders},
       {"r.yaml", kRoomA},
       {"a.yaml", "sounds:\n  snd_a: {}\n  snd_b: {index: 0}\n  snd_c: {index: 4}\nshaders:\n  sh_v: {index: 1}\n"
                  "  sh_w: {}\n  sh_x: {}\nfonts:\n  font_op_10: {index: 1}\n"},
       {"shaders/sh_v.vsh", "vertex text"},
       {"shaders/sh_v.fsh", "fragment text"},
       {"shaders/sh_w.vsh", ""},
       {"shaders/sh_w.fsh", ""},
       {"shaders/sh_x.vsh", ""},
       {"shaders/sh_x.fsh", ""}});
  // snd_b is pinned at 0 and snd_c at 4. The unpinned snd_a takes the lowest free slot, 1. Slots 2
  // and 3 stay as empty-named placeholders, giving 4 + 1 = 5 slots.
  ASSERT_EQ(m.sounds.size(), 5u);  // up to the highest pinned index
  EXPECT_EQ(m.sounds[0].name, "snd_b");
  EXPECT_EQ(m.sounds[1].name, "snd_a");
  EXPECT_EQ(m.sounds[2].name, "");
  EXPECT_EQ(m.sounds[4].name, "snd_c");
  // Empty slots are listed per kind as ranges. font_op_10 pinned at 1 leaves font slot 0 empty;
  // shaders have no line because their table is full.
  EXPECT_EQ(gamedata::EmptySlots(m), "empty sound slots: 2-3\nempty font slots: 0\n");
  ASSERT_EQ(m.shaders.size(), 3u);  // the declared table size, with no gap
  // sh_v is pinned at 1; the unpinned sh_w and sh_x fill slots 0 and 2 in declaration order.
  EXPECT_EQ(m.shaders[0].name, "sh_w");
  EXPECT_EQ(m.shaders[1].name, "sh_v");
  EXPECT_EQ(m.shaders[2].name, "sh_x");
  EXPECT_EQ(m.shaders[1].vertex, "vertex text");
  EXPECT_EQ(m.shaders[1].fragment, "fragment text");
}

TEST(MediaManifestTest, TheSameManifestGivesTheSameImage) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"game.yaml", "name: t\nrooms: 1\noptions: [2]\n"},
      {"r.yaml", kRoomA},
      {"a.yaml", "sounds:\n  snd_tension: {}\n  snd_select: {index: 3}\npaths:\n  p_a: {points: 9, ellipse: [5, 6, 7, 8]}\n"},
      {"art/sounds/a.txt", "effect snd_select\n  layer sine freq 900 decay 0.02\n"},
      {"art/music/a.txt", "score snd_tension\n  tempo 120\n  loop\n  chords Am E\n  part p program 48 pad\n"}};
  const std::vector<uint8_t> first = gamedata::BuildImage(gamedata::LoadManifestTexts(files));
  EXPECT_EQ(gamedata::BuildImage(gamedata::LoadManifestTexts(files)), first);
}

// The loop's length in samples as its source gives it: a score's whole bars, an effect's loop.
size_t SourceLoopLength(const std::string& name) {
  const gamedata::SoundBook& book = RealBook();
  if (const auto s = book.scores.find(name); s != book.scores.end()) {
    const gamedata::Score& score = s->second;
    return size_t(std::lround(score.bars * score.beats * 60.0 / score.tempo * gamedata::kSoundRate));
  }
  return size_t(std::lround(book.effects.at(name).loop * gamedata::kSoundRate));
}

TEST_F(RealImageTest, EverySoundIsReadAtItsIndexWithItsAudio) {
  const std::vector<gamedata::Sound>& sounds = Manifest().sounds;
  ASSERT_EQ(Audio_GetAssetCount(), int(sounds.size()));
  // Indices the game's code relies on.
  EXPECT_STREQ(Audio_GetAssetName(18), "snd_heli");
  EXPECT_STREQ(Audio_GetAssetName(24), "snd_pistol_fire");
  EXPECT_STREQ(Audio_GetAssetName(28), "snd_rpg_explode");
  EXPECT_STREQ(Audio_GetAssetName(72), "snd_npc_oh_my_god_3");
  int empty = 0, loops = 0;
  for (size_t i = 0; i < sounds.size(); ++i) {
    SCOPED_TRACE(sounds[i].name);
    const AudioSound* sound = Audio().assets[i].get();
    if (sounds[i].name.empty()) {
      EXPECT_EQ(sound, nullptr);
      ++empty;
      continue;
    }
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(Audio_GetAssetName(int(i)), sounds[i].name);
    const bool ogg = gamedata::IsOggSound(sounds[i].name);
    EXPECT_EQ(sound->compressed, ogg);
    EXPECT_FALSE(sound->streamedFromFile);
    EXPECT_FALSE(sound->decompressOnLoad);
    EXPECT_EQ(sound->group, 0);
    ASSERT_NE(sound->audioData, nullptr);
    const std::string magic(reinterpret_cast<const char*>(sound->audioData), 4);
    EXPECT_EQ(magic, ogg ? "OggS" : "RIFF");
    if (!ogg) {
      // A one-shot: loud but not clipped, starting and ending at rest.
      const std::vector<int16_t> s = WavSamples(sound->audioData, sound->audioDataSize);
      ASSERT_GT(s.size(), 1000u);
      int peak = 0;
      for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
      EXPECT_GT(peak, 20000);
      EXPECT_LT(peak, 32767);
      EXPECT_GT(Rms(s, 0, s.size()), 1000);
      EXPECT_LT(std::abs(int(s.front())), 200);
      EXPECT_LT(std::abs(int(s.back())), 200);
      continue;
    }
    // A loop: decoded by the runner's own decoder to mono at 22050 Hz, exactly its source's
    // length, joining its end to its start without a jump and without a fade at either end.
    ++loops;
    std::vector<uint8_t> bytes(sound->audioData, sound->audioData + sound->audioDataSize);
    const Decoded d = DecodeOgg(bytes);
    EXPECT_EQ(d.rate, 22050);
    EXPECT_EQ(d.channels, 1);
    const size_t length = SourceLoopLength(sounds[i].name);
    EXPECT_GE(length, kLoopSamples);
    EXPECT_EQ(d.total, int64_t(length));
    ASSERT_EQ(d.samples.size(), length);
    EXPECT_LE(SeamRatio(d.samples), 1.0);
    const size_t edge = gamedata::kSoundRate / 20;
    const double whole = Rms(d.samples, 0, d.samples.size());
    EXPECT_GT(whole, 2000);
    EXPECT_GT(Rms(d.samples, 0, edge), 0.2 * whole);
    EXPECT_GT(Rms(d.samples, d.samples.size() - edge, edge), 0.2 * whole);
  }
  EXPECT_EQ(int(sounds.size()) - empty, 64);  // every sound the game names
  EXPECT_EQ(loops, 10);                       // the eight music tracks, snd_ending and snd_heli
}

TEST_F(RealImageTest, EveryPathIsAClosedSmoothCurveOnItsEllipse) {
  ASSERT_EQ(Path_Number(), 7);
  const std::pair<const char*, int> expected[] = {{"p_base_0", 63}, {"p_base_1", 24}, {"p_base_2", 47}, {"p_base_3", 28},
                                                  {"p_craft_0", 24}, {"p_craft_1", 26}, {"p_craft_2", 15}};
  for (const auto& [name, count] : expected) {
    SCOPED_TRACE(name);
    const int32_t index = Path_Find(name);
    ASSERT_GE(index, 0);
    const CPath* path = Path_Get(index);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetCount(), count);
    EXPECT_EQ(path->GetKind(), 1);
    EXPECT_TRUE(path->GetClosed());
    EXPECT_EQ(path->GetPrecision(), 4);
    // The index Path_Find returns also indexes the manifest's path list, so the image keeps the
    // manifest's order.
    const gamedata::Path& declared = Manifest().paths[size_t(index)];
    const auto points = gamedata::PathPoints(declared);
    for (int k = 0; k < count; ++k) {
      const PathPoint p = path->GetPoint(k);
      EXPECT_FLOAT_EQ(p.x, points[size_t(k)][0]);
      EXPECT_FLOAT_EQ(p.y, points[size_t(k)][1]);
      EXPECT_FLOAT_EQ(p.speed, 100);
      // On the ellipse.
      const double u = (p.x - declared.centreX) / declared.radiusX, v = (p.y - declared.centreY) / declared.radiusY;
      EXPECT_NEAR(u * u + v * v, 1.0, 1e-4);
    }
    // The smoothed curve runs just inside the ellipse: its length is a little under the
    // ellipse's perimeter (Ramanujan's approximation).
    const double a = declared.radiusX, b = declared.radiusY;
    // As a check of the formula: for a circle with a = b = r it gives π(6r − 4r) = 2πr.
    const double perimeter = std::numbers::pi * (3 * (a + b) - std::sqrt((3 * a + b) * (a + 3 * b)));
    EXPECT_LT(path->GetLength(), perimeter);
    // So the smoothed length must stay within 3% of the perimeter.
    EXPECT_GT(path->GetLength(), 0.97 * perimeter);
  }
}

}  // namespace

namespace {

TEST(SoundsTest, KeptLoopsGiveTheSameBytesAndADamagedOneIsMadeAgain) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("holdout-sound-cache-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  const std::vector<uint8_t> fresh = gamedata::MakeSoundAsset(RealBook(), "snd_heli").bytes;
  gamedata::SetSoundCacheFolder(folder.string());
  EXPECT_EQ(gamedata::MakeSoundAssetCached(RealBook(), "snd_heli").bytes, fresh);  // made and kept
  std::vector<std::filesystem::path> kept;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].extension(), ".ogg");
  EXPECT_EQ(gamedata::MakeSoundAssetCached(RealBook(), "snd_heli").bytes, fresh);  // read back
  // Effects are not kept.
  EXPECT_EQ(gamedata::MakeSoundAssetCached(RealBook(), "snd_select").bytes, gamedata::MakeSoundAsset(RealBook(), "snd_select").bytes);
  // A kept file cut short (a run stopped while writing it) is not taken.
  std::filesystem::resize_file(kept[0], fresh.size() / 2);
  EXPECT_EQ(gamedata::MakeSoundAssetCached(RealBook(), "snd_heli").bytes, fresh);
  EXPECT_EQ(std::filesystem::file_size(kept[0]), fresh.size());
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
  gamedata::SetSoundCacheFolder("");
  std::filesystem::remove_all(folder);
}

}  // namespace
