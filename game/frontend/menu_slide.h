// What the main menu's buttons, its panels, their back buttons and the credit entries share: a
// horizontal slide away from home and back (the offset dx_current, its speed dx_step and the fade
// alpha), the pointer band that lifts the button column, and the calls that send the whole column
// away and bring it back.
#pragma once

#include "game/foundation/game_support.h"

// Panels and credit entries arriving brake inside this distance of home.
constexpr double kMenuPanelBrake = 74;

// A panel or entry that arrives from the right: fully away (dx_current = dx_max, a third of the
// room's width), transparent, in state 2, with a first step of 100.
void MenuSlide_Arrive(CInstance* self);
// One step away from home: dx_current grows by dx_step within dx_min..dx_max, alpha follows the
// offset, and dx_step grows by half, up to 30.
void MenuSlide_Away(CInstance* self);
// One step toward home: dx_current shrinks by dx_step within dx_min..dx_max, alpha follows; the
// speed is 30 until the offset is below brake, then falls by 1.5 per step, which always lands
// exactly home.
void MenuSlide_Home(CInstance* self, double brake);
// Whether the offset is 0, as the scripts compare it.
bool MenuSlide_AtHome(CInstance* self);
// logical_pos: where mouse_y lies in my_min..my_max (0 to 1); dy_current = dy_max x logical_pos.
void MenuSlide_PointerBand(CInstance* self);
// A panel over the menu, entering from the right: arriving, it brakes over its last 74 pixels and
// always lands exactly home; leaving (state 1), it accelerates to the right and ends itself once
// invisible.
void MenuSlide_PanelStep(CInstance* self, CInstance* other);
// A panel's back button: the pointer band (never moving it vertically), then always the outward
// slide, which keeps it in place while dx_step is 0.
void MenuSlide_BackButtonStep(CInstance* self);

// Every obj_menu_button (the back buttons too) starts sliding away.
void MenuButtons_SendAway(CInstance* self, CInstance* other);
// Every obj_menu_button slides back and takes presses again.
void MenuButtons_BringBack(CInstance* self, CInstance* other);
// A back button's press: its click sound (the parent's action), every instance of the panel
// object turning to leave, and the column coming back.
void MenuButtons_ClosePanel(CInstance* self, CInstance* other, int panel);
