/*
 * Turns the manifest's paths and shaders into datapack records, one per slot in slot order, and
 * writes them as chunks. A slot with an empty name becomes a record marked not present, so later
 * indices keep their positions.
 */
#include "tools/gamedata/shaders_paths.h"

#include <cmath>
#include <numbers>

#include "tools/datapack/datapack.h"
#include "tools/gamedata/manifest.h"

namespace gamedata {

std::vector<std::array<float, 3>> PathPoints(const Path& path) {
  std::vector<std::array<float, 3>> points;
  for (int i = 0; i < path.points; ++i) {
    // With 4 points the angles are 0, π/2, π and 3π/2; a count of 0 runs no step and gives no
    // points.
    const double a = 2 * std::numbers::pi * i / path.points;
    points.push_back({float(path.centreX + path.radiusX * std::cos(a)), float(path.centreY + path.radiusY * std::sin(a)), 100.0f});
  }
  return points;
}

void WritePathChunk(datapack::GameDataWriter& out, const Manifest& m) {
  std::vector<datapack::Path> paths;
  for (const Path& p : m.paths) {
    datapack::Path d;
    if (p.name.empty()) {
      d.present = false;
    } else {
      d.name = p.name;
      d.kind = 1;  // smooth
      d.closed = true;
      d.precision = 4;
      d.points = PathPoints(p);
    }
    paths.push_back(std::move(d));
  }
  datapack::WritePaths(out, paths);
}

void WriteShaderChunk(datapack::GameDataWriter& out, const Manifest& m) {
  std::vector<datapack::Shader> shaders;
  for (const Shader& s : m.shaders) {
    datapack::Shader d;
    if (s.name.empty()) {
      d.present = false;
    } else {
      d.name = s.name;
      d.type = 1;  // GLSL ES
      // Source slot 0 holds the vertex stage and slot 1 the fragment stage.
      d.sources[0] = s.vertex;
      d.sources[1] = s.fragment;
    }
    shaders.push_back(std::move(d));
  }
  datapack::WriteShaders(out, shaders);
}

}  // namespace gamedata
