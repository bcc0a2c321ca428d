// The one way the game freezes a mission behind a full-screen overlay (the pause screen, the
// encounter window, the popup windows): every instance is deactivated but the custom cursor and
// the debug object, and the freeze remembers exactly which instances it put to sleep, so that
// ending it wakes those and no others (an instance another freeze holds stays asleep).
#pragma once

#include "game/foundation/game_support.h"

// Deactivates every instance (but the caller when notMe is set) through instance_deactivate_all_ext
// with the tag, lets obj_cursor_display and obj_debug run on, and gives the ids of the instances
// it deactivated as an array for the overlay to keep.
GameValue ScreenFreeze_Begin(CInstance* self, CInstance* other, bool notMe, const char* tag);
// Activates again the instances of a freeze that are still deactivated; destroyed ones are skipped.
void ScreenFreeze_End(CInstance* self, CInstance* other, const GameValue& frozen);
