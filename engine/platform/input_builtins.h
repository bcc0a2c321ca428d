// The script's keyboard, mouse and legacy joystick functions.
#pragma once

#include <span>

#include "engine/platform/builtin_list.h"

// The keyboard, mouse and joystick built-ins by name (the interaction registrar adds them in its
// order), and the start state of what they keep.
std::span<const NamedBuiltin> Input_Builtins();
void Input_BuiltinsInit();

// How long the wait built-ins sleep between two looks at the window's messages.
constexpr int kInputWaitMilliseconds = 50;
