// Lights: the eight lights and the ambient colour, kept both on the device's fixed pipeline and
// in the light table that shaders receive as built-in uniforms when they are applied; and the
// five light built-ins.
#pragma once

#include <cstdint>

#include "engine/core/value.h"

class CInstance;

constexpr int kLightCount = 8;

struct LightTable {
  float directions[kLightCount][4] = {};     // a directional light's negated unit direction, w 1
  float positionRange[kLightCount][4] = {};  // a point light's position and range
  float colours[kLightCount][4] = {};        // channels / 255, alpha 1 once defined
  float enabled[kLightCount] = {};           // 1 or 0
  int32_t ambient = -1;                      // as given to d3d_light_define_ambient
  bool lighting = false;
};
LightTable& Lights();
// Back to the start values (tests; a run never resets it).
void Lights_Reset();

// Device side. Colours are 24-bit blue-green-red.
void GR_Light_SetAmbient(uint32_t colour);
void GR_Light_DefineDirection(int index, float x, float y, float z, uint32_t colour);
void GR_Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour);
void GR_Light_Enable(int index, bool on);

// The built-ins (registered with the 3-D built-ins).
void F_D3DLightDefineAmbient(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void F_D3DLightDefineDirection(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void F_D3DLightDefinePoint(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void F_D3DLightEnable(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void F_D3DSetLighting(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
