// The table of named constants: the built-in constants of the script vocabulary, the platform's
// and those the game data and extensions declare. Names may repeat; the newest entry wins.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/value.h"

// Appends an entry with a copy of name and a counted copy of value.
void Constant_Add(const char* name, const Value* value);
void Constant_AddReal(const char* name, double value);
// The value of the newest entry whose name equals name ignoring ASCII case; null when none.
const Value* Constant_Find(const char* name);
// Out becomes the index of the first resource of that name (objects, sprites, sounds, audio,
// backgrounds, paths, fonts, timelines, scripts, rooms, shaders, asked in that order), else a
// copy of the newest constant of exactly that name; false with out the real -1 when none.
bool Constant_Resolve(const char* name, Value* out);
// At least one character: a letter or underscore, then letters, digits or underscores.
bool Constant_IsValidName(const char* name);
// Defines a declared constant under its trimmed name; an invalid name is shown in a message box
// and gives false.
bool Constant_Define(const char* name, const char* valueText);
// Defines every declared (name, value text) pair in order; false at the first that fails.
bool Code_Constant_Prepare(const std::vector<std::pair<std::string, std::string>>& declared);
// Adds the built-in constants, then the platform's. While the Steam flag is set the extension
// calling conventions (dll_cdecl, dll_stdcall) are left out.
void Constant_InitBuiltins(bool steamFlag);
// Takes the extension calling conventions back out of the built-in constants, for a Steam flag
// that the game's header switches on after the modules were initialised.
void Constant_DropSteamExcluded();
// Releases every name and value.
void Constant_Free();
int32_t Constant_Count();
// The name and value of entry index in table order; null outside the table.
const char* Constant_GetName(int32_t index);
const Value* Constant_GetValue(int32_t index);
