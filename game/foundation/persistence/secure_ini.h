// The secure ini store seen from other code: one store is open at a time, so code that may run
// while another store is open (a zombie's death saving the achievements in the middle of a map's
// save) sets the open store aside for its own open and close and puts it back afterwards.
#pragma once

#include "game/foundation/game_support.h"

class SecureStoreAside {
 public:
  // Takes the open store's file, map and state and leaves the store closed, so the next open
  // neither frees the outer map nor writes into it.
  SecureStoreAside();
  // Puts the outer store back as it was (its map untouched by the nested open and close).
  ~SecureStoreAside();
  SecureStoreAside(const SecureStoreAside&) = delete;
  SecureStoreAside& operator=(const SecureStoreAside&) = delete;

 private:
  GameValue name_, map_, state_;
};
