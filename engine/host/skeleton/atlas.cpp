// The atlas text reader. A page is a name line followed by "key: value" lines; a region is a name
// line followed by its own (usually indented) "key: value" lines; a blank line ends a page.
#include "engine/host/skeleton/atlas.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace skel {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// "a, b" or "a" into up to two integers within the coordinate bound; false otherwise.
bool ReadInts(std::string_view value, int32_t* out, int wanted) {
  for (int k = 0; k < wanted; ++k) {
    value = Trim(value);
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || n < -kAtlasMaxCoordinate || n > kAtlasMaxCoordinate) return false;
    out[k] = int32_t(n);
    value.remove_prefix(size_t(end - value.data()));
    value = Trim(value);
    if (k + 1 < wanted) {
      if (value.empty() || value.front() != ',') return false;
      value.remove_prefix(1);
    }
  }
  return Trim(value).empty();
}

bool ReadBool(std::string_view value, bool* out) {
  value = Trim(value);
  if (value == "true") *out = true;
  else if (value == "false") *out = false;
  else return false;
  return true;
}

}  // namespace

const AtlasRegion* Atlas::FindRegion(const std::string& name) const {
  for (const auto& r : regions)
    if (r->name == name) return r.get();
  return nullptr;
}

void AtlasRegion_ComputeUVs(AtlasRegion* r) {
  const float w = r->page && r->page->width > 0 ? 1.0f / float(r->page->width) : 0.0f;
  const float h = r->page && r->page->height > 0 ? 1.0f / float(r->page->height) : 0.0f;
  r->u = float(r->x) * w;
  r->v = float(r->y) * h;
  // A turned region takes the page's room with its sides exchanged.
  const int32_t across = r->rotate ? r->height : r->width, down = r->rotate ? r->width : r->height;
  r->u2 = float(r->x + across) * w;
  r->v2 = float(r->y + down) * h;
}

bool Atlas_Read(const char* text, size_t length, const std::string& folder, const AtlasPageHook& pageHook,
                Atlas* out, std::string* error) {
  *out = Atlas{};
  auto fail = [&](const std::string& why, size_t line) {
    *error = why + " (line " + std::to_string(line) + ")";
    *out = Atlas{};
    return false;
  };
  if (!text && length > 0) return fail("no text", 0);
  if (length > kAtlasMaxTextBytes) return fail("the atlas is larger than " + std::to_string(kAtlasMaxTextBytes) + " bytes", 0);
  const std::string_view all(text ? text : "", length);
  AtlasPage* page = nullptr;
  AtlasRegion* region = nullptr;
  bool pageDone = false;  // the page's own lines are over once its first region began
  size_t lineNumber = 0;
  auto finishRegion = [&] {
    if (region) AtlasRegion_ComputeUVs(region);
    region = nullptr;
  };
  auto finishPage = [&] {
    finishRegion();
    page = nullptr;
  };
  size_t at = 0;
  while (at <= all.size()) {
    const size_t end = std::min(all.find('\n', at), all.size());
    const std::string_view raw = all.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    if (raw.size() > kAtlasMaxLineBytes) return fail("a line is longer than " + std::to_string(kAtlasMaxLineBytes) + " bytes", lineNumber);
    if (raw.find('\0') != std::string_view::npos) return fail("a line holds a zero byte", lineNumber);
    const std::string_view line = Trim(raw);
    if (line.empty()) {
      finishPage();
      if (end == all.size()) break;
      continue;
    }
    const size_t colon = line.find(':');
    if (!page) {
      if (out->pages.size() >= kAtlasMaxPages) return fail("more than " + std::to_string(kAtlasMaxPages) + " pages", lineNumber);
      out->pages.push_back(std::make_unique<AtlasPage>());
      page = out->pages.back().get();
      page->name = std::string(line);
      pageDone = false;
      if (pageHook) pageHook(*page, folder + page->name);
    } else if (colon == std::string_view::npos) {
      finishRegion();
      if (out->regions.size() >= kAtlasMaxRegions)
        return fail("more than " + std::to_string(kAtlasMaxRegions) + " regions", lineNumber);
      out->regions.push_back(std::make_unique<AtlasRegion>());
      region = out->regions.back().get();
      region->name = std::string(line);
      region->page = page;
      pageDone = true;
    } else {
      const std::string_view key = Trim(line.substr(0, colon)), value = line.substr(colon + 1);
      int32_t v[2] = {0, 0};
      bool ok = true;
      if (!pageDone) {
        // Page properties: the size read here stands until the page hook's own (already given).
        if (key == "size") {
          ok = ReadInts(value, v, 2) && v[0] >= 0 && v[1] >= 0;
          if (ok && page->width == 0 && page->height == 0) page->width = v[0], page->height = v[1];
        }
        // format, filter and repeat say how the page was made; this reader needs none of them.
      } else if (key == "rotate") {
        ok = ReadBool(value, &region->rotate);
      } else if (key == "xy") {
        ok = ReadInts(value, v, 2) && v[0] >= 0 && v[1] >= 0;
        region->x = v[0], region->y = v[1];
      } else if (key == "size") {
        ok = ReadInts(value, v, 2) && v[0] >= 0 && v[1] >= 0;
        region->width = v[0], region->height = v[1];
      } else if (key == "orig") {
        ok = ReadInts(value, v, 2) && v[0] >= 0 && v[1] >= 0;
        region->originalWidth = v[0], region->originalHeight = v[1];
      } else if (key == "offset") {
        ok = ReadInts(value, v, 2);
        region->offsetX = v[0], region->offsetY = v[1];
      } else if (key == "index") {
        ok = ReadInts(value, v, 1) && v[0] >= -1;
        region->index = v[0];
      }
      // Other keys (splits, pads) are for nine-slice drawing, which skeletons do not use.
      if (!ok) return fail("the value of \"" + std::string(key) + "\" is not of its form", lineNumber);
    }
    if (end == all.size()) break;
  }
  finishPage();
  return true;
}

}  // namespace skel
