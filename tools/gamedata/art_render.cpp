#include "tools/gamedata/art_render.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/gamedata/fonts.h"

namespace gamedata {

namespace {

bool Colour(const std::string& s, Rgb* out) {
  if (s.size() != 7 || s[0] != '#') return false;
  unsigned v = 0;
  for (size_t i = 1; i < 7; ++i) {
    const int c = std::tolower(static_cast<unsigned char>(s[i]));
    if (!std::isxdigit(c)) return false;
    v = v * 16 + unsigned(std::isdigit(c) ? c - '0' : c - 'a' + 10);
  }
  *out = Rgb{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  return true;
}

int Evaluate(const ArtBook& book, const ArtEntry& e, const std::string& expr, int frame, int frames, int w, int h) {
  // Either a template ("{{w/2}}") or a bare expression ("w/2").
  const std::string text =
      ExpandArtTemplate(book, e, expr.find("{{") != std::string::npos ? expr : "{{" + expr + "}}", frame, frames, w, h);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(v) || std::fabs(v) > 1e6)
    throw ManifestError(e.where, e.name + ": " + expr + " is not a position");
  return int(std::lround(v));
}

}  // namespace

LabelFace& ArtFaces::Face(const std::string& file) {
  auto it = faces_.find(file);
  if (it == faces_.end()) it = faces_.emplace(file, std::make_unique<LabelFace>(FontFolder() + "/" + file)).first;
  return *it->second;
}

bool RenderSvg(const std::string& svg, int width, int height, Image* out, std::string* error) {
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    *error = "a size out of range";
    return false;
  }
  GError* gerror = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), gsize(svg.size()), &gerror);
  if (!handle) {
    *error = gerror ? gerror->message : "the SVG cannot be read";
    if (gerror) g_error_free(gerror);
    return false;
  }
  rsvg_handle_set_dpi(handle, 96);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, double(width), double(height)};
  const bool ok = rsvg_handle_render_document(handle, cr, &viewport, &gerror);
  cairo_destroy(cr);
  g_object_unref(handle);
  if (!ok) {
    *error = gerror ? gerror->message : "the SVG cannot be rendered";
    if (gerror) g_error_free(gerror);
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_surface_flush(surface);
  // Cairo keeps premultiplied native-endian ARGB; the pages take straight RGBA.
  Image image(width, height);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      const unsigned a = p >> 24;
      uint8_t* q = image.At(x, y);
      if (a == 0) continue;
      auto straight = [a](unsigned c) { return uint8_t(std::min(255u, (c * 255 + a / 2) / a)); };
      q[0] = straight(p >> 16 & 0xFF);
      q[1] = straight(p >> 8 & 0xFF);
      q[2] = straight(p & 0xFF);
      q[3] = uint8_t(a);
    }
  }
  cairo_surface_destroy(surface);
  *out = std::move(image);
  return true;
}

Image RenderArtFrame(const ArtBook& book, const ArtEntry& e, int frame, int frames, int width, int height,
                     ArtFaces& faces) {
  Image image;
  std::string error;
  const std::string svg = ExpandArtTemplate(book, e, e.svg, frame, frames, width, height);
  if (!RenderSvg(svg, width, height, &image, &error))
    throw ManifestError(e.where, e.name + " frame " + std::to_string(frame) + ": " + error);
  for (const ArtText& t : e.texts) {
    FontFace face;
    FontFaceOf(t.font, &face);
    LabelFace& label = faces.Face(face.file);
    const std::string text = ExpandArtTemplate(book, e, t.text, frame, frames, width, height);
    Rgb colour;
    if (!Colour(ExpandArtTemplate(book, e, t.colour, frame, frames, width, height), &colour))
      throw ManifestError(e.where, e.name + ": a caption's colour is not #rrggbb");
    int size = t.size.empty() ? face.size : Evaluate(book, e, t.size, frame, frames, width, height);
    if (size < 4 || size > 256) throw ManifestError(e.where, e.name + ": a caption's size is not from 4 to 256 pixels");
    const int fit = t.fit.empty() ? 0 : Evaluate(book, e, t.fit, frame, frames, width, height);
    while (fit > 0 && size > 6 && label.Width(text, size) > fit) --size;
    const int textWidth = label.Width(text, size);
    int x = Evaluate(book, e, t.x, frame, frames, width, height);
    const int y = Evaluate(book, e, t.y, frame, frames, width, height);
    if (t.align == 0) x -= textWidth / 2;
    if (t.align == 1) x -= textWidth;
    if (t.shadow) label.Draw(image, text, x + 1, y + 2, size, Rgb{12, 14, 18});
    label.Draw(image, text, x, y, size, colour);
  }
  if (e.hasProbe) {
    const uint8_t* p = image.At(e.probeX, e.probeY);
    const uint32_t want = e.probeColours[size_t(frame)];
    const uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    if (p[3] != 255 || got != want) {
      char message[160];
      std::snprintf(message, sizeof message, " frame %d: the probe at (%d, %d) is #%06x alpha %d, the art note says #%06x",
                    frame, e.probeX, e.probeY, got, p[3], want);
      throw ManifestError(e.where, e.name + message);
    }
  }
  return image;
}

std::string WindowIconSource(const Manifest& m) {
  constexpr int kIconSize = 64;
  std::string s = "// Generated by tools/gamedata from game/art: do not edit.\n#include \"game/game_descriptor.h\"\n\n";
  Image icon;
  std::string error;
  if (m.art && !m.art->icon.empty()) {
    ArtEntry e;  // the icon's source is a template of its size only
    e.name = "the window icon";
    e.where = m.art->iconWhere;
    const std::string svg = ExpandArtTemplate(*m.art, e, m.art->icon, 0, 1, kIconSize, kIconSize);
    if (!RenderSvg(svg, kIconSize, kIconSize, &icon, &error)) throw ManifestError(e.where, "the window icon: " + error);
  }
  if (icon.width == 0) {
    s += "void Game_GetWindowIcon(const unsigned char** rgba, int* width, int* height) {\n"
         "  *rgba = nullptr;\n  *width = 0;\n  *height = 0;\n}\n";
    return s;
  }
  s += "namespace {\n\nconst unsigned char kIcon[] = {";
  for (size_t i = 0; i < icon.rgba.size(); ++i) {
    if (i % 24 == 0) s += "\n   ";
    s += " " + std::to_string(icon.rgba[i]) + ",";
  }
  s += "\n};\n\n}  // namespace\n\nvoid Game_GetWindowIcon(const unsigned char** rgba, int* width, int* height) {\n"
       "  *rgba = kIcon;\n  *width = " + std::to_string(kIconSize) + ";\n  *height = " + std::to_string(kIconSize) + ";\n}\n";
  return s;
}

}  // namespace gamedata
