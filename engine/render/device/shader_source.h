// Shader sources as the device compiles them: a game's GLSL ES or GLSL stage made into GLSL 3.30
// (a version line where there is none, the old qualifiers and built-ins mapped onto their 3.30
// forms) with its main wrapped, so that every vertex stage ends with the clip fix-up and the
// fragment stage of an adapted source applies the alpha test and fog; and the uniforms a linked
// program reports.
#pragma once

#include <string>
#include <vector>

#include "engine/render/device/gl_functions.h"
#include "engine/render/device/render_device.h"

// Names of the uniforms the wrappers add; the reflection leaves them out.
constexpr const char* kShaderInternalPrefix = "dev_";

std::string ShaderSource_Vertex(const char* source);
std::string ShaderSource_Fragment(const char* source);

// The active uniforms of a linked program other than the wrappers' own, in the order the
// program lists them; samplers get units 1, 2, ... in that order, except `rw_BaseTexture` (or
// its translated name "_rw_BaseTexture"), which reads unit 0. `locations` gets each one's
// location.
void ShaderSource_Reflect(GLuint program, std::vector<DeviceShaderUniform>* uniforms, std::vector<GLint>* locations);
