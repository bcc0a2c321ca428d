// The small signal pieces the effects, voices and music share: a seeded noise source, RBJ biquad
// filters, and the last steps from a signal in doubles to 16-bit samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

// FNV-1a of a name: the seed of every random choice a sound makes.
uint32_t SoundSeed(const std::string& name);

// A deterministic noise source (xorshift32), values in [-1, 1).
class SoundNoise {
 public:
  explicit SoundNoise(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return double(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

// A two-pole filter (direct form I) whose coefficients may change from sample to sample.
class Biquad {
 public:
  enum class Kind { LowPass, HighPass, BandPass };
  // Sets the response at a cut-off or centre in Hz (clamped below the Nyquist frequency).
  void Set(Kind kind, double hz, double q, double rate);
  double Run(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Scales a signal so that its peak stands at the given level (a silent one stays silent).
void NormaliseSound(std::vector<double>& s, double peak);
// A short linear ramp at both ends, so that a one-shot starts and stops at rest.
void RampSoundEdges(std::vector<double>& s, size_t ramp);
// A seamless loop of loopLength samples from a longer signal: the overhang past the loop is
// crossfaded (equal power) over the loop's start.
std::vector<double> CrossfadeLoop(const std::vector<double>& s, size_t loopLength);
std::vector<int16_t> ToSoundSamples(const std::vector<double>& s);

}  // namespace gamedata
