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

using gamedata::SoundShape;

constexpr size_t kLoopSamples = size_t(gamedata::kLoopSeconds) * gamedata::kSoundRate;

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

// Checks both the shape SoundShapeOf picks for each name and the container MakeSoundAsset builds
// for that shape.
TEST(SoundsTest, EachNameGetsItsShapeAndFormat) {
  struct Case {
    const char* name;
    SoundShape shape;
  } cases[] = {
      {"snd_pistol_fire", SoundShape::NoiseBurst},  {"snd_shotgun_fire", SoundShape::NoiseBurst},
      {"snd_rifle_reload", SoundShape::Clicks},     {"snd_rpg_explode", SoundShape::LowNoise},
      {"snd_rpg_explode_box", SoundShape::LowNoise}, {"snd_zomb2", SoundShape::Growl},
      {"snd_zombie_attack_1", SoundShape::Growl},   {"snd_voice_roger", SoundShape::Chirp},
      {"snd_npc_help_1", SoundShape::Chirp},        {"snd_select", SoundShape::Tone},
      {"snd_ending_died", SoundShape::Tone},        {"snd_anvil", SoundShape::Tone},
      {"snd_ending", SoundShape::Loop},             {"snd_fight", SoundShape::Loop},
      {"snd_ambient", SoundShape::Loop},            {"snd_aggressive", SoundShape::Loop},
      {"snd_tension_slow", SoundShape::Loop},       {"snd_encounters_2", SoundShape::Loop},
      {"snd_heli", SoundShape::Loop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gamedata::SoundShapeOf(c.name), c.shape);
    const gamedata::SoundAsset asset = gamedata::MakeSoundAsset(c.name);
    // Loops are checked here only for the Ogg page signature; their decoded content is tested
    // separately below.
    if (c.shape == SoundShape::Loop) {
      EXPECT_EQ(asset.flags, 102);
      EXPECT_EQ(asset.extension, ".ogg");
      ASSERT_GE(asset.bytes.size(), 4u);
      EXPECT_EQ(std::string(asset.bytes.begin(), asset.bytes.begin() + 4), "OggS");
      continue;
    }
    // A 16-bit mono PCM image at 22050 Hz that the runner takes, loud but not clipped.
    EXPECT_EQ(asset.flags, 0);
    EXPECT_EQ(asset.extension, ".wav");
    const std::vector<uint8_t>& b = asset.bytes;
    ASSERT_GE(b.size(), 44u);
    // The offsets are those of a 44-byte header with the data chunk straight after it. The RIFF
    // size at 4 counts everything past the first 8 bytes, and the data size at 40 counts
    // everything past byte 44, so no extra chunks can hide in between.
    EXPECT_TRUE(Audio_WaveImageFits(b.data(), uint32_t(b.size())));
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(U32At(b, 4), b.size() - 8);
    EXPECT_EQ(U16At(b, 20), 1);  // PCM
    EXPECT_EQ(U16At(b, 22), 1);  // mono
    EXPECT_EQ(U32At(b, 24), 22050u);
    EXPECT_EQ(U16At(b, 34), 16);
    EXPECT_EQ(U32At(b, 40), b.size() - 44);
    const std::vector<int16_t> s = gamedata::SynthesiseSound(c.name);
    // Two bytes per sample, so the data chunk holds exactly the synthesised samples and nothing
    // more.
    EXPECT_EQ(s.size() * 2, b.size() - 44);
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
    // Above 20000 means loud; below 32767 means no sample reaches full scale, where clipping would
    // show.
    EXPECT_GT(peak, 20000);
    EXPECT_LT(peak, 32767);
    // Effects start and end at rest.
    EXPECT_LT(std::abs(int(s.front())), 200);
    EXPECT_LT(std::abs(int(s.back())), 200);
  }
}

TEST(SoundsTest, OggLoopsDecodeToWholeLoopsThatJoinWithoutAJumpOrAFade) {
  for (const char* name : {"snd_fight", "snd_ambient", "snd_tension_fast", "snd_encounters_1", "snd_ending", "snd_heli"}) {
    SCOPED_TRACE(name);
    const Decoded d = DecodeOgg(gamedata::MakeSoundAsset(name).bytes);
    EXPECT_EQ(d.rate, 22050);
    EXPECT_EQ(d.channels, 1);
    // Both the header's total and the decoded count must equal kLoopSamples, so the encoder
    // neither pads nor trims the loop.
    EXPECT_EQ(d.total, int64_t(kLoopSamples));
    ASSERT_EQ(d.samples.size(), kLoopSamples);
    EXPECT_LE(SeamRatio(d.samples), 1.0);
    // No fade at either end: the first and last 50 ms are about as loud as the whole.
    const size_t edge = gamedata::kSoundRate / 20;
    const double whole = Rms(d.samples, 0, d.samples.size());
    EXPECT_GT(whole, 3000);
    // Each edge must keep at least half the whole loop's RMS; a fade-in or fade-out would pull an
    // edge under that.
    EXPECT_GT(Rms(d.samples, 0, edge), 0.5 * whole);
    EXPECT_GT(Rms(d.samples, d.samples.size() - edge, edge), 0.5 * whole);
  }
  // The same measure finds the jump of a loop that stops a quarter cycle short.
  std::vector<int16_t> broken(kLoopSamples);
  for (size_t i = 0; i < broken.size(); ++i)
    broken[i] = int16_t(20000 * std::sin(2 * std::numbers::pi * 800.25 * double(i) / double(kLoopSamples)));
  const Decoded d = DecodeOgg(gamedata::EncodeOgg(broken, gamedata::kSoundRate, 7));
  ASSERT_EQ(d.samples.size(), kLoopSamples);
  // Decoding through the same Ogg path shows that SeamRatio, and not the encoder, is what flags
  // the jump.
  EXPECT_GT(SeamRatio(d.samples), 5.0);
}

TEST(SoundsTest, TheSameNameGivesTheSameBytes) {
  for (const char* name : {"snd_tension", "snd_zomb1", "snd_npc_theyre_coming_2"}) {
    SCOPED_TRACE(name);
    // Two independent calls must match byte for byte, so synthesis and encoding may draw on
    // nothing outside the name.
    EXPECT_EQ(gamedata::MakeSoundAsset(name).bytes, gamedata::MakeSoundAsset(name).bytes);
  }
  // Different names sound different.
  EXPECT_NE(gamedata::SynthesiseSound("snd_zomb1"), gamedata::SynthesiseSound("snd_zomb2"));
  EXPECT_NE(gamedata::SynthesiseSound("snd_tension"), gamedata::SynthesiseSound("snd_tension_slow"));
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
      {"a.yaml", "sounds:\n  snd_tension: {}\n  snd_select: {index: 3}\npaths:\n  p_a: {points: 9, ellipse: [5, 6, 7, 8]}\n"}};
  // The manifest is loaded afresh for each build, so equal bytes show that neither loading nor
  // building depends on state kept between calls.
  const std::vector<uint8_t> first = gamedata::BuildImage(gamedata::LoadManifestTexts(files));
  EXPECT_EQ(gamedata::BuildImage(gamedata::LoadManifestTexts(files)), first);
}

TEST_F(RealImageTest, EverySoundIsReadAtItsIndexWithItsAudio) {
  const std::vector<gamedata::Sound>& sounds = Manifest().sounds;
  // The runner's asset count includes the empty slots, so indices line up one for one with the
  // manifest.
  ASSERT_EQ(Audio_GetAssetCount(), int(sounds.size()));
  // Indices the game's code relies on.
  EXPECT_STREQ(Audio_GetAssetName(18), "snd_heli");
  EXPECT_STREQ(Audio_GetAssetName(24), "snd_pistol_fire");
  EXPECT_STREQ(Audio_GetAssetName(28), "snd_rpg_explode");
  EXPECT_STREQ(Audio_GetAssetName(72), "snd_npc_oh_my_god_3");
  int empty = 0;
  for (size_t i = 0; i < sounds.size(); ++i) {
    SCOPED_TRACE(i);
    const AudioSound* sound = Audio().assets[i].get();
    // An empty-named slot must load no asset at all; these slots are counted so the named total
    // can be checked at the end.
    if (sounds[i].name.empty()) {
      EXPECT_EQ(sound, nullptr);
      ++empty;
      continue;
    }
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(Audio_GetAssetName(int(i)), sounds[i].name);
    const bool ogg = gamedata::SoundShapeOf(sounds[i].name) == SoundShape::Loop;
    // Only Loop-shaped sounds are compressed. Every sound is held in memory as given, neither
    // streamed from a file nor decompressed on load.
    EXPECT_EQ(sound->compressed, ogg);
    EXPECT_FALSE(sound->streamedFromFile);
    EXPECT_FALSE(sound->decompressOnLoad);
    EXPECT_EQ(sound->group, 0);
    ASSERT_NE(sound->audioData, nullptr);
    // The magic is the first four bytes of the audio held in the image.
    const std::string magic(reinterpret_cast<const char*>(sound->audioData), 4);
    EXPECT_EQ(magic, ogg ? "OggS" : "RIFF");
    if (!ogg) {
      EXPECT_TRUE(Audio_WaveImageFits(sound->audioData, sound->audioDataSize));
    }
  }
  // The number of slots minus the empty ones must equal the number of sounds the game names, here
  // 64.
  EXPECT_EQ(int(sounds.size()) - empty, 64);  // every sound the game names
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
  // The process id keeps concurrent test runs out of each other's folder; remove_all first clears
  // anything left from before.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("holdout-sound-cache-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  // This copy is made before any cache folder is set, so it serves as the uncached reference.
  const std::vector<uint8_t> fresh = gamedata::MakeSoundAsset("snd_tension_slow").bytes;
  gamedata::SetSoundCacheFolder(folder.string());
  EXPECT_EQ(gamedata::MakeSoundAssetCached("snd_tension_slow").bytes, fresh);  // made and kept
  std::vector<std::filesystem::path> kept;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) kept.push_back(entry.path());
  // Exactly one kept file, an .ogg, after the loop is first made.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].extension(), ".ogg");
  EXPECT_EQ(gamedata::MakeSoundAssetCached("snd_tension_slow").bytes, fresh);  // read back
  // Effects are not kept.
  EXPECT_EQ(gamedata::MakeSoundAssetCached("snd_select").bytes, gamedata::MakeSoundAsset("snd_select").bytes);
  // A kept file cut short (a run stopped while writing it) is not taken.
  std::filesystem::resize_file(kept[0], fresh.size() / 2);
  EXPECT_EQ(gamedata::MakeSoundAssetCached("snd_tension_slow").bytes, fresh);
  // The damaged file is rewritten at full size in place, and the count below shows that no second
  // file appeared and the effect added none.
  EXPECT_EQ(std::filesystem::file_size(kept[0]), fresh.size());
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
  // The setting is reset before the folder is removed, so it does not outlast this test.
  gamedata::SetSoundCacheFolder("");
  std::filesystem::remove_all(folder);
}

}  // namespace
