/*
 * Turns a folder of YAML files, map grids, shader sources and sound texts into one checked
 * Manifest with final indices and instance ids. LoadManifest reads the files and hands them as
 * path and text pairs to LoadManifestTexts, which sorts them by path and passes the YAML to a
 * Loader. While reading, the Loader stores references to other resources as plain names, because a
 * name may be declared in a later file. When the last file is read, Finish settles the tables,
 * resolves the names, lays out the maps and numbers the instances, in an order its steps depend
 * on. Bad input ends in a ManifestError that carries a file and line.
 */
#include "tools/gamedata/manifest.h"

#include "tools/gamedata/creation_code.h"
#include "tools/gamedata/fonts.h"
#include "tools/gamedata/maps.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace gamedata {

// The position of a name is its event type number. ParseEvent stores that position, and the tests
// against 0, 1, 3, 4 and 8 in this code mean Create, Destroy, Step, Collision and Draw, so the
// order must not change.
const char* const kEventTypeNames[12] = {"Create", "Destroy",  "Alarm", "Step",     "Collision",  "Keyboard",
                                         "Mouse",  "Other",    "Draw",  "KeyPress", "KeyRelease", "Trigger"};

namespace {

// Unpinned instances are numbered from here upwards, and a pinned id below it is refused.
constexpr int kFirstInstanceId = 100000;
// Resource indices stay below the first instance id: game code tells the two apart by that.
constexpr int kMaxTable = 100000;
// The side of a texture page: every sprite frame and background lies on one.
constexpr int kPageSide = 2048;
// A path's points are written one by one into the image: a bound keeps a slip from filling memory.
constexpr int kMaxPathPoints = 10000;

// yaml-cpp counts lines from 0 and error messages count from 1, hence the + 1.
Where At(const std::string& file, const YAML::Node& node) { return Where{file, node.Mark().line + 1}; }

// Accepts letters, digits and underscores with no digit in front: "obj_wall" passes, "2nd" and the
// empty string do not. The casts matter because isalpha and isalnum are undefined for negative
// char values, which bytes above 127 can be.
bool IsName(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A key that is no scalar makes as() throw a YAML exception, which LoadManifestTexts turns into a
// ManifestError.
std::string NameOf(const std::string& file, const YAML::Node& key) {
  const std::string name = key.as<std::string>();
  if (!IsName(name)) throw ManifestError(At(file, key), "\"" + name + "\" is not a name");
  return name;
}

// Converts a node and, on failure, reports the line of that very node together with what was being
// read. Callers test optional keys and list lengths before they come here.
template <typename T>
T Get(const std::string& file, const YAML::Node& node, const char* what) {
  try {
    return node.as<T>();
  } catch (const YAML::Exception&) {
    throw ManifestError(At(file, node), std::string("bad ") + what);
  }
}

// Refuses keys a kind of entry does not take, so a misspelt key is not silently dropped.
void OnlyKeys(const std::string& file, const YAML::Node& map, std::initializer_list<const char*> keys) {
  // A null node is no map either, so readers that allow an empty entry test IsNull before they
  // call this.
  if (!map.IsMap()) throw ManifestError(At(file, map), "expected a map");
  for (const auto& kv : map) {
    const std::string key = kv.first.as<std::string>();
    if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
      throw ManifestError(At(file, kv.first), "unknown key \"" + key + "\"");
  }
}

// Takes "Step", "Alarm 2", "Collision obj_wall", or any of these as the one key of a map whose
// value is "empty". A collision leaves here with the other object's name only; Finish fills in its
// sub once the objects have their indices.
Event ParseEvent(const std::string& file, const YAML::Node& node) {
  Event e;
  e.where = At(file, node);
  std::string text;
  if (node.IsMap()) {
    if (node.size() != 1) throw ManifestError(e.where, "an event is a name or {name: empty}");
    auto kv = *node.begin();
    text = kv.first.as<std::string>();
    if (kv.second.as<std::string>() != "empty") throw ManifestError(e.where, "an event's value can only be \"empty\"");
    e.empty = true;
  } else {
    text = Get<std::string>(file, node, "event");
  }
  // Splits at white space into at most two useful words. A third word, as in "Alarm 2 x", lands in
  // extra and is refused.
  std::istringstream in(text);
  std::string type, arg, extra;
  in >> type >> arg >> extra;
  if (!extra.empty()) throw ManifestError(e.where, "bad event \"" + text + "\"");
  const auto* found = std::find_if(std::begin(kEventTypeNames), std::end(kEventTypeNames),
                                   [&](const char* n) { return type == n; });
  if (found == std::end(kEventTypeNames)) throw ManifestError(e.where, "unknown event type \"" + type + "\"");
  e.type = int(found - std::begin(kEventTypeNames));
  // The other object may be declared further down or in a later file, so just the form of its name
  // is checked here.
  if (e.type == 4) {
    if (!IsName(arg)) throw ManifestError(e.where, "a collision names the other object");
    e.otherObject = arg;
    return e;
  }
  if (arg.empty()) {
    // Create, Destroy, Step and Draw may stand without a number and keep the default sub. The
    // other types have no meaning alone: "Alarm" is refused, "Alarm 0" is accepted.
    if (e.type != 0 && e.type != 1 && e.type != 3 && e.type != 8)
      throw ManifestError(e.where, "event \"" + text + "\" needs its number");
    return e;
  }
  char* end = nullptr;
  const long sub = std::strtol(arg.c_str(), &end, 10);
  // A character left at end means the word was not wholly a number, as in "12a". A number too big
  // for long comes back from strtol as the largest long, which the upper bound refuses as well.
  if (*end || sub < 0 || sub > 65535) throw ManifestError(e.where, "bad event number in \"" + text + "\"");
  // Create and Destroy come in one form, so "Create 0" is accepted and "Create 1" is not.
  if ((e.type == 0 || e.type == 1) && sub != 0) throw ManifestError(e.where, "bad event number in \"" + text + "\"");
  e.sub = int(sub);
  return e;
}

// Reads [a, b] or [a, b, c, d] of integers.
template <size_t N>
std::array<int, N> Ints(const std::string& file, const YAML::Node& node, const char* what) {
  // The length must match exactly, which also makes the node[i] reads below valid.
  if (!node.IsSequence() || node.size() != N)
    throw ManifestError(At(file, node), std::string(what) + " is a list of " + std::to_string(N) + " numbers");
  std::array<int, N> values{};
  for (size_t i = 0; i < N; ++i) values[i] = Get<int>(file, node[i], what);
  return values;
}

// A colour of 32 bits, written as a number (0xAAFFFFFF reads as hexadecimal).
uint32_t Colour(const std::string& file, const YAML::Node& node) {
  // A list or a map gives an empty text here and so falls into the error below.
  const std::string text = node.IsScalar() ? node.Scalar() : "";
  // The text must be longer than the prefix: a bare "0x" counts as decimal and then fails on its
  // 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = hex ? "0123456789abcdefABCDEF" : "0123456789";
  // Besides refusing signs, spaces and stray letters, the length limit of 8 hexadecimal or 10
  // decimal digits keeps stoull from overflowing or finding nothing to read.
  if (text.empty() || text.size() - (hex ? 2 : 0) > (hex ? 8 : 10) ||
      text.find_first_not_of(digits, hex ? 2 : 0) != std::string::npos)
    throw ManifestError(At(file, node), "a colour is a number from 0 to 0xFFFFFFFF, not \"" + text + "\"");
  const unsigned long long value = std::stoull(text.substr(hex ? 2 : 0), nullptr, hex ? 16 : 10);
  // Ten decimal digits can still exceed 32 bits: 4294967295 passes, 4294967296 is refused here.
  // Eight hexadecimal digits cannot.
  if (value > 0xFFFFFFFFull) throw ManifestError(At(file, node), "a colour is a number from 0 to 0xFFFFFFFF, not \"" + text + "\"");
  return uint32_t(value);
}

// Reads an optional pinned index.
void ReadIndex(const std::string& file, const YAML::Node& map, int& index, bool& pinned) {
  // The pinned flag, not the value, tells Settle that an index was asked for, so that a pinned 0
  // differs from no index at all.
  if (map.IsMap() && map["index"]) {
    index = Get<int>(file, map["index"], "index");
    pinned = true;
  }
}

// Collects entries from all the files and then resolves them once in Finish. The tables in m hold
// entries in declaration order until Settle replaces them with tables addressed by index, so code
// that needs an index or looks up a name belongs after that step.
struct Loader {
  Manifest m;
  // One map serves all the kinds, so a sprite and a script cannot share a name. The place is kept
  // for the message about a second declaration.
  std::map<std::string, Where> names;  // every resource name, once
  bool haveHeader = false;
  std::map<std::string, std::string> mapFiles;  // "maps/..." texts
  std::map<std::string, std::string> sourceFiles;  // "shaders/..." texts
  // Points into the list LoadManifestTexts was given, which outlives the Loader. ReadInstance
  // looks up single characters in it.
  const std::string* text = nullptr;            // the file being read

  // Expands each room's map into instances and floor tiles, then compares the room with its
  // expected counts. It needs the settled backgrounds for the tile sets, and must run before
  // FindWalls and the numbering of instances, both of which work on the instances added here.
  void PlaceMaps() {
    Legend legend;
    // The legend is parsed when the first room with a map turns up, so a game without maps needs
    // no maps/legend.yaml.
    bool haveLegend = false;
    // A tile set a room or a floor letter names: a background of cell-sized tiles.
    const auto checkTileset = [&](const std::string& name, const Where& where, const std::string& user) {
      const Background* tiles = nullptr;
      // Empty table slots have no name and are passed over. Names are unique, so at most one
      // background matches.
      for (const Background& b : m.backgrounds)
        if (!b.name.empty() && b.name == name) tiles = &b;
      if (!tiles) throw ManifestError(where, "no tile set \"" + name + "\" for " + user);
      if (tiles->tile != kCellSize)
        throw ManifestError(where, "\"" + name + "\" is no tile set of " + std::to_string(kCellSize) + "-pixel tiles");
    };
    // All the rooms' tile sets are checked before the first map is laid. A tile set without a map
    // is refused because the map's grid is what says where the tiles go.
    for (const Room& r : m.rooms) {
      if (r.tileset.empty()) continue;
      checkTileset(r.tileset, r.tilesetWhere, "\"" + r.name + "\"");
      if (r.map.empty()) throw ManifestError(r.tilesetWhere, "room \"" + r.name + "\" has a tile set but no map to lay it by");
    }
    for (Room& r : m.rooms) {
      if (r.map.empty()) {
        // A mapAt of 0 or more means the word "map" stood among the room's instances.
        if (r.mapAt >= 0) throw ManifestError(r.where, "room \"" + r.name + "\" places a map but names none");
        continue;
      }
      if (!haveLegend) {
        auto it = mapFiles.find("maps/legend.yaml");
        if (it == mapFiles.end()) throw ManifestError(r.where, "no maps/legend.yaml for the map of \"" + r.name + "\"");
        legend = ParseLegend(it->first, it->second);
        // Each letter's tile set is checked once, whether or not a room's map uses the letter.
        for (const auto& [letter, entry] : legend)
          if (!entry.tileset.empty()) checkTileset(entry.tileset, entry.where, std::string("the floor letter '") + letter + "'");
        haveLegend = true;
      }
      auto it = mapFiles.find(r.map);
      if (it == mapFiles.end()) throw ManifestError(r.where, "no map file \"" + r.map + "\"");
      const PlacedGrid placed = PlaceGrid(r.map, it->second, legend, r.instances);
      // The map's instances go where "map" stood in the list, or at the end without it. With
      // instances [a, map, b], mapAt is 1 and a grid of three gives a, three placed ones, b. The
      // order counts, because unpinned ids are handed out along this list.
      const auto at = r.instances.begin() + (r.mapAt >= 0 ? r.mapAt : int(r.instances.size()));
      r.instances.insert(at, placed.instances.begin(), placed.instances.end());
      // The floor inside the room: every letter with its own tile set, the plain floor where the
      // room names one.
      for (const RoomTile& t : placed.floor)
        if ((!t.tileset.empty() || !r.tileset.empty()) && t.x < r.width && t.y < r.height) r.tiles.push_back(t);
    }
    // Runs when all maps are laid, so the counts cover listed and placed instances together. A
    // room without expectations is not checked.
    for (const Room& r : m.rooms) {
      if (r.expect.empty()) continue;
      std::map<std::string, int> counts;
      for (const Instance& i : r.instances) ++counts[i.object];
      for (const auto& [what, count] : r.expect) {
        // "total" means all instances and "tiles" the floor tiles kept above; other keys are
        // object names. Looking up an object the room does not hold yields 0, so an expected count
        // of 0 states that it is absent.
        const int found = what == "total" ? int(r.instances.size()) : what == "tiles" ? int(r.tiles.size()) : counts[what];
        if (found != count)
          throw ManifestError(r.where, "room \"" + r.name + "\" expects " + std::to_string(count) + " " + what + ", has " + std::to_string(found));
      }
    }
  }

  // The walls of the room a wall mask or highlight names: every obj_wall run the room holds, in
  // room pixels by the wall sprite's size and the run's scale.
  void FindWalls() {
    // The size is that of the sprite the object obj_wall names, found by name in the settled
    // tables.
    int wallWidth = 0, wallHeight = 0;
    for (const Object& o : m.objects)
      if (o.name == "obj_wall")
        for (const Sprite& s : m.sprites)
          if (!s.name.empty() && s.name == o.sprite) wallWidth = s.width, wallHeight = s.height;
    // ReadBackground lets just wall masks and highlights name a room, so a non-empty room is
    // enough to pick them out.
    for (Background& b : m.backgrounds) {
      if (b.room.empty()) continue;
      const Room* room = nullptr;
      for (const Room& r : m.rooms)
        if (r.name == b.room) room = &r;
      if (!room) throw ManifestError(b.where, "no room \"" + b.room + "\" for the walls of \"" + b.name + "\"");
      // PlaceMaps has already added the map's instances, so walls drawn in a map are found as well
      // as listed ones.
      for (const Instance& i : room->instances) {
        if (i.object != "obj_wall") continue;
        // A negative scale extends the wall to the left or upwards, so the edges are put in order
        // with min and max. For x = 100, a width of 32 and an xscale of -2, right is 100 - 64 =
        // 36, and the rectangle spans 36 to 100.
        const double right = i.x + wallWidth * i.xscale, bottom = i.y + wallHeight * i.yscale;
        WallRect w{std::min(i.x, int(std::lround(right))), std::min(i.y, int(std::lround(bottom))),
                   std::max(i.x, int(std::lround(right))), std::max(i.y, int(std::lround(bottom)))};
        b.walls.push_back(w);
      }
    }
  }

  void Claim(const std::string& name, const Where& where) {
    // When the name is already there, emplace changes nothing and returns the first entry, whose
    // place goes into the message.
    auto [it, fresh] = names.emplace(name, where);
    if (!fresh) throw ManifestError(where, "\"" + name + "\" is declared twice (first at " + it->second.Text() + ")");
  }

  // Keys left out keep the Header's defaults. The table sizes read here are not used before
  // Finish, so resource files do not depend on them while being read.
  void ReadGame(const std::string& file, const YAML::Node& root) {
    haveHeader = true;
    OnlyKeys(file, root, {"name", "window", "flags", "format", "rooms", "constants", "options", "tables"});
    Header& h = m.header;
    if (root["name"]) h.name = Get<std::string>(file, root["name"], "name");
    if (root["window"]) {
      const YAML::Node w = root["window"];
      if (!w.IsSequence() || w.size() != 2) throw ManifestError(At(file, w), "window is [width, height]");
      h.windowWidth = Get<int>(file, w[0], "width");
      h.windowHeight = Get<int>(file, w[1], "height");
    }
    if (root["flags"]) h.flags = Get<uint32_t>(file, root["flags"], "flags");
    if (root["format"]) h.format = Get<int>(file, root["format"], "format");
    if (root["rooms"]) h.roomCount = Get<int>(file, root["rooms"], "room count");
    if (h.roomCount < 1 || h.roomCount > 100000) throw ManifestError(At(file, root["rooms"]), "bad room count");
    if (root["constants"]) {
      // Constants are appended in the order the file gives them, and their values are kept as
      // text.
      for (const auto& kv : root["constants"])
        h.constants.emplace_back(kv.first.as<std::string>(), Get<std::string>(file, kv.second, "constant"));
    }
    if (root["options"]) {
      if (!root["options"].IsSequence()) throw ManifestError(At(file, root["options"]), "options are a list of option numbers");
      for (const auto& o : root["options"]) {
        const int option = Get<int>(file, o, "option number");
        if (option < 0 || option > 63) throw ManifestError(At(file, o), "option " + std::to_string(option) + " is not 0-63");
        h.options.push_back(option);
      }
    }
    if (root["tables"]) {
      const YAML::Node t = root["tables"];
      // Objects and scripts take no fixed size, since Finish always sizes them by their entries.
      // Rooms have their own count under "rooms" above.
      OnlyKeys(file, t, {"sprites", "backgrounds", "fonts", "sounds", "paths", "shaders"});
      for (const auto& kv : t) {
        const int size = Get<int>(file, kv.second, "table size");
        if (size < 0 || size > kMaxTable) throw ManifestError(At(file, kv.second), "bad table size");
        // Stored under the section's name, which is the key TableSize looks up later.
        h.tables[kv.first.as<std::string>()] = size;
      }
    }
  }

  // An object with nothing after its name is valid and keeps the defaults. Parent, sprite and mask
  // are stored as names; Finish checks that they exist.
  void ReadObject(const std::string& file, const YAML::Node& v, Object& o) {
    if (v.IsNull()) return;
    if (v["parent"]) o.parent = Get<std::string>(file, v["parent"], "parent");
    if (v["sprite"]) o.sprite = Get<std::string>(file, v["sprite"], "sprite");
    if (v["mask"]) o.mask = Get<std::string>(file, v["mask"], "mask");
    if (v["depth"]) o.depth = Get<int>(file, v["depth"], "depth");
    if (v["visible"]) o.visible = Get<bool>(file, v["visible"], "visible");
    if (v["solid"]) o.solid = Get<bool>(file, v["solid"], "solid");
    if (v["persistent"]) o.persistent = Get<bool>(file, v["persistent"], "persistent");
    if (v["events"]) {
      if (!v["events"].IsSequence()) throw ManifestError(At(file, v["events"]), "events are a list");
      for (const auto& e : v["events"]) o.events.push_back(ParseEvent(file, e));
    }
  }

  // An image's [width, height]: positive, and within a texture page.
  void ReadPageSize(const std::string& file, const YAML::Node& size, int& width, int& height, const char* positive,
                    const char* fits) {
    // The last two parameters are the complete error messages, so sprites and backgrounds can
    // share the check and still speak of themselves.
    const auto wh = Ints<2>(file, size, "size");
    width = wh[0], height = wh[1];
    if (width <= 0 || height <= 0) throw ManifestError(At(file, size), positive);
    // Each side is limited on its own: 2048 x 2048 passes, 2049 x 1 does not.
    if (width > kPageSide || height > kPageSide) throw ManifestError(At(file, size), fits);
  }

  // The keys are read in a fixed order whatever order the file has, because the bounding box and
  // the default origin both depend on the final size.
  void ReadSprite(const std::string& file, const YAML::Node& v, Sprite& s) {
    bool originGiven = false;
    if (!v.IsNull()) {
      if (v["size"])
        ReadPageSize(file, v["size"], s.width, s.height, "a sprite's size is positive",
                     "a sprite's frames fit a texture page (at most 2048 x 2048)");
      if (v["origin"]) {
        const auto origin = Ints<2>(file, v["origin"], "origin");
        s.xOrigin = origin[0], s.yOrigin = origin[1];
        originGiven = true;
      }
      if (v["frames"]) {
        s.frames = Get<int>(file, v["frames"], "frames");
        if (s.frames < 1 || s.frames > 1000) throw ManifestError(At(file, v["frames"]), "a sprite has 1 to 1000 frames");
      }
      if (v["shape"]) {
        const std::string shape = Get<std::string>(file, v["shape"], "shape");
        // "box" is accepted but sets nothing, as it stands for the shape a Sprite starts with.
        if (shape == "disc")
          s.shape = SpriteShape::Disc;
        else if (shape == "glow")
          s.shape = SpriteShape::Glow;
        else if (shape != "box")
          throw ManifestError(At(file, v["shape"]), "a sprite's shape is box, disc or glow");
      }
      if (v["bbox"]) {
        const auto box = Ints<4>(file, v["bbox"], "bbox");
        s.hasBBox = true;
        s.bboxLeft = box[0], s.bboxTop = box[1], s.bboxRight = box[2], s.bboxBottom = box[3];
        // Right and bottom are inclusive pixel positions: in a frame 32 wide, 31 is the last valid
        // right edge and 32 is refused. Left equal to right is allowed and makes a box one pixel
        // wide.
        if (s.bboxLeft < 0 || s.bboxTop < 0 || s.bboxRight >= s.width || s.bboxBottom >= s.height ||
            s.bboxLeft > s.bboxRight || s.bboxTop > s.bboxBottom)
          throw ManifestError(At(file, v["bbox"]), "bbox [left, top, right, bottom] lies inside the frame");
      }
    }
    // Without an origin the sprite turns about its middle, rounded down: a width of 33 gives 16.
    // It is computed last so that it follows a given size, and the flag lets an explicit [0, 0]
    // stand. Entries with no keys get here too, with the default size.
    if (!originGiven) s.xOrigin = s.width / 2, s.yOrigin = s.height / 2;
  }

  void ReadBackground(const std::string& file, const YAML::Node& v, Background& b) {
    if (v.IsNull()) return;
    if (v["size"])
      ReadPageSize(file, v["size"], b.width, b.height, "a background's size is positive",
                   "a background fits a texture page (at most 2048 x 2048)");
    if (v["tile"]) {
      b.tile = Get<int>(file, v["tile"], "tile");
      // Tiles are square, so the shorter side sets the limit: a background of 64 x 32 takes a tile
      // of at most 32. The size has been read by now, whatever the order of the keys.
      if (b.tile <= 0 || b.tile > std::min(b.width, b.height)) throw ManifestError(At(file, v["tile"]), "a tile set's tile fits the background");
    }
    if (v["shape"]) {
      const std::string shape = Get<std::string>(file, v["shape"], "shape");
      if (shape == "wall_mask")
        b.shape = BackgroundShape::WallMask;
      else if (shape == "wall_highlight")
        b.shape = BackgroundShape::WallHighlight;
      else if (shape == "soft_light")
        b.shape = BackgroundShape::SoftLight;
      else if (shape == "soft_shadow")
        b.shape = BackgroundShape::SoftShadow;
      else if (shape == "clear")
        b.shape = BackgroundShape::Clear;
      else if (shape != "labelled")
        throw ManifestError(At(file, v["shape"]),
                            "a background's shape is labelled, wall_mask, wall_highlight, soft_light, soft_shadow or clear");
    }
    // The room is required for these two shapes and refused for the rest. FindWalls relies on this
    // when it takes a non-empty room as the sign that walls are wanted.
    const bool walls = b.shape == BackgroundShape::WallMask || b.shape == BackgroundShape::WallHighlight;
    if (v["room"]) {
      if (!walls) throw ManifestError(At(file, v["room"]), "only a wall mask or highlight names a room");
      b.room = Get<std::string>(file, v["room"], "room");
    } else if (walls) {
      throw ManifestError(At(file, v), "a wall mask or highlight names its room");
    }
  }

  // Reads one entry on its own: the slot's range and duplicates are left to CheckSlots, and the
  // background's name to Finish.
  RoomBackground ReadRoomBackground(const std::string& file, const YAML::Node& v) {
    RoomBackground b;
    b.where = At(file, v);
    OnlyKeys(file, v, {"slot", "background", "visible", "foreground", "at", "tile", "stretch", "speed"});
    if (!v["slot"] || !v["background"]) throw ManifestError(b.where, "a room background needs slot and background");
    b.slot = Get<int>(file, v["slot"], "slot");
    b.background = Get<std::string>(file, v["background"], "background");
    if (v["visible"]) b.visible = Get<bool>(file, v["visible"], "visible");
    if (v["foreground"]) b.foreground = Get<bool>(file, v["foreground"], "foreground");
    if (v["at"]) {
      const auto at = Ints<2>(file, v["at"], "at");
      b.x = at[0], b.y = at[1];
    }
    if (v["tile"]) {
      const YAML::Node t = v["tile"];
      if (!t.IsSequence() || t.size() != 2) throw ManifestError(At(file, t), "tile is [horizontally, vertically]");
      b.tileHorizontally = Get<bool>(file, t[0], "tile");
      b.tileVertically = Get<bool>(file, t[1], "tile");
    }
    if (v["stretch"]) b.stretch = Get<bool>(file, v["stretch"], "stretch");
    if (v["speed"]) {
      const auto speed = Ints<2>(file, v["speed"], "speed");
      b.hspeed = speed[0], b.vspeed = speed[1];
    }
    return b;
  }

  // The followed object is kept as a name, which Finish checks against the objects.
  RoomView ReadRoomView(const std::string& file, const YAML::Node& v) {
    RoomView w;
    w.where = At(file, v);
    OnlyKeys(file, v, {"slot", "visible", "view", "port", "border", "speed", "follow"});
    if (!v["slot"]) throw ManifestError(w.where, "a room view needs its slot");
    w.slot = Get<int>(file, v["slot"], "slot");
    if (v["visible"]) w.visible = Get<bool>(file, v["visible"], "visible");
    if (v["view"]) {
      const auto r = Ints<4>(file, v["view"], "view");
      w.xview = r[0], w.yview = r[1], w.wview = r[2], w.hview = r[3];
    }
    if (v["port"]) {
      const auto r = Ints<4>(file, v["port"], "port");
      w.xport = r[0], w.yport = r[1], w.wport = r[2], w.hport = r[3];
    }
    if (v["border"]) {
      const auto r = Ints<2>(file, v["border"], "border");
      w.hborder = r[0], w.vborder = r[1];
    }
    if (v["speed"]) {
      const auto r = Ints<2>(file, v["speed"], "speed");
      w.hspeed = r[0], w.vspeed = r[1];
    }
    if (v["follow"]) w.follow = Get<std::string>(file, v["follow"], "follow");
    return w;
  }

  // Background and view slots 0-7, each given once.
  template <typename T>
  void CheckSlots(const std::vector<T>& items, const char* kind) {
    // The set spans one room's list of one kind, so a background and a view may both use slot 0.
    std::set<int> seen;
    for (const T& t : items) {
      if (t.slot < 0 || t.slot > 7) throw ManifestError(t.where, std::string(kind) + " slot " + std::to_string(t.slot) + " is not 0-7");
      if (!seen.insert(t.slot).second) throw ManifestError(t.where, std::string(kind) + " slot " + std::to_string(t.slot) + " is given twice");
    }
  }

  // An item is a name, or {name: index} to pin it. Unpinned scripts take free indices in the order
  // of this list, so moving a line can renumber them.
  void ReadScripts(const std::string& file, const YAML::Node& list) {
    if (!list.IsSequence()) throw ManifestError(At(file, list), "scripts are a list");
    for (const auto& item : list) {
      Script s;
      s.where = At(file, item);
      if (item.IsMap()) {
        if (item.size() != 1) throw ManifestError(s.where, "a pinned script is {name: index}");
        auto kv = *item.begin();
        s.name = NameOf(file, kv.first);
        s.index = Get<int>(file, kv.second, "index");
        s.pinned = true;
      } else {
        s.name = NameOf(file, item);
      }
      Claim(s.name, s.where);
      m.scripts.push_back(std::move(s));
    }
  }

  // Takes the short form [object, x, y] or a map with more keys. The object's name is checked in
  // Finish, after the maps have added their own instances.
  Instance ReadInstance(const std::string& file, const YAML::Node& v) {
    Instance i;
    i.where = At(file, v);
    if (v.IsSequence()) {
      if (v.size() != 3) throw ManifestError(i.where, "an instance is [object, x, y]");
      i.object = Get<std::string>(file, v[0], "object");
      i.x = Get<int>(file, v[1], "x");
      i.y = Get<int>(file, v[2], "y");
      return i;
    }
    OnlyKeys(file, v, {"object", "at", "angle", "scale", "colour", "id", "code"});
    if (!v["object"] || !v["at"]) throw ManifestError(i.where, "an instance needs object and at");
    i.object = Get<std::string>(file, v["object"], "object");
    const YAML::Node at = v["at"];
    if (!at.IsSequence() || at.size() != 2) throw ManifestError(At(file, at), "at is [x, y]");
    i.x = Get<int>(file, at[0], "x");
    i.y = Get<int>(file, at[1], "y");
    if (v["angle"]) i.angle = Get<double>(file, v["angle"], "angle");
    if (v["scale"]) {
      const YAML::Node s = v["scale"];
      if (!s.IsSequence() || s.size() != 2) throw ManifestError(At(file, s), "scale is [x, y]");
      i.xscale = Get<double>(file, s[0], "scale");
      i.yscale = Get<double>(file, s[1], "scale");
    }
    if (v["colour"]) i.colour = Colour(file, v["colour"]);
    if (v["id"]) {
      i.id = Get<int>(file, v["id"], "id");
      // A pinned id is reserved before any other instance gets one; its range and uniqueness are
      // checked in Finish.
      i.pinned = true;
    }
    if (v["code"]) {
      i.code = Get<std::string>(file, v["code"], "code");
      i.codeWhere = At(file, v["code"]);
      // A block text ("|" or ">") starts on the line after its indicator.
      const size_t pos = v["code"].Mark().pos;
      if (text && pos < text->size() && ((*text)[pos] == '|' || (*text)[pos] == '>')) ++i.codeWhere.line;
    }
    return i;
  }

  // A room with nothing after its name keeps the defaults, yet it still claims its name and takes
  // a slot in the room table.
  void ReadRooms(const std::string& file, const YAML::Node& list) {
    if (!list.IsMap()) throw ManifestError(At(file, list), "rooms are a map of name: {...}");
    for (const auto& kv : list) {
      Room r;
      r.name = NameOf(file, kv.first);
      r.where = At(file, kv.first);
      Claim(r.name, r.where);
      const YAML::Node v = kv.second;
      if (!v.IsNull()) {
        OnlyKeys(file, v, {"index", "size", "speed", "persistent", "colour", "colour_drawn", "creation", "instances", "map",
                           "tileset", "expect", "backgrounds", "views"});
        for (const char* list : {"backgrounds", "views"})
          if (v[list] && !v[list].IsSequence()) throw ManifestError(At(file, v[list]), std::string(list) + " are a list");
        if (v["backgrounds"])
          for (const auto& b : v["backgrounds"]) r.backgrounds.push_back(ReadRoomBackground(file, b));
        if (v["views"])
          for (const auto& w : v["views"]) r.views.push_back(ReadRoomView(file, w));
        CheckSlots(r.backgrounds, "background");
        CheckSlots(r.views, "view");
        if (v["map"]) r.map = Get<std::string>(file, v["map"], "map");
        if (v["expect"]) {
          if (!v["expect"].IsMap()) throw ManifestError(At(file, v["expect"]), "expect is a map of counts");
          // The counts are only stored here, as the room is not complete until PlaceMaps has laid
          // its map.
          for (const auto& e : v["expect"]) r.expect[e.first.as<std::string>()] = Get<int>(file, e.second, "count");
        }
        ReadIndex(file, v, r.index, r.pinned);
        if (v["size"]) {
          const YAML::Node s = v["size"];
          if (!s.IsSequence() || s.size() != 2) throw ManifestError(At(file, s), "size is [width, height]");
          r.width = Get<int>(file, s[0], "width");
          r.height = Get<int>(file, s[1], "height");
          if (r.width <= 0 || r.height <= 0) throw ManifestError(At(file, s), "a room's size is positive");
        }
        if (v["speed"]) {
          r.speed = Get<int>(file, v["speed"], "speed");
          if (r.speed < 1) throw ManifestError(At(file, v["speed"]), "a room's speed is at least 1");
        }
        if (v["persistent"]) r.persistent = Get<bool>(file, v["persistent"], "persistent");
        if (v["colour"]) r.colour = Colour(file, v["colour"]);
        if (v["colour_drawn"]) r.colourDrawn = Get<bool>(file, v["colour_drawn"], "colour_drawn");
        if (v["tileset"]) {
          r.tileset = Get<std::string>(file, v["tileset"], "tileset");
          r.tilesetWhere = At(file, v["tileset"]);
        }
        if (v["creation"]) r.creation = Get<bool>(file, v["creation"], "creation");
        if (v["instances"]) {
          if (!v["instances"].IsSequence()) throw ManifestError(At(file, v["instances"]), "instances are a list");
          for (const auto& i : v["instances"]) {
            // The bare word "map" is a marker and not an instance. It records how many instances
            // precede it, which is the position where PlaceMaps inserts the grid's.
            if (i.IsScalar() && i.as<std::string>() == "map") {
              if (r.mapAt >= 0) throw ManifestError(At(file, i), "the map's place is given twice");
              r.mapAt = int(r.instances.size());
              continue;
            }
            r.instances.push_back(ReadInstance(file, i));
          }
        }
      }
      m.rooms.push_back(std::move(r));
    }
  }

  // Variables do not go through Claim, so they are compared with each other alone. The list is
  // shared by all files, so a repeat in another file is found as well.
  void ReadVariables(const std::string& file, const YAML::Node& list) {
    if (!list.IsSequence()) throw ManifestError(At(file, list), "variables are a list");
    for (const auto& item : list) {
      const std::string name = NameOf(file, item);
      if (std::find(m.variables.begin(), m.variables.end(), name) != m.variables.end())
        throw ManifestError(At(file, item), "variable \"" + name + "\" is listed twice");
      m.variables.push_back(name);
    }
  }

  // Objects, sprites, backgrounds, sounds, paths, shaders and fonts: name: {index: n, ...}, each
  // kind with its own keys and, read by more, their values.
  template <typename T>
  void ReadNamed(const std::string& file, const YAML::Node& list, const char* section, std::vector<T>& into,
                 std::initializer_list<const char*> keys, void (Loader::*more)(const std::string&, const YAML::Node&, T&)) {
    if (!list.IsMap()) throw ManifestError(At(file, list), std::string(section) + " are a map of name: {...}");
    for (const auto& kv : list) {
      T t;
      t.name = NameOf(file, kv.first);
      t.where = At(file, kv.first);
      // Claimed before the values are read, so a repeated name is reported ahead of any mistake
      // inside its entry.
      Claim(t.name, t.where);
      const YAML::Node v = kv.second;
      if (!v.IsNull()) {
        OnlyKeys(file, v, keys);
        ReadIndex(file, v, t.index, t.pinned);
      }
      // Called for entries without keys too: ReadSprite still has to centre the origin, ReadPath
      // has to refuse the missing points, and CheckFontFace needs just the name. Readers passed
      // here must therefore cope with a null node.
      if (more) (this->*more)(file, v, t);
      into.push_back(std::move(t));
    }
  }

  void ReadPath(const std::string& file, const YAML::Node& v, Path& p) {
    // A path has no usable defaults, so an entry without keys is refused along with one that lacks
    // either key.
    if (v.IsNull() || !v["points"] || !v["ellipse"]) throw ManifestError(p.where, "a path needs points and ellipse");
    p.points = Get<int>(file, v["points"], "point count");
    if (p.points < 2 || p.points > kMaxPathPoints)
      throw ManifestError(At(file, v["points"]), "a path has 2 to " + std::to_string(kMaxPathPoints) + " points");
    const YAML::Node e = v["ellipse"];
    if (!e.IsSequence() || e.size() != 4) throw ManifestError(At(file, e), "ellipse is [centre x, centre y, radius x, radius y]");
    p.centreX = Get<double>(file, e[0], "centre");
    p.centreY = Get<double>(file, e[1], "centre");
    p.radiusX = Get<double>(file, e[2], "radius");
    p.radiusY = Get<double>(file, e[3], "radius");
  }

  // A font's face and size follow from its name alone. The face found is dropped; what matters
  // here is that the lookup succeeds.
  void CheckFontFace(const std::string&, const YAML::Node&, Font& f) {
    FontFace face;
    if (!FontFaceOf(f.name, &face)) throw ManifestError(f.where, "no face or size for the font \"" + f.name + "\"");
  }

  // A shader's sources are the files shaders/<name>.vsh and shaders/<name>.fsh.
  void FindShaderSources() {
    // Works on the settled table, so the sources land in the entries that are returned. A shader
    // without both of its files is refused.
    for (Shader& s : m.shaders) {
      if (s.name.empty()) continue;
      // Inside this loop text is the shader's own string to fill, and hides the Loader's member of
      // that name.
      for (auto [ext, text] : {std::pair{".vsh", &s.vertex}, std::pair{".fsh", &s.fragment}}) {
        auto it = sourceFiles.find("shaders/" + s.name + ext);
        if (it == sourceFiles.end()) throw ManifestError(s.where, "no source \"shaders/" + s.name + ext + "\"");
        *text = it->second;
      }
    }
  }

  // A result of -1 means game.yaml gives no size, which tells Settle to size the table by its
  // entries.
  int TableSize(const char* section) const {
    auto it = m.header.tables.find(section);
    return it == m.header.tables.end() ? -1 : it->second;
  }

  // A file may hold several sections, and entries from different files add up in the same tables.
  // Both an empty file and a section with nothing under it are accepted.
  void ReadSubsystem(const std::string& file, const YAML::Node& root) {
    if (root.IsNull()) return;
    OnlyKeys(file, root, {"objects", "sprites", "backgrounds", "scripts", "rooms", "variables", "sounds", "paths", "shaders", "fonts"});
    // In the file's order, so that "declared first" means first in the file.
    for (const auto& kv : root) {
      const std::string section = kv.first.as<std::string>();
      if (kv.second.IsNull()) continue;
      if (section == "objects")
        ReadNamed<Object>(file, kv.second, "objects", m.objects,
                          {"index", "parent", "sprite", "mask", "depth", "visible", "solid", "persistent", "events"},
                          &Loader::ReadObject);
      if (section == "sprites")
        ReadNamed<Sprite>(file, kv.second, "sprites", m.sprites, {"index", "size", "origin", "frames", "shape", "bbox"},
                          &Loader::ReadSprite);
      if (section == "backgrounds")
        ReadNamed<Background>(file, kv.second, "backgrounds", m.backgrounds, {"index", "size", "tile", "shape", "room"},
                              &Loader::ReadBackground);
      if (section == "scripts") ReadScripts(file, kv.second);
      if (section == "rooms") ReadRooms(file, kv.second);
      if (section == "variables") ReadVariables(file, kv.second);
      if (section == "sounds") ReadNamed<Sound>(file, kv.second, "sounds", m.sounds, {"index"}, nullptr);
      if (section == "paths") ReadNamed<Path>(file, kv.second, "paths", m.paths, {"index", "points", "ellipse"}, &Loader::ReadPath);
      if (section == "shaders") ReadNamed<Shader>(file, kv.second, "shaders", m.shaders, {"index"}, nullptr);
      if (section == "fonts") ReadNamed<Font>(file, kv.second, "fonts", m.fonts, {"index"}, &Loader::CheckFontFace);
    }
  }

  // Puts pinned entries at their indices, then the rest into free slots in declaration order.
  template <typename T>
  std::vector<T> Settle(std::vector<T> items, int tableSize, const char* kind, bool noGaps) {
    // Without a fixed size the table is as long as the number of entries or the highest pinned
    // index + 1, whichever is larger. Three entries with one pinned at 7 give 8 slots: the other
    // two take 0 and 1, and 2 to 6 stay empty.
    int size = tableSize;
    if (size < 0) {
      size = int(items.size());
      for (const T& t : items) {
        // Checked before the + 1 below, so a huge index can neither overflow nor make a huge
        // table.
        if (t.pinned && (t.index < 0 || t.index >= kMaxTable))
          throw ManifestError(t.where, std::string(kind) + " index " + std::to_string(t.index) + " is outside the table (0-" + std::to_string(kMaxTable - 1) + ")");
        if (t.pinned) size = std::max(size, t.index + 1);
      }
    }
    // Blames the first entry that no longer fits. Passing this check also guarantees that the
    // search for a free slot further down finds one before the end.
    if (int(items.size()) > size)
      throw ManifestError(items[size_t(size)].where, std::string("more ") + kind + "s than the table's " + std::to_string(size) + " slots");
    // Slots that nobody takes keep a default entry with an empty name, which is how later loops
    // recognise them.
    std::vector<T> table(static_cast<size_t>(size));
    std::vector<bool> taken(static_cast<size_t>(size));
    std::vector<Where> claimedAt(static_cast<size_t>(size));
    // Pinned entries go first, so an unpinned one declared earlier cannot take a slot that is
    // pinned further down.
    for (T& t : items) {
      if (!t.pinned) continue;
      if (t.index < 0 || t.index >= size)
        throw ManifestError(t.where, std::string(kind) + " index " + std::to_string(t.index) + " is outside the table (0-" + std::to_string(size - 1) + ")");
      if (taken[size_t(t.index)])
        throw ManifestError(t.where, std::string(kind) + " index " + std::to_string(t.index) + " is already claimed by \"" +
                                         table[size_t(t.index)].name + "\" at " + claimedAt[size_t(t.index)].Text());
      taken[size_t(t.index)] = true;
      claimedAt[size_t(t.index)] = t.where;
      table[size_t(t.index)] = t;
    }
    size_t next = 0;
    for (T& t : items) {
      if (t.pinned) continue;
      while (taken[next]) ++next;
      // Since next only moves forward, unpinned entries keep their declaration order, whatever
      // pinned ones lie between them.
      t.index = int(next);
      taken[next] = true;
      table[next] = t;
    }
    if (noGaps) {
      for (int i = 0; i < size; ++i)
        if (!taken[size_t(i)]) {
          // An empty slot has no place of its own, so the last declared entry is named, or
          // game.yaml when there are none.
          const Where where = items.empty() ? Where{"game.yaml", 1} : items.back().where;
          throw ManifestError(where, std::string(kind) + " slot " + std::to_string(i) + " of " + std::to_string(size) + " is empty");
        }
    }
    return table;
  }

  // The steps build on each other: tables get their indices first, then names are checked and
  // events resolved, then maps add instances, and ids come last when all instances exist.
  void Finish() {
    // The room count must be met exactly: too few rooms leave an empty slot and too many do not
    // fit.
    m.rooms = Settle(std::move(m.rooms), m.header.roomCount, "room", true);
    // SCPT has empty slots (an entry offset of 0), so a script may be pinned past the others.
    m.scripts = Settle(std::move(m.scripts), -1, "script", false);
    m.objects = Settle(std::move(m.objects), -1, "object", false);
    m.sounds = Settle(std::move(m.sounds), TableSize("sounds"), "sound", false);
    m.paths = Settle(std::move(m.paths), TableSize("paths"), "path", false);
    // The runner numbers shaders in the order it reads them, so an empty slot would move the rest.
    m.shaders = Settle(std::move(m.shaders), TableSize("shaders"), "shader", true);
    FindShaderSources();
    m.fonts = Settle(std::move(m.fonts), TableSize("fonts"), "font", false);
    m.sprites = Settle(std::move(m.sprites), TableSize("sprites"), "sprite", false);
    m.backgrounds = Settle(std::move(m.backgrounds), TableSize("backgrounds"), "background", false);
    // A plain search by name that skips empty slots; -1 says there is no such entry.
    auto indexOf = [](const auto& table, const std::string& name) {
      for (const auto& t : table)
        if (!t.name.empty() && t.name == name) return t.index;
      return -1;
    };
    // An empty sprite or mask name means none was given, so it is not looked up.
    for (const Object& o : m.objects) {
      for (const std::string* sprite : {&o.sprite, &o.mask})
        if (!sprite->empty() && indexOf(m.sprites, *sprite) < 0)
          throw ManifestError(o.where, "no sprite \"" + *sprite + "\" for \"" + o.name + "\"");
    }
    for (const Room& r : m.rooms)
      for (const RoomBackground& b : r.backgrounds)
        if (indexOf(m.backgrounds, b.background) < 0) throw ManifestError(b.where, "no background \"" + b.background + "\"");

    std::map<std::string, int> objectIndex;
    for (const Object& o : m.objects)
      if (!o.name.empty()) objectIndex[o.name] = o.index;
    // Returns the settled index or throws at the given place. Some callers drop the result and use
    // it just to check that the object exists.
    auto objectOf = [&](const std::string& name, const Where& where) {
      auto it = objectIndex.find(name);
      if (it == objectIndex.end()) throw ManifestError(where, "no object \"" + name + "\"");
      return it->second;
    };
    // Parents by object index, with -1 for none, so the chains can be walked without looking up
    // names. All are filled in before the first chain is followed.
    std::vector<int> parentOf(m.objects.size(), -1);
    for (const Object& o : m.objects)
      if (!o.parent.empty()) parentOf[size_t(o.index)] = objectOf(o.parent, o.where);
    for (Object& o : m.objects) {
      if (o.name.empty()) continue;
      // A parent chain that comes back to its start would make the event search endless.
      int steps = 0;
      // The step count catches a loop that does not contain the starting object. With a under b, b
      // under c and c under b, the walk from a never meets a again; among three objects the fourth
      // step raises the error. A sound chain has fewer steps than there are objects.
      for (int p = parentOf[size_t(o.index)]; p >= 0; p = parentOf[size_t(p)])
        if (p == o.index || ++steps > int(m.objects.size()))
          throw ManifestError(o.where, "the parents of \"" + o.name + "\" come back to it");
      std::set<std::pair<int, int>> seen;
      for (Event& e : o.events) {
        // The sub must be resolved before the test for duplicates, since two collisions differ by
        // nothing else in the pair compared.
        if (e.type == 4) e.sub = objectOf(e.otherObject, e.where);
        if (!seen.insert({e.type, e.sub}).second)
          throw ManifestError(e.where, "event " + TraceEventName(e) + " of \"" + o.name + "\" is declared twice");
      }
      // Orders by type, then by sub, so Step_2 comes before Collision_0 (types 3 and 4).
      // Collisions are ordered by the other object's index, which is why this follows the loop
      // above.
      std::sort(o.events.begin(), o.events.end(),
                [](const Event& a, const Event& b) { return std::pair(a.type, a.sub) < std::pair(b.type, b.sub); });
    }

    for (const Room& r : m.rooms)
      for (const RoomView& w : r.views)
        if (!w.follow.empty()) objectOf(w.follow, w.where);
    // Both must come before the ids are given out, as the maps' instances need ids too. FindWalls
    // comes second because it reads those instances.
    PlaceMaps();
    FindWalls();

    // Instance ids: pinned ones first, then the lowest free ids in room order.
    std::map<int, Where> ids;
    // This pass covers all rooms before any id is given out, so an instance in the first room
    // cannot take an id pinned in the last. It also checks the object of every instance, those
    // from maps included.
    for (Room& r : m.rooms)
      for (Instance& i : r.instances) {
        objectOf(i.object, i.where);
        if (!i.pinned) continue;
        if (i.id < kFirstInstanceId) throw ManifestError(i.where, "instance id " + std::to_string(i.id) + " is below 100000");
        auto [it, fresh] = ids.emplace(i.id, i.where);
        if (!fresh) throw ManifestError(i.where, "instance id " + std::to_string(i.id) + " is already claimed at " + it->second.Text());
      }
    int next = kFirstInstanceId;
    for (Room& r : m.rooms)
      for (Instance& i : r.instances) {
        if (i.pinned) continue;
        while (ids.count(next)) ++next;
        // With 100001 pinned, three other instances get 100000, 100002 and 100003. Entering each
        // id in the map makes the search move on for the next one.
        i.id = next;
        ids.emplace(next, i.where);
      }
    // One past the highest id in use, or the first id when there are no instances. The map is
    // sorted, so its last key is the highest: ids up to 100003 give 100004.
    m.lastInstanceId = ids.empty() ? kFirstInstanceId : ids.rbegin()->first + 1;

    for (const auto& [name, where] : names) m.resourceNames.insert(name);
    // Comes last because it is handed the whole manifest, with its indices, ids and resource names
    // in place.
    CheckCreationCode(m);
  }
};

// Syntax errors are thrown by yaml-cpp with a line but no file name, so they are rethrown here
// with both.
YAML::Node Parse(const std::string& file, const std::string& text) {
  try {
    return YAML::Load(text);
  } catch (const YAML::ParserException& e) {
    throw ManifestError(Where{file, e.mark.line + 1}, e.msg);
  }
}

}  // namespace

// Gives names such as "Alarm_2". For a collision the number is the other object's index, which is
// set during Finish.
std::string TraceEventName(const Event& e) { return std::string(kEventTypeNames[e.type]) + "_" + std::to_string(e.sub); }

// Differs from TraceEventName for collisions alone, where the object's name stands in place of its
// index: "Collision_obj_wall" and not, say, "Collision_3". Such a name stays the same when objects
// are renumbered.
std::string HandlerEventName(const Event& e) {
  if (e.type == 4) return std::string(kEventTypeNames[e.type]) + "_" + e.otherObject;
  return TraceEventName(e);
}

// The start of each path decides what a text is: rfind with position 0 tests for a prefix. Maps
// and shader sources are set aside for Finish, sound texts are passed on unparsed, and the rest is
// read as YAML. Resources without a pinned index are numbered by the order of this list.
Manifest LoadManifestTexts(const std::vector<std::pair<std::string, std::string>>& files) {
  Loader loader;
  for (const auto& [file, text] : files) {
    if (file.rfind("maps/", 0) == 0) {
      loader.mapFiles[file] = text;
      continue;
    }
    if (file.rfind("shaders/", 0) == 0) {
      loader.sourceFiles[file] = text;
      continue;
    }
    if (file.rfind("art/sounds/", 0) == 0 || file.rfind("art/music/", 0) == 0) {
      loader.m.soundTexts.emplace_back(file, text);
      continue;
    }
    const YAML::Node root = Parse(file, text);
    // The loop variable is a reference into files, so the pointer stays valid after this round.
    loader.text = &text;
    try {
      if (std::filesystem::path(file).filename() == "game.yaml")
        loader.ReadGame(file, root);
      else
        loader.ReadSubsystem(file, root);
    } catch (const YAML::Exception& e) {
      // Catches the conversions that do not go through Get, such as keys read with as(), so
      // callers see one kind of error for bad values.
      throw ManifestError(Where{file, e.mark.line + 1}, e.msg);
    }
    // Lists just the YAML files that were read; maps, shaders and sounds have left the loop by
    // now.
    loader.m.files.push_back(file);
  }
  // Checked after the loop, so game.yaml may stand anywhere in the list.
  if (!loader.haveHeader) throw ManifestError(Where{"game.yaml", 0}, "no game.yaml");
  loader.Finish();
  // The move is written out because a member of a local object would otherwise be copied.
  return std::move(loader.m);
}

// Reads the files in a fixed order, since a directory is listed in no particular order and
// unpinned indices follow the order of declaration. Adding or renaming a file can therefore
// renumber unpinned resources. Subfolders are not searched, apart from the four named below.
Manifest LoadManifest(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".yaml" && entry.path().filename() != "legend.yaml")
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // Puts game.yaml in front of all the others, even of a name like "actors.yaml" that sorts
    // before it.
    if ((a == "game.yaml") != (b == "game.yaml")) return a == "game.yaml";
    return a < b;
  });
  // The maps and shaders stand in the data folder, the sounds' sources in the art folder beside it.
  for (const char* sub : {"maps", "shaders", "../art/sounds", "../art/music"}) {
    const std::filesystem::path dir = std::filesystem::path(folder) / sub;
    // Each of these folders may be missing. A file that is really needed from one is reported by
    // whoever looks it up.
    if (!std::filesystem::is_directory(dir)) continue;
    std::vector<std::string> subNames;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.is_regular_file()) subNames.push_back(std::string(sub) + "/" + entry.path().filename().string());
    std::sort(subNames.begin(), subNames.end());
    names.insert(names.end(), subNames.begin(), subNames.end());
  }
  std::vector<std::pair<std::string, std::string>> texts;
  for (const std::string& path : names) {
    // Binary mode keeps the bytes as they are, so line ends are not changed on Windows.
    std::ifstream in(std::filesystem::path(folder) / path, std::ios::binary);
    // Drops the "../" so that the sound files start with "art/sounds/" or "art/music/", the
    // prefixes LoadManifestTexts tests for. Messages use this shorter name as well.
    const std::string name = path.rfind("../", 0) == 0 ? path.substr(3) : path;
    if (!in) throw ManifestError(Where{name, 0}, "cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    texts.emplace_back(name, text.str());
  }
  return LoadManifestTexts(texts);
}

}  // namespace gamedata
