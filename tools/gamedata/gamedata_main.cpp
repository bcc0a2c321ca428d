// gamedata DATA_FOLDER OUT_FOLDER [ART_FOLDER]: reads the game's manifest (and its drawn art) and
// writes game.win and the generated sources into OUT_FOLDER (a file is rewritten only when it
// changed). gamedata --fills DATA_FOLDER [ART_FOLDER] lists what is still drawn as a labelled fill.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/datapack/datapack.h"
#include "tools/gamedata/art_book.h"
#include "tools/gamedata/emit.h"
#include "tools/gamedata/manifest.h"
#include "tools/gamedata/sounds.h"

int main(int argc, char** argv) {
  const bool fills = argc >= 2 && std::string(argv[1]) == "--fills";
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: gamedata DATA_FOLDER OUT_FOLDER [ART_FOLDER]\n       gamedata --fills DATA_FOLDER [ART_FOLDER]\n");
    return 2;
  }
  const std::filesystem::path out = fills ? "" : argv[2];
  const char* artFolder = argc == 4 ? argv[3] : nullptr;
  try {
    gamedata::Manifest manifest = gamedata::LoadManifest(fills ? argv[2] : argv[1]);
    if (artFolder) manifest.art = gamedata::LoadArtBook(artFolder, manifest);
    if (fills) {
      for (const std::string& name : gamedata::FillOnlyArt(manifest)) std::printf("%s\n", name.c_str());
      return 0;
    }
    std::fputs(gamedata::EmptySlots(manifest).c_str(), stdout);
    std::filesystem::create_directories(out);
    gamedata::SetSoundCacheFolder((out / "sound-cache").string());
    const std::vector<uint8_t> image = gamedata::BuildImage(manifest);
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
    std::fprintf(stderr, "gamedata: %s: %s\n", argv[1], e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gamedata: %s\n", e.what());
    return 1;
  }
  return 0;
}
