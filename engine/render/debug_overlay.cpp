// The debug overlay: per-frame timing sections, the FPS statistics, the FPS line, timing bars and
// menu drawn over the frame with the built-in glyph image, and the tap sequences that open the
// menu and enable its toggles.
#include "engine/render/debug_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/seams/audio_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/render/batch.h"
#include "engine/render/builtin_images.h"
#include "engine/render/graphics_device.h"
#include "engine/render/main_window.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/render_targets.h"
#include "engine/render/text.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"
#include "engine/world/command_line.h"
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"
#include "engine/world/main_loop.h"
#include "engine/world/room.h"

// Called by DebugOverlay_ForgetTexture, so that the text code also hears when the overlay's
// texture goes away.
void GR_Text_ForgetOverlayTexture();

namespace {

// The one overlay state, shared by the timing, input and drawing functions below. The visibility
// flags are not in it; they live in the settings.
DebugOverlayState g_overlay;

// Packs a tap target into one word: column in bits 0 to 7, row in bits 8 to 15, tolerance in bits
// 16 to 23. Step(9, 5, 1) is 0x10509. DebugOverlay_MatchTapPattern unpacks it the same way.
constexpr uint32_t Step(int column, int row, int tolerance) {
  return uint32_t(column) | uint32_t(row) << 8 | uint32_t(tolerance) << 16;
}
// Opening: the four corners clockwise from the top left, back to the top left, then the centre
// twice. Toggles: down the left edge, across the bottom, up the right edge and back.
constexpr uint32_t kOpenSequence[7] = {Step(0, 0, 1), Step(9, 0, 1), Step(9, 9, 1), Step(0, 9, 1),
                                       Step(0, 0, 1), Step(5, 5, 1), Step(5, 5, 1)};
// Eight steps; the count is repeated as a literal in DebugOverlay_HandleInput and
// DebugOverlay_ToggleSequence and must change with the array.
constexpr uint32_t kToggleSequence[8] = {Step(0, 0, 1), Step(0, 5, 1), Step(0, 9, 1), Step(5, 9, 1),
                                         Step(9, 9, 1), Step(9, 5, 1), Step(9, 0, 1), Step(5, 0, 1)};

struct OverlayVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// The drawing functions pass 24 to GR_Batch_Reserve as the vertex size and then write through this
// type. A different size would shift every vertex after the first.
static_assert(sizeof(OverlayVertex) == 24);

// What BeginDraw changed, for EndDraw.
struct SavedDrawState {
  // There is one copy only, so BeginDraw and EndDraw must come in pairs and cannot be nested: a
  // second BeginDraw would save the overlay's own states over the game's.
  uint32_t depthTest = 0, culling = 0, lighting = 0, fog = 0;
  Matrix view{}, projection{};
} g_saved;

// Swaps the lowest and third bytes and keeps alpha and green: 0xff000080, dark red with red in the
// low byte, becomes 0xff800000.
uint32_t BgrToArgb(uint32_t c) { return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF); }

void Corner(OverlayVertex* v, float x, float y, float z, uint32_t colour, float u, float vv) {
  *v = OverlayVertex{x, y, z, colour, u, vv};
}

// Six vertices of an axis-aligned quad, top-left, top-right, bottom-right twice, bottom-left,
// top-left.
void Quad(OverlayVertex* v, float x0, float y0, float x1, float y1, float z, uint32_t colour, float u0, float v0,
          float u1, float v1) {
  Corner(v + 0, x0, y0, z, colour, u0, v0);
  Corner(v + 1, x1, y0, z, colour, u1, v0);
  Corner(v + 2, x1, y1, z, colour, u1, v1);
  Corner(v + 3, x1, y1, z, colour, u1, v1);
  Corner(v + 4, x0, y1, z, colour, u0, v1);
  Corner(v + 5, x0, y0, z, colour, u0, v0);
}

// The rectangle of a code, or null outside the table.
const unsigned char* GlyphOf(unsigned char c) {
  // The table starts at code 32 with four bytes per code, so 'A' (65) is found at byte 132. Tabs,
  // line breaks and codes above 136 have no entry, and callers must handle null.
  if (c < kOverlayGlyphFirst || c > kOverlayGlyphLast) return nullptr;
  return BuiltinImages_GlyphTable() + 4 * (c - kOverlayGlyphFirst);
}

int ClientWidth() { return MainWindow().clientWidth; }
int ClientHeight() { return MainWindow().clientHeight; }

// Formats into the print buffer; longer output is cut.
const char* Format(char (&buffer)[kOverlayPrintLimit], const char* format, va_list args) {
  // vsnprintf counts the ending zero in the size, so at most kOverlayPrintLimit - 1 characters are
  // kept.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  return buffer;
}

}  // namespace

DebugOverlayState& DebugOverlay() { return g_overlay; }
uint32_t& DebugOverlay_Flags() { return Settings().debugOverlayFlags; }

GRTexture* DebugOverlay_EnsureTexture() {
  // Created on first use and again after DebugOverlay_ForgetTexture has cleared the pointer.
  if (!g_overlay.texture) g_overlay.texture = GR_Texture_CreateFromEmbedded(kBuiltinOverlayGlyphs);
  return g_overlay.texture;
}

void DebugOverlay_SetTexture(GRTexture* texture) { g_overlay.texture = texture; }

void DebugOverlay_ForgetTexture(GRTexture* texture) {
  // Any texture may be passed in; one that is not the overlay's, or null, changes nothing.
  if (!texture || texture != g_overlay.texture) return;
  g_overlay.texture = nullptr;
  GR_Text_ForgetOverlayTexture();
}

void DebugOverlay_Reset() {
  g_overlay.timeScale = kOverlayTimeScale;
  g_overlay.depth = 0;
  DebugOverlay_EnsureTexture();
  g_overlay.started = false;
  // '@' is code 64, inside the table, so the pointer cannot be null. A line is that glyph's height
  // plus 2.
  const unsigned char* at = GlyphOf('@');
  g_overlay.lineHeight = float(at[3] + 2);
}

void DebugOverlay_StartFrame() {
  g_overlay.depth = 0;
  // Must be set before the BeginSection call below, which starts a frame whenever this is false:
  // the two functions would otherwise call each other without end.
  g_overlay.started = true;
  g_overlay.frameStart = GetTimeMicros();
  g_overlay.sectionCount = 0;
  // The draw call counter is not cleared, only remembered; DebugOverlay_Draw shows the difference.
  // The texture changes below are counted from 0 instead.
  g_overlay.drawCallsAtStart = Batch().drawCalls;
  RenderTargets().textureChanges = 0;
  // Takes index 0 and the bottom of the open stack. DebugOverlay_Draw relies on both to find the
  // frame's total.
  DebugOverlay_BeginSection(0xff000080u, "Total");
}

void DebugOverlay_BeginSection(uint32_t colour, const char* name) {
  if (!g_overlay.started) DebugOverlay_StartFrame();
  // A section past the frame's records, or one opened too deep for the open stack, is dropped:
  // its end closes the section open around it.
  if (g_overlay.sectionCount >= kOverlaySectionLimit || g_overlay.depth >= kOverlayOpenLimit) return;
  const int index = g_overlay.sectionCount++;
  OverlaySection& s = g_overlay.sections[index];
  s.start = uint64_t(GetTimeMicros());
  s.colour = colour;
  s.name = name ? name : "";
  // The stack holds indices, so sections can nest: EndSection closes the one opened last.
  g_overlay.open[g_overlay.depth++] = index;
}

void DebugOverlay_EndSection() {
  // An end without an open section is ignored.
  if (g_overlay.depth <= 0) return;
  g_overlay.sections[g_overlay.open[--g_overlay.depth]].end = uint64_t(GetTimeMicros());
}

void DebugOverlay_Draw() {
  if (!g_overlay.started) DebugOverlay_StartFrame();
  if (g_overlay.depth > 0) {
    // Drops whatever is still open above the bottom entry, so that EndSection closes section 0,
    // the total.
    g_overlay.depth = 1;
    DebugOverlay_EndSection();
  }
  g_overlay.depth = 0;
  const OverlaySection& total = g_overlay.sections[0];
  // The time of the last present is added to the measured section: 12500 + 7500 microseconds make
  // 20000, or 50 fps.
  int64_t frameTime = GR_DeviceState().lastPresentTime + int64_t(total.end - total.start);
  if (frameTime < 1) frameTime = 1;  // a frame shorter than the clock's step counts as one tick
  const float fps = 1000000.0f / float(frameTime);
  // 2147483520 is the largest float below 2 to the 31st, so the conversion to int cannot overflow.
  const int fpsInt = int(std::min(fps, 2147483520.0f));
  // The first frames are left out, so that slow start-up frames do not fix the minimum.
  if (g_overlay.frames > 100) {
    g_overlay.minFPS = std::min(g_overlay.minFPS, fpsInt);
    g_overlay.maxFPS = std::max(g_overlay.maxFPS, fpsInt);
    // A running average in which the newest frame weighs half: 60 followed by a frame at 30 gives
    // 45. The sum is formed in 64 bits so that it cannot overflow.
    g_overlay.avgFPS = int((int64_t(g_overlay.avgFPS) + fpsInt) / 2);
  }
  ++g_overlay.frames;
  // Runs before the flags are read below, so a tap takes effect in this same frame.
  DebugOverlay_HandleInput();
  DebugOverlay_BeginDraw();
  g_overlay.lastFPS = fps;
  const uint32_t flags = DebugOverlay_Flags();
  if (flags & kOverlayFPS) {
    // The depth test is off, so the order of the calls decides what is on top: the bars first, the
    // FPS line over them, and the menu over both.
    DebugOverlay_DrawBars();
    DebugOverlay_PrintOutlined(0, 0, 0xff000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", fpsInt,
                               RenderTargets().textureChanges, int(Batch().drawCalls - g_overlay.drawCallsAtStart));
  }
  if (flags & kOverlayMenu) DebugOverlay_DrawMenu();
  if (flags & kOverlayAudio) AudioService().Audio_DebugDraw();
  if (flags & kOverlaySyncGroups) AudioService().Audio_SyncGroupDebugDraw();
  DebugOverlay_EndDraw();
  // The next BeginSection or StartFrame then begins a new frame with fresh records.
  g_overlay.started = false;
}

void DebugOverlay_DumpStats() {
  const char* line = "---------------------------------------------------------------\n";
  RunnerConsole.Output("%s", line);
  RunnerConsole.Output("minFPS, maxFPS, avgFPS\n");
  RunnerConsole.Output("%d, %d, %d\n", g_overlay.minFPS, g_overlay.maxFPS, g_overlay.avgFPS);
  RunnerConsole.Output("%s", line);
}

void DebugOverlay_BeginDraw() {
  RenderStateCache& states = RenderStates();
  // The states and matrices are read before anything is changed, since EndDraw restores from these
  // copies.
  g_saved.depthTest = states.GetRenderState(RS_DepthTest);
  g_saved.culling = states.GetRenderState(RS_Culling);
  g_saved.lighting = states.GetRenderState(RS_Lighting);
  g_saved.fog = states.GetRenderState(RS_Fog);
  GR_GetMatrix(kMatrixView, &g_saved.view);
  GR_GetMatrix(kMatrixProjection, &g_saved.projection);

  const int w = GR_DeviceState().backBufferWidth, h = GR_DeviceState().backBufferHeight;
  Matrix view, projection, identity;
  // Together with the negative height below, this puts the origin at the top left with y growing
  // downwards. For 1280 x 720 the shift is about -640 and -360. The depth of 16000 lies between
  // the planes at 1 and 32000, so the small z values of the overlay are not clipped.
  Matrix_BuildTranslation(&view, float(-(w / 2)) - 1.0f / float(w), float(-(h / 2)) + 1.0f / float(h), 16000.0f);
  Matrix_BuildOrtho(&projection, float(w), float(-h), 1.0f, 32000.0f);
  Matrix_Identity(&identity);
  GR_SetMatrix(kMatrixView, view);
  GR_SetMatrix(kMatrixProjection, projection);
  Transforms().fogOrthographic = true;
  GR_SetMatrix(kMatrixWorld, identity);

  states.SetRenderState(RS_Culling, 0);
  states.SetRenderState(RS_DepthTest, 0);
  states.SetRenderState(RS_Lighting, 0);
  states.SetRenderState(RS_Fog, 0);
  states.SetRenderState(RS_AlphaBlend, 1);
  GR_SetStageTexture(Batch().stage, g_overlay.texture);
}

void DebugOverlay_EndDraw() {
  GR_SetStageTexture(Batch().stage, nullptr);
  RenderStateCache& states = RenderStates();
  states.SetRenderState(RS_Culling, g_saved.culling);
  states.SetRenderState(RS_DepthTest, g_saved.depthTest);
  states.SetRenderState(RS_Lighting, g_saved.lighting);
  states.SetRenderState(RS_Fog, g_saved.fog);
  // Blending is switched on here whatever it was before; BeginDraw does not save it.
  states.SetRenderState(RS_AlphaBlend, 1);
  GR_SetMatrix(kMatrixProjection, g_saved.projection);
  GR_SetMatrix(kMatrixView, g_saved.view);
}

void DebugOverlay_DrawRect(float x, float y, float width, float height, uint32_t colour) {
  // The strip runs bottom left, top left, bottom right, top right. The colour goes into the
  // vertices as given, without the channel swap DebugOverlay_DrawText does.
  auto* v = static_cast<OverlayVertex*>(GR_Batch_Reserve(PrimitiveType::TriangleStrip, nullptr, 24, 4));
  Corner(v + 0, x, y + height, 0, colour, 0, 0);
  Corner(v + 1, x, y, 0, colour, 0, 0);
  Corner(v + 2, x + width, y + height, 0, colour, 0, 0);
  Corner(v + 3, x + width, y, 0, colour, 0, 0);
}

int DebugOverlay_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text, int most) {
  if (!text || most <= 0) return 0;
  const int n = int(std::min<size_t>(size_t(most), std::strlen(text)));
  if (n == 0) return 0;
  // Room for six vertices per character is the upper limit. Tabs, spaces and codes without a glyph
  // use none, and the rest is given back at the end.
  auto* v = static_cast<OverlayVertex*>(
      GR_Batch_Reserve(PrimitiveType::TriangleList, g_overlay.texture, 24, n * 6));
  const uint32_t argb = BgrToArgb(colour);
  const float x0 = std::trunc(x), y0 = std::trunc(y);
  float pen = x0;
  int drawn = 0;
  for (int i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      // Moves to the next multiple of 64 counted from the window's left edge, not from x: a pen at
      // 10 goes to 64. A pen already on a stop stays there, so a second tab in a row adds nothing.
      pen = std::trunc((pen + 63.0f) / 64.0f) * 64.0f;
      continue;
    }
    const unsigned char* g = GlyphOf(c);
    if (!g) continue;  // outside the glyph table: nothing drawn, no advance
    const float advance = float(g[2]) * xScale;
    if (c != ' ') {
      // The divisors are the size of the glyph image. A rectangle {16, 32, 8, 12} gives u from
      // 0.0625 to 0.09375 and v from 0.25 to 0.34375. drawn counts only real quads, which keeps
      // them packed together.
      Quad(v + 6 * drawn++, pen, y0, pen + advance, y0 + float(g[3]) * yScale, 0.7f, argb, float(g[0]) / 256.0f,
           float(g[1]) / 128.0f, float(g[0] + g[2]) / 256.0f, float(g[1] + g[3]) / 128.0f);
    }
    pen += advance;
  }
  // Skipped characters leave their places at the end of the reservation, so returning the tail is
  // enough. It has to happen before anything else is reserved.
  GR_Batch_Unreserve((n - drawn) * 6);
  return int(pen - x0);
}

int DebugOverlay_Print(float x, float y, uint32_t colour, const char* format, ...) {
  if (!format) return 0;
  char buffer[kOverlayPrintLimit];
  va_list args;
  va_start(args, format);
  Format(buffer, format, args);
  va_end(args);
  return DebugOverlay_DrawText(x, y, 1, 1, colour, buffer, kOverlayPrintLimit);
}

int DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  if (!format) return 0;
  char buffer[kOverlayPrintLimit];
  va_list args;
  va_start(args, format);
  Format(buffer, format, args);
  va_end(args);
  const float offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  // Four copies shifted by one pixel diagonally form the outline. The text comes last so that it
  // lies on top, and the returned width has 2 added for both sides.
  for (const auto& o : offsets) DebugOverlay_DrawText(x + o[0], y + o[1], 1, 1, outline, buffer, kOverlayPrintLimit);
  return DebugOverlay_DrawText(x, y, 1, 1, colour, buffer, kOverlayPrintLimit) + 2;
}

int DebugOverlay_PrintCentred(float y, float width, uint32_t colour, const char* format, ...) {
  if (!format) return 0;
  char buffer[kOverlayPrintLimit];
  va_list args;
  va_start(args, format);
  Format(buffer, format, args);
  va_end(args);
  // With a width of 200 and text 61 wide, x is 70; DrawText cuts off a half pixel. TextWidth
  // counts tabs as 0, so centred text should not contain them.
  const float x = (width + 1 - float(DebugOverlay_TextWidth(buffer, kOverlayPrintLimit))) * 0.5f;
  return DebugOverlay_DrawText(x, y, 1, 1, colour, buffer, kOverlayPrintLimit);
}

int DebugOverlay_TextWidth(const char* text, int most) {
  if (!text) return 0;
  int width = 0;
  for (int i = 0; i < most && text[i]; ++i)
    if (const unsigned char* g = GlyphOf(static_cast<unsigned char>(text[i]))) width += g[2];
  return width;
}

bool DebugOverlay_MatchTapPattern(int* progress, const uint32_t* sequence, int length, int x, int y) {
  const int w = std::max(ClientWidth(), 1), h = std::max(ClientHeight(), 1);
  // Divides the window into 10 x 10 cells: at a width of 1000, x = 999 falls in column 9. x = 1000
  // would be column 10 and is rejected below without losing the progress made.
  const int column = int(float(x) / float(w) * 10.0f), row = int(float(y) / float(h) * 10.0f);
  if (x < 0 || y < 0 || column < 0 || column > 9 || row < 0 || row > 9) return false;
  if (*progress < 0 || *progress >= length) *progress = 0;
  const uint32_t step = sequence[*progress];
  const int stepColumn = int(step & 0xFF), stepRow = int(step >> 8 & 0xFF), tolerance = int(step >> 16 & 0xFF);
  // With a tolerance of 1 a step at column 5 accepts columns 4 to 6. A miss starts the sequence
  // over, and the missed tap is not tried as a first step.
  if (std::abs(column - stepColumn) > tolerance || std::abs(row - stepRow) > tolerance) {
    *progress = 0;
    return false;
  }
  if (++*progress < length) return false;
  *progress = 0;
  return true;
}

void DebugOverlay_HandleInput() {
  PlatformServices& platform = PlatformService();
  // Only the frame in which the button is released counts, so holding it down is one tap.
  if (!platform.IO_MouseButtonReleased(1, 0)) return;
  int a = GR_DeviceState().backBufferWidth, b = GR_DeviceState().backBufferHeight;
  const int w = std::max(a, 1), h = std::max(b, 1);
  if (const CRoom* room = Room_GetCurrent()) {
    const RoomView& first = room->views[0];
    if (room->viewsEnabled && first.visible) {
      a = first.wport;
      b = first.hport;
    } else {
      a = room->width;
      b = room->height;
    }
  }
  // Scales from the back buffer to the first view or the room: 640 of 1280 pixels in a view 640
  // wide is 320. The product is formed in 64 bits to avoid overflow.
  const int x = int(int64_t(platform.IO_GetMouseX(0)) * a / w), y = int(int64_t(platform.IO_GetMouseY(0)) * b / h);
  uint32_t& flags = DebugOverlay_Flags();
  if (!(flags & kOverlayMenu)) {
    // Both sequences share tapProgress. A completed match sets it back to 0, so the toggle
    // sequence starts at its first step once the menu is open.
    if (DebugOverlay_MatchTapPattern(&g_overlay.tapProgress, kOpenSequence, 7, x, y)) flags |= kOverlayMenu;
    return;
  }
  const int cw = ClientWidth();
  // These boxes lie over the words that DebugOverlay_DrawMenu prints: CLOSE at (cw - 80, 80), FPS
  // at (10, 10) and AUDIO at (10, 30). Moving a word means moving its box. Closing also locks the
  // toggles again.
  if (x > cw - 80 && x < cw - 16 && y >= 81 && y <= 95) flags &= ~(kOverlayMenu | kOverlayToggles);
  if (!(flags & kOverlayToggles)) {
    if (DebugOverlay_MatchTapPattern(&g_overlay.tapProgress, kToggleSequence, 8, x, y)) flags |= kOverlayToggles;
  } else if (x >= 11 && x <= 73 && y >= 11 && y <= 25) {
    flags ^= kOverlayFPS;
  } else if (x > 10 && x < 74 && y > 30 && y < 46) {
    flags ^= kOverlayAudio;
  }
}

void DebugOverlay_DrawMenu() {
  const float cw = float(ClientWidth());
  DebugOverlay_DrawRect(0, 0, cw, 100, 0xC0000000u);
  DebugOverlay_PrintCentred(40, cw, 0xFFFFFFFFu, "Kibo Games Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908", ' ');
  if (!Header().gameName.empty())
    DebugOverlay_PrintCentred(54, cw, 0xFFFFFFFFu, "Game : %s v%d.%d", Header().gameName.c_str(),
                              Options().versionMajor, Options().versionMinor);
  DebugOverlay_Print(cw - 80, 80, 0xFFFFFFFFu, "CLOSE");
  const uint32_t flags = DebugOverlay_Flags();
  if (flags & kOverlayToggles) {
    DebugOverlay_Print(10, 10, 0xFFFFFFFFu, (flags & kOverlayFPS) ? "FPS : ON" : "FPS : OFF");
    DebugOverlay_Print(10, 30, 0xFFFFFFFFu, (flags & kOverlayAudio) ? "AUDIO : ON" : "AUDIO : OFF");
  }
}

void DebugOverlay_DrawBars() {
  const int n = g_overlay.sectionCount;
  if (n == 0) return;
  auto* v = static_cast<OverlayVertex*>(GR_Batch_Reserve(PrimitiveType::TriangleList, nullptr, 24, n * 6));
  const float cw = float(ClientWidth());
  const double frameStart = double(g_overlay.frameStart);
  for (int i = 0; i < n; ++i) {
    const OverlaySection& s = g_overlay.sections[i];
    // Time since the frame's start as a share of timeScale, spread over the window: with a scale
    // of 10000 and a width of 1000, 2500 microseconds is x = 250. The subtraction is done in
    // double because a float cannot hold large microsecond counts exactly.
    const float x0 = float((double(s.start) - frameStart) / g_overlay.timeScale * cw);
    const float x1 = float((double(s.end) - frameStart) / g_overlay.timeScale * cw);
    // Sections are in the order they were opened, so nested ones are painted over the total.
    Quad(v + 6 * i, x0, 10, x1, 20, 0.5f, BgrToArgb(s.colour), 0, 0, 0, 0);
  }
}

const uint32_t* DebugOverlay_OpenSequence(int* length) {
  *length = 7;
  return kOpenSequence;
}
const uint32_t* DebugOverlay_ToggleSequence(int* length) {
  *length = 8;
  return kToggleSequence;
}
