#include "tools/gamedata/art_book.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/gamedata/fonts.h"

namespace gamedata {

namespace {

// Caps on what a description may ask for: its texts are data and are held to sizes the art needs.
constexpr size_t kMaxTemplate = 1u << 20;     // bytes of one template or part file
constexpr size_t kMaxExpanded = 4u << 20;     // bytes of a template once filled in
constexpr int kMaxDepth = 32;                 // nesting of an expression
constexpr size_t kMaxTexts = 64;              // captions of one entry
constexpr size_t kMaxProbeFrames = 32;        // frames a probe can give colours for

Where At(const std::string& file, const YAML::Node& node) { return Where{file, node.Mark().line + 1}; }

bool ParseColour(const std::string& s, uint32_t* out) {
  if (s.size() != 7 || s[0] != '#') return false;
  uint32_t v = 0;
  for (size_t i = 1; i < 7; ++i) {
    const char c = char(std::tolower(static_cast<unsigned char>(s[i])));
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    v = v * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10);
  }
  *out = v;
  return true;
}

bool IsNumber(const std::string& s, double* v) {
  if (s.empty() || s.size() > 64) return false;
  char* end = nullptr;
  const double d = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(d)) return false;
  *v = d;
  return true;
}

// A number as the templates write it: whole numbers plain, the rest to three decimals, so that
// the same parameters always give the same text.
std::string Number(double v) {
  if (!std::isfinite(v)) v = 0;
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(int64_t(v));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// The expressions of templates: a recursive descent over + - * / %, unary minus, parentheses,
// numbers, names and a few functions.
class Expression {
 public:
  Expression(const std::string& text, const std::map<std::string, std::string>& names) : s_(text), names_(names) {}

  bool Evaluate(double* out, std::string* error) {
    try {
      const double v = Sum(0);
      Space();
      if (i_ != s_.size()) throw std::string("unexpected '") + s_[i_] + "'";
      *out = v;
      return true;
    } catch (const std::string& e) {
      *error = e;
      return false;
    }
  }

 private:
  void Space() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool Eat(char c) {
    Space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  double Sum(int depth) {
    double v = Product(depth);
    for (;;) {
      if (Eat('+')) v += Product(depth);
      else if (Eat('-')) v -= Product(depth);
      else return v;
    }
  }
  double Product(int depth) {
    double v = Unary(depth);
    for (;;) {
      if (Eat('*')) {
        v *= Unary(depth);
      } else if (Eat('/')) {
        const double d = Unary(depth);
        if (d == 0) throw std::string("division by zero");
        v /= d;
      } else if (Eat('%')) {
        const double d = Unary(depth);
        if (d == 0) throw std::string("division by zero");
        v = std::fmod(v, d);
      } else {
        return v;
      }
    }
  }
  double Unary(int depth) {
    if (depth > kMaxDepth) throw std::string("nested too deeply");
    if (Eat('-')) return -Unary(depth + 1);
    if (Eat('(')) {
      const double v = Sum(depth + 1);
      if (!Eat(')')) throw std::string("a ')' is missing");
      return v;
    }
    Space();
    if (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.')) {
      const size_t start = i_;
      while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.')) ++i_;
      double v = 0;
      if (!IsNumber(s_.substr(start, i_ - start), &v)) throw std::string("bad number");
      return v;
    }
    if (i_ < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) {
      const size_t start = i_;
      while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
      const std::string name = s_.substr(start, i_ - start);
      if (Eat('(')) {
        std::vector<double> args{Sum(depth + 1)};
        while (Eat(',')) args.push_back(Sum(depth + 1));
        if (!Eat(')')) throw std::string("a ')' is missing after ") + name;
        return Call(name, args);
      }
      if (name == "pi") return M_PI;
      auto it = names_.find(name);
      if (it == names_.end()) throw "unknown name " + name;
      double v = 0;
      if (!IsNumber(it->second, &v)) throw name + " is not a number";
      return v;
    }
    throw std::string("a value is missing");
  }
  static double Call(const std::string& f, const std::vector<double>& a) {
    auto need = [&](size_t n) {
      if (a.size() != n) throw f + " takes " + std::to_string(n) + " values";
    };
    if (f == "sin") return need(1), std::sin(a[0]);
    if (f == "cos") return need(1), std::cos(a[0]);
    if (f == "abs") return need(1), std::fabs(a[0]);
    if (f == "floor") return need(1), std::floor(a[0]);
    if (f == "min") return need(2), std::min(a[0], a[1]);
    if (f == "max") return need(2), std::max(a[0], a[1]);
    throw "unknown function " + f;
  }

  const std::string& s_;
  const std::map<std::string, std::string>& names_;
  size_t i_ = 0;
};

// The <g id="..."> groups of a part file, each with what it holds, by id.
void ReadParts(const std::string& file, const std::string& text, std::map<std::string, std::string>& parts) {
  size_t at = 0;
  while ((at = text.find("<g id=\"", at)) != std::string::npos) {
    const size_t idStart = at + 7, idEnd = text.find('"', idStart);
    if (idEnd == std::string::npos) throw ManifestError(Where{file, 0}, "an id is not closed");
    const std::string id = text.substr(idStart, idEnd - idStart);
    int depth = 0;
    size_t i = at;
    for (;;) {
      const size_t open = text.find("<g", i), close = text.find("</g>", i);
      if (close == std::string::npos) throw ManifestError(Where{file, 0}, "the part " + id + " is not closed");
      if (open != std::string::npos && open < close &&
          (text[open + 2] == ' ' || text[open + 2] == '>')) {
        ++depth;
        i = open + 2;
      } else if (open != std::string::npos && open < close) {
        i = open + 2;
      } else {
        i = close + 4;
        if (--depth == 0) break;
      }
    }
    if (!parts.emplace(id, text.substr(at, i - at)).second)
      throw ManifestError(Where{file, 0}, "the part " + id + " is given twice");
    at = i;
  }
}

std::string Scalar(const std::string& file, const YAML::Node& n, const char* what) {
  if (!n.IsScalar()) throw ManifestError(At(file, n), std::string(what) + " must be a single value");
  return n.Scalar();
}

// The frame count and size of what an entry draws.
struct Target {
  bool background = false;
  int frames = 1, width = 0, height = 0;
};

// An entry over its styles: a style names a source, parameters and captions; a list of styles
// is laid on in order, each one's keys replacing the last's and its parameters added to theirs,
// and the entry's own keys win over them all.
YAML::Node WithStyle(const std::string& file, const std::string& name, const YAML::Node& node,
                     const std::map<std::string, YAML::Node>& styles) {
  if (!node.IsMap() || !node["style"]) return node;
  std::vector<YAML::Node> layers;
  const YAML::Node& names = node["style"];
  if (names.IsSequence() && (names.size() == 0 || names.size() > 16))
    throw ManifestError(At(file, names), name + ": a list of one to 16 styles");
  for (size_t i = 0; i < (names.IsSequence() ? names.size() : 1); ++i) {
    const YAML::Node one = names.IsSequence() ? names[i] : names;
    const std::string style = Scalar(file, one, "style");
    auto it = styles.find(style);
    if (it == styles.end()) throw ManifestError(At(file, one), name + ": no style " + style);
    layers.push_back(it->second);
  }
  layers.push_back(node);
  YAML::Node merged(YAML::NodeType::Map);
  for (const YAML::Node& layer : layers) {
    if (!layer.IsMap()) throw ManifestError(At(file, layer), name + ": a style is a map");
    for (const auto& kv : layer) {
      const std::string key = kv.first.Scalar();
      if (key == "style") continue;
      if (key == "params" && kv.second.IsMap() && merged["params"] && merged["params"].IsMap()) {
        for (const auto& p : kv.second) merged["params"][p.first.Scalar()] = YAML::Clone(p.second);
      } else {
        merged[key] = YAML::Clone(kv.second);
      }
    }
  }
  return merged;
}

void ReadEntry(const std::string& file, const std::string& name, const YAML::Node& node, const Target& t,
               const std::map<std::string, std::string>& sources, ArtBook& book) {
  if (!node.IsMap()) throw ManifestError(At(file, node), name + ": an art entry is a map");
  ArtEntry e;
  e.name = name;
  e.background = t.background;
  e.where = At(file, node);
  std::pair<std::string, std::string> probeAt;
  Where probeWhere;
  for (const auto& kv : node) {
    const std::string key = kv.first.Scalar();
    const YAML::Node& v = kv.second;
    if (key == "source") {
      e.source = Scalar(file, v, "source");
      auto it = sources.find(e.source);
      if (it == sources.end()) throw ManifestError(At(file, v), name + ": no source " + e.source);
      e.svg = it->second;
    } else if (key == "svg") {
      e.svg = Scalar(file, v, "svg");
      if (e.svg.size() > kMaxTemplate) throw ManifestError(At(file, v), name + ": the template is too long");
    } else if (key == "params") {
      if (!v.IsMap()) throw ManifestError(At(file, v), name + ": params is a map");
      for (const auto& p : v) {
        std::vector<std::string> values;
        if (p.second.IsSequence()) {
          for (const auto& x : p.second) values.push_back(Scalar(file, x, "a parameter's value"));
          if (values.empty() || values.size() > 256)
            throw ManifestError(At(file, p.second), name + ": " + p.first.Scalar() + " has no values or too many");
        } else {
          values.push_back(Scalar(file, p.second, "a parameter's value"));
        }
        e.params[p.first.Scalar()] = std::move(values);
      }
    } else if (key == "text") {
      if (!v.IsSequence() || v.size() > kMaxTexts)
        throw ManifestError(At(file, v), name + ": text is a list of at most " + std::to_string(kMaxTexts) + " captions");
      for (const auto& c : v) {
        if (!c.IsMap()) throw ManifestError(At(file, c), name + ": a caption is a map");
        ArtText x;
        if (!c["text"] || !c["at"] || !c["font"]) throw ManifestError(At(file, c), name + ": a caption needs text, at and font");
        x.text = Scalar(file, c["text"], "text");
        if (!c["at"].IsSequence() || c["at"].size() != 2) throw ManifestError(At(file, c), name + ": at is [x, y]");
        x.x = Scalar(file, c["at"][0], "x");
        x.y = Scalar(file, c["at"][1], "y");
        x.font = Scalar(file, c["font"], "font");
        FontFace face;
        if (!FontFaceOf(x.font, &face)) throw ManifestError(At(file, c["font"]), name + ": " + x.font + " is no game font");
        if (c["size"]) x.size = Scalar(file, c["size"], "size");
        if (c["colour"]) x.colour = Scalar(file, c["colour"], "colour");
        if (c["align"]) {
          const std::string a = Scalar(file, c["align"], "align");
          if (a == "left") x.align = -1;
          else if (a == "right") x.align = 1;
          else if (a == "centre") x.align = 0;
          else throw ManifestError(At(file, c["align"]), name + ": align is left, centre or right");
        }
        if (c["fit"]) x.fit = Scalar(file, c["fit"], "fit");
        if (c["shadow"]) x.shadow = c["shadow"].as<bool>(false);
        e.texts.push_back(std::move(x));
      }
    } else if (key == "probe") {
      if (!v.IsMap() || !v["at"] || !v["at"].IsSequence() || v["at"].size() != 2 || !v["colours"] ||
          !v["colours"].IsSequence())
        throw ManifestError(At(file, v), name + ": probe is {at: [x, y], colours: [one per frame]}");
      e.hasProbe = true;
      probeAt = {Scalar(file, v["at"][0], "the probe's x"), Scalar(file, v["at"][1], "the probe's y")};
      probeWhere = At(file, v);
      for (const auto& c : v["colours"]) {
        uint32_t rgb = 0;
        if (!ParseColour(Scalar(file, c, "a colour"), &rgb)) throw ManifestError(At(file, c), name + ": a colour is #rrggbb");
        e.probeColours.push_back(rgb);
      }
      // Frame f takes colour f modulo their count, as parameters take their values.
      if (e.probeColours.empty() || t.frames > int(kMaxProbeFrames))
        throw ManifestError(At(file, v), name + ": a probe needs colours, for at most " + std::to_string(kMaxProbeFrames) + " frames");
      std::vector<uint32_t> each;
      for (int f = 0; f < t.frames; ++f) each.push_back(e.probeColours[size_t(f) % e.probeColours.size()]);
      e.probeColours = std::move(each);
    } else {
      throw ManifestError(At(file, kv.first), name + ": unknown key " + key);
    }
  }
  if (e.svg.empty()) throw ManifestError(e.where, name + ": no source");
  if (e.hasProbe) {
    // The probe's point may be an expression of the frame's size and the parameters (frame 0's).
    const ArtBook none;
    auto coordinate = [&](const std::string& text, int limit) {
      double v = 0;
      const std::string value = ExpandArtTemplate(none, e, text, 0, t.frames, t.width, t.height);
      if (!IsNumber(value, &v) || v < 0 || v >= limit) throw ManifestError(probeWhere, name + ": the probe lies outside the frame");
      return int(v);
    };
    e.probeX = coordinate(probeAt.first, t.width);
    e.probeY = coordinate(probeAt.second, t.height);
  }
  if (!book.entries.emplace(name, std::move(e)).second) throw ManifestError(At(file, node), name + " has art twice");
}

}  // namespace

std::shared_ptr<const ArtBook> LoadArtBookTexts(const std::vector<std::pair<std::string, std::string>>& files,
                                                const Manifest& m) {
  auto book = std::make_shared<ArtBook>();
  std::map<std::string, std::string> sources;
  for (const auto& [file, text] : files) {
    if (text.size() > kMaxTemplate) throw ManifestError(Where{file, 0}, "the file is too long");
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".svg") == 0) sources[file] = text;
    book->files.push_back(file);
  }
  // Where each room's instances stand, for the pictures drawn from a room's layout.
  std::map<std::string, const Sprite*> sprites;
  for (const Sprite& s : m.sprites)
    if (!s.name.empty()) sprites[s.name] = &s;
  std::map<std::string, const Sprite*> objectSprites;
  for (const Object& o : m.objects) {
    auto it = sprites.find(o.mask.empty() ? o.sprite : o.mask);
    if (it != sprites.end()) objectSprites[o.name] = it->second;
  }
  for (const Room& r : m.rooms) {
    book->rooms.insert(r.name);
    for (const Instance& i : r.instances) {
      auto it = objectSprites.find(i.object);
      if (it == objectSprites.end()) continue;
      const Sprite& s = *it->second;
      // The frame's corners scaled and turned about the origin (the runtime turns counter-clockwise
      // on screen), and the rectangle round them.
      const double a = i.angle * M_PI / 180, ca = std::cos(a), sa = std::sin(a);
      double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
      for (const double cx : {-double(s.xOrigin), double(s.width - s.xOrigin)})
        for (const double cy : {-double(s.yOrigin), double(s.height - s.yOrigin)}) {
          const double px = cx * i.xscale, py = cy * i.yscale;
          const double x = i.x + px * ca + py * sa, y = i.y - px * sa + py * ca;
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
      const ArtRect rect{std::round(x0), std::round(y0), std::round(x1 - x0), std::round(y1 - y0)};
      book->rects[{r.name, i.object}].push_back(rect);
      // One rectangle round all of an object's instances: a building's walls give its outline.
      auto& bounds = book->rects[{r.name, i.object + ":bounds"}];
      if (bounds.empty()) {
        bounds.push_back(rect);
      } else {
        ArtRect& b = bounds[0];
        const double right = std::max(b.x + b.w, rect.x + rect.w), bottom = std::max(b.y + b.h, rect.y + rect.h);
        b.x = std::min(b.x, rect.x), b.y = std::min(b.y, rect.y), b.w = right - b.x, b.h = bottom - b.y;
      }
    }
  }
  std::map<std::string, Target> targets;
  for (const Sprite& s : m.sprites)
    if (!s.name.empty()) targets[s.name] = Target{false, s.frames, s.width, s.height};
  for (const Background& b : m.backgrounds)
    if (!b.name.empty()) targets[b.name] = Target{true, 1, b.width, b.height};
  // Styles first, from every description: an entry may take one declared in another file.
  std::map<std::string, YAML::Node> styles;
  std::vector<std::pair<std::string, YAML::Node>> roots;
  for (const auto& [file, text] : files) {
    if (file.size() < 5 || file.compare(file.size() - 5, 5, ".yaml") != 0) continue;
    YAML::Node root;
    try {
      root = YAML::Load(text);
    } catch (const YAML::Exception& e) {
      throw ManifestError(Where{file, e.mark.line + 1}, e.msg);
    }
    if (root && root.IsMap() && root["styles"]) {
      if (!root["styles"].IsMap()) throw ManifestError(At(file, root["styles"]), "styles is a map");
      for (const auto& st : root["styles"])
        if (!styles.emplace(st.first.Scalar(), st.second).second)
          throw ManifestError(At(file, st.first), "the style " + st.first.Scalar() + " is given twice");
    }
    roots.emplace_back(file, root);
  }
  for (const auto& [file, root] : roots) {
    if (!root) continue;
    if (!root.IsMap()) throw ManifestError(Where{file, 1}, "an art description is a map");
    try {
      for (const auto& kv : root) {
        const std::string key = kv.first.Scalar();
        if (key == "styles") {
          continue;
        } else if (key == "icon") {
          const std::string source = Scalar(file, kv.second, "icon");
          auto it = sources.find(source);
          if (it == sources.end()) throw ManifestError(At(file, kv.second), "no icon source " + source);
          if (!book->icon.empty()) throw ManifestError(At(file, kv.second), "the window icon is given twice");
          book->icon = it->second;
          book->iconWhere = At(file, kv.second);
        } else if (key == "parts") {
          if (!kv.second.IsSequence()) throw ManifestError(At(file, kv.second), "parts is a list of SVG files");
          for (const auto& p : kv.second) {
            const std::string part = Scalar(file, p, "a part file");
            auto it = sources.find(part);
            if (it == sources.end()) throw ManifestError(At(file, p), "no part file " + part);
            ReadParts(part, it->second, book->parts);
          }
        } else if (key == "sprites" || key == "backgrounds") {
          if (!kv.second.IsMap()) throw ManifestError(At(file, kv.second), key + " is a map");
          for (const auto& entry : kv.second) {
            const std::string name = entry.first.Scalar();
            auto it = targets.find(name);
            if (it == targets.end() || it->second.background != (key == "backgrounds"))
              throw ManifestError(At(file, entry.first), name + " is no " + (key == "sprites" ? "sprite" : "background") +
                                                             " of the manifest");
            ReadEntry(file, name, WithStyle(file, name, entry.second, styles), it->second, sources, *book);
            book->entries[name].where = At(file, entry.first);  // a styled entry's copy has no lines
          }
        } else {
          throw ManifestError(At(file, kv.first), "unknown section " + key);
        }
      }
    } catch (const YAML::Exception& e) {
      throw ManifestError(Where{file, e.mark.line + 1}, e.msg);
    }
  }
  return book;
}

std::shared_ptr<const ArtBook> LoadArtBook(const std::string& folder, const Manifest& m) {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && (entry.path().extension() == ".yaml" || entry.path().extension() == ".svg"))
      paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) throw ManifestError(Where{p.filename().string(), 0}, "cannot be read");
    files.emplace_back(p.filename().string(), text.str());
  }
  return LoadArtBookTexts(files, m);
}

// The expressions of a text filled in from the names.
std::string ExpandValues(const ArtEntry& e, const std::string& s, const std::map<std::string, std::string>& names);

std::string ArtParam(const ArtEntry& e, const std::string& name, int frame) {
  auto it = e.params.find(name);
  if (it == e.params.end()) return "";
  return it->second[size_t(frame) % it->second.size()];
}

std::string ExpandArtTemplate(const ArtBook& book, const ArtEntry& e, const std::string& text, int frame, int frames,
                              int width, int height) {
  std::map<std::string, std::string> names;
  for (const auto& [name, values] : e.params) names[name] = values[size_t(frame) % values.size()];
  names["w"] = std::to_string(width);
  names["h"] = std::to_string(height);
  names["frame"] = std::to_string(frame);
  names["frames"] = std::to_string(frames);
  // Parts first (a part may hold expressions of its own), then the expressions.
  std::string s = text;
  for (int round = 0; round < 8 && s.find("{{part ") != std::string::npos; ++round) {
    std::string out;
    size_t at = 0, open;
    while ((open = s.find("{{part ", at)) != std::string::npos) {
      const size_t close = s.find("}}", open);
      if (close == std::string::npos) throw ManifestError(e.where, e.name + ": a {{part is not closed");
      std::string id = s.substr(open + 7, close - open - 7);
      if (!id.empty() && id[0] == '@') {
        auto it = names.find(id.substr(1));
        if (it == names.end()) throw ManifestError(e.where, e.name + ": no parameter " + id.substr(1));
        id = it->second;
      }
      auto part = book.parts.find(id);
      if (part == book.parts.end()) throw ManifestError(e.where, e.name + ": no part " + id);
      out.append(s, at, open - at).append(part->second);
      at = close + 2;
      if (out.size() > kMaxExpanded) throw ManifestError(e.where, e.name + ": the template grows too long");
    }
    out.append(s, at, std::string::npos);
    s = std::move(out);
  }
  // A parameter may itself be a template of the others and of the frame ("{{w/2}}").
  for (auto& [name, value] : names)
    if (value.find("{{") != std::string::npos) value = ExpandValues(e, value, names);
  // A part for each instance of an object in a room, filled in with the instance's rectangle.
  if (s.find("{{each ") != std::string::npos) {
    std::string out;
    size_t at = 0, open;
    while ((open = s.find("{{each ", at)) != std::string::npos) {
      const size_t close = s.find("}}", open);
      if (close == std::string::npos) throw ManifestError(e.where, e.name + ": a {{each is not closed");
      std::istringstream words(s.substr(open + 7, close - open - 7));
      std::string room, object, id, extra;
      if (!(words >> room >> object >> id) || (words >> extra))
        throw ManifestError(e.where, e.name + ": {{each takes a room, an object and a part");
      for (std::string* word : {&room, &object, &id})
        if ((*word)[0] == '@') {
          auto it = names.find(word->substr(1));
          if (it == names.end()) throw ManifestError(e.where, e.name + ": no parameter " + word->substr(1));
          *word = it->second;
        }
      if (!book.rooms.count(room)) throw ManifestError(e.where, e.name + ": no room " + room);
      auto part = book.parts.find(id);
      if (part == book.parts.end()) throw ManifestError(e.where, e.name + ": no part " + id);
      out.append(s, at, open - at);
      auto rects = book.rects.find({room, object});
      if (rects != book.rects.end()) {
        std::map<std::string, std::string> each = names;
        for (size_t i = 0; i < rects->second.size(); ++i) {
          const ArtRect& r = rects->second[i];
          each["rx"] = Number(r.x);
          each["ry"] = Number(r.y);
          each["rw"] = Number(r.w);
          each["rh"] = Number(r.h);
          each["ri"] = std::to_string(i);
          out += ExpandValues(e, part->second, each);
          if (out.size() > kMaxExpanded) throw ManifestError(e.where, e.name + ": the template grows too long");
        }
      }
      at = close + 2;
    }
    out.append(s, at, std::string::npos);
    s = std::move(out);
  }
  return ExpandValues(e, s, names);
}

std::string ExpandValues(const ArtEntry& e, const std::string& s, const std::map<std::string, std::string>& names) {
  std::string out;
  size_t at = 0, open;
  while ((open = s.find("{{", at)) != std::string::npos) {
    const size_t close = s.find("}}", open);
    if (close == std::string::npos) throw ManifestError(e.where, e.name + ": a {{ is not closed");
    std::string expr = s.substr(open + 2, close - open - 2);
    while (!expr.empty() && std::isspace(static_cast<unsigned char>(expr.back()))) expr.pop_back();
    while (!expr.empty() && std::isspace(static_cast<unsigned char>(expr.front()))) expr.erase(0, 1);
    out.append(s, at, open - at);
    auto it = names.find(expr);
    double v = 0;
    if (it != names.end() && !IsNumber(it->second, &v)) {
      out += it->second;
    } else {
      std::string error;
      if (!Expression(expr, names).Evaluate(&v, &error))
        throw ManifestError(e.where, e.name + ": {{" + expr + "}}: " + error);
      out += Number(v);
    }
    at = close + 2;
    if (out.size() > kMaxExpanded) throw ManifestError(e.where, e.name + ": the template grows too long");
  }
  out.append(s, at, std::string::npos);
  return out;
}

std::string ArtProbesHeader(const Manifest& m) {
  std::ostringstream s;
  s << "// Generated by tools/gamedata from game/art: do not edit.\n#pragma once\n\nnamespace res {\n\n// A point of a drawn sprite or background whose colour the art note gives, in every frame\n"
       "// (blue-green-red).\n"
       "struct Probe {\n  int x, y, frames;\n  unsigned colour[" << kMaxProbeFrames << "];\n};\n\nnamespace probe {\n\n";
  if (m.art)
    for (const auto& [name, e] : m.art->entries) {
      if (!e.hasProbe) continue;
      s << "inline constexpr Probe " << name << "{" << e.probeX << ", " << e.probeY << ", " << e.probeColours.size() << ", {";
      for (size_t i = 0; i < e.probeColours.size(); ++i) {
        const uint32_t c = e.probeColours[i];
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%06x", (c & 0xFF) << 16 | (c & 0xFF00) | c >> 16);
        s << (i ? ", " : "") << hex;
      }
      s << "}};\n";
    }
  s << "\n}  // namespace probe\n\n}  // namespace res\n";
  return s.str();
}

std::vector<std::string> FillOnlyArt(const Manifest& m) {
  std::vector<std::string> names;
  const ArtBook* book = m.art.get();
  auto drawn = [&](const std::string& n) { return book && book->entries.count(n) > 0; };
  for (const Sprite& s : m.sprites)
    if (!s.name.empty() && s.shape != SpriteShape::Glow && !drawn(s.name)) names.push_back(s.name);
  for (const Background& b : m.backgrounds)
    if (!b.name.empty() && b.shape == BackgroundShape::Labelled && !drawn(b.name)) names.push_back(b.name);
  return names;
}

}  // namespace gamedata
