// Plain OpenGL 3.3 pieces of the benchmarks' raw peers: the engine's own fixed-function shader set
// up with the engine's current view and projection, and a ring buffer's next range mapped without
// synchronisation (the whole buffer given up when the ring wraps).
#pragma once

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/render/device/fixed_function_shader.h"
#include "engine/render/device/gl_functions.h"
#include "engine/render/transforms.h"

// Made after the engine's device and view, and left in use: world identity, the engine's view and
// projection, the viewport's size and whether it reads texture unit 0. Exits when the shader
// cannot be made.
inline void RawGL_CreateShader(FixedFunctionShader* shader, int viewWidth, int viewHeight, bool textured) {
  std::string error;
  if (!FixedFunctionShader_Create(shader, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  gl::glUseProgram(shader->program);
  Matrix identity, view, projection;
  Matrix_Identity(&identity);
  GR_GetMatrix(kMatrixView, &view);
  GR_GetMatrix(kMatrixProjection, &projection);
  gl::glUniformMatrix4fv(shader->world, 1, GL_FALSE, &identity.m[0][0]);
  gl::glUniformMatrix4fv(shader->view, 1, GL_FALSE, &view.m[0][0]);
  gl::glUniformMatrix4fv(shader->projection, 1, GL_FALSE, &projection.m[0][0]);
  // The device may draw through a wider viewport than the view (see its SetViewport): the same
  // scale takes the raw peer's vertices to the same pixels.
  GLint drawn[4] = {0, 0, viewWidth, viewHeight};
  gl::glGetIntegerv(GL_VIEWPORT, drawn);
  gl::glUniform4f(shader->viewportSize, float(viewWidth), float(viewHeight), float(viewWidth) / float(std::max(1, drawn[2])),
                  float(viewHeight) / float(std::max(1, drawn[3])));
  gl::glUniform1i(shader->textured, textured ? 1 : 0);
  if (textured) gl::glUniform1i(shader->texture, 0);
}

// The next bytes of the ring buffer bound to GL_ARRAY_BUFFER (of size bytes in all), mapped for
// writing; used, the bytes in use, goes back to 0 when they do not fit. The caller unmaps, draws
// from used and adds bytes to it.
inline void* RawGL_MapRing(size_t* used, size_t size, size_t bytes) {
  GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
  if (*used + bytes > size) {
    *used = 0;
    access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
  }
  return gl::glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(*used), GLsizeiptr(bytes), access);
}
