// The built-in variables that do not depend on the instance reading them: the running script's
// arguments, value constants, the current room with its backgrounds and views, input, the game
// state counters and captions, the clock, the event being performed, the error state and the
// run-time folders.
#pragma once

// Registers them after the instance variables, in the order that fixes their ids, and ends with
// the platform layer's read-only operating-system variables.
void Variable_RegisterArguments();

// Keeps the folder of the game data file (up to and including its last separator) as
// working_directory, once per process; a folder found is announced on the runner's console.
void Variable_InitWorkingDirectory();

// Test hook: the working folder forgotten.
void GlobalVariables_Reset();
