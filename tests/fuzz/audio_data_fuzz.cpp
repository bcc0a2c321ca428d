// libFuzzer target: any bytes as the SOND, AGRP and AUDO chunks of a game (the audio engine's
// readers, offsets counted from the bytes' start), then as an audio group's file bound to the
// sounds just read, then as an Ogg file decoded from memory; then as SOND and AUDO for the legacy
// sound system (its sounds' bytes checked as WAV images), and as a multimedia command string.
// Nothing may crash or read outside the bytes. With FUZZ_WRITE_SEEDS=<folder> it writes a seed
// corpus made with datapack and ends.
#include <cstdint>
#include <vector>

#include "engine/audio/audio_data.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/legacy_sound.h"
#include "engine/audio/ogg_memory.h"
#include "engine/host/music/mci.h"
#include "engine/world/game_options.h"
#include "tests/fuzz/fuzz_setup.h"
#include "tools/datapack/datapack.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  datapack::GameDataWriter out;
  datapack::Sound a;
  a.name = "a";
  a.fileName = "a.ogg";
  a.flags = 102;
  datapack::Sound b = a;
  b.name = "b";
  b.group = 1;
  b.audioIndex = 1;
  datapack::WriteSounds(out, {a, b});
  datapack::WriteAudioGroups(out, {"g0", "g1"});
  datapack::WriteAudio(out, {{true, {'O', 'g', 'g', 'S', 0}}, {true, {'R', 'I', 'F', 'F'}}});
  datapack::GameDataWriter legacy;
  datapack::LegacySound shot;
  shot.name = "shot";
  shot.fileName = "shot.wav";
  datapack::LegacySound theme = shot;
  theme.kind = 1;
  theme.extension = ".mp3";
  theme.audioIndex = 1;
  datapack::WriteLegacySounds(legacy, {shot, theme});
  datapack::WriteAudio(legacy, {{true, {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}}});
  const std::string command = "status cdaudio position";
  return {out.Build(), datapack::BuildAudioGroupFile({{true, {1, 2, 3}}, {false, {}}}), legacy.Build(),
          std::vector<uint8_t>(command.begin(), command.end())};
}

ChunkView Whole(const char* tag, uint8_t* data, size_t size) {
  ChunkView view;
  for (int i = 0; i < 4; ++i) view.tag[i] = tag[i];
  view.image = DataImage(data, size);
  view.bodyOffset = size >= 8 ? 8 : 0;
  view.length = uint32_t(size - view.bodyOffset);
  return view;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Setup("audio", Seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  Options().flags[kOptionNewAudioEngine] = true;
  Audio_Reset();
  AudioGroup_DestroyAll();
  Audio_Load(Whole("SOND", bytes.data(), bytes.size()));
  AudioGroup_Load(Whole("AGRP", bytes.data(), bytes.size()));
  Audio_LoadAudioChunk(Whole("AUDO", bytes.data(), bytes.size()));
  if (size >= 16) Audio_WAVs(bytes.data(), bytes.size(), 16, size - 16, 1);
  AudioSound sound;
  sound.compressedData = bytes.data();
  sound.compressedSize = uint32_t(bytes.size());
  DecompressOgg(&sound);
  AudioGroup_DestroyAll();
  Audio_Reset();

  Options().flags[kOptionNewAudioEngine] = false;
  if (Sound_Init(Whole("SOND", bytes.data(), bytes.size())) && Wave_Init(Whole("AUDO", bytes.data(), bytes.size()))) {
    for (int i = 0; i < Sound_Count(); ++i)
      if (const CSound* s = Sound_Data(i); s && s->waveData) Audio_WaveImageFits(s->waveData, s->waveSize);
  }
  Sound_ClearAll();
  // Commands only: no music file is ever opened here (no OpenAL context), and the drive, if
  // any, answers as it would to the game.
  const std::string command(bytes.begin(), bytes.end());
  char answer[256];
  Mci_SendString(command.c_str(), answer, sizeof answer);
  return 0;
}
