// Image files made in the test with the libraries' own encoders (libpng, libjpeg, giflib), so
// that the decoders are checked against the pixels that were written.
#pragma once

#include <gif_lib.h>
#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace test_images {

// Describes one PNG for EncodePng to write. rows must hold height rows of equal length, because
// the row stride is taken as rows.size() / height. palette and transparency go with colour type 3,
// one alpha for each palette entry. hasKey writes key as the single transparent grey or RGB
// colour.
struct PngForm {
  int width = 0, height = 0;
  int bitDepth = 8;
  int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  bool interlaced = false;
  std::vector<uint8_t> rows;             // packed rows as libpng takes them, top first
  std::vector<png_color> palette;        // colour type 3
  std::vector<uint8_t> transparency;     // palette alphas (type 3)
  bool hasKey = false;                   // grey or RGB transparent key (tRNS)
  png_color_16 key{};
};

// Acts as libpng's write callback. Each block is appended to the vector that was registered as the
// io pointer, so the whole file builds up in memory.
inline void PngWrite(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Nothing is buffered outside the vector, so a flush has no work to do.
inline void PngFlush(png_structp) {}

inline std::vector<uint8_t> EncodePng(const PngForm& form) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(size_t(form.height));
  // If libpng fails after this point, it jumps back here. The structures are then destroyed and an
  // empty vector is returned, so a failed encode shows up as no bytes.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, png_uint_32(form.width), png_uint_32(form.height), form.bitDepth, form.colourType,
               form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!form.palette.empty()) png_set_PLTE(png, info, form.palette.data(), int(form.palette.size()));
  if (!form.transparency.empty())
    png_set_tRNS(png, info, form.transparency.data(), int(form.transparency.size()), nullptr);
  if (form.hasKey) png_set_tRNS(png, info, nullptr, 0, &form.key);
  png_write_info(png, info);
  // For example, width 4 with 8-bit RGBA and height 2 gives 32 bytes, so each row is 16 bytes.
  const size_t rowBytes = form.rows.size() / size_t(form.height);
  for (int y = 0; y < form.height; ++y)
    rows[size_t(y)] = const_cast<png_bytep>(form.rows.data()) + size_t(y) * rowBytes;
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// samples: width x height x components bytes; colourSpace JCS_GRAYSCALE, JCS_RGB or JCS_CMYK.
inline std::vector<uint8_t> EncodeJpeg(int width, int height, int components, J_COLOR_SPACE colourSpace,
                                       const std::vector<uint8_t>& samples, bool progressive = false) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  // The standard error manager is installed with no recovery point, so a libjpeg error does not
  // return here.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows buffer and sets size. The bytes are copied out and the buffer is
  // freed at the end.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = components;
  cinfo.in_color_space = colourSpace;
  // The defaults depend on in_color_space, so it has to be set before this call.
  jpeg_set_defaults(&cinfo);
  // Quality 100 with forced baseline keeps the quantisation values within 8 bits and the decoded
  // samples close to the input.
  jpeg_set_quality(&cinfo, 100, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Scanline y starts at y × width × components. For example, RGB width 3 puts row 2 at byte 18.
    JSAMPROW row = const_cast<JSAMPROW>(samples.data()) + size_t(cinfo.next_scanline) * size_t(width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Describes a single-frame GIF. indices holds width × height palette indices.
struct GifForm {
  int screenWidth = 0, screenHeight = 0;
  std::vector<GifColorType> globalTable;  // empty: none (a power of two in size otherwise)
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<GifColorType> localTable;
  bool interlaced = false;
  // transparencyBit lets a test write a control block whose flag is clear while an index is still
  // given.
  int transparent = -1;           // -1: no graphic control block
  bool transparencyBit = true;    // the block's bit 0
  std::vector<uint8_t> indices;   // width x height, rows top first
};

// Returning length tells giflib that every byte was taken.
inline int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

inline std::vector<uint8_t> EncodeGif(const GifForm& form) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  // true selects GIF89, which the graphics control extension needs.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = form.globalTable.empty()
                               ? nullptr
                               : GifMakeMapObject(int(form.globalTable.size()), form.globalTable.data());
  ColorMapObject* local =
      form.localTable.empty() ? nullptr : GifMakeMapObject(int(form.localTable.size()), form.localTable.data());
  // The colour resolution is 8 and the background index is 0.
  EGifPutScreenDesc(gif, form.screenWidth, form.screenHeight, 8, 0, global);
  if (form.transparent >= 0) {
    // The control block holds the packed flags with bit 0 as the transparency flag, two zero delay
    // bytes, then the transparent index.
    const GifByteType control[4] = {GifByteType(form.transparencyBit ? 1 : 0), 0, 0, GifByteType(form.transparent)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  }
  EGifPutImageDesc(gif, form.left, form.top, form.width, form.height, form.interlaced, local);
  std::vector<GifPixelType> row(size_t(form.width));
  auto put = [&](int y) {
    std::memcpy(row.data(), form.indices.data() + size_t(y) * size_t(form.width), size_t(form.width));
    EGifPutLine(gif, row.data(), form.width);
  };
  if (form.interlaced) {
    // These are the four GIF interlace passes. For height 10 the rows go out as 0, 8, 4, 2, 6, 1,
    // 3, 5, 7, 9.
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < form.height; y += kStep[pass]) put(y);
  } else {
    for (int y = 0; y < form.height; ++y) put(y);
  }
  // Closing writes the trailer. The colour maps are freed only afterwards.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return out;
}

}  // namespace test_images
