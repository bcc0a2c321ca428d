// The legacy sound system: its chunk readers over datapack images, loading by kind and
// extension, sounds added, replaced and deleted from files, the built-ins' guards and the resource
// rows that reach the legacy list; then a whole game without the audio engine that plays, fades
// and turns down its sounds and music.
#include <string>
#include <vector>

#include "engine/audio/audio_builtins.h"
#include "engine/audio/legacy_sound.h"
#include "engine/audio/mci_music.h"
#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/audio_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/platform/save_area.h"
#include "engine/resources/resource_builtins.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_data.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/runner.h"
#include "tests/builtin_call.h"
#include "tests/audio/audio_test_support.h"
#include "tests/world/one_object_game.h"
#include "tests/audio/recording_mci.h"
#include "tools/datapack/datapack.h"

namespace {

using audio_test::SourceFloat;
using audio_test::SourceInt;

// The default of 22050 frames at 22050 Hz gives one second of a 440 Hz mono tone, so a caller sets
// the duration through the frame count: 22050 * 30 lasts thirty seconds.
std::vector<uint8_t> LegacyWav(int frames = 22050) {
  return audio_test::MakeWav(audio_test::Sine(frames, 22050, 440), 22050, 1);
}

// Calls a built-in through the table with real arguments; the result.
Value CallBuiltin(const char* name, std::vector<double> reals) {
  return CallBuiltinByName(name, reals);
}

// The text of the error reported since the last call (empty when none), forgetting it.
std::string TakeReportedError() {
  if (!LastErrorText) return "";
  // The text is copied before Release, because the characters may go away with the reference. The
  // global is then cleared so that the next call reports nothing instead of the same error again.
  std::string text = LastErrorText->text ? LastErrorText->text : "";
  LastErrorText->Release();
  LastErrorText = nullptr;
  return text;
}

// Follows a sound's index to its slot and from there to the hardware sound. Null can mean three
// things: no such sound, no slot (not loaded or discarded), or a slot without a buffer, as music
// has. The pointer is borrowed from the slot, so fetch it again after anything that frees or
// reloads the sound.
const HardwareSound* SoundOf(int index) {
  const CSound* sound = Sound_Data(index);
  const HardwareSoundSlot* slot = sound ? Sound_Slot(sound->slot) : nullptr;
  return slot ? slot->sound.get() : nullptr;
}

// The back end started for a game without the audio engine.
class LegacySoundTest : public AudioTest {
 protected:
  void SetUp() override {
    // The base SetUp switches the audio engine on and, left to itself, would start the hardware
    // and require the engine to be active. Holding the start back lets the option be turned off
    // first; Sound_StartHardware then runs below with the legacy setting in place.
    startHardware_ = false;
    AudioTest::SetUp();
    Options().flags[kOptionNewAudioEngine] = false;
    Sound_ClearAll();
    Music_Reset();
    ShowErrorDialogs = false;
    // The function table is process-wide, so it is emptied before the sound built-ins are
    // registered. CallBuiltin finds its functions by name in this table.
    Function_Free();
    RegisterSoundFunctions();
    Sound_StartHardware();
    ASSERT_TRUE(Sound_Hardware()->initialised) << Console();
  }
  // Undoes SetUp while the fixture's directory still exists, and leaves the base for last. The
  // base calls Sound_End a second time, so that function has to accept being called when the sound
  // system has already ended.
  void TearDown() override {
    Mci_SetBackend(nullptr);
    Function_Free();
    Sound_End();
    Sound_ClearAll();
    Music_Reset();
    ShowErrorDialogs = true;
    AudioTest::TearDown();
  }

  // The chunk of the tag in a container written by datapack.
  static ChunkView ChunkOf(std::vector<uint8_t>& image, const char* tag) {
    ChunkView view;
    DataImage data(image.data(), image.size());
    // The walk starts after the container's own 8-byte header. Each chunk is a 4-byte tag, a
    // 4-byte length and the body, so a chunk at 8 with length 20 has its body at 16 and is
    // followed by the next chunk at 36.
    for (size_t at = 8; at + 8 <= image.size();) {
      uint32_t length = 0;
      data.ReadU32(at + 4, &length);
      if (std::memcmp(image.data() + at, tag, 4) == 0) {
        std::memcpy(view.tag, tag, 4);
        view.image = data;
        // The body offset counts from the start of the whole image, not from the chunk. The damage
        // test relies on this when it patches bytes through it.
        view.bodyOffset = at + 8;
        view.length = length;
        return view;
      }
      at += 8 + length;
    }
    // A missing tag fails the test without stopping it, since a fatal assertion cannot be used in
    // a function that returns a value. The caller gets a default view.
    ADD_FAILURE() << "no chunk " << tag;
    return view;
  }
  // Reads a legacy SOND and an AUDO as the loader would.
  bool ReadGame(std::vector<uint8_t>& image) {
    ChunkView sond = ChunkOf(image, "SOND"), audo = ChunkOf(image, "AUDO");
    // The sounds are read first and the audio second, because the audio data ends up on sounds
    // that already exist. When the sound chunk is refused, the audio reader does not run.
    return Sound_Init(sond) && Wave_Init(audo);
  }
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
};

TEST_F(LegacySoundTest, ReadersTakeEveryFieldAndRefuseEntriesOutsideTheData) {
  datapack::GameDataWriter out;
  datapack::LegacySound shot;
  shot.name = "snd_shot";
  shot.fileName = "shot.wav";
  shot.volume = 0.75f;
  shot.pan = -0.5f;
  shot.effects = 3;
  shot.preload = false;
  // The two audio indices are crossed on purpose: sound 0 uses audio entry 1 and sound 2 uses
  // entry 0. A reader that matched audio to sounds by position would give the wave to the wrong
  // sound.
  shot.audioIndex = 1;
  datapack::LegacySound gap;
  // An absent entry still takes up its index, which is why the theme is expected at 2 and the
  // count at 3.
  gap.present = false;
  datapack::LegacySound theme;
  theme.name = "snd_theme";
  theme.kind = kSoundKindBackground;
  theme.extension = ".mp3";
  theme.fileName = "theme.mp3";
  theme.audioIndex = 0;
  datapack::WriteLegacySounds(out, {shot, gap, theme});
  const std::vector<uint8_t> wav = LegacyWav();
  datapack::WriteAudio(out, {{false, {}}, {true, wav}});
  std::vector<uint8_t> image = out.Build();
  ASSERT_TRUE(ReadGame(image)) << Console();
  EXPECT_TRUE(Printed("Sound_Init()\n"));
  EXPECT_TRUE(Printed("Wave_Init()\n"));

  ASSERT_EQ(Sound_Count(), 3);
  EXPECT_FALSE(Sound_Exists(1));
  EXPECT_STREQ(Sound_GetName(1), "<undefined>");
  EXPECT_STREQ(Sound_GetName(-1), "<undefined>");
  EXPECT_EQ(Sound_Find("snd_theme"), 2);
  // Names are matched with case, so the upper-case spelling finds nothing.
  EXPECT_EQ(Sound_Find("SND_THEME"), -1);
  const CSound* s = Sound_Data(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kSoundKindNormal);
  EXPECT_EQ(s->extension, ".wav");
  EXPECT_EQ(s->fileName, "shot.wav");
  EXPECT_EQ(s->effects, 3);
  EXPECT_FLOAT_EQ(float(s->volume), 0.75f);
  EXPECT_FLOAT_EQ(float(s->pan), -0.5f);
  EXPECT_FALSE(s->preload);
  // Reading the chunks does not load anything into the hardware; -1 marks a sound without a slot
  // until it is prepared or first used.
  EXPECT_EQ(s->slot, -1);
  ASSERT_EQ(s->waveSize, wav.size());
  EXPECT_EQ(std::vector<uint8_t>(s->waveData, s->waveData + s->waveSize), wav);
  EXPECT_EQ(Sound_Data(2)->waveData, nullptr);  // its audio entry is empty
  // Only sounds marked for preloading load at preparation.
  ASSERT_TRUE(Sound_Prepare());
  EXPECT_EQ(Sound_Data(0)->slot, -1);
  // The theme has no wave data and still gets a slot, so for background sounds a valid slot is no
  // proof that there is a buffer.
  EXPECT_GE(Sound_Data(2)->slot, 0);

  // Damaged tables: an entry past the end, a count too large, an audio entry longer than the data.
  struct Damage {
    const char* what;
    const char* tag;
    // Offset 0 holds the entry count and the 4-byte entry positions follow it, so 4 is the first
    // entry's position and 8 the second's.
    size_t at;  // offset into the chunk's body
    uint32_t value;
  };
  // The bad positions lie inside the image but too near its end: 8 bytes are too few for a sound's
  // fields, and 2 are too few for an audio entry's length. The count 0x40000000 is chosen for
  // overflow: times 4 bytes per position it is 2^32, which wraps to 0 in 32-bit arithmetic and
  // would slip through a careless size check.
  const Damage damages[] = {{"sound entry past the end", "SOND", 4, uint32_t(image.size() - 8)},
                            {"sound count", "SOND", 0, 0x40000000},
                            {"audio count", "AUDO", 0, 0x40000000},
                            {"audio entry past the end", "AUDO", 8, uint32_t(image.size() - 2)}};
  for (const Damage& d : damages) {
    // Each case damages a fresh copy, so a refusal comes from that one change alone.
    std::vector<uint8_t> broken = image;
    const ChunkView chunk = ChunkOf(broken, d.tag);
    // The value is written lowest byte first, as the image stores its numbers: 0x40000000 becomes
    // 00 00 00 40.
    for (int i = 0; i < 4; ++i) broken[chunk.bodyOffset + d.at + size_t(i)] = uint8_t(d.value >> (8 * i));
    EXPECT_FALSE(ReadGame(broken)) << d.what;
  }
}

TEST_F(LegacySoundTest, SoundsLoadByKindAndExtension) {
  const std::vector<uint8_t> wav = LegacyWav();
  struct Case {
    int kind;
    const char* extension;
    bool waveData;
    int slotKind;  // -1: no slot
    bool buffer;
  };
  // Kinds 1 and 3 both give a slot of kind 1 without a buffer, even with no wave data. Kind 2
  // keeps its kind but gets a buffer only for ".wav", not ".mp3". Kinds 0 and 5 get a buffer from
  // the wave data, and for kind 0 the ".mp3" extension makes no difference. Kind 0 without data
  // and the negative kind get no slot.
  const Case cases[] = {
      {0, ".wav", true, 0, true},   {1, ".wav", true, 1, false},  {1, ".mp3", true, 1, false},
      {2, ".mp3", true, 2, false},  {2, ".wav", true, 2, true},   {3, ".wav", true, 1, false},
      {3, ".mp3", false, 1, false}, {0, ".wav", false, -1, false}, {5, ".ogg", true, 5, true},
      {0, ".mp3", true, 0, true},   {-2, ".wav", true, -1, false},
  };
  for (const Case& c : cases) {
    CSound sound;
    sound.kind = c.kind;
    sound.extension = c.extension;
    if (c.waveData) {
      // The sound is given a bare pointer to the bytes, so the vector has to outlive it; here it
      // lives for the whole test.
      sound.waveData = wav.data();
      sound.waveSize = uint32_t(wav.size());
    }
    const int slot = sound.Load();
    const std::string what = std::to_string(c.kind) + c.extension;
    // Cases without a slot stop here, since there is no slot record whose kind or buffer could be
    // compared.
    if (c.slotKind < 0) {
      EXPECT_EQ(slot, -1) << what;
      continue;
    }
    ASSERT_NE(Sound_Slot(slot), nullptr) << what;
    EXPECT_EQ(Sound_Slot(slot)->kind, c.slotKind) << what;
    EXPECT_EQ(Sound_Slot(slot)->sound != nullptr, c.buffer) << what;
  }
  // A discarded sound loads again into a new slot.
  CSound sound;
  sound.waveData = wav.data();
  sound.waveSize = uint32_t(wav.size());
  // GetSoundId loads the sound on the first call and returns the same slot until FreeHardware. The
  // load after that has to give a different number, so a slot number kept from before a discard
  // does not come to mean the reloaded sound.
  const int first = sound.GetSoundId();
  EXPECT_EQ(sound.GetSoundId(), first);
  sound.FreeHardware();
  const int second = sound.GetSoundId();
  EXPECT_NE(second, first);
  EXPECT_NE(Sound_Slot(second)->sound, nullptr);
}

TEST_F(LegacySoundTest, SoundsAreAddedReplacedAndDeletedFromFiles) {
  const std::string good = WriteFile("boom.wav", LegacyWav());
  std::vector<uint8_t> damaged = LegacyWav();
  damaged.resize(60);  // the data chunk claims more than the file holds
  const std::string bad = WriteFile("broken.wav", damaged);

  const int boom = Sound_Add(good.c_str(), 0, true);
  ASSERT_EQ(boom, 0);
  // A sound added from a file is named by the full path it was given, while its file name is only
  // the last part. Sound_Find therefore needs the full path, as the last check of this test does.
  EXPECT_STREQ(Sound_GetName(boom), good.c_str());
  EXPECT_EQ(Sound_Data(boom)->fileName, "boom.wav");
  EXPECT_EQ(Sound_Data(boom)->extension, ".wav");
  ASSERT_NE(SoundOf(boom), nullptr);

  // The call answers -1 but still uses up index 1, so the next sound added below gets index 2.
  EXPECT_EQ(Sound_Add((dir_ / "missing.wav").string().c_str(), 0, true), -1);
  EXPECT_EQ(Sound_Count(), 2);  // the failed entry stays, cleared
  EXPECT_EQ(Sound_Data(1)->kind, -1);

  // A damaged file prints ALUT's error and stays silent.
  const int broken = Sound_Add(bad.c_str(), 0, true);
  ASSERT_EQ(broken, 2);
  EXPECT_TRUE(Printed("ALUT error on load 00000211(529) : ")) << Console();
  EXPECT_EQ(SoundOf(broken), nullptr);
  // Playing a sound that has no buffer must be harmless and leave it reported as not playing.
  CallBuiltin("sound_play", {double(broken)});
  EXPECT_EQ(CallBuiltin("sound_isplaying", {double(broken)}).real, 0);

  // Not preloaded: loaded on first use.
  EXPECT_TRUE(Sound_Replace(broken, good.c_str(), 0, false));
  EXPECT_STREQ(Sound_GetName(broken), bad.c_str());  // the name is kept
  EXPECT_EQ(Sound_Data(broken)->slot, -1);
  CallBuiltin("sound_play", {double(broken)});
  EXPECT_NE(SoundOf(broken), nullptr);
  EXPECT_EQ(CallBuiltin("sound_isplaying", {double(broken)}).real, 1);
  EXPECT_FALSE(Sound_Replace(7, good.c_str(), 0, true));

  // Deleting empties the entry without moving the others: the count stays 3 and the remaining
  // sounds keep their indices. A second delete finds nothing and answers false.
  EXPECT_TRUE(Sound_Delete(boom));
  EXPECT_FALSE(Sound_Delete(boom));
  EXPECT_FALSE(Sound_Exists(boom));
  EXPECT_EQ(Sound_Count(), 3);
  EXPECT_EQ(Sound_Find(good.c_str()), -1);
}

TEST_F(LegacySoundTest, BuiltinsReportMissingSoundsOnlyWithTheEngineOff) {
  const int boom = Sound_Add(WriteFile("boom.wav", LegacyWav()).c_str(), 0, true);
  // An arbitrary value put in the result before each guarded call. Finding 5 afterwards shows that
  // the built-in left its result alone, which a returned 0 would not.
  Value preset = Value::MakeReal(5);
  TakeReportedError();
  CallBuiltin("sound_play", {42});
  EXPECT_NE(TakeReportedError().find("Sound does not exist."), std::string::npos);
  // Asking whether a missing sound plays is a quiet 0, unlike playing it or setting an effect on
  // it, which report an error.
  EXPECT_EQ(CallBuiltin("sound_isplaying", {42}).real, 0);
  EXPECT_EQ(TakeReportedError(), "");
  CallBuiltin("sound_effect_echo", {42, 1, 2, 3, 4, 5});
  EXPECT_NE(TakeReportedError().find("Sound does not exist."), std::string::npos);

  // With the audio engine, or with "-noaudio", they do nothing at all.
  for (bool engine : {true, false}) {
    // The first pass has the engine selected and audio enabled; the second has the engine off and
    // audio disabled. Either condition alone must be enough to stop the built-ins.
    Options().flags[kOptionNewAudioEngine] = engine;
    Settings().audioEnabled = engine;
    for (const char* name : {"sound_play", "sound_isplaying", "sound_volume", "sound_fade", "sound_pan"}) {
      int32_t id = -1;
      ASSERT_TRUE(Function_Find(name, &id));
      const BuiltinFunction* entry = nullptr;
      BuiltinHandler handler = nullptr;
      int32_t count = 0, flag = 0;
      // The handler is fetched and called directly, because CallBuiltin only hands back a result
      // and offers no way to preset one.
      Function_GetInfo(id, &entry, &handler, &count, &flag);
      // With the engine on, the index is a missing sound, so a guard that failed would report an
      // error. With audio disabled it is the loaded sound, so a failed guard would start it
      // playing. Three arguments are enough for sound_fade, which takes the most.
      std::vector<Value> args = {Value::MakeReal(engine ? 42 : boom), Value::MakeReal(0), Value::MakeReal(0)};
      Value r = preset;
      handler(r, nullptr, nullptr, count, args.data());
      EXPECT_EQ(r.real, 5) << name;
    }
    EXPECT_FALSE(Sound_Hardware()->Playing(SoundOf(boom)));
  }
  Options().flags[kOptionNewAudioEngine] = false;
  Settings().audioEnabled = true;
  // Reported errors are kept until taken, so this one check covers both passes.
  EXPECT_EQ(TakeReportedError(), "");
}

TEST_F(LegacySoundTest, TheResourceSeamReachesTheLegacyList) {
  // From here the test calls through the service interface and compares with the direct legacy
  // functions, to show that both work on the same list.
  Audio_RegisterServices();
  AudioServices& audio = AudioService();
  const std::string boom = WriteFile("boom.wav", LegacyWav());
  EXPECT_FALSE(audio.Audio_EngineSelected());
  const int index = audio.Sound_Add(boom.c_str(), kSoundKind3D, false);
  ASSERT_EQ(index, 0);
  EXPECT_TRUE(audio.Sound_Exists(index));
  EXPECT_EQ(audio.Sound_Find(boom.c_str()), index);
  EXPECT_STREQ(audio.Sound_GetName(index), boom.c_str());
  CSound* sound = audio.Sound_Data(index);
  ASSERT_EQ(sound, Sound_Data(index));
  EXPECT_EQ(sound->kind, kSoundKind3D);
  EXPECT_FALSE(sound->preload);
  audio.CSound_Load(sound);
  // The slot number is kept because it has to change: freeing sets it to -1 and the next load must
  // give a new one.
  const int slot = sound->slot;
  ASSERT_NE(SoundOf(index), nullptr);
  audio.CSound_FreeHardware(sound);
  EXPECT_EQ(sound->slot, -1);
  audio.CSound_Load(sound);
  EXPECT_NE(sound->slot, slot);
  EXPECT_TRUE(audio.Sound_Replace(index, boom.c_str(), kSoundKindNormal, true));
  EXPECT_EQ(audio.Sound_Data(index)->kind, kSoundKindNormal);
  EXPECT_TRUE(audio.Sound_Delete(index));
  EXPECT_EQ(audio.Sound_Data(index), nullptr);
  EXPECT_STREQ(audio.Sound_GetName(index), "<undefined>");
  // The service slot, the preparation step and the chunk readers are process-wide, so they are put
  // back for the tests that run after this one.
  AudioServiceSlot().Set(nullptr);
  GameData_SetPrepareStep(PrepareStep::Sounds, nullptr);
  GameData_ResetChunkReaders();
}

// The resource rows for legacy sounds (sound_add, sound_get_kind, ...) through the audio services,
// with the audio engine off and then on.
TEST_F(LegacySoundTest, TheResourceRowsAnswerFromTheLegacyList) {
  Audio_RegisterServices();
  RegisterResourceFunctions();
  const std::string boom = WriteFile("boom.wav", LegacyWav());
  // A call with real arguments and at most one text, placed at position textAt; what it answered
  // ("none" when it left the result alone) and whether it reported (the text kept in lastReport).
  std::string lastReport;
  // Goes through the function table as game code would, and turns the outcome into one string so
  // that many calls can be compared as a list. For sound_replace the reals {1, kind, 1} with
  // textAt 1 become the arguments (1, file, kind, 1).
  const auto call = [&lastReport](const char* name, std::vector<double> reals, const std::string& text = "", size_t textAt = 0) {
    std::vector<Value> args;
    for (double d : reals) args.push_back(Value::MakeReal(d));
    Value textValue = Value::MakeUndefined();
    if (!text.empty()) {
      Value_SetString(&textValue, text.c_str());
      args.insert(args.begin() + long(textAt), textValue);
    }
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    std::vector<Value*> pointers;
    // Pointers are taken only once the argument list is complete, since inserting the text can
    // move the elements.
    for (Value& v : args) pointers.push_back(&v);
    Value result = Value::MakeUndefined();
    Function_CallByIndex(nullptr, nullptr, result, int(args.size()), id, pointers.data());
    // The text was also copied into args, but it is freed once, through textValue, and only after
    // the call has finished with it.
    if (textValue.NeedsRelease()) Value_Free(&textValue);
    std::string answer = "none";
    if (result.Is(ValueKind::Real)) answer = std::to_string(int(result.real));
    if (result.Is(ValueKind::String)) answer = Value_GetStringText(&result) ? Value_GetStringText(&result) : "";
    if (result.NeedsRelease()) Value_Free(&result);
    // Reading the report after every call ties it to that call and keeps it from showing up in the
    // next answer.
    const std::string report = TakeReportedError();
    if (report.empty()) return answer;
    lastReport = report;
    return answer + " / reported";
  };
  TakeReportedError();

  // sound_add (file, kind, preload bool): a preload flag counts above 0.5.
  EXPECT_EQ(call("sound_add", {kSoundKind3D, 0.7}, boom, 0), "0");
  EXPECT_EQ(call("sound_add", {kSoundKindBackground, 0.4}, boom, 0), "1");
  // The order of these rows matters. A braced list is evaluated from left to right, so the calls
  // run from top to bottom, and the "after" and "again" rows see the changes made by the rows
  // above them.
  const std::vector<std::pair<std::string, std::string>> engineOff = {
      {"sound_get_kind 0", call("sound_get_kind", {0})},
      {"sound_get_preload 0", call("sound_get_preload", {0})},
      {"sound_get_kind 1", call("sound_get_kind", {1})},
      {"sound_get_preload 1", call("sound_get_preload", {1})},
      {"sound_exists 1", call("sound_exists", {1})},
      {"sound_get_name 1", call("sound_get_name", {1})},
      {"sound_replace 1", call("sound_replace", {1, kSoundKindNormal, 1}, boom, 1)},
      {"sound_get_kind 1 after", call("sound_get_kind", {1})},
      {"sound_get_preload 1 after", call("sound_get_preload", {1})},
      {"sound_replace 9", call("sound_replace", {9, kSoundKindNormal, 1}, boom, 1)},
      {"sound_delete 0", call("sound_delete", {0})},
      {"sound_delete 0 again", call("sound_delete", {0})},
      {"sound_get_kind 0 after", call("sound_get_kind", {0})},
      {"sound_exists 0 after", call("sound_exists", {0})},
  };
  const std::vector<std::pair<std::string, std::string>> wantOff = {
      {"sound_get_kind 0", std::to_string(kSoundKind3D)},
      {"sound_get_preload 0", "1"},
      {"sound_get_kind 1", std::to_string(kSoundKindBackground)},
      {"sound_get_preload 1", "0"},
      {"sound_exists 1", "1"},
      {"sound_get_name 1", boom},
      {"sound_replace 1", "1"},
      {"sound_get_kind 1 after", std::to_string(kSoundKindNormal)},
      {"sound_get_preload 1 after", "1"},
      {"sound_replace 9", "0"},
      {"sound_delete 0", "1"},
      {"sound_delete 0 again", "0 / reported"},
      {"sound_get_kind 0 after", "-1"},
      {"sound_exists 0 after", "0"},
  };
  EXPECT_EQ(engineOff, wantOff);
  // lastReport keeps the latest report that was not empty. In the rows above, only the second
  // delete reports; replacing the missing sound 9 just answers 0.
  EXPECT_NE(lastReport.find("Trying to delete non-existing sound."), std::string::npos) << lastReport;

  // sound_discard gives the hardware sound back, sound_restore loads it again.
  call("sound_discard", {1});
  EXPECT_EQ(Sound_Data(1)->slot, -1);
  call("sound_restore", {1});
  EXPECT_NE(SoundOf(1), nullptr);

  // With the audio engine, the changing rows do nothing and leave their result alone; the kind
  // and preload rows still answer from the legacy list.
  Options().flags[kOptionNewAudioEngine] = true;
  const int count = Sound_Count();
  EXPECT_EQ(call("sound_add", {kSoundKindNormal, 1}, boom, 0), "none");
  EXPECT_EQ(call("sound_replace", {1, kSoundKind3D, 0}, boom, 1), "none");
  EXPECT_EQ(call("sound_delete", {1}), "none");
  // Index 42 does not exist and would be reported with the engine off; here the row stops before
  // it looks.
  EXPECT_EQ(call("sound_delete", {42}), "none");
  call("sound_discard", {1});
  // The discard just above had no effect, so the sound restored earlier still has its hardware
  // sound.
  EXPECT_NE(SoundOf(1), nullptr);
  EXPECT_EQ(Sound_Count(), count);
  EXPECT_EQ(call("sound_get_kind", {1}), std::to_string(kSoundKindNormal));
  EXPECT_EQ(call("sound_get_preload", {1}), "1");
  EXPECT_EQ(call("sound_exists", {1}), "0") << "no audio asset has that index";
  EXPECT_EQ(call("sound_get_name", {1}), "<undefined>");
  Options().flags[kOptionNewAudioEngine] = false;

  AudioServiceSlot().Set(nullptr);
  GameData_SetPrepareStep(PrepareStep::Sounds, nullptr);
  GameData_ResetChunkReaders();
}

// A whole game ---------------------------------------------------------------------------------

// What the game saw, step by step.
struct LegacySeen {
  std::vector<int> offsetsBefore, offsetsAfter;
  int nextAfterFour = -1, playingAfterFour = 0, nextAfterFive = -1;
  float volumeAtFadeStart = -1, stepAtFadeStart = 0;
  int stepsAtFadeStart = 0;
  float volumeHalfway = -1, volumeAtEnd = -1, gainAtEnd = -1;
  int stepsAtEnd = -1;
  float halfVolumeGain = -1;
  bool upperCasePlaysItsSlot = false, musicPlaying = false;
  std::vector<std::string> musicCommands;
};
// The step event is a plain function without access to the fixture, so what it records and uses
// lives in globals that the fixture's SetUp resets.
LegacySeen g_legacySeen;
int g_step = 0;
audio_test::RecordingMci* g_mci = nullptr;

// Returns a reference to one shared vector that the next call overwrites, so do not hold two
// results at once. A sound without hardware gives an empty list, so index the result only for
// sounds known to be loaded.
const std::vector<ALuint>& Sources(int index) {
  static std::vector<ALuint> sources;
  const HardwareSound* sound = SoundOf(index);
  sources.assign(sound ? sound->sources.begin() : nullptr, sound ? sound->sources.end() : nullptr);
  return sources;
}

// The script of the game, driven by the step number. The gaps between steps carry meaning: the
// sound tick runs between them, which lets play positions advance and the fade progress by one
// step per frame.
void OnLegacyStep(CInstance*, CInstance*) {
  ++g_step;
  const HardwareSound* shot = SoundOf(0);
  if (g_step == 1) {
    for (int i = 0; i < 4; ++i) CallBuiltin("sound_play", {0});
    // With four sources, the index after the fourth play has wrapped round to 0.
    g_legacySeen.nextAfterFour = SoundOf(0)->nextSource;
    for (ALuint s : Sources(0)) g_legacySeen.playingAfterFour += SourceInt(s, AL_SOURCE_STATE) == AL_PLAYING;
  } else if (g_step == 6) {
    // Five frames after the first plays all four sources have moved on from 0, so a restart can be
    // seen as an offset that falls. The offsets are read again straight after the fifth play.
    for (ALuint s : Sources(0)) g_legacySeen.offsetsBefore.push_back(SourceInt(s, AL_SAMPLE_OFFSET));
    CallBuiltin("sound_play", {0});
    for (ALuint s : Sources(0)) g_legacySeen.offsetsAfter.push_back(SourceInt(s, AL_SAMPLE_OFFSET));
    g_legacySeen.nextAfterFive = shot->nextSource;
  } else if (g_step == 7) {
    CallBuiltin("sound_fade", {0, 0, 1000});
    // The fade has only been set up at this point: the volume is still 1, and the step and the
    // number of steps show what the following ticks will do.
    g_legacySeen.volumeAtFadeStart = shot->volume;
    g_legacySeen.stepAtFadeStart = shot->volumeStep;
    g_legacySeen.stepsAtFadeStart = shot->stepsLeft;
  } else if (g_step == 22) {
    // Step 22 comes 15 frames after the fade began at step 7, so 1 - 15/30 = 0.5 is left. Step 37
    // is 30 frames after it, where the fade has just ended.
    g_legacySeen.volumeHalfway = shot->volume;
  } else if (g_step == 37) {
    g_legacySeen.volumeAtEnd = shot->volume;
    g_legacySeen.stepsAtEnd = shot->stepsLeft;
    g_legacySeen.gainAtEnd = SourceFloat(Sources(0)[1], AL_GAIN);
  } else if (g_step == 38) {
    CallBuiltin("sound_global_volume", {0.5});
    CallBuiltin("sound_play", {1});
    g_legacySeen.halfVolumeGain = SourceFloat(Sources(1)[0], AL_GAIN);
  } else if (g_step == 39) {
    // Drops the commands sent so far, so that the list compared later starts with the opening of
    // this music file.
    g_mci->sent.clear();
    CallBuiltin("sound_play", {2});  // "LOUD.MP3"
    g_legacySeen.upperCasePlaysItsSlot = SourceInt(Sources(2)[0], AL_SOURCE_STATE) == AL_PLAYING;
    CallBuiltin("sound_loop", {3});  // "theme.mp3"
    g_legacySeen.musicPlaying = CallBuiltin("sound_isplaying", {3}).real == 1;
    CallBuiltin("sound_volume", {3, 0.25});
  } else if (g_step == 41) {
    // Copied before the game is told to end, because the shutdown sends further commands to stop
    // and close the music.
    g_legacySeen.musicCommands = g_mci->sent;
    WorldService().Game_End();
  }
}

one_object_game::ObjectCode g_legacyCode("oPlayer", {{kEventStep, 0, OnLegacyStep}});
// The image and the descriptor are globals because RunGame fetches the descriptor through a plain
// function, and the descriptor points into the image, which must stay in place for the whole run.
std::vector<uint8_t> g_legacyImage;
GameCodeDescriptor g_legacyDescriptor;
void LegacyDescriptor(GameCodeDescriptor* d) { *d = g_legacyDescriptor; }

class LegacyGameTest : public AudioTest {
 protected:
  void SetUp() override {
    // The game starts the sound hardware itself during its run, so the fixture must not do it
    // first.
    startHardware_ = false;
    AudioTest::SetUp();
    Options().flags[kOptionNewAudioEngine] = false;
    g_legacySeen = LegacySeen{};
    g_step = 0;
    g_mci = &mci_;
    // The recording player has no real playback, so this canned answer to the status query is what
    // makes sound_isplaying return 1 for the theme.
    mci_.answers["status MediaFile1 mode"] = "playing";
    Mci_SetBackend(&mci_);
  }
  void TearDown() override {
    // The back end is a member of this fixture, so it is detached before the fixture goes away.
    Mci_SetBackend(nullptr);
    g_mci = nullptr;
    RenderServiceSlot().Set(nullptr);
    AudioServiceSlot().Set(nullptr);
    GameData_SetPrepareStep(PrepareStep::Sounds, nullptr);
    GameData_ResetChunkReaders();
    GameData_Reset();
    Sound_ClearAll();
    Music_Reset();
    AudioTest::TearDown();
  }

  static std::vector<uint8_t> BuildGame() {
    datapack::GameDataWriter out;
    datapack::Header header;
    header.gameName = "legacy";
    header.roomOrder = {0};
    datapack::WriteHeader(out, header);
    datapack::WriteOptions(out, datapack::Options{});
    std::vector<datapack::LegacySound> sounds(4);
    const char* names[] = {"snd_shot", "snd_bell", "snd_loud", "snd_theme"};
    const char* files[] = {"shot.wav", "bell.wav", "LOUD.MP3", "theme.mp3"};
    for (size_t i = 0; i < 4; ++i) {
      sounds[i].name = names[i];
      sounds[i].fileName = files[i];
      // The first three sounds have audio entries of their own. The theme points at entry 0 only
      // to hold a valid index; its music is opened from the file "theme.mp3".
      sounds[i].audioIndex = int32_t(i < 3 ? i : 0);
    }
    sounds[1].volume = 0.8f;
    sounds[2].extension = ".MP3";
    sounds[3].kind = kSoundKindBackground;
    sounds[3].extension = ".mp3";
    datapack::WriteLegacySounds(out, sounds);
    // The shot lasts long enough to still play when the fade ends on a slow machine: the fade
    // turns down only sources that are playing.
    datapack::WriteAudio(out, {{true, LegacyWav(22050 * 30)}, {true, LegacyWav()}, {true, LegacyWav()}});
    one_object_game::WriteObjectAndRoom(out, g_legacyCode, "rm_legacy", 30);
    return out.Build();
  }

  int Run() {
    // The image is built first, as the descriptor takes its address and size from it below.
    g_legacyImage = BuildGame();
    g_legacyDescriptor = g_legacyCode.Descriptor();
    g_legacyDescriptor.dataImage = g_legacyImage.data();
    g_legacyDescriptor.dataImageSize = uint32_t(g_legacyImage.size());
    Render_RegisterServices();
    Audio_RegisterServices();
    // The game logs to the same file the fixture reads, so Printed and Console also work on the
    // output of the run.
    return RunGame(LegacyDescriptor, (dir_ / "console.txt").string(), false);
  }

  audio_test::RecordingMci mci_;
};

TEST_F(LegacyGameTest, AGameWithoutTheAudioEnginePlaysFadesAndTurnsDownItsSounds) {
  ASSERT_EQ(Run(), 0) << Console();
  EXPECT_TRUE(Printed("Sound_Init()\n")) << Console();
  EXPECT_TRUE(Printed("Wave_Init()\n"));
  EXPECT_FALSE(Printed("Audio_Load()\n"));
  EXPECT_FALSE(Printed("AL Error")) << Console();

  // Four plays take the four sources in turn; the fifth restarts the first.
  EXPECT_EQ(g_legacySeen.playingAfterFour, 4);
  EXPECT_EQ(g_legacySeen.nextAfterFour, 0);
  EXPECT_EQ(g_legacySeen.nextAfterFive, 1);
  ASSERT_EQ(g_legacySeen.offsetsBefore.size(), 4u);
  ASSERT_EQ(g_legacySeen.offsetsAfter.size(), 4u);
  for (int o : g_legacySeen.offsetsBefore) EXPECT_GT(o, 0);
  EXPECT_LT(g_legacySeen.offsetsAfter[0], g_legacySeen.offsetsBefore[0]);
  // Equal offsets are allowed because the device may not have mixed anything between the two
  // readings; only a step backwards would mean that a wrong source was restarted.
  for (size_t i = 1; i < 4; ++i) EXPECT_GE(g_legacySeen.offsetsAfter[i], g_legacySeen.offsetsBefore[i]) << i;

  // sound_fade to 0 over 1000 ms at room speed 30: 33 ms steps, 30 of them, one per frame.
  EXPECT_FLOAT_EQ(g_legacySeen.volumeAtFadeStart, 1);
  EXPECT_EQ(g_legacySeen.stepsAtFadeStart, 30);
  EXPECT_FLOAT_EQ(g_legacySeen.stepAtFadeStart, -1.0f / 30);
  // The tolerance is wider here because the volume is reached by adding -1/30 fifteen times, and
  // the rounding adds up.
  EXPECT_NEAR(g_legacySeen.volumeHalfway, 0.5f, 1e-4);
  EXPECT_EQ(g_legacySeen.stepsAtEnd, 0);
  EXPECT_FLOAT_EQ(g_legacySeen.volumeAtEnd, 0);
  EXPECT_FLOAT_EQ(g_legacySeen.gainAtEnd, 0);

  // The master volume of 0.5 halves the next play of a sound at 0.8.
  EXPECT_FLOAT_EQ(g_legacySeen.halfVolumeGain, 0.4f);

  // "LOUD.MP3" is no music file; "theme.mp3" goes to the music player, and its volume with it.
  EXPECT_TRUE(g_legacySeen.upperCasePlaysItsSlot);
  EXPECT_TRUE(g_legacySeen.musicPlaying);
  // The order is part of the check. Volumes from 0 to 1 are sent in thousandths, so the opening
  // volume 1 becomes 1000 and sound_volume's 0.25 becomes 250; the status line between them comes
  // from sound_isplaying.
  const std::vector<std::string> music = {"open \"" + GetDataFileDirectory() + "theme.mp3\" type mpegvideo alias MediaFile1",
                                          "set MediaFile1 time format milliseconds",
                                          "set MediaFile1 seek exactly on",
                                          "play MediaFile1 repeat",
                                          "setaudio MediaFile1 volume to 1000",
                                          "status MediaFile1 mode",
                                          "setaudio MediaFile1 volume to 250"};
  EXPECT_EQ(g_legacySeen.musicCommands, music);
  // At exit the music was stopped and closed before the device went.
  EXPECT_EQ(mci_.sent.back(), "close MediaFile1");
}

}  // namespace
