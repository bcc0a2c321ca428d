// The audio built-ins: their places in the built-in table, and calls through the table checked
// against what the engine then holds.
#include <string>
#include <tuple>
#include <vector>

#include "engine/audio/audio_builtins.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/data_services.h"
#include "engine/data/ds_table.h"
#include "tests/builtin_call.h"
#include "tests/audio/audio_test_support.h"

// Calls the audio built-ins by name, as game code would, and compares their answers with the
// engine's own records, the OpenAL sources and the printed console text. The fixture fills the
// shared function table and installs the data services before a test, then clears both afterwards.
// Calls go through CallValue, which Call and CallText wrap for real and string results; MapReal
// and MapText read the map that a listener query returns. Two tests go below that path: the id
// sweep walks the table by index to find its names, and the test without audio invokes handlers
// directly, because a call through the table would clear the preset result it checks.
void Data_RegisterServices();

namespace {

class AudioBuiltinsTest : public AudioTest {
 protected:
  // The base fixture comes first, since the built-ins act on the engine it prepares. The data
  // services are needed because audio_get_listener_info answers with the id of a map, which the
  // tests read and destroy through DataService().
  void SetUp() override {
    AudioTest::SetUp();
    Data_RegisterServices();
    // Emptying the table before registering makes the sound functions its whole content, so row
    // positions start from the beginning and the sweep by index meets no rows left by earlier
    // code.
    Function_Free();
    RegisterSoundFunctions();
  }
  // Undoes SetUp: the rows, the data structures a test may have left behind and the service
  // pointer are shared state that would otherwise reach the next test.
  void TearDown() override {
    Function_Free();
    AudioTest::TearDown();
    DataStructures_Reset();
    DataServiceSlot().Set(nullptr);
  }

  // Calls the built-in by name through the table with real arguments (and a text argument after
  // them when text is given).
  static Value CallValue(const char* name, std::vector<double> reals, const char* text = nullptr) {
    // The Value goes to the caller with its ownership: a string result has to be released with
    // Value_Free, as CallText and the sweep do.
    return CallBuiltinWithText(name, reals, text);
  }
  // For built-ins that answer with a number, and for setters whose answer is ignored. A result of
  // another kind marks the test as failed but does not stop it, and the real field is still
  // returned.
  static double Call(const char* name, std::vector<double> reals = {}) {
    Value v = CallValue(name, std::move(reals));
    EXPECT_TRUE(v.Is(ValueKind::Real)) << name;
    return v.real;
  }
  // The characters are copied into a std::string before Value_Free, because the pointer belongs to
  // the value. A result without text becomes a readable marker, so a comparison fails with a
  // message instead of reading through null.
  static std::string CallText(const char* name, std::vector<double> reals) {
    Value v = CallValue(name, std::move(reals));
    const char* text = Value_GetStringText(&v);
    std::string s = text ? text : "<no string>";
    Value_Free(&v);
    return s;
  }
  // A missing key gives -12345, a number that none of the tests expects, so absence cannot pass
  // for a stored 0 or -1.
  static double MapReal(int map, const char* key) {
    Value v = Value::MakeUndefined();
    if (!DataService().DsMapFindValue(map, key, &v)) return -12345;
    return v.real;
  }
  // Uses two markers to keep two failures apart: "<absent>" when the key is not in the map, "<no
  // string>" when it is there but holds no text.
  static std::string MapText(int map, const char* key) {
    Value v = Value::MakeUndefined();
    if (!DataService().DsMapFindValue(map, key, &v)) return "<absent>";
    const char* text = Value_GetStringText(&v);
    std::string s = text ? text : "<no string>";
    Value_Free(&v);  // the map hands out a counted copy
    return s;
  }
};

// A row is the name, the argument count and the flag it is registered with. Position matters as
// well, since functions can be called by index, so a new built-in needs its row here at the place
// where it is registered.
TEST_F(AudioBuiltinsTest, RegistersTheSoundCdAndAudioRowsInOrderWithTheirCountsAndFlags) {
  const ExpectedBuiltin expected[] = {
      {"sound_play", 1, 0},                      {"sound_loop", 1, 0},
      {"sound_stop", 1, 0},                      {"sound_stop_all", 0, 0},
      {"sound_isplaying", 1, 0},                 {"sound_volume", 2, 0},
      {"sound_fade", 3, 0},                      {"sound_pan", 2, 0},
      {"sound_background_tempo", 1, 0},          {"sound_global_volume", 1, 0},
      {"sound_set_search_directory", 1, 0},      {"sound_effect_set", 2, 1},
      {"sound_effect_chorus", 8, 1},             {"sound_effect_compressor", 7, 1},
      {"sound_effect_echo", 6, 1},               {"sound_effect_flanger", 8, 1},
      {"sound_effect_gargle", 3, 1},             {"sound_effect_equalizer", 4, 1},
      {"sound_effect_reverb", 5, 1},             {"sound_3d_set_sound_position", 4, 1},
      {"sound_3d_set_sound_velocity", 4, 1},     {"sound_3d_set_sound_distance", 3, 1},
      {"sound_3d_set_sound_cone", 7, 1},         {"cd_init", 0, 1},
      {"cd_present", 0, 1},                      {"cd_number", 0, 1},
      {"cd_playing", 0, 1},                      {"cd_paused", 0, 1},
      {"cd_track", 0, 1},                        {"cd_length", 0, 1},
      {"cd_track_length", 1, 1},                 {"cd_position", 0, 1},
      {"cd_track_position", 0, 1},               {"cd_play", 2, 1},
      {"cd_stop", 0, 1},                         {"cd_pause", 0, 1},
      {"cd_resume", 0, 1},                       {"cd_set_position", 1, 1},
      {"cd_set_track_position", 1, 1},           {"cd_open_door", 0, 1},
      {"cd_close_door", 0, 1},                   {"MCI_command", 1, 1},
      {"audio_listener_position", 3, 1},         {"audio_listener_velocity", 3, 1},
      {"audio_listener_orientation", 6, 1},      {"audio_emitter_position", 4, 1},
      {"audio_emitter_velocity", 4, 1},          {"audio_system", 0, 1},
      {"audio_emitter_create", 0, 1},            {"audio_emitter_free", 1, 1},
      {"audio_play_sound", 3, 1},                {"audio_play_sound_on", 4, 1},
      {"audio_play_sound_at", 9, 1},             {"audio_falloff_set_model", 1, 1},
      {"audio_stop_sound", 1, 1},                {"audio_pause_sound", 1, 1},
      {"audio_resume_sound", 1, 1},              {"audio_pause_all", 0, 1},
      {"audio_resume_all", 0, 1},                {"audio_is_playing", 1, 1},
      {"audio_is_paused", 1, 1},                 {"audio_exists", 1, 1},
      {"audio_master_gain", 1, 1},               {"audio_emitter_exists", 1, 1},
      {"audio_get_type", 1, 1},                  {"audio_emitter_gain", 2, 1},
      {"audio_emitter_pitch", 2, 1},             {"audio_emitter_falloff", 4, 1},
      {"audio_channel_num", 1, 1},               {"audio_play_music", 2, 0},
      {"audio_stop_music", 0, 1},                {"audio_pause_music", 0, 1},
      {"audio_resume_music", 0, 1},              {"audio_music_is_playing", 0, 1},
      {"audio_music_gain", 2, 1},                {"audio_sound_gain", 3, 1},
      {"audio_sound_pitch", 2, 1},               {"audio_stop_all", 0, 1},
      {"audio_sound_length", 1, 1},              {"audio_emitter_get_gain", 1, 1},
      {"audio_emitter_get_pitch", 1, 1},         {"audio_emitter_get_x", 1, 1},
      {"audio_emitter_get_y", 1, 1},             {"audio_emitter_get_z", 1, 1},
      {"audio_emitter_get_vx", 1, 1},            {"audio_emitter_get_vy", 1, 1},
      {"audio_emitter_get_vz", 1, 1},            {"audio_listener_set_position", 4, 1},
      {"audio_listener_set_velocity", 4, 1},     {"audio_listener_set_orientation", 7, 1},
      {"audio_listener_get_data", 1, 1},         {"audio_set_master_gain", 2, 1},
      {"audio_get_master_gain", 1, 1},           {"audio_sound_get_gain", 1, 1},
      {"audio_sound_get_pitch", 1, 1},           {"audio_get_name", 1, 1},
      {"audio_sound_set_track_position", 2, 1},  {"audio_sound_get_track_position", 1, 1},
      {"audio_group_load", 1, 0},                {"audio_group_unload", 1, 0},
      {"audio_group_is_loaded", 1, 0},           {"audio_group_load_progress", 1, 0},
      {"audio_group_name", 1, 0},                {"audio_group_stop_all", 1, 0},
      {"audio_group_set_gain", 3, 0},
      {"audio_create_buffer_sound", 6, 0},       {"audio_free_buffer_sound", 1, 0},
      {"audio_create_play_queue", 3, 0},         {"audio_free_play_queue", 1, 0},
      {"audio_queue_sound", 4, 0},               {"audio_start_recording", 1, 0},
      {"audio_stop_recording", 1, 0},            {"audio_get_recorder_count", 0, 0},
      {"audio_get_recorder_info", 1, 0},         {"audio_sound_get_listener_mask", 1, 1},
      {"audio_sound_set_listener_mask", 2, 1},   {"audio_emitter_get_listener_mask", 1, 1},
      {"audio_emitter_set_listener_mask", 2, 1}, {"audio_get_listener_mask", 0, 1},
      {"audio_set_listener_mask", 1, 1},         {"audio_get_listener_info", 1, 1},
      {"audio_get_listener_count", 0, 1},        {"audio_create_sync_group", 1, 0},
      {"audio_destroy_sync_group", 1, 0},        {"audio_play_in_sync_group", 4, 0},
      {"audio_start_sync_group", 1, 0},          {"audio_pause_sync_group", 1, 0},
      {"audio_resume_sync_group", 1, 0},         {"audio_stop_sync_group", 1, 0},
      {"audio_sync_group_get_track_pos", 1, 0},  {"audio_sync_group_debug", 1, 0},
      {"audio_sync_group_is_playing", 1, 0},     {"audio_create_stream", 1, 0},
      {"audio_destroy_stream", 1, 0},            {"audio_debug", 1, 0},
  };
  // A fatal assertion inside a helper leaves just that helper; the wrapper makes it end this test
  // too.
  ASSERT_NO_FATAL_FAILURE(ExpectBuiltinRows(expected));
}

TEST_F(AudioBuiltinsTest, PlayAndQueryThroughTheTableMatchTheEngine) {
  const int sound = AddWav(22050 * 4);
  EXPECT_EQ(Call("audio_system"), 1);
  // The arguments are sound, priority and loop, so this is priority 5 and looping. The loop keeps
  // the voice playing through the queries below.
  const int voice = int(Call("audio_play_sound", {double(sound), 5, 1}));
  // Voice ids start at kAudioFirstVoiceId and a failed play answers 0, so this check stops the
  // test before the record of a voice that does not exist is looked up.
  ASSERT_GE(voice, kAudioFirstVoiceId);
  const AudioVoice* record = VoiceRecord(voice);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->soundId, sound);
  EXPECT_TRUE(record->loop);
  EXPECT_EQ(record->priority, 5);
  EXPECT_EQ(Call("audio_play_sound", {99, 1, 0}), 0);  // no such sound

  // Several built-ins take either a voice or a sound id, so both are asked where the answers
  // matter: audio_is_playing gives 1 for both, while audio_get_type gives 0 for the sound but -1
  // for the voice. Listener 1 does not exist, hence the master gain of 0.
  const struct {
    const char* name;
    std::vector<double> args;
    double want;
  } queries[] = {
      {"audio_is_playing", {double(voice)}, 1},
      {"audio_is_playing", {double(sound)}, 1},
      {"audio_exists", {double(voice)}, 1},
      {"audio_exists", {12345}, 0},
      {"audio_get_type", {double(voice)}, -1},  // kinds belong to sounds
      {"audio_get_type", {double(sound)}, 0},
      {"audio_get_type", {12345}, -1},
      {"audio_sound_length", {double(sound)}, Audio_SoundLength(sound)},
      {"audio_sound_get_gain", {double(voice)}, 1},
      {"audio_get_listener_count", {}, 1},
      {"audio_get_master_gain", {1}, 0},
      {"audio_sound_get_listener_mask", {double(sound)}, 1},  // not a voice
      {"audio_music_is_playing", {}, 0},
  };
  for (const auto& q : queries) EXPECT_DOUBLE_EQ(Call(q.name, q.args), q.want) << q.name << " " << q.args.size();
  // The music query in the table above printed this notice and still returned its 0.
  EXPECT_TRUE(Printed("audio_music_is_playing :: deprecated function\n"));

  Call("audio_sound_pitch", {double(voice), 1.5});
  EXPECT_FLOAT_EQ(VoiceRecord(voice)->pitch, 1.5f);
  // The engine's pitch is a float and the table returns a double, so the result is narrowed before
  // the two are compared.
  EXPECT_FLOAT_EQ(float(Call("audio_sound_get_pitch", {double(voice)})), Audio_GetPitch(voice));
  Call("audio_pause_sound", {double(voice)});
  EXPECT_EQ(Call("audio_is_paused", {double(voice)}), 1);
  Call("audio_resume_sound", {double(voice)});
  EXPECT_EQ(Call("audio_is_paused", {double(voice)}), 0);

  EXPECT_EQ(CallText("audio_get_name", {double(sound)}), Audio_GetAssetName(sound));
  // Asked with a voice id, the built-in gives the name of the sound that the voice plays.
  EXPECT_EQ(CallText("audio_get_name", {double(voice)}), Audio_GetAssetName(sound));
  EXPECT_EQ(CallText("audio_group_name", {7}), AudioGroup_GetName(7));

  Call("audio_stop_sound", {double(voice)});
  // The stop need not have taken effect when the call returns, so the engine is ticked until the
  // voice is silent, and the built-in is asked after that.
  EXPECT_TRUE(TickUntil([&] { return !Audio_IsPlaying(voice); }));
  EXPECT_EQ(Call("audio_is_playing", {double(voice)}), 0);
}

// Ids come from game code: every audio built-in taking an id first answers the ends of the 32-bit
// range (and numbers outside it) as ids of nothing, beside a sound that does exist and plays on.
TEST_F(AudioBuiltinsTest, IdsAtTheEndsOfTheRangeFindNothingInEveryBuiltin) {
  const int sound = AddWav(22050 * 4);
  const int voice = int(Call("audio_play_sound", {double(sound), 1, 1}));
  ASSERT_GE(voice, kAudioFirstVoiceId);
  int swept = 0;
  // Walking the table instead of a list of names means that a newly registered audio built-in with
  // an id argument is swept without a change here.
  for (int32_t index = 0; index < Function_Count(); ++index) {
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t argc = 0, flag = 0;
    Function_GetInfo(index, &entry, &handler, &argc, &flag);
    // A row without an entry gets an empty name, which the prefix test below skips.
    const std::string name = entry ? entry->name : "";
    // The channel count rebuilds every source: its own test covers it. A stream takes a file name.
    if (name.rfind("audio_", 0) != 0 || argc < 1 || name == "audio_channel_num" || name == "audio_create_stream")
      continue;
    // Counts the built-ins that passed the filter, for the check after the loop.
    ++swept;
    // The two ends of int32_t, one number just below the range, one far outside it, and -1. The
    // doubles have to be brought to an integer id somewhere, which is where such values matter.
    for (double id : {-2147483648.0, 2147483647.0, -2147483649.0, 1e300, -1.0}) {
      SCOPED_TRACE(name + " " + std::to_string(id));
      // The remaining arguments are zeros, up to the registered count: audio_play_sound_at, with
      // nine, gets the id and eight zeros.
      std::vector<double> args(size_t(argc), 0.0);
      args[0] = id;
      Value result = CallValue(name.c_str(), args);
      // Results are not compared here; the point is that the calls return. Some, such as
      // audio_get_name, can answer with a string, so the value is released whatever its kind.
      Value_Free(&result);
    }
  }
  // Keeps the sweep from passing without work: if the prefix or the registration changed and the
  // filter matched next to nothing, the loop alone would still succeed.
  EXPECT_GT(swept, 40);
  // The last row is the real sound. Its 0 and 1 show that the -1 and 0 of the other rows come from
  // the ids and are not fixed answers.
  const struct {
    double id;
    double type, exists;
  } answers[] = {{-2147483648.0, -1, 0}, {2147483647.0, -1, 0}, {-1, -1, 0}, {double(sound), 0, 1}};
  for (const auto& a : answers) {
    EXPECT_EQ(Call("audio_get_type", {a.id}), a.type) << a.id;
    EXPECT_EQ(Call("audio_exists", {a.id}), a.exists) << a.id;
  }
  // The looping voice outlasted the sweep, so none of those ids was taken for it or for its sound.
  EXPECT_EQ(Call("audio_is_playing", {double(voice)}), 1);
}

TEST_F(AudioBuiltinsTest, EmittersListenerAndMasksThroughTheTable) {
  const int sound = AddWav(22050 * 4);
  const int e = int(Call("audio_emitter_create"));
  ASSERT_GE(e, 0);
  EXPECT_EQ(Call("audio_emitter_exists", {double(e)}), 1);
  Call("audio_emitter_position", {double(e), 1, 2, 3});
  Call("audio_emitter_velocity", {double(e), -4, -5, -6});
  Call("audio_emitter_gain", {double(e), 0.25});
  Call("audio_emitter_pitch", {double(e), 2});
  Call("audio_emitter_falloff", {double(e), 10, 20, 3});
  // The record is kept for two uses: the falloff values, which have no getter in the table, and
  // the later check that the voice points to this same emitter.
  const AudioEmitter* emitter = Audio_GetEmitter(e);
  ASSERT_NE(emitter, nullptr);
  EXPECT_EQ(emitter->falloffReference, 10);
  EXPECT_EQ(emitter->falloffMaximum, 20);
  EXPECT_EQ(emitter->falloffFactor, 3);
  // The position and velocity values differ from one another, so a getter that returned the wrong
  // axis would show.
  const std::pair<const char*, double> getters[] = {
      {"audio_emitter_get_x", 1},     {"audio_emitter_get_y", 2},     {"audio_emitter_get_z", 3},
      {"audio_emitter_get_vx", -4},   {"audio_emitter_get_vy", -5},   {"audio_emitter_get_vz", -6},
      {"audio_emitter_get_gain", 0.25}, {"audio_emitter_get_pitch", 2},
  };
  for (const auto& [name, want] : getters) EXPECT_EQ(Call(name, {double(e)}), want) << name;

  // The order here is emitter, sound, loop, priority, whereas audio_play_sound takes the priority
  // before the loop. The 3 therefore has to arrive as the priority.
  const int voice = int(Call("audio_play_sound_on", {double(e), double(sound), 0, 3}));
  ASSERT_GE(voice, kAudioFirstVoiceId);
  EXPECT_EQ(VoiceRecord(voice)->emitter, emitter);
  EXPECT_EQ(VoiceRecord(voice)->priority, 3);
  // After the sound come the position 7, 8, 9, three falloff numbers, then loop 1 and priority 4.
  // Loop and priority are last, so finding them right in the record shows that the long list was
  // not shifted.
  const int at = int(Call("audio_play_sound_at", {double(sound), 7, 8, 9, 50, 500, 2, 1, 4}));
  ASSERT_GE(at, kAudioFirstVoiceId);
  EXPECT_TRUE(VoiceRecord(at)->loop);
  EXPECT_EQ(VoiceRecord(at)->priority, 4);
  ALfloat p[3] = {};
  // Reads the position back from the OpenAL source itself, so the check covers the whole way from
  // the arguments to the device.
  alGetSourcefv(SourceOf(at), AL_POSITION, p);
  EXPECT_EQ(p[0], 7);
  EXPECT_EQ(p[1], 8);
  EXPECT_EQ(p[2], 9);

  // Masks come back as unsigned 32-bit values.
  Call("audio_emitter_set_listener_mask", {double(e), -1});
  // -1 has all 32 bits set, which read as unsigned is 2^32 - 1 = 4294967295.
  EXPECT_EQ(Call("audio_emitter_get_listener_mask", {double(e)}), 4294967295.0);
  Call("audio_sound_set_listener_mask", {double(voice), -2});
  // The engine keeps the mask signed, as -2; the same bits come back through the table as 2^32 - 2
  // = 4294967294.
  EXPECT_EQ(Audio_GetVoiceMask(voice), -2);
  EXPECT_EQ(Call("audio_sound_get_listener_mask", {double(voice)}), 4294967294.0);
  Call("audio_set_listener_mask", {-1});
  EXPECT_EQ(Call("audio_get_listener_mask"), 4294967295.0);

  Call("audio_listener_position", {11, 12, 13});
  EXPECT_EQ(AudioEmitters().listener->x, 11);
  EXPECT_EQ(AudioEmitters().listener->z, 13);
  Call("audio_listener_set_position", {1, 99, 99, 99});  // only listener 0 exists
  EXPECT_EQ(AudioEmitters().listener->x, 11);
  // The first argument is the listener index; the six after it are stored in order as the
  // orientation.
  Call("audio_listener_set_orientation", {0, 1, 2, 3, 4, 5, 6});
  // The outer parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(AudioEmitters().listener->orientation, (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
  Call("audio_set_master_gain", {0, 0.5});
  EXPECT_EQ(Call("audio_get_master_gain", {0}), 0.5);

  // A successful query creates a map that now belongs to the caller, and it is destroyed at the
  // end of the test. For listener 1, which does not exist, the answer is -1 and there is no map to
  // free.
  const int info = int(Call("audio_get_listener_info", {0}));
  ASSERT_GE(info, 0);
  EXPECT_EQ(MapText(info, "name"), "default");
  EXPECT_EQ(MapReal(info, "mask"), 1);
  EXPECT_EQ(MapReal(info, "index"), 0);
  EXPECT_EQ(Call("audio_get_listener_info", {1}), -1);

  Call("audio_emitter_free", {double(e)});
  EXPECT_EQ(Call("audio_emitter_exists", {double(e)}), 0);
  EXPECT_EQ(Call("audio_emitter_get_pitch", {double(e)}), 2);  // a freed emitter keeps its settings
  // An id that was never an emitter gets neutral defaults, pitch 1 and mask 1 but gain 0, unlike
  // the freed emitter above, which still answers with its own pitch of 2.
  const std::pair<const char*, double> invalid[] = {
      {"audio_emitter_get_pitch", 1}, {"audio_emitter_get_gain", 0}, {"audio_emitter_get_x", 0},
      {"audio_emitter_get_vz", 0},    {"audio_emitter_get_listener_mask", 1},
  };
  for (const auto& [name, want] : invalid) EXPECT_EQ(Call(name, {999}), want) << name;
  DataService().DsMapDestroy(info);
}

TEST_F(AudioBuiltinsTest, SyncGroupsThroughTheTable) {
  // Two kinds of sound are needed because a sync group takes the Ogg sound and refuses the
  // uncompressed WAV.
  const int ogg = AddAsset(audio_test::CachedOgg(44100, 44100, 440, 1), 102);
  const int wav = AddWav();
  const int g = int(Call("audio_create_sync_group", {1}));
  // The first group gets id 0, so 0 is a valid group here and failure is reported as -1.
  ASSERT_EQ(g, 0);
  EXPECT_EQ(Call("audio_sync_group_is_playing", {double(g)}), 0);
  Call("audio_start_sync_group", {double(g)});  // no members: nothing starts
  EXPECT_EQ(Call("audio_sync_group_is_playing", {double(g)}), 0);
  // The answer is the member's index in the group, 0 for the first. The refused calls that follow
  // answer -1, two of them with a printed reason.
  EXPECT_EQ(Call("audio_play_in_sync_group", {double(g), double(ogg), 7, 8}), 0);
  EXPECT_EQ(Call("audio_play_in_sync_group", {double(g), double(wav), 0, 0}), -1);
  EXPECT_TRUE(Printed("Error: cannot play uncompressed sounds in a sync group\n"));
  EXPECT_EQ(Call("audio_play_in_sync_group", {double(g), 999, 0, 0}), -1);
  EXPECT_TRUE(Printed("Error: no sound exists for soundid 999\n"));
  EXPECT_EQ(Call("audio_play_in_sync_group", {5, double(ogg), 0, 0}), -1);  // no such group
  Call("audio_start_sync_group", {double(g)});
  // The group counts as playing as soon as it is started, with no engine tick in between.
  EXPECT_EQ(Call("audio_sync_group_is_playing", {double(g)}), 1);
  EXPECT_GE(Call("audio_sync_group_get_track_pos", {double(g)}), 0);
  EXPECT_EQ(Call("audio_sync_group_get_track_pos", {99}), -1);
  Call("audio_stop_sync_group", {double(g)});
  EXPECT_EQ(Call("audio_sync_group_is_playing", {double(g)}), 0);
  Call("audio_destroy_sync_group", {double(g)});
  EXPECT_EQ(Call("audio_sync_group_is_playing", {double(g)}), 0);
  EXPECT_EQ(Call("audio_create_sync_group", {0}), g);  // the slot is free again

  // The flag word is replaced, not merged: selecting group 3 turns 2 | 8 into 32 and drops both
  // old bits, and selecting -1 leaves 0. Group 0 counts as a selection, so 32 stays 32.
  const struct {
    uint32_t before;
    double group;
    uint32_t after;
  } cases[] = {{2 | 16, -1, 0}, {2 | 8, 3, 32}, {32, 0, 32}, {16, -1, 0}};
  for (const auto& c : cases) {
    Settings().debugOverlayFlags = c.before;
    Call("audio_sync_group_debug", {c.group});
    EXPECT_EQ(Settings().debugOverlayFlags, c.after) << c.group;
    // The selection is stored as given, even for group 3, which this test did not create.
    EXPECT_EQ(OggAudio().DebugSyncGroup(), int(c.group));
  }
}

TEST_F(AudioBuiltinsTest, AudioDebugReplacesTheOverlayFlagWord) {
  // Enabling leaves exactly 16 and discards other bits, as 2 | 8 and 32 show; disabling leaves 0.
  // The values 1 and 7 enable, while 0, -3 and 0.5 do not.
  const struct {
    uint32_t before;
    double enable;
    uint32_t after;
  } cases[] = {{2 | 8, 1, 16}, {2 | 16, 0, 0}, {1, -3, 0}, {0, 0.5, 0}, {32, 7, 16}};
  for (const auto& c : cases) {
    Settings().debugOverlayFlags = c.before;
    Call("audio_debug", {c.enable});
    EXPECT_EQ(Settings().debugOverlayFlags, c.after) << c.before << " " << c.enable;
  }
  Settings().audioEnabled = false;
  Settings().debugOverlayFlags = 2;
  // With audio off the call has to leave the flag word at 2. CallValue is used because, unlike
  // Call, it makes no demand on the kind of the result.
  CallValue("audio_debug", {1});
  EXPECT_EQ(Settings().debugOverlayFlags, 2u);
  // The settings outlive this block, so audio is switched on again for the code that runs
  // afterwards.
  Settings().audioEnabled = true;
}

TEST_F(AudioBuiltinsTest, NoAudioLeavesPresetResultsAndTheEngineAlone) {
  // The sound is added while audio is still on, so the calls below get a valid id and the setting
  // alone accounts for their doing nothing.
  const int sound = AddWav();
  Settings().audioEnabled = false;
  const struct {
    const char* name;
    std::vector<double> args;
  } calls[] = {
      {"audio_play_sound", {double(sound), 1, 0}}, {"audio_system", {}},
      {"audio_get_name", {double(sound)}},         {"audio_emitter_create", {}},
      {"audio_get_listener_mask", {}},             {"audio_music_is_playing", {}},
      {"audio_group_name", {0}},                   {"audio_get_listener_info", {0}},
      {"audio_create_play_queue", {4, 8000, 0}},   {"audio_get_recorder_count", {}},
      {"audio_create_sync_group", {1}},            {"audio_sync_group_get_track_pos", {0}},
  };
  // The table's call clears the result first, so the handlers are called as a caller with a
  // preset result would.
  for (const auto& c : calls) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(c.name, &id)) << c.name;
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t count = 0, flag = 0;
    Function_GetInfo(id, &entry, &handler, &count, &flag);
    std::vector<Value> args;
    for (double d : c.args) args.push_back(Value::MakeReal(d));
    // An Int32 of 77 serves as the marker: the answers read elsewhere in these tests are reals or
    // strings, so finding both kind and number unchanged shows that the handler did not write a
    // result.
    Value v = Value::MakeInt32(77);
    // A handler takes its arguments as one contiguous array of values, while Function_CallByIndex
    // below takes an array of pointers to them. The two null pointers stand where the calling
    // instances would go.
    handler(v, nullptr, nullptr, int(args.size()), args.data());
    EXPECT_TRUE(v.Is(ValueKind::Int32) && v.i32 == 77) << c.name;
  }
  // The handlers also have to return before printing: audio_music_is_playing was among the calls,
  // and with audio on it gives the deprecation notice.
  EXPECT_FALSE(Printed("deprecated function"));
  EXPECT_FALSE(Printed("create queue"));
  // Stopping a recording is the one call that still acts.
  int32_t stop = -1;
  ASSERT_TRUE(Function_Find("audio_stop_recording", &stop));
  Value v = Value::MakeInt32(77);
  Value recorder = Value::MakeReal(3);
  // The temporary vector lives until the end of this full expression, so the pointer from data()
  // stays valid for the whole call.
  Function_CallByIndex(nullptr, nullptr, v, 1, stop, std::vector<Value*>{&recorder}.data());
  EXPECT_EQ(v.real, -1);
  EXPECT_TRUE(Printed("audio_stop_recording : recorder 3 is not currently recording"));
  Settings().audioEnabled = true;
  // audio_play_sound was called with a valid sound above, so an active voice here would mean that
  // it had started one despite the setting.
  for (auto& v : Audio().voices) EXPECT_FALSE(v->active);
}

}  // namespace
