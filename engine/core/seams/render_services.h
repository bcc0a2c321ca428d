// What the runtime core and the world model ask of rendering: the main window and its message
// pump, the graphics device, the frame, and the start-up and shutdown steps of the drawing
// modules. Implemented by engine/render/ (render_registration.cpp), which registers it at
// start-up.
#pragma once

#include <cstdint>

#include "engine/core/seams/service_slot.h"

struct RenderServices {
  virtual ~RenderServices() = default;

  // Start-up
  virtual void GR_Texture_SetEmbeddedTable() {}
  virtual void GR_Draw_ResetCirclePrecision() {}
  virtual void GR_Window_InitViewRects() {}
  // Creates the main window with the header's client size; false when no window can be made.
  virtual bool GR_Window_Create(int /*width*/, int /*height*/) { return true; }
  // Creates the graphics device; false when there is none.
  virtual bool GR_D3D_Init(int /*width*/, int /*height*/, unsigned /*infoFlags*/) { return true; }
  virtual void GR_Window_SetFocus() {}
  // The window's background colour (24-bit blue-green-red), from the option chunk.
  virtual void GR_Window_SetColour(unsigned /*colour*/) {}
  // Sets the display mode; -1 leaves a value unchanged.
  virtual void GR_SetDisplayMode(int /*width*/, int /*height*/, int /*frequency*/, int /*depth*/) {}
  virtual bool GR_Window_Exists() { return false; }

  // Texture filtering
  virtual bool GR_Texture_GetInterpolation() { return false; }
  virtual void GR_Texture_SetInterpolation(bool /*on*/) {}
  // A texture from encoded image bytes (a texture page of the game data); available is an upper
  // bound of the bytes the image may use. Returns the texture id, or -1 when no texture was made.
  virtual int GR_Texture_CreateFromImageData(const unsigned char* /*data*/, unsigned long /*available*/,
                                             bool /*flag*/) {
    return -1;
  }
  // "options.ini": textures are made when first used.
  virtual void GR_Texture_SetCreateOnDemand(bool /*on*/) {}

  // The splash screen: clears the frame to 0xFF000000 and draws the image (PNG bytes, or the
  // built-in splash picture when png is null) between the given window fractions.
  virtual void GR_DrawSplash(const unsigned char* /*png*/, unsigned long /*size*/, float /*left*/, float /*top*/,
                             float /*right*/, float /*bottom*/, float /*bottomV*/) {}

  // True when a real display is available to show windows and dialogs.
  virtual bool HasDisplay() { return false; }

  // The frame
  virtual bool GR_StartFrame() { return true; }
  virtual bool GR_EndFrame(bool /*present*/) { return true; }
  virtual void GR_D3D_LeaveFullscreen() {}
  // The display-change countdown: re-apply a pending window size, or reset the device.
  virtual void GR_Window_ApplyPendingSize() {}
  virtual bool GR_D3D_ResetDevice() { return true; }

  // The window's caption (kept when the splash mode allows it or when forced).
  virtual void Window_SetCaption(const char* /*text*/, bool /*force*/) {}
  // The window's client size.
  virtual int GR_Window_GetWidth() { return 0; }
  virtual int GR_Window_GetHeight() { return 0; }
  // Reads a width x height block of the current target from (x, y), cut to limitWidth x
  // limitHeight and to the target (the size read is given back): rows top first, bytes blue,
  // green, red, alpha, in a block the caller frees with MemoryManager::Free; null when nothing
  // was read.
  virtual uint32_t* GR_ReadScreenPixels(int /*limitWidth*/, int /*limitHeight*/, int /*x*/, int /*y*/,
                                        int* /*width*/, int* /*height*/) {
    return nullptr;
  }
  // Saves RGBA pixels (rows top first) as a PNG file in the save area; true when written.
  virtual bool write_png_file(const char* /*name*/, const unsigned char* /*pixels*/, int /*width*/, int /*height*/) {
    return false;
  }

  // Window messages: handles every waiting message; returns false when the window was asked to
  // quit.
  virtual bool Window_PumpMessages() { return true; }
  virtual void PostQuitToMainWindow() {}

  // Shutdown steps, in the order the runner calls them
  virtual void VertexFormat_ReleaseCache() {}
  virtual void VertexFormat_FreeAll() {}
  virtual void GR_DumpFrameStats() {}
  virtual void GR_Texture_Shutdown() {}
  virtual void GR_Text_Shutdown() {}
  virtual void GR_Shutdown() {}
  virtual void GR_Window_Destroy() {}

  // The anti-aliasing capability found when the device was made (display_aa)
  virtual int AntiAliasingCaps() { return 0; }
  // The view being drawn (view_current) and the application surface's id (application_surface;
  // the bit pattern 0xfeeedead before the surface exists).
  virtual int ViewCurrent() { return 0; }
  virtual int ApplicationSurface() { return int(0xFEEEDEADu); }
  // Shaders by name (case-sensitive); -1 when absent.
  virtual int Shader_Find(const char* /*name*/) { return -1; }
  // The shader table's size and the name of an existing shader by index (null when none).
  virtual int Shader_Count() { return 0; }
  virtual const char* Shader_NameAt(int /*index*/) { return nullptr; }

  // What the frame loop and the step ask of the window and the drawing
  // Draws one whole frame of the current room into the back buffer.
  virtual void GR_DrawScreen() {}
  // Sizes the window and the views for the room that has just started.
  virtual void GR_Window_FitToRoom() {}
  // 0 the default arrow, -1 none, other cursor constants the matching system cursors.
  virtual void GR_Window_SetCursor(int /*cursor*/) {}
  // The mouse position of a device in room coordinates, through the view under the mouse.
  virtual float GR_Window_ViewsMouseX(int /*device*/) { return 0; }
  virtual float GR_Window_ViewsMouseY(int /*device*/) { return 0; }
  virtual bool GR_Window_IsActive() { return true; }
  virtual bool GR_Window_IsVisible() { return true; }
  // Game end: the text drawing state and the render-state cache back to their defaults.
  virtual void GR_Text_Reset() {}
  // A text in the current font, colour and alignment, and its width in pixels (separation and
  // width -1: no line separation or width limit). Nothing is drawn until rendering has fonts.
  virtual void GR_Text_Draw(float /*x*/, float /*y*/, const char* /*text*/, int /*separation*/, int /*width*/) {}
  virtual int GR_Text_Width(const char* /*text*/, int /*separation*/, int /*width*/) { return 0; }
  virtual void GR_Text_DrawTransformed(float /*x*/, float /*y*/, const char* /*text*/, int /*separation*/,
                                       int /*width*/, float /*xscale*/, float /*yscale*/, float /*angle*/) {}
  virtual void GR_Text_SetFont(int32_t /*font*/) {}
  virtual void GR_Text_SetHAlign(int32_t /*align*/) {}

  // 2-D primitives for the world's built-ins, in the current draw colour and alpha (colours are
  // 24-bit blue-green-red; corner colours top-left, top-right, bottom-right, bottom-left).
  virtual void GR_Draw_SetColour(uint32_t /*colour*/) {}
  virtual void GR_Draw_Rectangle(float /*x1*/, float /*y1*/, float /*x2*/, float /*y2*/, bool /*outline*/) {}
  virtual void GR_Draw_RectangleColour(float /*x1*/, float /*y1*/, float /*x2*/, float /*y2*/, uint32_t /*c1*/,
                                       uint32_t /*c2*/, uint32_t /*c3*/, uint32_t /*c4*/, bool /*outline*/) {}
  virtual void GR_Draw_Ellipse(float /*x1*/, float /*y1*/, float /*x2*/, float /*y2*/, bool /*outline*/) {}
  virtual void GR_Draw_EllipseColour(float /*x1*/, float /*y1*/, float /*x2*/, float /*y2*/, uint32_t /*centre*/,
                                     uint32_t /*edge*/, bool /*outline*/) {}
  virtual void GR_Draw_Line(float /*x1*/, float /*y1*/, float /*x2*/, float /*y2*/) {}
  virtual void GR_Draw_Triangle(float /*x1*/, float /*y1*/, float /*x2*/, float /*y2*/, float /*x3*/, float /*y3*/,
                                bool /*outline*/) {}
  virtual void GR_Draw_Point(float /*x*/, float /*y*/) {}
  // The current draw colour (blue-green-red).
  virtual uint32_t GR_Draw_GetColour() { return 0; }
  virtual void GR_Draw_Arrow(float /*x1*/, float /*y1*/, float /*x2*/, float /*y2*/, float /*size*/) {}
  // amount 0 to 100 of the bar; direction 0 grows from the left.
  virtual void GR_Draw_Healthbar(float /*x1*/, float /*y1*/, float /*x2*/, float /*y2*/, float /*amount*/,
                                 uint32_t /*back*/, uint32_t /*minimum*/, uint32_t /*middle*/, uint32_t /*maximum*/,
                                 int /*direction*/, bool /*showBack*/, bool /*showBorder*/) {}
  virtual bool GR_Window_GetFullscreen() { return false; }
  virtual void GR_Window_SetFullscreen(bool /*fullscreen*/) {}

  // Surfaces as byte buffers see them: existence, size, and all pixels as packed rows of
  // 32-bit pixels (width x height x 4 bytes, top row first). No surface exists by default.
  virtual bool GR_Surface_Exists(int /*id*/) { return false; }
  virtual int GR_Surface_GetWidth(int /*id*/) { return 0; }
  virtual int GR_Surface_GetHeight(int /*id*/) { return 0; }
  virtual bool GR_Surface_ReadPixels(int /*id*/, unsigned char* /*out*/) { return false; }
  virtual bool GR_Surface_WritePixels(int /*id*/, const unsigned char* /*pixels*/) { return false; }
  // A vertex buffer's bytes as the buffer built-ins copy them; false when the id names none.
  // vertexSize is 0 when the buffer has no format.
  struct VertexBufferView {
    const unsigned char* data = nullptr;
    int vertexCount = 0;
    int vertexSize = 0;
    bool frozen = false;
  };
  virtual bool VertexBuffer_Get(int /*id*/, VertexBufferView* /*out*/) { return false; }
  // The release-mode switch (rwl_release_mode): the vertex writers, vertex_submit and
  // vertex_freeze take their unchecked handlers while release is true.
  virtual void VertexBuffer_SetReleaseMode(bool /*release*/) {}
  // The game's end: every vertex format freed and a format being built dropped.
  virtual void VertexFormat_Shutdown() {}
  virtual void RenderStateCache_Reset() {}
};

inline ServiceSlot<RenderServices>& RenderServiceSlot() {
  static ServiceSlot<RenderServices> slot;
  return slot;
}
inline RenderServices& RenderService() { return RenderServiceSlot().Get(); }

// Registers rendering's implementation (the program calls it before the runner starts).
void Render_RegisterServices();
