// The game's sounds, made from their sources in game/art: effects synthesised from a description
// (sound_synth.h), voices spoken by espeak-ng (voices.h), music played from a score by FluidSynth
// (music.h). Effects, voices and the one-shot stings are 16-bit mono WAV images at 22050 Hz; the
// music loops, snd_ending and the helicopter's rotor are Ogg Vorbis loops that join their end to
// their start without a click. The same sources always give the same bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/gamedata/music.h"
#include "tools/gamedata/sound_synth.h"
#include "tools/gamedata/voices.h"

namespace datapack {
class GameDataWriter;
}

namespace gamedata {

struct Manifest;

inline constexpr int kSoundRate = 22050;
// SOND flags: an uncompressed sound, and Ogg Vorbis decoded from memory while it plays.
inline constexpr int32_t kSoundFlagsWav = 0;
inline constexpr int32_t kSoundFlagsOgg = 102;

// Whether a sound is an Ogg loop: the game's data fixes which (the music tracks, snd_ending and
// snd_heli); every other sound is a WAV one-shot, and its source must agree.
bool IsOggSound(const std::string& name);

// Every sound's source, by name.
struct SoundBook {
  std::map<std::string, EffectDescription> effects;
  std::map<std::string, VoiceDescription> voices;
  std::map<std::string, Score> scores;
  std::map<std::string, std::string> sources;  // each sound's block as read: what its sound is made from
};
// The sources of the manifest's sound texts (art/sounds/*, art/music/*); refuses (ManifestError) a
// sound described twice, a description of a sound the manifest does not declare, a declared sound
// without one, and a loop where the data wants a one-shot or the other way round.
SoundBook ReadSoundBook(const Manifest& m);

// The samples of a sound, mono at kSoundRate; throws std::out_of_range for a name without a source.
std::vector<int16_t> SynthesiseSound(const SoundBook& book, const std::string& name);

// A RIFF WAVE image of 16-bit mono samples.
std::vector<uint8_t> WavImage(const std::vector<int16_t>& samples, int rate);
// An Ogg Vorbis stream of mono samples (the stream's serial number given, so that the bytes
// depend on nothing else); throws std::runtime_error when the encoder refuses.
std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& samples, int rate, int serial);

// A sound as the image stores it: its SOND flags, the extension and the audio file's bytes.
struct SoundAsset {
  int32_t flags = kSoundFlagsWav;
  std::string extension;
  std::vector<uint8_t> bytes;
};
SoundAsset MakeSoundAsset(const SoundBook& book, const std::string& name);

// Where encoded loops are kept between runs (empty: nowhere). A loop is looked up by its name and a
// digest of its samples and of the encoder's version, so a run whose loops did not change skips
// the encoder and gives the same bytes; a kept file that is not a whole Ogg stream is made again.
void SetSoundCacheFolder(const std::string& folder);
// The asset as MakeSoundAsset makes it, through the cache folder when one is set; a sound made
// before in this process from the same source is taken as it was made.
SoundAsset MakeSoundAssetCached(const SoundBook& book, const std::string& name);

// SOND and AUDO: every sound by index (empty slots stay empty), each with its own audio file at
// the sound's index; no audio groups. The sounds are made on a few threads.
void WriteSoundChunks(datapack::GameDataWriter& out, const Manifest& m);

}  // namespace gamedata
