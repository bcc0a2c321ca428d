// The sight test that the viewable scripts make, for game code that asks it many times a step.
#pragma once

#include "game/foundation/game_support.h"

namespace grid {

// zombie_check_viewable_manual(viewer, target, range, bubble) without the script call: the
// distance from the viewer to the target when the viewer sees it within range, -1 otherwise (also
// when either is gone, and then nothing is said); with the bubble flag the viewer says why not.
double SightDistance(CInstance* self, CInstance* other, const GameValue& viewer, const GameValue& target,
                     const GameValue& range, const GameValue& bubble);

}  // namespace grid
