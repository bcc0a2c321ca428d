// Texture atlases of skeletal sprites: the atlas text (pages, each a texture image, and the named
// regions cut from them) read into pages and regions with their texture coordinates. The page
// images are not read here: a hook of the caller's gives each page its texture and size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace skel {

// Bounds of what an atlas text may hold; a text past one of them is refused.
constexpr size_t kAtlasMaxTextBytes = 4u << 20;
constexpr size_t kAtlasMaxPages = 64;
constexpr size_t kAtlasMaxRegions = 16384;
constexpr size_t kAtlasMaxLineBytes = 1024;
constexpr int32_t kAtlasMaxCoordinate = 65536;  // pixel positions and sizes, either sign

struct AtlasPage {
  std::string name;
  int32_t width = 0, height = 0;
  int32_t texture = -1;  // the texture id the page hook gave it; -1 for none
};

struct AtlasRegion {
  std::string name;
  AtlasPage* page = nullptr;
  int32_t x = 0, y = 0, width = 0, height = 0;
  float u = 0, v = 0, u2 = 0, v2 = 0;
  int32_t offsetX = 0, offsetY = 0, originalWidth = 0, originalHeight = 0;
  int32_t index = -1;
  bool rotate = false;  // stored turned a quarter clockwise in the page
};

struct Atlas {
  std::vector<std::unique_ptr<AtlasPage>> pages;
  std::vector<std::unique_ptr<AtlasRegion>> regions;
  // The first region of that name, else null.
  const AtlasRegion* FindRegion(const std::string& name) const;
};

// Gives a page its texture id and its width and height; path is the folder joined with the page's
// name. Called once per page, as the page is read, before its regions' coordinates are made.
using AtlasPageHook = std::function<void(AtlasPage& page, const std::string& path)>;

// Reads an atlas text; false (the reason in *error, *out emptied) for text past the bounds above,
// a region before any page, a property that is not of its form or a number out of range.
bool Atlas_Read(const char* text, size_t length, const std::string& folder, const AtlasPageHook& pageHook,
                Atlas* out, std::string* error);
// The texture coordinates of a region from its place and its page's size (a page of no size gives 0).
void AtlasRegion_ComputeUVs(AtlasRegion* region);

}  // namespace skel
