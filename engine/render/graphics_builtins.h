// The graphics built-ins: display and window control, colours, blending, 2-D primitives, text,
// sprites and backgrounds, texture handles and settings, surfaces, screen saving and the tiles
// of the current room; the direct entries compiled game code calls without the built-in table;
// and the switches the drawing built-ins own.
#pragma once

#include <cstdint>

#include "engine/core/value.h"

class CInstance;

// Adds the graphics built-ins to the function table, in their fixed order: those up to the
// surfaces, and (after the skeleton built-ins of the resource modules) the last three.
void RegisterGraphicsFunctions();
void RegisterGraphicsLastFunctions();

// The result becomes a new one-row array of n reals (the doubles that follow).
void ValueMakeRealArray(Value& result, int n, ...);

// draw_self: self's sprite, frame floor(image_index), position, scales, angle, blend and alpha.
void GR_DrawSelf(CInstance* self);

// Direct entries: as the built-ins of the same names, with native arguments.
void Direct_window_set_caption(const char* text);
int32_t Direct_make_colour_rgb(int32_t r, int32_t g, int32_t b);
void Direct_draw_set_blend_mode(int32_t mode);
void Direct_draw_set_font(int32_t font);
void Direct_draw_set_halign(int32_t align);
void Direct_draw_set_valign(int32_t align);
// A subimage below 0 takes self's image_index truncated; the sprite must exist.
void Direct_draw_sprite_ext(CInstance* self, int32_t sprite, int32_t subimage, float x, float y, float xscale,
                            float yscale, float angle, uint32_t colour, float alpha);
bool Direct_surface_set_target(int32_t surface);

// Switches of the drawing built-ins (shader_enable_corner_id sets CornerIdEnabled of the quad
// writers; draw_enable_drawevent sets the main loop's drawing flag).
struct DrawingSwitches {
  bool vectorSpriteAAEnabled = false;  // draw_enable_swf_aa
  float vectorSpriteAALevel = 1.0f;    // draw_set_swf_aa_level, within 0..1
};
DrawingSwitches& GR_DrawingSwitches();
// Back to the start values (tests).
void GR_GraphicsBuiltins_Reset();

// Pixel blocks of read-back: red and blue exchanged, and alpha made opaque, in place.
void GR_SwapRedBlue(uint32_t* pixels, int width, int height);
void GR_SetAlphaOpaque(uint32_t* pixels, int width, int height);
