// Writes game data files: the FORM container and its chunks, field by field in little-endian
// order. Texts and cross-references are written as labels and fixed up once the layout is
// known, so a chunk can point at texts, at its own records or into another chunk.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace datapack {

// A position inside one chunk's body; resolved to an offset from the image's first byte.
struct Label {
  int chunk = -1;
  uint32_t position = 0;
};

class GameDataWriter;

// One chunk's body under construction.
class ChunkWriter {
 public:
  ChunkWriter(GameDataWriter* owner, int index, std::string tag) : owner_(owner), index_(index), tag_(std::move(tag)) {}

  const std::string& Tag() const { return tag_; }
  uint32_t Size() const { return static_cast<uint32_t>(body_.size()); }
  // The current end of the body, as a label.
  Label Here() const { return Label{index_, Size()}; }

  ChunkWriter& U8(uint8_t v);
  ChunkWriter& U16(uint16_t v);
  ChunkWriter& U32(uint32_t v);
  ChunkWriter& S32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  // Two 32-bit words, low word first.
  ChunkWriter& U64(uint64_t v) { return U32(uint32_t(v)).U32(uint32_t(v >> 32)); }
  ChunkWriter& Bytes(const void* data, size_t size);
  ChunkWriter& Zeros(size_t n);
  // Pads with zeros up to a body position.
  ChunkWriter& PadTo(uint32_t position);
  // The 32-bit offset of a pooled zero-terminated text (the same text is stored once).
  ChunkWriter& Text(const std::string& text);
  // 0: no text / no offset.
  ChunkWriter& None() { return U32(0); }
  // The 32-bit offset of a labelled position.
  ChunkWriter& Offset(Label target);
  // The 32-bit offset of a labelled position, written over the word at a body position.
  void SetOffset(uint32_t position, Label target);
  // A 32-bit word at a body position, rewritten in place.
  void PatchU32(uint32_t position, uint32_t value);
  // Cuts the body back to a size.
  void Truncate(uint32_t size);

 private:
  friend class GameDataWriter;
  GameDataWriter* owner_;
  int index_;
  std::string tag_;
  std::vector<uint8_t> body_;
};

class GameDataWriter {
 public:
  GameDataWriter();
  GameDataWriter(const GameDataWriter&) = delete;
  GameDataWriter& operator=(const GameDataWriter&) = delete;

  // Appends a chunk; chunks are written in the order they were added.
  ChunkWriter& AddChunk(const std::string& tag);
  ChunkWriter& Chunk(int index) { return *chunks_[size_t(index)]; }
  int ChunkCount() const { return static_cast<int>(chunks_.size()); }

  // Links a chain of occurrences (instructions whose operand word lies 4 bytes on): each operand's
  // low bits become the distance to the next occurrence, keeping the bits above them.
  void LinkOccurrences(const std::vector<Label>& occurrences, int linkBits);

  // Lays the chunks out, resolves every label and returns the container. The texts go into a
  // trailing STRG chunk (a count, the offsets of the texts, then each text after its length), when
  // any were used.
  std::vector<uint8_t> Build();
  // The index of a text in the trailing STRG chunk (pooled once).
  uint32_t StringIndex(const std::string& text) { return PoolText(text); }

 private:
  friend class ChunkWriter;
  struct Fixup {
    Label at;
    enum Kind { Text, Offset, Link } kind;
    uint32_t text = 0;  // pool index
    Label target;
    int bits = 0;
  };
  uint32_t PoolText(const std::string& text);

  std::vector<std::unique_ptr<ChunkWriter>> chunks_;
  std::vector<std::string> texts_;
  std::vector<Fixup> fixups_;
};

// Writes bytes to a file; false when it cannot be written.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// ---------------------------------------------------------------------------------------------
// Chunks with readers in the runner.

// GEN8: the header. Fields a format version does not have are still written at their places.
struct Header {
  uint8_t debugByte = 0;
  uint8_t formatVersion = 15;
  std::string configName = "Default";
  int32_t lastInstanceId = 100000;
  int32_t lastTileId = 10000000;
  int32_t gameId = 0;
  std::array<uint8_t, 16> guid{};
  std::string gameName = "game";
  int32_t windowWidth = 640;
  int32_t windowHeight = 480;
  uint32_t infoFlags = 0x0002;
  std::string displayName;  // written when not empty
  uint64_t value68 = 0;
  uint64_t featureSet = 0;
  int32_t steamAppId = 0;
  int32_t value7C = 0;
  std::vector<int32_t> roomOrder;
};
void WriteHeader(GameDataWriter& out, const Header& header, const char* tag = "GEN8");

// OPTN in either layout. Option n is bit n of the newer layout's flags.
struct Options {
  bool newLayout = true;
  uint32_t layoutVersion = 2;
  uint64_t flags = 0;
  int32_t scale = 100;
  uint32_t windowColour = 0xFFFFFF;
  int32_t colourDepthChoice = 0;
  int32_t resolutionChoice = 0;
  int32_t frequencyChoice = 0;
  int32_t number24 = 0;
  int32_t number28 = 0;
  uint32_t textOffset = 0;
  int32_t zeroOrOne = 255;
  std::vector<std::pair<std::string, std::string>> constants;
};
void WriteOptions(GameDataWriter& out, const Options& options);

// A named thing with its occurrences in the bytecode (VARI and FUNC records).
struct NameUse {
  std::string name;
  int32_t instanceKind = -1;  // newer VARI form
  int32_t variableId = 0;     // newer VARI form
  std::vector<Label> occurrences;
};
// VARI: the older form (version below 15) when newForm is false.
struct Variables {
  bool newForm = true;
  int32_t globals = 0;
  int32_t instances = 0;
  int32_t locals = 0;
  std::vector<NameUse> names;
};
void WriteVariables(GameDataWriter& out, const Variables& variables);

struct LocalTable {
  std::string codeName;
  std::vector<std::string> locals;
};
struct Functions {
  bool newForm = true;
  std::vector<NameUse> names;
  std::vector<LocalTable> localTables;  // newer form only
};
void WriteFunctions(GameDataWriter& out, const Functions& functions);

// CODE: entries with their bytecode. In the newer form the bytecode follows the entry table and
// each entry points at it; in the older form it follows each entry's two words.
struct CodeEntry {
  std::string name;
  std::vector<uint8_t> bytecode;
  uint16_t locals = 0;
  uint16_t arguments = 0;
};
// Writes the chunk and returns the label of each entry's bytecode (for occurrence chains).
std::vector<Label> WriteCode(GameDataWriter& out, const std::vector<CodeEntry>& entries, bool newForm);

// TPAG: 22-byte entries of signed 16-bit fields; the page index is the last field.
struct TexturePage {
  std::array<int16_t, 10> fields{};
  int16_t page = 0;
};
// Returns the label of each entry.
std::vector<Label> WriteTexturePages(GameDataWriter& out, const std::vector<TexturePage>& pages);

// TXTR: texture pages from encoded image bytes.
struct Texture {
  uint32_t flags = 0;
  std::vector<uint8_t> image;
};
void WriteTextures(GameDataWriter& out, const std::vector<Texture>& textures);

// OBJT: objects by index; an absent one leaves its slot empty. Each event gets one 56-byte
// action record whose ninth word is the handler's code id. The physics fields are written from
// format version 6, friction, awake and kinematic from version 9 (the header's version byte).
struct ObjectEvent {
  int32_t sub = 0;
  int32_t codeId = 0;
  int32_t actions = 1;  // action records written (each with the code id); 0 makes an empty handler
};
struct Object {
  bool present = true;
  std::string name;
  uint32_t spriteWord = 0xFFFFFFFFu;  // written as given (the reader drops the high bit of plain indices)
  bool visible = true;
  bool solid = false;
  int32_t depth = 0;
  bool persistent = false;
  int32_t parent = -100;
  int32_t mask = -1;
  bool usesPhysics = false;
  bool sensor = false;
  int32_t shapeKind = 0;
  float density = 0.5f;
  float restitution = 0.1f;
  int32_t collisionGroup = 0;
  float linearDamping = 0.1f;
  float angularDamping = 0.1f;
  std::vector<std::array<float, 2>> shapePoints;
  float friction = 0.2f;
  bool awake = true;
  bool kinematic = false;
  std::array<std::vector<ObjectEvent>, 12> events;
};
void WriteObjects(GameDataWriter& out, const std::vector<Object>& objects, int formatVersion = 15);

// SCPT: scripts by index; an absent one leaves its slot empty. The second word is the code id,
// or the offset of the source text when one is given (games without code).
struct Script {
  bool present = true;
  std::string name;
  int32_t codeId = 0;
  std::string sourceText;
};
void WriteScripts(GameDataWriter& out, const std::vector<Script>& scripts);

// TMLN: timelines by index; an absent one leaves its slot empty. Each moment is {time, offset of
// its event record}; the record lists its action records, whose ninth word is the code id.
struct TimeLineMoment {
  int32_t time = 0;
  int32_t codeId = 0;
  int32_t actions = 1;  // action records written (each with the code id)
};
struct TimeLine {
  bool present = true;
  std::string name;
  std::vector<TimeLineMoment> moments;
};
void WriteTimeLines(GameDataWriter& out, const std::vector<TimeLine>& timelines);

// ROOM: rooms by index; an absent one leaves its slot empty. The physics fields are written from
// header format version 6, the layer list from room format version 2.
struct RoomBackground {
  bool visible = false;
  bool foreground = false;
  int32_t index = -1;
  int32_t x = 0, y = 0;
  bool tileHorizontally = true, tileVertically = true;
  int32_t hspeed = 0, vspeed = 0;
  bool stretch = false;
};
struct RoomView {
  bool visible = false;
  int32_t xview = 0, yview = 0, wview = 640, hview = 480;
  int32_t xport = 0, yport = 0, wport = 640, hport = 480;
  int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1;
  int32_t object = -1;
};
struct RoomInstance {
  int32_t x = 0, y = 0;
  int32_t object = 0;
  int32_t id = 100001;
  int32_t creationCode = -1;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFFu;
  float angle = 0;
};
struct RoomTile {
  int32_t x = 0, y = 0;
  int32_t background = 0;
  int32_t left = 0, top = 0, width = 16, height = 16;
  int32_t depth = 0;
  int32_t id = 10000001;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFFu;
};
// Kinds: 1 background, 2 instances, 3 tiles.
struct RoomLayer {
  int32_t id = 0;
  int32_t kind = 2;
  int32_t depthIndex = 0;
  RoomBackground background;
  uint32_t colour = 0xFFFFFFFFu;
  std::vector<int32_t> instances;
  std::vector<RoomTile> tiles;
};
struct Room {
  bool present = true;
  std::string name;
  std::string caption;  // written when not empty
  int32_t width = 640, height = 480;
  int32_t speed = 30;
  bool persistent = false;
  uint32_t colour = 0xC0C0C0;
  bool showColour = true;
  int32_t creationCode = -1;
  uint16_t flags = 0;
  int16_t version = 0;
  std::vector<RoomBackground> backgrounds = std::vector<RoomBackground>(8);
  std::vector<RoomView> views = std::vector<RoomView>(8);
  std::vector<RoomInstance> instances;
  std::vector<RoomTile> tiles;
  bool physics = false;
  float gravityX = 0, gravityY = 10, pixelsToMetres = 0.1f;
  std::vector<RoomLayer> layers;
};
void WriteRooms(GameDataWriter& out, const std::vector<Room>& rooms, int formatVersion = 15);

// SOND: sounds by index; an absent one leaves its slot empty. Flags 0 (or 101) uncompressed, 1 to
// 100 streamed from the file beside the game, 102 Ogg streamed from memory, 103 Ogg decoded on load.
struct Sound {
  bool present = true;
  std::string name;
  int32_t flags = 0;
  std::string extension = ".wav";
  std::string fileName;  // empty: no file name
  uint32_t effects = 0;
  float volume = 1;
  float pan = 0;
  int32_t group = 0;
  int32_t audioIndex = 0;
};
void WriteSounds(GameDataWriter& out, const std::vector<Sound>& sounds);

// SOND as a game without the audio engine reads it: the same entry with a kind in place of the
// flags, the pan, and the preload flag in place of the group.
struct LegacySound {
  bool present = true;
  std::string name;
  int32_t kind = 0;  // 0 normal, 1 background music, 2 three-dimensional, 3 multimedia
  std::string extension = ".wav";
  std::string fileName;  // empty: no file name
  uint32_t effects = 0;
  float volume = 1;
  float pan = 0;
  bool preload = true;
  int32_t audioIndex = 0;
};
void WriteLegacySounds(GameDataWriter& out, const std::vector<LegacySound>& sounds);

// AUDO: the audio files (WAV or Ogg images) by index; an absent one gets the offset 0.
struct AudioFile {
  bool present = true;
  std::vector<uint8_t> bytes;
};
void WriteAudio(GameDataWriter& out, const std::vector<AudioFile>& files);
// AGRP: the audio groups' names.
void WriteAudioGroups(GameDataWriter& out, const std::vector<std::string>& names);
// "audiogroup%d.dat": a container whose one chunk is the group's AUDO (offsets from the file's start).
std::vector<uint8_t> BuildAudioGroupFile(const std::vector<AudioFile>& files);

// SPRT: sprites by index; an absent one leaves its slot empty. A bitmap sprite's frames point at
// page entries (a label from WriteTexturePages; an unset label writes 0) and its masks are given
// one byte a pixel (non-zero = solid) and stored packed, eight pixels a byte. Vector (kind 1) and
// skeletal (kind 2) sprites are written with the frame count -1 and their kind data.
struct Sprite {
  bool present = true;
  std::string name;
  int32_t width = 1, height = 1;
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  bool transparent = true, smooth = false, preload = true;
  int32_t bboxMode = 0;
  bool precise = false;
  int32_t xOrigin = 0, yOrigin = 0;
  std::vector<Label> frames;
  std::vector<std::vector<uint8_t>> masks;
  int32_t kind = 0;
  std::vector<uint8_t> vectorData;  // kind 1: the vector block as it is
  std::string skeletonJson, atlasText;  // kind 2
  std::vector<uint8_t> pageImage;
  int32_t pageWidth = 0, pageHeight = 0;
};
// Writes into a chunk added earlier, so that SPRT can come before the TPAG it points into.
void WriteSprites(ChunkWriter& chunk, const std::vector<Sprite>& sprites);
void WriteSprites(GameDataWriter& out, const std::vector<Sprite>& sprites);

// A vector sprite's block (the kind data of a kind-1 sprite, or a ".qxs" file). Coordinates are
// twentieths of a pixel; colours are 0xAARRGGBB and written as the bytes red, green, blue, alpha;
// matrices are the stored 2 x 3 form {m0 ... m5}.
namespace vector {
using Matrix2x3 = std::array<float, 6>;
constexpr Matrix2x3 kIdentity = {1, 0, 0, 0, 1, 0};
struct Fill {
  int32_t kind = 1;  // 1 solid, 2 gradient, 3 bitmap, other: no fill
  uint32_t colour = 0xFFFFFFFF;
  int32_t gradientKind = 0;  // 0 linear, 1 radial
  std::vector<std::pair<int32_t, uint32_t>> stops;  // {ratio, colour}
  int32_t bitmapFillKind = 0;
  int32_t bitmapId = 0;
  Matrix2x3 matrix = kIdentity;
};
struct Mesh {
  int32_t fill = -1, line = -1;
  std::vector<float> fillPoints;  // x, y pairs
  std::vector<uint32_t> fillTriangles, fillFringeEdges;
  std::vector<float> fillFringeOffsets;
  std::vector<float> linePoints;
  std::vector<uint32_t> lineTriangles, lineFringeEdges;
  std::vector<float> lineFringeOffsets;
  std::vector<uint32_t> pairs;  // not drawn
};
struct SubShape {
  std::vector<Fill> fills;
  std::vector<uint32_t> lineColours;
  std::vector<Mesh> meshes;
};
struct Item {
  int32_t kind = 1;  // 1 shape, 2 bitmap, other: kind and id only
  int32_t id = 1;
  std::vector<SubShape> subShapes;
  int32_t format = 6;  // bitmap: 0-9
  int32_t width = 0, height = 0;
  std::vector<uint8_t> data, alpha, palette;
};
struct Object {
  int32_t itemId = 1, itemIndex = 0, depth = 1, clipDepth = 0;
  std::array<int32_t, 4> multiply = {256, 256, 256, 256}, add = {0, 0, 0, 0};
  Matrix2x3 matrix = kIdentity;
};
struct Frame {
  std::array<float, 4> bounds = {};  // min x, max x, min y, max y
  std::vector<Object> objects;
};
struct Block {
  int32_t version = 7;  // 4: the header word 0 and no version word
  std::vector<uint8_t> jpegTables;
  std::vector<Item> items;
  std::array<float, 4> bounds = {};  // min x, max x, min y, max y, all frames
  std::vector<Frame> frames;
  int32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> maskRuns;
};
std::vector<uint8_t> Write(const Block& block);
// One mask as run-length bytes: each byte covers (b & 0x7F) + 1 pixels of value b >> 7.
std::vector<uint8_t> MaskRuns(const std::vector<uint8_t>& pixels);
}  // namespace vector

// EXTN: extension packages by index; an absent package, file or function leaves its slot 0.
struct ExtensionFunction {
  bool present = true;
  std::string name, externalName;
  int32_t id = 0, callKind = 11, resultType = 2;
  std::vector<int32_t> argumentTypes;  // 1 text, 2 real
  int32_t argumentCount = -1;          // -1: as many as the types
};
struct ExtensionFile {
  bool present = true;
  std::string fileName, finalName, initName;
  int32_t kind = 1;
  std::vector<ExtensionFunction> functions;
};
struct ExtensionPackage {
  bool present = true;
  std::string name, secondText, thirdText;
  std::vector<ExtensionFile> files;
};
void WriteExtensions(GameDataWriter& out, const std::vector<ExtensionPackage>& packages);

// BGND: backgrounds by index; an absent one leaves its slot empty; an unset page label writes 0.
struct Background {
  bool present = true;
  std::string name;
  bool transparent = false, smooth = false, preload = false;
  Label page;
};
void WriteBackgrounds(ChunkWriter& chunk, const std::vector<Background>& backgrounds);
void WriteBackgrounds(GameDataWriter& out, const std::vector<Background>& backgrounds);

// PATH: paths by index; an absent one leaves its slot empty. Points are {x, y, speed}.
struct Path {
  bool present = true;
  std::string name;
  int32_t kind = 1;
  bool closed = true;
  int32_t precision = 4;
  std::vector<std::array<float, 3>> points;
};
void WritePaths(GameDataWriter& out, const std::vector<Path>& paths);

// FONT: fonts by index (an absent one leaves its slot empty), each on a texture-page entry (a
// label returned by WriteTexturePages, so TPAG is written first), then the 256-entry code table.
struct FontGlyph {
  uint16_t character = 0;
  int16_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
  std::vector<std::pair<uint16_t, int16_t>> kerning;
};
struct Font {
  bool present = true;
  std::string name;
  std::string displayName = "Arial";
  int32_t size = 12;
  bool bold = false, italic = false;
  uint16_t first = 32;
  uint8_t charset = 0;    // written as given (0: not set)
  uint8_t antialias = 0;  // the level + 1 (0: not set)
  int32_t last = 128;
  Label pageEntry;
  float xScale = 1, yScale = 1;
  std::vector<FontGlyph> glyphs;  // written in the order given
};
// The game's code table: 0 to 127 to themselves, the rest to the question mark.
std::array<uint16_t, 256> DefaultFontCodeTable();
void WriteFonts(GameDataWriter& out, const std::vector<Font>& fonts,
                const std::array<uint16_t, 256>& codes = DefaultFontCodeTable());

// SHDR: shaders by index (an absent one leaves its offset 0). Sources in the entry's order:
// GLSL ES vertex and fragment, GLSL vertex and fragment, HLSL9 vertex and pixel, a fourth pair;
// an empty source is written as absent. An extended entry (bit 31 of the type word) carries its
// version and, from version 1, four blob descriptors, from version 2 two more (all written 0).
struct Shader {
  bool present = true;
  std::string name;
  uint32_t type = 1;
  bool extended = true;
  uint32_t version = 2;
  std::array<std::string, 8> sources;
  std::vector<std::string> attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
};
void WriteShaders(GameDataWriter& out, const std::vector<Shader>& shaders);

// A chunk of any tag with the given body (unknown tags, skipped tags, damaged fixtures).
void WriteRaw(GameDataWriter& out, const std::string& tag, const std::vector<uint8_t>& body);

// The debug-information file: DBGI, SCPT and INST chunks, each a count and a table of words.
struct DebugInfo {
  std::vector<uint32_t> dbgi;
  std::vector<uint32_t> scpt;
  std::vector<uint32_t> inst;
};
std::vector<uint8_t> BuildDebugInfo(const DebugInfo& info);

}  // namespace datapack
