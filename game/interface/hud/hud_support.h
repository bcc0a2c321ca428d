// What the HUD's and the item panels' drawing shares: the draw calls and draw-state settings they
// make, each through the runtime's built-in, and the anchor of the drawing instance.
#pragma once

#include "game/foundation/game_support.h"

namespace hud {

inline constexpr double kWhite = 16777215, kBlack = 0;
inline constexpr double kLeft = 0, kCentre = 1, kRight = 2;   // horizontal alignments
inline constexpr double kTop = 0, kMiddle = 1, kBottom = 2;   // vertical alignments

// The calling instance's x and y.
double AnchorX(CInstance* self);
double AnchorY(CInstance* self);

void Sprite(CInstance* self, CInstance* other, const GameValue& sprite, const GameValue& frame, double x, double y);
// A survivor's own picture (its face or body), which a record read from a file may leave naming no
// sprite: then nothing is drawn.
void AvatarSprite(CInstance* self, CInstance* other, const GameValue& sprite, const GameValue& frame, double x, double y);
void AvatarSpritePart(CInstance* self, CInstance* other, const GameValue& sprite, const GameValue& frame, double width,
                      double height, double x, double y);
// The top-left width x height of a frame with its top-left at (x, y); nothing when width is not
// above 0.
void SpritePart(CInstance* self, CInstance* other, const GameValue& sprite, const GameValue& frame, double width,
                double height, double x, double y);
void Text(CInstance* self, CInstance* other, double x, double y, const GameValue& text);
// Text wrapped at width pixels with the font's own line spacing.
void TextWrapped(CInstance* self, CInstance* other, double x, double y, const GameValue& text, double width);

void SetFont(CInstance* self, CInstance* other, int font);
void SetAlign(CInstance* self, CInstance* other, double horizontal, double vertical);
void SetColour(CInstance* self, CInstance* other, double colour);
void SetAlpha(CInstance* self, CInstance* other, double alpha);
// red + green x 256 + blue x 65536, as the runtime makes a colour.
constexpr double Rgb(double red, double green, double blue) { return red + green * 256 + blue * 65536; }

}  // namespace hud
