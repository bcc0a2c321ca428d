// The script's keyboard, mouse and legacy joystick functions.
#pragma once

// Adds the keyboard, mouse and joystick built-ins to the built-in table.
void RegisterInputFunctions();

// How long the wait built-ins sleep between two looks at the window's messages.
constexpr int kInputWaitMilliseconds = 50;
