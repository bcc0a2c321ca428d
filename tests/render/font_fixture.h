// A data-file font for the text and font tests: a FONT chunk written by the datapack library and
// read back by the FONT reader, its glyphs of known advances on a texture-page entry.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/seams/resource_services.h"
#include "engine/render/builtin_images.h"
#include "engine/render/text.h"
#include "engine/render/textures.h"
#include "engine/resources/font.h"
#include "engine/world/game_data.h"
#include "tools/datapack/datapack.h"

namespace font_fixture {

// Advances: space 4, a-z 6, 7, 8 in turn, M 9, '#' 7, the substitute 5; every glyph 12 high
// (M 13), drawn at (10 i, 2 + i / 16) of the entry with width advance - 1.
inline int Advance(uint16_t c) {
  if (c == ' ') return 4;
  if (c >= 'a' && c <= 'z') return 6 + (c - 'a') % 3;
  if (c == 'M') return 9;
  if (c == '#') return 7;
  if (c == kFontSubstitute) return 5;
  return 0;
}
inline int Width(const std::string& text) {
  int w = 0;
  for (char c : text) w += Advance(uint16_t(static_cast<unsigned char>(c)));
  return w;
}

inline std::vector<uint16_t> Characters(bool withSubstitute) {
  std::vector<uint16_t> chars = {' ', '#', 'M'};
  for (uint16_t c = 'a'; c <= 'z'; ++c) chars.push_back(c);
  if (withSubstitute) chars.push_back(uint16_t(kFontSubstitute));
  return chars;
}

// The glyph records of the fixture in ascending character order.
inline std::vector<datapack::FontGlyph> Glyphs(bool withSubstitute) {
  std::vector<uint16_t> chars = Characters(withSubstitute);
  std::sort(chars.begin(), chars.end());
  std::vector<datapack::FontGlyph> glyphs;
  for (size_t i = 0; i < chars.size(); ++i) {
    datapack::FontGlyph g;
    g.character = chars[i];
    g.x = int16_t(10 * (i % 16));
    g.y = int16_t(2 + 14 * (i / 16));
    g.width = int16_t(Advance(chars[i]) - 1);
    g.height = chars[i] == 'M' ? 13 : 12;
    g.shift = int16_t(Advance(chars[i]));
    g.offset = chars[i] == 'M' ? 1 : 0;
    glyphs.push_back(g);
  }
  return glyphs;
}

// A game data image with a TPAG entry and a FONT chunk of the given fonts, and its FONT chunk.
struct FontImage {
  std::vector<uint8_t> bytes;
  ChunkView chunk;
};
inline void FindChunk(FontImage* image, const char* tag) {
  size_t at = 8;
  while (at + 8 <= image->bytes.size()) {
    uint32_t length;
    std::memcpy(&length, image->bytes.data() + at + 4, 4);
    if (std::memcmp(image->bytes.data() + at, tag, 4) == 0) {
      std::memcpy(image->chunk.tag, tag, 4);
      image->chunk.image = DataImage(image->bytes.data(), image->bytes.size());
      image->chunk.bodyOffset = at + 8;
      image->chunk.length = length;
      return;
    }
    at += 8 + length;
  }
  ADD_FAILURE() << "no chunk " << tag;
}

// Two fonts: "fnt_text" (scale 1) and "fnt_big" (scale 2, with the substitute glyph), on the entry
// {source (16, 32) 200 x 60 on page 0}.
inline FontImage BuildImage(std::vector<datapack::Font>* fontsOut = nullptr) {
  datapack::GameDataWriter out;
  datapack::Header header;
  datapack::WriteHeader(out, header);
  datapack::TexturePage page;
  page.fields = {16, 32, 200, 60, 0, 0, 200, 60, 200, 60};
  const std::vector<datapack::Label> entries = datapack::WriteTexturePages(out, {page});
  std::vector<datapack::Font> fonts(2);
  fonts[0].name = "fnt_text";
  fonts[0].displayName = "Fixture Sans";
  fonts[0].size = 12;
  fonts[0].bold = true;
  fonts[0].charset = 1;
  fonts[0].antialias = 4;
  fonts[0].pageEntry = entries[0];
  fonts[0].glyphs = Glyphs(false);
  fonts[1] = fonts[0];
  fonts[1].name = "fnt_big";
  fonts[1].charset = fonts[1].antialias = 0;
  fonts[1].xScale = fonts[1].yScale = 2;
  fonts[1].glyphs = Glyphs(true);
  if (fontsOut) *fontsOut = fonts;
  datapack::WriteFonts(out, fonts);
  FontImage image;
  image.bytes = out.Build();
  FindChunk(&image, "FONT");
  return image;
}

// Loads the fixture's fonts and points their entry at a texture id.
inline void LoadFonts(FontImage* image, int textureId) {
  ASSERT_TRUE(Font_Load(image->chunk));
  for (int i = 0; i < Font_Number(); ++i)
    if (CFontRW* f = Font_Get(i)) f->entry->texturePage = int16_t(textureId);
}

// The text drawing over the fixture's fonts on a fresh texture of 256 x 128 (the tests' own
// set-up, after the device's): the resource services, the built-in images, font 0 current.
// Returns the texture's id.
inline int StartText(FontImage* image) {
  Resources_RegisterServices();
  GR_Texture_SetEmbeddedTable(BuiltinImages_Table(), BuiltinImages_Size());
  Font_Init();
  GR_Text_Shutdown();
  const int page = GR_Texture_CreateEmpty(256, 128, false);
  *image = BuildImage();
  LoadFonts(image, page);
  GR_Text_SetFont(0);
  return page;
}
// Undoes StartText, before the device's own tear-down.
inline void EndText() {
  GR_Text_Shutdown();
  Font_Init();
  ResourceServiceSlot().Set(nullptr);
}

}  // namespace font_fixture
