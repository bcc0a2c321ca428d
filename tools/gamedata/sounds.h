// The game's sounds, made from nothing but their names. Effects are short 16-bit mono WAV images
// at 22050 Hz; the music and the long ambiences are Ogg Vorbis loops of whole cycles, eight
// seconds long and without fades, so that a looping voice joins the end to the start without a
// click. The same name always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datapack {
class GameDataWriter;
}

namespace gamedata {

struct Manifest;

inline constexpr int kSoundRate = 22050;
inline constexpr int kLoopSeconds = 8;
// SOND flags: an uncompressed sound, and Ogg Vorbis decoded from memory while it plays.
inline constexpr int32_t kSoundFlagsWav = 0;
inline constexpr int32_t kSoundFlagsOgg = 102;

// How a name sounds: "*_fire" a noise burst, "*_reload" clicks, "*explode*" low noise, "snd_zomb*"
// a growl, "snd_voice_*" and "snd_npc_*" a chirp, the looped tracks a loop, anything else a tone.
enum class SoundShape { Tone, NoiseBurst, Clicks, LowNoise, Growl, Chirp, Loop };
SoundShape SoundShapeOf(const std::string& name);

// The samples of a sound, mono at kSoundRate; a loop is exactly kLoopSeconds long.
std::vector<int16_t> SynthesiseSound(const std::string& name);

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
SoundAsset MakeSoundAsset(const std::string& name);

// Where encoded loops are kept between runs (empty: nowhere). A loop is looked up by its name and a
// digest of its samples and of the encoder's version, so a run whose loops did not change skips
// the encoder and gives the same bytes; a kept file that is not a whole Ogg stream is made again.
void SetSoundCacheFolder(const std::string& folder);
// The asset as MakeSoundAsset makes it, through the cache folder when one is set.
SoundAsset MakeSoundAssetCached(const std::string& name);

// SOND and AUDO: every sound by index (empty slots stay empty), each with its own audio file at
// the sound's index; no audio groups. The sounds are made on a few threads.
void WriteSoundChunks(datapack::GameDataWriter& out, const Manifest& m);

}  // namespace gamedata
