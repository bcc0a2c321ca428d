// The in-game menu that both pauses show and the question windows take away and put back.
#pragma once

class CInstance;

// The menu's three buttons (play, menu, quit) in a column at x, 40 pixels apart around y.
void PauseMenu_Create(CInstance* self, CInstance* other, double x, double y);
// The same at the room's places: on the world map at x around the room's middle row, on a
// tactical map under the pause title.
void PauseMenu_CreateHere(CInstance* self, CInstance* other, double x);
