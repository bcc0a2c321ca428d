// The sound sources' reader on arbitrary text: a refusal is a ManifestError, never a crash; an
// accepted effect is synthesised (its caps keep that short) and an accepted score is laid out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/gamedata/manifest.h"
#include "tools/gamedata/music.h"
#include "tools/gamedata/sound_synth.h"
#include "tools/gamedata/sound_text.h"
#include "tools/gamedata/voices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    for (const gamedata::SoundBlock& block : gamedata::ReadSoundBlocks("fuzz.txt", text)) {
      try {
        if (block.kind == "effect") {
          const gamedata::EffectDescription e = gamedata::ReadEffect(block);
          if (e.length <= 1) gamedata::SynthesiseEffect(e, 22050);
        } else if (block.kind == "voice") {
          gamedata::ReadVoice(block);
        } else {
          gamedata::ScoreLength(gamedata::ReadScore(block), 22050);
        }
      } catch (const gamedata::ManifestError&) {
      }
    }
  } catch (const gamedata::ManifestError&) {
  }
  return 0;
}
