// Reads PNG files back with libpng, for the tests of what the engine writes.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct PngImage {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  std::vector<uint8_t> pixels;  // rows as stored, top first
};

// Reads a whole PNG with libpng; false when libpng refuses it.
inline bool ReadPng(const std::string& path, PngImage* image) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_get_IHDR(png, info, &image->width, &image->height, &image->bitDepth, &image->colourType, &image->interlace,
               nullptr, nullptr);
  const size_t rowBytes = png_get_rowbytes(png, info);
  image->pixels.assign(rowBytes * image->height, 0);
  rows.resize(image->height);
  for (png_uint_32 y = 0; y < image->height; ++y) rows[y] = image->pixels.data() + y * rowBytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}
