// The particle built-ins over the type, system and effect modules.
#include "engine/particles/particle_builtins.h"

#include <cmath>
#include <cstdint>

#include "engine/core/function_table.h"
#include "engine/particles/effects.h"
#include "engine/particles/particle_draw.h"
#include "engine/particles/particle_system.h"

namespace {

// The argument readers: the real payload, whatever the kind says.
float F(Value* args, int i) { return float(args[i].real); }
// Nearest integer, halves to even; what cannot be an int32 becomes the smallest one.
int32_t I(Value* args, int i) {
  // std::nearbyint uses the current rounding mode, so the halves-to-even rule holds only while
  // that mode is left at its default: 2.5 gives 2 and 3.5 gives 4. The range test is made on the
  // rounded value, so 2147483647.4 is kept, while 3e9 becomes INT32_MIN.
  const double r = std::nearbyint(args[i].real);
  // A NaN fails both comparisons and so also becomes INT32_MIN, the same value as any out-of-range
  // input.
  return r >= -2147483648.0 && r <= 2147483647.0 ? int32_t(r) : INT32_MIN;
}
// Exactly 0.5 reads as true and 0.49 as false. Negative values and NaN read as false.
bool B(Value* args, int i) { return args[i].real >= 0.5; }

// Gives every built-in the handler signature the table stores. The two instance pointers and the
// argument count are left unnamed because no handler here reads them, and the attributes stop
// warnings in handlers that ignore result or args.
#define PARTICLE_BUILTIN(name) \
  void name([[maybe_unused]] Value& result, CInstance*, CInstance*, int, [[maybe_unused]] Value* args)

// --- Types --------------------------------------------------------------------------------------

PARTICLE_BUILTIN(part_type_create) {
  // The new type id goes back to the script as a real.
  result.SetReal(ParticleType_Create());
}
PARTICLE_BUILTIN(part_type_destroy) { ParticleType_Destroy(I(args, 0)); }
// Existence is returned as the real 1 or 0 rather than as a boolean value.
PARTICLE_BUILTIN(part_type_exists) { result.SetReal(ParticleType_Exists(I(args, 0)) ? 1 : 0); }
PARTICLE_BUILTIN(part_type_clear) { ParticleType_Clear(I(args, 0)); }
PARTICLE_BUILTIN(part_type_shape) { ParticleType_Shape(I(args, 0), I(args, 1)); }
// Arguments 2 to 4 are the animate, stretch and random switches, each read with B.
PARTICLE_BUILTIN(part_type_sprite) {
  ParticleType_Sprite(I(args, 0), I(args, 1), B(args, 2), B(args, 3), B(args, 4));
}
PARTICLE_BUILTIN(part_type_size) {
  ParticleType_Size(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
PARTICLE_BUILTIN(part_type_scale) { ParticleType_Scale(I(args, 0), F(args, 1), F(args, 2)); }
PARTICLE_BUILTIN(part_type_life) { ParticleType_Life(I(args, 0), I(args, 1), I(args, 2)); }
PARTICLE_BUILTIN(part_type_step) { ParticleType_Step(I(args, 0), I(args, 1), I(args, 2)); }
PARTICLE_BUILTIN(part_type_death) { ParticleType_Death(I(args, 0), I(args, 1), I(args, 2)); }
PARTICLE_BUILTIN(part_type_speed) {
  ParticleType_Speed(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
PARTICLE_BUILTIN(part_type_direction) {
  ParticleType_Direction(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
PARTICLE_BUILTIN(part_type_orientation) {
  // The sixth argument is a switch, read with B. The other four after the type are read as floats.
  ParticleType_Orientation(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), B(args, 5));
}
PARTICLE_BUILTIN(part_type_gravity) { ParticleType_Gravity(I(args, 0), F(args, 1), F(args, 2)); }
PARTICLE_BUILTIN(part_type_colour1) { ParticleType_Colour1(I(args, 0), I(args, 1)); }
PARTICLE_BUILTIN(part_type_colour2) { ParticleType_Colour2(I(args, 0), I(args, 1), I(args, 2)); }
PARTICLE_BUILTIN(part_type_colour3) {
  ParticleType_Colour3(I(args, 0), I(args, 1), I(args, 2), I(args, 3));
}
PARTICLE_BUILTIN(part_type_colour_mix) { ParticleType_ColourMix(I(args, 0), I(args, 1), I(args, 2)); }
PARTICLE_BUILTIN(part_type_colour_rgb) {
  // All seven arguments are rounded to integers, the type id included.
  ParticleType_ColourRGB(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6));
}
PARTICLE_BUILTIN(part_type_colour_hsv) {
  ParticleType_ColourHSV(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6));
}
PARTICLE_BUILTIN(part_type_alpha1) { ParticleType_Alpha1(I(args, 0), F(args, 1)); }
PARTICLE_BUILTIN(part_type_alpha2) { ParticleType_Alpha2(I(args, 0), F(args, 1), F(args, 2)); }
PARTICLE_BUILTIN(part_type_alpha3) {
  ParticleType_Alpha3(I(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
PARTICLE_BUILTIN(part_type_blend) { ParticleType_Blend(I(args, 0), B(args, 1)); }

// --- Systems, particles, emitters ---------------------------------------------------------------

PARTICLE_BUILTIN(part_system_create) {
  result.SetReal(ParticleSystem_Create());
}
PARTICLE_BUILTIN(part_system_destroy) { ParticleSystem_Destroy(I(args, 0)); }
PARTICLE_BUILTIN(part_system_exists) { result.SetReal(ParticleSystem_Exists(I(args, 0)) ? 1 : 0); }
PARTICLE_BUILTIN(part_system_clear) { ParticleSystem_Clear(I(args, 0)); }
PARTICLE_BUILTIN(part_system_draw_order) { ParticleSystem_DrawOrder(I(args, 0), B(args, 1)); }
PARTICLE_BUILTIN(part_system_depth) { ParticleSystem_Depth(I(args, 0), F(args, 1)); }
PARTICLE_BUILTIN(part_system_position) { ParticleSystem_Position(I(args, 0), F(args, 1), F(args, 2)); }
PARTICLE_BUILTIN(part_system_automatic_update) {
  ParticleSystem_AutomaticUpdate(I(args, 0), B(args, 1));
}
PARTICLE_BUILTIN(part_system_automatic_draw) { ParticleSystem_AutomaticDraw(I(args, 0), B(args, 1)); }
PARTICLE_BUILTIN(part_system_update) { ParticleSystem_Update(I(args, 0)); }
// Draws at once through particle_draw, whatever the system's automatic-draw switch says.
PARTICLE_BUILTIN(part_system_drawit) { ParticleSystem_Draw(I(args, 0)); }
PARTICLE_BUILTIN(part_particles_create) {
  // The order is system, x, y, type, number. In the colour variant below, the colour comes in slot
  // 4 and the number moves to slot 5.
  ParticleSystem_ParticlesCreate(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4));
}
PARTICLE_BUILTIN(part_particles_create_colour) {
  ParticleSystem_ParticlesCreateColour(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4), I(args, 5));
}
PARTICLE_BUILTIN(part_particles_clear) { ParticleSystem_ParticlesClear(I(args, 0)); }
PARTICLE_BUILTIN(part_particles_count) { result.SetReal(ParticleSystem_ParticlesCount(I(args, 0))); }
// The result is -1 when the system does not exist, and otherwise the index of the first inactive
// emitter slot, which is reused.
PARTICLE_BUILTIN(part_emitter_create) { result.SetReal(ParticleSystem_EmitterCreate(I(args, 0))); }
PARTICLE_BUILTIN(part_emitter_destroy) { ParticleSystem_EmitterDestroy(I(args, 0), I(args, 1)); }
PARTICLE_BUILTIN(part_emitter_destroy_all) { ParticleSystem_EmitterDestroyAll(I(args, 0)); }
PARTICLE_BUILTIN(part_emitter_exists) {
  result.SetReal(ParticleSystem_EmitterExists(I(args, 0), I(args, 1)) ? 1 : 0);
}
PARTICLE_BUILTIN(part_emitter_clear) { ParticleSystem_EmitterClear(I(args, 0), I(args, 1)); }
PARTICLE_BUILTIN(part_emitter_region) {
  // System and emitter come first, then four float bounds (xmin, xmax, ymin, ymax), then shape and
  // distribution as integers.
  ParticleSystem_EmitterRegion(I(args, 0), I(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                              I(args, 6), I(args, 7));
}
PARTICLE_BUILTIN(part_emitter_burst) {
  // A negative number makes one particle with a chance of 1 in -number instead of making none.
  ParticleSystem_EmitterBurst(I(args, 0), I(args, 1), I(args, 2), I(args, 3));
}
PARTICLE_BUILTIN(part_emitter_stream) {
  // Only stores the type and number on the emitter. Each later update of the system bursts them,
  // as long as the number is not zero.
  ParticleSystem_EmitterStream(I(args, 0), I(args, 1), I(args, 2), I(args, 3));
}

// --- Effects ------------------------------------------------------------------------------------

PARTICLE_BUILTIN(effect_create_below) {
  // The first argument picks the effect system far below the instances (false) or far above them
  // (true).
  Effect_Create(false, I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4));
}
PARTICLE_BUILTIN(effect_create_above) {
  Effect_Create(true, I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4));
}
PARTICLE_BUILTIN(effect_clear) {
  // Takes no arguments and empties only the two effect systems, never systems made by scripts.
  Effect_Clear();
}

#undef PARTICLE_BUILTIN

// One table row: the script-visible name, its handler and the argument count registered with it.
struct Entry {
  const char* name;
  BuiltinHandler handler;
  // The count passed to Function_Add. It is zero for the two create built-ins and for
  // effect_clear.
  int32_t arguments;
};

// In registration order; an alias follows its name.
constexpr Entry kFunctions[] = {
    {"part_type_create", part_type_create, 0},
    {"part_type_destroy", part_type_destroy, 1},
    {"part_type_exists", part_type_exists, 1},
    {"part_type_clear", part_type_clear, 1},
    {"part_type_shape", part_type_shape, 2},
    {"part_type_sprite", part_type_sprite, 5},
    {"part_type_size", part_type_size, 5},
    {"part_type_scale", part_type_scale, 3},
    {"part_type_life", part_type_life, 3},
    {"part_type_step", part_type_step, 3},
    {"part_type_death", part_type_death, 3},
    {"part_type_speed", part_type_speed, 5},
    {"part_type_direction", part_type_direction, 5},
    {"part_type_orientation", part_type_orientation, 6},
    {"part_type_gravity", part_type_gravity, 3},
    {"part_type_colour1", part_type_colour1, 2},
    {"part_type_color1", part_type_colour1, 2},
    {"part_type_colour2", part_type_colour2, 3},
    {"part_type_color2", part_type_colour2, 3},
    {"part_type_colour3", part_type_colour3, 4},
    {"part_type_color3", part_type_colour3, 4},
    {"part_type_colour", part_type_colour3, 4},
    {"part_type_color", part_type_colour3, 4},
    {"part_type_colour_mix", part_type_colour_mix, 3},
    {"part_type_color_mix", part_type_colour_mix, 3},
    {"part_type_colour_rgb", part_type_colour_rgb, 7},
    {"part_type_color_rgb", part_type_colour_rgb, 7},
    {"part_type_colour_hsv", part_type_colour_hsv, 7},
    {"part_type_color_hsv", part_type_colour_hsv, 7},
    {"part_type_alpha1", part_type_alpha1, 2},
    {"part_type_alpha2", part_type_alpha2, 3},
    {"part_type_alpha3", part_type_alpha3, 4},
    {"part_type_alpha", part_type_alpha3, 4},
    {"part_type_blend", part_type_blend, 2},
    {"part_system_create", part_system_create, 0},
    {"part_system_destroy", part_system_destroy, 1},
    {"part_system_exists", part_system_exists, 1},
    {"part_system_clear", part_system_clear, 1},
    {"part_system_draw_order", part_system_draw_order, 2},
    {"part_system_depth", part_system_depth, 2},
    {"part_system_position", part_system_position, 3},
    {"part_system_automatic_update", part_system_automatic_update, 2},
    {"part_system_automatic_draw", part_system_automatic_draw, 2},
    {"part_system_update", part_system_update, 1},
    {"part_system_drawit", part_system_drawit, 1},
    {"part_particles_create", part_particles_create, 5},
    {"part_particles_create_colour", part_particles_create_colour, 6},
    {"part_particles_create_color", part_particles_create_colour, 6},
    {"part_particles_clear", part_particles_clear, 1},
    {"part_particles_count", part_particles_count, 1},
    {"part_emitter_create", part_emitter_create, 1},
    {"part_emitter_destroy", part_emitter_destroy, 2},
    {"part_emitter_destroy_all", part_emitter_destroy_all, 1},
    {"part_emitter_exists", part_emitter_exists, 2},
    {"part_emitter_clear", part_emitter_clear, 2},
    {"part_emitter_region", part_emitter_region, 8},
    {"part_emitter_burst", part_emitter_burst, 4},
    {"part_emitter_stream", part_emitter_stream, 4},
    {"effect_create_below", effect_create_below, 5},
    {"effect_create_above", effect_create_above, 5},
    {"effect_clear", effect_clear, 0},
};

}  // namespace

// Registers every row in table order, aliases included. The "color" spellings, part_type_colour
// and part_type_alpha share handlers with other names, so each alias behaves exactly like the name
// it follows.
void RegisterParticleFunctions() {
  for (const Entry& e : kFunctions) Function_Add(e.name, e.handler, e.arguments, true);
}
