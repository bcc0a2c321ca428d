/*
 * Turns the words of an effect block into numbers, and those numbers into 16-bit samples.
 * ReadEffect checks the block and fills a description; SynthesiseEffect has AddLayer mix every
 * copy that starts in time into one buffer of doubles, then runs echo, loop crossfade or edge
 * ramps, and peak scaling in that order. Nothing is kept between calls, and the random parts are
 * seeded from the effect's name, so a result depends on the description and the rate alone.
 */
#include "tools/gamedata/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/gamedata/sound_dsp.h"

namespace gamedata {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Just under half of kSoundRate (22050 / 2 = 11025), so a pitch or cut-off within this bound can
// be represented at that rate.
constexpr double kMaxHz = 11000;

EffectSource SourceNamed(const SoundLine& line, const std::string& word) {
  if (word == "noise") return EffectSource::Noise;
  if (word == "sine") return EffectSource::Sine;
  if (word == "saw") return EffectSource::Saw;
  if (word == "square") return EffectSource::Square;
  if (word == "triangle") return EffectSource::Triangle;
  line.Refuse("no source \"" + word + "\" (noise, sine, saw, square, triangle)");
}

// "layer SOURCE key value ...": the keys may come in any order.
EffectLayer ReadLayer(const SoundLine& line) {
  // A key left out keeps its default from EffectLayer; a key given twice keeps the last value.
  EffectLayer l;
  l.source = SourceNamed(line, line.Text(0));
  size_t i = 1;
  // Reads the argument at i and steps past it. A key at the end of the line with no value is
  // refused by Text, because i is then past the last argument.
  auto number = [&](double lowest, double highest) {
    const double v = line.Number(i, lowest, highest);
    ++i;
    return v;
  };
  while (i < line.args.size()) {
    const std::string key = line.args[i++];
    // The lower bounds matter to AddLayer: decay and glide are divisors there, and the frequencies
    // form ratios, so none of them may be 0. That also leaves 0 free to mean "not given" for the
    // filters and sweep targets.
    if (key == "gain") l.gain = number(0, 8);
    else if (key == "at") l.at = number(0, kMaxEffectSeconds);
    else if (key == "attack") l.attack = number(0, 10);
    else if (key == "hold") l.hold = number(0, kMaxEffectSeconds);
    else if (key == "decay") l.decay = number(0.0002, 100);
    else if (key == "freq") l.freq = number(1, kMaxHz);
    else if (key == "to") l.freqTo = number(1, kMaxHz);
    else if (key == "glide") l.glide = number(0.001, kMaxEffectSeconds);
    else if (key == "lowpass") l.lowpass = number(10, kMaxHz);
    else if (key == "highpass") l.highpass = number(10, kMaxHz);
    else if (key == "band") l.band = number(10, kMaxHz);
    else if (key == "band_to") l.bandTo = number(10, kMaxHz);
    else if (key == "q") l.bandQ = number(0.1, 50);
    else if (key == "formant" || key == "formant_to") {
      double* into = key == "formant" ? l.formant : l.formantTo;
      for (int k = 0; k < 3; ++k) into[k] = number(50, kMaxHz);
    } else if (key == "vibrato") {
      l.vibratoRate = number(0, 100);
      l.vibratoDepth = number(0, 24);
    } else if (key == "tremolo") {
      l.tremoloRate = number(0, 200);
      l.tremoloDepth = number(0, 1);
    } else if (key == "pulse") {
      l.pulseRate = number(0, 200);
      l.pulseDepth = number(0, 1);
    } else if (key == "rough") l.rough = number(0, 1);
    else if (key == "drive") l.drive = number(0, 50);
    else if (key == "repeat") {
      l.repeat = int(line.Whole(i, 1, 64));
      ++i;
    } else if (key == "every") l.every = number(0, kMaxEffectSeconds);
    else if (key == "step") l.step = number(-24, 24);
    else line.Refuse("no layer key \"" + key + "\"");
  }
  return l;
}

// Saw and triangle rise from -1: the triangle gives -1, 0, 1, 0 at phases 0, 0.25, 0.5, 0.75.
// Noise has no phase; AddLayer draws it elsewhere.
double Oscillator(EffectSource source, double phase) {  // phase in cycles, [0, 1)
  switch (source) {
    case EffectSource::Sine: return std::sin(kTwoPi * phase);
    case EffectSource::Saw: return 2 * phase - 1;
    case EffectSource::Square: return phase < 0.5 ? 1 : -1;
    case EffectSource::Triangle: return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    case EffectSource::Noise: break;
  }
  return 0;
}

// Adds one copy of a layer, starting at sample `from`, with its pitch raised by `semitones`.
void AddLayer(std::vector<double>& out, const EffectLayer& l, size_t from, double semitones, uint32_t seed, int rate) {
  SoundNoise noise(seed), wander(seed ^ 0x5bd1e995u);
  Biquad low, high, band, formants[3];
  // 12 semitones double the pitch. Only the oscillator's frequency uses this, so a step leaves the
  // filters, and the pitch of a noise layer, as they were.
  const double shift = std::pow(2.0, semitones / 12);
  const bool glides = l.freqTo > 0, sweeps = l.bandTo > 0, formantSweeps = l.formantTo[0] > 0;
  if (l.lowpass > 0) low.Set(Biquad::Kind::LowPass, l.lowpass, 0.707, rate);
  if (l.highpass > 0) high.Set(Biquad::Kind::HighPass, l.highpass, 0.707, rate);
  double phase = 0, drift = 0;
  const double fall = 1.0 / (l.decay * rate);
  for (size_t i = from; i < out.size(); ++i) {
    const double t = double(i - from) / rate;
    double env = 1;
    // With attack 0 this test fails at t = 0, so there is no division by zero. The fall works out
    // as exp(-time / decay): about 0.37 after one decay time.
    if (t < l.attack) env = t / l.attack;
    else if (t > l.attack + l.hold) env = std::exp(-(t - l.attack - l.hold) * rate * fall);
    // The level passes 1e-4 about 9.2 decay times into the fall, so decay 0.05 ends the copy some
    // 0.46 s after the hold. The time test is needed because the attack also starts at level 0.
    if (env < 1e-4 && t > l.attack + l.hold) break;
    const double along = std::min(1.0, t / l.glide);
    double v;
    if (l.source == EffectSource::Noise) {
      v = noise.Next();
    } else {
      double hz = l.freq * shift;
      // The glide is geometric, covering equal musical intervals in equal times: 180 to 55 Hz is
      // at about 99.5 Hz halfway, not 117.5. The band and formant sweeps work alike.
      if (glides) hz *= std::pow(l.freqTo / l.freq, along);
      if (l.vibratoRate > 0) hz *= std::pow(2.0, l.vibratoDepth / 12 * std::sin(kTwoPi * l.vibratoRate * t));
      if (l.rough > 0) {
        drift += 0.002 * (wander.Next() - drift);  // a slow random wander of the pitch
        hz *= 1 + 30 * l.rough * drift;
      }
      // Shift, vibrato and roughness can push the pitch out of range, hence the clamp. The phase
      // is accumulated rather than computed from t, so a changing pitch causes no jump in the
      // wave.
      phase += std::clamp(hz, 1.0, kMaxHz) / rate;
      phase -= std::floor(phase);
      v = Oscillator(l.source, phase);
    }
    if (l.band > 0) {
      band.Set(Biquad::Kind::BandPass, sweeps ? l.band * std::pow(l.bandTo / l.band, along) : l.band, l.bandQ, rate);
      v = band.Run(v);
    }
    // The three filters run side by side on the same input, weighted 1, 1/2 and 1/3. ReadLayer
    // sets all three together, so testing the first is enough.
    if (l.formant[0] > 0) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) {
        const double hz = formantSweeps ? l.formant[k] * std::pow(l.formantTo[k] / l.formant[k], along) : l.formant[k];
        formants[k].Set(Biquad::Kind::BandPass, hz, 6, rate);
        sum += formants[k].Run(v) / double(k + 1);
      }
      v = 2 * sum;
    }
    if (l.lowpass > 0) v = low.Run(v);
    if (l.highpass > 0) v = high.Run(v);
    // The divisor maps an input of 1 back to 1 whatever the drive, while quieter input is lifted:
    // with drive 4, 0.2 becomes about 0.76.
    if (l.drive > 0) v = std::tanh(v * (1 + l.drive)) / std::tanh(1 + l.drive);
    if (l.tremoloRate > 0) v *= 1 - l.tremoloDepth * (0.5 + 0.5 * std::sin(kTwoPi * l.tremoloRate * t));
    if (l.pulseRate > 0) {
      const double c = 0.5 + 0.5 * std::cos(kTwoPi * l.pulseRate * t);
      // The fourth power narrows the pulse: at depth 1 the level is 1 at the start of a cycle and
      // 0.0625 a quarter of the way through.
      v *= 1 - l.pulseDepth + l.pulseDepth * c * c * c * c;
    }
    out[i] += l.gain * env * v;
  }
}

}  // namespace

EffectDescription ReadEffect(const SoundBlock& block) {
  EffectDescription e;
  e.name = block.name;
  e.where = block.where;
  for (const SoundLine& line : block.lines) {
    if (line.key == "length") {
      line.AtMost(1);
      e.length = line.Number(0, 0.02, kMaxEffectSeconds);
    } else if (line.key == "loop") {
      line.AtMost(1);
      e.loop = line.Number(0, 0.5, kMaxEffectSeconds);
      e.length = e.loop;
    } else if (line.key == "peak") {
      line.AtMost(1);
      e.peak = line.Number(0, 0.05, 0.99);
    } else if (line.key == "echo") {
      line.AtMost(2);
      e.echoDelay = line.Number(0, 0.005, 2);
      // Feedback stays below 1 so that the echoes die away.
      e.echoFeedback = line.Number(1, 0, 0.95);
    } else if (line.key == "layer") {
      if (e.layers.size() == kMaxEffectLayers) line.Refuse("more than 32 layers");
      e.layers.push_back(ReadLayer(line));
    } else {
      line.Refuse("not a key of an effect (length, loop, peak, echo, layer)");
    }
  }
  if (e.layers.empty()) throw ManifestError(block.where, "effect " + block.name + " has no layer");
  // 32 layers of 64 repeats would allow 2048 copies, each up to the effect's full length, so the
  // sum has a cap of its own.
  size_t copies = 0;
  for (const EffectLayer& l : e.layers) copies += size_t(l.repeat);
  if (copies > kMaxEffectCopies)
    throw ManifestError(block.where, "effect " + block.name + " plays more than 256 layers with their repeats");
  return e;
}

std::vector<int16_t> SynthesiseEffect(const EffectDescription& e, int rate) {
  const size_t length = size_t(std::lround(e.length * rate));
  // A loop is made a quarter second longer and the overhang crossfaded over its start.
  const size_t overhang = e.loop > 0 ? std::min(length, size_t(rate / 4)) : 0;
  std::vector<double> s(length + overhang);
  const uint32_t seed = SoundSeed(e.name);
  for (size_t k = 0; k < e.layers.size(); ++k) {
    const EffectLayer& l = e.layers[k];
    for (int r = 0; r < l.repeat; ++r) {
      const size_t from = size_t(std::lround((l.at + r * l.every) * rate));
      // A copy that would start past the end is dropped. Each copy gets its own seed, so repeated
      // noise is not the same burst again.
      if (from < s.size()) AddLayer(s, l, from, r * l.step, seed + uint32_t(k * 7919 + r * 104729), rate);
    }
  }
  if (e.echoDelay > 0) {
    const size_t d = std::max<size_t>(1, size_t(std::lround(e.echoDelay * rate)));
    // Runs forward in place, so s[i - d] already holds its own echo: feedback 0.3 gives repeats at
    // 0.3, 0.09, 0.027 and so on.
    for (size_t i = d; i < s.size(); ++i) s[i] += e.echoFeedback * s[i - d];
  }
  // Comes after the echo, so that the overhang carries the echo into the loop's start.
  if (e.loop > 0) s = CrossfadeLoop(s, length);
  else RampSoundEdges(s, size_t(0.004 * rate));
  NormaliseSound(s, e.peak);
  return ToSoundSamples(s);
}

}  // namespace gamedata
