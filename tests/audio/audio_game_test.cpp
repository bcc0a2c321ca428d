// A whole game through the runner: a data file written with datapack whose SOND and AUDO chunks
// hold a WAV, an Ogg decoded on load and an Ogg streamed from memory; its object plays all three
// when it is created and looks at them on later steps, then ends the game.
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/audio_services.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/data/ds_table.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_data.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/runner.h"
#include "tests/builtin_call.h"
#include "tests/audio/audio_test_support.h"
#include "tests/world/one_object_game.h"
#include "tools/datapack/datapack.h"

void Data_RegisterServices();

namespace {

// The events are plain functions without a context argument, so they leave their results in these
// globals. SetUp clears them before each run, and the tests read them once RunGame has returned.
std::vector<std::string> g_seen;
std::vector<int> g_voices;
int g_steps = 0;

// Scans the engine's own voice records by id and returns null when none matches. The record stays
// owned by the engine, so the pointer is for immediate use inside an event.
const AudioVoice* VoiceOf(int id) {
  for (auto& v : Audio().voices)
    if (v->voiceId == id) return v.get();
  return nullptr;
}

void OnCreate(CInstance*, CInstance*) {
  // Sound ids 0 to 2 follow the order in which BuildGame writes the sounds. The last argument
  // loops them, so they still sound at the step that looks at them.
  for (int sound = 0; sound < 3; ++sound) g_voices.push_back(Audio_PlaySimpleSound(sound, 1, 1));
}

void OnStep(CInstance*, CInstance*) {
  ++g_steps;
  // An equality test, so g_seen is filled once even if another step event follows the request to
  // end.
  if (g_steps == 20) {
    // Builds one row per sound, such as "2 playing streamed"; a voice without a record gets no
    // suffix.
    for (size_t i = 0; i < g_voices.size(); ++i)
      g_seen.push_back(std::to_string(i) + (Audio_IsPlaying(g_voices[i]) ? " playing" : " silent") +
                       (VoiceOf(g_voices[i]) && VoiceOf(g_voices[i])->streamed ? " streamed" : ""));
    WorldService().Game_End();
  }
}

// The same through the game's built-ins: plays, an emitter, names, the group and the listener.
struct Rows {
  std::vector<double> voices;
  // The starting values differ from what the test expects (-2 against emitter 0, -1 against index
  // 0), so a call that never ran cannot pass as a result.
  double emitter = -2, emitterX = 0, listenerMap = -2, groupLoaded = -1, lengthOfWave = 0;
  std::string voiceName, groupName;
  std::vector<double> playingAtEnd;
  bool onEmitter = false;
  std::string mapName;
  double mapMask = -1, mapIndex = -1;
};
Rows g_rows;

Value CallRow(const char* name, std::vector<double> reals) {
  return CallBuiltinByName(name, reals);
}
// Copies the text before Value_Free, since the string may go with the value. A null text becomes
// "<no string>", because std::string cannot be built from a null pointer.
std::string TextRow(const char* name, std::vector<double> reals) {
  Value v = CallRow(name, std::move(reals));
  const char* text = Value_GetStringText(&v);
  std::string s = text ? text : "<no string>";
  Value_Free(&v);
  return s;
}

void OnCreateRows(CInstance*, CInstance*) {
  // Looping, so that it still sounds however long a loaded machine takes over the frames.
  g_rows.voices.push_back(CallRow("audio_play_sound", {0, 1, 1}).real);
  g_rows.voices.push_back(CallRow("audio_play_sound", {1, 2, 1}).real);
  g_rows.emitter = CallRow("audio_emitter_create", {}).real;
  CallRow("audio_emitter_position", {g_rows.emitter, 10, 20, 0});
  g_rows.emitterX = CallRow("audio_emitter_get_x", {g_rows.emitter}).real;
  // The emitter comes first here, and loop precedes priority: sound 2, looping, priority 3. In
  // audio_play_sound above, priority precedes loop. This voice must stay the last one pushed, as
  // OnStepRows finds it with back().
  g_rows.voices.push_back(CallRow("audio_play_sound_on", {g_rows.emitter, 2, 1, 3}).real);
  // Asks by voice id rather than sound id, so the name has to be found through the voice's sound.
  g_rows.voiceName = TextRow("audio_get_name", {g_rows.voices[2]});
  g_rows.listenerMap = CallRow("audio_get_listener_info", {0}).real;
  g_rows.groupName = TextRow("audio_group_name", {0});
  g_rows.groupLoaded = CallRow("audio_group_is_loaded", {0}).real;
  g_rows.lengthOfWave = CallRow("audio_sound_length", {0}).real;
}

void OnStepRows(CInstance*, CInstance*) {
  // The second step.
  if (++g_steps < 2) return;
  // Appends, so this part has to run once: a further pass would leave six entries where the test
  // expects three.
  for (double v : g_rows.voices) g_rows.playingAtEnd.push_back(CallRow("audio_is_playing", {v}).real);
  const AudioVoice* onEmitter = VoiceOf(int(g_rows.voices.back()));
  // The voice's emitter is checked for null first; otherwise two null pointers would compare equal
  // and pass.
  g_rows.onEmitter = onEmitter && onEmitter->emitter && onEmitter->emitter == Audio_GetEmitter(int(g_rows.emitter));
  Value v = Value::MakeUndefined();
  const int map = int(g_rows.listenerMap);
  if (DataService().DsMapFindValue(map, "name", &v)) g_rows.mapName = Value_GetStringText(&v) ? Value_GetStringText(&v) : "";
  Value_Free(&v);
  if (DataService().DsMapFindValue(map, "mask", &v)) g_rows.mapMask = v.real;
  if (DataService().DsMapFindValue(map, "index", &v)) g_rows.mapIndex = v.real;
  WorldService().Game_End();
}

// The runner gets its game through Descriptor, which takes no context, so the descriptor and what
// it points to live here for the whole run.
one_object_game::ObjectCode g_code;
std::vector<uint8_t> g_image;
GameCodeDescriptor g_descriptor;
void Descriptor(GameCodeDescriptor* d) { *d = g_descriptor; }

class AudioGameTest : public AudioTest {
 protected:
  void SetUp() override {
    // Must precede the base SetUp, which reads it. The back end is left for the runner to start
    // from the game's own options.
    startHardware_ = false;
    AudioTest::SetUp();
    g_seen.clear();
    g_voices.clear();
    g_steps = 0;
    g_rows = Rows{};
  }
  // Clears the process-wide services, prepare step and chunk readers that a run leaves registered,
  // so that they do not reach the next test. The base fixture goes last.
  void TearDown() override {
    RenderServiceSlot().Set(nullptr);
    AudioServiceSlot().Set(nullptr);
    GameData_SetPrepareStep(PrepareStep::Sounds, nullptr);
    GameData_ResetChunkReaders();
    GameData_Reset();
    DataStructures_Reset();
    DataServiceSlot().Set(nullptr);
    AudioTest::TearDown();
  }

  std::vector<uint8_t> BuildGame(bool groups) {
    datapack::GameDataWriter out;
    datapack::Header header;
    header.gameName = "sounds";
    header.roomOrder = {0};
    datapack::WriteHeader(out, header);
    datapack::Options options;
    // The constant is a bit index, hence the shift. With this option off the engine stays inactive
    // and plays return -1.
    options.flags = 1u << kOptionNewAudioEngine;
    datapack::WriteOptions(out, options);
    std::vector<datapack::Sound> sounds(3);
    const char* names[] = {"snd_wave", "snd_decoded", "snd_streamed"};
    // Sounds 1 and 2 share the same Ogg bytes, so the flags alone make the difference: 103 is
    // decoded on load, 102 is streamed.
    const int32_t flags[] = {0, 103, 102};
    for (int i = 0; i < 3; ++i) {
      sounds[size_t(i)].name = names[i];
      sounds[size_t(i)].fileName = std::string(names[i]) + (i ? ".ogg" : ".wav");
      sounds[size_t(i)].flags = flags[i];
      // Links sound i to entry i of WriteAudio below, so both lists must keep the same order.
      sounds[size_t(i)].audioIndex = i;
    }
    datapack::WriteSounds(out, sounds);
    if (groups) datapack::WriteAudioGroups(out, {"audiogroup_default"});
    const std::vector<uint8_t> ogg = audio_test::CachedOgg(44100, 44100, 440, 1);
    datapack::WriteAudio(out, {{true, audio_test::MakeWav(audio_test::Sine(22050, 22050, 440), 22050, 1)},
                               {true, ogg},
                               {true, ogg}});
    one_object_game::WriteObjectAndRoom(out, g_code, "rm_sounds", 60);
    return out.Build();
  }

  int Run(CompiledCodeFunction onCreate = OnCreate, CompiledCodeFunction onStep = OnStep, bool groups = false) {
    // g_code comes first, because both BuildGame and the descriptor are made from it.
    g_code = one_object_game::ObjectCode("oPlayer", {{kEventCreate, 0, onCreate}, {kEventStep, 0, onStep}});
    g_image = BuildGame(groups);
    g_descriptor = g_code.Descriptor();
    // Points into g_image without copying, so the vector must not be changed or resized until
    // RunGame returns.
    g_descriptor.dataImage = g_image.data();
    g_descriptor.dataImageSize = uint32_t(g_image.size());
    Render_RegisterServices();
    Data_RegisterServices();
    Audio_RegisterServices();
    // The runner reads its own console settings from the command line.
    return RunGame(Descriptor, (dir_ / "console.txt").string(), false);
  }
};

TEST_F(AudioGameTest, TheRunnerPlaysWaveDecodedAndStreamedSounds) {
  ASSERT_EQ(Run(), 0) << Console();
  EXPECT_TRUE(Printed("Audio_Load()\n")) << Console();
  EXPECT_TRUE(Printed("Audio_WAVs()\n"));
  EXPECT_TRUE(Printed("Sound_Prepare() \n"));
  EXPECT_TRUE(Printed("Decoding ogg snd_decoded.ogg ...\n"));
  // Voice ids count up from 400001 in play order, so this also shows that nothing else was played
  // earlier.
  EXPECT_EQ(g_voices, (std::vector<int>{400001, 400002, 400003}));
  EXPECT_EQ(g_seen, (std::vector<std::string>{"0 playing", "1 playing", "2 playing streamed"})) << Console();
  EXPECT_FALSE(Printed("OpenAL error")) << Console();
  // The game's end stopped everything and the back end shut the engine down.
  EXPECT_FALSE(Audio_IsActive());
  EXPECT_TRUE(Audio().voices.empty());
}

TEST_F(AudioGameTest, TheGamesAudioRowsReachTheEngine) {
  ASSERT_EQ(Run(OnCreateRows, OnStepRows, true), 0) << Console();
  EXPECT_EQ(g_rows.voices, (std::vector<double>{400001, 400002, 400003}));
  EXPECT_EQ(g_rows.emitter, 0);
  EXPECT_EQ(g_rows.emitterX, 10);
  EXPECT_EQ(g_rows.voiceName, "snd_streamed");
  EXPECT_EQ(g_rows.groupName, "audiogroup_default");
  EXPECT_EQ(g_rows.groupLoaded, 1);
  EXPECT_NEAR(g_rows.lengthOfWave, 1.0, 1e-3);  // 22050 frames at 22050 Hz
  // Two frames in, all three still sound (all loop).
  EXPECT_EQ(g_rows.playingAtEnd, (std::vector<double>{1, 1, 1}));
  EXPECT_TRUE(g_rows.onEmitter);
  // The listener's map, as the game reads it from its data structures.
  EXPECT_GE(g_rows.listenerMap, 0);
  EXPECT_EQ(g_rows.mapName, "default");
  EXPECT_EQ(g_rows.mapMask, 1);
  EXPECT_EQ(g_rows.mapIndex, 0);
}

}  // namespace
