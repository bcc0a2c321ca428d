// Where an image can show: for each cell of kCoverageCell x kCoverageCell texels of a texture the
// highest alpha of the texels in it or within one texel of it (what an interpolated fragment in
// the cell can read). Made as a page is decoded from its image. Under a blend where a fragment
// whose alpha rounds to 0 changes nothing, a quad drawn from the texture may leave out the cells
// whose alpha, times the quad's own, stays below that (unrepeated sampling). The rectangles that
// stay are what the quad writers draw in its place, with the coordinates the whole quad gives
// those texels, so that the picture is the same at a fraction of the fill.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kCoverageCell = 8;

struct TextureCoverage {
  int width = 0, height = 0;     // texels
  int columns = 0, rows = 0;     // cells
  std::vector<uint8_t> cells;    // columns x rows: the highest alpha a fragment there can read
  bool Known() const { return columns > 0 && rows > 0; }
};

// Builds a map from the decoded rows of an image (pixel words 0xAARRGGBB), given in order.
class CoverageBuilder {
 public:
  // False for a size the map does not take (not positive, or over 8192).
  bool Begin(int width, int height);
  void Rows(int first, int count, const uint32_t* words);
  // The map, once every row was given; an empty one otherwise.
  TextureCoverage Take();

 private:
  TextureCoverage map_;
  int rowsSeen_ = 0;
};

// A rectangle of texels, left and top included, right and bottom not.
struct TexelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The parts of the texel rectangle `area` of the texture whose cells reach minAlpha (1 to 256),
// as rectangles cut on the map's cells and merged (runs along a row of cells, and runs of the
// same extent in the rows below), into out (emptied first). Empty when nothing of the area can
// show. False, with out empty, when the map does not help: unknown, the area outside the texture
// or empty, or more than `limit` rectangles would be needed.
bool Coverage_VisibleRects(const TextureCoverage& map, const TexelRect& area, int minAlpha, int limit,
                           std::vector<TexelRect>* out);
// The lowest texel alpha that can change a pixel under a vertex alpha byte (1 to 255; 256 for
// none at all): the fragment's alpha is texel x vertex / 255 steps, and below half a step it
// rounds to 0 (a product of 96 leaves a margin below 127.5 for the interpolation's and the
// blend's rounding, as the particle outlines do).
int Coverage_MinTexelAlpha(int vertexAlpha);
