// The game's drawn art: per family, an art description (game/art/<family>.yaml) says which
// sprites and backgrounds are drawn from which SVG source, with what parameters per frame, what
// captions in which of the game's fonts, and which pixel a test may probe for a known colour.
//
//   parts: [icons.svg]              # SVG files whose <g id="..."> groups are parts
//   sprites:
//     spr_btn_menu_story:
//       source: button.svg          # a template in game/art/; or svg: an inline template
//       params: {look: [normal, hover], tone: "#3a4654"}   # a list gives one value per frame
//       text: [{text: "Story", at: ["{{w/2}}", 50], font: fnt_avenger_20, size: 40,
//               colour: "#f0ead8", align: centre, fit: 380, shadow: true}]
//       probe: {at: [4, 50], colours: ["#1c232b", "#2c3a48"]}
//     spr_btn_menu_quit: {style: menu_button, params: {caption: Quit}}
//     spr_soldier_1_rifle_fire: {style: [rig, soldier_1, rifle, fire]}   # laid on in order
//   styles:                         # shared by every description: an entry's keys win, its
//     menu_button: {...}            # params are added to the style's
//   backgrounds:
//     bg_notepad: {source: notepad.svg}
//
// A template says {{expression}} for a value (numbers, parameters, w, h, frame, frames, pi, the
// operators + - * / % and parentheses, sin, cos, min, max, abs, floor) or the text of a parameter
// that is not a number, and {{part NAME}} or {{part @param}} for a part's SVG. The parameters
// w and h are the frame's size, frame its number and frames the count.
//
// A map's picture is drawn from its room's layout: {{each ROOM OBJECT PART}} gives the part once
// for every instance of OBJECT the room places (its grid's too), each copy filled in with the
// instance's rectangle in room pixels as rx, ry, rw, rh and its number among them as ri; the
// object OBJECT:bounds gives one rectangle round them all. A word @name takes a parameter's value.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/gamedata/manifest.h"

namespace gamedata {

// A caption drawn over the rendered frame with one of the game's fonts.
struct ArtText {
  std::string text;         // a template
  std::string x, y;         // templates of the anchor: x by the alignment, y the text's top
  std::string font;         // a game font name (fnt_avenger_20, font_op_12 ...): face and size
  std::string size;         // a template of the size in pixels; empty: the font's own size
  std::string colour = "#ffffff";  // a template
  int align = 0;            // -1 left, 0 centre, 1 right
  std::string fit;          // a template: shrink until the text is no wider than this (empty: no limit)
  bool shadow = false;      // a dark copy one pixel down and right, under it
};

struct ArtEntry {
  std::string name;
  bool background = false;
  std::string source;  // the template's file ("" inline)
  std::string svg;     // the template's text
  // Each parameter's values: frame f takes value f modulo their count (one value: all frames).
  std::map<std::string, std::vector<std::string>> params;
  std::vector<ArtText> texts;
  bool hasProbe = false;
  int probeX = 0, probeY = 0;
  std::vector<uint32_t> probeColours;  // 0xRRGGBB, one per frame
  Where where;
};

// The rectangle an instance covers in its room: its sprite's frame at its place and scale.
struct ArtRect {
  double x = 0, y = 0, w = 0, h = 0;
};

struct ArtBook {
  std::map<std::string, ArtEntry> entries;  // by sprite or background name
  std::map<std::pair<std::string, std::string>, std::vector<ArtRect>> rects;  // by room and object
  std::set<std::string> rooms;                                                // the rooms' names
  std::map<std::string, std::string> parts;  // a part's SVG by its id
  std::vector<std::string> files;            // the descriptions and sources read
  std::string icon;                          // the window icon's SVG ("icon: source.svg"; "" none)
  Where iconWhere;
};

// Reads every *.yaml of an art folder against the manifest: an entry must name a sprite or
// background the manifest declares, a per-frame list must have a value for each frame, a probe
// must lie in the frame. Refusals are ManifestErrors naming the description's file and line.
std::shared_ptr<const ArtBook> LoadArtBook(const std::string& folder, const Manifest& m);
// The same from texts in memory ({file name, text}: *.yaml descriptions, *.svg sources and parts).
std::shared_ptr<const ArtBook> LoadArtBookTexts(const std::vector<std::pair<std::string, std::string>>& files,
                                                const Manifest& m);

// A parameter's value in a frame ("" when not given).
std::string ArtParam(const ArtEntry& e, const std::string& name, int frame);
// A template filled in for a frame of a w x h image; throws ManifestError (at the entry) on an
// unknown name, a bad expression or a part that is not there.
std::string ExpandArtTemplate(const ArtBook& book, const ArtEntry& e, const std::string& text, int frame, int frames,
                              int width, int height);

// The generated header art_probes.h (for tests; the game does not read it, so that a change of
// art rebuilds no game code): res::probe::<name> holds the point (in frame pixels) and each
// frame's colour there, blue-green-red as the runtime holds colours.
std::string ArtProbesHeader(const Manifest& m);

// The sprites and backgrounds that have no art and are drawn as labelled fills (glows, wall
// masks and the like, which are drawn as what they are, are not listed).
std::vector<std::string> FillOnlyArt(const Manifest& m);

}  // namespace gamedata
