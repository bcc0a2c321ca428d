/*
 * Turns the parsed manifest into two products that must agree with each other: the binary data
 * image the engine loads, and the C++ sources compiled beside it. What joins them is the code id:
 * the image stores ids in its scripts, events, instances and rooms, and such an id is a position
 * in the code table that the generated source fills with handlers. Both sides therefore walk the
 * manifest in the same order, scripts, object events, instance code, then room creation code, and
 * a change to one walk needs the same change in the other. Resource indices are shared in the same
 * way, as constants in a generated header, with a generated check that compares them with the
 * loaded data. Texture pages are filled before their entries are written, and the chunks that
 * point into them come after.
 */
#include "tools/gamedata/emit.h"

#include <fstream>
#include <set>
#include <sstream>

#include "tools/datapack/datapack.h"
#include "tools/gamedata/art_book.h"
#include "tools/gamedata/art_render.h"
#include "tools/gamedata/creation_code.h"
#include "tools/gamedata/fonts.h"
#include "tools/gamedata/images.h"
#include "tools/gamedata/maps.h"
#include "tools/gamedata/media_index.h"
#include "tools/gamedata/shaders_paths.h"
#include "tools/gamedata/sounds.h"
#include "tools/gamedata/texture_pages.h"

namespace gamedata {

// The order of the rows is the contract here, since a row's position is its code id. With 2
// scripts, 3 events that have code, 4 instance routines and 1 room routine, the rows are 0-1, 2-4,
// 5-8 and 9, and BuildImage must hand out the same numbers by its own counting.
std::vector<CodeEntry> CodeTable(const Manifest& m) {
  std::vector<CodeEntry> table;
  for (const Script& s : m.scripts)
    if (!s.name.empty()) table.push_back({"rwl_Script_" + s.name, "Script_" + s.name, true});
  // An event without code gets no row, which matches the -1 BuildImage stores for it. Giving it a
  // row would shift the id of each later handler.
  for (const Object& o : m.objects)
    for (const Event& e : o.events)
      if (!e.empty)
        table.push_back({"rwl_Object_" + o.name + "_" + TraceEventName(e), "Object_" + o.name + "_" + HandlerEventName(e), false});
  for (const Room& r : m.rooms)
    for (const Instance& i : r.instances)
      if (!i.code.empty()) {
        // Taken before the push, so it is the row's own position and thus its code id. After 2
        // scripts and 3 events the first routine of a room r is RoomCC_r_5_Create. Adding a script
        // or event with code therefore renames the instance routines.
        const std::string id = std::to_string(table.size());
        // The row also takes the address of the instance inside the manifest, so the manifest must
        // stay alive and its instance lists unchanged while the table is in use.
        table.push_back({"rwl_RoomCC_" + r.name + "_" + id + "_Create", "RoomCC_" + r.name + "_" + id + "_Create", false, &i});
      }
  for (const Room& r : m.rooms)
    if (r.creation) table.push_back({"rwl_Room_" + r.name + "_Create", "Room_" + r.name + "_Create", false});
  return table;
}

// Besides writing the chunks, this numbers the code a second time, without calling CodeTable. The
// ids come from codeId and instanceCodeId, so the conditions that advance them have to match the
// conditions under which CodeTable adds a row.
std::vector<uint8_t> BuildImage(const Manifest& m) {
  datapack::GameDataWriter out;
  datapack::Header h;
  h.formatVersion = uint8_t(m.header.format);
  h.gameName = m.header.name;
  h.configName = "Default";
  h.windowWidth = m.header.windowWidth;
  h.windowHeight = m.header.windowHeight;
  h.infoFlags = m.header.flags;
  h.lastInstanceId = m.lastInstanceId;
  // The room order is the manifest's own order of rooms, stored as indices.
  for (const Room& r : m.rooms) h.roomOrder.push_back(r.index);
  datapack::WriteHeader(out, h);

  datapack::Options options;
  options.constants = m.header.constants;
  // An option is a bit number, not a mask: options 3 and 5 give 0x28. The 64-bit one is needed for
  // numbers above 30, and a number must lie from 0 to 63 for the shift to be defined.
  for (int option : m.header.options) options.flags |= uint64_t(1) << option;
  datapack::WriteOptions(out, options);
  // The game declares no extension packages: an empty table.
  datapack::WriteExtensions(out, {});
  WriteSoundChunks(out, m);
  WritePathChunk(out, m);

  // The art goes on the texture pages first; SPRT and BGND keep their places ahead of the page
  // entries they point into and are filled once those are laid out.
  TexturePages pages;
  const PlacedArt art = AddArt(m, pages);
  // These two references are used again near the end, after much else has gone into the writer, so
  // they have to stay valid while it grows.
  datapack::ChunkWriter& spriteChunk = out.AddChunk("SPRT");
  datapack::ChunkWriter& backgroundChunk = out.AddChunk("BGND");

  // The next free code id. It counts what has code, not slots: scripts named a, empty, b get the
  // ids 0, none and 1.
  int32_t codeId = 0;
  std::vector<datapack::Script> scripts;
  // Code ids follow SCPT order over the scripts there are; an empty slot has no entry.
  for (const Script& s : m.scripts)
    scripts.push_back(s.name.empty() ? datapack::Script{false, "", -1, ""} : datapack::Script{true, s.name, codeId++, ""});
  datapack::WriteScripts(out, scripts);

  std::vector<datapack::Object> objects;
  for (const Object& o : m.objects) {
    datapack::Object d;
    // An empty slot is still pushed, because an object's index is its position in the table;
    // dropping it would move the objects behind it.
    if (o.name.empty()) {
      d.present = false;
      objects.push_back(d);
      continue;
    }
    d.name = o.name;
    d.visible = o.visible;
    d.solid = o.solid;
    d.depth = o.depth;
    d.persistent = o.persistent;
    // The test for an empty parent matters because empty slots have an empty name too: without it,
    // an object with no parent would take the index of an empty slot. Without a parent the field
    // keeps its default.
    if (!o.parent.empty()) {
      for (const Object& p : m.objects)
        if (p.name == o.parent) d.parent = p.index;
    }
    // Empty slots are skipped so that an object without a sprite or mask does not match one. The
    // two tests are independent because one sprite may serve as both the image and the mask.
    for (const Sprite& s : m.sprites) {
      if (s.name.empty()) continue;
      if (s.name == o.sprite) d.spriteWord = uint32_t(s.index);
      if (s.name == o.mask) d.mask = s.index;
    }
    // A declared event without code still takes the place of the engine's default (an empty Draw
    // draws nothing, an empty alarm counts down, an empty Create hides the parent's): it is one
    // action whose code id -1 runs nothing. An entry without actions would count as no handler.
    for (const Event& e : o.events)
      d.events[size_t(e.type)].push_back(datapack::ObjectEvent{e.sub, e.empty ? -1 : codeId++, 1});
    objects.push_back(std::move(d));
  }
  datapack::WriteObjects(out, objects, m.header.format);

  // Instance creation code comes after every object event, room creation code after all of it.
  int32_t instanceCodeId = codeId;
  codeId += CountInstanceCode(m);
  std::vector<datapack::Room> rooms;
  // Tile ids are counted over the whole game, away from the instance ids.
  int32_t nextTileId = 10000001;
  for (const Room& r : m.rooms) {
    datapack::Room d;
    d.name = r.name;
    d.width = r.width;
    d.height = r.height;
    d.speed = r.speed;
    d.persistent = r.persistent;
    d.colour = r.colour;
    d.showColour = r.colourDrawn;
    if (r.creation) d.creationCode = codeId++;
    for (const RoomBackground& b : r.backgrounds) {
      // The slot number picks the place in the room's fixed set of backgrounds, so the manifest's
      // order does not matter, but the number must lie within that set. Slots that are not
      // mentioned keep their defaults.
      datapack::RoomBackground& slot = d.backgrounds[size_t(b.slot)];
      slot.visible = b.visible;
      slot.foreground = b.foreground;
      for (const Background& bg : m.backgrounds)
        if (!bg.name.empty() && bg.name == b.background) slot.index = bg.index;
      slot.x = b.x, slot.y = b.y;
      slot.tileHorizontally = b.tileHorizontally, slot.tileVertically = b.tileVertically;
      slot.hspeed = b.hspeed, slot.vspeed = b.vspeed;
      slot.stretch = b.stretch;
    }
    // One declared view is enough to switch views on for the room, even if that view is not itself
    // visible.
    if (!r.views.empty()) d.flags |= 1;  // views enabled
    for (const RoomView& w : r.views) {
      datapack::RoomView& slot = d.views[size_t(w.slot)];
      slot.visible = w.visible;
      slot.xview = w.xview, slot.yview = w.yview, slot.wview = w.wview, slot.hview = w.hview;
      slot.xport = w.xport, slot.yport = w.yport, slot.wport = w.wport, slot.hport = w.hport;
      slot.hborder = w.hborder, slot.vborder = w.vborder, slot.hspeed = w.hspeed, slot.vspeed = w.vspeed;
      for (const Object& o : m.objects)
        if (!o.name.empty() && o.name == w.follow) slot.object = o.index;
    }
    for (const Instance& i : r.instances) {
      datapack::RoomInstance ri;
      ri.x = i.x;
      ri.y = i.y;
      for (const Object& o : m.objects)
        if (o.name == i.object) ri.object = o.index;
      ri.id = i.id;
      ri.angle = float(i.angle);
      ri.xscale = float(i.xscale);
      ri.yscale = float(i.yscale);
      ri.colour = i.colour;
      // Advances across rooms without being reset, in the order of rooms and then instances that
      // CodeTable follows.
      if (!i.code.empty()) ri.creationCode = instanceCodeId++;
      d.instances.push_back(ri);
    }
    // Gives -1 for a name that no background has. An empty name ends there too, since empty slots
    // are passed over.
    const auto tilesetIndex = [&](const std::string& name) {
      for (const Background& b : m.backgrounds)
        if (!b.name.empty() && b.name == name) return b.index;
      return -1;
    };
    const int32_t roomTileset = tilesetIndex(r.tileset);
    for (const RoomTile& t : r.tiles) {
      datapack::RoomTile dt;
      dt.x = t.x, dt.y = t.y;
      // A tile's own tileset wins over the room's, which is looked up once before the loop.
      dt.background = t.tileset.empty() ? roomTileset : tilesetIndex(t.tileset);
      dt.left = t.left, dt.top = t.top;
      dt.width = dt.height = kCellSize;
      dt.depth = 1000000;  // under everything placed in the room
      dt.id = nextTileId++;
      d.tiles.push_back(dt);
    }
    rooms.push_back(std::move(d));
  }
  datapack::WriteRooms(out, rooms, m.header.format);
  WriteShaderChunk(out, m);

  // The font sheets share the texture pages with the art, so they must be added before the page
  // entries are written: a sheet added later would have no entry among the labels. The sprite,
  // background and font chunks need those labels, which is why they are written only now.
  FontTable fonts;
  fonts.AddSheets(m, pages);
  const std::vector<datapack::Label> entries = pages.WritePageEntries(out);
  WriteSpriteChunk(spriteChunk, m, art, entries);
  WriteBackgroundChunk(backgroundChunk, m, art, entries);
  fonts.WriteChunk(out, m, entries);
  pages.WriteTextures(out);
  return out.Build();
}

namespace {

const char kBanner[] = "// Generated by tools/gamedata from game/data/*.yaml: edit the manifest, not this file.\n";

// Resources of different kinds share the one namespace res, so a name must be unique across kinds
// and a valid C++ identifier. Empty slots get no constant, which leaves gaps in the numbers.
std::string IndexHeader(const Manifest& m) {
  std::ostringstream s;
  s << kBanner << "// Every resource index of the game: the only place game code takes an index from.\n"
    << "#pragma once\n\nnamespace res {\n\n";
  int objects = 0;
  for (const Object& o : m.objects)
    if (!o.name.empty()) s << "inline constexpr int " << o.name << " = " << o.index << ";\n", ++objects;
  s << "\n";
  for (const Script& x : m.scripts)
    if (!x.name.empty()) s << "inline constexpr int " << x.name << " = " << x.index << ";\n";
  s << "\n";
  for (const Room& r : m.rooms) s << "inline constexpr int " << r.name << " = " << r.index << ";\n";
  s << "\n" << MediaIndexDeclarations(m);
  for (const Sprite& x : m.sprites)
    if (!x.name.empty()) s << "inline constexpr int " << x.name << " = " << x.index << ";\n";
  s << "\n";
  for (const Background& x : m.backgrounds)
    if (!x.name.empty()) s << "inline constexpr int " << x.name << " = " << x.index << ";\n";
  // The slot counts are table sizes with the empty slots included, so they bound an index rather
  // than count resources: a table of 5 slots with 2 empty gives 5.
  s << "\ninline constexpr int kObjectSlots = " << m.objects.size() << ";\n"
    << "inline constexpr int kSpriteSlots = " << m.sprites.size() << ";\n"
    << "inline constexpr int kBackgroundSlots = " << m.backgrounds.size() << ";\n"
    << "inline constexpr int kScriptSlots = " << m.scripts.size() << ";\n"
    << "inline constexpr int kRoomCount = " << m.rooms.size() << ";\n\n";
  // The plain fill of each sprite and background (the colour at its bottom-right corner), as the
  // runtime holds colours: blue-green-red.
  s << "namespace fill {\n\n";
  // The nested namespace lets a fill colour carry the same name as the index it belongs to. Glow
  // sprites have no single plain colour and are left out. The stream is set back to decimal after
  // each value because std::hex stays in force until changed.
  for (const Sprite& x : m.sprites)
    if (!x.name.empty() && x.shape != SpriteShape::Glow)
      s << "inline constexpr unsigned " << x.name << " = 0x" << std::hex << FillEngineColour(x.name) << std::dec << ";\n";
  for (const Background& x : m.backgrounds)
    if (!x.name.empty())
      s << "inline constexpr unsigned " << x.name << " = 0x" << std::hex << FillEngineColour(x.name) << std::dec << ";\n";
  s << "\n}  // namespace fill\n\n}  // namespace res\n";
  return s.str();
}

// A variable's slot is its position in the manifest's list, and CodeTableSource lists the
// references in that same order. A variable named default in slot 3 becomes default_ = 3 here,
// while its reference keeps the real name as text.
std::string VarsHeader(const Manifest& m) {
  std::ostringstream s;
  s << kBanner << "// The game's own variables: slot numbers in the order the runner gives them ids\n"
    << "// (100000 + slot) and the references it resolves at load.\n"
    << "#pragma once\n\n#include \"engine/core/game_code.h\"\n\nnamespace var {\n\n";
  for (size_t i = 0; i < m.variables.size(); ++i)
    s << "inline constexpr int " << VariableIdentifier(m.variables[i]) << " = " << i << ";\n";
  s << "inline constexpr int kCount = " << m.variables.size() << ";\n\n}  // namespace var\n\n"
    << "// The references by slot, null-terminated.\nextern VariableReference* const GameVariableReferences[];\n";
  return s.str();
}

// Scripts and events have different signatures, and the script flag of the row chooses between
// them here just as it chooses the column in CodeTableSource.
std::string HandlersHeader(const std::vector<CodeEntry>& table) {
  std::ostringstream s;
  s << kBanner << "// Every handler of the game, declared once; the code table uses each, so a missing one fails\n"
    << "// the link.\n#pragma once\n\n#include \"engine/core/game_code.h\"\n\n";
  for (const CodeEntry& e : table) {
    if (e.script)
      s << "Value& " << e.handler << "(CInstance* self, CInstance* other, Value& result, int argc, Value** args);\n";
    else
      s << "void " << e.handler << "(CInstance* self, CInstance* other);\n";
  }
  s << "\n// The trace name of each handler, as its code table entry carries it.\n";
  for (const CodeEntry& e : table) s << "inline constexpr char kTrace_" << e.handler << "[] = \"" << e.traceName << "\";\n";
  return s.str();
}

std::string CodeTableSource(const Manifest& m, const std::vector<CodeEntry>& table) {
  std::ostringstream s;
  s << kBanner << "#include \"game/foundation/game_support.h\"\n#include \"game_handlers.h\"\n#include \"game_vars.h\"\n\n";
  // The g_var_ prefix already keeps a reserved word from standing alone as an identifier, so the
  // names need no VariableIdentifier here.
  for (const std::string& v : m.variables) s << "static VariableReference g_var_" << v << "{\"" << v << "\", 0};\n";
  s << "VariableReference* const GameVariableReferences[] = {";
  for (const std::string& v : m.variables) s << "&g_var_" << v << ", ";
  s << "nullptr};\n\n";
  s << "static CompiledCodeEntry g_codeTable[] = {\n";
  for (const CodeEntry& e : table) {
    if (e.script)
      s << "    {\"" << e.traceName << "\", nullptr, " << e.handler << "},\n";
    else
      s << "    {\"" << e.traceName << "\", " << e.handler << ", nullptr},\n";
  }
  // C++ allows no array of size zero, so an empty table gets one row of nulls. The count written
  // below is still 0, as it comes from the table and not from the array.
  if (table.empty()) s << "    {nullptr, nullptr, nullptr},\n";
  s << "};\n\n"
    << "extern \"C\" const uint8_t holdout_game_image[];\n"
    << "extern \"C\" const uint8_t holdout_game_image_end[];\n\n"
    << "// The embedded game: its image, variable counts, references and code table.\n"
    << "void Game_GetCodeDescriptor(GameCodeDescriptor* d) {\n"
    << "  *d = GameCodeDescriptor{};\n"
    << "  d->dataImage = holdout_game_image;\n"
    << "  d->dataImageSize = uint32_t(holdout_game_image_end - holdout_game_image);\n"
    << "  d->globalVariableCount = var::kCount;\n"
    << "  d->instanceVariableCount = var::kCount;\n"
    << "  d->compiledCodeCount = " << table.size() << ";\n"
    << "  // The game's own names first, in slot order, then the built-ins the code refers to.\n"
    << "  d->variableReferences = GameReferences_Variables(GameVariableReferences);\n"
    << "  d->functionReferences = GameReferences_Functions();\n"
    << "  d->codeTable = g_codeTable;\n"
    << "}\n";
  return s.str();
}

// The generated tables end in a null name, which stops the loops and also keeps a table valid when
// a kind has no resources. Each row pairs the name as text with the res constant, so the check
// fails if the header and the loaded image were made from different manifests.
std::string IndexCheckSource(const Manifest& m) {
  std::ostringstream s;
  s << kBanner << "#include <string>\n\n#include \"engine/world/object.h\"\n#include \"engine/world/room.h\"\n"
    << "#include \"engine/world/script.h\"\n" << MediaCheckIncludes() << "#include \"engine/resources/background.h\"\n"
    << "#include \"engine/resources/sprite.h\"\n#include \"game_index.h\"\n\n"
    << "namespace {\n\nstruct Expected {\n  const char* name;\n  int index;\n};\n\n"
    << "bool Same(const char* loaded, const char* expected) { return loaded && std::string(loaded) == expected; }\n\n"
    << MediaCheckTables(m);
  s << "const Expected kObjects[] = {\n";
  for (const Object& o : m.objects)
    if (!o.name.empty()) s << "    {\"" << o.name << "\", res::" << o.name << "},\n";
  s << "    {nullptr, 0}};\nconst Expected kScripts[] = {\n";
  for (const Script& x : m.scripts)
    if (!x.name.empty()) s << "    {\"" << x.name << "\", res::" << x.name << "},\n";
  s << "    {nullptr, 0}};\nconst Expected kRooms[] = {\n";
  for (const Room& r : m.rooms) s << "    {\"" << r.name << "\", res::" << r.name << "},\n";
  s << "    {nullptr, 0}};\nconst Expected kSprites[] = {\n";
  for (const Sprite& x : m.sprites)
    if (!x.name.empty()) s << "    {\"" << x.name << "\", res::" << x.name << "},\n";
  s << "    {nullptr, 0}};\nconst Expected kBackgrounds[] = {\n";
  for (const Background& x : m.backgrounds)
    if (!x.name.empty()) s << "    {\"" << x.name << "\", res::" << x.name << "},\n";
  s << "    {nullptr, 0}};\n\n}  // namespace\n\n"
    << "// Verifies that the loaded game data holds every resource at the index the code was built with;\n"
    << "// on a mismatch names the first resource that differs.\n"
    << "bool Game_CheckIndices(std::string* why) {\n"
    << "  for (const Expected* e = kObjects; e->name; ++e)\n"
    << "    if (!Same(Object_GetName(e->index), e->name)) return *why = std::string(\"object \") + e->name + \" is not at \" + std::to_string(e->index), false;\n"
    << "  for (const Expected* e = kScripts; e->name; ++e) {\n"
    << "    const CScript* script = Script_Data(e->index);\n"
    << "    if (!script || !Same(script->name, e->name)) return *why = std::string(\"script \") + e->name + \" is not at \" + std::to_string(e->index), false;\n"
    << "  }\n"
    << "  for (const Expected* e = kRooms; e->name; ++e)\n"
    << "    if (!Same(Room_GetName(e->index), e->name)) return *why = std::string(\"room \") + e->name + \" is not at \" + std::to_string(e->index), false;\n"
    << "  for (const Expected* e = kSprites; e->name; ++e)\n"
    << "    if (!Sprite_Exists(e->index) || !Same(Sprite_Name(e->index), e->name)) return *why = std::string(\"sprite \") + e->name + \" is not at \" + std::to_string(e->index), false;\n"
    << "  for (const Expected* e = kBackgrounds; e->name; ++e)\n"
    << "    if (!Background_Exists(e->index) || !Same(Background_Name(e->index), e->name)) return *why = std::string(\"background \") + e->name + \" is not at \" + std::to_string(e->index), false;\n"
    << MediaCheckStatements() << "  return true;\n}\n";
  return s.str();
}

}  // namespace

// Returns the texts by file name and writes nothing itself. The handler declarations and the code
// table are made from one table, so they cannot disagree on names or signatures. A ManifestError,
// for instance from a window icon that does not render, passes through to the caller and no texts
// are returned.
std::map<std::string, std::string> GenerateSources(const Manifest& m) {
  const std::vector<CodeEntry> table = CodeTable(m);
  return {{"game_index.h", IndexHeader(m)},
          {"game_vars.h", VarsHeader(m)},
          {"game_handlers.h", HandlersHeader(table)},
          {"game_code_table.cpp", CodeTableSource(m, table)},
          {"room_code.cpp", RoomCodeSource(m)},
          {"index_check.cpp", IndexCheckSource(m)},
          {"art_probes.h", ArtProbesHeader(m)},
          {"window_icon.cpp", WindowIconSource(m)}};
}

namespace {

// "0-28, 30, 41-43" for the slots of a table whose name is empty.
template <typename T>
std::string EmptyRanges(const std::vector<T>& table) {
  std::string text;
  for (size_t i = 0; i < table.size();) {
    if (!table[i].name.empty()) {
      ++i;
      continue;
    }
    // Stretches the run while the next slot is empty too; the bound is tested first so that a run
    // reaching the end of the table stops there. With slots 0, 1, 2 and 4 of 6 empty, the first
    // run ends at 2 and the second at 4, giving "0-2, 4".
    size_t end = i;
    while (end + 1 < table.size() && table[end + 1].name.empty()) ++end;
    if (!text.empty()) text += ", ";
    text += std::to_string(i) + (end > i ? "-" + std::to_string(end) : "");
    i = end + 1;
  }
  return text;
}

}  // namespace

std::string VariableIdentifier(const std::string& name) {
  // The reserved words of C++20 (alternative operator tokens included).
  static const std::set<std::string> kKeywords = {
      "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch", "char",
      "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr", "constinit",
      "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete", "do", "double",
      "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
      "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or",
      "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "requires", "return", "short", "signed",
      "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
      "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
      "volatile", "wchar_t", "while", "xor", "xor_eq"};
  // Only a whole name that is a reserved word is changed: new becomes new_, while newGame stays as
  // it is. Generated and handwritten code must both use the changed form.
  return kKeywords.count(name) ? name + "_" : name;
}

// A kind without empty slots gets no line, so a manifest without gaps gives an empty text.
std::string EmptySlots(const Manifest& m) {
  std::string text;
  auto line = [&](const char* kind, const std::string& ranges) {
    if (!ranges.empty()) text += std::string("empty ") + kind + " slots: " + ranges + "\n";
  };
  line("object", EmptyRanges(m.objects));
  line("script", EmptyRanges(m.scripts));
  line("sprite", EmptyRanges(m.sprites));
  line("background", EmptyRanges(m.backgrounds));
  line("sound", EmptyRanges(m.sounds));
  line("font", EmptyRanges(m.fonts));
  line("path", EmptyRanges(m.paths));
  return text;
}

// Leaves a file with the same content untouched, so its modification time stays and a build that
// goes by times does not recompile what includes it. True means the file now holds the content,
// whether or not it was written; false means it could not be opened or written.
bool WriteIfChanged(const std::string& path, const std::string& content) {
  {
    // Read in binary so that the comparison is byte for byte, which the data image needs as well
    // as the sources. The block around it closes this stream before the same path is opened again
    // and truncated. A file that cannot be opened counts as changed.
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream old;
      old << in.rdbuf();
      if (old.str() == content) return true;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Flushing before the test brings out errors that would otherwise stay hidden in the buffer,
  // such as a full disk. If the open failed, the stream is already in a failed state and the
  // result is false as well.
  return bool(out.flush());
}

}  // namespace gamedata
