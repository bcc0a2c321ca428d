// Image decoding for textures, through the resource modules' service.
#include "engine/render/image_decode.h"

#include "engine/core/seams/resource_services.h"

bool Render_DecodeImage(const uint8_t* data, size_t length, std::vector<uint32_t>* pixels, int* width, int* height) {
  if (!data || length == 0) return false;
  // Success also needs a positive size and exactly width times height pixels, so a mismatched
  // buffer counts as a failure.
  return ResourceService().Image_Decode(data, length, pixels, width, height) && *width > 0 && *height > 0 &&
         pixels->size() == size_t(*width) * size_t(*height);
}

bool Render_DecodeImageRows(const uint8_t* data, size_t length, ImageRowSink* sink) {
  return data && length > 0 && ResourceService().Image_DecodeRows(data, length, sink);
}

bool Render_PNGSize(const uint8_t* data, size_t length, int* width, int* height) {
  // True only with a positive width and height.
  return data && ResourceService().GetPNGSize(data, length, width, height) && *width > 0 && *height > 0;
}
