// Secure map files: a map saved as the base64 of its JSON text behind an 80-character header
// bound to the machine, so that only the machine that wrote a file reads it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kSecureMapHeaderLength = 80;

// The header for a machine identity: ten groups of 8 lower-case hex digits interleaving the
// SHA-1 of the machine text and of the code text.
std::string SecureMap_MakeHeader(const std::string& deviceId);
// The whole file for a map (a map that is not live is saved as an empty one).
std::string SecureMap_FileBytes(int32_t mapId, const std::string& deviceId);
// The id of a new map read from a file's bytes, or -1 when the header is not this machine's or
// the text does not decode.
int32_t SecureMap_Read(const uint8_t* bytes, size_t size, const std::string& deviceId);

// ds_map_secure_save (map id, name): 0, or -1 when the file could not be written.
// ds_map_secure_load (name): the id of a new map, or -1.
void SecureMap_AddFunctions();
