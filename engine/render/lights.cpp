// The light table, the device lights and the light built-ins.
#include "engine/render/lights.h"

#include <cmath>

#include "engine/core/runtime_error.h"
#include "engine/render/graphics_device.h"
#include "engine/render/render_state_cache.h"

namespace {

// The built-ins' copy of the light settings. Device lights are set only while a device exists, but
// this copy is always updated.
LightTable g_lights;

constexpr const char* kIndexMessage = "Light index out of range - must be between 0 and 7 (inclusive)";

// Arguments are read as reals whatever their kind.
double ArgReal(const Value* args, int index) { return Value_ToReal(&args[index]); }

// The light index of the first argument, or -1 after reporting.
int LightIndex(const Value* args) {
  // Truncated toward zero, so 7.9 gives 7 and -0.5 gives 0.
  const int index = int(ArgReal(args, 0));
  if (index < 0 || index > 7) {
    ReportError(kIndexMessage, false);
    return -1;
  }
  return index;
}

void ColourChannels(uint32_t colour, float out[4]) {
  // Low byte to out[0], next to out[1], third to out[2], e.g. 0x0000FF gives 1, 0, 0; alpha is 1.
  out[0] = float(colour & 255) / 255.0f;
  out[1] = float((colour >> 8) & 255) / 255.0f;
  out[2] = float((colour >> 16) & 255) / 255.0f;
  out[3] = 1.0f;
}

}  // namespace

LightTable& Lights() { return g_lights; }
void Lights_Reset() { g_lights = LightTable{}; }

void GR_Light_SetAmbient(uint32_t colour) {
  RenderDevice* device = GR_Device();
  if (!device) return;
  // Blue-green-red to the device's alpha-red-green-blue; the top byte passes as it is.
  const uint32_t argb = (colour & 0xFF00FF00u) | (colour & 0xFF) << 16 | (colour >> 16 & 0xFF);
  device->SetRenderState(DeviceRenderState::Ambient, argb);
}

void GR_Light_DefineDirection(int index, float x, float y, float z, uint32_t colour) {
  RenderDevice* device = GR_Device();
  if (!device) return;
  DeviceLight light;
  light.kind = DeviceLight::Directional;
  ColourChannels(colour, light.diffuse.data());
  // The device light's diffuse alpha is 0, although ColourChannels sets it to 1.
  light.diffuse[3] = 0.0f;
  light.direction = {x, y, z};
  light.position = {0, 0, 0};
  light.range = light.attenuation0 = light.attenuation1 = light.attenuation2 = 0.0f;
  // index & 7 keeps the slot within 0..7 for direct callers.
  device->SetLight(index & 7, light);
}

void GR_Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour) {
  RenderDevice* device = GR_Device();
  if (!device) return;
  DeviceLight light;
  light.kind = DeviceLight::Point;
  ColourChannels(colour, light.diffuse.data());
  light.diffuse[3] = 0.0f;
  light.position = {x, y, z};
  light.direction = {0, 0, 0};
  light.range = range;
  light.attenuation0 = 1.0f;
  // Linear falloff 1/range, e.g. range 200 gives 0.005; a range of 0 or less gives 0 instead of a
  // division by zero.
  light.attenuation1 = range > 0.0f ? 1.0f / range : 0.0f;
  light.attenuation2 = 0.0f;
  device->SetLight(index & 7, light);
}

void GR_Light_Enable(int index, bool on) {
  if (RenderDevice* device = GR_Device()) device->LightEnable(index & 7, on);
}

void F_D3DLightDefineAmbient(Value&, CInstance*, CInstance*, int, Value* args) {
  // A non-real argument leaves the ambient colour unchanged; a real one is truncated through
  // int64.
  if (!args[0].Is(ValueKind::Real)) return;
  g_lights.ambient = int32_t(int64_t(args[0].real));
  GR_Light_SetAmbient(uint32_t(g_lights.ambient));
}

void F_D3DLightDefineDirection(Value& result, CInstance*, CInstance*, int, Value* args) {
  // The result is -1 whether or not the index is valid.
  result.SetReal(-1);
  const int index = LightIndex(args);
  if (index < 0) return;
  // Through int64 so a negative colour wraps, e.g. -1 becomes 0xFFFFFFFF.
  const uint32_t c = uint32_t(int64_t(ArgReal(args, 4)));
  ColourChannels(c, g_lights.colours[index]);
  const float dx = float(ArgReal(args, 1)), dy = float(ArgReal(args, 2)), dz = float(ArgReal(args, 3));
  // A zero vector stays zero rather than becoming not-a-number.
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float s = length > 0.0f ? 1.0f / length : 0.0f;
  const float nx = dx * s, ny = dy * s, nz = dz * s;
  float* d = g_lights.directions[index];
  // The copy keeps the negated unit vector with w 1, while the device gets it un-negated, e.g.
  // (3,0,4) gives (0.6,0,0.8) to the device and (-0.6,0,-0.8,1) here.
  d[0] = -nx, d[1] = -ny, d[2] = -nz, d[3] = 1.0f;
  float* p = g_lights.positionRange[index];
  p[0] = p[1] = p[2] = p[3] = 0.0f;
  GR_Light_DefineDirection(index, nx, ny, nz, c | 0xFF000000u);
}

void F_D3DLightDefinePoint(Value& result, CInstance*, CInstance*, int, Value* args) {
  result.SetReal(-1);
  const int index = LightIndex(args);
  if (index < 0) return;
  const float x = float(ArgReal(args, 1)), y = float(ArgReal(args, 2)), z = float(ArgReal(args, 3)),
              range = float(ArgReal(args, 4));
  const uint32_t c = uint32_t(int64_t(ArgReal(args, 5)));
  float* d = g_lights.directions[index];
  d[0] = d[1] = d[2] = d[3] = 0.0f;
  float* p = g_lights.positionRange[index];
  // A point light zeroes the stored direction and keeps its range in the fourth slot.
  p[0] = x, p[1] = y, p[2] = z, p[3] = range;
  ColourChannels(c, g_lights.colours[index]);
  // The top byte is masked off before the device sees the colour.
  GR_Light_DefinePoint(index, x, y, z, range, c & 0xFFFFFF);
}

void F_D3DLightEnable(Value& result, CInstance*, CInstance*, int, Value* args) {
  result.SetReal(-1);
  const int index = LightIndex(args);
  if (index < 0) return;
  // 0.5 and above switch the light on, e.g. 1 is on and 0.4 is off.
  const bool on = ArgReal(args, 1) >= 0.5;
  g_lights.enabled[index] = on ? 1.0f : 0.0f;
  GR_Light_Enable(index, on);
}

void F_D3DSetLighting(Value&, CInstance*, CInstance*, int, Value* args) {
  const bool on = ArgReal(args, 0) >= 0.5;
  // No index check: the flag is stored and passed to GR_SetLighting as is.
  g_lights.lighting = on;
  GR_SetLighting(on);
}
