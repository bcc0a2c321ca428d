// The art descriptions' reader and renderer on arbitrary text: the first line is an SVG source,
// the rest a description, against a manifest of one two-frame sprite and a room that places it
// twice (for the parts given per placed instance); a refusal is a
// ManifestError, never a crash, and an accepted description renders every frame or refuses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/gamedata/art_book.h"
#include "tools/gamedata/art_render.h"
#include "tools/gamedata/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const gamedata::Manifest m = gamedata::LoadManifestTexts(
      {{"game.yaml", "name: t\nrooms: 1\n"},
       {"a.yaml",
        "objects:\n  obj_a: {sprite: spr_a}\nsprites:\n  spr_a: {size: [24, 16], frames: 2}\n"
        "rooms:\n  r_a: {index: 0, instances: [[obj_a, 4, 4], {object: obj_a, at: [10, 2], angle: 90, scale: [2, -1]}]}\n"}});
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t cut = text.find('\n');
  const std::string svg = cut == std::string::npos ? text : text.substr(0, cut);
  const std::string yaml = cut == std::string::npos ? "" : text.substr(cut + 1);
  try {
    const auto book = gamedata::LoadArtBookTexts({{"s.svg", svg}, {"a.yaml", yaml}}, m);
    gamedata::ArtFaces faces;
    for (const auto& [name, entry] : book->entries)
      for (int f = 0; f < 2; ++f) gamedata::RenderArtFrame(*book, entry, f, 2, 24, 16, faces);
  } catch (const gamedata::ManifestError&) {
  }
  return 0;
}
