// libFuzzer target: any bytes as a game data file through the pre-scan and the full chunk walk
// (header, options, sprites, backgrounds, paths, VARI, FUNC, CODE, TPAG, TXTR, SCPT, OBJT, ROOM,
// SHDR, TMLN),
// and as a debug-information file. Nothing may crash or read outside the data. With
// FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus of game data files made with datapack and ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/constants.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/physics_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/variable_names.h"
#include "engine/render/shaders.h"
#include "engine/resources/background.h"
#include "engine/resources/path.h"
#include "engine/resources/sprite.h"
#include "engine/world/command_line.h"
#include "engine/world/game_data.h"
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/script.h"
#include "engine/world/timeline.h"
#include "tests/fuzz/fuzz_setup.h"
#include "tests/resources/skeleton_files.h"
#include "tests/resources/vector_blocks.h"
#include "tools/datapack/datapack.h"

namespace {

// The variable-name registry as the runner uses it; functions resolve by their first letter so
// that the FUNC patching runs without a filled built-in table.
CodeNameLookups ResolvingLookups() {
  CodeNameLookups l = GameData_CodeNameLookups();
  l.functionFind = [](const char* name, int32_t* id) {
    *id = int32_t(name[0]);
    return name[0] != 0;
  };
  return l;
}

std::vector<uint8_t> Instructions(int n) {
  std::vector<uint8_t> code(size_t(n) * 8, 0);
  for (size_t i = 0; i < code.size(); i += 8) code[i + 7] = 0xA0;
  return code;
}

// Objects with events, a parent chain and a physics shape.
std::vector<datapack::Object> SeedObjects() {
  datapack::Object parent;
  parent.name = "o_parent";
  parent.spriteWord = 0;
  parent.events[0] = {{0, 0}};
  parent.events[3] = {{0, 0, 2}, {1, 0, 0}};
  datapack::Object child;
  child.name = "o_child";
  child.parent = 0;
  child.depth = -10;
  child.persistent = true;
  child.usesPhysics = true;
  child.shapePoints = {{0, 0}, {16, 0}, {16, 16}};
  child.events[7] = {{4, 0}};
  datapack::Object absent;
  absent.present = false;
  return {parent, child, absent};
}

// A room with instances, tiles, backgrounds, views and (for room version 2) layers.
std::vector<datapack::Room> SeedRooms() {
  datapack::Room room;
  room.name = "r_first";
  room.caption = "first";
  room.creationCode = 0;
  room.physics = true;
  room.backgrounds[0].visible = true;
  room.backgrounds[0].index = 0;
  room.views[0].visible = true;
  room.views[0].object = 1;
  datapack::RoomInstance a;
  a.object = 0;
  a.creationCode = 0;
  datapack::RoomInstance b;
  b.object = 1;
  b.id = 100002;
  room.instances = {a, b};
  datapack::RoomTile tile;
  room.tiles = {tile};
  datapack::Room layered = room;
  layered.name = "r_layers";
  layered.version = 2;
  datapack::RoomLayer instances;
  instances.id = 1;
  instances.instances = {100001, 100002};
  datapack::RoomLayer background;
  background.id = 2;
  background.kind = 1;
  background.depthIndex = 100;
  background.background.visible = true;
  datapack::RoomLayer tiles;
  tiles.id = 3;
  tiles.kind = 3;
  tiles.tiles = {tile};
  layered.layers = {instances, background, tiles};
  datapack::Room absent;
  absent.present = false;
  return {room, absent, layered};
}

// Shaders of every entry form: extended at versions 0 to 2, plain, and an empty slot.
std::vector<datapack::Shader> SeedShaders(int version) {
  datapack::Shader shader;
  shader.name = "sh_pass";
  shader.version = uint32_t(version % 3);
  shader.sources[0] = "void main() {}";
  shader.sources[1] = "void main() {}";
  datapack::Shader plain;
  plain.name = "sh_plain";
  plain.extended = false;
  plain.attributes = {"in_Position"};
  datapack::Shader absent;
  absent.present = false;
  return {shader, absent, plain};
}

// Timelines with several moments, an empty slot and a moment with no actions.
std::vector<datapack::TimeLine> SeedTimeLines() {
  datapack::TimeLine walk;
  walk.name = "tl_walk";
  walk.moments = {{0, 0}, {5, 1}, {30, 0, 2}};
  datapack::TimeLine empty;
  empty.present = false;
  datapack::TimeLine quiet;
  quiet.name = "tl_quiet";
  quiet.moments = {{-4, 0, 0}};
  return {walk, empty, quiet};
}

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (int version : {5, 7, 11, 14, 15}) {
    datapack::GameDataWriter out;
    datapack::Header h;
    h.formatVersion = uint8_t(version);
    h.displayName = "seed";
    h.infoFlags = 0x0802;
    h.roomOrder = {0, 1};
    datapack::WriteHeader(out, h);
    datapack::Options o;
    o.newLayout = version >= 11;
    o.constants = {{"VersionMajor", "1"}, {"A", "2"}};
    datapack::WriteOptions(out, o);
    const bool newForm = version >= 15;
    const std::vector<datapack::Label> code = datapack::WriteCode(out, {{"a", Instructions(4), 1, 0}}, newForm);
    datapack::Variables vari;
    vari.newForm = newForm;
    vari.globals = 1;
    datapack::NameUse v;
    v.name = "v";
    v.occurrences = {code[0], datapack::Label{code[0].chunk, code[0].position + 8}};
    vari.names = {v};
    datapack::WriteVariables(out, vari);
    datapack::Functions func;
    func.newForm = newForm;
    datapack::NameUse f;
    f.name = "f";
    f.occurrences = {datapack::Label{code[0].chunk, code[0].position + 16}};
    func.names = {f};
    func.localTables = {{"a", {"i"}}};
    datapack::WriteFunctions(out, func);
    datapack::ChunkWriter& sprt = out.AddChunk("SPRT");
    datapack::ChunkWriter& bgnd = out.AddChunk("BGND");
    datapack::Path emptyPath;
    emptyPath.present = false;
    datapack::Path path;
    path.name = "path";
    path.points = {{0, 0, 100}, {64, 0, 100}, {64, 64, 50}};
    datapack::WritePaths(out, {path, emptyPath});
    std::vector<datapack::TexturePage> pages(2);
    pages[1].page = 1;
    const std::vector<datapack::Label> entries = datapack::WriteTexturePages(out, pages);
    datapack::Sprite sprite;
    sprite.name = "sprite";
    sprite.width = 9;
    sprite.height = 2;
    sprite.frames = {entries[0], datapack::Label{}, entries[1]};
    sprite.masks = {std::vector<uint8_t>(18, 1)};
    datapack::Sprite skeleton;
    skeleton.name = "skeleton";
    skeleton.kind = 2;
    skeleton.skeletonJson = skeleton_files::kJson;
    skeleton.atlasText = skeleton_files::kAtlas;
    skeleton.pageImage = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};  // a PNG that ends at its signature
    skeleton.pageWidth = skeleton.pageHeight = 2;
    datapack::Sprite brokenSkeleton;
    brokenSkeleton.name = "broken";
    brokenSkeleton.kind = 2;
    brokenSkeleton.skeletonJson = "{}";
    brokenSkeleton.atlasText = "a";
    datapack::Sprite emptySprite;
    emptySprite.present = false;
    datapack::Sprite vectorSprite;
    vectorSprite.name = "vector";
    vectorSprite.kind = 1;
    vectorSprite.precise = true;
    vectorSprite.vectorData = datapack::vector::Write(vector_blocks::ClippedSquares());
    datapack::WriteSprites(sprt, {sprite, emptySprite, skeleton, vectorSprite, brokenSkeleton});
    datapack::Background background;
    background.name = "background";
    background.page = entries[1];
    datapack::Background emptyBackground;
    emptyBackground.present = false;
    datapack::WriteBackgrounds(bgnd, {background, emptyBackground});
    datapack::WriteTextures(out, {{1, {1, 2, 3}}});
    datapack::WriteScripts(out, {{true, "scr_a", 0, ""}, {false, "", 0, ""}, {true, "scr_b", 0, ""}});
    datapack::WriteObjects(out, SeedObjects(), version);
    datapack::WriteRooms(out, SeedRooms(), version);
    datapack::WriteShaders(out, SeedShaders(version));
    datapack::WriteTimeLines(out, SeedTimeLines());
    datapack::WriteRaw(out, "ZZZZ", {1});
    seeds.push_back(out.Build());
  }
  // Without code, scripts carry their source text.
  {
    datapack::GameDataWriter out;
    datapack::Header h;
    h.roomOrder = {0};
    datapack::WriteHeader(out, h);
    datapack::WriteScripts(out, {{true, "scr_text", 0, "return 1;"}, {false, "", 0, ""}});
    datapack::WriteObjects(out, SeedObjects());
    datapack::WriteRooms(out, SeedRooms());
    seeds.push_back(out.Build());
  }
  datapack::DebugInfo debug;
  debug.dbgi = {1, 2};
  debug.inst = {3};
  seeds.push_back(datapack::BuildDebugInfo(debug));
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Setup("seed", Seeds);
  GameData_SetCodeNameLookups(ResolvingLookups());
  Resources_RegisterServices();
  // Rooms with the physics flag make their worlds from the file's scale and gravity.
  Physics_RegisterServices();
  Object_Register();
  Script_Register();
  Room_Register();
  Shader_RegisterChunkReader();
  TimeLine_Register();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Settings_Reset();
  Header_Reset();
  Options_Reset();
  GameData_Reset();
  Code_Variable_Reset();
  std::vector<uint8_t> image(data, data + size);
  GameData().loaded = true;
  // The full walk runs even where the pre-scan refused, so every reader sees damaged chunks.
  PreScanChunks(image.data(), image.size());
  ProcessChunks(image.data(), image.size());
  LoadDebugInfo(data, size);
  // The tables point into the image: empty them before it goes.
  Sprite_Free();
  Background_Free();
  Path_Free();
  Room_Init();
  Object_Init();
  Script_Init();
  Shader_Reset();
  TimeLine_Init();
  GameData_Reset();
  // The header registered every built-in again and the options their constants: without this
  // the tables grow with every input, and each run gets slower.
  Function_Free();
  Constant_Free();
  return 0;
}
