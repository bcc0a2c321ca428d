// libFuzzer target: any bytes as a FONT chunk (read, then every font measured and drawn) or as a
// TrueType file (added, measured and drawn through the glyph cache). Nothing may crash, leak or
// read outside the data. With FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus and ends.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/seams/resource_services.h"
#include "engine/render/batch.h"
#include "engine/render/graphics_device.h"
#include "engine/render/textures.h"
#include "engine/resources/font.h"
#include "engine/world/game_data.h"
#include "tests/fuzz/fuzz_setup.h"
#include "tests/render/recording_device.h"

namespace {

std::vector<DeviceCall> g_calls;
const std::string kFontFile = "/tmp/holdout_font_fuzz_" + std::to_string(::getpid()) + ".ttf";

// A FONT chunk of two fonts on one page entry, as the mode byte 0 and the chunk's body. Its
// offsets count from the seed image, which the target rebuilds with the same 16-byte head.
std::vector<uint8_t> ChunkSeed() {
  datapack::GameDataWriter out;
  datapack::TexturePage page;
  page.fields = {0, 0, 64, 64, 0, 0, 64, 64, 64, 64};
  const std::vector<datapack::Label> entries = datapack::WriteTexturePages(out, {page});
  std::vector<datapack::Font> fonts(2);
  for (int f = 0; f < 2; ++f) {
    fonts[size_t(f)].name = "font" + std::to_string(f);
    fonts[size_t(f)].pageEntry = entries[0];
    for (uint16_t c : {uint16_t(' '), uint16_t('A'), uint16_t('g'), uint16_t(0x25AF)}) {
      datapack::FontGlyph g;
      g.character = c;
      g.x = int16_t(c % 50);
      g.width = g.shift = 7;
      g.height = 9;
      if (c == 'g') g.kerning = {{'A', -1}};
      fonts[size_t(f)].glyphs.push_back(g);
    }
  }
  fonts[1].xScale = 2;
  datapack::WriteFonts(out, fonts);
  const std::vector<uint8_t> image = out.Build();
  // The FONT chunk follows the TPAG chunk; the target puts its body at offset 16.
  std::vector<uint8_t> seed = {0};
  for (size_t at = 8; at + 8 <= image.size();) {
    const uint32_t length = uint32_t(image[at + 4]) | uint32_t(image[at + 5]) << 8 | uint32_t(image[at + 6]) << 16 |
                            uint32_t(image[at + 7]) << 24;
    if (std::equal(image.begin() + long(at), image.begin() + long(at) + 4, "FONT"))
      seed.insert(seed.end(), image.begin() + long(at) + 8, image.begin() + long(at + 8 + length));
    at += 8 + length;
  }
  return seed;
}

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds = {ChunkSeed()};
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
  std::vector<uint8_t> ttf = {1};
  ttf.insert(ttf.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (ttf.size() > 1) seeds.push_back(ttf);
  return seeds;
}

void Exercise(CFontRW* font) {
  const uint16_t text[] = {'A', 'g', ' ', 0x25AF, 0x20AC, 'W', 0};
  font->TextWidth(text);
  font->DrawText(1, 2, text, 0xFFFFFF, 1);
  font->DrawTextTransformed(1, 2, text, 2, 1, 30, 0xFFFFFF, 1);
  const uint32_t colours[4] = {1, 2, 3, 4};
  font->DrawTextColour(1, 2, text, colours, 1);
  font->DrawTextTransformedColour(1, 2, text, 1, 2, 45, colours, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Setup("font", Seeds);
  // Textures of at most 1024 x 1024: a crafted face may ask for glyph cells as large as a page,
  // and every glyph placed then clears, draws and uploads its whole cell. At the device's usual
  // 8192 that is a quarter of a gigabyte a glyph, and a run takes a minute; the page sizing and
  // the refusal of faces that cannot fit are the same at any limit.
  auto device = std::make_unique<RecordingDevice>(&g_calls);
  device->MutableCaps().maxTextureWidth = device->MutableCaps().maxTextureHeight = 1024;
  GR_D3D_AttachDevice(std::move(device));
  Resources_RegisterServices();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  g_calls.clear();
  const int page = GR_Texture_CreateEmpty(64, 64, false);
  if (data[0] % 2 == 0) {
    // The chunk at the end of a small image whose first bytes the offsets may point at.
    std::vector<uint8_t> image = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'F', 'O', 'N', 'T', 0, 0, 0, 0};
    image.insert(image.end(), data + 1, data + size);
    ChunkView chunk;
    std::snprintf(chunk.tag, sizeof chunk.tag, "FONT");
    chunk.image = DataImage(image.data(), image.size());
    chunk.bodyOffset = 16;
    chunk.length = uint32_t(size - 1);
    if (Font_Load(chunk)) {
      for (int i = 0; i < Font_Number(); ++i)
        if (CFontRW* f = Font_Get(i)) {
          f->entry->texturePage = int16_t(page);
          Exercise(f);
        }
    }
  } else {
    {
      std::ofstream out(kFontFile, std::ios::binary);
      out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    const int index = Font_Add(kFontFile.c_str(), 6 + data[0] % 40, false, false, 32, 127);
    if (CFontRW* f = Font_Get(index)) Exercise(f);
    std::remove(kFontFile.c_str());
  }
  GR_Batch_Flush();
  Font_Init();
  GR_Texture_Free(page);
  return 0;
}
