// The debug overlay, drawn last in every frame: the frames-per-second line with the frame's draw
// calls and texture changes, timing bars of the sections other modules open during the frame,
// and a small menu opened by tapping a sequence of screen cells. It draws with the built-in glyph
// image in window pixels; other debug displays use its text and rectangles.
#pragma once

#include <cstdint>

struct GRTexture;

// Flag bits (the runner's debug-overlay word; 2 at start).
constexpr uint32_t kOverlayMenu = 1;
constexpr uint32_t kOverlayFPS = 2;
constexpr uint32_t kOverlayToggles = 8;
constexpr uint32_t kOverlayAudio = 16;
constexpr uint32_t kOverlaySyncGroups = 32;

constexpr int kOverlaySectionLimit = 1024;
constexpr int kOverlayOpenLimit = 20;
constexpr int kOverlayPrintLimit = 2048;  // bytes of one formatted print
constexpr float kOverlayTimeScale = 66666.664f;

struct OverlaySection {
  uint64_t start = 0, end = 0;  // microseconds
  uint32_t colour = 0;          // blue-green-red, alpha on top
  const char* name = "";
};

struct DebugOverlayState {
  float timeScale = kOverlayTimeScale;
  OverlaySection sections[kOverlaySectionLimit];
  int sectionCount = 0;
  // Open sections: indices into sections.
  int open[kOverlayOpenLimit] = {};
  int depth = 0;
  int64_t frameStart = 0;
  bool started = false;
  float lastFPS = 0;
  int minFPS = 2147483647, maxFPS = -2147483647 - 1, avgFPS = 30;
  int64_t frames = 0;
  int64_t drawCallsAtStart = 0;
  GRTexture* texture = nullptr;
  float lineHeight = 15;
  int tapProgress = 0;
};
DebugOverlayState& DebugOverlay();
uint32_t& DebugOverlay_Flags();

// Graphics start-up: time scale, the open stack, the glyph texture when there is none yet.
void DebugOverlay_Reset();
void DebugOverlay_StartFrame();
void DebugOverlay_BeginSection(uint32_t colour, const char* name);
void DebugOverlay_EndSection();
void DebugOverlay_Draw();
void DebugOverlay_DumpStats();
void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();
void DebugOverlay_DrawRect(float x, float y, float width, float height, uint32_t colour);
// Draws at most `most` characters; returns the width drawn.
int DebugOverlay_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text, int most);
int DebugOverlay_Print(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int DebugOverlay_PrintCentred(float y, float width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int DebugOverlay_TextWidth(const char* text, int most);
void DebugOverlay_HandleInput();
// Feeds one tap at overlay position (x, y) to a sequence; true when the tap completes it.
bool DebugOverlay_MatchTapPattern(int* progress, const uint32_t* sequence, int length, int x, int y);
void DebugOverlay_DrawMenu();
void DebugOverlay_DrawBars();

// The glyph texture (made from built-in image 15 when there is none); null without an image.
GRTexture* DebugOverlay_EnsureTexture();
// Replaces the texture pointer without freeing the old one.
void DebugOverlay_SetTexture(GRTexture* texture);
// A texture being freed: the overlay and the default font let go of it.
void DebugOverlay_ForgetTexture(GRTexture* texture);
// The two tap sequences (steps: column, row << 8, tolerance << 16).
const uint32_t* DebugOverlay_OpenSequence(int* length);
const uint32_t* DebugOverlay_ToggleSequence(int* length);
