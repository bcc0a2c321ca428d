// Spoken lines: espeak-ng says the line's words in a chosen voice, pitch and pace, then the voice
// is filtered as the squad's radio (narrow band, driven, static and a squelch at both ends) or as
// a civilian's cry (shaking, raw, with a little room), or left plain.
//
//   voice snd_voice_yessir
//     say "yes sir"
//     speaker en-us+m3
//     pitch 38
//     speed 180
//     filter radio
//
// espeak-ng keeps state from one line to the next and seeds its noise from the C library's
// generator, so each line is spoken by a fresh child process that starts from the same state:
// the same description always gives the same samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gamedata/sound_text.h"

namespace gamedata {

enum class VoiceFilter { Plain, Radio, Cry };

struct VoiceDescription {
  std::string name;
  Where where;
  std::string words;             // letters, digits, spaces and . , ! ? ' -
  std::string speaker = "en";    // an espeak-ng voice name, with an optional "+variant"
  int pitch = 50, range = 50;    // espeak-ng's 0-99 scales
  int speed = 175;               // words a minute
  VoiceFilter filter = VoiceFilter::Plain;
  double noise = 0.04;           // the radio's static, against the voice's peak
};

// The description of a "voice" block; refuses (ManifestError) an unknown key, words outside the
// plain set or a number out of range.
VoiceDescription ReadVoice(const SoundBlock& block);

// The spoken, filtered line, mono at the speech engine's rate (22050 Hz, which rate must be);
// throws std::runtime_error when espeak-ng cannot speak it.
std::vector<int16_t> SpeakVoice(const VoiceDescription& voice, int rate);

}  // namespace gamedata
