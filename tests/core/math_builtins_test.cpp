// Math and random built-ins: registration order, rounding and snapping rules, non-fatal errors,
// aggregates that keep the winning value's kind, geometry in single precision, and the direct
// entries that must agree with the handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "builtin_test_support.h"

namespace {

using MathBuiltinsTest = BuiltinTest;

// The first outputs of the generator seeded with 0 (checked against an independent model of it).
constexpr uint32_t kFirstDraw = 0x27c5f82du;
// The second output after seeding with 0, used for integer draws and for the draw after choose.
constexpr uint32_t kSecondDraw = 0x15b1730fu;

struct RealCase {
  const char* name;
  std::vector<double> args;
  double expected;
};

// Builds real values, calls the named builtin and requires a real result. An expected NaN is
// checked with isnan, since NaN never compares equal.
void ExpectCases(const std::vector<RealCase>& cases) {
  for (const RealCase& c : cases) {
    std::string trace = c.name;
    for (double a : c.args) trace += " " + std::to_string(a);
    SCOPED_TRACE(trace);
    std::vector<Value> values;
    for (double a : c.args) values.push_back(Value::MakeReal(a));
    std::vector<Value*> ptrs;
    for (Value& v : values) ptrs.push_back(&v);
    const Value result = BuiltinTest::Call(c.name, ptrs);
    ASSERT_TRUE(result.Is(ValueKind::Real));
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(result.real));
    else
      EXPECT_EQ(result.real, c.expected);
  }
}

TEST_F(MathBuiltinsTest, RegistersTheWholeListInTableOrder) {
  // 108 entries after registration. The spot checks fix each one's index, argument count (-1 for
  // any number) and flag, which is 1 here only for clamp and lerp.
  EXPECT_EQ(Function_Count(), 108);
  struct Entry {
    const char* name;
    int32_t index;
    int32_t count;
    int32_t flag;
  };
  const Entry entries[] = {{"is_bool", 0, 1, 0},         {"array_set_2D_post", 21, 4, 0}, {"random", 22, 1, 0},
                           {"randomize", 29, 0, 0},       {"min", 60, -1, 0},              {"min3", 62, 3, 0},
                           {"choose", 66, -1, 0},         {"clamp", 67, 3, 1},             {"lerp", 68, 3, 1},
                           {"real", 69, 1, 0},            {"string_format", 73, 3, 0},     {"string_count", 95, 2, 0},
                           {"point_distance", 96, 4, 0},  {"point_distance_3d", 100, 6, 0},
                           {"angle_difference", 107, 2, 0}};
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(IndexOf(e.name), e.index);
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t count = 0, flag = 0;
    Function_GetInfo(e.index, &entry, &handler, &count, &flag);
    EXPECT_EQ(count, e.count);
    EXPECT_EQ(flag, e.flag);
  }
}

TEST_F(MathBuiltinsTest, RoundingPowersAndLogarithms) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // round takes halves to even: 0.5→0, 2.5→2, 3.5→4, -2.5→-2. Results outside 32 bits become
  // -2147483648 either way, while 2147483647.4 stays in range.
  ExpectCases({
      {"round", {0.5}, 0},  {"round", {1.5}, 2},  {"round", {2.5}, 2},   {"round", {3.5}, 4},
      {"round", {-0.5}, 0}, {"round", {-2.5}, -2}, {"round", {-2.6}, -3}, {"round", {3e9}, -2147483648.0},
      {"round", {-3e9}, -2147483648.0}, {"round", {2147483647.4}, 2147483647.0},
      {"floor", {-1.5}, -2}, {"ceil", {-1.5}, -1}, {"ceil", {1.2}, 2},
      {"sign", {0}, 0},    {"sign", {-3}, -1},   {"sign", {0.1}, 1},
      {"frac", {-1.25}, -0.25}, {"frac", {3.75}, 0.75},
      {"abs", {-3.5}, 3.5}, {"sqr", {-3}, 9},     {"sqrt", {16}, 4},
      {"exp", {0}, 1},     {"ln", {0}, -inf},    {"ln", {-1}, nan},
      {"log2", {8}, 3},    {"log10", {1000}, 3}, {"logn", {2, 8}, 3},   {"power", {2, 10}, 1024},
      {"degtorad", {180}, 3.1415927410125732},   {"radtodeg", {3.1415927410125732}, 180},
      {"clamp", {5, 10, 0}, 0}, {"clamp", {5, 0, 10}, 5}, {"clamp", {-5, 0, 10}, 0},
      {"lerp", {0, 10, 1.5}, 15}, {"lerp", {2, 4, 0.5}, 3},
  });
  EXPECT_EQ(Caught(), 0);
  EXPECT_FALSE(ErrorSeen);  // logarithms of zero and negatives report nothing
}

TEST_F(MathBuiltinsTest, TrigonometryInSinglePrecisionSnapsTinyResults) {
  // Trigonometry runs in single precision and snaps results below a small limit to 0, so
  // tan(0.000001) gives 0. 0.00002 is above it and comes back as its float.
  ExpectCases({
      {"sin", {3.1415927410125732}, 0},  // the sine of single-precision pi is below the limit
      {"sin", {0.00002}, double(0.00002f)},
      {"tan", {0.000001}, 0},
      {"cos", {0}, 1},
      {"dcos", {90}, 0},
      {"dsin", {30}, 0.5},
      {"dsin", {90}, 1},
      {"dtan", {180}, 0},
      {"arctan2", {1, 0}, 1.5707963705062866},  // the first argument is y
      {"arctan", {1}, double(float(std::atan(1.0)))},
      {"darctan2", {1, 1}, 45},
      {"darctan2", {0, -1}, 180},
      {"darctan", {1}, 45},
      {"darcsin", {1}, 90},
      {"darccos", {0}, 90},
      {"arccos", {1}, 0},
      {"arcsin", {0.5}, double(float(std::asin(0.5)))},
  });
  EXPECT_FALSE(ErrorSeen);
}

TEST_F(MathBuiltinsTest, DomainErrorsAreNonFatalAndGiveZero) {
  struct Case {
    const char* name;
    double arg;
    const char* message;
  };
  // sqrt and the arc functions, in radians or degrees, report out-of-domain input without
  // stopping. Each returns a real 0.
  const Case cases[] = {{"sqrt", -1, "Cannot apply sqrt to negative number."},
                        {"arcsin", 1.5, "Error in function arcsin()."},
                        {"darcsin", -1.01, "Error in function arcsin()."},
                        {"arccos", 2, "Error in function arccos()."},
                        {"darccos", -2, "Error in function arccos()."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so each report is checked on its own.
    ErrorSeen = false;
    Value arg = Value::MakeReal(c.arg);
    const Value result = Call(c.name, {&arg});
    ASSERT_TRUE(result.Is(ValueKind::Real));
    EXPECT_EQ(result.real, 0);
    EXPECT_TRUE(ErrorSeen);
    EXPECT_NE(LastReport().find(c.message), std::string::npos) << LastReport();
    EXPECT_EQ(LastReport().find("FATAL"), std::string::npos);
    EXPECT_FALSE(ErrorAborting);  // the game goes on
  }
  EXPECT_EQ(Caught(), 0);  // not a runtime error
}

TEST_F(MathBuiltinsTest, WrongArgumentKindRaisesTheGetterMessage) {
  Value undefined = Value::MakeUndefined();
  // An undefined argument gives the real getter's message and a result of 0.
  const Value result = Call("abs", {&undefined});
  EXPECT_EQ(LastError(), "abs argument 1 incorrect type (5) expecting a Number (QXGR)");
  ASSERT_TRUE(result.Is(ValueKind::Real));
  EXPECT_EQ(result.real, 0);
  Value text = Str("1");
  Call("sin", {&text});  // single-precision arguments refuse texts
  EXPECT_EQ(LastError(), "sin argument 1 incorrect type (1) expecting a Number (QXGF)");
  Release(text);
}

TEST_F(MathBuiltinsTest, MinAndMaxCopyTheWinningValueKeepingItsKind) {
  Value one = Value::MakeReal(1), five = Value::MakeInt32(5), fiveReal = Value::MakeReal(5);
  // Ties go to the earliest argument, so max of 1, int32 5 and real 5 returns the int32.
  Value first = Call("max", {&one, &five, &fiveReal});
  EXPECT_TRUE(first.Is(ValueKind::Int32));  // on ties the earliest wins
  EXPECT_EQ(first.i32, 5);

  Value text = Str("-2");  // a text argument is compared by the number it reads as
  // min returns the text value itself, sharing its record, so the count is 2 until the result is
  // released.
  Value smallest = Call("min", {&one, &text, &five});
  ASSERT_TRUE(smallest.Is(ValueKind::String));
  EXPECT_EQ(smallest.str, text.str);
  EXPECT_EQ(text.str->refCount, 2);
  Release(smallest);

  Value three = Value::MakeReal(3);
  EXPECT_EQ(Call("min3", {&five, &three, &one}).real, 1);
  EXPECT_EQ(Call("max3", {&five, &three, &one}).i32, 5);
  for (const char* name : {"min", "max", "mean", "median", "choose"}) {
    SCOPED_TRACE(name);
    // With no arguments each aggregate returns real 0. The generator still gives its first output
    // afterwards, so choose drew nothing.
    const Value none = Call(name, {});
    ASSERT_TRUE(none.Is(ValueKind::Real));
    EXPECT_EQ(none.real, 0);
  }
  EXPECT_EQ(Random_Next(), kFirstDraw);  // choose without arguments drew nothing
  Release(text);
}

TEST_F(MathBuiltinsTest, MeanAndMedian) {
  // An even count takes the upper middle of the sorted values: 1,2,3,4 gives 3 and 1,1,2,2 gives
  // 2.
  ExpectCases({{"mean", {1, 2, 3, 4}, 2.5},
               {"median", {4, 1, 3, 2}, 3},  // the upper middle value, no averaging
               {"median", {5}, 5},
               {"median", {9, -1, 4}, 4},
               {"median", {2, 2, 1, 1}, 2}});
  // A text that reads as no number must not upset the sort.
  Value a = Value::MakeReal(3), b = Str("abc"), c = Value::MakeReal(1);
  const Value m = Call("median", {&a, &b, &c});
  EXPECT_EQ(m.real, 3);
  Release(b);
}

TEST_F(MathBuiltinsTest, RandomDrawsFollowTheGeneratorOrder) {
  // f is the first output over 2^32. r puts the second output's low 31 bits above the first, so
  // integer draws use r % (n + 1) on the magnitude.
  const double f = kFirstDraw / 4294967296.0;
  const uint64_t r = (uint64_t(kSecondDraw & 0x7FFFFFFFu) << 32) | kFirstDraw;
  struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
  };
  // irandom(9) is r % 10, so 9 is included, and irandom(-3) is -(r % 4). irandom_range(5, 2) is 2
  // + r % 4.
  const Case cases[] = {
      {"random", {10}, f * 10},
      {"random", {0}, 0},
      {"random_range", {5, 2}, 2 + f * 3},  // the smaller argument is the low end
      {"irandom", {9}, double(r % 10)},
      {"irandom", {0}, 0},
      {"irandom", {-3}, -double(r % 4)},
      {"irandom_range", {5, 2}, 2 + double(r % 4)},
      {"irandom_range", {-2, -2}, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.args[0]));
    Random_Reset();
    ExpectCases({{c.name, c.args, c.expected}});
  }
  // An integer draw takes two outputs, a real draw one.
  Random_Reset();
  // Even irandom(0) takes two outputs, so the value after it plus one more Random_Next is the
  // fourth output.
  Real("irandom", {0});
  Random_Next();
  const uint32_t afterInteger = Random_Next();
  Random_Reset();
  for (int i = 0; i < 3; ++i) Random_Next();
  EXPECT_EQ(afterInteger, Random_Next());

  // choose takes one draw and copies the chosen argument.
  Random_Reset();
  Value a = Str("a"), b = Str("b"), c = Str("c");
  // choose takes one draw and picks argument kFirstDraw % 3, so the next output is the second.
  Value chosen = Call("choose", {&a, &b, &c});
  EXPECT_EQ(Text(chosen), std::string(1, char('a' + kFirstDraw % 3)));
  EXPECT_EQ(Random_Next(), kSecondDraw);
  Release(chosen);
  Release(a);
  Release(b);
  Release(c);
}

TEST_F(MathBuiltinsTest, RandomRangesHoldOverManyDraws) {
  // random(-4) stays in (-4, 0] and irandom(-3) gives integers in [-3, 0]. Reversed bounds still
  // give inclusive ranges.
  for (int i = 0; i < 2000; ++i) {
    const double r = Real("random", {-4});
    EXPECT_TRUE(r > -4 && r <= 0) << r;
    const double n = Real("irandom", {-3});
    EXPECT_TRUE(n >= -3 && n <= 0 && n == std::floor(n)) << n;
    const double m = Real("irandom_range", {5, 2});
    EXPECT_TRUE(m >= 2 && m <= 5) << m;
    const int64_t d = Math_IRandomRange(7, -1);
    EXPECT_TRUE(d >= -1 && d <= 7) << d;
  }
}

TEST_F(MathBuiltinsTest, SeedsReplayAndReadBackUnsigned) {
  // Seed -1 reads back as unsigned 4294967295, and setting it again replays the same first draw.
  Value seed = Value::MakeReal(-1);
  EXPECT_EQ(Call("random_set_seed", {&seed}).real, 0);
  EXPECT_EQ(Real("random_get_seed", {}), 4294967295.0);
  const double first = Real("random", {1});
  Call("random_set_seed", {&seed});
  EXPECT_EQ(Real("random", {1}), first);

  // randomize returns its new seed as a signed 32-bit number equal to Random_GetSeed.
  const double made = Real("randomize", {});
  EXPECT_EQ(int32_t(made), Random_GetSeed());
  EXPECT_EQ(made, double(int32_t(made)));  // a signed 32-bit number

  Value old = Value::MakeReal(1);
  EXPECT_EQ(Call("random_use_old_version", {&old}).real, 0);
}

TEST_F(MathBuiltinsTest, PointDirectionAndLengthdir) {
  // y grows downward: (0, 1) lies at 270 and (0, -1) at 90, and equal points give 0.
  // lengthdir_y(10, 90) is therefore -10.
  ExpectCases({
      {"point_direction", {0, 0, 1, 0}, 0},    {"point_direction", {0, 0, 0, 1}, 270},
      {"point_direction", {0, 0, -1, 0}, 180}, {"point_direction", {0, 0, 0, -1}, 90},
      {"point_direction", {0, 0, 1, 1}, 315},  {"point_direction", {0, 0, 1, -1}, 45},
      {"point_direction", {3, 3, 3, 3}, 0},
      {"lengthdir_x", {10, 90}, 0},            {"lengthdir_y", {1, 180}, 0},
      {"lengthdir_x", {100, 60}, 49.999996185302734},  // only values just beyond an integer snap
      {"lengthdir_x", {10, 0}, 10},            {"lengthdir_y", {10, 90}, -10},
      {"lengthdir_y", {10, 270}, 10},          {"lengthdir_x", {5, 180}, -5},
      {"point_distance", {0, 0, 3, 4}, 5},     {"point_distance", {1, 1, 1, 1}, 0},
      {"point_distance_3d", {0, 0, 0, 1, 2, 2}, 3},
      {"dot_product", {1, 2, 3, 4}, 11},       {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
      {"dot_product_normalised", {1, 0, 0, 1}, 0}, {"dot_product_normalised", {2, 0, 3, 0}, 1},
      {"dot_product_3d_normalised", {0, 0, 2, 0, 0, -5}, -1},
  });
  // The direct entries are what the handlers call.
  for (float a = -370; a < 370; a += 17.5f) {
    EXPECT_EQ(Real("point_direction", {0, 0, std::cos(a), std::sin(a)}),
              Math_PointDirection(0, 0, float(std::cos(a)), float(std::sin(a))));
    EXPECT_EQ(Real("lengthdir_x", {7, a}), Math_LengthdirX(7, a));
    EXPECT_EQ(Real("lengthdir_y", {7, a}), Math_LengthdirY(7, a));
  }
  // A zero vector gives the floating-point quotient by zero, no error.
  EXPECT_TRUE(std::isnan(Real("dot_product_normalised", {0, 0, 1, 0})));
  EXPECT_FALSE(ErrorSeen);
}

TEST_F(MathBuiltinsTest, AngleDifferenceStaysWithinHalfATurn) {
  // The result lies in [-180, 180): 10 and 350 give 20, a half turn gives -180 in either order,
  // and -725 against 5 gives -10.
  ExpectCases({{"angle_difference", {10, 350}, 20},
               {"angle_difference", {350, 10}, -20},
               {"angle_difference", {0, 180}, -180},
               {"angle_difference", {180, 0}, -180},
               {"angle_difference", {720, 0}, 0},
               {"angle_difference", {-725, 5}, -10}});
  for (double a = -1000; a <= 1000; a += 37.25)
    for (double b = -1000; b <= 1000; b += 91.5) {
      const double d = Real("angle_difference", {a, b});
      EXPECT_TRUE(d >= -180 && d < 180) << a << " " << b << " gave " << d;
    }
}

TEST_F(MathBuiltinsTest, EpsilonAcceptsOnlyZeroUpToOne) {
  // 1, -0.1 and 5 are refused with an undefined result, and the epsilon stays at 1e-10. 0 and 0.25
  // are accepted.
  for (double refused : {1.0, -0.1, 5.0}) {
    Value e = Value::MakeReal(refused);
    EXPECT_TRUE(Call("math_set_epsilon", {&e}).Is(ValueKind::Undefined));
    EXPECT_EQ(Real("math_get_epsilon", {}), 1e-10);
  }
  Value zero = Value::MakeReal(0);
  Call("math_set_epsilon", {&zero});
  EXPECT_EQ(ValueEpsilon, 0);
  Value a = Value::MakeReal(1), b = Value::MakeReal(1 + 1e-12);
  EXPECT_FALSE(Value_Equals(&a, &b));  // real equality is now exact
  Value small = Value::MakeReal(0.25);
  Call("math_set_epsilon", {&small});
  EXPECT_EQ(Real("math_get_epsilon", {}), 0.25);
}

TEST_F(MathBuiltinsTest, DirectEntries) {
  const double f = kFirstDraw / 4294967296.0;
  // Math_Random(8) uses the first output as f * 8; the generator is reset before each later check.
  EXPECT_EQ(Math_Random(8), f * 8);
  Random_Reset();
  EXPECT_EQ(Math_RandomRange(3, 1), 1 + f * 2);
  Random_Reset();
  EXPECT_EQ(Math_IRandom(0), 0);
  EXPECT_EQ(Math_Abs(-2.5), 2.5);
  // Random_Int64(1) gives 0. Negative bounds give values toward zero, so -3 yields at least -2.
  EXPECT_EQ(Random_Int64(1), 0);
  EXPECT_LE(Random_Int64(INT64_MIN), 0);  // the lowest value has a magnitude too
  EXPECT_GE(Random_Int64(-3), -2);

  // The aggregate entries release what the result held and copy the winner.
  Value held = Str("old");
  RefString* oldRecord = held.str;
  // An extra reference keeps the old record alive so its count can be read after the result lets
  // go.
  oldRecord->refCount++;  // keep it alive to watch the count
  Value one = Value::MakeReal(1), two = Value::MakeInt32(2), text = Str("9");
  Value* args[] = {&one, &two, &text};
  // Math_Max releases the result's old text, dropping the count to 1, and copies "9", which
  // compares as 9.
  Math_Max(&held, 3, args);
  EXPECT_EQ(oldRecord->refCount, 1);
  ASSERT_TRUE(held.Is(ValueKind::String));
  EXPECT_EQ(held.str, text.str);
  // Math_Min gives real 1 and releases the result's share of "9"; with no arguments it gives real
  // 0.
  Math_Min(&held, 3, args);
  EXPECT_TRUE(held.Is(ValueKind::Real));
  EXPECT_EQ(text.str->refCount, 1);
  Math_Min(&held, 0, args);
  EXPECT_EQ(held.real, 0);

  Random_Reset();
  // Math_Choose copies argument kFirstDraw % 3. The extra reference taken at 1219 is dropped
  // afterwards.
  Math_Choose(&held, 3, args);
  EXPECT_EQ(held.kind, args[kFirstDraw % 3]->kind);
  oldRecord->Release();
  Release(held);
  Release(text);
}

}  // namespace
