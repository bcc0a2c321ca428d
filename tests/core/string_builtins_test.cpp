// String and conversion built-ins: 1-based character positions over UTF-8 text, clamping of bad
// positions and counts, search and replace, byte access, number formatting and conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "builtin_test_support.h"
#include "engine/core/memory_manager.h"
#include "engine/core/string_builtins.h"

namespace {

using Arg = std::variant<const char*, double>;

// Fixture over BuiltinTest, which supplies Call, Str, Text, Release and the error state these
// tests read. The helpers below turn plain C strings and doubles into argument values.
class StringBuiltinsTest : public BuiltinTest {
 protected:
  // Calls with texts and numbers; the result is handed back for the caller to release.
  static Value CallWith(const char* name, std::vector<Arg> args) {
    std::vector<Value> values;
    for (const Arg& a : args)
      values.push_back(std::holds_alternative<double>(a) ? Value::MakeReal(std::get<double>(a))
                                                         : Str(std::get<const char*>(a)));
    // Pointers are taken only after every value has been pushed, so a reallocation of values
    // cannot leave any of them dangling.
    std::vector<Value*> ptrs;
    for (Value& v : values) ptrs.push_back(&v);
    Value result = Call(name, ptrs);
    // Each argument is released right after the call, so the texts made by Str do not outlive it.
    // The result is not released here.
    for (Value& v : values) Release(v);
    return result;
  }
  static std::string TextOf(const char* name, std::vector<Arg> args) {
    Value result = CallWith(name, std::move(args));
    // A wrong kind is recorded against the built-in's name, and the table loop goes on to the next
    // case.
    EXPECT_TRUE(result.Is(ValueKind::String)) << name;
    const std::string text = Text(result);
    // The text is copied out before the result is released.
    Release(result);
    return text;
  }
  static double NumberOf(const char* name, std::vector<Arg> args) {
    Value result = CallWith(name, std::move(args));
    EXPECT_TRUE(result.Is(ValueKind::Real)) << name;
    return result.real;
  }
};

// One table row holds the built-in's name, its arguments in order (each a text or a number) and
// the text it must return.
struct TextCase {
  const char* name;
  std::vector<Arg> args;
  const char* expected;
};
// Same as TextCase, but for built-ins that return a real.
struct NumberCase {
  const char* name;
  std::vector<Arg> args;
  double expected;
};

// "é" is two bytes, "€" three.
constexpr const char* kE = "\xC3\xA9";

// Positions count characters from 1. Position 0 or below reads as 1 for char_at, copy and insert,
// while string_delete leaves the text alone at 0, and a position past the end gives an empty
// result. For example, copying 2 characters from position 2 of "€éx" skips the three bytes of €
// and returns "éx".
TEST_F(StringBuiltinsTest, PositionsAndCountsAreClampedNeverReadPastTheEnd) {
  // The last copy row starts at the lowest 32-bit integer with the highest count and still yields
  // the whole text.
  const TextCase cases[] = {
      {"string_char_at", {"abc", 0.0}, "a"},     {"string_char_at", {"abc", 1.0}, "a"},
      {"string_char_at", {"abc", 3.0}, "c"},     {"string_char_at", {"abc", 4.0}, ""},
      {"string_char_at", {"", 1.0}, ""},         {"string_char_at", {"a\xC3\xA9z", 2.0}, kE},
      {"string_copy", {"hello", 2.0, 3.0}, "ell"}, {"string_copy", {"hello", 0.0, 2.0}, "he"},
      {"string_copy", {"hello", 4.0, 10.0}, "lo"}, {"string_copy", {"hello", 9.0, 1.0}, ""},
      {"string_copy", {"hello", 2.0, -3.0}, ""},   {"string_copy", {"\xE2\x82\xAC\xC3\xA9x", 2.0, 2.0}, "\xC3\xA9x"},
      {"string_copy", {"hello", -2147483648.0, 2147483647.0}, "hello"},
      {"string_delete", {"hello", 2.0, 2.0}, "hlo"},  {"string_delete", {"hello", 2.0, 0.0}, "hello"},
      {"string_delete", {"hello", 6.0, 1.0}, "hello"}, {"string_delete", {"hello", 4.0, 99.0}, "hel"},
      {"string_delete", {"hello", 0.0, 2.0}, "hello"}, {"string_delete", {"\xC3\xA9\xC3\xA9z", 2.0, 1.0}, "\xC3\xA9z"},
      {"string_insert", {"X", "abc", 1.0}, "Xabc"},  {"string_insert", {"X", "abc", 99.0}, "abcX"},
      {"string_insert", {"X", "abc", -5.0}, "Xabc"}, {"string_insert", {"X", "abc", 3.0}, "abXc"},
      {"string_insert", {kE, "\xC3\xA9\xC3\xA9", 2.0}, "\xC3\xA9\xC3\xA9\xC3\xA9"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name + std::string(" expecting ") + c.expected);
    EXPECT_EQ(TextOf(c.name, c.args), c.expected);
  }
  // string_ord_at clamps a low position to the first character but gives -1 past the end.
  // string_byte_at clamps both ends and reads a byte as signed, so 0xC3, the lead byte of é, gives
  // 195 - 256 = -61. ord reads only the first character, so € followed by "!" gives 0x20AC.
  const NumberCase numbers[] = {
      {"string_length", {"h\xC3\xA9llo\xE2\x82\xAC"}, 6}, {"string_length", {""}, 0},
      {"string_byte_length", {"h\xC3\xA9"}, 3},
      {"string_ord_at", {"\xC3\xA9", 1.0}, 233},       {"string_ord_at", {"ab", -4.0}, 'a'},
      {"string_ord_at", {"ab", 3.0}, -1},              {"string_ord_at", {"", 1.0}, -1},
      {"string_byte_at", {"\xC3\xA9", 1.0}, -61},      {"string_byte_at", {"abc", 0.0}, 'a'},
      {"string_byte_at", {"abc", 99.0}, 'c'},          {"string_byte_at", {"", 1.0}, 0},
      {"ord", {""}, 0},                                {"ord", {"\xE2\x82\xAC!"}, 0x20AC},
  };
  for (const NumberCase& c : numbers) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NumberOf(c.name, c.args), c.expected);
  }
  // A text cut inside its last character: nothing reads past the terminator.
  EXPECT_EQ(NumberOf("string_length", {"ab\xE2\x82"}), 3);
  // "ab\xE2" holds three characters, counting the cut one, so position 4 lies past the end.
  EXPECT_EQ(NumberOf("string_ord_at", {"ab\xE2", 4.0}), -1);
  EXPECT_EQ(TextOf("string_copy", {"\xE2", 1.0, 5.0}).size(), 3u);  // re-encoded from what it decoded
}

// string_pos and string_count work in characters, so "x" after € and é is at 3, not at byte 6. An
// empty pattern or text finds nothing. string_count counts overlapping matches, so "aa" is found 3
// times in "aaaa", at 1, 2 and 3.
TEST_F(StringBuiltinsTest, SearchCountAndReplace) {
  const NumberCase numbers[] = {
      {"string_pos", {"lo", "hello"}, 4},  {"string_pos", {"", "hello"}, 0},
      {"string_pos", {"z", "hello"}, 0},   {"string_pos", {"a", ""}, 0},
      {"string_pos", {"l", "hello"}, 3},   {"string_pos", {"x", "\xE2\x82\xAC\xC3\xA9x"}, 3},
      {"string_pos", {"\xA9", "\xC3\xA9"}, 0},  // never inside a character
      {"string_count", {"aa", "aaaa"}, 3}, {"string_count", {"ab", "xabyab"}, 2},
      {"string_count", {"z", "abc"}, 0},   {"string_count", {"", "abc"}, 0},
      {"string_count", {kE, "\xC3\xA9\xC3\xA9x\xC3\xA9"}, 3},
  };
  for (const NumberCase& c : numbers) {
    // The trace reads the first argument as text; every row here starts with one, or std::get
    // would throw.
    SCOPED_TRACE(c.name + std::string(" ") + std::get<const char*>(c.args[0]));
    EXPECT_EQ(NumberOf(c.name, c.args), c.expected);
  }
  // string_replace_all steps past each replacement, so "aaaa" gives "bb" although string_count
  // finds three "aa", and "b" turned into "bb" is not rescanned. The euro row splits the literal
  // after each € so that the hex escape does not swallow the digit that follows.
  const TextCase texts[] = {
      {"string_replace_all", {"aaaa", "aa", "b"}, "bb"},   {"string_replace", {"aaaa", "aa", "b"}, "baa"},
      {"string_replace_all", {"aaaa", "", "b"}, "aaaa"},   {"string_replace", {"abc", "z", "y"}, "abc"},
      {"string_replace_all", {"", "a", "b"}, ""},          {"string_replace_all", {"abab", "b", "bb"}, "abbabb"},
      {"string_replace_all", {"a.b.c", ".", ""}, "abc"},   {"string_replace", {"x\xC3\xA9y", kE, "e"}, "xey"},
      {"string_replace_all", {"1-2-3", "-", "\xE2\x82\xAC"}, "1\xE2\x82\xAC" "2\xE2\x82\xAC" "3"},
  };
  for (const TextCase& c : texts) {
    SCOPED_TRACE(c.name + std::string(" expecting ") + c.expected);
    EXPECT_EQ(TextOf(c.name, c.args), c.expected);
  }
}

// The filters keep only ASCII letters and digits, dropping é. chr writes UTF-8: 2047 is the last
// two-byte value and 2048 the first three-byte one. ansi_char writes 233 as one unchanged byte,
// and string_format hands a text argument back as it is.
TEST_F(StringBuiltinsTest, BuildingAndFilteringText) {
  const TextCase cases[] = {
      {"string_repeat", {"ab", 3.0}, "ababab"},  {"string_repeat", {"ab", 0.0}, ""},
      {"string_repeat", {"ab", -2.0}, ""},
      {"string_letters", {"a1-B2\xC3\xA9"}, "aB"}, {"string_digits", {"a1-B2\xC3\xA9"}, "12"},
      {"string_lettersdigits", {"a1-B2\xC3\xA9"}, "a1B2"},
      {"string_lower", {"HeLLo 9!"}, "hello 9!"}, {"string_upper", {"HeLLo 9!"}, "HELLO 9!"},
      {"chr", {65.0}, "A"},           {"chr", {233.0}, kE},
      {"chr", {double(0x1F600)}, "\xEF\x98\x80"},  // three bytes from the low 16 bits
      {"chr", {0.0}, ""},             {"chr", {-191.0}, "A"},  // c <= 127: the low 7 bits
      {"chr", {2047.0}, "\xDF\xBF"},  {"chr", {2048.0}, "\xE0\xA0\x80"},
      {"ansi_char", {65.0}, "A"},     {"ansi_char", {0.0}, ""},  {"ansi_char", {233.0}, "\xE9"},
      {"string_format", {12.0, 0.0, 0.0}, "12"},
      {"string_format", {3.14159, 4.0, 2.0}, "  3.14"},
      {"string_format", {"keep", 9.0, 9.0}, "keep"},
      {"string_format", {-2.5, 0.0, 1.0}, "-2.5"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name + std::string(" expecting ") + c.expected);
    EXPECT_EQ(TextOf(c.name, c.args), c.expected);
  }
  // Case mapping keeps characters it does not change, whatever the user's locale.
  EXPECT_EQ(TextOf("string_lower", {"A\xE2\x82\xAC"}), "a\xE2\x82\xAC");
  // Formats whose text would run past 255 characters stay bounded.
  EXPECT_LE(TextOf("string_format", {1e300, 2147483647.0, 2147483647.0}).size(), 255u);
  // A negative width and negative decimals are bounded as well.
  EXPECT_LE(TextOf("string_format", {1.0, -2147483648.0, -5.0}).size(), 255u);
  // None of the calls above raised an error counted by Caught.
  EXPECT_EQ(Caught(), 0);
}

TEST_F(StringBuiltinsTest, SetByteAtReportsOutOfRangeAndKeepsTheText) {
  EXPECT_EQ(TextOf("string_set_byte_at", {"abc", 2.0, 344.0}), "aXc");  // b & 0xFF (0x158)
  EXPECT_EQ(TextOf("string_set_byte_at", {"abc", 2.0, 0.0}), "a");      // a zero byte ends the text
  // Neither in-range write was reported.
  EXPECT_FALSE(ErrorSeen);
  // Unlike string_byte_at, these positions are not clamped: 0, 4 and -1 all fall outside "abc" and
  // are reported.
  for (double at : {0.0, 4.0, -1.0}) {
    // The flag is cleared on each pass so that every position has to raise its own report.
    ErrorSeen = false;
    EXPECT_EQ(TextOf("string_set_byte_at", {"abc", at, 65.0}), "abc");
    EXPECT_TRUE(ErrorSeen);
    EXPECT_NE(LastReport().find("string_set_byte_at : index beyond end of string"), std::string::npos);
    // The report is not an aborting error.
    EXPECT_FALSE(ErrorAborting);
  }
}

// A real passed where a string is expected yields the getter's message and a result whose real is
// 0.
TEST_F(StringBuiltinsTest, WrongKindsRaiseTheGettersMessage) {
  Value number = Value::MakeReal(3);
  Value result = Call("string_length", {&number});
  EXPECT_EQ(LastError(), "string_length argument 1 incorrect type (0) expecting a String (QXGS)");
  EXPECT_EQ(result.real, 0);
  // A string value without a record reads as the empty text.
  Value bare{{.i64 = 0}, 0, uint32_t(ValueKind::String)};
  Value two = Value::MakeReal(2);
  Value copy = Call("string_copy", {&bare, &two, &two});
  EXPECT_EQ(Text(copy), "");
  Release(copy);
}

TEST_F(StringBuiltinsTest, Conversions) {
  // real
  struct RealCase {
    Value arg;
    double expected;
  };
  // real parses the leading number after the spaces and ignores the rest, so "-12.5e1" gives -125.
  Value text = Str("  -12.5e1xyz");
  // This text holds no leading number, so it converts to 0.
  Value empty = Str("abc");
  const RealCase reals[] = {{Value::MakeReal(2.5), 2.5},
                            {text, -125},
                            {empty, 0},
                            {Value::MakeInt32(-7), -7},
                            {Value::MakeInt64(1LL << 40), double(1LL << 40)}};
  for (const RealCase& c : reals) {
    // The case is copied because Call takes non-const pointers.
    Value arg = c.arg;
    const Value r = Call("real", {&arg});
    ASSERT_TRUE(r.Is(ValueKind::Real));
    EXPECT_EQ(r.real, c.expected);
  }
  EXPECT_EQ(Caught(), 0);
  // Bool and undefined are refused, and these messages carry no argument number.
  Value flag = Value::MakeBool(true);
  Call("real", {&flag});
  EXPECT_EQ(LastError(), "real argument incorrect type");
  Value undefined = Value::MakeUndefined();
  Call("int64", {&undefined});
  EXPECT_EQ(LastError(), "int64 argument incorrect type");

  // int64 and ptr
  Value minus = Value::MakeReal(-7.9);
  // The conversion truncates toward zero, so -7.9 gives -7.
  Value i = Call("int64", {&minus});
  ASSERT_TRUE(i.Is(ValueKind::Int64));
  EXPECT_EQ(i.i64, -7);
  // 2^53 + 1 cannot be held by a double, so the exact result shows the text is read as an integer
  // rather than through a real.
  Value big = Str("9007199254740993");
  i = Call("int64", {&big});
  EXPECT_EQ(i.i64, 9007199254740993LL);
  Value hex = Str("ff");
  // ptr reads its text as hexadecimal, so "ff" gives 0xFF.
  Value p = Call("ptr", {&hex});
  ASSERT_TRUE(p.Is(ValueKind::Pointer));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p.ptr), 0xFFu);

  // string: the display text
  struct DisplayCase {
    Value arg;
    const char* expected;
  };
  // A whole real shows no decimals, a fractional one shows two (2.5 as "2.50"), and -0.0 drops its
  // sign.
  const DisplayCase displays[] = {{Value::MakeReal(3), "3"},   {Value::MakeReal(2.5), "2.50"},
                                  {Value::MakeReal(-0.0), "0"}, {Value::MakeUndefined(), "undefined"},
                                  {Value::MakeInt32(-4), "-4"}, {text, "  -12.5e1xyz"}};
  for (const DisplayCase& c : displays) {
    Value arg = c.arg;
    Value s = Call("string", {&arg});
    EXPECT_EQ(Text(s), c.expected);
    Release(s);
  }
  Value nan = Value::MakeReal(std::nan(""));
  // Value_ToString returns a block that the caller frees through MemoryManager.
  char* shown = Value_ToString(&nan);
  EXPECT_STREQ(shown, "NaN");
  MemoryManager::Free(shown);
  // The texts are released only now, after every table that copied them has run.
  Release(text);
  Release(empty);
  Release(big);
  Release(hex);
}

}  // namespace
