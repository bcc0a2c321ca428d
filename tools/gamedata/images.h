// The game's placeholder sprites and backgrounds, made from nothing: each frame is filled with a
// colour hashed from its name, framed by a darker 1-px border and labelled with its name and frame
// number in DejaVu Sans; each frame is a little brighter than the one before. The 6 x 6 corner at
// the bottom right stays the plain fill in every frame, so a pixel probe there finds the fill.
// Characters ("shape: disc") are discs notched toward +x, lights ("shape: glow") white fading out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/datapack/datapack.h"
#include "tools/gamedata/manifest.h"
#include "tools/gamedata/texture_pages.h"

namespace gamedata {

// The plain fill of a name, as red, green and blue bytes.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};
Rgb FillColour(const std::string& name);
// The same as the runtime's colours hold it: blue-green-red (red in the low byte).
uint32_t FillEngineColour(const std::string& name);

// The labels' face (DejaVu Sans through FreeType), loaded once.
class LabelFace {
 public:
  // Opens the face from a font file; throws std::runtime_error when it cannot.
  explicit LabelFace(const std::string& fontFile);
  ~LabelFace();
  LabelFace(const LabelFace&) = delete;
  LabelFace& operator=(const LabelFace&) = delete;

  // The advance of a text at a pixel size.
  int Width(const std::string& text, int pixels);
  // Draws a text with its top-left corner at (x, y), blended over the image and clipped to it.
  void Draw(Image& image, const std::string& text, int x, int y, int pixels, Rgb colour);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The font file of the labels.
std::string LabelFontFile();

// One frame of a sprite, and a background.
Image DrawSpriteFrame(const Sprite& sprite, int frame, LabelFace& face);
Image DrawBackground(const Background& background, LabelFace& face);

// Every present sprite's frames and background's image, added to the pages: the entry numbers of
// each sprite's frames by sprite index, and of each background by background index (-1 absent).
struct PlacedArt {
  std::vector<std::vector<int>> spriteFrames;
  std::vector<int> backgrounds;
};
PlacedArt AddArt(const Manifest& m, TexturePages& pages);

// SPRT and BGND from the placed art and the page entries' labels (from WritePageEntries).
void WriteSpriteChunk(datapack::ChunkWriter& chunk, const Manifest& m, const PlacedArt& art,
                      const std::vector<datapack::Label>& entries);
void WriteBackgroundChunk(datapack::ChunkWriter& chunk, const Manifest& m, const PlacedArt& art,
                          const std::vector<datapack::Label>& entries);

}  // namespace gamedata
