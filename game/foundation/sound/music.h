// Starting a music track, shared by play_music and the background music's restart.
#pragma once

#include "game/foundation/game_support.h"

// Starts a new looping voice of the track, silent, and fades it to the music volume over fade
// milliseconds (at once for 0); gives the voice id (-1 when none could start).
GameValue StartMusic(CInstance* self, CInstance* other, const GameValue& sound, const GameValue& fade);
