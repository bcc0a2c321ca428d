// PNG writing through libpng: 8-bit RGBA, no interlacing, the library's default compression.
#include "engine/render/png_writer.h"

#include <png.h>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/seams/platform_services.h"

namespace {

// What each stage prints when libpng fails inside it.
enum Stage { kStageCreate, kStageInfo, kStageInitIO, kStageHeader, kStageRows, kStageEnd };
constexpr const char* kStageMessages[] = {
    "[write_png_file] png_create_write_struct failed\n", "[write_png_file] png_create_info_struct failed\n",
    "[write_png_file] Error during init_io\n",           "[write_png_file] Error during writing header\n",
    "[write_png_file] Error during writing bytes",        "[write_png_file] Error during end of write",
};

void AppendToBuffer(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// The encoding itself. Kept free of objects with destructors between setjmp and the libpng
// calls, so that an error's long jump skips nothing that needs cleaning up.
bool Encode(std::vector<uint8_t>* out, png_bytep* rows, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) {
    OutputConsole.Output("%s", kStageMessages[kStageCreate]);
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    OutputConsole.Output("%s", kStageMessages[kStageInfo]);
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  volatile int stage = kStageInitIO;
  if (setjmp(png_jmpbuf(png))) {
    OutputConsole.Output("%s", kStageMessages[stage]);
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendToBuffer, NoFlush);
  stage = kStageHeader;
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  stage = kStageRows;
  png_write_image(png, rows);
  stage = kStageEnd;
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png_file(const char* fileName, const uint8_t* pixels, int width, int height) {
  if (!fileName || (!pixels && width > 0 && height > 0)) return false;
  if (PlatformService().LoadSave_TranslateWritePath(fileName).empty()) return false;

  // libpng itself rejects a zero or oversized header, which reports through the header stage.
  std::vector<png_bytep> rows(height > 0 ? size_t(height) : 0);
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i] = const_cast<png_bytep>(pixels) + i * size_t(width > 0 ? width : 0) * 4;
  std::vector<uint8_t> encoded;
  const bool ok = Encode(&encoded, rows.data(), width, height);
  // Like the buffered file it stands for, the file gets what was encoded. It goes through the
  // save area's writer, which makes the folders and refuses a path whose folders lead out.
  if (encoded.size() > size_t(INT32_MAX)) return false;
  const bool written = PlatformService().LoadSave_WriteFile(fileName, encoded.data(), int32_t(encoded.size()));
  return ok && written;
}
