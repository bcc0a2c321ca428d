// The player's save slot seen from other code: the campaign's working files that it stores and
// restores, by name without ".ini", in the order the slot handles them.
#pragma once

#include <vector>

#include "game/foundation/game_support.h"

std::vector<GameValue> SaveSlot_CampaignFiles();
