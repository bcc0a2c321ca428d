// Rendering's side of the service interface that the runtime core and the world model call.
#include "engine/core/builtin_registrars.h"
#include "engine/core/seams/render_services.h"
#include "engine/render/builtin_images.h"
#include "engine/render/d3d_builtins.h"
#include "engine/render/display.h"
#include "engine/render/graphics_builtins.h"
#include "engine/render/graphics_device.h"
#include "engine/render/main_window.h"
#include "engine/render/png_writer.h"
#include "engine/render/primitives.h"
#include "engine/render/read_back.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/screen_drawing.h"
#include "engine/render/shader_builtins.h"
#include "engine/render/shaders.h"
#include "engine/render/splash.h"
#include "engine/render/surfaces.h"
#include "engine/render/text.h"
#include "engine/render/textures.h"
#include "engine/render/vertex_buffer.h"
#include "engine/render/vertex_format.h"
#include "engine/world/header_chunk.h"

namespace {

// Adapts the service interface to the rendering functions. It holds no data, so state lives in the
// modules behind it. Where a member and a global function share a name, the call needs the leading
// ::, since without it the name finds the member itself and recurses without end. A few members
// read a field straight from shared state instead of calling on.
class RenderServicesImpl final : public RenderServices {
 public:
  bool GR_Window_Create(int width, int height) override { return ::GR_Window_Create(width, height); }
  // The application surface takes its size from the header, not from the width and height
  // arguments, which go to the device start alone. The size is stored before that start and stays
  // stored when it returns false.
  bool GR_D3D_Init(int width, int height, unsigned infoFlags) override {
    // Until the first frame makes it, the application surface has the header's window size.
    AppSurface().width = Header().windowWidth;
    AppSurface().height = Header().windowHeight;
    return ::GR_D3D_Init(width, height, infoFlags);
  }
  void GR_Window_SetColour(unsigned colour) override { ::GR_Window_SetColour(colour); }
  // Does nothing while the window is still marked as not yet shown, so a request for focus cannot
  // bring it forward early.
  void GR_Window_SetFocus() override {
    if (!MainWindow().notYetShown) GR_Window_BringToFront();
  }
  bool GR_Window_Exists() override { return ::GR_Window_Exists(); }

  bool GR_Texture_GetInterpolation() override { return ::GR_Texture_GetInterpolation(); }
  void GR_Texture_SetInterpolation(bool on) override { ::GR_Texture_SetInterpolation(on); }

  int GR_Texture_CreateFromImageData(const unsigned char* data, unsigned long available, bool flag) override {
    return ::GR_Texture_CreateFromImageData(data, available, flag ? 1 : 0);
  }
  void GR_Texture_SetCreateOnDemand(bool on) override { ::GR_Texture_SetCreateOnDemand(on); }
  // Table and size come from the same module and are passed together, so the count the texture
  // code gets belongs to the table it gets.
  void GR_Texture_SetEmbeddedTable() override {
    ::GR_Texture_SetEmbeddedTable(BuiltinImages_Table(), BuiltinImages_Size());
  }
  void GR_DrawSplash(const unsigned char* png, unsigned long size, float left, float top, float right, float bottom,
                     float bottomV) override {
    ::GR_DrawSplash(png, size, left, top, right, bottom, bottomV);
  }
  void GR_Draw_ResetCirclePrecision() override { ::GR_Draw_ResetCirclePrecision(); }
  void GR_Texture_Shutdown() override { ::GR_Texture_Shutdown(); }

  bool HasDisplay() override { return GR_Window_HasDisplay(); }

  bool GR_StartFrame() override { return ::GR_StartFrame(); }
  bool GR_EndFrame(bool present) override { return ::GR_EndFrame(present); }
  void GR_D3D_LeaveFullscreen() override { ::GR_D3D_LeaveFullscreen(); }
  void GR_Window_ApplyPendingSize() override { ::GR_Window_ApplyPendingSize(); }
  bool GR_D3D_ResetDevice() override { return ::GR_D3D_ResetDevice(); }
  void Window_SetCaption(const char* text, bool force) override { ::Window_SetCaption(text, force); }
  int GR_Window_GetWidth() override { return ::GR_Window_GetWidth(); }
  int GR_Window_GetHeight() override { return ::GR_Window_GetHeight(); }
  // width and height go in as the wanted size and come back as the size read, so the caller must
  // use the returned values to step through the block. With limits of 800 x 600, a request for 800
  // x 600 at (700, 0) comes back as at most 100 x 600. On null there is no block to free.
  uint32_t* GR_ReadScreenPixels(int limitWidth, int limitHeight, int x, int y, int* width, int* height) override {
    return ::GR_ReadScreenPixels(limitWidth, limitHeight, x, y, width, height);
  }
  bool write_png_file(const char* name, const unsigned char* pixels, int width, int height) override {
    return ::write_png_file(name, pixels, width, height);
  }

  bool Window_PumpMessages() override { return ::Window_PumpMessages(); }
  // Reads the value kept in the device state; the device itself is not asked here.
  int AntiAliasingCaps() override { return GR_DeviceState().supportedMultisample; }
  int ViewCurrent() override { return ViewDraw().viewCurrent; }
  int ApplicationSurface() override { return AppSurface().id; }

  void GR_DumpFrameStats() override { ::GR_DumpFrameStats(); }
  void GR_Text_Reset() override { ::GR_Text_Reset(); }
  void GR_Text_Shutdown() override { ::GR_Text_Shutdown(); }
  void GR_Text_Draw(float x, float y, const char* text, int separation, int width) override {
    ::GR_Text_Draw(x, y, text, separation, width);
  }
  // The measure takes the widest line; line separation changes heights only.
  int GR_Text_Width(const char* text, int /*separation*/, int width) override { return ::GR_Text_Width(text, width); }
  // Unlike the width measure above, this hands the line separation on, because drawing several
  // lines needs it.
  void GR_Text_DrawTransformed(float x, float y, const char* text, int separation, int width, float xscale,
                               float yscale, float angle) override {
    ::GR_Text_DrawTransformed(x, y, text, separation, width, xscale, yscale, angle);
  }
  void GR_Text_SetFont(int32_t font) override { ::GR_Text_SetFont(font); }
  void GR_Text_SetHAlign(int32_t align) override { ::GR_Text_SetHAlign(align); }
  void GR_Draw_SetColour(uint32_t colour) override { ::GR_Draw_SetColour(colour); }
  void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) override {
    ::GR_Draw_Rectangle(x1, y1, x2, y2, outline);
  }
  void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, bool outline) override {
    ::GR_Draw_RectangleColour(x1, y1, x2, y2, c1, c2, c3, c4, outline);
  }
  void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) override {
    ::GR_Draw_Ellipse(x1, y1, x2, y2, outline);
  }
  void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                             bool outline) override {
    ::GR_Draw_EllipseColour(x1, y1, x2, y2, centre, edge, outline);
  }
  void GR_Draw_Line(float x1, float y1, float x2, float y2) override { ::GR_Draw_Line(x1, y1, x2, y2); }
  void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) override {
    ::GR_Draw_Triangle(x1, y1, x2, y2, x3, y3, outline);
  }
  void GR_Draw_Point(float x, float y) override { ::GR_Draw_Point(x, y); }
  uint32_t GR_Draw_GetColour() override { return ::GR_Draw_GetColour(); }
  void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size) override {
    ::GR_Draw_Arrow(x1, y1, x2, y2, size);
  }
  void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minimum,
                         uint32_t middle, uint32_t maximum, int direction, bool showBack, bool showBorder) override {
    ::GR_Draw_Healthbar(x1, y1, x2, y2, amount, back, minimum, middle, maximum, direction, showBack, showBorder);
  }
  bool GR_Window_GetFullscreen() override { return ::GR_Window_GetFullscreen(); }
  void GR_Window_SetFullscreen(bool fullscreen) override { ::GR_Window_SetFullscreen(fullscreen); }
  void GR_Shutdown() override { ::GR_Shutdown(); }
  void GR_Window_Destroy() override { ::GR_Window_Destroy(); }
  void GR_Window_InitViewRects() override { ::GR_Window_InitViewRects(); }
  void GR_DrawScreen() override { ::GR_DrawScreen(); }
  void GR_Window_FitToRoom() override { ::GR_Window_FitToRoom(); }
  void GR_Window_SetCursor(int cursor) override { ::GR_Window_SetCursor(cursor); }
  // The interface returns float for both mouse coordinates, so the result is converted here.
  float GR_Window_ViewsMouseX(int device) override { return float(::GR_Window_ViewsMouseX(device)); }
  float GR_Window_ViewsMouseY(int device) override { return float(::GR_Window_ViewsMouseY(device)); }

  int Shader_Find(const char* name) override { return ::Shader_Find(name); }
  int Shader_Count() override { return ::Shader_Count(); }
  // Gives null for an index without a shader, so a loop up to Shader_Count has to test each name.
  // The pointer is the shader's own name and not a copy: do not free it, or keep it longer than
  // the shader.
  const char* Shader_NameAt(int index) override {
    // Existence is tested before the lookup, so Shader_Get is never called from here with an index
    // that has no shader.
    const Shader* s = ::Shader_Exists(index) ? ::Shader_Get(index) : nullptr;
    return s ? s->name : nullptr;
  }

  bool GR_Surface_Exists(int id) override { return ::GR_Surface_Exists(id); }
  int GR_Surface_GetWidth(int id) override { return ::GR_Surface_GetWidth(id); }
  int GR_Surface_GetHeight(int id) override { return ::GR_Surface_GetHeight(id); }
  // out must have room for width x height x 4 bytes of the surface's own size, as no length is
  // passed to check against. A surface of 64 x 32 needs 8192 bytes.
  bool GR_Surface_ReadPixels(int id, unsigned char* out) override { return ::GR_Surface_ReadPixels(id, out); }
  // pixels must hold the surface's full width x height x 4 bytes, since the whole block is copied
  // before anything is written to the texture.
  bool GR_Surface_WritePixels(int id, const unsigned char* pixels) override {
    return ::GR_Surface_WritePixels(id, pixels);
  }

  // Fills a view of the buffer without copying its vertices. When the id has no buffer it returns
  // false and leaves *out untouched, so the result must be tested before the view is used.
  bool VertexBuffer_Get(int id, VertexBufferView* out) override {
    const Buffer_Vertex* b = ::VertexBuffer_Get(id);
    if (!b) return false;
    // The buffer goes on owning this memory; the view is good only while the buffer keeps the same
    // block.
    out->data = b->data.get();
    out->frozen = b->frozen;
    // A buffer without a format has a vertex size of 0, so test it before dividing by it. In that
    // case the count below is the buffer's own figure, not one checked against the block.
    out->vertexSize = b->format ? b->format->stride : 0;
    // Only whole vertices inside the block are read, whatever the unchecked writers counted.
    out->vertexCount = b->format ? b->DrawableVertices() : b->vertexCount;
    return true;
  }
  // The sense is turned round on the way: release mode true reaches VertexBuffer_RegisterWriters
  // as false.
  void VertexBuffer_SetReleaseMode(bool release) override { VertexBuffer_RegisterWriters(!release); }
  void VertexFormat_FreeAll() override { ::VertexFormat_FreeAll(); }
  void VertexFormat_Shutdown() override { ::VertexFormat_Shutdown(); }
};

}  // namespace

// Connects rendering to the rest of the engine: first the service object, then the chunk reader
// for shaders, then the registrars of the built-ins.
void Render_RegisterServices() {
  // Static because the slot is given its address: the object has to outlive this function, and a
  // second call would set the same one again.
  static RenderServicesImpl services;
  RenderServiceSlot().Set(&services);
  Shader_RegisterChunkReader();
  // Two registrars share the name "Graphic" and differ in rank, which lets the second set take a
  // later place than the first.
  Runner_AddBuiltinRegistrar("Graphic", RegisterGraphicsFunctions, kGraphicRankRender);
  Runner_AddBuiltinRegistrar("Graphic", RegisterGraphicsLastFunctions, kGraphicRankRenderLast);
  Runner_AddBuiltinRegistrar("3D", RegisterD3DFunctions);
  // Both "Shaders" registrars go in without a rank of their own, so the order of these two calls
  // is the one thing here that tells them apart.
  Runner_AddBuiltinRegistrar("Shaders", RegisterShaderFunctions);
  Runner_AddBuiltinRegistrar("Shaders", RegisterVertexFormatFunctions);
  // Rendering registers before the byte buffers do: the vertex rows follow the buffer rows.
  Runner_AddBuiltinRegistrar("Buffers", RegisterVertexFunctions, 1);
}
