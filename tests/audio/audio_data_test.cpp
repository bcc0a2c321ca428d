// The SOND, AUDO and AGRP readers through the game data walk, and the audio groups: their files,
// load thread, states, progress, the event that says a group is loaded, and refused files.
#include <unistd.h>

#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/variable_names.h"
#include "engine/data/ds_table.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"
#include "engine/world/runner.h"
#include "tests/audio/audio_test_support.h"
#include "tools/datapack/datapack.h"

using audio_test::MakeWav;
using audio_test::Sine;

namespace {

// What the asynchronous request list was handed.
struct PostedEvents : OnlineServices {
  // Records every (map id, sub number) pair the audio code posts, so a test can count the async
  // events and read each event's map back through the data service.
  void AsyncEvent_PostMap(int mapId, int subNumber) override { posted.push_back({mapId, subNumber}); }
  std::vector<std::pair<int, int>> posted;
};

// A mono 440 Hz sine at 8000 Hz with the given frame count. For example, Wav(8000) is one second
// of sound and Wav(800) is a tenth of a second.
std::vector<uint8_t> Wav(int frames) { return MakeWav(Sine(frames, 8000, 440), 8000, 1); }

// SetUp makes dir_ the working directory, and LoadTwoGroups writes audiogroup1.dat there. Setup
// and teardown both reset the header, game data, chunk readers and code variables, so no tables
// carry over from one test to the next.
class AudioDataTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    Header_Reset();
    GameData_Reset();
    GameData_ResetChunkReaders();
    Code_Variable_Reset();
    Runner_ClearBuiltinRegistrars();
    // Called after GameData_ResetChunkReaders, so the reset cannot drop the SOND, AUDO and AGRP
    // readers that every load in this fixture relies on.
    Audio_RegisterChunkReaders();
    Data_RegisterServices();
    // Sends the event that says a group is loaded into events_. TearDown clears the slot again
    // before the fixture and events_ go away.
    OnlineServiceSlot().Set(&events_);
    // Saved so TearDown can restore the working directory. Otherwise later tests would run inside
    // this test's directory.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    OnlineServiceSlot().Set(nullptr);
    AudioTest::TearDown();
    // Clears the maps that group-load events and listener queries made, before the data service
    // itself is unhooked.
    DataStructures_Reset();
    DataServiceSlot().Set(nullptr);
    GameData_Reset();
    GameData_ResetChunkReaders();
    Code_Variable_Reset();
    Header_Reset();
  }

  // A game with the audio chunks in file order; the engine's option flag unless told otherwise.
  std::vector<uint8_t> Game(const std::vector<datapack::Sound>& sounds, const std::vector<datapack::AudioFile>& files,
                            const std::vector<std::string>& groups, bool engineFlag = true) {
    // Chunks are written in a fixed order: header, options, SOND, AGRP only when groups are given,
    // then AUDO. With no groups, the tests expect every sound to fall into group 0.
    datapack::GameDataWriter out;
    datapack::WriteHeader(out, datapack::Header{});
    datapack::Options options;
    // With engineFlag false the flags are 0. The audio readers then leave the asset and group
    // tables empty.
    options.flags = engineFlag ? 1u << kOptionNewAudioEngine : 0;
    datapack::WriteOptions(out, options);
    datapack::WriteSounds(out, sounds);
    if (!groups.empty()) datapack::WriteAudioGroups(out, groups);
    datapack::WriteAudio(out, files);
    return out.Build();
  }
  // The image is kept in image_, so it lives as long as the fixture does.
  bool Load(std::vector<uint8_t> image) {
    image_ = std::move(image);
    GameData().loaded = true;
    PreScanChunks(image_.data(), image_.size());
    // Returns false when a chunk is refused, as DamagedChunksRefuseTheLoad expects for each
    // damaged image.
    return ProcessChunks(image_.data(), image_.size());
  }
  // Loads the game and prepares it as start-up does after the hardware started.
  void LoadAndPrepare(std::vector<uint8_t> image) {
    // Console() is streamed on failure, so a refused load shows why.
    ASSERT_TRUE(Load(std::move(image))) << Console();
    // Per the tests, group 0's sounds get their OpenAL buffers here. Sounds in other groups wait
    // for AudioGroup_LoadFile.
    Audio_PrepareGroups();
  }

  // audioIndex picks an AUDO entry for group 0 sounds, or an entry of the group's own file
  // otherwise. Here snd_music0 to snd_music3 use entries 0 to 3 of audiogroup1.dat.
  static datapack::Sound Sound(const std::string& name, int group, int audioIndex, int flags = 0) {
    datapack::Sound s;
    s.name = name;
    s.fileName = name + ".wav";
    s.flags = flags;
    s.group = group;
    s.audioIndex = audioIndex;
    return s;
  }

  // Group 1 ("music") holds sounds 1 to 4, whose WAVs are in "audiogroup1.dat"; sound 0 is in
  // group 0 with its WAV in the data file.
  void LoadTwoGroups() {
    std::vector<datapack::Sound> sounds = {Sound("snd_click", 0, 0)};
    for (int i = 0; i < 4; ++i) sounds.push_back(Sound("snd_music" + std::to_string(i), 1, i));
    LoadAndPrepare(Game(sounds, {{true, Wav(800)}}, {"audiogroup_default", "music"}));
    // Written after the load, because the group file is only read once AudioGroup_LoadFile is
    // called for group 1.
    audio_test::WriteFile(dir_ / "audiogroup1.dat",
                          datapack::BuildAudioGroupFile({{true, Wav(8000)}, {true, Wav(8000)}, {true, Wav(8000)},
                                                         {true, Wav(8000)}}));
  }

  // Read by the group tests to count the events that report a loaded group.
  PostedEvents events_;
  std::filesystem::path previous_;
  std::vector<uint8_t> image_;
};

TEST_F(AudioDataTest, TheReadersFillTheAssetTableFromTheChunks) {
  struct KindCase {
    int32_t flags;
    bool fromFile, compressed, decompress;
  };
  // Each row pairs a SOND flags value with the three kind bits the reader should set. Values 1 and
  // 100 stream and compress, 102 only compresses, and 103 decompresses on load. Values 0, 101, 104
  // and -1 set none.
  const KindCase kinds[] = {{0, false, false, false},    {1, true, true, false},   {100, true, true, false},
                            {101, false, false, false},  {102, false, true, false}, {103, false, false, true},
                            {104, false, false, false},  {-1, false, false, false}};
  std::vector<datapack::Sound> sounds;
  // Every sound is named "s" plus its flags and points at AUDO entry 1, the three bytes {9, 8, 7},
  // unless changed below.
  for (const KindCase& k : kinds) sounds.push_back(Sound("s" + std::to_string(k.flags), 0, 1, k.flags));
  sounds[0].volume = 0.25f;
  // An empty file name leaves the asset's optional fileName empty, as checked on assets[1].
  sounds[1].fileName.clear();
  sounds[2].audioIndex = 3;  // outside the table
  // Entry 0 is the empty AUDO entry, so this sound gets no audio data.
  sounds[3].audioIndex = 0;  // an entry with offset 0
  datapack::Sound absent;
  // A non-present entry still takes a slot. That makes the count 9 while assets[8] stays null.
  absent.present = false;
  sounds.push_back(absent);
  // The AUDO chunk gets two entries: an empty first one and the three-byte second one the sounds
  // point at.
  ASSERT_TRUE(Load(Game(sounds, {{false, {}}, {true, {9, 8, 7}}}, {}))) << Console();
  EXPECT_TRUE(Printed("Audio_Load()\n"));
  EXPECT_TRUE(Printed("Audio_WAVs()\n"));

  // Nine slots: the eight kinds plus the absent sound.
  ASSERT_EQ(Audio_GetAssetCount(), 9);
  for (size_t i = 0; i < std::size(kinds); ++i) {
    const AudioSound* s = Audio().assets[i].get();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->streamedFromFile, kinds[i].fromFile) << kinds[i].flags;
    EXPECT_EQ(s->compressed, kinds[i].compressed) << kinds[i].flags;
    EXPECT_EQ(s->decompressOnLoad, kinds[i].decompress) << kinds[i].flags;
    EXPECT_EQ(s->pitch, 1);
    // Whatever the flags, each asset starts at pitch 1 with length -1.
    EXPECT_EQ(s->length, -1);
  }
  EXPECT_FLOAT_EQ(Audio().assets[0]->gain, 0.25f);
  EXPECT_EQ(*Audio().assets[0]->fileName, "s0.wav");
  EXPECT_FALSE(Audio().assets[1]->fileName.has_value());
  EXPECT_EQ(Audio().assets[8], nullptr);
  EXPECT_STREQ(Audio_GetAssetName(4), "s102");
  // The null slot is named "<undefined>" rather than failing.
  EXPECT_STREQ(Audio_GetAssetName(8), "<undefined>");
  // s103 is found at index 5, its place in kinds.
  EXPECT_EQ(Audio_FindByName("s103"), 5);
  // Audio data: the entry's bytes; none outside the table or for an empty entry.
  const AudioSound* bound = Audio().assets[0].get();
  ASSERT_EQ(bound->audioDataSize, 3u);
  EXPECT_EQ(std::vector<uint8_t>(bound->audioData, bound->audioData + 3), (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(Audio().assets[2]->audioData, nullptr);
  EXPECT_EQ(Audio().assets[3]->audioData, nullptr);
}

TEST_F(AudioDataTest, WithoutTheEngineFlagTheChunksWaitForTheOtherSoundSystem) {
  ASSERT_TRUE(Load(Game({Sound("a", 1, 0)}, {{true, Wav(10)}}, {"g0", "g1"}, false))) << Console();
  EXPECT_EQ(Audio_GetAssetCount(), 0);
  EXPECT_FALSE(AudioGroup_HasGroups());
  EXPECT_FALSE(Printed("Audio_Load()"));
}

TEST_F(AudioDataTest, DamagedChunksRefuseTheLoad) {
  struct DamageCase {
    const char* tag;
    size_t at;  // from the body's start
    uint32_t value;
  };
  const DamageCase cases[] = {
      {"SOND", 0, 0x40000000},  // a count the chunk cannot hold
      {"SOND", 4, 0x7FFFFFF0},  // an entry outside the data
      {"SOND", 8, 0},           // (the first entry's name offset) -- patched below to leave the data
      {"AUDO", 0, 0x40000000},
      {"AUDO", 4, 0x7FFFFFF0},  // an audio entry outside the data
      {"AGRP", 0, 0x40000000},
      {"AGRP", 4, 0x7FFFFFF0},  // a group entry outside the data
  };
  for (const DamageCase& c : cases) {
    std::vector<uint8_t> image = Game({Sound("a", 0, 0)}, {{true, Wav(10)}}, {"g0"});
    // The walk starts at byte 8, after the file's own 8-byte header. Each chunk is a 4-byte tag, a
    // length and its body. Only the length's low two bytes are read, which is enough for these
    // small images.
    size_t chunk = 8;
    while (std::memcmp(&image[chunk], c.tag, 4) != 0) chunk += 8 + (image[chunk + 4] | image[chunk + 5] << 8);
    // The body starts 8 bytes past the tag. Offset 0 is the entry count and offset 4 is the first
    // entry's absolute offset.
    size_t at = chunk + 8 + c.at;
    uint32_t value = c.value;
    if (std::string(c.tag) == "SOND" && c.at == 8) {
      // The name offset of the first entry, wherever it lies.
      at = size_t(image[chunk + 12] | image[chunk + 13] << 8 | image[chunk + 14] << 16);
      value = 0x7FFFFFF0;
    }
    // Writes value little-endian over four bytes, so 0x7FFFFFF0 becomes F0 FF FF 7F.
    for (int i = 0; i < 4; ++i) image[at + size_t(i)] = uint8_t(value >> (8 * i));
    // Each case starts from a freshly built image, so exactly one field is damaged at a time.
    EXPECT_FALSE(Load(image)) << c.tag << " " << c.at;
    EXPECT_TRUE(Printed(std::string("Chunk ") + c.tag + " is damaged")) << c.tag << " " << c.at << Console();
  }
}

TEST_F(AudioDataTest, WithoutGroupsEverySoundIsInGroupZeroAndPreparedAtStart) {
  // Sound b names group 3, yet with no AGRP chunk it is expected in group 0 and prepared with the
  // rest.
  std::vector<datapack::Sound> sounds = {Sound("a", 0, 0), Sound("b", 3, 1)};
  LoadAndPrepare(Game(sounds, {{true, Wav(100)}, {true, Wav(200)}}, {}));
  EXPECT_EQ(Audio().assets[1]->group, 0);
  EXPECT_GT(Audio().assets[0]->alBuffer, 0);
  EXPECT_GT(Audio().assets[1]->alBuffer, 0);
  EXPECT_TRUE(AudioGroup_IsLoaded(0));
  // Group 0 counts as loaded already, so asking to load it again is refused.
  EXPECT_FALSE(AudioGroup_LoadFile(0));
  EXPECT_EQ(AudioGroup_Progress(0), 100);
  // An unknown group, whether past the table or negative, is never loaded, reports 0 progress and
  // the "<undefined>" name, and cannot be loaded.
  for (int g : {1, -1, 3}) {
    EXPECT_FALSE(AudioGroup_IsLoaded(g));
    EXPECT_EQ(AudioGroup_Progress(g), 0);
    EXPECT_STREQ(AudioGroup_GetName(g), "<undefined>");
    EXPECT_FALSE(AudioGroup_LoadFile(g));
  }
  EXPECT_GT(Audio_PlaySimpleSound(1, 1, 0), 0);
}

TEST_F(AudioDataTest, AGroupLoadsOnItsThreadAndSaysSoOnceWithEvent72) {
  LoadTwoGroups();
  EXPECT_STREQ(AudioGroup_GetName(1), "music");
  EXPECT_EQ(AudioGroup_Get(1)->sounds.size(), 4u);
  // Sounds of group 1 get no buffer from the start-up preparation.
  EXPECT_EQ(Audio().assets[1]->alBuffer, 0);  // not prepared with group 0
  EXPECT_GT(Audio().assets[0]->alBuffer, 0);
  const int emitter = Audio_CreateEmitter();
  // Each of the three play calls prints the not-loaded message. A simple play answers -1, while
  // the positioned and emitter plays answer 0.
  EXPECT_EQ(Audio_PlaySimpleSound(1, 1, 0), -1);
  EXPECT_EQ(Audio_PlaySoundAt(1, 0, 0, 0, 1, 1, 1, 0, 1), 0);
  EXPECT_EQ(Audio_PlaySound(emitter, 1, 0, 1), 0);
  EXPECT_EQ(CountPrinted("snd_music0: Audio Group 1 is not loaded\n"), 3u) << Console();

  ASSERT_TRUE(AudioGroup_LoadFile(1)) << Console();
  EXPECT_TRUE(Printed("Audio group 1 -> Loading...\n"));
  // A group that is already loading refuses a second load request.
  EXPECT_FALSE(AudioGroup_LoadFile(1));  // already loading
  std::vector<double> seen;
  // Progress is sampled once per tick until the group is loaded. With four sounds it moves in
  // steps of 25, from 0 to 100, and never goes back.
  ASSERT_TRUE(TickUntil([&] {
    seen.push_back(AudioGroup_Progress(1));
    return AudioGroup_IsLoaded(1);
  }));
  for (double p : seen) EXPECT_TRUE(p == 0 || p == 25 || p == 50 || p == 75 || p == 100) << p;
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(AudioGroup_Progress(1), 100);
  EXPECT_TRUE(Printed("Audio group 1 -> Loaded\n"));
  // Extra ticks after the load must not post the event again. Exactly one event, with sub number
  // 72, is expected.
  Ticks(3);
  ASSERT_EQ(events_.posted.size(), 1u);
  EXPECT_EQ(events_.posted[0].second, 72);
  Value type = Value::MakeUndefined(), group = Value::MakeUndefined();
  // The event's map holds a type string, "audiogroup_load", and the group's index as a real
  // number.
  ASSERT_TRUE(DataService().DsMapFindValue(events_.posted[0].first, "type", &type));
  ASSERT_TRUE(DataService().DsMapFindValue(events_.posted[0].first, "group_id", &group));
  EXPECT_STREQ(Value_GetStringText(&type), "audiogroup_load");
  EXPECT_EQ(group.real, 1);
  Value_Free(&type);

  for (int i = 1; i <= 4; ++i) EXPECT_GT(Audio().assets[size_t(i)]->alBuffer, 0) << i;
  const int voice = Audio_PlaySimpleSound(3, 1, 1);
  EXPECT_TRUE(Audio_IsPlaying(voice));
}

TEST_F(AudioDataTest, UnloadingWaitsForTheLastVoiceAndTheGroupCanLoadAgain) {
  LoadTwoGroups();
  ASSERT_TRUE(AudioGroup_LoadFile(1));
  ASSERT_TRUE(TickUntil([] { return AudioGroup_IsLoaded(1); }));
  const int voice = Audio_PlaySimpleSound(2, 1, 1);
  const int other = Audio_PlaySimpleSound(0, 1, 1);
  const ALuint source = SourceOf(voice);
  // Group 0 cannot be unloaded, and a group that is already unloading refuses a second request.
  EXPECT_FALSE(AudioGroup_Unload(0));
  ASSERT_TRUE(AudioGroup_Unload(1));
  EXPECT_FALSE(AudioGroup_Unload(1));
  EXPECT_TRUE(Printed("Audio group 1 -> Unloading...\n"));
  // Unloading mutes the group's voices at once. The first tick stops their sources while the group
  // still reads Unloading and refuses loads. The second tick reaches Unloaded and frees the
  // buffers, data and file bytes.
  EXPECT_FLOAT_EQ(audio_test::SourceFloat(source, AL_GAIN), 0.0f);  // muted at once
  EXPECT_TRUE(Audio_IsPlaying(other));                                // group 0 is untouched
  Ticks(1);
  EXPECT_EQ(audio_test::SourceInt(source, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(AudioGroup_Get(1)->state, AudioGroupState::Unloading);
  EXPECT_FALSE(AudioGroup_LoadFile(1));
  Ticks(1);
  EXPECT_EQ(AudioGroup_Get(1)->state, AudioGroupState::Unloaded);
  EXPECT_TRUE(Printed("Audio group 1 -> Unloaded\n"));
  EXPECT_EQ(Audio().assets[2]->alBuffer, -1);
  EXPECT_EQ(Audio().assets[2]->audioData, nullptr);
  EXPECT_TRUE(AudioGroup_Get(1)->fileData.empty());

  // An unloaded group loads again, and this second load posts a second event.
  ASSERT_TRUE(AudioGroup_LoadFile(1));
  ASSERT_TRUE(TickUntil([] { return AudioGroup_IsLoaded(1); }));
  Ticks(1);
  EXPECT_EQ(events_.posted.size(), 2u);
  EXPECT_TRUE(Audio_IsPlaying(Audio_PlaySimpleSound(2, 1, 1)));
}

TEST_F(AudioDataTest, GroupFilesThatCannotBeUsedAreRefused) {
  LoadTwoGroups();
  const std::vector<uint8_t> good = audio_test::ReadFile(dir_ / "audiogroup1.dat");
  // Copies the good file with one little-endian word replaced at byte at.
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
    return bytes;
  };
  std::vector<uint8_t> otherChunk = good;
  // Byte 8 is the group file's chunk tag. Writing SOND there makes it the wrong kind of chunk.
  std::memcpy(&otherChunk[8], "SOND", 4);
  struct FileCase {
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Byte 12 is the chunk length, 16 the entry count and 20 the first entry's offset. The last case
  // cuts the file to 10 bytes. Each case should print a format error.
  const FileCase cases[] = {
      {otherChunk, "Format error loading audiogroup1.dat\n"},
      {patched(12, 0), "Format error loading audiogroup1.dat\n"},
      {patched(12, 0x10000000), "Format error loading audiogroup1.dat\n"},  // the chunk leaves the file
      {patched(20, 0x7FFFFFF0), "Format error loading audiogroup1.dat\n"},  // an entry leaves the file
      {patched(16, 0x40000000), "Format error loading audiogroup1.dat\n"},  // so does the table
      {std::vector<uint8_t>(good.begin(), good.begin() + 10), "Format error loading audiogroup1.dat\n"},
  };
  for (const FileCase& c : cases) {
    audio_test::WriteFile(dir_ / "audiogroup1.dat", c.bytes);
    // Each case prints into a freshly removed case.txt, so the message found belongs to that case
    // alone.
    Console_Settings().debugOutputFile = (dir_ / "case.txt").string();
    std::filesystem::remove(dir_ / "case.txt");
    EXPECT_FALSE(AudioGroup_LoadFile(1));
    std::ifstream in(dir_ / "case.txt");
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    // A refused file leaves the group Unloaded, and none of its four sounds gets data.
    EXPECT_EQ(AudioGroup_Get(1)->state, AudioGroupState::Unloaded);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(Audio().assets[size_t(i)]->audioData, nullptr);
  }
  std::filesystem::remove(dir_ / "audiogroup1.dat");
  Console_Settings().debugOutputFile = (dir_ / "console.txt").string();
  // A missing file is refused with "Failed to load", and group 2, which is not defined, is refused
  // as well.
  EXPECT_FALSE(AudioGroup_LoadFile(1));
  EXPECT_FALSE(AudioGroup_LoadFile(2));
  EXPECT_TRUE(Printed("Failed to load audiogroup1.dat\n")) << Console();
}

TEST_F(AudioDataTest, GroupWideStopAndGainReachOnlyTheGroupsSounds) {
  LoadTwoGroups();
  ASSERT_TRUE(AudioGroup_LoadFile(1));
  ASSERT_TRUE(TickUntil([] { return AudioGroup_IsLoaded(1); }));
  const int music = Audio_PlaySimpleSound(1, 1, 1);
  const int click = Audio_PlaySimpleSound(0, 1, 1);
  // Only sounds 1 to 4, the music group, take the gain 0.5, including the source already playing.
  // Sound 0 keeps 1.0, and the stop that follows spares the click.
  Audio_SetGroupGain(1, 0.5f, 0);
  for (int i = 1; i <= 4; ++i) EXPECT_FLOAT_EQ(Audio_GetGain(i), 0.5f);
  EXPECT_FLOAT_EQ(Audio_GetGain(0), 1.0f);
  EXPECT_FLOAT_EQ(audio_test::SourceFloat(SourceOf(music), AL_GAIN), 0.5f);
  Audio_StopGroup(1);
  EXPECT_FALSE(Audio_IsPlaying(music));
  EXPECT_TRUE(Audio_IsPlaying(click));
}

// The listener's maps are made by the data structures, which this fixture has.
TEST_F(AudioDataTest, TheListenerDescribesItselfInNewMaps) {
  Audio_SetListenerPosition(0, 1, 2, 3);
  // The first three direction values are read back as lookat and the last three as up.
  Audio_SetListenerOrientation(0, 0, 0, -1, 0, -1, 0);
  const int data = Audio_GetListenerData(0);
  ASSERT_GE(data, 0);
  struct Entry {
    const char* key;
    double value;
  };
  for (const Entry& e : {Entry{"x", 1}, Entry{"y", 2}, Entry{"z", 3}, Entry{"vx", 0}, Entry{"vy", 0}, Entry{"vz", 0},
                         Entry{"lookat_x", 0}, Entry{"lookat_y", 0}, Entry{"lookat_z", -1}, Entry{"up_x", 0},
                         Entry{"up_y", -1}, Entry{"up_z", 0}}) {
    Value v = Value::MakeUndefined();
    ASSERT_TRUE(DataService().DsMapFindValue(data, e.key, &v)) << e.key;
    EXPECT_EQ(v.real, e.value) << e.key;
  }
  // The info map is a separate map from the data map, naming the single listener "default" with
  // mask 1 and index 0.
  const int info = Audio_GetListenerInfo(0);
  Value name = Value::MakeUndefined(), mask = Value::MakeUndefined(), index = Value::MakeUndefined();
  ASSERT_TRUE(DataService().DsMapFindValue(info, "name", &name));
  ASSERT_TRUE(DataService().DsMapFindValue(info, "mask", &mask));
  ASSERT_TRUE(DataService().DsMapFindValue(info, "index", &index));
  EXPECT_STREQ(Value_GetStringText(&name), "default");
  EXPECT_EQ(mask.real, 1);
  EXPECT_EQ(index.real, 0);
  Value_Free(&name);
  EXPECT_NE(info, data);
}

}  // namespace
