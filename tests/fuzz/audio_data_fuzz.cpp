// libFuzzer target: any bytes as the SOND, AGRP and AUDO chunks of a game (the audio engine's
// readers, offsets counted from the bytes' start), then as an audio group's file bound to the
// sounds just read, then as an Ogg file decoded from memory. Nothing may crash or read outside
// the bytes. With FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus made with datapack and ends.
#include <cstdint>
#include <vector>

#include "engine/audio/audio_data.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/ogg_memory.h"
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
  return {out.Build(), datapack::BuildAudioGroupFile({{true, {1, 2, 3}}, {false, {}}})};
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
  return 0;
}
