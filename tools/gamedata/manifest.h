// The game's manifest: every object, script, room, placed instance and variable of the game,
// read from game/data/*.yaml, with its index settled. Pinned indices ("index:", "id:") are kept,
// the rest fill free slots from 0 (instances from 100000) in declaration order. Every refusal
// names the file and line of the entry at fault.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace gamedata {

struct ArtBook;  // tools/gamedata/art_book.h

// Where an entry was declared ("objects.yaml:12").
struct Where {
  std::string file;
  int line = 0;
  std::string Text() const { return file + ":" + std::to_string(line); }
};

// A refusal of the manifest; what() starts with the file and line.
class ManifestError : public std::runtime_error {
 public:
  ManifestError(const Where& where, const std::string& message)
      : std::runtime_error(where.Text() + ": " + message) {}
};

// An event handler: the type (0 Create ... 11 Trigger), the sub-number and its name in trace and
// handler names ("Create_0", "Collision_obj_wall").
struct Event {
  int type = 0;
  int sub = 0;
  std::string otherObject;  // collisions: the other object, resolved to sub after indexing
  bool empty = false;       // a handler without code
  Where where;
};

struct Object {
  std::string name;
  int index = -1;
  bool pinned = false;
  std::string parent;
  std::string sprite, mask;  // sprite names ("" none)
  int depth = 0;
  bool visible = true, solid = false, persistent = false;
  std::vector<Event> events;
  Where where;
};

// A placeholder sprite: drawn by the generator at its size, one labelled frame per image.
enum class SpriteShape { Box, Disc, Glow };
struct Sprite {
  std::string name;
  int index = -1;
  bool pinned = false;
  int width = 64, height = 64;
  int xOrigin = 32, yOrigin = 32;  // the centre unless given
  int frames = 1;
  SpriteShape shape = SpriteShape::Box;
  bool hasBBox = false;  // else the mask is the full frame
  int bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  Where where;
};

// How a placeholder background is drawn: a labelled fill; the walls of a room's grid in black
// (a wall mask) or white (a wall highlight) over a transparent image; a soft white light or a soft
// black shadow fading out from the centre to transparent edges; or nothing at all (a clear
// foreground that leaves the room as it is).
enum class BackgroundShape { Labelled, WallMask, WallHighlight, SoftLight, SoftShadow, Clear };
struct WallRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// A placeholder background: one labelled image, tiles outlined when it is a tile set.
struct Background {
  std::string name;
  int index = -1;
  bool pinned = false;
  int width = 1280, height = 688;
  int tile = 0;  // the tile size of a tile set (0: not one)
  BackgroundShape shape = BackgroundShape::Labelled;
  std::string room;             // the room whose walls a wall mask or highlight shows
  std::vector<WallRect> walls;  // those walls in room pixels (none while the room has no grid)
  Where where;
};

struct Script {
  std::string name;
  int index = -1;
  bool pinned = false;
  Where where;
};

struct Instance {
  std::string object;
  int x = 0, y = 0;
  double angle = 0;
  double xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFFu;  // low 24 bits the blend (blue-green-red), the top byte the alpha
  int id = 0;
  bool pinned = false;
  std::string code;  // creation code (see creation_code.h); empty: none
  Where codeWhere;   // the line the code's text starts on
  Where where;
};

// A room's background slot (0-7) and view slot (0-7).
struct RoomBackground {
  int slot = 0;
  std::string background;
  bool visible = true, foreground = false;
  int x = 0, y = 0;
  bool tileHorizontally = false, tileVertically = false, stretch = false;
  int hspeed = 0, vspeed = 0;
  Where where;
};
struct RoomView {
  int slot = 0;
  bool visible = true;
  int xview = 0, yview = 0, wview = 1280, hview = 688;
  int xport = 0, yport = 0, wport = 1280, hport = 688;
  int hborder = 32, vborder = 32, hspeed = -1, vspeed = -1;
  std::string follow;  // an object ("" none)
  Where where;
};

// A tile of a room: the 44-pixel square at (left, top) of a tile set, drawn at (x, y).
struct RoomTile {
  int x = 0, y = 0;
  int left = 0, top = 0;
  std::string tileset;  // empty: the room's own tile set
};

struct Room {
  std::string name;
  int index = -1;
  bool pinned = false;
  int width = 1280, height = 688;
  int speed = 30;
  bool persistent = false;
  uint32_t colour = 0;
  bool colourDrawn = true;  // whether the background colour clears the room each frame
  bool creation = false;    // a hand-written Room_<name>_Create
  std::vector<Instance> instances;
  std::string map;                    // a text grid under the data folder ("maps/r_x.txt")
  int mapAt = -1;                     // where the grid's instances go among the instances (-1: last)
  std::map<std::string, int> expect;  // counts the room must end with: "total", "tiles" and by object
  std::string tileset;                // the tile set the grid's floor cells take their tiles from
  Where tilesetWhere;
  std::vector<RoomTile> tiles;        // the floor, laid from the grid
  std::vector<RoomBackground> backgrounds;
  std::vector<RoomView> views;  // views are enabled when there is one
  Where where;
};

// A sound, made from its name (tools/gamedata/sounds.h).
struct Sound {
  std::string name;
  int index = -1;
  bool pinned = false;
  Where where;
};

// A closed smooth path of points evenly spaced on an ellipse.
struct Path {
  std::string name;
  int index = -1;
  bool pinned = false;
  int points = 0;
  double centreX = 0, centreY = 0, radiusX = 0, radiusY = 0;
  Where where;
};

// A shader: its GLSL ES pair, read from shaders/<name>.vsh and shaders/<name>.fsh.
struct Shader {
  std::string name;
  int index = -1;
  bool pinned = false;
  std::string vertex, fragment;
  Where where;
};

// A font: its face and size come from its name (tools/gamedata/fonts.h).
struct Font {
  std::string name;
  int index = -1;
  bool pinned = false;
  Where where;
};

struct Header {
  std::string name = "holdout";
  int windowWidth = 1280, windowHeight = 688;
  uint32_t flags = 0x08D2;
  int format = 15;
  int roomCount = 37;
  std::vector<std::pair<std::string, std::string>> constants;  // options' constants
  std::vector<int> options;  // the option numbers switched on
  // Table sizes by section ("shaders": 7); a section without one has as many slots as it needs.
  std::map<std::string, int> tables;
};

struct Manifest {
  Header header;
  std::vector<Object> objects;  // by index once settled (absent slots have an empty name)
  std::vector<Script> scripts;
  std::vector<Room> rooms;
  std::vector<Sprite> sprites;          // by index (absent slots have an empty name)
  std::vector<Background> backgrounds;  // by index (absent slots have an empty name)
  std::vector<std::string> variables;  // non-built-in names in slot order
  std::vector<Sound> sounds;           // by index once settled (absent slots have an empty name)
  std::vector<Path> paths;
  std::vector<Shader> shaders;
  std::vector<Font> fonts;
  int lastInstanceId = 100000;
  std::set<std::string> resourceNames;  // every declared resource, of every kind
  std::vector<std::string> files;  // the manifest files read, in order
  // The drawn art (LoadArtBook); without it every sprite and background is a labelled fill.
  std::shared_ptr<const ArtBook> art;
  // The sounds' sources (tools/gamedata/sounds.h): {"art/sounds/x.txt" or "art/music/x.txt", text}.
  std::vector<std::pair<std::string, std::string>> soundTexts;
};

// Reads game.yaml and every other *.yaml of a folder (in name order), the maps' legend
// (maps/legend.yaml), the maps the rooms name, the shaders' sources (shaders/) and the sounds'
// sources (../art/sounds/ and ../art/music/ beside the folder), and settles the indices.
Manifest LoadManifest(const std::string& folder);
// The same from texts already in memory: {file name, text}, game.yaml among them; files under
// "maps/" are the legend and the grids, files under "shaders/" the shaders' sources, files under
// "art/sounds/" and "art/music/" the sounds' sources.
Manifest LoadManifestTexts(const std::vector<std::pair<std::string, std::string>>& files);

// An event's part of its trace name ("Create_0", "Collision_12": a collision gives the other
// object's index) and of its handler's name (a collision names the other object).
std::string TraceEventName(const Event& e);
std::string HandlerEventName(const Event& e);
// The event type names of trace names, by type.
extern const char* const kEventTypeNames[12];

}  // namespace gamedata
