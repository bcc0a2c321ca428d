// The internal fixed-pipeline shader: its GLSL source and the compile and link steps.
#include "engine/render/device/fixed_function_shader.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/render/device/render_device.h"

namespace {

// Matrices arrive row-major for row vectors and are uploaded untransposed, so GLSL sees their
// transposes and `M * v` computes the row-vector product v x M.
constexpr const char* kVertexBody = R"(
in vec3 in_Position;
in vec4 in_Colour;
in vec3 in_Normal;
in vec2 in_TextureCoord0;

uniform mat4 u_World;
uniform mat4 u_View;
uniform mat4 u_Projection;

uniform int u_FogMode;      // 0 off, 1 per pixel (table), 2 per vertex
uniform bool u_RangeFog;
uniform float u_FogStart;
uniform float u_FogEnd;

uniform bool u_Lighting;
uniform vec4 u_Ambient;
uniform int u_LightEnabled[8];
uniform int u_LightKind[8];          // 1 point, 3 directional
uniform vec4 u_LightDiffuse[8];
uniform vec3 u_LightPosition[8];
uniform vec3 u_LightDirection[8];
uniform float u_LightRange[8];
uniform vec3 u_LightAttenuation[8];

out vec4 v_Colour;
flat out vec4 v_FlatColour;
out vec2 v_TexCoord;
out float v_FogFactor;

vec3 Light(vec3 worldPos, vec3 normal) {
  vec3 sum = u_Ambient.rgb;
  for (int i = 0; i < 8; ++i) {
    if (u_LightEnabled[i] == 0) continue;
    if (u_LightKind[i] == 3) {
      sum += u_LightDiffuse[i].rgb * max(dot(normal, -normalize(u_LightDirection[i])), 0.0);
    } else {
      vec3 toLight = u_LightPosition[i] - worldPos;
      float d = length(toLight);
      if (d > u_LightRange[i]) continue;
      vec3 a = u_LightAttenuation[i];
      float att = 1.0 / max(a.x + a.y * d + a.z * d * d, 1e-6);
      sum += u_LightDiffuse[i].rgb * max(dot(normal, toLight / max(d, 1e-6)), 0.0) * att;
    }
  }
  return clamp(sum, 0.0, 1.0);
}

void main() {
  vec4 world = u_World * vec4(in_Position, 1.0);
  vec4 view = u_View * world;
  vec4 clip = u_Projection * view;
  vec4 colour = in_Colour;
  if (u_Lighting) {
    vec3 n = mat3(u_World) * in_Normal;
    float len = length(n);
    colour.rgb *= Light(world.xyz, len > 0.0 ? n / len : n);
  }
  v_Colour = colour;
  v_FlatColour = colour;
  v_TexCoord = in_TextureCoord0;
  float depth = u_RangeFog ? length(view.xyz) : view.z;
  v_FogFactor = u_FogMode == 2 ? clamp((u_FogEnd - depth) / (u_FogEnd - u_FogStart), 0.0, 1.0) : 1.0;
  gl_Position = ClipFixup(clip);
}
)";

// The fragment text is kept in two halves so that FixedFunctionShader_Create can put
// kAlphaCompareGLSL between them: GLSL needs dev_Compare declared before main calls it. The in
// variables pair by name and type with the out variables of kVertexBody, so a change to one side
// has to be made on the other as well.
constexpr const char* kFragmentHead = R"(
in vec4 v_Colour;
flat in vec4 v_FlatColour;
in vec2 v_TexCoord;
in float v_FogFactor;

uniform bool u_Flat;
uniform bool u_Textured;
uniform int u_Combine;       // 0 modulate, 1 the texture alone
uniform sampler2D u_Texture;
uniform bool u_AlphaTest;
uniform int u_AlphaFunc;     // 1 never .. 8 always
uniform float u_AlphaRef;    // 0..255
uniform int u_FogMode;
uniform bool u_WFog;         // per-pixel fog on eye depth (perspective) rather than on z
uniform float u_FogStart;
uniform float u_FogEnd;
uniform vec4 u_FogColour;

out vec4 o_Colour;
)";

// The order is texture, alpha test, fog. Alpha is rounded to a whole number first so that it
// compares exactly with the 0..255 reference: 0.5 gives floor(127.5 + 0.5) = 128, which passes "at
// least 128". Fog mixes colour alone and leaves alpha as it was; with start 100, end 300 and depth
// 150 the factor is 150 / 200 = 0.75, so three quarters of the pixel's own colour remain.
constexpr const char* kFragmentBody = R"(
void main() {
  vec4 c = u_Flat ? v_FlatColour : v_Colour;
  if (u_Textured) {
    vec4 t = texture(u_Texture, v_TexCoord);
    c = u_Combine == 1 ? t : c * t;
  }
  if (u_AlphaTest && !dev_Compare(u_AlphaFunc, floor(c.a * 255.0 + 0.5), u_AlphaRef)) discard;
  float f = v_FogFactor;
  if (u_FogMode == 1) {
    float depth = u_WFog ? 1.0 / gl_FragCoord.w : gl_FragCoord.z;
    f = clamp((u_FogEnd - depth) / (u_FogEnd - u_FogStart), 0.0, 1.0);
  }
  if (u_FogMode != 0) c.rgb = mix(u_FogColour.rgb, c.rgb, f);
  o_Colour = c;
}
)";

// Shaders and programs keep their logs behind different GL calls, hence the flag. The caller must
// read the log before it deletes the object.
std::string InfoLog(GLuint object, bool program) {
  GLint length = 0;
  if (program)
    gl::glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else
    gl::glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0) return std::string();
  // One byte more than GL reports, all zero, so the text ends in a terminator whatever the driver
  // writes.
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  if (program)
    gl::glGetProgramInfoLog(object, length, nullptr, text.data());
  else
    gl::glGetShaderInfoLog(object, length, nullptr, text.data());
  // Built from the pointer, so the string stops at the first zero byte and carries none of the
  // padding.
  return std::string(text.data());
}

}  // namespace

// Numbers outside 1..7 fall through to true, so 8 and unknown functions let the pixel pass. The
// exact tests of 3 and 6 work on floats because kFragmentBody hands in whole numbers.
const char* const kAlphaCompareGLSL = R"(
bool dev_Compare(int func, float a, float b) {
  if (func == 1) return false;
  if (func == 2) return a < b;
  if (func == 3) return a == b;
  if (func == 4) return a <= b;
  if (func == 5) return a > b;
  if (func == 6) return a != b;
  if (func == 7) return a >= b;
  return true;
}
)";

// The order matters. A pixel is 2 / width of the clip range, so w / width is half a pixel: 1/640
// at width 640. The y offset is taken off before the flip and so points down the rows afterwards.
// Depth 0.25 with w 1 becomes -0.5. The scale comes last so that it shrinks the half-pixel offset
// with the position; applied earlier, the offset would be too large in the widened viewport.
const char* const kClipFixupGLSL = R"(
uniform vec4 u_ViewportSize;  // the viewport's width and height, then the scale of x and y
vec4 ClipFixup(vec4 clip) {
  clip.x += clip.w / u_ViewportSize.x;
  clip.y -= clip.w / u_ViewportSize.y;
  clip.y = -clip.y;
  clip.z = 2.0 * clip.z - clip.w;
  clip.xy *= u_ViewportSize.zw;
  return clip;
}
)";

// On success the caller owns the shader object until GLShader_Link takes it. A log that comes with
// a successful compile is not reported here, and error is left untouched.
GLuint GLShader_Compile(GLenum stage, const char* source, std::string* error) {
  const GLuint shader = gl::glCreateShader(stage);
  gl::glShaderSource(shader, 1, &source, nullptr);
  gl::glCompileShader(shader);
  GLint ok = GL_FALSE;
  gl::glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    if (error) *error = InfoLog(shader, false);
    gl::glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Takes over both stages: they are deleted whether the link succeeds or fails, so a caller must
// not delete them again. Attribute locations take effect only at a link, which is why every
// binding comes before glLinkProgram.
GLuint GLShader_Link(GLuint vertex, GLuint fragment, std::string* error) {
  const GLuint program = gl::glCreateProgram();
  gl::glAttachShader(program, vertex);
  gl::glAttachShader(program, fragment);
  gl::glBindAttribLocation(program, kAttribPosition, "in_Position");
  gl::glBindAttribLocation(program, kAttribColour, "in_Colour");
  gl::glBindAttribLocation(program, kAttribNormal, "in_Normal");
  gl::glBindAttribLocation(program, kAttribTexCoord0, "in_TextureCoord0");
  // Game shaders name the first set "in_TextureCoord" and the others by their number.
  gl::glBindAttribLocation(program, kAttribTexCoord0, "in_TextureCoord");
  // Sets 1 to 7 land on locations 4 to 10, straight after set 0 at location 3.
  for (GLuint set = 1; set < 8; ++set) {
    const std::string name = "in_TextureCoord" + std::to_string(set);
    gl::glBindAttribLocation(program, kAttribTexCoord0 + set, name.c_str());
  }
  // The further usages of the games' own vertex layouts.
  const std::pair<DeclUsage, const char*> further[] = {{DeclUsage::BlendWeight, "in_BlendWeight"},
                                                       {DeclUsage::Tangent, "in_Tangent"},
                                                       {DeclUsage::Binormal, "in_Binormal"},
                                                       {DeclUsage::Fog, "in_Fog"},
                                                       {DeclUsage::Depth, "in_Depth"}};
  // Binding a name the program does not declare has no effect, so one list serves the fixed shader
  // and the games' shaders alike.
  for (const auto& [usage, name] : further)
    gl::glBindAttribLocation(program, GLuint(Device_AttributeLocation(usage, 0)), name);
  gl::glLinkProgram(program);
  // A shader still attached is only marked for deletion and goes away with its program.
  gl::glDeleteShader(vertex);
  gl::glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  gl::glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    if (error) *error = InfoLog(program, true);
    gl::glDeleteProgram(program);
    return 0;
  }
  return program;
}

// Nothing is written to shader until the link has succeeded, so a failure leaves the caller's
// struct as it was.
bool FixedFunctionShader_Create(FixedFunctionShader* shader, std::string* error) {
  const std::string vertexText = std::string("#version 330 core\n") + kClipFixupGLSL + kVertexBody;
  const GLuint vertex = GLShader_Compile(GL_VERTEX_SHADER, vertexText.c_str(), error);
  if (!vertex) return false;
  const std::string fragmentText =
      std::string("#version 330 core\n") + kFragmentHead + kAlphaCompareGLSL + kFragmentBody;
  const GLuint fragment = GLShader_Compile(GL_FRAGMENT_SHADER, fragmentText.c_str(), error);
  // The vertex stage has not reached GLShader_Link yet, so it has to be released here.
  if (!fragment) {
    gl::glDeleteShader(vertex);
    return false;
  }
  const GLuint program = GLShader_Link(vertex, fragment, error);
  if (!program) return false;

  FixedFunctionShader& s = *shader;
  s.program = program;
  // A uniform the compiler dropped as unused gives -1, and glUniform calls ignore that location.
  auto at = [program](const char* name) { return gl::glGetUniformLocation(program, name); };
  s.world = at("u_World");
  s.view = at("u_View");
  s.projection = at("u_Projection");
  s.viewportSize = at("u_ViewportSize");
  s.flat = at("u_Flat");
  s.textured = at("u_Textured");
  s.combine = at("u_Combine");
  s.texture = at("u_Texture");
  s.alphaTest = at("u_AlphaTest");
  s.alphaFunc = at("u_AlphaFunc");
  s.alphaRef = at("u_AlphaRef");
  s.fogMode = at("u_FogMode");
  s.rangeFog = at("u_RangeFog");
  s.wFog = at("u_WFog");
  s.fogStart = at("u_FogStart");
  s.fogEnd = at("u_FogEnd");
  s.fogColour = at("u_FogColour");
  s.lighting = at("u_Lighting");
  s.ambient = at("u_Ambient");
  // For an array the plain name gives the location of element 0; one glUniform call with a count
  // fills the rest.
  s.lightEnabled = at("u_LightEnabled");
  s.lightKind = at("u_LightKind");
  s.lightDiffuse = at("u_LightDiffuse");
  s.lightPosition = at("u_LightPosition");
  s.lightDirection = at("u_LightDirection");
  s.lightRange = at("u_LightRange");
  s.lightAttenuation = at("u_LightAttenuation");
  return true;
}

// Needs the context current. The struct goes back to its defaults, so a second call does nothing.
void FixedFunctionShader_Destroy(FixedFunctionShader* shader) {
  if (shader->program) gl::glDeleteProgram(shader->program);
  *shader = FixedFunctionShader{};
}
