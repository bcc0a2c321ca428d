// File handles: the text reading sequence, exact bytes on disk, appending from the program side,
// the slot limits, the legacy file, the report texts, and files that must not be replaced.
#include "engine/platform/file_handles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/memory_manager.h"
#include "engine/platform/file_system.h"
#include "tests/core/builtin_test_support.h"
#include "tests/platform/save_area_fixture.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteAll(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class FileHandlesTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterFileFunctions();
    std::filesystem::create_directories(area_.Root());
  }
  void TearDown() override {
    BinaryFiles_Reset();
    TextFiles_Reset();
    BuiltinTest::TearDown();
  }
  // Calls with arguments given as numbers or texts; the result as display text ("undefined" when
  // the call set none).
  static std::string Do(const char* name, std::vector<Value> args = {}) {
    std::vector<Value*> pointers;
    for (Value& v : args) pointers.push_back(&v);
    Value r = Call(name, pointers);
    std::string out = r.Is(ValueKind::Undefined) ? "undefined" : r.Is(ValueKind::String) ? Text(r) : Display(r);
    Release(r);
    for (Value& v : args) Release(v);
    return out;
  }
  static Value N(double v) { return Value::MakeReal(v); }
  static Value S(const char* t) { return Str(t); }
  // Forgets the last report, so that the next LastReport() is the next call's.
  static void ForgetReport() {
    if (LastErrorText) LastErrorText->Release();
    LastErrorText = nullptr;
  }
  std::string Saved(const std::string& name) const { return ReadAll(area_.Root() + name); }

  ScratchSaveArea area_;
};

TEST_F(FileHandlesTest, TextReadingFollowsLineEndsAndTheEnd) {
  WriteAll(area_.Root() + "lines.txt", "ab\r\ncd");
  const std::string id = Do("file_text_open_read", {S("lines.txt")});
  ASSERT_EQ(id, "1");
  const struct {
    const char* call;
    const char* result;
  } steps[] = {{"file_text_read_string", "ab"}, {"file_text_read_string", ""},   {"file_text_eoln", "1"},
               {"file_text_eof", "0"},          {"file_text_readln", "\r\n"},   {"file_text_read_string", "cd"},
               {"file_text_eof", "1"},          {"file_text_eoln", "1"},       {"file_text_readln", ""},
               {"file_text_read_string", ""}};
  for (const auto& step : steps) EXPECT_EQ(Do(step.call, {N(1)}), step.result) << step.call;
  Do("file_text_close", {N(1)});

  // The byte-order mark is skipped by text reads only.
  WriteAll(area_.Root() + "bom.txt", "\xEF\xBB\xBFhi 2.5\nx");
  ASSERT_EQ(Do("file_text_open_read", {S("bom.txt")}), "1");
  EXPECT_EQ(Do("file_text_readln", {N(1)}), "hi 2.5\n");
  Do("file_text_close", {N(1)});
  ASSERT_EQ(Do("file_text_open_read", {S("bom.txt")}), "1");
  EXPECT_EQ(Do("file_text_read_real", {N(1)}), "0");  // "hi" is no number
  EXPECT_EQ(Do("file_text_read_string", {N(1)}), "hi 2.5");
  Do("file_text_close", {N(1)});
  ASSERT_EQ(Do("file_bin_open", {S("bom.txt"), N(0)}), "1");
  EXPECT_EQ(Do("file_bin_read_byte", {N(1)}), "239");
  Do("file_bin_close", {N(1)});

  // Numbers: blanks and line ends are skipped, the text around them stays.
  ASSERT_EQ(Do("file_text_open_from_string", {S("  1.5\r\n-2e3x 7")}), "1");
  EXPECT_EQ(Do("file_text_read_real", {N(1)}), "1.50");
  EXPECT_EQ(Do("file_text_read_real", {N(1)}), "-2000");
  EXPECT_EQ(Do("file_text_read_string", {N(1)}), "x 7");
  Do("file_text_close", {N(1)});
}

// Lines at their edges, read as a game reads a file (a string, then the line end) against the
// bytes themselves: CR LF, a lone CR, empty lines, a long line, a zero byte, no final line end.
TEST_F(FileHandlesTest, LinesReadTheSameAtTheirEdges) {
  const std::string longLine(200000, 'w');
  const std::string content = std::string("a\r\n\r\n\nb\rc\n") + longLine + "\r\n" + std::string("x\0y z\r\n", 7) +
                              "\n\r\nlast";
  WriteAll(area_.Root() + "edges.txt", content);
  struct Read {
    std::string text, end;
  };
  const std::vector<Read> expected = {{"a", "\r\n"}, {"", "\r\n"}, {"", "\n"},        {"b", "\rc\n"}, {longLine, "\r\n"},
                                      {"x", "\r\n"}, {"", "\n"},   {"", "\r\n"}, {"last", ""}};
  ASSERT_EQ(Do("file_text_open_read", {S("edges.txt")}), "1");
  std::vector<Read> reads;
  while (Do("file_text_eof", {N(1)}) == "0" && reads.size() < 20) {
    Read read;
    read.text = Do("file_text_read_string", {N(1)});
    read.end = Do("file_text_readln", {N(1)});
    reads.push_back(read);
  }
  ASSERT_EQ(reads.size(), expected.size());
  for (size_t i = 0; i < reads.size(); ++i) {
    EXPECT_EQ(reads[i].text, expected[i].text) << "line " << i;
    EXPECT_EQ(reads[i].end, expected[i].end) << "line " << i;
  }
  // At the end both reads give nothing and the position stays.
  EXPECT_EQ(Do("file_text_read_string", {N(1)}), "");
  EXPECT_EQ(Do("file_text_readln", {N(1)}), "");
  EXPECT_EQ(Do("file_text_eof", {N(1)}), "1");
  Do("file_text_close", {N(1)});
}

// Short reads at the places where a line end or a zero byte may fall: a lone CR as the last byte,
// CR CR LF, zero bytes in the first and second place of a short piece and further on. Each step is
// a read of the rest of the line (s) or through the line feed (l) with the text it gives.
TEST_F(FileHandlesTest, ShortPiecesAroundLineEndsAndZeroBytesReadExactly) {
  struct Step {
    char call;
    std::string text;
  };
  const struct {
    std::string content;
    std::vector<Step> steps;
  } cases[] = {
      {"\r", {{'l', "\r"}, {'l', ""}}},
      {"a\r", {{'s', "a"}, {'l', "\r"}, {'s', ""}}},
      {"\r\r\n", {{'s', ""}, {'l', "\r\r\n"}, {'l', ""}}},
      {"\n\n", {{'l', "\n"}, {'s', ""}, {'l', "\n"}, {'l', ""}}},
      {std::string("\0\n", 2), {{'l', ""}, {'l', ""}}},
      {std::string("\n\0", 2), {{'l', "\n"}, {'l', ""}}},
      {std::string("a\0", 2), {{'l', "a"}}},
      {std::string("\r\0\nb", 4), {{'l', "\r"}, {'s', "b"}}},
      {std::string("ab\0cd\n", 6), {{'l', "ab"}}},
      {std::string("\0a\r\n", 4), {{'s', ""}, {'l', "\r\n"}}},
      {std::string("a\0\nb", 4), {{'s', "a"}, {'l', "\n"}, {'s', "b"}}},
      {std::string("\0\0\r\n", 4), {{'s', ""}, {'l', "\r\n"}}},
      {std::string("xyz\0\r\n", 6), {{'s', "xyz"}, {'l', "\r\n"}}},
      {"ab\rcd\r\n", {{'s', "ab"}, {'l', "\rcd\r\n"}}},
      {"ab\rcd\r\n", {{'s', "ab"}, {'s', ""}, {'l', "\rcd\r\n"}, {'l', ""}}},
  };
  for (const auto& c : cases) {
    WriteAll(area_.Root() + "short.txt", c.content);
    ASSERT_EQ(Do("file_text_open_read", {S("short.txt")}), "1");
    for (size_t i = 0; i < c.steps.size(); ++i)
      EXPECT_EQ(Do(c.steps[i].call == 's' ? "file_text_read_string" : "file_text_readln", {N(1)}), c.steps[i].text)
          << "step " << i << " of a file of " << c.content.size() << " bytes";
    EXPECT_EQ(Do("file_text_eof", {N(1)}), "1") << c.content.size() << " bytes";
    Do("file_text_close", {N(1)});
  }
}

// A zero byte at every place of lines on both sides of the 16- and 64-byte steps the line search
// takes, alone, doubled and right before the line end, among tabs and other control bytes that the
// search must pass over, with the last line's zero among the file's last bytes: the text stops at
// the zero, the line end after it is still found, and the next line starts where it should.
TEST_F(FileHandlesTest, AZeroByteAnywhereInALineCutsOnlyItsText) {
  struct Line {
    std::string content, end;
  };
  std::vector<Line> lines;
  for (const size_t length : {1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 63u, 64u, 65u, 100u}) {
    for (size_t zero = 0; zero < length; ++zero) {
      std::string content(length, 'q');
      for (size_t i = 0; i < length; ++i)
        content[i] = i % 5 == 3 ? "\t\x0b\x0c\x01"[i % 4] : char('a' + (i * 7 + length) % 26);
      content[zero] = '\0';
      if (zero % 3 == 1 && zero + 1 < length) content[zero + 1] = '\0';
      lines.push_back({content, zero % 2 ? "\n" : "\r\n"});
    }
  }
  lines.push_back({std::string("tail\0ab", 7), "\n"});
  lines.push_back({std::string("end\0", 4), ""});
  std::string file;
  for (const Line& line : lines) file += line.content + line.end;
  WriteAll(area_.Root() + "zeros.txt", file);

  ASSERT_EQ(Do("file_text_open_read", {S("zeros.txt")}), "1");
  size_t read = 0;
  while (Do("file_text_eof", {N(1)}) == "0" && read < lines.size()) {
    const Line& line = lines[read++];
    const std::string text = line.content.substr(0, line.content.find('\0'));
    // The string's own length as well: its text alone would stop at a zero byte kept in it.
    Value id = N(1);
    Value got = Call("file_text_read_string", {&id});
    ASSERT_TRUE(got.Is(ValueKind::String) && got.str) << "line " << read;
    EXPECT_EQ(std::string(got.str->text, size_t(got.str->length)), text) << "line " << read;
    Release(got);
    EXPECT_EQ(Do("file_text_readln", {N(1)}), line.end) << "line " << read;
  }
  EXPECT_EQ(read, lines.size());
  EXPECT_EQ(Do("file_text_eof", {N(1)}), "1");
  Do("file_text_close", {N(1)});
}

// The game's reads: each built-in called with its argument in one block and a new result, which
// then replaces what the variable held, as compiled code calls them. Lines of every length around
// the largest string a kept small block holds (its record and terminator included), CR LF, lone
// LF and CR, tabs, zero bytes, a long line and no final line end read as through the pointer
// call, the id a block that stays the caller's, and every block made is given back.
TEST_F(FileHandlesTest, TheGamesBlockCallsReadEveryLineAsThePointerCall) {
  struct Read {
    std::string text, end;
    bool operator==(const Read&) const = default;
  };
  std::string file;
  std::vector<Read> expected;
  const char* ends[] = {"\r\n", "\n", "\r\r\n"};
  for (const size_t length : {0u, 1u, 2u, 15u, 16u, 17u, 63u, 64u, 65u, 206u, 207u, 208u, 209u, 222u, 223u, 224u,
                              225u, 239u, 240u, 241u, 256u, 1000u, 200000u}) {
    std::string line(length, 'r');
    for (size_t i = 0; i < length; ++i) line[i] = i % 9 == 4 ? '\t' : char('a' + (i + length) % 26);
    if (length % 5 == 2) line[length / 2] = '\0';
    const char* end = ends[expected.size() % 3];
    file += line + end;
    expected.push_back({line.substr(0, line.find('\0')), end});
  }
  file += "no line end";
  expected.push_back({"no line end", ""});
  WriteAll(area_.Root() + "game.txt", file);

  const auto Bytes = [](const Value& v) {
    return v.Is(ValueKind::String) && v.str ? std::string(v.str->text, size_t(v.str->length)) : "not a string";
  };
  // Through the pointer call first, which also makes the shared line ends.
  ASSERT_EQ(Do("file_text_open_read", {S("game.txt")}), "1");
  std::vector<Read> byPointers;
  while (Do("file_text_eof", {N(1)}) == "0" && byPointers.size() <= expected.size()) {
    Value id = N(1);
    Value text = Call("file_text_read_string", {&id});
    Value end = Call("file_text_readln", {&id});
    byPointers.push_back({Bytes(text), Bytes(end)});
    Release(text);
    Release(end);
  }
  Do("file_text_close", {N(1)});
  const int32_t blocks = MemoryManager::BlockCount();
  ASSERT_EQ(Do("file_text_open_read", {S("game.txt")}), "1");
  std::vector<Read> byBlock;
  {
    const int32_t eof = IndexOf("file_text_eof"), readString = IndexOf("file_text_read_string"),
                  readln = IndexOf("file_text_readln");
    const Value id = N(1);
    Value atEnd = Value::MakeUndefined(), line = Value::MakeUndefined(), end = Value::MakeUndefined();
    const auto call = [&](int32_t index, Value& variable) {
      Value result = Value::MakeUndefined();
      Function_CallWithBlock(result, nullptr, nullptr, 1, &id, index);
      Release(variable);
      variable = result;
    };
    for (;;) {
      call(eof, atEnd);
      ASSERT_TRUE(atEnd.Is(ValueKind::Real));
      if (atEnd.real != 0 || byBlock.size() > expected.size()) break;
      call(readString, line);
      call(readln, end);
      byBlock.push_back({Bytes(line), Bytes(end)});
    }
    EXPECT_TRUE(id.Is(ValueKind::Real) && id.real == 1 && id.flags == 0);
    Release(line);
    Release(end);
  }
  Do("file_text_close", {N(1)});
  ASSERT_EQ(byBlock.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(byBlock[i].text, expected[i].text) << "line " << i;
    EXPECT_EQ(byBlock[i].end, expected[i].end) << "line " << i;
  }
  EXPECT_TRUE(byPointers == expected);
  EXPECT_EQ(MemoryManager::BlockCount(), blocks);
}

TEST_F(FileHandlesTest, WrittenTextReachesTheDiskExactlyAndOnlyAtClose) {
  ASSERT_EQ(Do("file_text_open_write", {S("out.txt")}), "1");
  Do("file_text_write_string", {N(1), S("a\nb")});
  Do("file_text_writeln", {N(1)});
  Do("file_text_write_string", {N(1), S("c\r\nd\n\n")});
  Do("file_text_write_real", {N(1), N(0.5)});
  Do("file_text_write_real", {N(1), N(1e20)});
  Do("file_text_write_string", {N(1), S("")});
  EXPECT_FALSE(std::filesystem::exists(area_.Root() + "out.txt"));
  Do("file_text_close", {N(1)});
  EXPECT_EQ(Saved("out.txt"), "a\r\nb\r\nc\r\nd\r\n\r\n0.5 1e+20 ");

  // A file left open is not written at shutdown; an open binary file is.
  ASSERT_EQ(Do("file_text_open_write", {S("never.txt")}), "1");
  Do("file_text_write_string", {N(1), S("lost")});
  ASSERT_EQ(Do("file_bin_open", {S("kept.bin"), N(1)}), "1");
  Do("file_bin_write_byte", {N(1), N(0x141)});
  Do("file_bin_write_byte", {N(1), N(-1)});
  File_CloseAll();
  EXPECT_FALSE(std::filesystem::exists(area_.Root() + "never.txt"));
  EXPECT_EQ(Saved("kept.bin"), std::string("\x41\xFF", 2));
}

TEST_F(FileHandlesTest, AppendingCopiesAProgramFileIntoTheSaveArea) {
  WriteAll(area_.Prog() + "log/notes.txt", "old\r\n");
  ASSERT_EQ(Do("file_text_open_append", {S("log/notes.txt")}), "1");
  Do("file_text_write_string", {N(1), S("new\n")});
  Do("file_text_close", {N(1)});
  EXPECT_EQ(Saved("log/notes.txt"), "old\r\nnew\r\n");
  EXPECT_EQ(ReadAll(area_.Prog() + "log/notes.txt"), "old\r\n");
  // A second append continues the save area's copy; reading finds that copy first.
  ASSERT_EQ(Do("file_text_open_append", {S("log/notes.txt")}), "1");
  Do("file_text_write_string", {N(1), S("more")});
  Do("file_text_close", {N(1)});
  ASSERT_EQ(Do("file_text_open_read", {S("log/notes.txt")}), "1");
  EXPECT_EQ(Do("file_text_readln", {N(1)}), "old\r\n");
  EXPECT_EQ(Do("file_text_readln", {N(1)}), "new\r\n");
  EXPECT_EQ(Do("file_text_readln", {N(1)}), "more");
  Do("file_text_close", {N(1)});
}

TEST_F(FileHandlesTest, BinaryFilesHaveThirtyOneSlotsAndKeepTheirPosition) {
  for (int i = 1; i <= kFileSlots; ++i) ASSERT_EQ(Do("file_bin_open", {S("b.bin"), N(1)}), std::to_string(i));
  EXPECT_EQ(Do("file_bin_open", {S("b.bin"), N(1)}), "-1");
  EXPECT_EQ(LastReport().find("Cannot open another file (maximum exceeded).") != std::string::npos, true);
  Do("file_bin_close", {N(7)});
  EXPECT_EQ(Do("file_bin_open", {S("b.bin"), N(1)}), "7");
  BinaryFiles_Reset();

  ASSERT_EQ(Do("file_bin_open", {S("data.bin"), N(2)}), "1");
  for (int b : {1, 2, 3, 4}) Do("file_bin_write_byte", {N(1), N(b)});
  Do("file_bin_seek", {N(1), N(1)});
  EXPECT_EQ(Do("file_bin_size", {N(1)}), "4");
  EXPECT_EQ(Do("file_bin_position", {N(1)}), "1");
  EXPECT_EQ(Do("file_bin_read_byte", {N(1)}), "2");
  Do("file_bin_seek", {N(1), N(4)});
  EXPECT_EQ(Do("file_bin_read_byte", {N(1)}), "0");
  EXPECT_NE(LastReport().find("Error reading byte."), std::string::npos);
  Do("file_bin_close", {N(1)});
  EXPECT_EQ(Saved("data.bin"), std::string("\x01\x02\x03\x04", 4));

  // Mode 2 reads what is there; rewrite empties it and only writes from then on.
  ASSERT_EQ(Do("file_bin_open", {S("data.bin"), N(5)}), "1");
  EXPECT_EQ(Do("file_bin_read_byte", {N(1)}), "1");
  Do("file_bin_rewrite", {N(1)});
  EXPECT_EQ(Do("file_bin_size", {N(1)}), "0");
  Do("file_bin_write_byte", {N(1), N(9)});
  EXPECT_EQ(Do("file_bin_read_byte", {N(1)}), "0");
  Do("file_bin_close", {N(1)});
  EXPECT_EQ(Saved("data.bin"), "\x09");
}

TEST_F(FileHandlesTest, TheLegacyFileReadsAsATextStream) {
  Do("file_open_write", {S("legacy.txt")});
  Do("file_write_string", {S("a\nb")});
  Do("file_write_real", {N(1.5)});
  Do("file_writeln");
  Do("file_write_real", {N(-2)});
  Do("file_close");
  EXPECT_EQ(Saved("legacy.txt"), "a\r\nb    1.5000\r\n   -2.0000");

  Do("file_open_append", {S("legacy.txt")});
  Do("file_writeln");
  Do("file_close");
  EXPECT_EQ(Saved("legacy.txt"), "a\r\nb    1.5000\r\n   -2.0000\r\n");

  Do("file_open_read", {S("legacy.txt")});
  EXPECT_EQ(Do("file_read_string"), "a");
  EXPECT_EQ(Do("file_readln"), "b    1.5000\n");
  EXPECT_EQ(Do("file_read_real"), "-2");
  EXPECT_EQ(Do("file_eof"), "0");
  EXPECT_EQ(Do("file_readln"), "\n");
  EXPECT_EQ(Do("file_eof"), "0");
  EXPECT_EQ(Do("file_read_string"), "");
  EXPECT_EQ(Do("file_eof"), "1");
  Do("file_close");

  // A missing file opens nothing and says nothing; the reads then report.
  ForgetReport();
  Do("file_open_read", {S("missing.txt")});
  EXPECT_EQ(LastReport(), "");
  EXPECT_EQ(Do("file_read_string"), "undefined");
  EXPECT_NE(LastReport().find("File not opened for reading."), std::string::npos);
}

TEST_F(FileHandlesTest, WrongHandlesReportAndChangeNothing) {
  ASSERT_EQ(Do("file_text_open_from_string", {S("x")}), "1");
  EXPECT_EQ(Do("file_text_eof", {N(1.9)}), "0");  // a fractional id is truncated
  const struct {
    const char* call;
    std::vector<double> args;
    const char* report;
  } cases[] = {
      {"file_bin_rewrite", {1}, "Trying to rewrite unopened file."},
      {"file_bin_close", {0}, "Trying to close unopened file."},
      {"file_bin_seek", {32, 0}, "File is not opened."},
      {"file_bin_size", {-1}, "File is not opened."},
      {"file_bin_position", {3}, "File is not opened."},
      {"file_bin_read_byte", {1}, "File is not opened."},
      {"file_bin_write_byte", {1, 1}, "File is not opened."},
      {"file_text_close", {32}, "Trying to close text file that has not been opened."},
      {"file_text_eof", {2}, "File is not opened for reading."},
      {"file_text_eoln", {0}, "File is not opened for reading."},
      {"file_text_read_string", {40}, "File is not opened for reading."},
      {"file_text_read_real", {2}, "File is not opened for reading."},
      {"file_text_readln", {2}, "File is not opened for reading."},
      {"file_text_readln", {-0.5}, "File is not opened for reading."},
      {"file_text_eof", {1023.5}, "File is not opened for reading."},
      {"file_text_read_string", {1e12}, "File is not opened for reading."},
      {"file_text_read_string", {-4294967295.0}, "File is not opened for reading."},
      {"file_text_write_string", {1024}, "File not opened for writing."},
      {"file_text_writeln", {1}, "File not opened for writing."},
      {"file_text_write_real", {1, 2}, "File not opened for writing."},
      {"file_eof", {}, "File is not opened for reading."},
      {"file_read_real", {}, "File not opened for reading."},
      {"file_readln", {}, "File not opened for reading."},
      {"file_write_string", {}, "File not opened for writing."},
      {"file_write_real", {1}, "File not opened for writing."},
      {"file_writeln", {}, "File not opened for writing."},
  };
  for (const auto& c : cases) {
    std::vector<Value> args;
    for (double a : c.args) args.push_back(N(a));
    if (std::string(c.call) == "file_write_string") args.push_back(S("t"));
    ForgetReport();
    EXPECT_EQ(Do(c.call, args), "undefined") << c.call;
    EXPECT_NE(LastReport().find(c.report), std::string::npos) << c.call << ": " << LastReport();
  }
  // The string file is untouched by all of that; a free slot closes silently.
  EXPECT_EQ(Do("file_text_read_string", {N(1)}), "x");
  ForgetReport();
  Do("file_text_close", {N(5)});
  EXPECT_EQ(LastReport(), "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Do("file_text_open_from_string", {N(3)}), "-1");
  EXPECT_EQ(Do("file_text_open_read", {S("nowhere.txt")}), "-1");
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("ERROR!!! :: wrong type for filename\n"), std::string::npos);
  EXPECT_NE(log.find("ERROR!!! :: Failed to open file: nowhere.txt\n"), std::string::npos);
}

// Every form of an id finds the file that the plain number finds: a fraction truncates, the
// integer kinds, a bool and a numeric text convert. Reals below, between and past the slots, ones
// that are not finite, and ids of slots that are free or open for writing report; so does the id
// of a file closed again, and every id after the tables are emptied.
TEST_F(FileHandlesTest, IdsOfEveryFormFindTheFileOpenForReading) {
  WriteAll(area_.Root() + "ids.txt", "ab\r\ncd");
  ASSERT_EQ(Do("file_text_open_read", {S("ids.txt")}), "1");
  ASSERT_EQ(Do("file_text_open_write", {S("out.txt")}), "2");
  const struct {
    const char* form;
    std::function<Value()> id;
    bool found;
  } cases[] = {
      {"1", [] { return N(1); }, true},
      {"1.999", [] { return N(1.999); }, true},
      {"int32 1", [] { return Value::MakeInt32(1); }, true},
      {"int64 1", [] { return Value::MakeInt64(1); }, true},
      {"int64 2^32 + 1", [] { return Value::MakeInt64((int64_t(1) << 32) + 1); }, true},
      {"true", [] { return Value::MakeBool(true); }, true},
      {"\"1\"", [] { return S("1"); }, true},
      {"0.999", [] { return N(0.999); }, false},
      {"0", [] { return N(0); }, false},
      {"-0", [] { return N(-0.0); }, false},
      {"-1", [] { return N(-1); }, false},
      {"2 (writing)", [] { return N(2); }, false},
      {"int32 2 (writing)", [] { return Value::MakeInt32(2); }, false},
      {"3 (free)", [] { return N(3); }, false},
      {"31.5 (free)", [] { return N(31.5); }, false},
      {"32", [] { return N(32); }, false},
      {"2^31 + 1", [] { return N(2147483649.0); }, false},
      {"1e300", [] { return N(1e300); }, false},
      {"-1e300", [] { return N(-1e300); }, false},
      {"infinity", [] { return N(INFINITY); }, false},
      {"-infinity", [] { return N(-INFINITY); }, false},
      {"NaN", [] { return N(NAN); }, false},
      {"false", [] { return Value::MakeBool(false); }, false},
  };
  for (const auto& c : cases) {
    for (const char* call : {"file_text_eof", "file_text_eoln"}) {
      ForgetReport();
      EXPECT_EQ(Do(call, {c.id()}), c.found ? "0" : "undefined") << call << " " << c.form;
      EXPECT_EQ(LastReport().find("File is not opened for reading.") != std::string::npos, !c.found)
          << call << " " << c.form << ": " << LastReport();
    }
  }
  // Reads through other forms move the same position.
  EXPECT_EQ(Do("file_text_read_string", {Value::MakeInt32(1)}), "ab");
  EXPECT_EQ(Do("file_text_readln", {Value::MakeBool(true)}), "\r\n");
  EXPECT_EQ(Do("file_text_read_string", {S("1")}), "cd");
  EXPECT_EQ(Do("file_text_eof", {N(1.5)}), "1");
  // Closed, the id reports; opened again it reads from the start; after the tables are emptied
  // it reports again.
  Do("file_text_close", {N(1)});
  for (const char* call : {"file_text_eof", "file_text_read_string", "file_text_readln"}) {
    ForgetReport();
    EXPECT_EQ(Do(call, {N(1)}), "undefined") << call;
    EXPECT_NE(LastReport().find("File is not opened for reading."), std::string::npos) << call;
  }
  ASSERT_EQ(Do("file_text_open_read", {S("ids.txt")}), "1");
  EXPECT_EQ(Do("file_text_readln", {N(1)}), "ab\r\n");
  TextFiles_Reset();
  ForgetReport();
  EXPECT_EQ(Do("file_text_readln", {N(1)}), "undefined");
  EXPECT_NE(LastReport().find("File is not opened for reading."), std::string::npos);
}

// Empty files open and read as empty in every form.
TEST_F(FileHandlesTest, EmptyFilesReadAsEmpty) {
  WriteAll(area_.Root() + "empty.txt", "");
  ASSERT_EQ(Do("file_text_open_read", {S("empty.txt")}), "1");
  EXPECT_EQ(Do("file_text_eof", {N(1)}), "1");
  EXPECT_EQ(Do("file_text_eoln", {N(1)}), "1");
  EXPECT_EQ(Do("file_text_read_string", {N(1)}), "");
  EXPECT_EQ(Do("file_text_readln", {N(1)}), "");
  EXPECT_EQ(Do("file_text_read_real", {N(1)}), "0");
  Do("file_text_close", {N(1)});
  ASSERT_EQ(Do("file_bin_open", {S("empty.txt"), N(0)}), "1");
  EXPECT_EQ(Do("file_bin_size", {N(1)}), "0");
  EXPECT_EQ(Do("file_bin_read_byte", {N(1)}), "0");
  EXPECT_NE(LastReport().find("Error reading byte."), std::string::npos);
  Do("file_bin_close", {N(1)});
  Do("file_open_read", {S("empty.txt")});
  EXPECT_EQ(Do("file_eof"), "0");
  EXPECT_EQ(Do("file_readln"), "");
  EXPECT_EQ(Do("file_eof"), "1");
  Do("file_close");
  ASSERT_EQ(Do("file_text_open_from_string", {S("")}), "1");
  EXPECT_EQ(Do("file_text_eof", {N(1)}), "1");
  Do("file_text_close", {N(1)});
  EXPECT_EQ(Saved("empty.txt"), "");
}

// A name outside the save area fails at open, so nothing written to it is silently lost.
TEST_F(FileHandlesTest, RefusedNamesFailAtOpen) {
  const std::string outside = area_.Top() + "/work/out.txt";
  testing::internal::CaptureStdout();
  EXPECT_EQ(Do("file_text_open_write", {S(outside.c_str())}), "-1");
  EXPECT_EQ(Do("file_text_open_append", {S(outside.c_str())}), "-1");
  EXPECT_EQ(Do("file_bin_open", {S(outside.c_str()), N(1)}), "-1");
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("Error! not allowing save with filename"), std::string::npos);
  EXPECT_NE(log.find("Error opening binary file " + outside), std::string::npos);
  Do("file_open_write", {S(outside.c_str())});
  EXPECT_NE(LastReport().find("Error opening file for writing."), std::string::npos);
  Do("file_open_append", {S(outside.c_str())});
  EXPECT_NE(LastReport().find("Error opening file for appending."), std::string::npos);
  Do("file_write_string", {S("x")});
  EXPECT_NE(LastReport().find("File not opened for writing."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(outside));
}

// A file that is there but cannot be read (here: too large to hold) is never replaced by the
// little that was written to its handle.
TEST_F(FileHandlesTest, AFileThatCannotBeReadIsNotReplaced) {
  const std::string big = area_.Root() + "big.log";
  { std::ofstream(big) << "x"; }
  const uintmax_t size = (uintmax_t(1) << 31) + 16;
  std::filesystem::resize_file(big, size);  // sparse: no real disk space
  testing::internal::CaptureStdout();
  ASSERT_EQ(Do("file_text_open_append", {S("big.log")}), "1");
  Do("file_text_write_string", {N(1), S("tail")});
  Do("file_text_close", {N(1)});
  ASSERT_EQ(Do("file_bin_open", {S("big.log"), N(2)}), "1");
  Do("file_bin_close", {N(1)});
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::filesystem::file_size(big), size);
  EXPECT_NE(log.find("could not be read"), std::string::npos);
  // Writing it afresh is what the game asked for, and happens.
  ASSERT_EQ(Do("file_text_open_write", {S("big.log")}), "1");
  Do("file_text_close", {N(1)});
  EXPECT_EQ(std::filesystem::file_size(big), 0u);
}

}  // namespace
