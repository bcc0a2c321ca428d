// Functions of external shared libraries: loaded by file name, bound by exported name, and called
// with up to 16 arguments that are reals (doubles) or texts (zero-terminated UTF-8), giving a real
// or a text. Libraries in the save area are never loaded: the game writes there.
#pragma once

#include <cstdint>

struct Value;

constexpr int32_t kExternalMaxArguments = 16;
// Above this many arguments a function takes reals only.
constexpr int32_t kExternalMaxMixedArguments = 4;
// Argument and result kinds.
constexpr int32_t kExternalReal = 0;
constexpr int32_t kExternalText = 1;

// Defines a function of a library: the index of the new definition, or -1 (too many arguments,
// texts among more than four, a library that does not load, an export found under neither its
// plain nor its decorated name). The call type is accepted and not consulted.
int32_t Extension_DefineFunction(const char* library, const char* name, int32_t callType, int32_t argumentCount,
                                 const int32_t* argumentKinds, bool resultIsText);
// Calls a defined function with argumentCount values; the result is always written (real 0 for a
// bad index, another argument count, a freed library or calls switched off by "-ext").
void Extension_ExternalCall(int32_t index, int32_t argumentCount, const Value* args, Value* result);
// Unloads the library loaded under exactly this resolved path; its functions then return real 0.
void Extension_ExternalFree(const char* library);
// The number of defined functions.
int32_t Extension_DefinedCount();
// Forgets every definition (at shutdown and in tests); the libraries stay loaded as the system
// keeps them.
void ExternalFunction_FreeAll();
