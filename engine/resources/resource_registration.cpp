// The resource modules' side of the service interface that the world model and rendering call.
#include "engine/core/memory_stream.h"
#include "engine/resources/bitmap.h"
#include "engine/resources/bitmap32.h"
#include "engine/resources/image_decoding.h"
#include "engine/resources/resource_services.h"

namespace {

// A BMP file's pixels through TBitmap (24- and 32-bit files and 8-bit palettes).
bool DecodeBMP(const unsigned char* data, size_t length, std::vector<uint32_t>* pixels, int* width, int* height) {
  if (length < 2 || length > size_t(INT32_MAX) || data[0] != 'B' || data[1] != 'M') return false;
  MemoryStream stream{int32_t(length)};
  stream.WriteBytes(data, int32_t(length));
  stream.SetPosition(0);
  TBitmap bitmap;
  if (!bitmap.LoadFromStream(&stream)) return false;
  CBitmap32 converted(&bitmap, false, false, false);
  if (!converted.IsValid()) return false;
  const uint32_t* words = converted.GetBits();
  pixels->assign(words, words + size_t(converted.GetWidth()) * size_t(converted.GetHeight()));
  *width = converted.GetWidth();
  *height = converted.GetHeight();
  return true;
}

class ResourceServicesImpl final : public ResourceServices {
 public:
  bool Image_Decode(const unsigned char* data, size_t length, std::vector<uint32_t>* pixels, int* width,
                    int* height) override {
    if (DecodeImageFile(data, length, pixels, width, height)) return true;
    if (data && DecodeBMP(data, length, pixels, width, height)) return true;
    pixels->clear();
    *width = *height = -1;
    return false;
  }
  bool GetPNGSize(const unsigned char* data, size_t length, int* width, int* height) override {
    return ::GetPNGSize(data, length, width, height, false);
  }
};

}  // namespace

void Resources_RegisterServices() {
  static ResourceServicesImpl services;
  ResourceServiceSlot().Set(&services);
}
