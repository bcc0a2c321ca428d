// What the world model asks of the resource modules (sprites, backgrounds, fonts, paths).
#pragma once

#include "engine/core/service_slot.h"

struct ResourceServices {
  virtual ~ResourceServices() = default;

  virtual void Path_Init() {}
  virtual void Path_Free() {}
  virtual void Sprite_Free() {}
  virtual void Background_Free() {}
  virtual void Font_Free() {}
  // Texture set-up once the graphics device exists
  virtual void Background_InitTextures() {}
  virtual void Sprite_InitTextures() {}
  virtual void Font_InitTextures() {}
};

inline ServiceSlot<ResourceServices>& ResourceServiceSlot() {
  static ServiceSlot<ResourceServices> slot;
  return slot;
}
inline ResourceServices& ResourceService() { return ResourceServiceSlot().Get(); }
