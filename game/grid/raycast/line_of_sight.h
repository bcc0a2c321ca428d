// The sight test that the viewable scripts make, for game code that asks it many times a step.
#pragma once

#include "game/foundation/game_support.h"

namespace grid {

// Whether a value can name a live instance by its id (a whole real in the ids' range), and the
// live instance it names; null for anything else (an object, self, noone, an instance gone or
// deactivated), which the built-ins then answer.
bool NamesLiveById(const Value& v);
const CInstance* LiveById(const GameValue& v);

// zombie_check_viewable_manual(viewer, target, range, bubble) without the script call: the
// distance from the viewer to the target when the viewer sees it within range, -1 otherwise (also
// when either is gone, and then nothing is said); with the bubble flag the viewer says why not.
double SightDistance(CInstance* self, CInstance* other, const GameValue& viewer, const GameValue& target,
                     const GameValue& range, const GameValue& bubble);
// The same for a viewer and a target known to be live instances (those the two ids name).
double SightDistanceBetween(CInstance* self, CInstance* other, const CInstance* v, const CInstance* t,
                            const GameValue& viewer, const GameValue& range, const GameValue& bubble);

}  // namespace grid
