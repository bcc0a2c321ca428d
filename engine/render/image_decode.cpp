// Image decoding for textures, through the resource modules' service.
#include "engine/render/image_decode.h"

bool Render_DecodeImage(const uint8_t* data, size_t length, std::vector<uint32_t>* pixels, int* width, int* height) {
  (void)data, (void)length, (void)pixels, (void)width, (void)height;
  return false;
}
