// Debug tables, source lines and the instruction listing: directives and their names, clamped
// and negative offsets, empty texts and long lines, one listing line per type and operand kind,
// and the listing of every instruction form the assembler writes.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/variable_names.h"
#include "engine/core/vm_core.h"
#include "engine/core/vm_debug.h"
#include "engine/core/vm_diagnostics.h"
#include "tools/datapack/assembler.h"

namespace vm_diagnostics_test {

namespace {

VMDebugEntry Entry(int32_t source) { return VMDebugEntry{0, source}; }

// A text whose second line is a directive of section "rwl_Object_door_0_0_3" numbered 10.
const char kSectioned[] =
    "first\r\n"                          // 0
    "#line rwl_Object_door_0_0_3 10\r\n"  // 7
    "third\r\n"                          // 39
    "fourth\r\n";                        // 46

}  // namespace

TEST(SourceLines, LineNumbersByDirective) {
  const struct {
    const char* text;
    int32_t offset;
    int32_t line;
    const char* name;
  } cases[] = {
      {kSectioned, 0, 1, ""},
      {kSectioned, 3, 1, ""},
      {kSectioned, 7, 9, "rwl_Object_door_0_0_3"},  // the directive's own line
      {kSectioned, 39, 10, "rwl_Object_door_0_0_3"},
      {kSectioned, 44, 10, "rwl_Object_door_0_0_3"},
      {kSectioned, 46, 11, "rwl_Object_door_0_0_3"},
      {kSectioned, 1000, 11, "rwl_Object_door_0_0_3"},  // clamped to the last character
      {kSectioned, -1, -1, ""},
      {kSectioned, INT32_MIN, -1, ""},
      // A directive on the very first line has no newline before it.
      {"#line top 5\r\nx\r\n", 13, 2, ""},
      {"", 0, 1, ""},
      {"", 1, -1, ""},
      {"a\r\nb\r\nc", 6, 3, ""},
      // Continuation bytes are stepped over on the way back.
      {"\xc3\xa9\xc3\xa9\r\n\xe2\x82\xac x", 9, 2, ""},
      // A number beyond 32 bits is held at the largest line.
      {"#\r\n#line big 99999999999\r\nx\r\ny", 28, INT32_MAX, "big"},
      {"#\r\n#line neg -7\r\nx", 17, -7, "neg"},
      // No blank after the name: the name ends with the line, the number reads as 0.
      {"#\r\n#line bare\r\nx", 15, 0, "bare"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.offset));
    const VMDebugEntry e = Entry(c.offset);
    std::string name = "stale";
    EXPECT_EQ(Source_FindLineDirective(&e, c.text, &name), c.line);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(Source_FindLineDirective(&e, c.text, nullptr), c.line);
  }
  const VMDebugEntry e = Entry(0);
  EXPECT_EQ(Source_FindLineDirective(nullptr, kSectioned, nullptr), -1);
  EXPECT_EQ(Source_FindLineDirective(&e, nullptr, nullptr), -1);
}

TEST(SourceLines, LineTexts) {
  const std::string longLine(300, 'x');
  // A two-byte character that would end at byte 256 is left out whole.
  const std::string crossing = std::string(254, 'y') + "\xc3\xa9" + "z";
  const std::string fitting = std::string(253, 'y') + "\xc3\xa9" + "z";
  const struct {
    std::string text;
    int32_t offset;
    std::string line;
  } cases[] = {
      {kSectioned, 0, "first"},
      {kSectioned, 7, "#line rwl_Object_door_0_0_3 10"},
      {kSectioned, 41, "third"},
      {kSectioned, 45, "third"},  // at the line's own line end
      {kSectioned, 9999, "fourth"},
      {kSectioned, -3, "<unknown source line>"},
      {"", 0, ""},
      {"", 5, "<unknown source line>"},
      {"a\nbee\nc", 3, "bee"},  // a bare LF ends the line too
      {longLine, 10, std::string(255, 'x')},
      {crossing + "\r\nnext", 3, std::string(254, 'y')},
      {fitting, 3, std::string(253, 'y') + "\xc3\xa9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + " @" + std::to_string(c.offset));
    const VMDebugEntry e = Entry(c.offset);
    const char* text = Source_GetLineText(&e, c.text.c_str());
    EXPECT_EQ(text, c.line);
    EXPECT_LE(std::strlen(text), 255u);
  }
  EXPECT_STREQ(Source_GetLineText(nullptr, kSectioned), "<unknown source line>");
}

TEST(SourceLines, DebugTableEntries) {
  const int32_t words[] = {0, 0, 8, 10, 20, 30};
  std::vector<uint8_t> bytes(sizeof words + 1);  // one byte more: entries start unaligned
  std::memcpy(bytes.data() + 1, words, sizeof words);
  VMBuffer table;
  table.data = bytes.data() + 1;
  table.size = int32_t(sizeof words);
  const struct {
    int32_t offset;
    int32_t source;  // -1: no entry
  } cases[] = {{-1, -1}, {0, 0}, {7, 0}, {8, 10}, {19, 10}, {20, 30}, {INT32_MAX, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    const VMDebugEntry* e = DebugInfo_FindEntry(&table, c.offset);
    if (c.source < 0) {
      EXPECT_EQ(e, nullptr);
    } else {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(DebugEntry_Load(e).sourceOffset, c.source);
    }
  }
  EXPECT_EQ(DebugInfo_FindEntry(nullptr, 0), nullptr);
  table.size = 7;  // less than one whole entry
  EXPECT_EQ(DebugInfo_FindEntry(&table, 0), nullptr);
  table.size = 12;  // a trailing half entry is no entry
  EXPECT_EQ(DebugEntry_Load(DebugInfo_FindEntry(&table, 100)).sourceOffset, 0);
}

TEST(Listing, NamesSuffixesAndSizes) {
  EXPECT_STREQ(VM_OpcodeName(0xC1), "push.l");
  EXPECT_STREQ(VM_OpcodeName(0x99), "call");
  EXPECT_STREQ(VM_OpcodeName(0xD9), "call");
  EXPECT_STREQ(VM_OpcodeName(0xFF), "break");
  EXPECT_STREQ(VM_OpcodeName(0x9F), "unknown");
  EXPECT_STREQ(VM_OpcodeName(0x00), "unknown");
  const char* suffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", "", "", "", "", "", "", "", ".e"};
  const int32_t file[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (uint32_t t = 0; t < 16; ++t) {
    EXPECT_STREQ(VM_TypeSuffix(t), suffixes[t]) << t;
    EXPECT_EQ(VM_InlineOperandSize(t), file[t]) << t;
    EXPECT_EQ(VM_OperandSize(t), t == 7 ? 4 : file[t]) << t;
  }
}

namespace {

void NoOp(Value&, CInstance*, CInstance*, int, Value*) {}

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VM_Reset();
    Function_Free();
    Function_Add("twice", NoOp, 1, false);
    Code_Variable_Reset();
    Code_Variable_Init(4, 4);
    Code_Variable_SetVersionMode(true);
  }
  void TearDown() override {
    Code_Variable_Reset();
    Function_Free();
    VM_Reset();
  }

  // Assembles with the names registered as the loader would, and lists the code.
  std::string List(const std::string& source) {
    std::string error;
    texts_.clear();
    EXPECT_TRUE(datapack::Assemble("gml_Script_list", source, &code_, &error)) << error;
    std::map<std::pair<std::string, int32_t>, int32_t> ids;
    datapack::ResolveAssembledCode(
        &code_,
        [&](const std::string& name, int32_t kind) {
          auto key = std::make_pair(name, kind);
          if (!ids.count(key)) {
            const int32_t slot = int32_t(std::count_if(ids.begin(), ids.end(), [&](auto& e) { return e.first.second == kind; }));
            ids[key] = Code_Variable_SetName(name.c_str(), kind, slot);
          }
          return ids[key];
        },
        [&](const std::string& name) {
          int32_t id = -1;
          if (name.rfind("script", 0) == 0) return 100000 + std::stoi(name.substr(6));
          Function_Find(name.c_str(), &id);
          return id;
        },
        &texts_);
    // The string table: entry offsets, then {length, bytes} per text.
    image_.assign(4 * texts_.size(), 0);
    for (size_t i = 0; i < texts_.size(); ++i) {
      const uint32_t at = uint32_t(image_.size()), n = uint32_t(texts_[i].size());
      std::memcpy(image_.data() + 4 * i, &at, 4);
      image_.insert(image_.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 4);
      image_.insert(image_.end(), texts_[i].begin(), texts_[i].end());
    }
    VMGameStrings strings;
    strings.image = image_.data();
    strings.imageSize = image_.size();
    strings.count = uint32_t(texts_.size());
    VM_SetGameStrings(strings);
    VMBuffer buffer;
    buffer.data = code_.bytecode.data();
    buffer.size = int32_t(code_.bytecode.size());
    TErrStreamConsole out;
    VM_DumpCode("gml_Script_list", &buffer, &out);
    return out.Text();
  }

  // The listing without the offset and byte columns: mnemonic and operand, blanks squeezed.
  static std::vector<std::string> Columns(const std::string& listing) {
    std::vector<std::string> lines;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
      std::string rest = line.size() > 36 ? line.substr(36) : "";
      std::istringstream words(rest);
      std::string word, joined;
      while (words >> word) joined += (joined.empty() ? "" : " ") + word;
      lines.push_back(joined);
    }
    return lines;
  }

  datapack::AssembledCode code_;
  std::vector<std::string> texts_;
  std::vector<uint8_t> image_;
};

}  // namespace

TEST_F(ListingTest, EveryFormTheAssemblerWrites) {
  const char* source =
      "top:\n"
      "push.d 2.5\npush.f -1.25\npush.i 7\npush.l 9000000000\npush.b 1\npush.b 0\npush.e -3\n"
      "push.s \"hi there\"\npush.v self.hp\npush.v global.score\npush.v 3.hp\npush.v 100004.hp\n"
      "push.v stack.hp\npush.v self.list[]\npushv.v -10\npushloc.v i\npushglb.v score\npushbltn.v room\n"
      "pushi.e 5\npop.v.d self.x\npop.i.v global.score\npop.e.v 4 0\npopv.v -1\ndup.v 0\ndup.i 1 pick\n"
      "dupswap.v 1 1\nconv.i.v\nmul.d.d\ndiv.d.d\nrem.i.i\nmod.d.d\nadd.v.d\nadd.d.v\nsub.l.i\nand.b.b\nor.b.b\n"
      "xor.i.i\nneg.v\nnot.b\nshl.i.i\nshr.i.i\nset.v.d lt\npopz.v\nret.v\nexit.i\nbreak\nbreak -1\n"
      "b top\nbt end\nbf top\npushenv end\npopenv top\npopenv.break\ncall.i twice 1\ncall.i script123 0\n"
      "callv.v 2\npush.ds \"watch\"\n"
      "end:\n";
  const std::vector<std::string> expected = {
      "push.d 2.500000", "push.f -1.250000", "push.i 7", "push.l 9000000000", "push.b true", "push.b false",
      "push.e -3", "push.s \"hi there\"", "push.v $hp$", "push.v $score$",
      // An object's variables have no name table of their own.
      "push.v $<unknown variable>$", "push.v $hp$",
      "push.v $unknown$", "push.v $list$",
      // The short pushes name their variable by an operand without a target.
      "pushv.v", "push.l.v $unknown$", "push.g.v $unknown$", "push.b.v $unknown$", "push.i.i", "pop.v.d $x$",
      // The operand goes by the first type: an int32 pop shows the reference as a number.
      "pop.i.v -1610512736", "popv.e.v", "popv.v.d", "dup.v", "dup.i", "dup.v", "conv.i.v", "mul.d.d", "div.d.d",
      "rem.i.i", "mod.d.d", "add.v.d", "add.d.v", "sub.l.i", "and.b.b", "or.b.b", "xor.i.i", "neg.v.d", "not.b.d", "shl.i.i",
      "shr.i.i", "set.v.d", "popz.v", "ret.v", "exit.i", "break 0", "break -1", "b 0x00000000", "bt 0x00000140",
      "bf 0x00000000", "pushenv 0x00000140", "popenv 0x00000000", "popenv 0xffc00120", "call.i twice",
      "call.i 100123", "call.v", "push.ds \"\"",
  };
  const std::vector<std::string> listed = Columns(List(source));
  for (size_t i = 0; i < std::max(listed.size(), expected.size()); ++i)
    EXPECT_EQ(i < listed.size() ? listed[i] : "", i < expected.size() ? expected[i] : "") << i;

  // The debugger's texts fill push.ds.
  const char* watch[] = {"watch"};
  DebuggerStringTable = DebuggerStringTableRecord{watch, 1};
  EXPECT_EQ(Columns(List("push.ds \"watch\"\n")), std::vector<std::string>{"push.ds \"watch\""});
}

// With the code-dump flag set, every run lists its code on the runner's console first.
TEST_F(ListingTest, TheCodeDumpFlagListsEachRun) {
  List("push.d 1\npopz.d\n");
  CCode code(-1, false);
  code.name = "gml_Script_dumped";
  code.bytecode = std::make_unique<VMBuffer>();
  code.bytecode->data = code_.bytecode.data();
  code.bytecode->size = int32_t(code_.bytecode.size());
  for (const bool flag : {true, false}) {
    VMCodeDumpFlag = flag;
    testing::internal::CaptureStdout();
    VM_Execute(&code, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, flag ? "00000000 : 000000c0000000000000f03f push.d    1.000000\n"
                              "0000000c : 0000009e                 popz.d\n"
                            : "");
  }
}

TEST_F(ListingTest, WholeLinesAndDamagedCode) {
  EXPECT_EQ(List("push.d 2.5\nb next\nnext:\nret.v\n"),
            "00000000 : 000000c00000000000000440 push.d    2.500000\n"
            "0000000c : 010000b6                 b         0x00000010\n"
            "00000010 : 0000059c                 ret.v\n");
  // A call of a built-in index the table does not have lists its number.
  const uint8_t call[] = {0, 0, 0x02, 0xD9, 0x10, 0x27, 0, 0};  // call.i 10000
  TErrStreamConsole out;
  EXPECT_EQ(VM_DumpInstruction("x", call, 8, 0, &out), 8);
  EXPECT_NE(std::string(out.Text()).find("call.i    10000"), std::string::npos) << out.Text();
  // An operand cut short by the end lists the bytes that are there and reads nothing beyond.
  const uint8_t cut[] = {0, 0, 0, 0xC0, 1, 2};
  TErrStreamConsole cutOut;
  EXPECT_EQ(VM_DumpInstruction("x", cut, 6, 0, &cutOut), 12);
  EXPECT_EQ(std::string(cutOut.Text()), "00000000 : 000000c00102             push.d\n");
  const uint8_t tail[] = {0, 0, 0, 0x9D, 7, 7};
  TErrStreamConsole tailOut;
  VMBuffer buffer;
  buffer.data = tail;
  buffer.size = 6;
  VM_DumpCode("x", &buffer, &tailOut);
  EXPECT_EQ(std::string(tailOut.Text()), "00000000 : 0000009d                 exit.d\n00000004 : 0707\n");
  // A string index beyond the table lists empty quotes.
  const uint8_t text[] = {0, 0, 0x06, 0xC0, 0xff, 0xff, 0, 0};
  TErrStreamConsole textOut;
  VM_DumpInstruction("x", text, 8, 0, &textOut);
  EXPECT_NE(std::string(textOut.Text()).find("push.s    \"\""), std::string::npos) << textOut.Text();
}

}  // namespace vm_diagnostics_test
