// The plain OpenGL 3.3 peer of the engine's batched quads: quads written by hand into a ring
// buffer mapped without synchronisation (the whole buffer given up when the ring wraps) and drawn
// with one call a frame, through the engine's own fixed-function shader, view and projection, so
// that both put the same quads on the same pixels. Shared by the benchmarks that draw quads.
#pragma once

#include "bench/raw_gl.h"

struct RawRingQuads {
  struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  FixedFunctionShader shader;
  GLuint vao = 0, buffer = 0, texture = 0;
  size_t size = 8u << 20, used = 0;
};

// Made after the engine's device and view: the shader, a 64 x 64 texture of the given texels
// (A8R8G8B8 words) and the ring. Exits when the shader cannot be made.
inline RawRingQuads* RawRingQuads_Create(const uint32_t* texels, int viewWidth, int viewHeight) {
  auto* r = new RawRingQuads;
  RawGL_CreateShader(&r->shader, viewWidth, viewHeight, true);
  gl::glGenTextures(1, &r->texture);
  gl::glActiveTexture(GL_TEXTURE0);
  gl::glBindTexture(GL_TEXTURE_2D, r->texture);
  gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl::glGenVertexArrays(1, &r->vao);
  gl::glBindVertexArray(r->vao);
  gl::glGenBuffers(1, &r->buffer);
  gl::glBindBuffer(GL_ARRAY_BUFFER, r->buffer);
  gl::glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(r->size), nullptr, GL_STREAM_DRAW);
  gl::glEnableVertexAttribArray(kAttribPosition);
  gl::glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
  gl::glEnableVertexAttribArray(kAttribColour);
  gl::glVertexAttribPointer(kAttribColour, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<void*>(12));
  gl::glEnableVertexAttribArray(kAttribTexCoord0);
  gl::glVertexAttribPointer(kAttribTexCoord0, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(16));
  gl::glVertexAttrib3f(kAttribNormal, 0, 0, 0);
  return r;
}

// One frame of n quads: quad i covers (x[i], y[i]) to (x[i] + w, y[i] + h) with texture
// coordinates u0 to u1 on both axes and the A8R8G8B8 colour; drawn with one call, then waited for.
inline void RawRingQuads_Frame(RawRingQuads& r, int n, const float* x, const float* y, float w, float h, float u0,
                               float u1, uint32_t colour) {
  using Vertex = RawRingQuads::Vertex;
  const size_t bytes = size_t(n) * 6 * sizeof(Vertex);
  gl::glBindVertexArray(r.vao);
  gl::glBindBuffer(GL_ARRAY_BUFFER, r.buffer);
  gl::glUseProgram(r.shader.program);
  gl::glActiveTexture(GL_TEXTURE0);
  gl::glBindTexture(GL_TEXTURE_2D, r.texture);
  auto* v = static_cast<Vertex*>(RawGL_MapRing(&r.used, r.size, bytes));
  for (int i = 0; i < n; ++i) {
    const float x0 = x[i], y0 = y[i], x1 = x0 + w, y1 = y0 + h;
    const Vertex a{x0, y0, 0, colour, u0, u0}, b{x1, y0, 0, colour, u1, u0};
    const Vertex c{x1, y1, 0, colour, u1, u1}, d{x0, y1, 0, colour, u0, u1};
    v[0] = a, v[1] = b, v[2] = c, v[3] = c, v[4] = d, v[5] = a;
    v += 6;
  }
  gl::glUnmapBuffer(GL_ARRAY_BUFFER);
  gl::glDrawArrays(GL_TRIANGLES, GLint(r.used / sizeof(Vertex)), n * 6);
  r.used += bytes;
  gl::glFinish();
}
