// The header and option chunks, written with datapack and read back through the loader.
#include <gtest/gtest.h>

#include "engine/core/runtime_error.h"
#include "engine/core/seams/render_services.h"
#include "tests/world/game_data_fixture.h"

namespace {

// The header chunk is always written first; the option chunk is added only when options is
// non-null, so passing nullptr gives an image with no option chunk at all, which the defaults test
// depends on.
std::vector<uint8_t> WithHeader(const datapack::Header& header, const datapack::Options* options = nullptr) {
  datapack::GameDataWriter out;
  datapack::WriteHeader(out, header);
  if (options) datapack::WriteOptions(out, *options);
  return out.Build();
}

// This game's own header: version 15, 1280 x 688, flags 0x08D2, 37 rooms in index order.
datapack::Header ThisGamesHeader() {
  datapack::Header h;
  h.formatVersion = 15;
  h.configName = "Default";
  h.gameName = "holdout";
  h.displayName = "Holdout";
  h.gameId = 1234;
  h.lastInstanceId = 100500;
  h.lastTileId = 10000900;
  h.windowWidth = 1280;
  h.windowHeight = 688;
  h.infoFlags = 0x08D2;
  h.featureSet = 0x3;  // bit 2 clear: no gamepads
  h.steamAppId = 0;
  // The rooms are listed in index order, 0 to 36, so the first and last entries read back as 0 and
  // 36.
  for (int32_t i = 0; i < 37; ++i) h.roomOrder.push_back(i);
  // Each guid byte is three times its index, so guid[5] reads back as 15.
  for (uint8_t i = 0; i < 16; ++i) h.guid[i] = uint8_t(i * 3);
  return h;
}

TEST_F(GameDataTest, ThisGamesHeaderRoundTrips) {
  const std::vector<uint8_t> image = WithHeader(ThisGamesHeader());
  // The word 4 bytes after the chunk tag holds the body length, and the body itself starts 8 bytes
  // after the tag. The room count sits at body offset 0x80, and its 37 four-byte entries start at
  // 0x84, so the body ends at 0x84 + 37 * 4 = 280.
  EXPECT_EQ(GetU32(image, FindChunk(image, "GEN8") + 4), 280u);  // the room order ends the body
  ASSERT_TRUE(Load(image));
  const GameHeader& h = Header();
  EXPECT_EQ(h.formatVersion, 15);
  // Version 15 is high enough for the newer code forms; the version table below expects this
  // exactly when the version is 15 or more.
  EXPECT_TRUE(h.newCodeForms);
  EXPECT_EQ(h.windowWidth, 1280);
  EXPECT_EQ(h.windowHeight, 688);
  EXPECT_EQ(h.surfaceWidth, 1280);
  EXPECT_EQ(h.infoFlags, 0x08D2u);
  EXPECT_EQ(h.splashMode, 3);
  EXPECT_EQ(h.displayName, "Holdout");
  EXPECT_EQ(h.gameName, "holdout");
  EXPECT_EQ(h.configName, "Default");
  EXPECT_EQ(h.gameId, 1234);
  EXPECT_EQ(h.lastInstanceId, 100500);
  EXPECT_EQ(h.lastTileId, 10000900);
  EXPECT_EQ(h.guid[5], 15);
  // From version 12 the feature word is kept as written, so the cleared bit 2 in ThisGamesHeader
  // leaves gamepads off.
  EXPECT_EQ(h.featureSet & kFeatureGamepads, 0u);
  ASSERT_EQ(h.roomOrder.size(), 37u);
  EXPECT_EQ(h.roomOrder[0], 0);
  EXPECT_EQ(h.roomOrder[36], 36);
  // The written flags 0x08D2 lack the 0x1000 bit, and the steam setting follows that bit.
  EXPECT_FALSE(Settings().steam);
  EXPECT_EQ(GameData().functionSetVersion, 800);
  const std::string console = Console();
  // The loader prints its header step before InitRWLFunctions, and InitRWLFunctions before Fini.
  EXPECT_LT(console.find("Get Header Information\n"), console.find("InitRWLFunctions\n"));
  EXPECT_LT(console.find("InitRWLFunctions\n"), console.find("Fini\n"));
}

TEST_F(GameDataTest, HeaderVersionsPlaceTheirFields) {
  struct Case {
    int version;
    uint32_t flags;
    int width;
    // The flags the loader keeps. They differ from the written flags only in the version 7 row,
    // where 0x0040 comes back as 0x0002.
    uint32_t expectFlags;
    int splash;
    bool displayName;
    bool allFeatures;
  };
  const Case cases[] = {
      {7, 0x0040, 800, 0x0002, 3, false, true},     // below 8: default window, room order at 0x24
      {8, 0x0600, 1024, 0x0600, 4, false, true},    // both splash bits: built-in picture
      {9, 0x0200, 1024, 0x0200, 1, false, true},
      {10, 0x0400, 1024, 0x0400, 2, true, true},    // display name from version 10, modes 2 and 3
      {11, 0x0800, 1024, 0x0800, 3, true, true},    // before 12 every feature bit is set
      {12, 0x0000, 1024, 0x0000, 3, true, false},  // no mode named: keeps the previous (3)
      {13, 0x1000, 1024, 0x1000, 3, true, false},
      {14, 0x0200, 1024, 0x0200, 1, false, false},
  };
  for (const Case& c : cases) {
    // The fixture is reset by hand for each row, and torn down again at the end of the row. The
    // final SetUp after the loop leaves a set-up state for the fixture's own TearDown.
    SetUp();
    datapack::Header h;
    h.formatVersion = uint8_t(c.version);
    // The written width of 1024 is kept from version 8 on. Version 7 ignores it and expects the
    // default of 800.
    h.windowWidth = 1024;
    h.windowHeight = 600;
    h.infoFlags = c.flags;
    // Rows whose displayName is false expect the loader's default text instead of this name.
    h.displayName = "Shown";
    h.roomOrder = {4, 2};
    // A zero feature word makes an all-ones result possible only when the loader fills every bit
    // itself, which the table expects before version 12.
    h.featureSet = 0;
    // The app id is read only from version 13; earlier versions expect 0.
    h.steamAppId = 77;
    ASSERT_TRUE(Load(WithHeader(h))) << c.version << Console();
    const GameHeader& g = Header();
    EXPECT_EQ(g.windowWidth, c.width) << c.version;
    EXPECT_EQ(g.infoFlags, c.expectFlags) << c.version;
    EXPECT_EQ(g.splashMode, c.splash) << c.version;
    EXPECT_EQ(g.displayName, c.displayName ? "Shown" : "Made with Rivetwork") << c.version;
    EXPECT_EQ(g.featureSet == ~uint64_t(0), c.allFeatures) << c.version;
    EXPECT_EQ(g.steamAppId, c.version >= 13 ? 77 : 0) << c.version;
    EXPECT_EQ(Settings().steam, (c.flags & 0x1000) != 0) << c.version;
    // The room order {4, 2} must survive every version, including version 7, where it sits at
    // 0x24.
    EXPECT_EQ(g.roomOrder, (std::vector<int32_t>{4, 2})) << c.version;
    EXPECT_EQ(g.newCodeForms, c.version >= 15);
    TearDown();
  }
  SetUp();
}

TEST_F(GameDataTest, DamagedHeadersRefuseToLoad) {
  const std::vector<uint8_t> good = WithHeader(ThisGamesHeader());
  // Field offsets in the cases below are relative to this body start, 8 bytes after the GEN8 tag.
  const size_t body = FindChunk(good, "GEN8") + 8;
  struct Case {
    const char* name;
    size_t field;
    uint32_t value;
  };
  // Text fields hold positions in the image, so good.size() is the first position past the data. A
  // room count of 38 needs 0x84 + 38 * 4 = 284 bytes, four more than the 280-byte body. 0xFFFFFFFF
  // checks a count whose size computation would overflow.
  const Case cases[] = {
      {"game name past the end", 0x28, 0x7FFFFFFF},
      {"config name past the end", 0x08, uint32_t(good.size())},
      {"display name past the end", 0x64, uint32_t(good.size()) + 100},
      {"room count that cannot fit", 0x80, 38},
      {"huge room count", 0x80, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SetUp();
    // Each case starts from a fresh copy, so exactly one field is damaged at a time.
    std::vector<uint8_t> b = good;
    PutU32(b, body + c.field, c.value);
    EXPECT_FALSE(Load(b)) << c.name;
    EXPECT_TRUE(Printed("Chunk GEN8 is damaged")) << c.name << "\n" << Console();
    TearDown();
  }
  // A text without its terminator before the end of the data.
  SetUp();
  std::vector<uint8_t> b = good;
  // The last byte of the image becomes a non-zero 'x', and the game name is pointed at it. The
  // text then reaches the end of the data with no terminator.
  b.back() = 'x';
  PutU32(b, body + 0x28, uint32_t(b.size() - 1));
  EXPECT_FALSE(Load(b));
  // A header chunk too short for its version's fields.
  datapack::GameDataWriter out;
  datapack::WriteRaw(out, "GEN8", {0, 15, 0, 0});
  EXPECT_FALSE(Load(out.Build()));
}

// Records the last colour the loader passes to the window, so the options test can check that
// windowColour was forwarded.
struct ColourRender : RenderServices {
  uint32_t colour = 0;
  void GR_Window_SetColour(unsigned c) override { colour = c; }
};

// This game's option chunk: 72 bytes of the newer layout.
datapack::Options ThisGamesOptions() {
  datapack::Options o;
  // Bit 19 (0x80000) is set in this word, yet the round-trip test expects flag 19 to read back
  // off.
  o.flags = 0x4 | 0x200 | 0x400000 | 0x20 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x40000 | 0x800000 | 0x80000;
  o.scale = -1;
  o.windowColour = 0;
  o.number24 = 1;
  o.number28 = 0;
  // The option is written as 255 and expected back as 1; with no accepted option chunk it stays
  // 255.
  o.zeroOrOne = 255;
  o.constants = {{"MAP_OFFSET", "6"}};
  return o;
}

TEST_F(GameDataTest, ThisGamesOptionsRoundTrip) {
  ColourRender render;
  // The slot points at a stack object, so it is cleared again at the end of the test before the
  // object goes away.
  RenderServiceSlot().Set(&render);
  const datapack::Options options = ThisGamesOptions();
  const std::vector<uint8_t> image = WithHeader(ThisGamesHeader(), &options);
  // The 72-byte body holds the count at 0x3C and one constant of two 4-byte words at 0x40 and
  // 0x44, ending at 0x48 = 72.
  EXPECT_EQ(GetU32(image, FindChunk(image, "OPTN") + 4), 72u);
  ShowErrorDialogs = false;  // "-noerrors": the walk turns it back on
  ASSERT_TRUE(Load(image)) << Console();
  const GameOptions& o = Options();
  EXPECT_TRUE(o.Flag(kOptionNewAudioEngine));
  EXPECT_TRUE(o.Flag(kOptionAltEnterFullScreen));
  EXPECT_TRUE(o.Flag(kOptionUnsetVariableErrors));
  for (int n : {5, 11, 12, 13, 14, 18, 23}) EXPECT_TRUE(o.Flag(n)) << n;
  for (int n : std::initializer_list<int>{kOptionFullScreen, kOptionShowCursor, kOptionSetDisplayMode, kOptionPauseWhileInactive,
                kOptionFatalErrors, 10, 16, 19})
    EXPECT_FALSE(o.Flag(n)) << n;
  EXPECT_EQ(o.scale, -1);
  EXPECT_EQ(o.windowColour, 0u);
  EXPECT_EQ(render.colour, 0u);
  EXPECT_EQ(o.number24, 1);
  EXPECT_EQ(o.zeroOrOne, 1);
  ASSERT_EQ(o.constants.size(), 1u);
  EXPECT_EQ(o.constants[0].name, "MAP_OFFSET");
  EXPECT_EQ(o.constants[0].value, "6");
  // The load turns error dialogs back on even though they were switched off before it.
  EXPECT_TRUE(ShowErrorDialogs);
  RenderServiceSlot().Set(nullptr);
}

TEST_F(GameDataTest, OptionDefaultsHoldWithoutTheChunkAndForARefusedLayout) {
  datapack::Options refused = ThisGamesOptions();
  // With layout version 3 the load still succeeds, but the chunk is refused and every default
  // below holds, exactly as when the chunk is absent.
  refused.layoutVersion = 3;
  for (const datapack::Options* options : std::vector<const datapack::Options*>{nullptr, &refused}) {
    SetUp();
    ASSERT_TRUE(Load(WithHeader(ThisGamesHeader(), options))) << Console();
    const GameOptions& o = Options();
    for (int n : std::initializer_list<int>{kOptionShowCursor, kOptionAltEnterFullScreen, 10, 11, 12, 13, 14, 16, 18}) EXPECT_TRUE(o.Flag(n)) << n;
    for (int n : std::initializer_list<int>{kOptionFullScreen, 1, 3, 5, 6, 8, 17, 20, kOptionSetDisplayMode, kOptionPauseWhileInactive,
                  kOptionFatalErrors, kOptionUnsetVariableErrors, kOptionNewAudioEngine})
      EXPECT_FALSE(o.Flag(n)) << n;
    // These are the defaults: scale 100, a white window colour and zeroOrOne 255.
    EXPECT_EQ(o.scale, 100);
    EXPECT_EQ(o.windowColour, 0xFFFFFFu);
    EXPECT_EQ(o.zeroOrOne, 255);
    EXPECT_TRUE(o.constants.empty());
    TearDown();
  }
  SetUp();
}

TEST_F(GameDataTest, OlderOptionLayoutAndItsRules) {
  datapack::Options o;
  o.newLayout = false;
  // In the older layout each flag is the bit at its option's index.
  o.flags = 1u << kOptionFullScreen | 1u << kOptionPauseWhileInactive | 1u << kOptionFatalErrors | 1u << 23;
  o.windowColour = 0x123456;
  o.resolutionChoice = 3;
  o.number28 = 9;
  // Only the exact spellings VersionMajor and VersionMinor fill the version numbers, while all
  // three entries stay in the constant list.
  o.constants = {{"VersionMajor", "3"}, {"versionminor", "7"}, {"VersionMinor", "12"}};
  // The windowed-only setting is why full screen reads back off even though its bit is written.
  Settings().windowedOnly = true;  // "-inawindow"
  datapack::Header h = ThisGamesHeader();
  h.formatVersion = 4;  // option 23 is read from version 5 only
  ASSERT_TRUE(Load(WithHeader(h, &o))) << Console();
  const GameOptions& g = Options();
  EXPECT_FALSE(g.Flag(kOptionFullScreen));
  EXPECT_TRUE(g.Flag(kOptionPauseWhileInactive));
  EXPECT_TRUE(g.Flag(kOptionFatalErrors));
  EXPECT_FALSE(g.Flag(23));
  EXPECT_FALSE(g.Flag(kOptionShowCursor));  // a word of 0 in the older layout
  EXPECT_EQ(g.windowColour, 0x123456u);
  EXPECT_EQ(g.resolutionChoice, 3);
  EXPECT_EQ(g.number28, 9);
  EXPECT_EQ(g.versionMajor, 3);
  EXPECT_EQ(g.versionMinor, 12);  // "versionminor" is a constant, not the version
  EXPECT_EQ(g.constants.size(), 3u);
}

TEST_F(GameDataTest, DamagedOptionChunksRefuseToLoad) {
  const datapack::Options options = ThisGamesOptions();
  const std::vector<uint8_t> good = WithHeader(ThisGamesHeader(), &options);
  const size_t body = FindChunk(good, "OPTN") + 8;
  // Each constant takes 8 bytes, so a count of 2 needs 8 bytes the 72-byte body lacks. A count of
  // 0x20000000 times 8 is 2^32, which wraps to 0 in 32 bits.
  const std::pair<size_t, uint32_t> cases[] = {
      {0x3C, 2},           // a second constant that is not there
      {0x3C, 0x20000000},  // a count whose size overflows
      {0x40, 0xFFFFFF00},  // a constant name past the end
  };
  for (const auto& [field, value] : cases) {
    SetUp();
    std::vector<uint8_t> b = good;
    PutU32(b, body + field, value);
    EXPECT_FALSE(Load(b)) << field << " " << value;
    EXPECT_TRUE(Printed("Chunk OPTN is damaged")) << Console();
    EXPECT_TRUE(Options().constants.empty());  // nothing of the damaged chunk was kept
    TearDown();
  }
  SetUp();
}

}  // namespace
