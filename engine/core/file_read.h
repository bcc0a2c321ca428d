// Whole-file reads: the one place that turns a path into bytes. Only a regular file is read; a
// missing file, a directory, a device, a read error or a file too large for the engine's 32-bit
// sizes is a failure with a reason, never an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest file the engine reads whole: its sizes and offsets are signed 32-bit.
constexpr size_t kFileReadLimit = INT32_MAX;

// True when path names a regular file that can be opened for reading.
bool File_IsReadable(const std::string& path);

// Reads the whole regular file into out. False (out empty) when it cannot be read whole; why,
// when given, then says which ("is a directory", "does not exist", ...).
bool File_ReadWhole(const std::string& path, std::vector<uint8_t>* out, std::string* why = nullptr,
                    size_t limit = kFileReadLimit);

// The same into storage of the caller's choice: allocate(size, context) returns room for size
// bytes (size may be 0) and is called once, after the file has been found to be readable. The
// caller owns what allocate returned, whether or not the read succeeds.
using FileReadAllocate = uint8_t* (*)(size_t size, void* context);
bool File_ReadWholeInto(const std::string& path, FileReadAllocate allocate, void* context, size_t* size,
                        std::string* why = nullptr, size_t limit = kFileReadLimit);
