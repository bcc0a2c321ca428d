// Locale-independent number text.
#include "engine/core/c_number.h"

#include <locale.h>
#include <stdlib.h>

#include <cstdio>

namespace {

locale_t CLocale() {
  // Made on the first call and kept for the life of the process; both functions use it.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// Makes the C locale current on this thread for the scope of one conversion.
class CLocaleScope {
 public:
  // uselocale returns the thread's previous locale, and the destructor puts it back, so the switch
  // lasts only for this object's life.
  CLocaleScope() : saved_(uselocale(CLocale())) {}
  ~CLocaleScope() { uselocale(saved_); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t saved_;
};

}  // namespace

double CNumber_Parse(const char* text, char** end) {
  if (!text) {
    if (end) *end = nullptr;
    return 0;
  }
  // strtod_l takes the locale as an argument, so no switch of the thread's locale is needed here.
  return strtod_l(text, end, CLocale());
}

std::string CNumber_Format(const char* format, double value) {
  CLocaleScope scope;
  char small[64];
  // snprintf returns the full length even when it truncates; a 100-character result gives 100, so
  // 101 bytes are made, written again, and the terminator is trimmed.
  const int n = std::snprintf(small, sizeof small, format, value);
  if (n < 0) return std::string();
  if (size_t(n) < sizeof small) return std::string(small, size_t(n));
  std::string out(size_t(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, value);
  out.resize(size_t(n));
  return out;
}
