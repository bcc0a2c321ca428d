// The graphics device: creation on the main window with its fallbacks, resets (size, full
// screen, lost device), the frame bracket, clears, the viewport and screen size, and release.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/render/device/render_device.h"

struct GraphicsDeviceState {
  std::unique_ptr<RenderDevice> device;
  bool plainDevice = false;      // no composition manager: manual sync unavailable
  bool manualSync = false;       // alternate sync method
  bool vsync = false;
  bool fullscreen = false;
  bool keepAspect = false;
  bool headerInterpolation = false;
  bool softwareVertexProcessing = false;
  int multisample = 0;
  int swapEffect = 3;            // 1 discard, 3 copy
  int supportedMultisample = 0;  // bit n: n samples supported
  int maxRenderTargets = 1;
  int backBufferWidth = 640, backBufferHeight = 480;
  int screenWidth = 640, screenHeight = 480;
  DeviceViewport viewport{0, 0, 640, 480, 0.0f, 1.0f};
  int sceneDepth = 0;
  bool manualClears = false;
  bool batchWorkaround = false;
  int savedWindowedWidth = -1, savedWindowedHeight = -1;
  int64_t lastPresentTime = 0;
};
GraphicsDeviceState& GR_DeviceState();
// The device, or null before creation and after release.
RenderDevice* GR_Device();
// Installs a device made elsewhere (tests: a recording device); null releases the current one.
void GR_D3D_AttachDevice(std::unique_ptr<RenderDevice> device);

bool GR_D3D_Init(int width, int height, uint32_t flags);
bool GR_D3D_CreateDevice(int width, int height, uint32_t flags);
bool GR_D3D_ResetDevice();
bool GR_D3D_Reset();
void GR_D3D_ReapplyState();
void GR_Window_ApplyPendingSize();
void GR_D3D_LeaveFullscreen();

bool GR_StartFrame();
bool GR_EndFrame(bool present);
bool GR_D3D_BeginScene();
bool GR_D3D_EndScene();
bool GR_D3D_Present();

// Clear flags: bit 0 colour, bit 1 depth, bit 2 stencil. The colour is BGR with alpha on top.
void GR_Clear(uint32_t colour, float depth, int32_t stencil, uint32_t flags);
void GR_SetViewport(int x, int y, int width, int height);
const DeviceViewport& GR_GetViewport();
void GR_GetScreenSize(int* width, int* height);
void GR_SetScreenSize(int width, int height);

void GR_Timer_Init();
void GR_Shutdown();
void GR_D3D_Release();
void GR_DumpFrameStats();
void GR_InitTexturesHook();
bool GR_D3D_ShadersSupported();
