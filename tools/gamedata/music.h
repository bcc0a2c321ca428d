// Music composed as text scores and played by FluidSynth through a General MIDI sound font. A
// score gives a tempo, the beats of a bar and one chord per bar (or several, sharing the bar);
// parts then play over the chords: a pad holds each chord, a pattern steps through the chord's
// tones (arpeggios, bass lines), a melody plays its own notes, a drum line its hits.
//
//   score snd_tension
//     tempo 84
//     beats 4
//     loop
//     chords Am Am F E
//     part strings program 48 velocity 70 octave 4 pad
//     part bass program 33 velocity 96 octave 2 root pattern 8 "0 . . 0 2 . 0 ."
//     part lead program 73 velocity 80 melody "E5:2 C5:1 D5:1 | E5:4 | r:4 | B4:4"
//     drum 42 velocity 60 steps 8 hits "x.x.x.x."
//
// A loop lasts its whole bars exactly: what rings past its end (the last notes, the reverb) is
// added back over its start, as it would sound when the loop plays again, so the loop joins
// without a click. A one-shot (no "loop") rings out for its tail and fades at the very end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gamedata/sound_text.h"

namespace gamedata {

struct ScoreChord {
  double beat = 0, beats = 0;  // where it starts and how long it lasts
  int root = 0;                // pitch class, 0 = C
  std::vector<int> tones;      // semitones above the root, from 0
};

struct ScoreNote {
  double beat = 0, beats = 0;
  int key = 60, velocity = 100;
};

struct ScorePart {
  int channel = 0, program = 0, reverb = 40;
  std::vector<ScoreNote> notes;
};

struct Score {
  std::string name;
  Where where;
  double tempo = 100;  // beats a minute
  int beats = 4;       // a bar
  int bars = 0;
  bool loop = false;
  double tail = 2;     // seconds a one-shot rings out
  std::vector<ScoreChord> chords;
  std::vector<ScorePart> parts;  // drums on channel 9
};

inline constexpr int kMaxScoreBars = 64;
inline constexpr double kMaxScoreSeconds = 60;
inline constexpr size_t kMaxScoreNotes = 8192;

// The score of a "score" block, every part's notes laid out; refuses (ManifestError) an unknown
// key, a chord or note it cannot read, a part past the score's end or a score over its caps.
Score ReadScore(const SoundBlock& block);

// The samples of the score's bars (a loop), or of its bars and tail (a one-shot).
size_t ScoreLength(const Score& score, int rate);
// The score played through the sound font, mono at rate; throws std::runtime_error when the
// synthesiser or the sound font cannot be loaded.
std::vector<int16_t> RenderScore(const Score& score, int rate);

}  // namespace gamedata
