/*
 * Holds the filter design and the finishing steps that take a signal in doubles to 16-bit samples;
 * apart from the coefficients a Biquad stores, the functions keep no state.
 */
#include "tools/gamedata/sound_dsp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gamedata {

uint32_t SoundSeed(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

void Biquad::Set(Kind kind, double hz, double q, double rate) {
  // The limits keep the filter stable and the division by q defined.
  hz = std::clamp(hz, 10.0, 0.45 * rate);
  q = std::max(q, 0.1);
  const double w = 2 * std::numbers::pi * hz / rate, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  double b0 = 0, b1 = 0, b2 = 0;
  switch (kind) {
    case Kind::LowPass:
      b0 = b2 = (1 - cw) / 2;
      b1 = 1 - cw;
      break;
    case Kind::HighPass:
      b0 = b2 = (1 + cw) / 2;
      b1 = -(1 + cw);
      break;
    case Kind::BandPass:  // unity gain at the centre
      b0 = alpha;
      b2 = -alpha;
      break;
  }
  // Dividing all by a0 here spares Run that division at each sample.
  const double a0 = 1 + alpha;
  b0_ = b0 / a0;
  b1_ = b1 / a0;
  b2_ = b2 / a0;
  a1_ = -2 * cw / a0;
  a2_ = (1 - alpha) / a0;
}

void NormaliseSound(std::vector<double>& s, double peak) {
  double most = 0;
  for (double v : s) most = std::max(most, std::abs(v));
  if (most > 0)
    for (double& v : s) v *= peak / most;
}

void RampSoundEdges(std::vector<double>& s, size_t ramp) {
  // At most half the signal, so the two ramps never overlap.
  const size_t n = std::min(s.size() / 2, ramp);
  for (size_t i = 0; i < n; ++i) {
    const double g = double(i) / double(n);
    s[i] *= g;
    s[s.size() - 1 - i] *= g;
  }
}

std::vector<double> CrossfadeLoop(const std::vector<double>& s, size_t loopLength) {
  std::vector<double> out(s.begin(), s.begin() + std::min(s.size(), loopLength));
  // An overhang longer than the loop is cut to the loop's length, so the writes stay inside it.
  const size_t overhang = s.size() > loopLength ? std::min(s.size() - loopLength, loopLength) : 0;
  for (size_t i = 0; i < overhang; ++i) {
    // The squares of the two gains add up to 1; at mid-fade both are about 0.707.
    const double u = (double(i) + 0.5) / double(overhang) * std::numbers::pi / 2;
    out[i] = out[i] * std::sin(u) + s[loopLength + i] * std::cos(u);
  }
  return out;
}

std::vector<int16_t> ToSoundSamples(const std::vector<double>& s) {
  std::vector<int16_t> out(s.size());
  // Clamped first, as a larger value would not fit 16 bits; 1.0 becomes 32767 and -1.0 becomes
  // -32767.
  std::transform(s.begin(), s.end(), out.begin(),
                 [](double v) { return int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)); });
  return out;
}

}  // namespace gamedata
