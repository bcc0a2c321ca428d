// Effects synthesised from a short description: layers of noise or an oscillator, each with an
// envelope, a glide, filters (low-, high- and band-pass, vowel formants, swept), vibrato, tremolo,
// a chopping pulse, roughness and drive; the sum gets an echo and is scaled to its peak. A looped
// effect is made a little longer than its loop and the overhang crossfaded over its start, so
// the last sample leads into the first.
//
//   effect snd_pistol_fire
//     length 0.5
//     echo 0.09 0.3
//     layer noise gain 1 attack 0.0005 decay 0.02 highpass 1800
//     layer sine gain 0.8 freq 180 to 55 glide 0.06 decay 0.05
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gamedata/sound_text.h"

namespace gamedata {

enum class EffectSource { Noise, Sine, Saw, Square, Triangle };

struct EffectLayer {
  EffectSource source = EffectSource::Noise;
  double gain = 1, at = 0;                         // level, start in seconds
  double attack = 0.002, hold = 0, decay = 0.1;    // linear rise, hold, exponential fall (time constant)
  double freq = 440, freqTo = 0, glide = 0.1;      // Hz; 0: no glide; seconds to reach freqTo
  double lowpass = 0, highpass = 0;                // cut-offs in Hz, 0: none
  double band = 0, bandTo = 0, bandQ = 2;          // a band-pass, swept over the glide
  double formant[3] = {0, 0, 0}, formantTo[3] = {0, 0, 0};  // vowel formants, swept over the glide
  double vibratoRate = 0, vibratoDepth = 0;        // Hz, semitones
  double tremoloRate = 0, tremoloDepth = 0;        // Hz, 0-1
  double pulseRate = 0, pulseDepth = 0;            // a chop: Hz, 0-1
  double rough = 0;                                // random pitch wander, 0-1
  double drive = 0;                                // saturation
  int repeat = 1;                                  // copies of the layer ...
  double every = 0, step = 0;                      // ... this far apart, each this many semitones up
};

struct EffectDescription {
  std::string name;
  Where where;
  double length = 0.5;  // seconds
  double loop = 0;      // seconds of a looped effect (its length), 0: a one-shot
  double peak = 0.8;
  double echoDelay = 0, echoFeedback = 0;
  std::vector<EffectLayer> layers;
};

inline constexpr double kMaxEffectSeconds = 15;
inline constexpr size_t kMaxEffectLayers = 32;
inline constexpr size_t kMaxEffectCopies = 256;  // layers counted with their repeats

// The description of an "effect" block; refuses (ManifestError) an unknown key or a number out of
// its range.
EffectDescription ReadEffect(const SoundBlock& block);

// The effect's samples, mono at rate; the same description always gives the same samples.
std::vector<int16_t> SynthesiseEffect(const EffectDescription& effect, int rate);

}  // namespace gamedata
