// The internal shader that stands in for the original device's fixed pipeline: transforms,
// vertex colour, flat or smooth shading, alpha test, linear fog and up to eight lights, ending
// with the clip fix-up that makes OpenGL rasterise as the original device does.
#pragma once

#include <string>

#include "engine/render/device/gl_functions.h"

// Fixed attribute locations, shared by every program the device links.
constexpr GLuint kAttribPosition = 0, kAttribColour = 1, kAttribNormal = 2, kAttribTexCoord0 = 3;

// The vertex-stage epilogue every program ends with: cancels the half-pixel centre offset,
// flips y (targets keep their top row first), maps depth from [0, 1] to [-1, 1] and scales x and
// y into the viewport OpenGL draws with (u_ViewportSize: width, height, x scale, y scale).
extern const char* const kClipFixupGLSL;
// The alpha test's comparison, dev_Compare(func, a, b), func numbered as the device's compare
// functions are (1 never .. 8 always); the fixed pipeline's and the adapted fragment stages' own.
extern const char* const kAlphaCompareGLSL;

struct FixedFunctionShader {
  GLuint program = 0;
  // Uniform locations
  GLint world = -1, view = -1, projection = -1, viewportSize = -1;
  GLint flat = -1;
  GLint textured = -1, combine = -1, texture = -1;
  GLint alphaTest = -1, alphaFunc = -1, alphaRef = -1;
  GLint fogMode = -1, rangeFog = -1, wFog = -1, fogStart = -1, fogEnd = -1, fogColour = -1;
  GLint lighting = -1, ambient = -1;
  GLint lightEnabled = -1, lightKind = -1, lightDiffuse = -1, lightPosition = -1, lightDirection = -1,
        lightRange = -1, lightAttenuation = -1;
};

// Compiles and links the shader; false with the compiler's text in `error`.
bool FixedFunctionShader_Create(FixedFunctionShader* shader, std::string* error);
void FixedFunctionShader_Destroy(FixedFunctionShader* shader);

// Compiles one stage; 0 with the log in `error` on failure.
GLuint GLShader_Compile(GLenum stage, const char* source, std::string* error);
// Binds the fixed attribute names, links, and deletes the stages; 0 with the log on failure.
GLuint GLShader_Link(GLuint vertex, GLuint fragment, std::string* error);
