// Number-to-text. The digit strings are the correctly rounded ones (shortest round-trip, or
// rounded to nearest with ties to even); trailing zeros are dropped and the layout below
// decides between plain and exponential notation.
#include "engine/core/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Enough for 17 shortest digits and any requested precision of a double's exact expansion
// (at most 767 significant digits) with sign and exponent.
constexpr int kScratchSize = 800;
// Beyond this precision every double's expansion is exact, so more digits add only zeros.
constexpr int32_t kMaxDigits = 770;

struct Digits {
  char text[kScratchSize];
  int32_t count = 0;   // k
  int32_t decpt = 0;   // position of the decimal point relative to the first digit
};

// Splits "d.ddde±x" (from to_chars scientific) into the digits, without trailing zeros, and decpt.
bool SplitScientific(const char* first, const char* last, Digits& out) {
  out.count = 0;
  const char* p = first;
  for (; p < last && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') out.text[out.count++] = *p;
  }
  if (p == last) return false;
  // The exponent: a sign, then decimal digits up to the end of the (unterminated) text.
  ++p;
  const bool negative = p < last && *p == '-';
  if (p < last && (*p == '-' || *p == '+')) ++p;
  int exponent = 0;
  const auto parsed = std::from_chars(p, last, exponent);
  if (parsed.ec != std::errc() || parsed.ptr != last) return false;
  if (negative) exponent = -exponent;
  while (out.count > 1 && out.text[out.count - 1] == '0') --out.count;
  out.decpt = exponent + 1;
  return out.count > 0;
}

bool MakeDigits(double magnitude, int32_t digits, Digits& out) {
  char scratch[kScratchSize];
  std::to_chars_result r;
  if (digits == 0) {
    r = std::to_chars(scratch, scratch + sizeof scratch, magnitude, std::chars_format::scientific);
  } else {
    const int precision = (digits > kMaxDigits ? kMaxDigits : digits) - 1;
    r = std::to_chars(scratch, scratch + sizeof scratch, magnitude, std::chars_format::scientific, precision);
  }
  if (r.ec != std::errc()) return false;
  return SplitScientific(scratch, r.ptr, out);
}

// Appends to the text while it fits; false once it would run past the end.
class Writer {
 public:
  Writer(char* buffer, int32_t size) : pos_(buffer), end_(buffer + size) {}
  bool Put(char c) {
    if (end_ - pos_ < 2) return false;  // keep room for the terminator
    *pos_++ = c;
    return true;
  }
  bool Put(const char* text, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
      if (!Put(text[i])) return false;
    return true;
  }
  bool Zeros(int32_t n) {
    for (int32_t i = 0; i < n; ++i)
      if (!Put('0')) return false;
    return true;
  }
  char* Finish() {
    *pos_ = 0;
    return pos_;
  }

 private:
  char* pos_;
  char* end_;
};

bool Layout(Writer& w, bool negative, const Digits& d) {
  const int32_t k = d.count;
  const int32_t decpt = d.decpt;
  if (negative && !w.Put('-')) return false;
  if (decpt <= -6 || decpt > k + 20) {
    if (!w.Put(d.text[0])) return false;
    if (k > 1 && !(w.Put('.') && w.Put(d.text + 1, k - 1))) return false;
    const int32_t exponent = decpt - 1;
    if (!(w.Put('e') && w.Put(exponent >= 0 ? '+' : '-'))) return false;
    char number[16];
    const auto r = std::to_chars(number, number + sizeof number, exponent >= 0 ? exponent : -exponent);
    return w.Put(number, static_cast<int32_t>(r.ptr - number));
  }
  if (decpt <= 0) return w.Put("0.", 2) && w.Zeros(-decpt) && w.Put(d.text, k);
  if (decpt >= k) return w.Put(d.text, k) && w.Zeros(decpt - k);
  return w.Put(d.text, decpt) && w.Put('.') && w.Put(d.text + decpt, k - decpt);
}

char* PutWord(char* buffer, int32_t size, const char* word) {
  Writer w(buffer, size);
  if (!w.Put(word, static_cast<int32_t>(std::strlen(word)))) return nullptr;
  return w.Finish();
}

}  // namespace

char* Dtoa_Format(char* buffer, double value, int32_t digits, int32_t bufferSize) {
  if (digits < 0) digits = 0;
  if (!buffer || int64_t(bufferSize) < int64_t(digits) + 10) return nullptr;
  if (std::isnan(value)) return PutWord(buffer, bufferSize, "NaN");
  const bool negative = std::signbit(value);
  if (std::isinf(value)) return PutWord(buffer, bufferSize, negative ? "-Infinity" : "Infinity");
  if (value == 0) return PutWord(buffer, bufferSize, negative ? "-0" : "0");

  Digits d;
  if (!MakeDigits(std::fabs(value), digits, d)) return nullptr;
  if (bufferSize < d.count + 6) return nullptr;
  Writer w(buffer, bufferSize);
  if (!Layout(w, negative, d)) return nullptr;
  return w.Finish();
}
