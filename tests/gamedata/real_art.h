// The game's real manifest with its art descriptions, read once per test program.
#pragma once

#include "tools/gamedata/art_book.h"
#include "tools/gamedata/manifest.h"

namespace real_art {

inline const gamedata::Manifest& Manifest() {
  static const gamedata::Manifest m = [] {
    gamedata::Manifest loaded = gamedata::LoadManifest(HOLDOUT_SOURCE_DIR "/game/data");
    loaded.art = gamedata::LoadArtBook(HOLDOUT_SOURCE_DIR "/game/art", loaded);
    return loaded;
  }();
  return m;
}

}  // namespace real_art
