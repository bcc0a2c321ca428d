// The one pseudo-random generator of the process (WELL512a, seeded through a small linear
// congruential filler). Every random draw of the runtime shares it, so draws interleave in call
// order and a fixed seed replays the same numbers on every run and machine.
#pragma once

#include <cstdint>

// Stores the seed, refills the state from it and restarts at index 0; returns the seed.
int32_t Random_SetSeed(int32_t seed);
// The seed last given to Random_SetSeed (0 until a game reseeds).
int32_t Random_GetSeed();
// Selects the old (true) or current (false) tempering mask; the state is not touched.
void Random_UseOldVersion(bool old);
// Advances the generator by one step and returns the new 32-bit output.
uint32_t Random_Next();
// One draw scaled into [0, x): exactly next / 2^32 when x is 1.
double Random_Real(double x);
// One draw modulo |n|: from 0 to |n| - 1, never negative. n = 0 gives 0 without drawing.
int32_t Random_Int(int32_t n);

// Test hook: the generator as at program start (seed 0, current mask).
void Random_Reset();
