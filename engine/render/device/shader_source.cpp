// Adapting game shader sources to GLSL 3.30 and reading back a program's uniforms.
#include "engine/render/device/shader_source.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "engine/render/device/fixed_function_shader.h"

namespace {

// The version a source asks for (0 when it has no version line) and where the line ends.
int SourceVersion(const std::string& text, size_t* lineEnd) {
  *lineEnd = 0;
  size_t at = 0;
  // Only blank space and comments may stand before the version line.
  while (at < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[at]))) {
      ++at;
    } else if (text.compare(at, 2, "//") == 0) {
      // The position stays on the newline, which the blank-space branch then skips. A line comment
      // that runs to the end of the text leaves no place for a version line.
      at = text.find('\n', at);
      if (at == std::string::npos) return 0;
    } else if (text.compare(at, 2, "/*") == 0) {
      at = text.find("*/", at + 2);
      if (at == std::string::npos) return 0;
      at += 2;
    } else {
      break;
    }
  }
  // At the very end of the text this compares an empty piece and also answers 0. *lineEnd is then
  // still 0, so Assemble keeps the whole text.
  if (text.compare(at, 8, "#version") != 0) return 0;
  const size_t end = text.find('\n', at);
  *lineEnd = end == std::string::npos ? text.size() : end + 1;
  // atoi skips the blanks after the eight characters of #version and stops at the first non-digit,
  // so "#version 300 es" gives 300.
  return std::atoi(text.c_str() + at + 8);
}

// The pieces shared by both stages of an adapted (GLSL ES 1.00 style) source.
constexpr const char* kCommonCompat = R"(#define texture2D texture
#define texture2DLod textureLod
#define texture2DProj textureProj
#define textureCube texture
)";

// The #undef must come first, or the macro set in Assemble would rename this main as well. The fog
// depth has to be taken before ClipFixup rewrites gl_Position. With a scale of 0.01 and an offset
// of 0, a z of 0.5 gives a depth of 50.
constexpr const char* kVertexWrapper = R"(
#undef main
uniform int dev_FogMode;
uniform bool dev_WFog;
uniform vec2 dev_FogZ;
out float dev_FogDepth;
void main() {
  dev_main();
  // Fog follows eye depth: w under a perspective projection, else z taken back through the
  // projection's depth scale and offset.
  dev_FogDepth = dev_WFog ? gl_Position.w : (gl_Position.z - dev_FogZ.y) / dev_FogZ.x;
  gl_Position = ClipFixup(gl_Position);
}
)";

// Kept apart from the body because Assemble puts kAlphaCompareGLSL between the two: GLSL needs a
// function declared before it is called. dev_FogDepth pairs by name with the output of the vertex
// wrapper.
constexpr const char* kFragmentWrapperHead = R"(
#undef main
uniform bool dev_AlphaTest;
uniform int dev_AlphaFunc;
uniform float dev_AlphaRef;
uniform int dev_FogMode;
uniform float dev_FogStart;
uniform float dev_FogEnd;
uniform vec4 dev_FogColour;
in float dev_FogDepth;
)";

// The alpha test works on the 0 to 255 scale, so an alpha of 0.5 is compared as 128. For fog, a
// factor of 1 keeps the colour and 0 replaces it: start 50, end 100 and depth 75 give 0.5. Only
// the colour channels are mixed; alpha stays.
constexpr const char* kFragmentWrapperBody = R"(
void main() {
  dev_main();
  vec4 c = dev_FragColour;
  if (dev_AlphaTest && !dev_Compare(dev_AlphaFunc, floor(c.a * 255.0 + 0.5), dev_AlphaRef)) discard;
  if (dev_FogMode != 0) {
    float f = clamp((dev_FogEnd - dev_FogDepth) / (dev_FogEnd - dev_FogStart), 0.0, 1.0);
    c.rgb = mix(dev_FogColour.rgb, c.rgb, f);
  }
  dev_FragColour = c;
}
)";

// The source with the prelude after its version line (or a 3.30 version line of our own).
std::string Assemble(const char* source, bool vertex) {
  const std::string text = source ? source : "";
  size_t lineEnd = 0;
  const int version = SourceVersion(text, &lineEnd);
  const bool adapt = version == 0 || version == 100;  // GLSL ES 1.00 and the old desktop forms
  // GLSL accepts nothing but blanks and comments ahead of the version line, so the source's own
  // line is cut off and this one leads the prelude.
  std::string out = "#version 330 core\n";
  if (adapt) {
    out += kCommonCompat;
    if (vertex) {
      out += "#define attribute in\n#define varying out\n";
    } else {
      // The core profile has no gl_FragColor, so its writes are sent to a declared output, which
      // the wrapper's main can read back and change.
      out += "#define varying in\nout vec4 dev_FragColour;\n#define gl_FragColor dev_FragColour\n";
    }
  }
  if (vertex) out += kClipFixupGLSL;
  // A fragment stage with its own outputs is left as written.
  const bool wrap = vertex || adapt;
  // Turns the source's entry point into dev_main, which the wrapper's own main calls.
  if (wrap) out += "#define main dev_main\n";
  // Restarts the line count, so compiler messages refer to the game's text and not to the prelude
  // above it.
  out += "#line 1\n";
  out += text.substr(lineEnd);
  out += "\n";
  if (vertex)
    out += kVertexWrapper;
  else if (adapt)
    out += std::string(kFragmentWrapperHead) + kAlphaCompareGLSL + kFragmentWrapperBody;
  return out;
}

// Shape of a uniform type: columns, rows, integer, sampler.
bool TypeShape(GLenum type, DeviceShaderUniform* u) {
  // A sampler sets no columns here. A type that is not listed answers false, and
  // ShaderSource_Reflect then leaves that uniform out.
  switch (type) {
    case GL_FLOAT: u->columns = 1; return true;
    case GL_FLOAT_VEC2: u->columns = 2; return true;
    case GL_FLOAT_VEC3: u->columns = 3; return true;
    case GL_FLOAT_VEC4: u->columns = 4; return true;
    case GL_INT: case GL_BOOL: u->columns = 1; u->integer = true; return true;
    case GL_INT_VEC2: case GL_BOOL_VEC2: u->columns = 2; u->integer = true; return true;
    case GL_INT_VEC3: case GL_BOOL_VEC3: u->columns = 3; u->integer = true; return true;
    case GL_INT_VEC4: case GL_BOOL_VEC4: u->columns = 4; u->integer = true; return true;
    case GL_FLOAT_MAT2: u->columns = u->rows = 2; return true;
    case GL_FLOAT_MAT3: u->columns = u->rows = 3; return true;
    case GL_FLOAT_MAT4: u->columns = u->rows = 4; return true;
    case GL_SAMPLER_2D: case GL_SAMPLER_CUBE: case GL_SAMPLER_3D: u->sampler = true; return true;
    default: return false;
  }
}

}  // namespace

std::string ShaderSource_Vertex(const char* source) { return Assemble(source, true); }
std::string ShaderSource_Fragment(const char* source) { return Assemble(source, false); }

void ShaderSource_Reflect(GLuint program, std::vector<DeviceShaderUniform>* uniforms, std::vector<GLint>* locations) {
  uniforms->clear();
  locations->clear();
  GLint count = 0;
  gl::glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  int nextUnit = 1;
  // glUniform1i below writes to the program in use, so it must be bound first; it is still bound
  // on return.
  gl::glUseProgram(program);
  for (GLint i = 0; i < count; ++i) {
    char name[256] = {};
    GLint size = 0;
    GLenum type = 0;
    gl::glGetActiveUniform(program, GLuint(i), sizeof name - 1, nullptr, &size, &type, name);
    if (std::strncmp(name, kShaderInternalPrefix, std::strlen(kShaderInternalPrefix)) == 0 ||
        std::strcmp(name, "u_ViewportSize") == 0)
      continue;
    DeviceShaderUniform u;
    // Skipping happens before either vector grows, so uniforms and locations keep matching
    // indices.
    if (!TypeShape(type, &u)) continue;
    const GLint location = gl::glGetUniformLocation(program, name);
    std::string plain = name;
    // GL reports an array by its first element: "u_Lights[0]" is stored as "u_Lights", with the
    // array's length in elements.
    if (plain.size() > 3 && plain.compare(plain.size() - 3, 3, "[0]") == 0) plain.resize(plain.size() - 3);
    u.name = plain;
    u.elements = size > 0 ? size : 1;
    if (u.sampler) {
      // The base texture uses up no number: samplers a, rw_BaseTexture and b, in that order, get
      // units 1, 0 and 2.
      u.unit = plain == "rw_BaseTexture" || plain == "_rw_BaseTexture" ? 0 : nextUnit++;
      gl::glUniform1i(location, u.unit);
    }
    uniforms->push_back(std::move(u));
    locations->push_back(location);
  }
}
