// The sound and music scripts and the music objects, read back from the audio engine (null
// audio): which voices play, their gains and fades, the console lines, and the music each room
// chooses as zombies come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio_emitter.h"
#include "engine/audio/audio_engine.h"
#include "engine/world/instance.h"
#include "engine/world/motion_builtins.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/game/grid_test_support.h"

namespace sound_test {

namespace {

using game_test::Count;

using game_test::ConsoleMark;

// A voice that plays and is not being stopped (a stop mutes a voice at once and ends it at the
// next audio tick).
bool Sounding(const AudioVoice& v) {
  return v.active && v.stopCountdown == 0 && !v.stopPending && Audio_VoiceIsPlaying(&v);
}

// The sounding voices of a sound.
std::vector<const AudioVoice*> Voices(int sound) {
  std::vector<const AudioVoice*> out;
  for (const auto& v : Audio().voices)
    if (v && v->soundId == sound && Sounding(*v)) out.push_back(v.get());
  return out;
}

// The sounds that have a sounding voice.
std::set<int> PlayingSounds() {
  std::set<int> out;
  for (const auto& v : Audio().voices)
    if (v && Sounding(*v)) out.insert(v->soundId);
  return out;
}



const std::set<int> kCalm = {res::snd_tension, res::snd_tension_slow};
const std::set<int> kAggressive = {res::snd_aggressive, res::snd_tension_fast};
const std::set<int> kEncounter = {res::snd_encounters_1, res::snd_encounters_2};

// What a zombie's death plays beside the music: its death sound, and the sound of a kill
// achievement it may complete.
const std::set<int> kDeathSounds = {res::snd_zombie_dead_1, res::snd_zombie_dead_2, res::snd_zombie_dead_3, res::snd_achievement};

// The one music track that plays (a zombie's death sounds aside), when exactly one does and it is
// of the set.
int OnlyTrackOf(const std::set<int>& tracks) {
  std::set<int> playing = PlayingSounds();
  for (int effect : kDeathSounds) playing.erase(effect);
  if (playing.size() != 1 || !tracks.count(*playing.begin())) return -1;
  return *playing.begin();
}

TEST(SoundScriptsTest, EffectsStartAtTheEffectsVolumeAndSayWhatTheyPlayOnlyInDebugMode) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct Case {
      double debug, volume;
      std::vector<GameValue> arguments;
      bool loops;
      const char* line;  // null: no line
    } cases[] = {
        {0, 0.5, {res::snd_select}, false, nullptr},
        {1, 0.5, {res::snd_select}, false, "play: snd_select, vol: 0.50, msg: \n"},
        {1, 1, {res::snd_select, 0, "s-3"}, false, "play: snd_select, vol: 1, msg: s-3\n"},
        {1, 0.25, {res::snd_pistol_fire, 1, 7}, true, "play: snd_pistol_fire, vol: 0.25, msg: 7\n"},
        {0.5, 0.25, {res::snd_pistol_fire, 0, "x"}, false, nullptr},  // 0.5 is not above 0.5
        // A silent looping effect still plays.
        {0, 0, {res::snd_rifle_reload, 1}, true, nullptr},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.line ? c.line : "no line");
      h.OnGameThread([] { Audio_StopAll(true); });
      h.SetGlobal(var::debug, c.debug);
      h.Call(res::options_value, {1, c.volume});
      const ConsoleMark mark(h);
      h.Call(res::play_sound, c.arguments);
      const int sound = int(c.arguments[0]->real);
      h.OnGameThread([&] {
        const auto voices = Voices(sound);
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_FLOAT_EQ(voices[0]->gain, float(c.volume));
        EXPECT_EQ(voices[0]->gainFramesLeft, 0);
        EXPECT_EQ(voices[0]->loop, c.loops);
        EXPECT_EQ(voices[0]->priority, 50);
      });
      const std::string said = mark.Since();
      if (c.line) {
        EXPECT_EQ(Count(said, "play: "), 1u) << said;
        EXPECT_NE(said.find(c.line), std::string::npos) << said;
      } else {
        EXPECT_EQ(Count(said, "play: "), 0u) << said;
      }
    }
    h.SetGlobal(var::debug, 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SoundScriptsTest, MusicLoopsFadesInFromSilenceAndIsNotStartedTwice) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    h.Call(res::options_value, {0, 0.75});
    // A fade over 3000 ms at the start-up room's 60 steps a second (steps of 16 ms): 187 steps
    // from silence.
    const GameValue voice = h.Call(res::play_music, {res::snd_ambient, 3000});
    ASSERT_GE(voice->real, 400000);
    h.OnGameThread([&] {
      const AudioVoice* v = Audio_FindVoice(int(voice->real));
      ASSERT_NE(v, nullptr);
      EXPECT_TRUE(v->loop);
      EXPECT_EQ(v->gain, 0);
      EXPECT_EQ(v->gainFramesLeft, 187);
      EXPECT_FLOAT_EQ(v->gain + v->gainStep * 187, 0.75f);
    });
    // Already playing: no second voice, no result, the fade goes on untouched.
    h.Step(10);
    const GameValue again = h.Call(res::play_music, {res::snd_ambient, 0});
    EXPECT_FALSE(again->Is(ValueKind::Real) && again->real >= 400000);
    h.OnGameThread([&] {
      ASSERT_EQ(Voices(res::snd_ambient).size(), 1u);
      const AudioVoice* v = Voices(res::snd_ambient)[0];
      EXPECT_EQ(v->voiceId, int(voice->real));
      EXPECT_EQ(v->gainFramesLeft, 177);
      EXPECT_GT(v->gain, 0);
      EXPECT_LT(v->gain, 0.75f);
    });
    // No fade: at the music volume at once.
    const GameValue now = h.Call(res::play_music, {res::snd_fight, 0});
    h.OnGameThread([&] {
      const AudioVoice* v = Audio_FindVoice(int(now->real));
      ASSERT_NE(v, nullptr);
      EXPECT_FLOAT_EQ(v->gain, 0.75f);
      EXPECT_EQ(v->gainFramesLeft, 0);
    });
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SoundScriptsTest, StopsSilenceTheirGroupsAndTellWhoAsked) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const std::vector<int> music = {res::snd_aggressive,   res::snd_ambient,      res::snd_tension,     res::snd_encounters_1,
                                    res::snd_encounters_2, res::snd_tension_fast, res::snd_tension_slow};
    const std::vector<int> endings = {res::snd_ending_died,    res::snd_ending_escape,     res::snd_ending_no_escape,
                                      res::snd_ending_vaccine, res::snd_ending_no_vaccine, res::snd_ending_truth,
                                      res::snd_ending_no_truth};
    const std::vector<int> others = {res::snd_fight, res::snd_ending, res::snd_select};
    const auto startAll = [&] {
      h.OnGameThread([&] {
        Audio_StopAll(true);
        for (const auto* group : {&music, &endings, &others})
          for (int s : *group) ASSERT_GE(Audio_PlaySimpleSound(s, 50, 1), 0) << s;
      });
    };
    const auto playing = [&] {
      std::set<int> out;
      h.OnGameThread([&] { out = PlayingSounds(); });
      return out;
    };
    std::set<int> all(music.begin(), music.end());
    all.insert(endings.begin(), endings.end());
    all.insert(others.begin(), others.end());

    startAll();
    ConsoleMark mark(h);
    h.Call(res::stop_music_all, {"m3"});
    std::set<int> left = all;
    for (int s : music) left.erase(s);
    EXPECT_EQ(playing(), left);
    EXPECT_EQ(Count(mark.Since(), "stop_music_all: m3\n"), 1u);

    startAll();
    h.Call(res::stop_audio_endings);
    left = all;
    for (int s : endings) left.erase(s);
    EXPECT_EQ(playing(), left);

    startAll();
    ConsoleMark markAll(h);
    h.Call(res::stop_audio_all, {8});
    EXPECT_TRUE(playing().empty());
    EXPECT_EQ(Count(markAll.Since(), "stop_audio_all: 8\n"), 1u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SoundScriptsTest, IsPlayingAndTheWeaponSoundsAndTheFadeIn) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    h.OnGameThread([] { Audio_PlaySimpleSound(res::snd_fight, 50, 1); });
    const struct {
      std::vector<GameValue> sounds;
      double playing;
    } asked[] = {{{}, 0}, {{res::snd_ambient}, 0}, {{res::snd_ambient, res::snd_fight}, 1}, {{res::snd_fight, -1}, 1}};
    for (const auto& a : asked) EXPECT_EQ(h.Call(res::is_playing, a.sounds)->real, a.playing) << a.sounds.size();

    // The class cut to a whole number picks the sound; other classes play nothing.
    const struct {
      int script;
      double weaponClass;
      int sound;  // -1: nothing
    } weapons[] = {
        {res::play_shoot, 1, res::snd_pistol_fire},     {res::play_shoot, 1.7, res::snd_pistol_fire},
        {res::play_shoot, 2, res::snd_rifle_fire},      {res::play_shoot, 3.9, res::snd_shotgun_fire},
        {res::play_shoot, 4, -1},                       {res::play_shoot, 0.9, -1},
        {res::play_reload, 1, res::snd_pistol_reload},  {res::play_reload, 2.5, res::snd_rifle_reload},
        {res::play_reload, 3, res::snd_shotgun_reload}, {res::play_reload, 0, -1},
        {res::play_reload, -1, -1},
    };
    for (const auto& w : weapons) {
      SCOPED_TRACE(testing::Message() << w.script << " " << w.weaponClass);
      h.OnGameThread([] { Audio_StopAll(true); });
      h.Call(w.script, {w.weaponClass});
      h.OnGameThread([&] {
        const std::set<int> playing = PlayingSounds();
        if (w.sound < 0) {
          EXPECT_TRUE(playing.empty());
        } else {
          EXPECT_EQ(playing, std::set<int>{w.sound});
          EXPECT_FALSE(Voices(w.sound)[0]->loop);
        }
      });
    }

    // The fade-in works on the sound's own gain, at the volume given, whatever the options say.
    h.OnGameThread([] { Audio_StopAll(true); });
    h.Call(res::options_value, {0, 0.1});
    h.Call(res::play_fadein, {res::snd_tension, 0.6});
    h.OnGameThread([] {
      const auto voices = Voices(res::snd_tension);
      ASSERT_EQ(voices.size(), 1u);
      EXPECT_TRUE(voices[0]->loop);
      EXPECT_EQ(voices[0]->priority, 1);
      EXPECT_EQ(Audio_GetGain(res::snd_tension), 0);
      const AudioSound* sound = Audio_FindSound(res::snd_tension);
      ASSERT_NE(sound, nullptr);
      EXPECT_EQ(sound->gainFramesLeft, 187);
      EXPECT_FLOAT_EQ(sound->gainStep * 187, 0.6f);
    });
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(MusicObjectsTest, OneBackgroundMusicPerRoomAndTheMapsSwitchTheStepAfterTheZombiesChange) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // The start-up room is neither the menu nor the encounter screen: a calm track.
    ConsoleMark mark(h);
    CInstance* first = h.Create(res::obj_bg_music, 0, 0);
    ASSERT_NE(first, nullptr);
    int calm = -1;
    h.OnGameThread([&] { calm = OnlyTrackOf(kCalm); });
    ASSERT_GE(calm, 0);
    EXPECT_EQ(Count(mark.Since(), "stop_audio_all: au10\n"), 1u);
    // A second one leaves in its Create and touches nothing.
    ConsoleMark second(h);
    h.Create(res::obj_bg_music, 0, 0);
    h.Step();
    EXPECT_EQ(h.Instances(res::obj_bg_music).size(), 1u);
    EXPECT_EQ(second.Since().find("stop_"), std::string::npos);

    // A map keeps the calm track playing.
    int calmVoice = -1;
    h.OnGameThread([&] { calmVoice = Voices(calm)[0]->voiceId; });
    ASSERT_TRUE(grid_test::EnterTestMap(h));  // without the squad and the sounds of its arming
    ASSERT_EQ(h.Instances(res::obj_bg_music).size(), 1u);
    h.OnGameThread([&] {
      ASSERT_EQ(OnlyTrackOf(kCalm), calm);
      EXPECT_EQ(Voices(calm)[0]->voiceId, calmVoice);
    });

    // The first zombie: the next step cuts the calm track for an aggressive one at the music
    // volume, and keeps it while the zombie lives.
    h.Call(res::options_value, {0, 0.4});
    CInstance* zombie = h.Create(res::abs_zombie, 600, 420);  // clear of the map's killer zones
    ASSERT_NE(zombie, nullptr);
    ConsoleMark toAggressive(h);
    h.Step();
    int aggressive = -1;
    h.OnGameThread([&] {
      aggressive = OnlyTrackOf(kAggressive);
      ASSERT_GE(aggressive, 0);
      EXPECT_FLOAT_EQ(Voices(aggressive)[0]->gain, 0.4f);
    });
    EXPECT_EQ(Count(toAggressive.Since(), "stop_music_all: snd1\n"), 1u);
    h.Step(5);
    h.OnGameThread([&] { EXPECT_EQ(OnlyTrackOf(kAggressive), aggressive); });
    EXPECT_EQ(Count(toAggressive.Since(), "stop_music_all"), 1u);

    // The last zombie gone: calm again the step after. The calm track was stopped a hard stop
    // ago, but a streamed voice counts as playing until its decoder has let it go, in real time:
    // a paced game's frames give it that time, an unpaced test waits for it.
    EXPECT_TRUE(game_test::RunUntilWithin(
        h, [] { return !Audio_IsPlaying(res::snd_tension) && !Audio_IsPlaying(res::snd_tension_slow); },
        std::chrono::seconds(60)));
    h.OnGameThread([&] { Instance_Destroy(zombie); });
    ConsoleMark toCalm(h);
    h.Step();
    h.OnGameThread([&] { EXPECT_GE(OnlyTrackOf(kCalm), 0); });
    EXPECT_EQ(Count(toCalm.Since(), "stop_music_all: snd2\n"), 1u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(MusicObjectsTest, TheEncounterScreenRestartsItsMusicAfterAMissionAndKeepsItOtherwise) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // Entered with the flag set (the start-up sets it): a fresh encounter track, the flag cleared.
    ASSERT_TRUE(h.GotoRoom(res::r_encounters));
    int track = -1, voice = -1;
    h.OnGameThread([&] {
      track = OnlyTrackOf(kEncounter);
      ASSERT_GE(track, 0);
      voice = Voices(track)[0]->voiceId;
    });
    EXPECT_EQ(h.Global(var::change_encounters_music)->real, 0);

    // Entered again without the flag while the track plays: kept (the game-over room sounds nothing).
    ASSERT_TRUE(h.GotoRoom(res::rm_gameover));
    ASSERT_TRUE(h.GotoRoom(res::r_encounters));
    h.OnGameThread([&] {
      ASSERT_EQ(OnlyTrackOf(kEncounter), track);
      EXPECT_EQ(Voices(track)[0]->voiceId, voice);
    });

    // Back from a mission: restarted even though a track plays, as a new voice whichever track
    // the choice falls on (the one just stopped included), several times over.
    for (int visit = 0; visit < 6; ++visit) {
      SCOPED_TRACE(visit);
      h.SetGlobal(var::change_encounters_music, 1);
      ASSERT_TRUE(h.GotoRoom(res::rm_gameover));
      ConsoleMark mark(h);
      ASSERT_TRUE(h.GotoRoom(res::r_encounters));
      h.Step(2);  // the stopped voices have ended by now
      h.OnGameThread([&] {
        const int now = OnlyTrackOf(kEncounter);
        ASSERT_GE(now, 0);
        ASSERT_EQ(Voices(now).size(), 1u);
        EXPECT_NE(Voices(now)[0]->voiceId, voice);
        voice = Voices(now)[0]->voiceId;
      });
      EXPECT_EQ(Count(mark.Since(), "stop_audio_all: au9\n"), 1u);
      EXPECT_EQ(h.Global(var::change_encounters_music)->real, 0);
    }

    // Here, and in the transition and ending rooms, the step never touches the music.
    for (const int room : {res::r_encounters, res::r_transition, res::r_ending}) {
      SCOPED_TRACE(room);
      ASSERT_TRUE(h.GotoRoom(room));
      if (h.Instances(res::obj_bg_music).empty()) h.Create(res::obj_bg_music, 0, 0);
      h.OnGameThread([] { Audio_StopAll(true); });
      CInstance* zombie = h.Create(res::abs_zombie, 100, 100);
      h.Step(3);
      h.OnGameThread([&] {
        EXPECT_TRUE(PlayingSounds().empty());
        Instance_Destroy(zombie);
      });
      h.Step(3);
      // Nothing but what the zombie's death itself plays.
      h.OnGameThread([&] {
        std::set<int> playing = PlayingSounds();
        for (int effect : kDeathSounds) playing.erase(effect);
        EXPECT_TRUE(playing.empty());
      });
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(MusicObjectsTest, TheSoundButtonMutesAndRestoresTheMasterGain) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // Away from the start-up room, where a press leaves for the menu.
    ASSERT_TRUE(h.GotoRoom(res::r_ending));
    h.OnGameThread([] { Audio_SetMasterGain(0, 0.3f); });
    // The button goes where the pointer lands in the room.
    h.MouseMove(200, 200);
    h.Step();
    const auto [x, y] = game_test::Mouse(h);
    h.MouseMove(900, 600);
    h.Step();
    CInstance* button = h.Create(res::obj_snd_btn, x, y);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->persistent);
    const auto frame = [&] {
      double f = -1;
      h.OnGameThread([&] { f = button->image_index; });
      return f;
    };
    h.Step(3);
    EXPECT_EQ(frame(), 0);  // not animated
    // The pointer over it shows frame 1; the first press mutes, the second restores full gain.
    h.MouseMove(200, 200);
    h.Step();
    EXPECT_EQ(frame(), 1);
    h.OnGameThread([] { EXPECT_FLOAT_EQ(Audio_GetMasterGain(0), 0.3f); });
    const struct {
      double frame, gain;
    } presses[] = {{0, 0}, {1, 1}, {0, 0}, {1, 1}};
    for (const auto& p : presses) {
      h.Click(200, 200);
      h.Step();
      EXPECT_EQ(frame(), p.frame);
      h.OnGameThread([&] { EXPECT_EQ(Audio_GetMasterGain(0), p.gain); });
    }
    // Moving away shows frame 0 and leaves the gain.
    h.MouseMove(900, 600);
    h.Step();
    EXPECT_EQ(frame(), 0);
    h.OnGameThread([] { EXPECT_EQ(Audio_GetMasterGain(0), 1); });
    // It stays through a room change, with its frame.
    ASSERT_TRUE(h.GotoRoom(res::r_transition));
    const auto kept = h.Instances(res::obj_snd_btn);
    ASSERT_EQ(kept.size(), 1u);
    h.OnGameThread([&] { EXPECT_EQ(kept[0]->image_index, 0); });
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(MusicObjectsTest, TheMusicObjectCrossfadesBetweenCalmAndFightAndStartsNoSecondFadeWhileOneRuns) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // 30 steps a second (33 ms), no music of its own once its card is gone.
    h.SetGlobal(var::transition, 8);
    ASSERT_TRUE(h.GotoRoom(res::r_transition));
    h.Call(res::destroy_objects, {res::obj_transition_screen});
    h.OnGameThread([] { Audio_StopAll(true); });
    h.Step();
    h.Call(res::options_value, {0, 0.8});
    CInstance* music = h.Create(res::obj_music, 0, 0);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(h.Var(music, var::switching)->real, 0);
    // No zombie: the calm track fades in over 3 s (90 steps), the fight track's gain out over
    // 5 s (151 steps), and the switch ends in 5 s (150 steps), stopping the fight track.
    h.Step();
    EXPECT_EQ(h.Var(music, var::switching)->real, 1);
    EXPECT_EQ(h.Var(music, var::to_off)->real, res::snd_fight);
    h.OnGameThread([&] {
      EXPECT_EQ(music->GetAlarm(0), 150);
      const auto calm = Voices(res::snd_ambient);
      ASSERT_EQ(calm.size(), 1u);
      EXPECT_TRUE(calm[0]->loop);
      EXPECT_EQ(calm[0]->gainFramesLeft, 90);
      EXPECT_FLOAT_EQ(calm[0]->gain + calm[0]->gainStep * 90, 0.8f);
      EXPECT_EQ(Audio_FindSound(res::snd_fight)->gainFramesLeft, 151);
    });
    // Zombies come and go during the switch: nothing new starts until it has ended.
    CInstance* zombie = h.Create(res::obj_zombie, 100, 100);
    h.Step(10);
    h.OnGameThread([&] { Instance_Destroy(zombie); });
    h.Step(10);
    h.Create(res::obj_zombie, 100, 100);
    h.Step(10);
    h.OnGameThread([&] { EXPECT_TRUE(Voices(res::snd_fight).empty()); });
    EXPECT_EQ(h.Var(music, var::to_off)->real, res::snd_fight);
    // The step the switch ends in starts the next one: the fight track in, the calm one out.
    ASSERT_TRUE(h.RunUntil([&] { return h.Var(music, var::to_off)->real == res::snd_ambient; }, 150));
    EXPECT_EQ(h.Var(music, var::switching)->real, 1);
    h.OnGameThread([&] {
      EXPECT_EQ(music->GetAlarm(0), 150);
      EXPECT_EQ(Voices(res::snd_fight).size(), 1u);
      EXPECT_EQ(Voices(res::snd_ambient).size(), 1u);
      EXPECT_EQ(Audio_FindSound(res::snd_ambient)->gainFramesLeft, 151);
    });
    // Five seconds on the calm track is stopped and the fight track plays on.
    ASSERT_TRUE(h.RunUntil([&] { return h.Var(music, var::switching)->real == 0; }, 151));
    h.Step();
    h.OnGameThread([&] {
      EXPECT_TRUE(Voices(res::snd_ambient).empty());
      EXPECT_EQ(Voices(res::snd_fight).size(), 1u);
    });
    EXPECT_EQ(h.Var(music, var::switching)->real, 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace sound_test
