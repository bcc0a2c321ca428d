#include "game/interface/hud/hud_support.h"

namespace hud {
namespace {

GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_sprite_part);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(draw_text_ext);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(sprite_exists);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

// Passed as draw_text_ext's line separation by TextWrapped.
constexpr double kFontLineSpacing = -1;

// A draw built-in handed the values side by side as they stand: the draw only reads them and the
// caller's values outlive the call, so no counted copy of each is made (the bars draw some
// hundred and thirty sprites a frame).
template <size_t N>
void Draw(CInstance* self, CInstance* other, const FunctionReference& function, const Value (&args)[N]) {
  GameValue result;
  Function_CallWithBlock(*result, self, other, int(N), args, function.id);
}

}  // namespace

// Read from the calling instance on every call and converted to a number, so it follows the
// instance if it moves.
double AnchorX(CInstance* self) { return Number(GetBuiltin(self, builtin_x)); }
double AnchorY(CInstance* self) { return Number(GetBuiltin(self, builtin_y)); }

void Sprite(CInstance* self, CInstance* other, const GameValue& sprite, const GameValue& frame, double x, double y) {
  Draw(self, other, builtin_draw_sprite, {*sprite, *frame, Value::MakeReal(x), Value::MakeReal(y)});
}

void AvatarSprite(CInstance* self, CInstance* other, const GameValue& sprite, const GameValue& frame, double x, double y) {
  if (Truth(CallBuiltin(self, other, builtin_sprite_exists, {sprite}))) Sprite(self, other, sprite, frame, x, y);
}

void AvatarSpritePart(CInstance* self, CInstance* other, const GameValue& sprite, const GameValue& frame, double width,
                      double height, double x, double y) {
  if (Truth(CallBuiltin(self, other, builtin_sprite_exists, {sprite}))) SpritePart(self, other, sprite, frame, width, height, x, y);
}

void SpritePart(CInstance* self, CInstance* other, const GameValue& sprite, const GameValue& frame, double width,
                double height, double x, double y) {
  // A bar filled to nothing shows nothing: the runner refuses a part of no width with an error line.
  if (!(width > 0)) return;
  Draw(self, other, builtin_draw_sprite_part,
       {*sprite, *frame, Value::MakeReal(0), Value::MakeReal(0), Value::MakeReal(width), Value::MakeReal(height),
        Value::MakeReal(x), Value::MakeReal(y)});
}

void Text(CInstance* self, CInstance* other, double x, double y, const GameValue& text) {
  CallBuiltin(self, other, builtin_draw_text, {x, y, text});
}

void TextWrapped(CInstance* self, CInstance* other, double x, double y, const GameValue& text, double width) {
  CallBuiltin(self, other, builtin_draw_text_ext, {x, y, text, kFontLineSpacing, width});
}

void SetFont(CInstance* self, CInstance* other, int font) { CallBuiltin(self, other, builtin_draw_set_font, {font}); }

// Both axes are set together; callers pass the kLeft/kCentre/kRight and kTop/kMiddle/kBottom
// values from the header.
void SetAlign(CInstance* self, CInstance* other, double horizontal, double vertical) {
  CallBuiltin(self, other, builtin_draw_set_halign, {horizontal});
  CallBuiltin(self, other, builtin_draw_set_valign, {vertical});
}

// The colour is a packed number such as Rgb returns; for example, Rgb(255, 0, 0) is 255.
void SetColour(CInstance* self, CInstance* other, double colour) { CallBuiltin(self, other, builtin_draw_set_colour, {colour}); }
void SetAlpha(CInstance* self, CInstance* other, double alpha) { CallBuiltin(self, other, builtin_draw_set_alpha, {alpha}); }

}  // namespace hud
