// WELL512a pseudo-random generator with the tempering of Lomont's reference code.
#include "engine/core/random.h"

#include <array>

namespace {

constexpr uint32_t kMaskCurrent = 0xDA442D24u;
constexpr uint32_t kMaskOld = 0xDA442D20u;
constexpr int kStateWords = 16;

struct RandomState {
  std::array<uint32_t, kStateWords> words{};
  uint32_t index = 0;
  uint32_t mask = kMaskCurrent;
  int32_t seed = 0;
};

// Each state word is bits 16 to 30 of the next step of the filler, and the next step starts from
// that 15-bit value rather than from the full product.
constexpr RandomState Seeded(int32_t seed, uint32_t mask) {
  RandomState s;
  s.seed = seed;
  s.mask = mask;
  uint32_t w = static_cast<uint32_t>(seed);
  for (uint32_t& word : s.words) {
    w = w * 214013u + 2531011u;
    w = (w >> 16) & 0x7FFFu;
    word = w;
  }
  s.index = 0;
  return s;
}

// Static initialisation seeds with 0, so a game that never reseeds sees one fixed sequence.
RandomState g_random = Seeded(0, kMaskCurrent);

}  // namespace

int32_t Random_SetSeed(int32_t seed) {
  g_random = Seeded(seed, g_random.mask);
  return seed;
}

int32_t Random_GetSeed() { return g_random.seed; }

void Random_UseOldVersion(bool old) { g_random.mask = old ? kMaskOld : kMaskCurrent; }

uint32_t Random_Next() {
  auto& st = g_random.words;
  uint32_t i = g_random.index;
  uint32_t a = st[i];
  uint32_t c = st[(i + 13) & 15];
  const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = st[(i + 9) & 15];
  c ^= c >> 11;
  a = st[i] = b ^ c;
  const uint32_t d = a ^ ((a << 5) & g_random.mask);
  i = (i + 15) & 15;
  a = st[i];
  st[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  g_random.index = i;
  return st[i];
}

double Random_Real(double x) {
  // 2^-32 scaling of a 32-bit integer is exact in double precision.
  const double f = static_cast<double>(Random_Next()) * (1.0 / 4294967296.0);
  return x == 1.0 ? f : f * x;
}

int32_t Random_Int(int32_t n) {
  // A zero range would divide by zero; callers are meant to check, this keeps a slip harmless.
  if (n == 0) return 0;
  const uint32_t range = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  return static_cast<int32_t>(Random_Next() % range);
}

void Random_Reset() { g_random = Seeded(0, kMaskCurrent); }
