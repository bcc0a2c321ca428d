// The PNG, JPEG and GIF decoders. libpng and libjpeg report errors by long-jumping out of the
// library; the functions that set the jump point keep everything they must clean up in records
// on the heap and hold no object with a destructor across the libraries' calls.
#include "engine/resources/image_decoding.h"

#include <gif_lib.h>
#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/resources/bitmap.h"

namespace {

// ---------------------------------------------------------------------------------------------
// PNG

struct PNGDecoder {
  bool error = false;
  const uint8_t* data = nullptr;
  size_t length = 0;
  size_t position = 0;
  int width = -1, height = -1;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop endInfo = nullptr;
  uint8_t* pixels = nullptr;
  // When set, the image is decoded into these words instead of a block of the record.
  std::vector<uint32_t>* words = nullptr;
  // When set, the image goes to the sink in bands through a band-sized block of pixels.
  ImageRowSink* sink = nullptr;
  png_bytep* rows = nullptr;

  ~PNGDecoder() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
    delete[] pixels;
    delete[] rows;
  }
};

// The record of the last DecodePNG.
std::unique_ptr<PNGDecoder> g_pngDecoder;

// Copies the asked bytes and advances; running out of data is a libpng error, not a read past
// the end.
void PNGReadFromMemory(png_structp png, png_bytep out, size_t count) {
  auto* decoder = static_cast<PNGDecoder*>(png_get_io_ptr(png));
  if (count > decoder->length - decoder->position) png_error(png, "read past the end of the data");
  std::memcpy(out, decoder->data + decoder->position, count);
  decoder->position += count;
}

// libpng's own texts are not the game's business: a failure prints our one line.
void PNGError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PNGWarning(png_structp, png_const_charp) {}

// Reads the header (and the whole image unless headerOnly) into the record; the transforms
// make every image 8-bit blue, green, red, alpha.
bool ReadPNG(PNGDecoder* d, bool headerOnly) {
  if (d->length < 8 || png_sig_cmp(d->data, 0, 8) != 0) {
    OutputConsole.Output("Not a PNG");
    OutputConsole.Output("ReadPNG :: a PNG error occured");
    d->error = true;
    return false;
  }
  d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGError, PNGWarning);
  if (d->png) d->info = png_create_info_struct(d->png);
  if (d->png) d->endInfo = png_create_info_struct(d->png);
  if (!d->png || !d->info || !d->endInfo) {
    d->error = true;
    OutputConsole.Output("ReadPNG :: a PNG error occured");
    return false;
  }
  if (setjmp(png_jmpbuf(d->png))) {
    d->error = true;
    png_destroy_read_struct(&d->png, &d->info, &d->endInfo);
    d->png = nullptr;
    d->info = d->endInfo = nullptr;
    OutputConsole.Output("ReadPNG :: a PNG error occured");
    return false;
  }
  // The size is judged below, with the console line every decoder gives.
  png_set_user_limits(d->png, 0x7FFFFFFF, 0x7FFFFFFF);
  d->position = 8;
  png_set_read_fn(d->png, d, PNGReadFromMemory);
  png_set_sig_bytes(d->png, 8);
  png_read_info(d->png, d->info);

  const int bitDepth = png_get_bit_depth(d->png, d->info);
  const int colourType = png_get_color_type(d->png, d->info);
  const bool hasTransparency = png_get_valid(d->png, d->info, PNG_INFO_tRNS) != 0;
  // Sixteen-bit channels, grey below 8 bits and transparency entries of grey and truecolour
  // images are brought to 8-bit channels with alpha like every other image.
  if (bitDepth == 16) png_set_strip_16(d->png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(d->png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(d->png);
  if (hasTransparency && colourType != PNG_COLOR_TYPE_PALETTE) png_set_tRNS_to_alpha(d->png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(d->png);
  if (!hasTransparency && (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB ||
                           colourType == PNG_COLOR_TYPE_PALETTE))
    png_set_add_alpha(d->png, 0xFF, PNG_FILLER_AFTER);

  png_uint_32 width = 0, height = 0;
  png_get_IHDR(d->png, d->info, &width, &height, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!Image_DeclaredSizeAllowed(width, height)) png_error(d->png, "image too large");
  png_set_bgr(d->png);
  const int passes = png_set_interlace_handling(d->png);
  png_read_update_info(d->png, d->info);
  d->width = int(width);
  d->height = int(height);
  if (headerOnly) return true;

  const size_t rowBytes = png_get_rowbytes(d->png, d->info);
  if (rowBytes != size_t(width) * 4) png_error(d->png, "unexpected row size");
  if (d->sink) {
    if (!d->sink->Begin(d->width, d->height)) return false;
    // Rows of an interlaced image are filled in passes: it is one band.
    const png_uint_32 band = passes > 1 ? height : std::min<png_uint_32>(height, kPNGBandRows);
    d->pixels = new uint8_t[rowBytes * band + 1]();
    d->rows = new png_bytep[band + 1];
    for (png_uint_32 y = 0; y < band; ++y) d->rows[y] = d->pixels + size_t(y) * rowBytes;
    if (passes > 1) {
      png_read_image(d->png, d->rows);
      return d->sink->Rows(0, d->height, reinterpret_cast<const uint32_t*>(d->pixels));
    }
    for (png_uint_32 first = 0; first < height; first += band) {
      const png_uint_32 count = std::min(band, height - first);
      png_read_rows(d->png, d->rows, nullptr, count);
      if (!d->sink->Rows(int(first), int(count), reinterpret_cast<const uint32_t*>(d->pixels))) return false;
    }
    return true;
  }
  uint8_t* pixels = nullptr;
  if (d->words) {
    d->words->resize(size_t(width) * height);
    pixels = reinterpret_cast<uint8_t*>(d->words->data());
  } else {
    if (!d->pixels) d->pixels = new uint8_t[rowBytes * height + 1]();
    pixels = d->pixels;
  }
  d->rows = new png_bytep[height + 1];
  for (png_uint_32 y = 0; y < height; ++y) d->rows[y] = pixels + size_t(y) * rowBytes;
  png_read_image(d->png, d->rows);
  return true;
}

void SetFailedSize(int* width, int* height) {
  if (width) *width = -1;
  if (height) *height = -1;
}

// ---------------------------------------------------------------------------------------------
// JPEG

constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
// Progressive files can ask for thousands of passes over tiny data; real ones use a dozen.
constexpr int kMaxJPEGScans = 500;
constexpr long kMaxJPEGMemory = 512L * 1024 * 1024;

struct JPEGDecode {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  jpeg_source_mgr source{};
  jpeg_progress_mgr progress{};
  jmp_buf jump{};
  const uint8_t* data = nullptr;
  size_t length = 0;
  int endMarkers = 0;  // end markers made up for data that ran out
  uint8_t* row = nullptr;
  uint32_t* result = nullptr;

  ~JPEGDecode() {
    delete[] row;
    MemoryManager::Free(result);
  }
};

JPEGDecode* DecodeOf(j_common_ptr cinfo) { return static_cast<JPEGDecode*>(cinfo->client_data); }

// Our own error exit: the standard one would end the process.
void JPEGErrorExit(j_common_ptr cinfo) { longjmp(DecodeOf(cinfo)->jump, 1); }
void JPEGOutputMessage(j_common_ptr) {}

void JPEGInitSource(j_decompress_ptr) {}
void JPEGTermSource(j_decompress_ptr) {}
// The whole file is in the buffer from the start: running out means a truncated file, which
// ends at a made-up end marker instead of reading on past the data.
boolean JPEGFillInput(j_decompress_ptr cinfo) {
  ++DecodeOf(reinterpret_cast<j_common_ptr>(cinfo))->endMarkers;
  cinfo->src->next_input_byte = kEndOfImage;
  cinfo->src->bytes_in_buffer = 2;
  return TRUE;
}
void JPEGSkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  if (size_t(count) > src->bytes_in_buffer) {
    src->next_input_byte += src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
  } else {
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
  }
}

void JPEGProgress(j_common_ptr cinfo) {
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number > kMaxJPEGScans) JPEGErrorExit(cinfo);
}

void JPEGToWords(const uint8_t* row, int components, uint32_t width, uint32_t* out) {
  for (uint32_t x = 0; x < width; ++x, row += components) {
    switch (components) {
      case 1: out[x] = 0xFF000000u | uint32_t(row[0]) * 0x010101u; break;
      case 3: out[x] = 0xFF000000u | uint32_t(row[0]) << 16 | uint32_t(row[1]) << 8 | row[2]; break;
      case 4: out[x] = uint32_t(row[3]) << 24 | uint32_t(row[0]) << 16 | uint32_t(row[1]) << 8 | row[2]; break;
      default: out[x] = 0; break;
    }
  }
}

// Runs the decode; false when libjpeg stops with an error. The result stays in the record.
bool RunJPEG(JPEGDecode* d, int* width, int* height) {
  jpeg_decompress_struct* cinfo = &d->cinfo;
  cinfo->err = jpeg_std_error(&d->errors);
  d->errors.error_exit = JPEGErrorExit;
  d->errors.output_message = JPEGOutputMessage;
  cinfo->client_data = d;
  if (setjmp(d->jump)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = kMaxJPEGMemory;
  d->progress.progress_monitor = JPEGProgress;
  cinfo->progress = &d->progress;
  d->source.init_source = JPEGInitSource;
  d->source.fill_input_buffer = JPEGFillInput;
  d->source.skip_input_data = JPEGSkipInput;
  d->source.resync_to_restart = jpeg_resync_to_restart;
  d->source.term_source = JPEGTermSource;
  d->source.next_input_byte = d->data;
  d->source.bytes_in_buffer = d->length;
  cinfo->src = &d->source;

  int header;
  while ((header = jpeg_read_header(cinfo, FALSE)) == JPEG_HEADER_TABLES_ONLY) {
    if (d->endMarkers > 0) break;  // tables only, and nothing after them
  }
  if (header != JPEG_HEADER_OK || !Image_DeclaredSizeAllowed(cinfo->image_width, cinfo->image_height)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_start_decompress(cinfo);
  const uint32_t w = cinfo->output_width, h = cinfo->output_height;
  const int components = cinfo->output_components;
  if (!Image_DeclaredSizeAllowed(w, h)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  d->row = new uint8_t[size_t(w) * size_t(components) + 1]();
  d->result = static_cast<uint32_t*>(MEM_ALLOC(size_t(w) * h * 4 + 4, true));
  while (cinfo->output_scanline < h) {
    const uint32_t y = cinfo->output_scanline;
    JSAMPROW rows[1] = {d->row};
    if (jpeg_read_scanlines(cinfo, rows, 1) != 1) break;
    JPEGToWords(d->row, components, w, d->result + size_t(y) * w);
  }
  if (cinfo->output_scanline >= h) jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  *width = int(w);
  *height = int(h);
  return true;
}

// ---------------------------------------------------------------------------------------------
// GIF

struct GIFSource {
  const uint8_t* data;
  size_t length;
  size_t position;
};

int GIFReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<GIFSource*>(gif->UserData);
  if (count <= 0) return 0;
  const size_t n = std::min(size_t(count), source->length - source->position);
  std::memcpy(out, source->data + source->position, n);
  source->position += n;
  return int(n);
}

struct GIFCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// Reads the extension blocks before the first image; the last graphic control block with its
// transparency bit set gives the transparent index.
bool ReadGIFExtension(GifFileType* gif, int* transparent) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4 && (block[1] & 1)) *transparent = block[4];
  while (block) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// The raster of the current image, rows in display order (interlaced files are put in place).
bool ReadGIFRaster(GifFileType* gif, std::vector<GifPixelType>* raster) {
  const int w = gif->Image.Width, h = gif->Image.Height;
  raster->assign(size_t(w) * size_t(h), 0);
  if (w == 0 || h == 0) return true;
  if (gif->Image.Interlace) {
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < h; y += kStep[pass])
        if (DGifGetLine(gif, raster->data() + size_t(y) * size_t(w), w) == GIF_ERROR) return false;
  } else {
    for (int y = 0; y < h; ++y)
      if (DGifGetLine(gif, raster->data() + size_t(y) * size_t(w), w) == GIF_ERROR) return false;
  }
  return true;
}

}  // namespace

uint32_t* DecodePNG(const uint8_t* data, size_t length, int* width, int* height, bool /*halve*/) {
  // A record left by an earlier call belongs to other data: decode this data afresh.
  g_pngDecoder.reset();
  if (!data) {
    SetFailedSize(width, height);
    return nullptr;
  }
  auto decoder = std::make_unique<PNGDecoder>();
  decoder->data = data;
  decoder->length = length;
  if (!ReadPNG(decoder.get(), false)) {
    SetFailedSize(width, height);
    return nullptr;
  }
  if (width) *width = decoder->width;
  if (height) *height = decoder->height;
  g_pngDecoder = std::move(decoder);
  return reinterpret_cast<uint32_t*>(g_pngDecoder->pixels);
}

bool DecodePNGWords(const uint8_t* data, size_t length, std::vector<uint32_t>* pixels, int* width, int* height) {
  pixels->clear();
  PNGDecoder decoder;
  decoder.data = data;
  decoder.length = data ? length : 0;
  decoder.words = pixels;
  if (!ReadPNG(&decoder, false)) {
    pixels->clear();
    SetFailedSize(width, height);
    return false;
  }
  if (width) *width = decoder.width;
  if (height) *height = decoder.height;
  return true;
}

bool GetPNGSize(const uint8_t* data, size_t length, int* width, int* height, bool /*halve*/) {
  PNGDecoder decoder;
  decoder.data = data;
  decoder.length = data ? length : 0;
  if (!ReadPNG(&decoder, true)) {
    SetFailedSize(width, height);
    return false;
  }
  if (width) *width = decoder.width;
  if (height) *height = decoder.height;
  return true;
}

void FreePNG() { g_pngDecoder.reset(); }

bool DecodePNGRows(const uint8_t* data, size_t length, ImageRowSink* sink) {
  if (!data || !sink) return false;
  PNGDecoder decoder;
  decoder.data = data;
  decoder.length = length;
  decoder.sink = sink;
  return ReadPNG(&decoder, false);
}

uint32_t* DecodeJPEG(const uint8_t* data, size_t length, int* width, int* height) {
  if (!data || length == 0) return nullptr;
  auto decode = std::make_unique<JPEGDecode>();
  decode->data = data;
  decode->length = length;
  int w = 0, h = 0;
  if (!RunJPEG(decode.get(), &w, &h)) return nullptr;
  if (width) *width = w;
  if (height) *height = h;
  uint32_t* result = decode->result;
  decode->result = nullptr;
  return result;
}

uint32_t* DecodeGIF(const uint8_t* data, size_t length, int* width, int* height) {
  if (!data) return nullptr;
  GIFSource source{data, length, 0};
  int error = 0;
  std::unique_ptr<GifFileType, GIFCloser> gif(DGifOpen(&source, GIFReadFromMemory, &error));
  if (!gif) return nullptr;
  const int screenW = gif->SWidth, screenH = gif->SHeight;
  if (screenW <= 0 || screenH <= 0 || !Image_DeclaredSizeAllowed(screenW, screenH)) return nullptr;

  int transparent = -1;
  std::vector<GifPixelType> raster;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return nullptr;
    if (type == TERMINATE_RECORD_TYPE) return nullptr;  // no image at all
    if (type == EXTENSION_RECORD_TYPE) {
      if (!ReadGIFExtension(gif.get(), &transparent)) return nullptr;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return nullptr;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return nullptr;
    if (!Image_DeclaredSizeAllowed(gif->Image.Width, gif->Image.Height)) return nullptr;
    if (!ReadGIFRaster(gif.get(), &raster)) return nullptr;
    break;
  }

  const GifImageDesc& image = gif->Image;
  const ColorMapObject* table = image.ColorMap ? image.ColorMap : gif->SColorMap;
  auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(size_t(screenW) * size_t(screenH) * 4, true));
  for (int y = 0; y < image.Height; ++y) {
    const int64_t sy = int64_t(image.Top) + y;
    if (sy < 0 || sy >= screenH) continue;
    for (int x = 0; x < image.Width; ++x) {
      const int64_t sx = int64_t(image.Left) + x;
      if (sx < 0 || sx >= screenW) continue;
      const int index = raster[size_t(y) * size_t(image.Width) + size_t(x)];
      // An index past the table, or a file without any table, leaves the pixel transparent.
      if (!table || index >= table->ColorCount) continue;
      const GifColorType& c = table->Colors[index];
      const uint32_t alpha = index == transparent ? 0u : 0xFF000000u;
      pixels[size_t(sy) * size_t(screenW) + size_t(sx)] =
          alpha | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
    }
  }
  if (width) *width = screenW;
  if (height) *height = screenH;
  return pixels;
}

bool DecodeImageFile(const uint8_t* data, size_t length, std::vector<uint32_t>* pixels, int* width, int* height) {
  pixels->clear();
  int w = -1, h = -1;
  auto take = [&](const uint32_t* words) {
    pixels->assign(words, words + size_t(w) * size_t(h));
    *width = w;
    *height = h;
    return true;
  };
  if (!data) return false;
  if (length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    if (uint32_t* words = DecodeJPEG(data, length, &w, &h)) {
      take(words);
      MemoryManager::Free(words);
      return true;
    }
  }
  if (length >= 4 && std::memcmp(data, "GIF8", 4) == 0) {
    if (uint32_t* words = DecodeGIF(data, length, &w, &h)) {
      take(words);
      MemoryManager::Free(words);
      return true;
    }
  }
  if (length >= 4 && data[0] == 0x89 && data[1] == 0x50 && data[2] == 0x4E && data[3] == 0x47 &&
      DecodePNGWords(data, length, pixels, &w, &h)) {
    *width = w;
    *height = h;
    return true;
  }
  return false;
}
