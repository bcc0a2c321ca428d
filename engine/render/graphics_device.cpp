// The graphics device, the frame bracket, clears and resets.
#include "engine/core/profiler.h"
#include "engine/render/graphics_device.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/core/console.h"
#include "engine/core/seams/platform_services.h"
#include "engine/render/batch.h"
#include "engine/render/debug_overlay.h"
#include "engine/render/display.h"
#include "engine/render/main_window.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/render_targets.h"
#include "engine/render/splash.h"
#include "engine/render/surfaces.h"
#include "engine/render/textures.h"
#include "engine/render/vertex_buffer.h"
#include "engine/render/transforms.h"
#include "engine/world/command_line.h"
#include "engine/world/header_chunk.h"
#include "engine/world/main_loop.h"

namespace {

// Owns the render device on the main window: creates it, resets it after a size or mode change or
// a loss, and brackets each frame. The functions share one record, g_device, whose sceneDepth is 1
// while a scene is open and 0 otherwise. Start-up goes through GR_D3D_Init, which creates the
// device and then sets its first states; a frame is GR_StartFrame, the drawing, then GR_EndFrame.
// A lost device is noticed when a scene begins and is reset before drawing. Queued batches are
// flushed before a clear or a viewport change, so earlier drawing keeps its order and its old
// viewport.
constexpr char kColourDepthMessage[] =
    "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your display "
    "properties and run again.";
constexpr char kCreateFailedMessage[] =
    "Failed to create Direct3D Device. Please check that your drivers are up-to-date. Alternatively try switching "
    "your computer to a lower resolution to reduce graphics memory requirements.";

GraphicsDeviceState g_device;

void ShowMessage(const char* text) { PlatformService().ShowMessageBox(text, MainWindow().caption.c_str()); }

// On failure the two outputs stay untouched, so a caller can preload them with fallback values, as
// GR_SetScreenSize does.
bool DesktopSize(int* width, int* height) {
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

// Reads g_device afresh at every call. The retries in GR_D3D_CreateDevice and GR_D3D_Reset depend
// on this: they clear a switch and call again to get weaker parameters.
DevicePresentParams PresentParams(int width, int height) {
  DevicePresentParams p;
  p.width = width;
  p.height = height;
  p.windowed = !g_device.fullscreen;
  // Either switch asks for vsync, so a retry that clears manualSync still has vsync when the
  // header flag set it.
  p.vsync = g_device.vsync || g_device.manualSync;
  p.multisample = g_device.multisample;
  return p;
}

// Full screen covers the desktop; windowed mode has the style's frame.
void ApplyWindowMode() {
  SDL_Window* window = MainWindow().window;
  if (!window) return;
  if (g_device.fullscreen) {
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    // Full screen is left first because SDL does not change the border of a full-screen window.
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowBordered(window, MainWindow().windowedStyle == kStylePopup ? SDL_FALSE : SDL_TRUE);
  }
}

// The adapter check: some drivers clear badly, so the clear is drawn instead.
void CheckAdapter() {
  // Stays empty without a current GL context; the name test below then fails and only the
  // manualClear setting can turn the workaround on.
  std::string name;
  if (SDL_GL_GetCurrentContext()) {
    // The renderer's description, as the device layer's context reports it.
    using GetString = const unsigned char* (*)(unsigned);
    // Looked up at run time, so this code needs no GL header and no direct link to the GL library.
    if (auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")))
      if (const unsigned char* s = get(0x1F01 /* renderer */)) name = reinterpret_cast<const char*>(s);
  }
  // Lower case lets "Intel" match the search below. The cast matters because tolower is undefined
  // for negative char values.
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  const RunnerSettings& settings = Settings();
  if ((settings.autoWorkaround && name.find("intel") != std::string::npos) || settings.manualClear) {
    g_device.manualClears = true;
    g_device.batchWorkaround = true;
    RunnerConsole.Output("Switching to manual clears\n");
  }
}

// Draws the clear as a quad over the target with identity matrices.
void ManualClear(uint32_t argb, float depth, uint32_t flags) {
  // All three matrices and the render states are saved here and put back at the end, so a clear in
  // the middle of a frame leaves the game's own settings as they were.
  Matrix saved[3];
  for (int i = 0; i < 3; ++i) GR_GetMatrix(i, &saved[i]);
  RenderStateCache& cache = RenderStates();
  cache.Save();
  // The depth test stays on because depth is written only while it is enabled; a quad drawn with
  // it off could not clear depth.
  cache.SetRenderState(RS_DepthTest, 1);
  cache.SetRenderState(RS_DepthFunc, 8);
  cache.SetRenderState(RS_AlphaBlend, 0);
  cache.SetRenderState(RS_AlphaTest, 0);
  cache.SetRenderState(RS_Lighting, 0);
  cache.SetRenderState(RS_Culling, 0);
  // The flags choose what the quad may touch: flags 1 gives colour mask 15 and no depth write,
  // flags 2 gives mask 0 with depth write.
  cache.SetRenderState(RS_ColourWrite, (flags & 1) ? 15 : 0);
  cache.SetRenderState(RS_DepthWrite, (flags & 2) ? 1 : 0);
  // Off while the identity matrices are set, so the projection gets no shift and the corners at -1
  // and 1 meet the edges of the viewport.
  GR_SetHalfPixelAdjust(false);
  Matrix identity;
  Matrix_Identity(&identity);
  for (int i = 0; i < 3; ++i) GR_SetMatrix(i, identity);

  struct QuadVertex {
    float x, y, z;
    uint32_t colour;
  };
  // The batch is told 16 bytes a vertex below, so the struct must have no padding: three 4-byte
  // floats and a 4-byte colour.
  static_assert(sizeof(QuadVertex) == 16);
  // If no room can be reserved the quad is left out, but the matrices and states are still
  // restored.
  if (auto* v = static_cast<QuadVertex*>(GR_Batch_Reserve(PrimitiveType::TriangleStrip, nullptr, 16, 4))) {
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i) v[i] = QuadVertex{corners[i][0], corners[i][1], depth, argb};
  }
  // The quad is only queued until now; it must be drawn before the matrices and states go back.
  GR_Batch_Flush();

  // The saved projection already holds its half-pixel shift.
  for (int i = 0; i < 3; ++i) GR_SetMatrix(i, saved[i]);
  cache.Restore();
  GR_SetHalfPixelAdjust(true);
}

}  // namespace

GraphicsDeviceState& GR_DeviceState() { return g_device; }
RenderDevice* GR_Device() { return g_device.device.get(); }

// Batched vertices are dropped before the old device is destroyed by the assignment. With a null
// device the back buffer size keeps its last values.
void GR_D3D_AttachDevice(std::unique_ptr<RenderDevice> device) {
  GR_Batch_Reset();
  g_device.device = std::move(device);
  if (g_device.device) {
    g_device.backBufferWidth = g_device.device->BackBufferWidth();
    g_device.backBufferHeight = g_device.device->BackBufferHeight();
  }
}

// Returns false, after a message to the user, on an unsuitable colour depth or when no device can
// be made. The screen is never larger than the window: 1024x768 asked for in an 800x600 window
// gives 800x600.
bool GR_D3D_Init(int width, int height, uint32_t flags) {
  g_device.screenWidth = std::min(width, GR_Window_GetWidth());
  g_device.screenHeight = std::min(height, GR_Window_GetHeight());

  SDL_DisplayMode mode{};
  // If the mode can't be read, the depth check is skipped and start-up goes on.
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    // Counts whole bytes, so a 15-bit format takes 2 bytes and passes as 16, while a packed 3-byte
    // format gives 24 and is refused.
    const int bits = SDL_BYTESPERPIXEL(mode.format) * 8;
    if (bits != 16 && bits != 32) {
      ShowMessage(kColourDepthMessage);
      return false;
    }
  }

  const bool created = GR_D3D_CreateDevice(g_device.screenWidth, g_device.screenHeight, flags);
  if (!created) return false;

  Matrix identity;
  Matrix_Identity(&identity);
  GR_SetMatrix(kMatrixWorld, identity);
  GR_Texture_ClearTable();
  RenderStates().Reset();
  GR_D3D_ReapplyState();
  GR_Clear(0, 1.0f, 0, 7);
  GR_Batch_Flush();
  // Uses the back buffer size that GR_D3D_CreateDevice has just stored, so it has to follow device
  // creation.
  GR_SetViewport(0, 0, g_device.backBufferWidth, g_device.backBufferHeight);
  GR_SetViewProjection(0, 0, float(g_device.backBufferWidth), float(g_device.backBufferHeight), 0);
  GR_Timer_Init();
  GR_Texture_CreateWhite();
  return created;
}

bool GR_D3D_CreateDevice(int width, int height, uint32_t flags) {
  SDL_Window* window = MainWindow().window;
  const RunnerSettings& settings = Settings();
  g_device.plainDevice = false;
  // Combined with the old value, so once on it stays on until a failed creation or reset clears
  // it.
  g_device.manualSync = g_device.manualSync || settings.alternateSync;
  g_device.vsync = (flags & kInfoSync) != 0;
  g_device.headerInterpolation = (flags & kInfoInterpolate) != 0;
  for (bool& on : GR_RenderSettings().interpolation) on = g_device.headerInterpolation;
  g_device.keepAspect = (flags & kInfoKeepAspectRatio) != 0;
  g_device.softwareVertexProcessing = (flags & kInfoSoftwareVertexProcessing) != 0 || settings.softwareDevice;

  RunnerConsole.Output("Create D3D9Ex interface\n");
  RunnerConsole.Output("Enumerate Adapters\n");
  GR_D3D_EnumerateAdapters();
  // Full screen replaces the size passed in by the desktop's; if the desktop can't be read, the
  // passed size stands.
  if (flags & kInfoFullScreen) DesktopSize(&width, &height);
  RunnerConsole.Output("Selected Resolution: %dx%d\n", width, height);
  RunnerConsole.Output("Prepare to create device\n");
  g_device.multisample = 0;
  g_device.swapEffect = 3;
  // Set before ApplyWindowMode and PresentParams, since both read it.
  g_device.fullscreen = (flags & kInfoFullScreen) != 0;
  ApplyWindowMode();

  RunnerConsole.Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                       g_device.softwareVertexProcessing ? "Software vertex processing" : "Hardware vertex processing");
  std::string error;
  std::unique_ptr<RenderDevice> device = Device_CreateGL(window, PresentParams(width, height), &error);
  // The second attempt goes without the alternate sync, which may be what the first one failed on.
  if (!device && g_device.manualSync) {
    g_device.manualSync = false;
    device = Device_CreateGL(window, PresentParams(width, height), &error);
  }
  if (!device) {
    RunnerConsole.Output("%s\n", error.c_str());
    // The original ends the process here; failing start-up gives the same non-zero exit with an
    // orderly shutdown.
    ShowMessage(kCreateFailedMessage);
    return false;
  }
  GR_D3D_AttachDevice(std::move(device));
  // Needs the GL context, so it runs only once the device exists.
  CheckAdapter();

  RunnerConsole.Output("Creating screen render target\n");
  // Replaces the size GR_D3D_AttachDevice read from the device with the one asked for, which is
  // the desktop's in full screen.
  g_device.backBufferWidth = width;
  g_device.backBufferHeight = height;
  RunnerConsole.Output("Get Device Caps\n");
  g_device.supportedMultisample = 0;
  // Each count is a power of two and serves as its own bit: support for 2 and 4 samples gives 6.
  for (int samples : {2, 4, 8, 16})
    if (GR_Device()->MultisampleSupported(samples)) g_device.supportedMultisample |= samples;
  g_device.maxRenderTargets = std::min(4, GR_Device()->Caps().simultaneousRenderTargets);
  // A negative size means that none is pending, so the next reset starts from the requested size.
  MainWindow().pendingWidth = MainWindow().pendingHeight = -1;
  RunnerConsole.Output("Graphics initialisation end...\n");
  return true;
}

// Picks a size, resets the device with up to three attempts, then brings window, screen and back
// buffer sizes into line. Full screen takes the desktop size; a window takes the pending size, or
// else the requested one. The pending size is cleared only on success, so after a failure the next
// call tries it again.
bool GR_D3D_Reset() {
  MainWindowState& window = MainWindow();
  if (!g_device.fullscreen && g_device.savedWindowedWidth >= 0) {
    // A size already pending wins over the one saved from windowed mode; either way the saved pair
    // is used up here.
    if (window.pendingWidth < 0) {
      window.pendingWidth = g_device.savedWindowedWidth;
      window.pendingHeight = g_device.savedWindowedHeight;
    }
    g_device.savedWindowedWidth = g_device.savedWindowedHeight = -1;
  }
  GR_PopAllRenderTargets();
  RenderDevice* device = GR_Device();
  if (!device) return false;
  int desktopW = 0, desktopH = 0;
  if (!DesktopSize(&desktopW, &desktopH)) return false;
  // Dropped beforehand, so that the first attempt does not fail over a sample count the device
  // lacks.
  if (g_device.multisample != 0 && !device->MultisampleSupported(g_device.multisample)) {
    g_device.multisample = 0;
    g_device.swapEffect = 3;
  }

  const bool pending = window.pendingWidth >= 0;
  int width = pending ? window.pendingWidth : g_device.backBufferWidth;
  int height = pending ? window.pendingHeight : g_device.backBufferHeight;
  if (!g_device.fullscreen) {
    if (!pending) {
      width = window.requestedWidth;
      height = window.requestedHeight;
      window.clientWidth = width;
      window.clientHeight = height;
    }
  } else {
    // A pending size is not used for the full-screen buffer, but it is stored as the requested
    // size below and so applies once the game is windowed again.
    width = desktopW;
    height = desktopH;
  }
  ApplyWindowMode();

  g_device.backBufferWidth = width;
  g_device.backBufferHeight = height;
  bool ok = device->Reset(PresentParams(width, height));
  if (!ok) {
    RunnerConsole.Output("Reset() Failed: %X\n", static_cast<unsigned>(device->TestCooperativeLevel()));
    // Attempts get weaker step by step: first without the alternate sync, then without
    // multisampling. Only when the last one fails does the function give up.
    if (g_device.manualSync) {
      g_device.manualSync = false;
      ok = device->Reset(PresentParams(width, height));
    }
    if (!ok) {
      g_device.multisample = 0;
      g_device.swapEffect = 1;
      RunnerConsole.Output("Change SWAP+Multisample type effect, try Reset() again\n");
      if (!device->Reset(PresentParams(width, height))) return false;
    }
  }

  if (pending) GR_SetScreenSize(g_device.backBufferWidth, g_device.backBufferHeight);
  if (!g_device.fullscreen) {
    if (pending) {
      window.requestedWidth = window.pendingWidth;
      window.requestedHeight = window.pendingHeight;
    }
    window.clientWidth = g_device.backBufferWidth = window.requestedWidth;
    window.clientHeight = g_device.backBufferHeight = window.requestedHeight;
    // With userSized set the window is neither resized nor centred again; the flag is cleared
    // below, so it holds for one reset.
    if (!window.userSized && window.window) {
      SDL_SetWindowSize(window.window, window.clientWidth, window.clientHeight);
      SDL_SetWindowPosition(window.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      GR_SetScreenSize(window.clientWidth, window.clientHeight);
    }
  } else if (pending) {
    window.requestedWidth = window.pendingWidth;
    window.requestedHeight = window.pendingHeight;
  }

  window.userSized = false;
  GR_Clear(0, 1.0f, 0, 7);
  window.pendingWidth = window.pendingHeight = -1;
  GR_Window_ApplyPendingSize();
  return true;
}

// Surfaces are freed and batched drawing is dropped before the reset, and the states are sent
// again after it. On failure the surfaces are already gone.
bool GR_D3D_ResetDevice() {
  GR_Surface_FreeAll();
  GR_Batch_Reset();
  if (!GR_D3D_Reset()) return false;
  GR_Clear(0, 1.0f, 0, 7);
  GR_D3D_ReapplyState();
  return true;
}

void GR_D3D_ReapplyState() {
  if (!GR_Device()) return;
  RenderStateCache& cache = RenderStates();
  const RenderSettings& settings = GR_RenderSettings();
  cache.SetRenderState(RS_AlphaBlend, 1);
  // Depth testing needs both 3-D mode and hidden surface removal; either one alone leaves it off.
  cache.SetRenderState(RS_DepthTest, GR_Get3DMode() && settings.hiddenSurface ? 1 : 0);
  GR_SetFog(settings.fogEnabled, settings.fogColour, int(settings.fogStart), int(settings.fogEnd));
  RenderTargets().lastBound = nullptr;
  GR_SetStageTexture(0, nullptr);
  GR_Texture_SetInterpolation(g_device.headerInterpolation);
  GR_Batch_Flush();
  // Textures are tinted by the vertex colour (texture blending on) until the game says otherwise.
  GR_SetTextureCombine(true);
  GR_Texture_SetRepeat(settings.repeat[0]);
  cache.ApplyAll();
}

void GR_Window_ApplyPendingSize() { GR_Window_ResizeToPending(); }

void GR_D3D_LeaveFullscreen() {
  GR_Window_ShowOnce();
  if (!g_device.fullscreen) return;
  // Cleared first because GR_D3D_Reset reads it to choose windowed mode.
  g_device.fullscreen = false;
  // With a scene open, it is closed without presenting, the device is reset, and a new scene is
  // opened, so the caller can go on drawing.
  if (g_device.sceneDepth == 1) {
    GR_EndFrame(false);
    GR_D3D_Reset();
    GR_StartFrame();
  } else {
    GR_D3D_Reset();
  }
}

bool GR_StartFrame() {
  if (!GR_Device()) return false;
  const ProfileScope section(kProfileEngine, kProfStartFrame);
  GR_D3D_BeginScene();
  return true;
}

// Without present the scene is only closed, as GR_D3D_LeaveFullscreen needs. The time kept, in
// microseconds, covers the present call alone.
bool GR_EndFrame(bool present) {
  if (!GR_Device()) return false;
  const ProfileScope section(kProfileEngine, kProfEndFrame);
  GR_D3D_EndScene();
  if (!present) return true;
  const int64_t start = GetTimeMicros();
  const bool ok = GR_D3D_Present();
  g_device.lastPresentTime = GetTimeMicros() - start;
  return ok;
}

bool GR_D3D_BeginScene() {
  RenderDevice* device = GR_Device();
  // Scenes do not nest: a second begin returns false and leaves the open scene as it is.
  if (!device || g_device.sceneDepth != 0) return false;
  if (device->TestCooperativeLevel() != DeviceStatus::Ok) GR_D3D_ResetDevice();
  device->BeginScene();
  GR_PopAllRenderTargets();
  GR_Window_ReadClientSize();
  DebugOverlay_StartFrame();
  g_device.sceneDepth = 1;
  return true;
}

bool GR_D3D_EndScene() {
  RenderDevice* device = GR_Device();
  if (!device || g_device.sceneDepth != 1) return false;
  // The game's drawing goes out before the overlay is drawn, which puts the overlay on top.
  GR_Batch_Flush();
  DebugOverlay_Draw();
  g_device.sceneDepth = 0;
  GR_Batch_Flush();
  // Back to the target the scene began with.
  RenderTargetState& targets = RenderTargets();
  if (targets.top > 0) {
    // Setting the top to 1 makes a single pop enough at any depth: with three targets pushed, the
    // upper two are skipped.
    targets.top = 1;
    GR_PopRenderTarget();
  }
  GR_Batch_Flush();
  GR_VB_EndFrame();
  const bool ended = device->EndScene();
  GR_PopAllRenderTargets();
  return ended;
}

bool GR_D3D_Present() {
  GR_Window_ShowOnce();
  RenderDevice* device = GR_Device();
  return device && device->Present();
}

// Works only inside an open scene and with at least one flag set; otherwise it returns without
// clearing.
void GR_Clear(uint32_t colour, float depth, int32_t stencil, uint32_t flags) {
  RenderDevice* device = GR_Device();
  if (!device || flags == 0 || g_device.sceneDepth != 1) return;
  GR_Batch_Flush();
  // Exchanges red and blue and keeps alpha and green: 0x80112233 becomes 0x80332211.
  const uint32_t argb = (colour & 0xFF00FF00u) | (colour & 0xFF) << 16 | (colour >> 16 & 0xFF);
  if (g_device.manualClears)
    ManualClear(argb, depth, flags);
  else
    device->Clear(flags & 7, argb, depth, uint32_t(stencil));
}

void GR_SetViewport(int x, int y, int width, int height) {
  GR_Batch_Flush();
  // Stored even without a device, so GR_GetViewport returns the last viewport set.
  g_device.viewport = DeviceViewport{x, y, width, height, 0.0f, 1.0f};
  if (RenderDevice* device = GR_Device()) device->SetViewport(g_device.viewport);
}

const DeviceViewport& GR_GetViewport() { return g_device.viewport; }

void GR_GetScreenSize(int* width, int* height) {
  *width = g_device.screenWidth;
  *height = g_device.screenHeight;
}

// Limits the size to the desktop: 3000x1000 on a 1920x1080 desktop becomes 1920x1000. If the
// desktop can't be read, the size is taken as given. An unchanged size returns early and leaves
// viewport and projection alone.
void GR_SetScreenSize(int width, int height) {
  int desktopW = width, desktopH = height;
  DesktopSize(&desktopW, &desktopH);
  width = std::min(width, desktopW);
  height = std::min(height, desktopH);
  if (width == g_device.screenWidth && height == g_device.screenHeight) return;
  g_device.screenWidth = width;
  g_device.screenHeight = height;
  GR_Batch_Flush();
  if (GR_Device()) GR_SetViewport(0, 0, width, height);
  GR_SetViewProjection(0, 0, float(width), float(height), 0);
}

void GR_Timer_Init() {
  // Marks the scene as closed, which GR_D3D_BeginScene requires.
  g_device.sceneDepth = 0;
  DebugOverlay_Reset();
}

void GR_D3D_Release() {
  GR_PopAllRenderTargets();
  GR_Batch_Reset();
  g_device.device.reset();
  g_device.sceneDepth = 0;
  g_device.savedWindowedWidth = g_device.savedWindowedHeight = -1;
}

// Surfaces, textures and vertex buffers go before the device, because releasing them may still
// need it.
void GR_Shutdown() {
  GR_Surface_FreeAll();
  GR_Texture_Free(GR_Texture_White());
  GR_Splash_Free();
  VertexBuffer_ReleaseDeviceBuffers();
  GR_VBPool_FreeAll();
  GR_D3D_Release();
}

void GR_DumpFrameStats() { DebugOverlay_DumpStats(); }

void GR_InitTexturesHook() {}

bool GR_D3D_ShadersSupported() {
  RenderDevice* device = GR_Device();
  if (!device) return false;
  const DeviceCaps& caps = device->Caps();
  // The upper half of a Direct3D version word marks the shader type, so only the lower half is
  // compared: 0xFFFE0300 gives 0x300 and passes, 0xFFFF0104 gives 0x104 and fails.
  return (caps.vertexShaderVersion & 0xFFFF) >= 0x200 && (caps.pixelShaderVersion & 0xFFFF) >= 0x200;
}
