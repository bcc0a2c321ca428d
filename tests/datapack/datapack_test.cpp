// The writer on its own: the container's bytes, pooled texts, labels and links, the fixed field
// places of the header and option layouts, and the command.
#include "tools/datapack/datapack.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tests/world/game_data_program.h"

namespace {

// Puts a little-endian word together from single bytes, so the position needs no alignment and the
// host's byte order does not matter. The caller keeps at + 3 inside the image.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Text fields hold a position counted from the start of the image that leads to the first
// character, not to the length in front of it. Reading stops at the zero byte.
std::string TextAt(const std::vector<uint8_t>& b, size_t at) { return std::string(reinterpret_cast<const char*>(&b[at])); }

TEST(Datapack, ContainerBytesAreExact) {
  datapack::GameDataWriter out;
  datapack::WriteRaw(out, "ABCD", {1, 2});
  out.AddChunk("EMPT");
  // The 18 counts everything after the first eight bytes: 8 + 2 for ABCD and 8 + 0 for EMPT. The
  // two-byte body is not padded, and no STRG chunk follows because no text was used.
  const std::vector<uint8_t> expected = {'F', 'O', 'R', 'M', 18, 0, 0, 0, 'A', 'B', 'C', 'D', 2, 0, 0, 0, 1, 2,
                                         'E', 'M', 'P', 'T', 0, 0, 0, 0};
  EXPECT_EQ(out.Build(), expected);
  EXPECT_THROW(out.AddChunk("TOOLONG"), std::invalid_argument);
}

TEST(Datapack, TextsArePooledOnceAndLabelsResolveAcrossChunks) {
  datapack::GameDataWriter out;
  datapack::ChunkWriter& a = out.AddChunk("AAAA");
  // A filler word keeps the label off the start of the chunk. An offset that wrongly led to the
  // chunk's start would read this value instead of the one marked.
  a.U32(0xFFFFFFFF);
  // The label marks the place of the next write. Its position in the image is settled only by
  // Build, so another chunk can refer to it beforehand.
  const datapack::Label target = a.Here();
  a.U32(0x11111111);
  datapack::ChunkWriter& b = out.AddChunk("BBBB");
  b.Text("hello").Text("world").Text("hello").Offset(target).None();
  const std::vector<uint8_t> image = out.Build();

  // The container's header, the header of AAAA, its two words and the header of BBBB, 8 bytes
  // each, put the body of BBBB at 32.
  const size_t bBody = 8 + 8 + 8 + 8;
  EXPECT_EQ(TextAt(image, U32(image, bBody)), "hello");
  EXPECT_EQ(TextAt(image, U32(image, bBody + 4)), "world");
  // Both uses of "hello" hold the same position, which shows that the text was stored once.
  EXPECT_EQ(U32(image, bBody), U32(image, bBody + 8));
  EXPECT_EQ(U32(image, U32(image, bBody + 12)), 0x11111111u);
  // None writes a zero word, an offset that leads nowhere.
  EXPECT_EQ(U32(image, bBody + 16), 0u);
  // The texts live in a trailing STRG chunk: count, offsets, then length-prefixed texts.
  const size_t strg = bBody + 20;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[strg]), 4), "STRG");
  // Three uses of two different texts leave two entries.
  EXPECT_EQ(U32(image, strg + 8), 2u);
  // The offsets inside STRG lead to the length word, here 5 for "hello", while the fields of other
  // chunks lead to the characters behind it.
  EXPECT_EQ(U32(image, U32(image, strg + 12)), 5u);
  EXPECT_EQ(U32(image, 4), image.size() - 8);
}

// Four instructions of two words each start at 0, 8, 16 and 24; the third is not listed as a use.
// A use's second word receives, in its low 28 bits, the distance to the next use: 8 from the first
// to the second, then 24 - 8 = 16 to the fourth. The 0xF in the top four bits has to survive.
TEST(Datapack, LinksKeepTheBitsAboveTheLink) {
  datapack::GameDataWriter out;
  datapack::ChunkWriter& code = out.AddChunk("CODE");
  std::vector<datapack::Label> uses;
  for (int i = 0; i < 4; ++i) {
    if (i != 2) uses.push_back(code.Here());
    code.U32(0xC0DE).U32(0xF0000000u);
  }
  out.LinkOccurrences(uses, 28);
  const std::vector<uint8_t> image = out.Build();
  const size_t body = 16;
  EXPECT_EQ(U32(image, body + 4), 0xF0000008u);
  EXPECT_EQ(U32(image, body + 12), 0xF0000010u);  // skips the unused instruction
  EXPECT_EQ(U32(image, body + 28), 0xF0000000u);  // the last one links nowhere
  // The instruction left out of the list keeps its word as it was written.
  EXPECT_EQ(U32(image, body + 20), 0xF0000000u);
}

TEST(Datapack, HeaderFieldsStandWhereTheFormatPutsThem) {
  datapack::GameDataWriter out;
  datapack::Header h;
  h.formatVersion = 15;
  h.gameName = "name";
  h.configName = "cfg";
  h.displayName = "shown";
  h.windowWidth = 1280;
  h.windowHeight = 688;
  h.infoFlags = 0x08D2;
  h.gameId = 99;
  // The halves differ so that a swap would show: the low word 3 belongs at 0x70 and the high word
  // 1 at 0x74.
  h.featureSet = 0x0000000100000003ull;
  h.steamAppId = 480;
  // An order that is not ascending shows that the entries are written as given and not sorted.
  h.roomOrder = {2, 0, 1};
  datapack::WriteHeader(out, h);
  const std::vector<uint8_t> image = out.Build();
  const size_t body = 16;
  // The fixed part ends behind the room count at 0x80, which makes 0x84 bytes; three rooms of 4
  // bytes add 12.
  EXPECT_EQ(U32(image, 12), 0x84u + 12u);
  EXPECT_EQ(image[body + 1], 15);
  EXPECT_EQ(TextAt(image, U32(image, body + 0x08)), "cfg");
  EXPECT_EQ(U32(image, body + 0x14), 99u);
  EXPECT_EQ(TextAt(image, U32(image, body + 0x28)), "name");
  EXPECT_EQ(U32(image, body + 0x3C), 1280u);
  EXPECT_EQ(U32(image, body + 0x40), 688u);
  EXPECT_EQ(U32(image, body + 0x44), 0x08D2u);
  EXPECT_EQ(TextAt(image, U32(image, body + 0x64)), "shown");
  EXPECT_EQ(U32(image, body + 0x70), 3u);
  EXPECT_EQ(U32(image, body + 0x74), 1u);
  EXPECT_EQ(U32(image, body + 0x78), 480u);
  EXPECT_EQ(U32(image, body + 0x80), 3u);
  EXPECT_EQ(U32(image, body + 0x84), 2u);
  EXPECT_EQ(U32(image, body + 0x8C), 1u);

  // Older versions keep their room order earlier.
  const std::pair<uint8_t, size_t> places[] = {{7, 0x24}, {9, 0x64}, {10, 0x68}, {11, 0x70}, {12, 0x78}, {13, 0x7C}};
  // The place is that of the room count. The first room stands 4 bytes behind it and the third,
  // which is 1, 12 bytes behind it. Only the version changes between turns, so a wrong place comes
  // from the layout alone.
  for (const auto& [version, place] : places) {
    datapack::GameDataWriter older;
    h.formatVersion = version;
    datapack::WriteHeader(older, h);
    const std::vector<uint8_t> b = older.Build();
    EXPECT_EQ(U32(b, body + place), 3u) << int(version);
    EXPECT_EQ(U32(b, body + place + 12), 1u) << int(version);
  }
}

// The same options go through both layouts. The newer one keeps all flags together in one word;
// the older one gives a flag a whole word of its own, so bit 4 turns up as a 1 at 0x10 and bit 15
// as a 1 at 0x58.
TEST(Datapack, OptionLayoutsPlaceTheirWords) {
  datapack::Options o;
  o.flags = 1u << 4 | 1u << 15;
  o.windowColour = 0xABCDEF;
  o.constants = {{"A", "1"}};
  datapack::GameDataWriter newer;
  datapack::WriteOptions(newer, o);
  const std::vector<uint8_t> n = newer.Build();
  // 64 fixed bytes, ending with the constant count at 0x3C, and 8 for the one constant: the offset
  // of its name at 0x40 and that of its value at 0x44.
  EXPECT_EQ(U32(n, 12), 72u);
  EXPECT_EQ(U32(n, 16), 0x80000000u);
  EXPECT_EQ(U32(n, 20), 2u);
  EXPECT_EQ(U32(n, 24), o.flags);
  EXPECT_EQ(U32(n, 16 + 0x14), 0xABCDEFu);
  EXPECT_EQ(U32(n, 16 + 0x3C), 1u);
  EXPECT_EQ(TextAt(n, U32(n, 16 + 0x44)), "1");

  o.newLayout = false;
  datapack::GameDataWriter older;
  datapack::WriteOptions(older, o);
  const std::vector<uint8_t> b = older.Build();
  // Here the fixed part is 0x90 bytes, with the constant count as its last word at 0x8C; a
  // constant takes 8 bytes as before.
  EXPECT_EQ(U32(b, 12), 0x90u + 8u);
  EXPECT_EQ(U32(b, 16 + 0x10), 1u);  // show the cursor
  EXPECT_EQ(U32(b, 16 + 0x58), 1u);  // pause while inactive
  EXPECT_EQ(U32(b, 16 + 0x00), 0u);
  EXPECT_EQ(U32(b, 16 + 0x20), 0xABCDEFu);
  EXPECT_EQ(U32(b, 16 + 0x8C), 1u);
}

TEST(Datapack, CodeEntriesPointAtTheirBytecode) {
  // In the old form the bytecode follows its entry's name and length directly. In the new form the
  // entry has further fields and an offset to bytecode kept elsewhere.
  for (bool newForm : {false, true}) {
    datapack::GameDataWriter out;
    const std::vector<datapack::Label> code =
        datapack::WriteCode(out, {{"first", {1, 2, 3, 4}, 0, 0}, {"second", {9, 9, 9, 9, 9, 9, 9, 9}, 3, 2}}, newForm);
    const std::vector<uint8_t> image = out.Build();
    const size_t body = 16;
    ASSERT_EQ(U32(image, body), 2u);
    // The chunk starts with the entry count and one offset per entry, so the second entry's offset
    // is the third word.
    const uint32_t second = U32(image, body + 8);
    EXPECT_EQ(TextAt(image, U32(image, second)), "second");
    EXPECT_EQ(U32(image, second + 4), 8u);
    // The new form's offset counts from the field that holds it, at second + 12, and not from the
    // start of the image.
    const size_t bytecode = newForm ? second + 12 + U32(image, second + 12) : second + 8;
    // A label's position counts from the start of its chunk's body, hence the added body.
    EXPECT_EQ(bytecode, body + code[1].position) << newForm;
    EXPECT_EQ(image[bytecode], 9) << newForm;
    if (newForm) {
      EXPECT_EQ(image[second + 8], 3);
    }
  }
}

TEST(DatapackCommand, WritesAFileTheRunnerLoads) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("datapack_command_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "made.win").string();
  const std::string tool = std::string(HOLDOUT_TEST_BINARY_DIR) + "/tools/datapack/datapack";
  std::string out;
  // With an empty text to wait for, the result is the tool's exit code. The runner further down is
  // waited on until its main loop line appears, and kStopped is expected instead.
  ASSERT_EQ(RunUntil(tool, {file, "-name", "made", "-window", "320", "240", "-rooms", "3", "-options", "0x10"}, "", &out), 0)
      << out;
  out.clear();
  EXPECT_EQ(RunUntil(HoldoutBinary(), {"-game", file}, "Entering main loop.", &out), kStopped) << out;
  // 144 is the fixed 0x84 bytes of the header and 4 for each of the three rooms.
  EXPECT_NE(out.find("Process Chunk: GEN8   144\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Process Chunk: OPTN   64\n"), std::string::npos) << out;  // no constants
  out.clear();
  // -window takes a width and a height; with one number the command line is refused with exit code
  // 2.
  EXPECT_EQ(RunUntil(tool, {file, "-window", "320"}, "", &out), 2);
  EXPECT_NE(out.find("usage: datapack"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// -script and -code assemble their files into the game, which the bare runner then plays, with
// the debug file beside it; an assembly error names the file and line and writes nothing.
TEST(DatapackCommand, AssemblesScriptsAndRoomCode) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("datapack_code_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const char* name, const char* text) {
    const std::string path = (dir / name).string();
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text, f);
    std::fclose(f);
    return path;
  };
  // half divides its argument by 2 and returns the result. The room code calls it with 84 and
  // hands the answer to show_debug_message, so the runner must print 42; popz then drops what that
  // call returned.
  const std::string script = write("half.asm", "pushbltn.v argument0\npush.d 2\ndiv.d.v\nret.v\n");
  const std::string room = write("room.asm",
                                 "push.d 84\nconv.d.v\ncall.i half 1\ncall.i show_debug_message 1\npopz.v\n");
  const std::string bad = write("bad.asm", "push.d 1\nfrobnicate.v\n");
  const std::string file = (dir / "made.win").string();
  const std::string tool = std::string(HOLDOUT_TEST_BINARY_DIR) + "/tools/datapack/datapack";
  std::string out;
  ASSERT_EQ(RunUntil(tool, {file, "-script", "half", script, "-code", room}, "", &out), 0) << out;
  EXPECT_TRUE(std::filesystem::exists(dir / "made.qxdebug"));
  out.clear();
  EXPECT_EQ(RunUntil(HoldoutBinary(), {"-game", file}, "Entering main loop.", &out), kStopped) << out;
  // The line breaks on both sides keep a 42 inside a longer number or line from matching.
  EXPECT_NE(out.find("\n42\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Process Chunk: DBGI"), std::string::npos) << out;  // the debug file was read
  // The game made above has to go first, or the last check could not tell whether the failed run
  // wrote a file.
  std::filesystem::remove(file);
  out.clear();
  // An assembly error exits with 1, a refused command line with 2.
  EXPECT_EQ(RunUntil(tool, {file, "-code", bad}, "", &out), 1);
  EXPECT_NE(out.find("bad.asm: line 2: unknown instruction frobnicate"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(file));
  std::filesystem::remove_all(dir);
}

// Help asked anywhere prints the usage and writes nothing; a command line that names no output,
// two outputs, an unknown switch or a bad number is refused with the usage and writes nothing.
TEST(DatapackCommand, HelpAndRefusedCommandLines) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("datapack_refused_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "made.win").string();
  const std::string tool = std::string(HOLDOUT_TEST_BINARY_DIR) + "/tools/datapack/datapack";
  // Help ends with 0 even beside an output name, and refusals end with 2. The bad values are 300,
  // which is above the allowed 255, and 3x, which starts with a digit but is not a number as a
  // whole.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  } cases[] = {
      {{"--help"}, 0, "usage: datapack OUTPUT"},
      {{file, "-h"}, 0, "usage: datapack OUTPUT"},
      {{}, 2, "datapack: no output file named\nusage: datapack"},
      {{"-name", "made"}, 2, "datapack: no output file named\nusage: datapack"},
      {{file, "-bogus"}, 2, "datapack: unknown switch -bogus\nusage: datapack"},
      {{file, "--output"}, 2, "datapack: unknown switch --output\nusage: datapack"},
      {{file, (dir / "other.win").string()}, 2, "datapack: more than one output name"},
      {{"-version", "300", file}, 2, "datapack: -version needs a number from 0 to 255"},
      {{file, "-rooms", "3x"}, 2, "datapack: -rooms needs a count"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(RunUntil(tool, c.args, "", &out), c.exitCode) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(file)) << out;
    // Looks in the working directory, where the file would appear if the switch were taken for an
    // output name.
    EXPECT_FALSE(std::filesystem::exists("--help"));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
