// Drawing the art of an entry: its template filled in for a frame, rendered by librsvg (over
// cairo) into an RGBA image of the frame's size, its captions drawn over it with the game's own
// DejaVu faces, and its probe checked against the colours the description gives.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "tools/gamedata/art_book.h"
#include "tools/gamedata/images.h"
#include "tools/gamedata/texture_pages.h"

namespace gamedata {

// The faces captions are drawn with, opened once per face file (one set per drawing thread).
class ArtFaces {
 public:
  LabelFace& Face(const std::string& file);

 private:
  std::map<std::string, std::unique_ptr<LabelFace>> faces_;
};

// One frame of an entry at width x height. Throws ManifestError (at the entry) when the template
// does not render or the probe finds another colour than the description gives.
Image RenderArtFrame(const ArtBook& book, const ArtEntry& e, int frame, int frames, int width, int height,
                     ArtFaces& faces);

// The generated window_icon.cpp: Game_GetWindowIcon with the art's icon (its description's "icon:"
// source) rendered at 64 x 64, or with no icon when the art has none.
std::string WindowIconSource(const Manifest& m);

// An SVG text rendered as it stands (no template) at a size; false with a message when it does not.
bool RenderSvg(const std::string& svg, int width, int height, Image* out, std::string* error);

}  // namespace gamedata
