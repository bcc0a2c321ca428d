// The game manifest reader on arbitrary text: a refusal is a ManifestError, never a crash; an
// accepted manifest is written out as an image and sources. The input is cut at its NUL bytes into
// game.yaml, one subsystem's file, the map legend and one map grid, so that the grids and their
// legend are read too. With FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus (a room laid out by
// a map among them) and ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/fuzz_setup.h"
#include "tools/gamedata/emit.h"
#include "tools/gamedata/manifest.h"

namespace {

const char* const kFiles[] = {"game.yaml", "a.yaml", "maps/legend.yaml", "maps/m.txt"};

std::vector<uint8_t> Joined(const std::vector<std::string>& parts) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) bytes.push_back(0);
    bytes.insert(bytes.end(), parts[i].begin(), parts[i].end());
  }
  return bytes;
}

std::vector<std::vector<uint8_t>> Seeds() {
  const std::string objects =
      "objects:\n  obj_wall: {}\n  obj_door: {}\n  obj_soldier_spawn: {}\n  obj_zombie_spawn: {}\n  obj_ammo_crate: {}\n"
      "  obj_c: {}\n";
  const std::string legend =
      "'#': {object: obj_wall, merge: true}\n'D': {object: obj_door, turn: true}\n"
      "'S': {object: obj_soldier_spawn, start: true}\n'Z': {object: obj_zombie_spawn, entry: true}\n"
      "'a': {object: obj_ammo_crate}\n'+': {block: true}\n'.': {floor: true}\n";
  return {
      Joined({"rooms: 1\n",
              objects + "rooms:\n  r_a: {map: maps/m.txt, expect: {obj_wall: 1}, instances: [[obj_c, 1, 1], map]}\n", legend,
              "Z...\n.##.\n.S.a\n"}),
      Joined({"rooms: 1\n", objects + "rooms:\n  r_a: {size: [440, 220], map: maps/m.txt}\n", legend,
              "Z.....S\n##D####\n+....a.\n"}),
  };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Setup("manifest", Seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<std::string, std::string>> files;
  size_t from = 0;
  for (size_t i = 0; i < std::size(kFiles); ++i) {
    const size_t cut = i + 1 < std::size(kFiles) ? text.find('\0', from) : std::string::npos;
    files.emplace_back(kFiles[i], from <= text.size() ? text.substr(from, cut == std::string::npos ? std::string::npos : cut - from) : "");
    if (cut == std::string::npos) {
      from = text.size() + 1;
    } else {
      from = cut + 1;
    }
  }
  try {
    const gamedata::Manifest m = gamedata::LoadManifestTexts(files);
    gamedata::BuildImage(m);
    gamedata::GenerateSources(m);
  } catch (const gamedata::ManifestError&) {
  }
  return 0;
}
