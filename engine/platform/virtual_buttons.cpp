// Virtual buttons: the options file's buttons, the per-step hit test against the touch points,
// the overlay drawing and the saved-game state.
#include "engine/platform/virtual_buttons.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/constants.h"
#include "engine/core/ini_document.h"
#include "engine/core/seams/data_services.h"
#include "engine/platform/input.h"
#include "engine/render/batch.h"
#include "engine/render/display.h"
#include "engine/render/graphics_device.h"
#include "engine/render/gui.h"
#include "engine/render/main_window.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/transforms.h"

namespace {

constexpr int kBufferTypeS16 = 4;  // the buffer's signed 16-bit item
constexpr uint32_t kTouchActiveBit = 0x80000000u;
constexpr uint32_t kOverlayColour = 0xFFFFFFFFu;
constexpr float kOverlayDepth = 0.5f;

std::unique_ptr<VirtualButtonTable> g_table;

// The GUI layer's transform from window pixels to GUI coordinates as its settings stand now (row
// vectors): the GUI size, or its scale and offset when maximised, over the application
// surface's place in the window.
struct GuiTransform {
  double m00, m01, m10, m11, m30, m31;
  GuiTransform() {
    Matrix view, inverse;
    float sx, sy, ox, oy;
    GR_GUI_BuildMatrices(&view, &inverse, &sx, &sy, &ox, &oy);
    m00 = inverse.m[0][0], m01 = inverse.m[0][1], m10 = inverse.m[1][0], m11 = inverse.m[1][1];
    m30 = inverse.m[3][0], m31 = inverse.m[3][1];
  }
};

// The key of a KEY text: a "VK_" constant, a single character, or nothing.
int32_t KeyOf(const std::string* text) {
  if (!text || text->empty()) return 0;
  int32_t key = 0;
  if (text->compare(0, 3, "VK_") == 0) {
    const Value* c = Constant_Find(text->c_str());
    key = c ? int32_t(c->real) : 0;
  } else if (text->compare(0, 3, "MB_") == 0 || std::isspace(static_cast<unsigned char>((*text)[0]))) {
    key = 0;
  } else {
    key = static_cast<unsigned char>((*text)[0]);
  }
  return key & 0xFF;
}

int32_t ButtonOf(const std::string* text) {
  if (!text || text->compare(0, 3, "MB_") != 0) return 0;
  const Value* c = Constant_Find(text->c_str());
  return (c ? int32_t(c->real) : 0) & 0xFF;
}

// An edge from a corner and a size out of the options file, which may hold any numbers: the sum
// stops at the ends of the 32-bit range instead of overflowing.
int32_t SaturatedSum(int32_t a, int32_t b) {
  return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}

// One hit rule on a pressed, down and released triple.
void ApplyHit(bool hit, bool changed, uint8_t* pressed, uint8_t* down, uint8_t* released) {
  *pressed |= hit && changed;
  *down |= hit && !changed;
  *released |= !hit && changed;
}

struct VertexWriter {
  uint8_t* at;
  void Put(float x, float y) {
    const float fields[3] = {x, y, kOverlayDepth};
    std::memcpy(at, fields, sizeof fields);
    std::memcpy(at + 12, &kOverlayColour, 4);
    const float uv[2] = {0, 0};
    std::memcpy(at + 16, uv, sizeof uv);
    at += 24;
  }
};

bool WriteS32(IBuffer* buffer, int32_t v) {
  Value value = Value::MakeReal(v);
  return DataService().Buffer_Write(buffer, kBufferTypeS32, &value) == 0;
}
bool WriteS16(IBuffer* buffer, int16_t v) {
  Value value = Value::MakeReal(v);
  return DataService().Buffer_Write(buffer, kBufferTypeS16, &value) == 0;
}
template <class T>
bool Read(IBuffer* buffer, int type, T* out) {
  Value value = Value::MakeUndefined();
  if (DataService().Buffer_Read(buffer, type, &value) != 0) return false;
  *out = T(value.real);
  return true;
}

// The slot's fields in their saved order, 32-bit ones after the two 16-bit ones.
template <class Slot>
auto WideFields(Slot& s) {
  return std::array{&s.x, &s.y, &s.right, &s.bottom, &s.w, &s.h, &s.u, &s.v, &s.key, &s.button};
}

}  // namespace

VirtualButtonTable* IO_VirtualButtons() { return g_table.get(); }

void IO_VirtualButtonsCreate() {
  if (g_table) return;
  g_table = std::make_unique<VirtualButtonTable>();
  std::memset(g_table->slots, 0, sizeof g_table->slots);
  for (int i = 0; i < kVirtualButtonCount; ++i) g_table->slots[i].index = int16_t(i);
  g_table->count = kVirtualButtonCount;
  g_table->hasTexture = false;
  g_table->previousMask = 0;
}

void IO_VirtualButtonsFree() { g_table.reset(); }

void IO_LoadVirtualButtons(const IniFile& options) {
  // The options file is read before the input layer starts: the table is made here then.
  IO_VirtualButtonsCreate();
  const int32_t count = options.ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
  if (const std::string* texture = options.Find("IO_VIRTUAL_BUTTONS", "TEXTURE")) {
    g_table->texture = *texture;
    g_table->hasTexture = true;
  }
  for (int32_t n = 0; n < count; ++n) {
    const int slot = IO_VirtualButtonAlloc();
    // No slot frees up while the file is read: every later section would be skipped as well.
    if (slot < 0) break;
    char section[32];
    std::snprintf(section, sizeof section, "IO_BUTTON_%d", n);
    VirtualButton& b = g_table->slots[slot];
    b.x = options.ReadInt(section, "X", 0);
    b.y = options.ReadInt(section, "Y", 0);
    b.w = options.ReadInt(section, "W", 0);
    b.h = options.ReadInt(section, "H", 0);
    b.u = options.ReadInt(section, "U", 0);
    b.v = options.ReadInt(section, "V", 0);
    b.right = SaturatedSum(b.x, b.w);
    b.bottom = SaturatedSum(b.y, b.h);
    b.key = KeyOf(options.Find(section, "KEY"));
    b.button = ButtonOf(options.Find(section, "BUTTON"));
    b.flags = kVirtualButtonActive;
  }
}

int IO_VirtualButtonAlloc() {
  if (!g_table) return -1;
  for (int i = 0; i < kVirtualButtonCount; ++i)
    if (g_table->slots[i].flags == 0) return i;
  return -1;
}

void IO_VirtualButtonFree(int slot) {
  if (g_table && slot >= 0 && slot < kVirtualButtonCount) g_table->slots[slot].flags = 0;
}

void IO_VirtualButtonsClear() {
  if (!g_table) return;
  for (VirtualButton& b : g_table->slots) b.flags = 0;
}

void IO_UpdateVirtualButtons() {
  if (!g_table) return;
  InputState& state = IO_State();
  const GuiTransform m;
  const int count = std::min<int>(g_table->count, kVirtualButtonCount);
  uint32_t mask = 0;
  for (TouchPoint& touch : state.touchPoints) {
    if (!(touch.flags & kTouchActiveBit)) continue;
    const double gx = std::trunc(m.m00 * touch.x + m.m10 * touch.y + m.m30);
    const double gy = std::trunc(m.m01 * touch.x + m.m11 * touch.y + m.m31);
    for (int j = 0; j < count && j < kVirtualButtonHitSlots; ++j) {
      const VirtualButton& b = g_table->slots[j];
      if ((b.flags & kVirtualButtonActive) && b.x <= gx && gx < b.right && b.y <= gy && gy < b.bottom)
        mask |= 1u << j;
    }
    touch.flags = 0;  // each touch counts once per step
  }
  const uint32_t changed = mask ^ g_table->previousMask;
  for (int j = 0; j < count && j < kVirtualButtonHitSlots; ++j) {
    const VirtualButton& b = g_table->slots[j];
    if (!(b.flags & kVirtualButtonActive)) continue;
    const bool hit = (mask >> j) & 1, fresh = (changed >> j) & 1;
    if (b.key > 0 && b.key < kInputKeyCount) {
      ApplyHit(hit, fresh, &state.keysPressed[b.key], &state.keysDown[b.key], &state.keysReleased[b.key]);
    } else if (b.key == 0 && b.button >= 1 && b.button <= kMouseButtonCount) {
      const int i = b.button - 1;
      ApplyHit(hit, fresh, &state.mousePressed[0][i], &state.mouseDown[0][i], &state.mouseReleased[0][i]);
    }
  }
  g_table->previousMask = mask;
}

void IO_DrawVirtualButtons() {
  if (!g_table || !GR_Device()) return;
  std::vector<const VirtualButton*> visible;
  for (const VirtualButton& b : g_table->slots)
    if (b.flags & kVirtualButtonVisible) visible.push_back(&b);
  if (visible.empty()) return;

  // Buttons are placed in GUI coordinates: the GUI's size (the window's where none is set) maps
  // onto the window less the application surface's margins on each side.
  const float cw = float(GR_Window_GetWidth()), ch = float(GR_Window_GetHeight());
  const float gw = GUI().width < 0 ? cw : float(GUI().width), gh = GUI().height < 0 ? ch : float(GUI().height);
  int left, top, right, bottom;
  GR_AppSurface_GetRect(&left, &top, &right, &bottom);
  const float ox = float(left), oy = float(top);

  // Window pixels, no depth test, then the frame's own projection back.
  Matrix view, projection, world, identity;
  GR_GetMatrix(kMatrixView, &view);
  GR_GetMatrix(kMatrixProjection, &projection);
  GR_GetMatrix(kMatrixWorld, &world);
  const DeviceViewport viewport = GR_DeviceState().viewport;
  const uint32_t zEnable = RenderStates().GetRenderState(RS_DepthTest);
  Matrix_Identity(&identity);
  GR_SetViewport(0, 0, int(cw), int(ch));
  GR_SetViewProjection(0, 0, cw, ch, 0);
  GR_SetMatrix(kMatrixWorld, identity);
  GR_SetZEnable(false);

  VertexWriter out{static_cast<uint8_t*>(
      GR_Batch_Reserve(PrimitiveType::TriangleList, nullptr, 24, int(visible.size()) * 6))};
  for (const VirtualButton* b : visible) {
    const float left = float(b->x) / gw * (cw - 2 * ox) + ox, top = float(b->y) / gh * (ch - 2 * oy) + oy;
    const float right = float(b->right) / gw * (cw - 2 * ox) + ox, bottom = float(b->bottom) / gh * (ch - 2 * oy) + oy;
    out.Put(left, top);
    out.Put(right, top);
    out.Put(right, bottom);
    out.Put(right, bottom);
    out.Put(left, bottom);
    out.Put(left, top);
  }
  GR_Batch_Flush();

  GR_SetZEnable(zEnable != 0);
  GR_SetMatrix(kMatrixWorld, world);
  GR_SetMatrix(kMatrixView, view);
  GR_SetMatrix(kMatrixProjection, projection);
  GR_SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
}

void IO_SaveState(IBuffer* buffer) {
  IO_VirtualButtonsCreate();
  WriteS32(buffer, kVirtualButtonStateVersion);
  WriteS32(buffer, g_table->count);
  for (VirtualButton& b : g_table->slots) {
    WriteS16(buffer, b.flags);
    WriteS16(buffer, b.index);
    for (int32_t* field : WideFields(b)) WriteS32(buffer, *field);
  }
}

bool IO_LoadState(IBuffer* buffer) {
  int32_t version = 0, count = 0;
  if (!Read(buffer, kBufferTypeS32, &version) || version != kVirtualButtonStateVersion) return false;
  // A damaged or short state leaves the table as it was.
  if (!Read(buffer, kBufferTypeS32, &count) || count < 0) return false;
  // Saved games of this program hold 128 slots; slots beyond the table are read and dropped.
  VirtualButton slots[kVirtualButtonCount] = {};
  VirtualButton dropped{};
  for (int32_t i = 0; i < count; ++i) {
    VirtualButton& b = i < kVirtualButtonCount ? slots[i] : dropped;
    if (!Read(buffer, kBufferTypeS16, &b.flags) || !Read(buffer, kBufferTypeS16, &b.index)) return false;
    for (int32_t* field : WideFields(b))
      if (!Read(buffer, kBufferTypeS32, field)) return false;
  }
  IO_VirtualButtonsCreate();
  g_table->count = std::min(count, kVirtualButtonCount);
  std::copy(slots, slots + g_table->count, g_table->slots);
  return true;
}
