// The container walk: chunk order and the reader registry, unknown and empty chunks, damaged
// containers, the debug-information file and "options.ini".
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine/core/seams/physics_services.h"
#include "engine/core/seams/render_services.h"
#include "tests/world/game_data_fixture.h"

namespace {

// Shared log of reader and reset calls; WalkTest::SetUp clears it before each test.
std::vector<std::string> g_read;

// Logs tag, length and the body as text, so a wrong offset or length shows up in the compared
// string.
bool RecordSprites(const ChunkView& chunk) {
  g_read.push_back(std::string(chunk.tag) + ":" + std::to_string(chunk.length) + ":" +
                   std::string(reinterpret_cast<const char*>(chunk.Body()), chunk.length));
  return true;
}
bool RecordRooms(const ChunkView& chunk) {
  g_read.push_back(std::string(chunk.tag) + ":" + std::to_string(chunk.length));
  return true;
}
// Returns whatever GameData_ChunkError gives; the test at 242 expects that to fail the load and
// print the reason.
bool RefuseRooms(const ChunkView& chunk) { return GameData_ChunkError(chunk, "test refusal"); }
// Reset functions only log, which lets the tests see that resets run before any chunk is read.
void ResetSprites() { g_read.push_back("reset SPRT"); }
void ResetRooms() { g_read.push_back("reset ROOM"); }

std::vector<uint8_t> Body(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A header, then sprites, an unregistered known chunk, rooms.
std::vector<uint8_t> SmallGame(const std::string& extraTag = "") {
  // The optional extra tag goes between BGND and ROOM, so a test can check that the chunk after it
  // is still read.
  datapack::GameDataWriter out;
  datapack::Header header;
  header.roomOrder = {0};
  datapack::WriteHeader(out, header);
  datapack::WriteRaw(out, "SPRT", Body("sprites"));
  datapack::WriteRaw(out, "BGND", Body("backgrounds"));
  if (!extraTag.empty()) datapack::WriteRaw(out, extraTag, Body("??"));
  datapack::WriteRaw(out, "ROOM", Body("rooms!"));
  return out.Build();
}

class WalkTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    g_read.clear();
    // Registered anew for each test; the refusal test registers ROOM again with only a reader.
    GameData_RegisterChunkReader("SPRT", RecordSprites, ResetSprites);
    GameData_RegisterChunkReader("ROOM", RecordRooms, ResetRooms);
  }
};

TEST_F(WalkTest, HandsEachChunkToItsReaderInFileOrder) {
  EXPECT_TRUE(Load(SmallGame()));
  // Both resets come first, then the readers in file order. "sprites" is 7 bytes and "rooms!" is
  // 6; BGND has no reader here, so it adds no entry.
  const std::vector<std::string> expected = {"reset SPRT", "reset ROOM", "SPRT:7:sprites", "ROOM:6"};
  EXPECT_EQ(g_read, expected);
  const std::string console = Console();
  const size_t gen8 = console.find("Process Chunk: GEN8   ");
  const size_t sprt = console.find("Process Chunk: SPRT   7\n");
  const size_t bgnd = console.find("Process Chunk: BGND   11\n");
  const size_t room = console.find("Process Chunk: ROOM   6\n");
  ASSERT_NE(gen8, std::string::npos) << console;
  EXPECT_LT(gen8, sprt);
  EXPECT_LT(sprt, bgnd);
  EXPECT_LT(bgnd, room);
  EXPECT_EQ(console.find("unknown Chunk"), std::string::npos) << "BGND has no reader yet but is a known tag";
  // Loading the data is announced before the message about initialising everything.
  EXPECT_LT(console.find("LoadGameData()\n"), console.find("initialise everything!\n"));
}

TEST_F(WalkTest, UnknownChunkIsReportedTheWalkGoesOnAndTheLoadFails) {
  EXPECT_FALSE(Load(SmallGame("ZZZZ")));
  // The four tag bytes packed with the first byte lowest, printed as a signed 32-bit number.
  const uint32_t value = 'Z' | 'Z' << 8 | 'Z' << 16 | uint32_t('Z') << 24;
  EXPECT_TRUE(Printed("unknown Chunk ZZZZ:" + std::to_string(int32_t(value)) + "\n")) << Console();
  // Two resets, then SPRT and ROOM: the unknown chunk added no entry but did not stop the walk.
  ASSERT_EQ(g_read.size(), 4u);
  EXPECT_EQ(g_read.back(), "ROOM:6");  // the chunk after the unknown one was still read
}

TEST_F(WalkTest, EmptyChunksAreSkippedWithoutReaderOrComplaint) {
  datapack::GameDataWriter out;
  datapack::WriteHeader(out, datapack::Header{});
  datapack::WriteRaw(out, "SPRT", {});
  datapack::WriteRaw(out, "QQQQ", {});
  datapack::WriteRaw(out, "VARI", {});
  datapack::WriteRaw(out, "FUNC", {});
  EXPECT_TRUE(Load(out.Build()));
  // Only the resets ran: empty chunks reach no reader, not even SPRT's.
  EXPECT_EQ(g_read, (std::vector<std::string>{"reset SPRT", "reset ROOM"}));
  // An empty chunk is still announced, with length 0.
  EXPECT_TRUE(Printed("Process Chunk: SPRT   0\n"));
  // QQQQ is not a known tag, yet being empty it draws no complaint.
  EXPECT_FALSE(Printed("unknown Chunk"));
}

TEST_F(WalkTest, ReaderThatRefusesItsChunkFailsTheLoad) {
  GameData_RegisterChunkReader("ROOM", RefuseRooms);
  EXPECT_FALSE(Load(SmallGame()));
  EXPECT_TRUE(Printed("Chunk ROOM is damaged: test refusal\n")) << Console();
}

TEST_F(WalkTest, KnownTagsWithoutReadersAreKnown) {
  for (const char* tag : {"GEN8", "OPTN", "EXTN", "SOND", "AGRP", "AUDO", "BGND", "PATH", "FONT", "SCPT", "TMLN",
                          "OBJT", "SHDR", "STRG", "VARI", "DAFL", "HELP", "STAT"})
    EXPECT_TRUE(GameData_IsKnownChunk(tag)) << tag;
  EXPECT_FALSE(GameData_IsKnownChunk("ZZZZ"));
  // A three-letter prefix of a known tag is not known.
  EXPECT_FALSE(GameData_IsKnownChunk("GEN"));
}

// Damaged containers: each refuses to load with a message; none is read past its end.
TEST_F(WalkTest, DamagedContainersRefuseToLoad) {
  const std::vector<uint8_t> good = SmallGame();
  // Offset of the ROOM chunk's tag; its length field follows 4 bytes later.
  const size_t room = FindChunk(good, "ROOM");
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    const char* message;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> b = good;
    // The right value is size - 8 (see the lambda below), so writing the full size overstates it.
    PutU32(b, 4, uint32_t(b.size()));  // one more than is there
    cases.push_back({"length field too large", b, "its length field says"});
  }
  {
    std::vector<uint8_t> b = good;
    // One byte less than the right value of size - 8.
    PutU32(b, 4, uint32_t(b.size() - 9));
    cases.push_back({"length field too small", b, "its length field says"});
  }
  {
    std::vector<uint8_t> b = good;
    PutU32(b, room + 4, 0x7FFFFFF0);  // chunk body runs past the end
    cases.push_back({"chunk past the end", b, "runs past the end of the data"});
  }
  // Chunks cut short at the end of the data (the texts before them stay whole).
  auto appended = [&](std::vector<uint8_t> tail) {
    std::vector<uint8_t> b = good;
    b.insert(b.end(), tail.begin(), tail.end());
    PutU32(b, 4, uint32_t(b.size() - 8));
    return b;
  };
  cases.push_back({"truncated chunk header", appended({'R', 'O', 'O', 'M', 6, 0}), "runs past the end of the data"});
  cases.push_back({"truncated chunk body", appended({'R', 'O', 'O', 'M', 100, 0, 0, 0, 1, 2, 3}), "runs past the end of the data"});
  cases.push_back({"too short", {'F', 'O', 'R'}, "too short to be a container"});
  for (const Case& c : cases) {
    // A fresh fixture per case keeps one case's state out of the next. The SetUp after the loop
    // leaves the fixture set up for the framework's own TearDown.
    SetUp();
    EXPECT_FALSE(Load(c.image)) << c.name;
    EXPECT_TRUE(Printed(c.message)) << c.name << "\n" << Console();
    TearDown();
  }
  SetUp();
}

TEST_F(WalkTest, DamagedContainerIsRefusedAlsoWhenProcessChunksIsCalledAlone) {
  std::vector<uint8_t> b = SmallGame();
  // Declares a container of 4 bytes, far less than what follows the header.
  PutU32(b, 4, 4);
  EXPECT_FALSE(ProcessChunks(b.data(), b.size()));
  // The two resets still ran before the container was refused.
  EXPECT_TRUE(g_read.size() == 2u);  // only the table resets ran
}

TEST_F(WalkTest, CompiledGameReferencesResolveAfterTheWalkEvenWithEmptyVari) {
  CodeNameLookups lookups;
  // "x" resolves to 3 and any other name to 100000 plus its length, so "hp" gives 100002.
  lookups.variableFind = [](const char* name) { return std::string(name) == "x" ? 3 : 100000 + int32_t(strlen(name)); };
  // Only "abs" is found, with id 42; every other name fails.
  lookups.functionFind = [](const char* name, int32_t* id) {
    if (std::string(name) != "abs") return false;
    *id = 42;
    return true;
  };
  GameData_SetCodeNameLookups(lookups);
  VariableReference x{"x", 0}, hp{"hp", 0};
  FunctionReference abs{"abs", 0}, nope{"no_such_function", 0};
  // Both reference lists end at a null entry.
  VariableReference* variables[] = {&x, &hp, nullptr};
  FunctionReference* functions[] = {&abs, &nope, nullptr};
  GameData().descriptor.variableReferences = variables;
  GameData().descriptor.functionReferences = functions;
  datapack::GameDataWriter out;
  datapack::WriteHeader(out, datapack::Header{});
  // VARI is empty, so no reader runs for it; the expectations below show the references are
  // resolved all the same.
  datapack::WriteRaw(out, "VARI", {});
  // Every reference is resolved; one that is not stops the game before it starts.
  EXPECT_FALSE(Load(out.Build()));
  EXPECT_EQ(x.id, 3);
  EXPECT_EQ(hp.id, 100002);
  EXPECT_EQ(abs.id, 42);
  // A function name that cannot be found leaves the reference at -1.
  EXPECT_EQ(nope.id, -1);
  EXPECT_TRUE(Printed("Error on load\nUnable to find function no_such_function\n")) << Console();
  // Ending the list before the unknown function leaves only resolvable references, so the same
  // data now loads.
  functions[1] = nullptr;
  EXPECT_TRUE(Load(out.Build())) << Console();
}

TEST_F(WalkTest, DebugInformationTablesAreNoted) {
  datapack::DebugInfo info;
  info.dbgi = {1, 2};
  info.scpt = {3};
  info.inst = {4, 5, 6};
  const std::vector<uint8_t> bytes = datapack::BuildDebugInfo(info);
  EXPECT_TRUE(LoadDebugInfo(bytes.data(), bytes.size()));
  const DebugInfoState& debug = GameData().debug;
  ASSERT_NE(debug.dbgiTable, 0u);
  EXPECT_EQ(GetU32(debug.bytes, debug.dbgiTable), 1u);
  EXPECT_EQ(GetU32(debug.bytes, debug.scptTable), 3u);
  // Entries are 4 bytes wide, so offset 8 is the third INST entry, 6.
  EXPECT_EQ(GetU32(debug.bytes, debug.instTable + 8), 6u);
  EXPECT_EQ(debug.instCount, 3);
  // 16 bytes: a count word and three 4-byte entries.
  EXPECT_TRUE(Printed("Process Chunk: INST   16\n"));

  // A damaged file is ignored: the game runs without debug tables.
  std::vector<uint8_t> damaged = bytes;
  // Past the chunk's tag and length lies its count; 1000 entries cannot fit in the chunk.
  PutU32(damaged, FindChunk(damaged, "INST") + 8, 1000);  // a count that cannot fit
  EXPECT_TRUE(LoadDebugInfo(damaged.data(), damaged.size()));
  // One bad table drops every table, not only INST, and the load itself still succeeds.
  EXPECT_EQ(GameData().debug.instTable, 0u);
  EXPECT_EQ(GameData().debug.dbgiTable, 0u);
  std::vector<uint8_t> mismatch = bytes;
  // The container length field no longer matches the file, so the tables are dropped here too.
  PutU32(mismatch, 4, 3);
  EXPECT_TRUE(LoadDebugInfo(mismatch.data(), mismatch.size()));
  EXPECT_EQ(GameData().debug.scptTable, 0u);
}

// Records whether the options set on-demand texture creation, and to what.
struct RecordingRender : RenderServices {
  bool onDemand = false;
  bool onDemandSet = false;
  void GR_Texture_SetCreateOnDemand(bool on) override {
    onDemand = on;
    onDemandSet = true;
  }
};
// Counts requests to install the physics assert handler.
struct RecordingPhysics : PhysicsServices {
  int asserts = 0;
  void Physics_SetAssertHandler() override { ++asserts; }
};

TEST_F(GameDataTest, OptionsIniAppliesItsSections) {
  RecordingRender render;
  RecordingPhysics physics;
  RenderServiceSlot().Set(&render);
  PhysicsServiceSlot().Set(&physics);
  IniFile ini;
  ini.Parse(
      "; options\n[Windows]\nCreateTexturesOnDemand=1\nVertexBufferMethod = 2\nAlternateSyncMethod=1\n"
      "SleepMargin=-5\n\n[DEFAULT]\nDebug=1\nTrace=0\nOrientPortrait=0\n");
  // Set beforehand so that Trace=0 can be seen turning it off.
  Settings().trace = true;
  ReadOptionsIni(ini);
  EXPECT_TRUE(render.onDemandSet && render.onDemand);
  EXPECT_TRUE(Settings().noVertexBuffer);
  EXPECT_TRUE(Settings().alternateSync);
  // The negative margin of -5 ends up as 0.
  EXPECT_EQ(Settings().sleepMargin, 0);
  // Debug=1 comes out as the flag value 2.
  EXPECT_EQ(Settings().debugOverlayFlags, 2u);
  EXPECT_EQ(physics.asserts, 1);
  EXPECT_FALSE(Settings().trace);
  // With OrientPortrait=0, only the second of the four entries is false.
  EXPECT_EQ(GameData().orientations, (std::array<bool, 4>{true, false, true, true}));

  // What the command line gave stays; absent keys change nothing.
  Settings_Reset();
  // The "Given" flags mark values set on the command line; the INI must not override them.
  Settings().sleepMarginGiven = true;
  Settings().sleepMargin = 7;
  Settings().vertexBufferMethodGiven = true;
  Settings().trace = true;
  IniFile other;
  other.Parse("[windows]\nsleepmargin=30\nVertexBufferMethod=2\n[Default]\nDebug=0\n");
  Settings().debugOverlayFlags = 0;
  ReadOptionsIni(other);
  EXPECT_EQ(Settings().sleepMargin, 7);
  EXPECT_FALSE(Settings().noVertexBuffer);
  EXPECT_EQ(Settings().debugOverlayFlags, 0u);
  EXPECT_TRUE(Settings().trace);
  RenderServiceSlot().Set(nullptr);
  PhysicsServiceSlot().Set(nullptr);
}

TEST(IniFile, ParsesSectionsKeysAndNumbers) {
  IniFile ini;
  // Lines end in both CRLF and LF; '#' starts a comment, a line without '=' is skipped, and keys
  // before the first section belong to no section.
  ini.Parse("top=1\r\n[A]\r\nkey = value with blanks \r\n# comment\nnum=12abc\nneg=-3\nbad=x\n[B]\nkey=b\nbroken line\n");
  EXPECT_EQ(ini.Find("a", "KEY"), nullptr);  // names match exactly
  ASSERT_NE(ini.Find("A", "key"), nullptr);
  EXPECT_EQ(*ini.Find("A", "key"), "value with blanks");
  EXPECT_EQ(*ini.Find("B", "key"), "b");
  EXPECT_EQ(ini.Find("", "top"), nullptr);  // keys before the first section belong to none
  // Leading digits are read and the rest ignored; a value with no digits gives 0, not the default.
  // Only a missing key gives the default.
  EXPECT_EQ(ini.ReadInt("A", "num", 0), 12);
  EXPECT_EQ(ini.ReadInt("A", "neg", 0), -3);
  EXPECT_EQ(ini.ReadInt("A", "bad", 9), 0);
  EXPECT_EQ(ini.ReadInt("A", "missing", 9), 9);
  EXPECT_EQ(ini.Find("C", "key"), nullptr);
  // An overflowing number is clamped to INT32_MAX.
  EXPECT_EQ(Ini_DecimalToInt("99999999999"), INT32_MAX);
}

}  // namespace

namespace {

std::vector<std::string> g_iniSeen;
// The test expects "3 margin 10": at this point sleepMargin still holds 10, not the 4 from
// options.ini.
void RecordIni(const IniFile& ini) {
  // Other modules see the document before the runner's own sections are applied.
  g_iniSeen.push_back(*ini.Find("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS") + " margin " + std::to_string(Settings().sleepMargin));
}

std::vector<uint8_t> g_embedded;
// Each call clears the descriptor, then points it at g_embedded's bytes.
void EmbeddedDescriptor(GameCodeDescriptor* d) {
  *d = GameCodeDescriptor{};
  d->dataImage = g_embedded.data();
  d->dataImageSize = uint32_t(g_embedded.size());
}

TEST_F(GameDataTest, RunnerLoadGameReadsTheDataAndTheFilesBesideIt) {
  datapack::GameDataWriter out;
  datapack::WriteHeader(out, datapack::Header{});
  const std::vector<uint8_t> game = out.Build();
  // Two dots in the name: the debug file is my.game.qxdebug, so only the last extension is
  // replaced.
  const std::string path = (dir_ / "my.game.win").string();
  ASSERT_TRUE(datapack::WriteFile(path, game));
  { std::ofstream(dir_ / "options.ini") << "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=3\n[Windows]\nSleepMargin=4\n"; }
  datapack::DebugInfo debug;
  debug.scpt = {5};
  ASSERT_TRUE(datapack::WriteFile((dir_ / "my.game.qxdebug").string(), datapack::BuildDebugInfo(debug)));
  g_iniSeen.clear();
  GameData_AddOptionsIniReader(RecordIni);
  GameData_AddOptionsIniReader(RecordIni);  // added once only
  // With no descriptor source, the game is read from Settings().gameFile.
  GameData_SetDescriptorSource(nullptr);
  Settings().gameFile = path;

  RunnerLoadGame();
  EXPECT_TRUE(GameData().loaded);
  EXPECT_EQ(GameData().bytes, game);
  // One entry, despite the reader being added twice.
  EXPECT_EQ(g_iniSeen, (std::vector<std::string>{"3 margin 10"}));
  EXPECT_EQ(Settings().sleepMargin, 4);
  EXPECT_TRUE(GameData().optionsRead);
  ASSERT_NE(GameData().debug.scptTable, 0u);
  EXPECT_EQ(GetU32(GameData().debug.bytes, GameData().debug.scptTable), 5u);
  const std::string console = Console();
  // The two RunnerLoadGame lines appear in this order.
  EXPECT_LT(console.find("RunnerLoadGame: " + path), console.find("RunnerLoadGame() - " + path));
  EXPECT_LT(console.find("Checking if INIFile " + (dir_ / "options.ini").string() + " Exists\n"),
            console.find("Reading File " + path));
  EXPECT_TRUE(Printed("Loaded File " + path + "(" + std::to_string(game.size()) + ")\nIFF wad found\n")) << console;
}

TEST_F(GameDataTest, EmbeddedImageIsCopiedSoLoadersMayPatchIt) {
  datapack::GameDataWriter out;
  datapack::WriteHeader(out, datapack::Header{});
  g_embedded = out.Build();
  GameData_SetDescriptorSource(EmbeddedDescriptor);
  RunnerLoadGame();
  GameData_SetDescriptorSource(nullptr);
  EXPECT_EQ(GameData().path, GetExecutablePath());
  EXPECT_EQ(GameData().bytes, g_embedded);
  // The image sits at its own address, not in g_embedded's buffer, so loaders can write into it.
  EXPECT_NE(GameData().image.Data(), g_embedded.data());
  const std::string folder = GetExecutablePath().substr(0, GetExecutablePath().find_last_of('/'));
  // With no file to go by, options.ini is looked for in the executable's folder.
  EXPECT_TRUE(Printed("Checking if INIFile " + folder + "/options.ini Exists\n")) << Console();
  EXPECT_FALSE(Printed("Loaded File"));  // nothing was read from a file
  EXPECT_TRUE(PreScanChunks(GameData().image.Data(), GameData().image.Size()));
  EXPECT_TRUE(LoadGameData());
}

// An image that lies in this program's own file, as the game's embedded image does: a container
// header and three pages and a bit of patterned bytes, starting off a page boundary.
constexpr size_t kFileImageSize = 3 * 4096 + 123;
// Each byte is at * 7 + 1 cut to 8 bits, which gives neighbouring bytes different values.
constexpr uint8_t FileImageByte(size_t at) { return uint8_t(at * 7 + 1); }
// The pattern fills the image, then its first four bytes are overwritten with the container tag.
constexpr std::array<uint8_t, kFileImageSize> MakeFileImage() {
  std::array<uint8_t, kFileImageSize> bytes{};
  for (size_t i = 0; i < kFileImageSize; ++i) bytes[i] = FileImageByte(i);
  const char form[4] = {'F', 'O', 'R', 'M'};
  for (size_t i = 0; i < 4; ++i) bytes[i] = uint8_t(form[i]);
  return bytes;
}
constexpr std::array<uint8_t, kFileImageSize> kFileImage = MakeFileImage();

void FileImageDescriptor(GameCodeDescriptor* d) {
  *d = GameCodeDescriptor{};
  d->dataImage = kFileImage.data();
  d->dataImageSize = uint32_t(kFileImage.size());
}

TEST_F(GameDataTest, AnImageInTheProgramFileIsMappedAfreshForEachRunAndPatchedPrivately) {
  GameData_SetDescriptorSource(FileImageDescriptor);
  // Offsets within the first page, on both sides of its last byte, inside the third page and at
  // the very last byte.
  const std::vector<size_t> patched = {5, 4095, 4096, 2 * 4096 + 17, kFileImageSize - 1};
  for (int run = 0; run < 2; ++run) {
    RunnerLoadGame();
    const DataImage& image = GameData().image;
    ASSERT_TRUE(GameData().loaded);
    ASSERT_EQ(image.Size(), kFileImageSize);
    EXPECT_NE(image.Data(), kFileImage.data());
    EXPECT_TRUE(GameData().bytes.empty()) << "the image was copied";
    // Every run starts from the program's bytes, whatever an earlier run wrote into its image.
    EXPECT_EQ(std::memcmp(image.Data(), kFileImage.data(), kFileImageSize), 0) << "run " << run;
    // The complement differs from the original byte, so any patch that reached the program's bytes
    // would show.
    for (size_t at : patched) image.Data()[at] = uint8_t(~FileImageByte(at));
    // The constant image is unchanged after every run's patches.
    for (size_t at : patched) EXPECT_EQ(kFileImage[at], FileImageByte(at)) << at;
  }
  EXPECT_TRUE(Printed("IFF wad found\n")) << Console();
  // Freeing the game data releases the mapping, which leaves the image empty.
  GameData_Free();
  EXPECT_EQ(GameData().image.Data(), nullptr);
  GameData_SetDescriptorSource(nullptr);
}

}  // namespace
