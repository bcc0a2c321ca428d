// The game manifest reader on arbitrary text: a refusal is a ManifestError, never a crash; an
// accepted manifest is written out as an image and sources.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/gamedata/emit.h"
#include "tools/gamedata/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The first line feeds game.yaml, the rest one subsystem's file.
  const size_t cut = text.find('\n');
  const std::string game = cut == std::string::npos ? text : text.substr(0, cut);
  const std::string rest = cut == std::string::npos ? "" : text.substr(cut + 1);
  try {
    const gamedata::Manifest m = gamedata::LoadManifestTexts({{"game.yaml", game}, {"a.yaml", rest}});
    gamedata::BuildImage(m);
    gamedata::GenerateSources(m);
  } catch (const gamedata::ManifestError&) {
  }
  return 0;
}
