// The game's shaders (its GLSL ES pairs) and paths (closed smooth curves through points evenly
// spaced on an ellipse) as image chunks.
#pragma once

#include <array>
#include <vector>

namespace datapack {
class GameDataWriter;
}

namespace gamedata {

struct Manifest;
struct Path;

// The path's control points {x, y, speed}: its point count evenly around its ellipse, starting
// at angle 0 and going the way the angle grows, every speed 100.
std::vector<std::array<float, 3>> PathPoints(const Path& path);

// PATH: every path by index (smooth, closed, precision 4); empty slots stay empty.
void WritePathChunk(datapack::GameDataWriter& out, const Manifest& m);
// SHDR: every shader by index as a GLSL ES entry with the attributes in_Position, in_Colour and
// in_TextureCoord; empty slots stay empty.
void WriteShaderChunk(datapack::GameDataWriter& out, const Manifest& m);

}  // namespace gamedata
