// Writes into the open secure store through its typed writers: a value of the other kind is
// silently not written, and the reader then takes its default.
#pragma once

#include <string>

#include "game/foundation/game_support.h"

inline void StoreReal(CInstance* self, CInstance* other, const std::string& section, const std::string& key,
                      const GameValue& value) {
  CallScript(self, other, res::ini_write_real_secure, {section.c_str(), key.c_str(), value});
}

inline void StoreText(CInstance* self, CInstance* other, const std::string& section, const std::string& key,
                      const GameValue& value) {
  CallScript(self, other, res::ini_write_string_secure, {section.c_str(), key.c_str(), value});
}
