// Music files and CD audio: the command strings the MP3_* and CD_* operations send (against a
// recording back end), the cd_* and MCI_command built-ins, and the real command interpreter with
// an MP3 made by lame, a file that is no MP3 and a machine without a CD drive.
#include <string>
#include <vector>

#include "engine/audio/audio_builtins.h"
#include "engine/audio/legacy_sound.h"
#include "engine/audio/mci_music.h"
#include "engine/core/function_table.h"
#include "engine/host/music/mci.h"
#include "engine/platform/save_area.h"
#include "tests/audio/audio_test_support.h"
#include "tests/builtin_call.h"
#include "tests/audio/recording_mci.h"

namespace {

using audio_test::RecordingMci;
using Commands = std::vector<std::string>;

// Fixture for the music and CD tests. A test that calls Record() has its command strings captured
// by mci_ and answered from canned replies; a test that doesn't runs against the command
// interpreter itself. The music state and the function table are reset on both sides of a test, so
// alias numbers start from 0 and the sound built-ins are registered afresh.
class MusicTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    Music_Reset();
    Function_Free();
    RegisterSoundFunctions();
  }
  // The back end is detached first because mci_ is a member of this fixture and is destroyed soon
  // after; closing devices and resetting the music state then no longer go through it.
  void TearDown() override {
    Mci_SetBackend(nullptr);
    Mci_CloseAll();
    Music_Reset();
    Function_Free();
    AudioTest::TearDown();
  }
  // Installs the address of mci_, not a copy. Tests can therefore assign a new RecordingMci to
  // mci_ and keep the same back end installed with its state cleared.
  void Record() { Mci_SetBackend(&mci_); }

  static Value CallValue(const char* name, std::vector<double> reals, const char* text = nullptr) {
    return CallBuiltinWithText(name, reals, text);
  }
  // Takes the numeric part of the result, so it suits built-ins that return a number; text results
  // go through Command().
  static double Call(const char* name, std::vector<double> reals = {}) { return CallValue(name, std::move(reals)).real; }
  static std::string Command(const char* command) {
    Value v = CallValue("MCI_command", {}, command);
    const char* text = Value_GetStringText(&v);
    // The text is copied before Value_Free releases the value. The "<no string>" marker keeps a
    // result that is no string apart from the empty string, which the tests expect for failed
    // commands.
    std::string s = text ? text : "<no string>";
    Value_Free(&v);
    return s;
  }

  // An MP3 of seconds of a sine, encoded by lame from a WAV written here; its path.
  std::string MakeMp3(double seconds) {
    const std::string mp3 = (dir_ / "tone.mp3").string();
    // The sample count is the rate times the length: 0.4 seconds gives 8820 samples at 22050 Hz.
    const std::vector<uint8_t> bytes =
        audio_test::MakeMp3(audio_test::MakeWav(audio_test::Sine(int(22050 * seconds), 22050, 440), 22050, 1));
    // ADD_FAILURE marks the test as failed but doesn't leave the function, which has to return a
    // path; an empty file is then written and the caller goes on with it.
    if (bytes.empty()) ADD_FAILURE() << "lame did not make " << mp3;
    audio_test::WriteFile(mp3, bytes);
    return mp3;
  }

  RecordingMci mci_;
};

TEST_F(MusicTest, CdOperationsSendTheirCommandStrings) {
  Record();
  struct Case {
    const char* what;
    int tracks;  // 0: no disc
    const char* mode;
    void (*run)();
    Commands want;  // the commands beyond the open, disc and mode checks
  };
  // CD_Play raises a first or last track of 0 to 1, leaves out the "to" part when last reaches the
  // number of tracks, and sends no play when last is below first. A position is played from while
  // the disc plays and sought while it is stopped, with the tmsf format restored afterwards. For
  // the track position, 125500 ms is 125 whole seconds, so 2 minutes 5 seconds, sent as 1:2:5 with
  // track 1 in front.
  const Case cases[] = {
      {"first 0, last 0 on ten tracks", 10, "stopped", [] { CD_Play(0, 0); },
       {"set cdaudio time format tmsf wait", "play cdaudio from 1 to 1"}},
      {"last at the number of tracks", 10, "stopped", [] { CD_Play(3, 10); },
       {"set cdaudio time format tmsf wait", "play cdaudio from 3"}},
      {"last above the number of tracks", 10, "stopped", [] { CD_Play(2, 12); },
       {"set cdaudio time format tmsf wait", "play cdaudio from 2"}},
      {"last below first", 10, "stopped", [] { CD_Play(5, 4); }, {"set cdaudio time format tmsf wait"}},
      {"no disc", 0, "", [] { CD_Play(1, 2); }, {}},
      {"stop, pause, resume", 4, "playing", [] { CD_Stop(); CD_Pause(); CD_Resume(); },
       {"stop cdaudio", "pause cdaudio", "play cdaudio"}},
      {"position while playing", 4, "playing", [] { CD_SetPosition(61000); },
       {"set cdaudio time format milliseconds wait", "play cdaudio from 61000", "set cdaudio time format tmsf"}},
      {"position while stopped", 4, "stopped", [] { CD_SetPosition(500); },
       {"set cdaudio time format milliseconds wait", "seek cdaudio to 500", "set cdaudio time format tmsf"}},
      {"track position", 4, "paused", [] { CD_SetTrackPosition(125500); },
       {"set cdaudio time format tmsf wait", "status cdaudio position", "set cdaudio time format tmsf wait",
        "status cdaudio position", "set cdaudio time format tmsf wait", "seek cdaudio to 1:2:5",
        "set cdaudio time format tmsf"}},
      {"doors", 0, "", [] { CD_OpenDoor(); CD_CloseDoor(); }, {"set cdaudio door open", "set cdaudio door closed"}},
      {"init", 0, "", [] { CD_Init(); }, {"close cdaudio"}},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty recorder, so commands and answers of the previous case can't
    // leak in. Without the Disc() call below, the recorder stands for an empty drive.
    mci_ = RecordingMci{};
    if (c.tracks > 0) mci_.Disc(c.tracks, c.mode);
    c.run();
    EXPECT_EQ(mci_.Actions(), c.want) << c.what;
  }
}

TEST_F(MusicTest, CdQueriesReadTheirAnswers) {
  Record();
  // The position reads track 3, 2 minutes, 15 seconds, 40 frames. cd_track takes the 3, and
  // cd_track_position gives (2 * 60 + 15) * 1000 = 135000, with the frames left out.
  mci_.Disc(10, "stopped", "03:02:15:40");
  // Answers are keyed by the whole command text, so the trailing "wait" is part of the key.
  mci_.answers["status cdaudio length wait"] = "2712345";
  mci_.answers["status cdaudio length track 4"] = "183000";
  // Track 11 gets an answer although the disc has ten tracks: the expected 0 then shows that the
  // track number is checked against the count, not that an answer was lacking.
  mci_.answers["status cdaudio length track 11"] = "1";
  const std::pair<const char*, std::vector<double>> calls[] = {{"cd_present", {}},        {"cd_number", {}},
                                                               {"cd_track", {}},          {"cd_track_position", {}},
                                                               {"cd_paused", {}},         {"cd_playing", {}},
                                                               {"cd_length", {}},         {"cd_track_length", {4}},
                                                               {"cd_track_length", {11}}, {"cd_track_length", {0}}};
  // Matches calls entry by entry, so the two lists must keep the same order. A stopped disc counts
  // as paused: cd_paused is 1 while cd_playing is 0.
  const double want[] = {1, 10, 3, 135000, 1, 0, 2712345, 183000, 0, 0};
  for (size_t i = 0; i < std::size(calls); ++i)
    EXPECT_EQ(Call(calls[i].first, calls[i].second), want[i]) << calls[i].first << " " << i;

  mci_.answers["status cdaudio mode"] = "paused";
  EXPECT_EQ(Call("cd_paused"), 1);
  mci_.answers["status cdaudio mode"] = "playing";
  EXPECT_EQ(Call("cd_paused"), 0);
  EXPECT_EQ(Call("cd_playing"), 1);
  // Short answers and answers without digits.
  mci_.answers["status cdaudio position"] = "7";
  // With a lone "7" the track can still be read, but there are no minutes or seconds, so the
  // position within the track is 0.
  EXPECT_EQ(Call("cd_track"), 7);
  EXPECT_EQ(Call("cd_track_position"), 0);
  mci_.answers["status cdaudio number of tracks"] = "none";
  EXPECT_EQ(Call("cd_number"), 0);

  // The length is asked in milliseconds and the track format comes back after it.
  mci_.sent.clear();
  Call("cd_length");
  const Commands lengthCommands = {"open cdaudio", "set cdaudio time format ms wait", "open cdaudio",
                                   "status cdaudio media present", "status cdaudio length wait",
                                   "set cdaudio time format tmsf wait"};
  // Compares sent rather than Actions(), so the opens and the disc check count as well, and their
  // order is fixed.
  EXPECT_EQ(mci_.sent, lengthCommands);

  mci_ = RecordingMci{};  // no disc
  for (const char* query : {"cd_present", "cd_number", "cd_track", "cd_playing", "cd_paused", "cd_length",
                            "cd_position", "cd_track_position"})
    EXPECT_EQ(Call(query), 0) << query;
}

TEST_F(MusicTest, MusicFilesOpenUnderNumberedAliasesAndCloseBeforeTheNext) {
  Record();
  // Makes the second play below find the first file still running, which is what triggers the
  // seek, stop and close.
  mci_.answers["status MediaFile1 mode"] = "playing";
  SoundHardware* hardware = Sound_Hardware();
  ASSERT_NE(hardware, nullptr);
  // A MIDI name is played as the .mp3 of the same base name in the data file directory; the true
  // asks for looping and adds "repeat".
  hardware->PlayMIDI("theme.mid", true);
  const std::string theme = GetDataFileDirectory() + "theme.mp3";
  const Commands first = {"open \"" + theme + "\" type mpegvideo alias MediaFile1",
                          "set MediaFile1 time format milliseconds", "set MediaFile1 seek exactly on",
                          "play MediaFile1 repeat", "setaudio MediaFile1 volume to 1000"};
  EXPECT_EQ(mci_.sent, first);
  EXPECT_EQ(Music().currentFile, "theme.mp3");

  mci_.sent.clear();
  // Volume goes out in thousandths: 1000 in the first sequence, 500 for this 0.5.
  Music().volume = 0.5f;
  // A path starting with a slash is used as it is. Since the first file was closed, its alias
  // number 1 is used again.
  hardware->PlayMP3("/music/boss.mp3", false);
  const Commands second = {"status MediaFile1 mode",
                           "seek MediaFile1 to start",
                           "stop MediaFile1",
                           "close MediaFile1",
                           "open \"/music/boss.mp3\" type mpegvideo alias MediaFile1",
                           "set MediaFile1 time format milliseconds",
                           "set MediaFile1 seek exactly on",
                           "play MediaFile1",
                           "setaudio MediaFile1 volume to 500"};
  EXPECT_EQ(mci_.sent, second);

  // A file that has ended by itself is not closed: the next one opens under the next alias.
  mci_.answers["status MediaFile1 mode"] = "stopped";
  mci_.sent.clear();
  hardware->PlayMP3("/music/calm.mp3", false);
  // Index 1 because the status query for the previous alias comes first; at() throws if fewer
  // commands were sent.
  EXPECT_EQ(mci_.sent.at(1), "open \"/music/calm.mp3\" type mpegvideo alias MediaFile2");
  EXPECT_EQ(Music().alias, 2);

  // Failures print their lines and the sequence goes on.
  mci_.failing = {"open \"/x.mp3\" type mpegvideo alias MediaFile3", "play MediaFile3"};
  mci_.answers["status MediaFile2 mode"] = "stopped";
  hardware->PlayMP3("/x.mp3", false);
  char text[1024];
  // The expected lines are built from the interpreter's own text for the code that the failing
  // commands give, so the wording isn't repeated here.
  Mci_GetErrorString(kMciHardware, text, sizeof text);
  EXPECT_TRUE(Printed(std::string("error opening mp3 file /x.mp3 - ") + text + "\n")) << Console();
  EXPECT_TRUE(Printed(std::string("error playing file for /x.mp3 - ") + text + "\n"));
  // The alias number advances even though the open failed.
  EXPECT_EQ(Music().alias, 3);
  // Replaces the earlier failures, so now the status query alone fails; it counts as not playing
  // and prints a line of its own.
  mci_.failing = {"status MediaFile3 mode"};
  EXPECT_FALSE(hardware->PlayingMP3());
  EXPECT_TRUE(Printed(std::string("error getting mp3 status - ") + text + "\n"));
}

TEST_F(MusicTest, AMusicPathTooLongForTheCommandIsRefusedNotCut) {
  Record();
  // This path has 1005 characters and would make an open command of 1044. The one further down has
  // 965, makes a command of 1004 and must go through unchanged.
  const std::string path = "/" + std::string(1000, 'm') + ".mp3";
  MP3_Play(path.c_str(), false);
  // The refusal comes before anything is sent, and the alias number stays at 0.
  EXPECT_TRUE(mci_.sent.empty());
  EXPECT_EQ(Music().alias, 0);
  EXPECT_TRUE(Printed("error opening mp3 file - its path is too long")) << Console();
  const std::string fits = "/" + std::string(960, 'm') + ".mp3";
  MP3_Play(fits.c_str(), false);
  ASSERT_FALSE(mci_.sent.empty());
  EXPECT_EQ(mci_.sent[0], "open \"" + fits + "\" type mpegvideo alias MediaFile1");
}

TEST_F(MusicTest, MciCommandAnswersThroughTheInterpreter) {
  // No Record() here. An unknown verb, an unknown device and an empty command all come back from
  // MCI_command as an empty string.
  EXPECT_EQ(Command("launch the rockets"), "");
  EXPECT_EQ(Command("status nothing mode"), "");
  EXPECT_EQ(Command(""), "");
  // This machine has no disc: the drive (or its stand-in) says so.
  EXPECT_EQ(Command("open cdaudio"), "");
  EXPECT_EQ(Command("status cdaudio media present"), "false");
  EXPECT_EQ(Call("cd_present"), 0);
  EXPECT_EQ(Call("cd_number"), 0);
  Call("cd_play", {1, 3});
  EXPECT_EQ(Call("cd_playing"), 0);

  char answer[8];
  EXPECT_EQ(Mci_SendString("bogus", answer, sizeof answer), uint32_t(kMciUnrecognizedCommand));
  EXPECT_STREQ(answer, "");
  // A size of 3 leaves room for two characters and the terminator, and a cut answer still counts
  // as success.
  EXPECT_EQ(Mci_SendString("status cdaudio media present", answer, 3), uint32_t(kMciNoError));
  EXPECT_STREQ(answer, "fa");  // cut to the buffer
  char text[64];
  EXPECT_TRUE(Mci_GetErrorString(kMciUnrecognizedCommand, text, sizeof text));
  EXPECT_GT(std::strlen(text), 0u);
  // An unknown code returns false and also empties the buffer, which still held the previous text.
  EXPECT_FALSE(Mci_GetErrorString(12345, text, sizeof text));
  EXPECT_STREQ(text, "");
}

TEST_F(MusicTest, AFileThatIsNoMp3GetsTheOpenErrorLine) {
  const std::string path = (dir_ / "notes.mp3").string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before MP3_Play opens it.
  std::ofstream(path) << "These are not the frames you are looking for.\n" << std::string(4000, 'x');
  MP3_Play(path.c_str(), false);
  char text[1024];
  Mci_GetErrorString(kMciInvalidFile, text, sizeof text);
  EXPECT_TRUE(Printed("error opening mp3 file " + path + " - " + text + "\n")) << Console();
  // The play command is still sent after the failed open, so it fails and prints its own line.
  EXPECT_TRUE(Printed(std::string("error playing file for ") + path)) << Console();
  EXPECT_FALSE(MP3_IsPlaying());

  MP3_Play((dir_ / "missing.mp3").string().c_str(), false);
  Mci_GetErrorString(kMciFileNotFound, text, sizeof text);
  EXPECT_TRUE(Printed("error opening mp3 file " + (dir_ / "missing.mp3").string() + " - " + text + "\n"));
}

TEST_F(MusicTest, TheMpegDevicePlaysAnMp3UntilItsEnd) {
  // The tone is short, so the checks up to the pause have to run within its 0.4 seconds.
  const std::string mp3 = MakeMp3(0.4);
  MP3_Play(mp3.c_str(), false);
  EXPECT_FALSE(Printed("error")) << Console();
  EXPECT_TRUE(MP3_IsPlaying());
  EXPECT_TRUE(MP3_IsActive());
  char answer[64];
  ASSERT_EQ(Mci_SendString("status MediaFile1 mode", answer, sizeof answer), uint32_t(kMciNoError));
  EXPECT_STREQ(answer, "playing");
  EXPECT_EQ(Mci_SendString("setaudio MediaFile1 volume to 250", nullptr, 0), uint32_t(kMciNoError));
  EXPECT_EQ(Mci_SendString("pause MediaFile1", nullptr, 0), uint32_t(kMciNoError));
  Mci_SendString("status MediaFile1 mode", answer, sizeof answer);
  EXPECT_STREQ(answer, "paused");
  EXPECT_FALSE(MP3_IsPlaying());
  // Paused is where the two queries differ: the file isn't playing but is still active.
  EXPECT_TRUE(MP3_IsActive());
  Mci_SendString("resume MediaFile1", nullptr, 0);
  EXPECT_TRUE(MP3_IsPlaying());
  // Played to its end it stops by itself and stays open.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The deadline keeps a device that never stops from hanging the test; the check after the loop
  // then fails instead.
  while (MP3_IsPlaying() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(MP3_IsPlaying());
  Mci_SendString("status MediaFile1 mode", answer, sizeof answer);
  EXPECT_STREQ(answer, "stopped");

  // Looping, it is still playing after its length; stopping closes it.
  MP3_Play(mp3.c_str(), true);
  // The first file ended by itself and was not closed, so MediaFile1 is still taken and the new
  // play gets 2.
  EXPECT_EQ(Music().alias, 2);
  // 700 ms is well past the 0.4 second tone, so it can only still be playing if it started over.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_TRUE(MP3_IsPlaying());
  MP3_Stop();
  EXPECT_EQ(Music().alias, 0);
  // An unknown device, not a stopped one, shows that MP3_Stop closed the alias.
  EXPECT_EQ(Mci_SendString("status MediaFile2 mode", answer, sizeof answer), uint32_t(kMciUnknownDevice));
  EXPECT_FALSE(Printed("error")) << Console();
}

}  // namespace
