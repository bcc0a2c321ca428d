// The OpenGL 3.3 core entry points, looked up through SDL once a context is current.
#include "engine/render/device/gl_functions.h"

#include <SDL2/SDL_video.h>

#define HOLDOUT_GL_DEFINE(type, name) type name = nullptr;
namespace gl {
HOLDOUT_GL_FUNCTIONS(HOLDOUT_GL_DEFINE)
}  // namespace gl
#undef HOLDOUT_GL_DEFINE

bool GL_LoadFunctions(const char** missing) {
#define HOLDOUT_GL_LOAD(type, name)                                                  \
  gl::name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));                   \
  if (!gl::name) {                                                                   \
    if (missing) *missing = #name;                                                   \
    return false;                                                                    \
  }
  HOLDOUT_GL_FUNCTIONS(HOLDOUT_GL_LOAD)
#undef HOLDOUT_GL_LOAD
  return true;
}
