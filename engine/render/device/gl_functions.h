// The OpenGL 3.3 core entry points the device layer uses, loaded once a context is current.
#pragma once

#include <GL/glcorearb.h>

// One pointer per entry point; the X-list keeps the declaration and the loader in step.
#define HOLDOUT_GL_FUNCTIONS(X)                                                       \
  X(PFNGLGETSTRINGPROC, glGetString)                                                  \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                              \
  X(PFNGLGETERRORPROC, glGetError)                                                    \
  X(PFNGLENABLEPROC, glEnable)                                                        \
  X(PFNGLDISABLEPROC, glDisable)                                                      \
  X(PFNGLVIEWPORTPROC, glViewport)                                                    \
  X(PFNGLDEPTHRANGEPROC, glDepthRange)                                                \
  X(PFNGLFLUSHPROC, glFlush)                                                          \
  X(PFNGLSCISSORPROC, glScissor)                                                      \
  X(PFNGLCLEARCOLORPROC, glClearColor)                                                \
  X(PFNGLCLEARDEPTHPROC, glClearDepth)                                                \
  X(PFNGLCLEARSTENCILPROC, glClearStencil)                                            \
  X(PFNGLCLEARPROC, glClear)                                                          \
  X(PFNGLCOLORMASKPROC, glColorMask)                                                  \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                                                  \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                  \
  X(PFNGLSTENCILMASKPROC, glStencilMask)                                              \
  X(PFNGLSTENCILFUNCPROC, glStencilFunc)                                              \
  X(PFNGLSTENCILOPPROC, glStencilOp)                                                  \
  X(PFNGLBLENDFUNCPROC, glBlendFunc)                                                  \
  X(PFNGLBLENDEQUATIONPROC, glBlendEquation)                                          \
  X(PFNGLBLENDCOLORPROC, glBlendColor)                                                \
  X(PFNGLCULLFACEPROC, glCullFace)                                                    \
  X(PFNGLFRONTFACEPROC, glFrontFace)                                                  \
  X(PFNGLPOLYGONMODEPROC, glPolygonMode)                                              \
  X(PFNGLPROVOKINGVERTEXPROC, glProvokingVertex)                                      \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                              \
  X(PFNGLREADPIXELSPROC, glReadPixels)                                                \
  X(PFNGLREADBUFFERPROC, glReadBuffer)                                                \
  X(PFNGLDRAWBUFFERPROC, glDrawBuffer)                                                \
  X(PFNGLFINISHPROC, glFinish)                                                        \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                                \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                      \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                      \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)                      \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                        \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                                      \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                    \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                              \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                    \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                              \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample)        \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                          \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                                \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                          \
  X(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange)                                        \
  X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer)                                              \
  X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                                              \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                      \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                      \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                      \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)                    \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                              \
  X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f)                                        \
  X(PFNGLVERTEXATTRIB3FPROC, glVertexAttrib3f)                                        \
  X(PFNGLVERTEXATTRIB2FPROC, glVertexAttrib2f)                                        \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                            \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                            \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                            \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                          \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                              \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                    \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                          \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                          \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                            \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                                \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                              \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                            \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                  \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                                  \
  X(PFNGLUNIFORM1IVPROC, glUniform1iv)                                                \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                                  \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                                                  \
  X(PFNGLUNIFORM4FPROC, glUniform4f)                                                  \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                                \
  X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                                \
  X(PFNGLUNIFORM1FVPROC, glUniform1fv)                                                \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                                    \
  X(PFNGLUNIFORMMATRIX2FVPROC, glUniformMatrix2fv)                                  \
  X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                                  \
  X(PFNGLUNIFORM2FVPROC, glUniform2fv)                                              \
  X(PFNGLUNIFORM2IVPROC, glUniform2iv)                                              \
  X(PFNGLUNIFORM3IVPROC, glUniform3iv)                                              \
  X(PFNGLUNIFORM4IVPROC, glUniform4iv)                                              \
  X(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform)                                  \
  X(PFNGLGENSAMPLERSPROC, glGenSamplers)                                              \
  X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                                        \
  X(PFNGLBINDSAMPLERPROC, glBindSampler)                                              \
  X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                                  \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                          \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                                              \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                                              \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                        \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                                \
  X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                          \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                          \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)

// Turns each X-list entry into an extern declaration of a function pointer of the listed PFN type.
// The .cpp expands the same list twice: once to define every pointer as nullptr, and once inside
// GL_LoadFunctions to fill them in. Adding one line to HOLDOUT_GL_FUNCTIONS therefore adds the
// declaration, the definition and the load step together. Each entry's type must be the PFN type
// that matches its name, because the loader casts the looked-up address to that type. The macro is
// undefined right after use, so only the list itself leaves this header.
#define HOLDOUT_GL_DECLARE(type, name) extern type name;
namespace gl {
// Placing the expansion in namespace gl gives names such as gl::glClear, so callers must use the
// gl:: prefix to reach these pointers. Every pointer stays nullptr until GL_LoadFunctions
// succeeds, and that needs a current context. Loading follows list order and stops at the first
// name SDL cannot resolve. For example, if glBlitFramebuffer is absent, glGetString through
// glCheckFramebufferStatus are set, while glBlitFramebuffer and every later entry stay nullptr,
// and missing receives "glBlitFramebuffer". The lookup uses the stringized entry name, so that
// name must be exactly the GL symbol.
HOLDOUT_GL_FUNCTIONS(HOLDOUT_GL_DECLARE)
}  // namespace gl
#undef HOLDOUT_GL_DECLARE

// Loads every entry point through the current context; false (with the missing name in
// `missing`) when one is absent.
bool GL_LoadFunctions(const char** missing);
