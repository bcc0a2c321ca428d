// The sounds', paths', shaders' and fonts' part of the generated index header and of the
// start-up index check.
#pragma once

#include <string>

namespace gamedata {

struct Manifest;

// "inline constexpr int snd_x = 3;" lines, one per declared sound, path, shader and font.
std::string MediaIndexDeclarations(const Manifest& m);
// The includes the check needs, its tables (inside an anonymous namespace, after the Expected
// type and Same), and its statements (inside Game_CheckIndices, with `why` to fill).
std::string MediaCheckIncludes();
std::string MediaCheckTables(const Manifest& m);
std::string MediaCheckStatements();

}  // namespace gamedata
