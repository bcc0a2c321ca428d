// Ini files: the parser against a table of texts, the written form byte for byte and through
// Python's configparser, the built-ins, the command section, and writes that fail.
#include "engine/platform/ini_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/platform/file_system.h"
#include "tests/core/builtin_test_support.h"
#include "tests/platform/save_area_fixture.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What Python's configparser makes of a file: "[section] key=value" per key, in file order.
std::string ConfigParserView(const std::string& path) {
  const std::string script =
      "import configparser,sys\n"
      "p=configparser.ConfigParser(interpolation=None,strict=False,default_section='\\x00')\n"
      "p.optionxform=str\n"
      "p.read(sys.argv[1],encoding='utf-8')\n"
      "for s in p.sections():\n"
      "  for k,v in p.items(s): print('['+s+'] '+k+'='+v)\n";
  FILE* p = popen(("python3 - " + path + " 2>&1 <<'EOF'\n" + script + "EOF\n").c_str(), "r");
  std::string out;
  char buffer[512];
  while (p && std::fgets(buffer, sizeof buffer, p)) out += buffer;
  if (p) pclose(p);
  return out;
}

TEST(IniFile, ParserTable) {
  const struct {
    const char* text;
    const char* section;
    const char* key;
    const char* value;  // null: no such key
  } cases[] = {
      {"[s]\r\nk=v\r\n", "s", "k", "v"},
      {"[s]\n#comment\nk=v\n", "s", "k", "v"},         // a comment eats its LF and no more
      {"[s]\n;comment\rk=v", "s", "k", "v"},           // nor after a lone CR
      {"[s]\nk=\"a;b # c\" rest ; x\n", "s", "k", "a;b # c"},
      {"[s]\nk=abc  ; note\n", "s", "k", "abc"},
      {"[s]\nk=\" ab \"\n", "s", "k", " ab"},
      {"[s]\nk=\t v w\t\n", "s", "k", "v w"},
      {"[s]\nk='a\"b'\n", "s", "k", "a\"b"},
      {"[s]\nk=\"open\nm=1\n", "s", "k", "open"},
      {"[s]\nk=\"open\nm=1\n", "s", "m", "1"},
      {"[s]\nk=\n", "s", "k", nullptr},
      {"[s]\nk=", "s", "k", nullptr},
      {"[s]\nk= ; only a comment\nm=2\n", "s", "k", nullptr},
      {"[s]\nk= ; only a comment\nm=2\n", "s", "m", "2"},
      {"[s]\nk=\"\"\n", "s", "k", ""},
      {"[a]\nk=v\n", "A", "k", nullptr},               // case counts
      {"[a]\nk=v\n", "a", "K", nullptr},
      {"top=1\n[s]\nk=v\n", "s", "top", nullptr},      // keys before the first section are dropped
      {"[s]\nk=1\nk=2\n", "s", "k", "2"},               // the last one wins
      {"[s]\nj=1\n[s]\nk=2\n", "s", "j", nullptr},      // and so does the last section
      {"\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
      {"[s]\nbroken\nk=v\n", "s", "broken\nk", "v"},  // a line without "=" joins the next key
      {"[s]\nkey \t#=v\n", "s", "key", "v"},
      {"[s]\nk=v\n[t\nm=1\n", "s", "k", "v"},           // an unclosed "[" ends the parse
      {"[s]\nk=v\n[t\nm=1\n", "t", "m", nullptr},
      {"[a\nb]\nk=v\n", "a\nb", "k", "v"},
      {"junk [s] k=v", "s", "k", "v"},
      {"[s]\nk=v\r\nm=w", "s", "m", "w"},
      {"", "s", "k", nullptr},
      {"[", "", "k", nullptr},
  };
  for (const auto& c : cases) {
    IniFile ini;
    ini.Parse(c.text);
    const std::string* value = ini.Find(c.section, c.key);
    if (!c.value) {
      EXPECT_EQ(value, nullptr) << c.text;
    } else {
      ASSERT_NE(value, nullptr) << c.text;
      EXPECT_EQ(*value, c.value) << c.text;
    }
  }
}

TEST(IniFile, TextFormReversesTheParsedOrderAndQuotesEveryValue) {
  IniFile ini;
  ini.Parse("[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n");
  EXPECT_EQ(ini.Text(), "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"2\"\r\nx=\"1\"\r\n");
  EXPECT_FALSE(ini.Dirty());
  EXPECT_TRUE(ini.WriteString("a", "w", "new"));
  EXPECT_TRUE(ini.WriteString("c", "q", "say \"hi\""));
  EXPECT_FALSE(ini.WriteString(nullptr, "q", "x"));
  EXPECT_TRUE(ini.DeleteKey("a", "y"));
  EXPECT_FALSE(ini.DeleteKey("a", "y"));
  EXPECT_FALSE(ini.DeleteSection("none"));
  const std::string text = ini.Text();
  EXPECT_EQ(text, "[c]\r\nq='say \"hi\"'\r\n[b]\r\nz=\"3\"\r\n[a]\r\nw=\"new\"\r\nx=\"1\"\r\n");
  // Every parse reverses the order again, so two round trips give the text back.
  IniFile again;
  again.Parse(text);
  EXPECT_EQ(again.Text(), "[a]\r\nx=\"1\"\r\nw=\"new\"\r\n[b]\r\nz=\"3\"\r\n[c]\r\nq='say \"hi\"'\r\n");
  IniFile twice;
  twice.Parse(again.Text());
  EXPECT_EQ(twice.Text(), text);
  EXPECT_EQ(*again.Find("c", "q"), "say \"hi\"");
  EXPECT_EQ(again.ReadInt("a", "x", 0), 1);
  EXPECT_EQ(again.ReadInt("a", "w", 7), 0);
  EXPECT_EQ(again.ReadInt("a", "none", 7), 7);
  EXPECT_EQ(Ini_DecimalToInt("99999999999"), INT32_MAX);
  EXPECT_EQ(Ini_DecimalToInt(" -12abc"), -12);
}

// What is written reads back as what was written and nothing more: a line break in a value
// cannot start a key of its own, and a name that could not read back as itself is refused.
TEST(IniFile, WritesReadBackWithoutInjectedEntries) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
    bool written;
    const char* readBack;  // the value a parse of the text form gives
  } cases[] = {
      {"player", "name", "Bob\nadmin=1", true, "Bob"},
      {"player", "name", "Bob\r\n[admin]\r\nx=1", true, "Bob"},
      {"player", "name", "say \"hi\"\nadmin=1", true, "say \"hi\""},
      {"player", "name", "\nadmin=1", true, ""},
      {"player", "name", "it's \"x\"", true, "it's"},  // both quotes: cut at the second one
      {"sec]x", "k", "v", false, nullptr},
      {"a=b", "k", "v", false, nullptr},
      {"line\nbreak", "k", "v", false, nullptr},
      {"s", "k=v", "v", false, nullptr},
      {"s", "k]", "v", false, nullptr},
      {"s", "k\rx", "v", false, nullptr},
      {"s", "[k", "v", false, nullptr},
      {"s", "#k", "v", false, nullptr},
      {"s", " k", "v", false, nullptr},
      {"s", "k;", "v", false, nullptr},
      {"s", "k\t", "v", false, nullptr},
      {"s", "a #b; c", "v", true, "v"},
      {" s ", "", " v", true, " v"},
      {"s[", "k[", "v", true, "v"},
  };
  for (const auto& c : cases) {
    IniFile ini;
    ini.Parse("[other]\r\nkeep=\"1\"\r\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ini.WriteString(c.section, c.key, c.value), c.written) << c.section << " " << c.key;
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("a name may not hold") != std::string::npos, !c.written) << log;
    EXPECT_EQ(ini.Dirty(), c.written) << c.section << " " << c.key;
    IniFile back;
    back.Parse(ini.Text());
    // The document holds the entry written and the one it had; nothing else.
    size_t entries = 0;
    for (const IniSection& section : back.Sections()) entries += section.keys.size();
    EXPECT_EQ(entries, c.written ? 2u : 1u) << ini.Text();
    EXPECT_NE(back.Find("other", "keep"), nullptr) << ini.Text();
    if (c.written) {
      ASSERT_NE(back.Find(c.section, c.key), nullptr) << ini.Text();
      EXPECT_EQ(*back.Find(c.section, c.key), c.readBack);
    }
  }
}

class IniFileTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterFileFunctions();
    std::filesystem::create_directories(area_.Root());
  }
  void TearDown() override {
    Ini_Reset();
    BuiltinTest::TearDown();
  }
  static std::string Do(const char* name, std::vector<Value> args = {}) {
    std::vector<Value*> pointers;
    for (Value& v : args) pointers.push_back(&v);
    Value r = Call(name, pointers);
    std::string out = r.Is(ValueKind::Undefined) ? "undefined"
                      : r.Is(ValueKind::String)  ? (Value_GetStringText(&r) ? Text(r) : "<no text>")
                                                 : Display(r);
    Release(r);
    for (Value& v : args) Release(v);
    return out;
  }
  static Value N(double v) { return Value::MakeReal(v); }
  static Value S(const char* t) { return Str(t); }
  static void ForgetReport() {
    if (LastErrorText) LastErrorText->Release();
    LastErrorText = nullptr;
  }
  std::string Saved(const std::string& name) const { return ReadAll(area_.Root() + name); }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(area_.Root() + name, std::ios::binary) << bytes;
  }

  ScratchSaveArea area_;
};

TEST_F(IniFileTest, AChangedDocumentIsWrittenWholeAndOnlyThen) {
  Put("cfg.ini", "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n");
  Do("ini_open", {S("cfg.ini")});
  EXPECT_EQ(Do("ini_close"), "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"2\"\r\nx=\"1\"\r\n");
  EXPECT_EQ(Saved("cfg.ini"), "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n");  // unchanged: not written

  Do("ini_open", {S("cfg.ini")});
  Do("ini_write_string", {S("a"), S("x"), S("9")});
  Do("ini_close");
  EXPECT_EQ(Saved("cfg.ini"), "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"2\"\r\nx=\"9\"\r\n");
  EXPECT_EQ(ConfigParserView(area_.Root() + "cfg.ini"), "[b] z=\"3\"\n[a] y=\"2\"\n[a] x=\"9\"\n");

  // A program-side file is read when the save area has none, and written into the save area.
  std::ofstream(area_.Prog() + "shipped.ini") << "[s]\nk=v\n";
  Do("ini_open", {S("shipped.ini")});
  EXPECT_EQ(Do("ini_read_string", {S("s"), S("k"), S("")}), "v");
  Do("ini_write_real", {S("s"), S("n"), N(1)});
  Do("ini_open_from_string", {S("[t]\nk=1\n")});  // closing the file writes it
  EXPECT_EQ(Saved("shipped.ini"), "[s]\r\nn=\"1.000000\"\r\nk=\"v\"\r\n");
  EXPECT_EQ(ReadAll(area_.Prog() + "shipped.ini"), "[s]\nk=v\n");
  Do("ini_write_string", {S("t"), S("k"), S("2")});
  EXPECT_EQ(Do("ini_close"), "[t]\r\nk=\"2\"\r\n");  // a document from a text has no file
}

TEST_F(IniFileTest, BuiltinsReadWriteAndDelete) {
  Do("ini_open", {S("new.ini")});
  const struct {
    const char* call;
    std::vector<const char*> texts;
    double number;  // appended when not NaN
    const char* result;
  } steps[] = {
      {"ini_section_exists", {"s"}, NAN, "0"},
      {"ini_write_real", {"s", "r"}, 1, "undefined"},
      {"ini_read_string", {"s", "r"}, 0, "1.000000"},
      {"ini_read_real", {"s", "r"}, 0, "1"},
      {"ini_write_real", {"s", "r"}, -0.25, "undefined"},
      {"ini_read_real", {"s", "r"}, 0, "-0.25"},
      {"ini_read_string", {"s", "missing"}, 2.5, "2.50"},
      {"ini_read_string", {"s", "missing"}, 3, "3"},
      {"ini_read_real", {"s", "missing"}, 4.5, "4.50"},
      {"ini_write_string", {"s", "t", "abc"}, NAN, "undefined"},
      {"ini_read_real", {"s", "t"}, 9, "0"},
      {"ini_key_exists", {"s", "t"}, NAN, "1"},
      {"ini_key_exists", {"S", "t"}, NAN, "0"},
      {"ini_section_exists", {"s"}, NAN, "1"},
      {"ini_key_delete", {"s", "t"}, NAN, "undefined"},
      {"ini_key_exists", {"s", "t"}, NAN, "0"},
      {"ini_write_string", {"SYSTEM_COMMAND", "OTHER", "NOW"}, NAN, "undefined"},
      {"ini_section_exists", {"SYSTEM_COMMAND"}, NAN, "0"},
      {"ini_section_delete", {"s"}, NAN, "undefined"},
      {"ini_section_exists", {"s"}, NAN, "0"},
  };
  for (const auto& step : steps) {
    std::vector<Value> args;
    for (const char* t : step.texts) args.push_back(S(t));
    if (!std::isnan(step.number)) args.push_back(N(step.number));
    EXPECT_EQ(Do(step.call, args), step.result) << step.call << " " << step.texts[0];
  }
  EXPECT_FALSE(std::filesystem::exists(area_.Root() + "new.ini"));
  Do("ini_write_string", {S("x"), S("quote"), S("say \"hi\" ; now")});
  Do("ini_write_string", {S("SYSTEM_COMMAND"), S("INI_FILE_FLUSH"), S("NOW")});
  EXPECT_EQ(Saved("new.ini"), "[x]\r\nquote='say \"hi\" ; now'\r\n");
  EXPECT_FALSE(ScriptIni()->Dirty());
  Do("ini_close");
  Do("ini_open", {S("new.ini")});
  EXPECT_EQ(Do("ini_read_string", {S("x"), S("quote"), S("")}), "say \"hi\" ; now");
  EXPECT_EQ(Ini_ReadReal("x", "none", 6), 6);
}

TEST_F(IniFileTest, WithoutADocumentEveryCallReports) {
  const struct {
    const char* call;
    int texts;
    const char* report;
    const char* result;
  } cases[] = {
      {"ini_read_string", 3, "Trying to read from undefined INI file", "undefined"},
      {"ini_read_real", 2, "Trying to read from undefined INI file", "7"},
      {"ini_write_string", 3, "Trying to read from undefined INI file", "undefined"},
      {"ini_write_real", 2, "Trying to read from undefined INI file", "undefined"},
      {"ini_key_exists", 2, "Trying to read from undefined INI file", "undefined"},
      {"ini_section_exists", 1, "Trying to read from undefined INI file", "undefined"},
      {"ini_key_delete", 2, "Trying to change undefined INI file", "undefined"},
      {"ini_section_delete", 1, "Trying to change undefined INI file", "undefined"},
  };
  for (const auto& c : cases) {
    std::vector<Value> args;
    for (int i = 0; i < c.texts; ++i) args.push_back(S("s"));
    if (std::string(c.call).find("real") != std::string::npos) args.push_back(N(7));
    ForgetReport();
    EXPECT_EQ(Do(c.call, args), c.result) << c.call;
    EXPECT_NE(LastReport().find(c.report), std::string::npos) << c.call << ": " << LastReport();
  }
  EXPECT_EQ(Do("ini_close"), "<no text>");
}

// An empty or missing file is an empty document, and stays unwritten until it changes.
TEST_F(IniFileTest, EmptyAndMissingFilesAreEmptyDocuments) {
  Put("empty.ini", "");
  for (const char* name : {"empty.ini", "missing.ini"}) {
    Do("ini_open", {S(name)});
    EXPECT_EQ(Do("ini_section_exists", {S("s")}), "0") << name;
    EXPECT_EQ(Do("ini_read_string", {S("s"), S("k"), S("d")}), "d") << name;
    EXPECT_EQ(Do("ini_close"), "") << name;
  }
  EXPECT_EQ(Saved("empty.ini"), "");
  EXPECT_FALSE(std::filesystem::exists(area_.Root() + "missing.ini"));
}

// A file that is there but cannot be read (here: too large to hold) opens as an empty document
// that is never written over it.
TEST_F(IniFileTest, AFileThatCannotBeReadIsNotReplaced) {
  const std::string big = area_.Root() + "big.ini";
  Put("big.ini", "[s]\r\nk=\"v\"\r\n");
  const uintmax_t size = (uintmax_t(1) << 31) + 16;
  std::filesystem::resize_file(big, size);  // sparse: no real disk space
  testing::internal::CaptureStdout();
  Do("ini_open", {S("big.ini")});
  EXPECT_EQ(Do("ini_section_exists", {S("s")}), "0");
  Do("ini_write_string", {S("s"), S("k"), S("new")});
  Do("ini_write_string", {S("SYSTEM_COMMAND"), S("INI_FILE_FLUSH"), S("NOW")});
  EXPECT_EQ(Do("ini_close"), "[s]\r\nk=\"new\"\r\n");
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::filesystem::file_size(big), size);
  EXPECT_NE(log.find("Not writing " + std::string("big.ini") + ": the file there could not be read"), std::string::npos)
      << log;
  // Once it is gone the name is an ordinary new file again.
  std::filesystem::remove(big);
  Do("ini_open", {S("big.ini")});
  Do("ini_write_string", {S("s"), S("k"), S("new")});
  Do("ini_close");
  EXPECT_EQ(Saved("big.ini"), "[s]\r\nk=\"new\"\r\n");
}

// A write that fails keeps the change, so a later write can still save it.
TEST_F(IniFileTest, AFailedWriteKeepsTheDocumentChanged) {
  Put("blocked", "a file where the folder should be");
  testing::internal::CaptureStdout();
  Do("ini_open", {S("blocked/cfg.ini")});
  Do("ini_write_string", {S("s"), S("k"), S("v")});
  Do("ini_write_string", {S("SYSTEM_COMMAND"), S("INI_FILE_FLUSH"), S("NOW")});
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("Error writing ini file"), std::string::npos);
  EXPECT_TRUE(ScriptIni()->Dirty());
  std::filesystem::remove(area_.Root() + "blocked");
  Do("ini_close");
  EXPECT_EQ(Saved("blocked/cfg.ini"), "[s]\r\nk=\"v\"\r\n");
}

}  // namespace
