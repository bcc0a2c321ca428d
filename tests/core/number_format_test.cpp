// Number-to-text: the layout rule, the shortest and the rounded digit strings, and the buffer
// limits. The digits are checked against the C library's own conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "engine/core/number_format.h"

namespace {

std::string Format(double v, int digits = 0, int size = 64) {
  char buffer[1024];
  std::memset(buffer, 'Z', sizeof buffer);
  char* end = Dtoa_Format(buffer, v, digits, size);
  if (!end) return "<null>";
  EXPECT_EQ(*end, 0);
  EXPECT_LT(end - buffer, size);
  return std::string(buffer, static_cast<size_t>(end - buffer));
}

// The significant digits and decimal-point position printf gives with p significant digits,
// trailing zeros dropped.
std::string PrintfDigits(double v, int p, int* decpt) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", p - 1, std::fabs(v));
  std::string digits;
  const char* e = std::strchr(text, 'e');
  for (const char* c = text; c < e; ++c)
    if (*c != '.') digits += *c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  *decpt = std::atoi(e + 1) + 1;
  return digits;
}

// Lays digits out by the plain-or-exponential rule, independently of the code under test.
std::string Layout(bool negative, const std::string& d, int decpt) {
  const int k = static_cast<int>(d.size());
  std::string out = negative ? "-" : "";
  if (decpt <= -6 || decpt > k + 20) {
    out += d.substr(0, 1);
    if (k > 1) out += "." + d.substr(1);
    out += decpt - 1 >= 0 ? "e+" : "e-";
    out += std::to_string(std::abs(decpt - 1));
  } else if (decpt <= 0) {
    out += "0." + std::string(size_t(-decpt), '0') + d;
  } else if (decpt >= k) {
    out += d + std::string(size_t(decpt - k), '0');
  } else {
    out += d.substr(0, size_t(decpt)) + "." + d.substr(size_t(decpt));
  }
  return out;
}

}  // namespace

TEST(NumberFormat, LayoutCases) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1.2345678901234568e20, "123456789012345680000"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e22, "1.5e+22"},
      {1152921504606846976.0, "1152921504606847000"},  // 2 to the power 60
      {100, "100"},
      {-2.5, "-2.5"},
      {123.456, "123.456"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {-1.5e-10, "-1.5e-10"},
      {0.0, "0"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {INFINITY, "Infinity"},
      {-INFINITY, "-Infinity"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.value), c.text) << c.text;
}

TEST(NumberFormat, ShortestTextReadsBackAndIsShortest) {
  std::mt19937_64 random(12345);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, 8);
    if (!std::isfinite(v) || v == 0) continue;
    const std::string text = Format(v, 0, 64);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
    // No shorter correctly rounded digit string reads back as v (shortest), and the chosen one
    // is the correctly rounded one of its length.
    int p = 1, decpt = 0;
    std::string digits;
    for (; p <= 17; ++p) {
      digits = PrintfDigits(v, p, &decpt);
      if (std::strtod((std::string("0.") + digits + "e" + std::to_string(decpt)).c_str(), nullptr) == std::fabs(v))
        break;
    }
    EXPECT_EQ(text, Layout(v < 0, digits, decpt)) << "bits " << bits;
  }
}

TEST(NumberFormat, DigitCountRoundsToNearestEven) {
  struct Case {
    double value;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      {1.0 / 3, 5, "0.33333"},
      {2.0 / 3, 3, "0.667"},
      {0.125, 2, "0.12"},  // an exact tie goes to the even digit
      {0.375, 2, "0.38"},
      {123456, 2, "120000"},
      {1.5, 10, "1.5"},  // trailing zeros dropped
      {9.99, 2, "10"},
      {1e21, 3, "1e+21"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.value, c.digits, 64), c.text) << c.text;

  std::mt19937_64 random(777);
  for (int i = 0; i < 5000; ++i) {
    uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, 8);
    if (!std::isfinite(v) || v == 0) continue;
    const int digits = 1 + int(random() % 20);
    int decpt = 0;
    const std::string rounded = PrintfDigits(v, digits, &decpt);
    const std::string expected = Layout(v < 0, rounded, decpt);
    EXPECT_EQ(Format(v, digits, 64), expected) << "bits " << bits << " digits " << digits;
  }
}

TEST(NumberFormat, BufferLimits) {
  EXPECT_EQ(Format(1, 0, 9), "<null>");  // below digits + 10, before any conversion
  EXPECT_EQ(Format(1, 0, 10), "1");
  EXPECT_EQ(Format(1, 5, 14), "<null>");
  EXPECT_EQ(Format(1, -3, 10), "1");  // a negative count counts as 0
  // 17 digits need at least k + 6 bytes.
  EXPECT_EQ(Format(0.1 + 0.2, 0, 22), "<null>");
  EXPECT_EQ(Format(0.1 + 0.2, 0, 23), "0.30000000000000004");
  // A text that fits the k + 6 rule but runs past the end of the buffer.
  EXPECT_EQ(Format(1e20, 0, 12), "<null>");
  EXPECT_EQ(Format(1e20, 0, 22), "100000000000000000000");
  EXPECT_EQ(Format(-1.5e-300, 0, 10), "-1.5e-300");
  EXPECT_EQ(Format(-1.25e-300, 0, 10), "<null>");
  EXPECT_EQ(Dtoa_Format(nullptr, 1, 0, 64), nullptr);
}
