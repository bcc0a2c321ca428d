// gamedata DATA_FOLDER OUT_FOLDER: reads the game's manifest and writes game.win and the
// generated sources into OUT_FOLDER (a file is rewritten only when it changed).
#include <cstdio>
#include <filesystem>

#include "tools/datapack/datapack.h"
#include "tools/gamedata/emit.h"
#include "tools/gamedata/manifest.h"
#include "tools/gamedata/sounds.h"

int main(int argc, char** argv) {
  // Exit status is 2 for a wrong argument count, 1 for any failure after that, and 0 on success.
  if (argc != 3) {
    std::fprintf(stderr, "usage: gamedata DATA_FOLDER OUT_FOLDER\n");
    return 2;
  }
  const std::filesystem::path out = argv[2];
  try {
    const gamedata::Manifest manifest = gamedata::LoadManifest(argv[1]);
    // The empty-slot report goes to standard output before anything is written.
    std::fputs(gamedata::EmptySlots(manifest).c_str(), stdout);
    std::filesystem::create_directories(out);
    // Set before BuildImage, inside OUT_FOLDER, which has just been created.
    gamedata::SetSoundCacheFolder((out / "sound-cache").string());
    const std::vector<uint8_t> image = gamedata::BuildImage(manifest);
    // game.win is written before the sources; the first file that cannot be written stops the run,
    // and files written before it stay updated.
    if (!gamedata::WriteIfChanged((out / "game.win").string(), std::string(image.begin(), image.end()))) {
      std::fprintf(stderr, "gamedata: cannot write %s\n", (out / "game.win").c_str());
      return 1;
    }
    for (const auto& [name, text] : gamedata::GenerateSources(manifest)) {
      if (!gamedata::WriteIfChanged((out / name).string(), text)) {
        std::fprintf(stderr, "gamedata: cannot write %s\n", (out / name).c_str());
        return 1;
      }
    }
  } catch (const gamedata::ManifestError& e) {
    // Manifest errors also name the data folder they came from.
    std::fprintf(stderr, "gamedata: %s: %s\n", argv[1], e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gamedata: %s\n", e.what());
    return 1;
  }
  return 0;
}
