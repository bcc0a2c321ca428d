// Virtual buttons: screen rectangles that act as a key or a mouse button while a touch point (on
// this platform the left mouse button) lies inside them. They come from "options.ini" or from
// the game, are hit-tested every step, drawn over the frame when visible, and saved with games.
#pragma once

#include <cstdint>
#include <string>

class IniFile;
class IBuffer;

constexpr int kVirtualButtonCount = 128;
// Only the first 32 slots have a bit in the hit mask.
constexpr int kVirtualButtonHitSlots = 32;
constexpr int32_t kVirtualButtonStateVersion = 851;
constexpr int16_t kVirtualButtonActive = 1;
constexpr int16_t kVirtualButtonVisible = 2;

struct VirtualButton {
  int16_t flags;
  int16_t index;
  int32_t x, y;
  int32_t right, bottom;
  int32_t w, h;
  int32_t u, v;
  int32_t key;
  int32_t button;
};

struct VirtualButtonTable {
  VirtualButton slots[kVirtualButtonCount];
  int32_t count;
  std::string texture;  // the options file's TEXTURE text; nothing draws with it
  bool hasTexture;
  uint32_t previousMask;
};

// The table; null before it is created.
VirtualButtonTable* IO_VirtualButtons();
// Makes the table (zeroed, each slot's index its number) unless it is there; frees it.
void IO_VirtualButtonsCreate();
void IO_VirtualButtonsFree();

void IO_LoadVirtualButtons(const IniFile& options);
// The first free slot, or -1.
int IO_VirtualButtonAlloc();
void IO_VirtualButtonFree(int slot);
void IO_VirtualButtonsClear();
void IO_UpdateVirtualButtons();
void IO_DrawVirtualButtons();
void IO_SaveState(IBuffer* buffer);
bool IO_LoadState(IBuffer* buffer);
