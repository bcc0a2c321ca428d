#include "tools/gamedata/sounds.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <thread>

#include "tools/datapack/datapack.h"
#include "tools/gamedata/manifest.h"

namespace gamedata {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// FNV-1a: the seed every choice of a sound is taken from.
uint32_t NameHash(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

// A small deterministic noise source (xorshift32), values in [-1, 1).
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return double(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

int16_t ToSample(double v) { return int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)); }

// Scales a signal so that its peak stands at the given level.
void Normalise(std::vector<double>& s, double peak) {
  double most = 0;
  for (double v : s) most = std::max(most, std::abs(v));
  if (most > 0)
    for (double& v : s) v *= peak / most;
}

std::vector<int16_t> ToSamples(const std::vector<double>& s) {
  std::vector<int16_t> out(s.size());
  std::transform(s.begin(), s.end(), out.begin(), ToSample);
  return out;
}

// A short ramp at both ends of an effect, so that it starts and stops without a click.
void Edges(std::vector<double>& s, double seconds) {
  const size_t n = std::min(s.size() / 2, size_t(seconds * kSoundRate));
  for (size_t i = 0; i < n; ++i) {
    const double g = double(i) / double(n);
    s[i] *= g;
    s[s.size() - 1 - i] *= g;
  }
}

std::vector<double> Effect(SoundShape shape, uint32_t h) {
  Noise noise(h);
  auto sized = [](double seconds) { return std::vector<double>(size_t(seconds * kSoundRate)); };
  std::vector<double> s;
  switch (shape) {
    case SoundShape::NoiseBurst: {  // a shot: a noise crack over a low thump
      s = sized(0.25);
      for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kSoundRate;
        s[i] = noise.Next() * std::exp(-t / 0.05) + 0.6 * std::sin(kTwoPi * 90 * t) * std::exp(-t / 0.08);
      }
      break;
    }
    case SoundShape::Clicks: {  // a reload: three metallic clicks
      s = sized(0.5);
      for (int c = 0; c < 3; ++c) {
        const size_t at = size_t((0.02 + 0.16 * c) * kSoundRate);
        const double pitch = 1800 + 300 * c + double(h % 200);
        for (size_t i = 0; i < size_t(0.03 * kSoundRate) && at + i < s.size(); ++i) {
          const double t = double(i) / kSoundRate;
          s[at + i] += (0.5 * noise.Next() + std::sin(kTwoPi * pitch * t)) * std::exp(-t / 0.006);
        }
      }
      break;
    }
    case SoundShape::LowNoise: {  // an explosion: low-passed noise dying away
      s = sized(1.0);
      double low = 0;
      for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kSoundRate;
        low += 0.04 * (noise.Next() - low);
        s[i] = low * std::exp(-t / 0.3) + 0.3 * std::sin(kTwoPi * 45 * t) * std::exp(-t / 0.2);
      }
      break;
    }
    case SoundShape::Growl: {  // a zombie: a rough low sawtooth, throbbing
      s = sized(0.8);
      const double pitch = 70 + double(h % 40);
      double low = 0;
      for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kSoundRate;
        const double saw = 2 * (pitch * t - std::floor(pitch * t + 0.5));
        low += 0.1 * (noise.Next() - low);
        const double throb = 0.6 + 0.4 * std::sin(kTwoPi * 9 * t);
        s[i] = (0.7 * saw + 0.8 * low) * throb * std::min(1.0, t / 0.05);
      }
      break;
    }
    case SoundShape::Chirp: {  // a voice: a gliding, wavering tone
      s = sized(0.35);
      const double from = 300 + double(h % 300), to = from * (1.3 + double((h >> 9) % 50) / 100);
      double phase = 0;
      for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kSoundRate, u = t / 0.35;
        const double f = (from + (to - from) * u) * (1 + 0.03 * std::sin(kTwoPi * 6 * t));
        phase += kTwoPi * f / kSoundRate;
        s[i] = (std::sin(phase) + 0.3 * std::sin(2 * phase)) * std::sin(std::numbers::pi * u);
      }
      break;
    }
    default: {  // a tone with its octave, fading out
      s = sized(0.3);
      const double pitch = 330 * std::pow(2.0, double(h % 24) / 12);
      for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kSoundRate;
        s[i] = (std::sin(kTwoPi * pitch * t) + 0.35 * std::sin(kTwoPi * 2 * pitch * t)) * std::exp(-t / 0.12);
      }
      break;
    }
  }
  Edges(s, 0.004);
  Normalise(s, 0.8);
  return s;
}

// A loop of whole cycles: every partial and the pulse have a whole number of periods in the loop,
// so the sample after the last is the first again. With whole cycles each sine is a step through
// one table of the loop's length.
std::vector<double> Loop(const std::string& name, uint32_t h) {
  constexpr size_t n = size_t(kLoopSeconds) * kSoundRate;
  static const std::vector<double> sine = [] {
    std::vector<double> t(n);
    for (size_t i = 0; i < n; ++i) t[i] = std::sin(kTwoPi * double(i) / double(n));
    return t;
  }();
  // Cycles per loop of a frequency, rounded to the loop's grid (1/8 Hz).
  auto cycles = [](double hz) { return std::max<size_t>(1, size_t(std::lround(hz * kLoopSeconds))); };
  std::vector<std::pair<size_t, double>> partials;  // cycles per loop, amplitude
  size_t pulses = 16;
  if (name == "snd_heli") {
    // Rotor: odd harmonics of a low hum, thumping twelve times a second.
    const size_t base = cycles(36);
    for (size_t k = 1; k <= 9; k += 2) partials.push_back({base * k, 1.0 / double(k)});
    pulses = 12 * kLoopSeconds;
  } else {
    const size_t root = cycles(55 * std::pow(2.0, double(h % 12) / 12));
    const double hz = double(root) / kLoopSeconds;
    const bool minor = (h >> 4) % 2 == 0;
    partials = {{root, 0.5}, {cycles(hz * 1.5), 0.3}, {root * 2, 0.25}, {cycles(hz * (minor ? 2.4 : 2.5)), 0.15},
                {root * 4, 0.08}};
    if (Contains(name, "fast") || Contains(name, "fight") || Contains(name, "aggressive"))
      pulses = 32;
    else if (Contains(name, "slow") || Contains(name, "ambient") || Contains(name, "ending"))
      pulses = 8;
  }
  std::vector<double> s(n);
  for (size_t i = 0; i < n; ++i) {
    double v = 0;
    for (const auto& [c, a] : partials) v += a * sine[c * i % n];
    const double cosine = sine[(pulses * i + n / 4) % n];
    s[i] = v * (0.55 + 0.45 * (0.5 - 0.5 * cosine));
  }
  Normalise(s, 0.7);
  return s;
}

void Append(std::vector<uint8_t>& out, const unsigned char* data, long size) { out.insert(out.end(), data, data + size); }


// The cache folder of encoded loops.
std::string g_cacheFolder;

// FNV-1a over bytes, 64 bits.
uint64_t Digest(const void* data, size_t size, uint64_t h = 14695981039346656037ull) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// A whole Ogg stream: it starts with a page and its last page ends the stream.
bool WholeOggStream(const std::vector<uint8_t>& b) {
  if (b.size() < 27 || std::string(b.begin(), b.begin() + 4) != "OggS") return false;
  for (size_t at = b.size() - 27 + 1; at-- > 0;)
    if (b[at] == 'O' && b[at + 1] == 'g' && b[at + 2] == 'g' && b[at + 3] == 'S') return (b[at + 5] & 4) != 0;
  return false;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The loop's Ogg image, from the cache folder when it holds this very loop.
std::vector<uint8_t> CachedOgg(const std::string& name, const std::vector<int16_t>& samples, int serial) {
  if (g_cacheFolder.empty()) return EncodeOgg(samples, kSoundRate, serial);
  const std::string version = vorbis_version_string();
  uint64_t key = Digest(samples.data(), samples.size() * sizeof(int16_t));
  key = Digest(version.data(), version.size(), key);
  key = Digest(&serial, sizeof serial, key);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
  const std::filesystem::path folder = g_cacheFolder;
  const std::filesystem::path path = folder / (name + "." + hex + ".ogg");
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) {
    std::vector<uint8_t> kept = ReadAll(path);
    if (WholeOggStream(kept)) return kept;
  }
  std::vector<uint8_t> bytes = EncodeOgg(samples, kSoundRate, serial);
  // Written beside and renamed over, so that a run stopped half-way leaves no broken file; the
  // loop's older files go. A cache that cannot be written only costs time.
  std::filesystem::create_directories(folder, error);
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind(name + ".", 0) == 0 && file != path.filename().string()) std::filesystem::remove(entry.path(), error);
  }
  const std::filesystem::path partial = path.string() + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::filesystem::rename(partial, path, error);
  if (error) std::filesystem::remove(partial, error);
  return bytes;
}

constexpr unsigned kMaxSoundThreads = 4;

}  // namespace

void SetSoundCacheFolder(const std::string& folder) { g_cacheFolder = folder; }

SoundShape SoundShapeOf(const std::string& name) {
  if (name == "snd_fight" || name == "snd_ambient" || name == "snd_aggressive" || StartsWith(name, "snd_tension") ||
      StartsWith(name, "snd_encounters_") || name == "snd_ending" || name == "snd_heli")
    return SoundShape::Loop;
  if (EndsWith(name, "_fire")) return SoundShape::NoiseBurst;
  if (EndsWith(name, "_reload")) return SoundShape::Clicks;
  if (Contains(name, "explode")) return SoundShape::LowNoise;
  if (StartsWith(name, "snd_zomb")) return SoundShape::Growl;
  if (StartsWith(name, "snd_voice_") || StartsWith(name, "snd_npc_")) return SoundShape::Chirp;
  return SoundShape::Tone;
}

std::vector<int16_t> SynthesiseSound(const std::string& name) {
  const SoundShape shape = SoundShapeOf(name);
  const uint32_t h = NameHash(name);
  return ToSamples(shape == SoundShape::Loop ? Loop(name, h) : Effect(shape, h));
}

std::vector<uint8_t> WavImage(const std::vector<int16_t>& samples, int rate) {
  const uint32_t dataSize = uint32_t(samples.size() * 2);
  // Written into a vector of the final size: growing it piece by piece from string literals
  // makes GCC 12 warn of a write past an allocation that cannot happen.
  std::vector<uint8_t> out(44 + size_t(dataSize));
  uint8_t* at = out.data();
  auto tag = [&at](const char (&text)[5]) {
    std::memcpy(at, text, 4);
    at += 4;
  };
  auto put = [&at](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) *at++ = uint8_t(v >> (8 * i));
  };
  tag("RIFF");
  put(36 + dataSize, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(uint32_t(rate), 4);
  put(uint32_t(rate) * 2, 4);
  put(2, 2);
  put(16, 2);
  tag("data");
  put(dataSize, 4);
  for (int16_t s : samples) put(uint16_t(s), 2);
  return out;
}

std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& samples, int rate, int serial) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, rate, 0.3f) != 0) {
    vorbis_info_clear(&vi);
    throw std::runtime_error("the Vorbis encoder refuses mono at " + std::to_string(rate) + " Hz");
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);

  std::vector<uint8_t> out;
  ogg_page page;
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // The headers stand on pages of their own, as decoders expect.
  while (ogg_stream_flush(&os, &page) != 0) {
    Append(out, page.header, page.header_len);
    Append(out, page.body, page.body_len);
  }

  auto drain = [&] {
    ogg_packet packet;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) {
          Append(out, page.header, page.header_len);
          Append(out, page.body, page.body_len);
        }
      }
    }
  };
  constexpr size_t kBlock = 4096;
  for (size_t at = 0; at < samples.size(); at += kBlock) {
    const size_t n = std::min(kBlock, samples.size() - at);
    float** buffer = vorbis_analysis_buffer(&vd, int(n));
    for (size_t i = 0; i < n; ++i) buffer[0][i] = float(samples[at + i]) / 32768.0f;
    vorbis_analysis_wrote(&vd, int(n));
    drain();
  }
  vorbis_analysis_wrote(&vd, 0);  // the end of the stream
  drain();
  while (ogg_stream_flush(&os, &page) != 0) {
    Append(out, page.header, page.header_len);
    Append(out, page.body, page.body_len);
  }

  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

SoundAsset MakeSoundAsset(const std::string& name) {
  const std::vector<int16_t> samples = SynthesiseSound(name);
  if (SoundShapeOf(name) == SoundShape::Loop)
    return SoundAsset{kSoundFlagsOgg, ".ogg", EncodeOgg(samples, kSoundRate, int(NameHash(name) & 0x7FFFFFFF))};
  return SoundAsset{kSoundFlagsWav, ".wav", WavImage(samples, kSoundRate)};
}

SoundAsset MakeSoundAssetCached(const std::string& name) {
  if (SoundShapeOf(name) != SoundShape::Loop) return MakeSoundAsset(name);
  return SoundAsset{kSoundFlagsOgg, ".ogg", CachedOgg(name, SynthesiseSound(name), int(NameHash(name) & 0x7FFFFFFF))};
}

void WriteSoundChunks(datapack::GameDataWriter& out, const Manifest& m) {
  // Each sound is made on its own; the threads take every n-th one.
  std::vector<SoundAsset> assets(m.sounds.size());
  std::vector<std::exception_ptr> failures(m.sounds.size());
  const unsigned threads =
      std::max(1u, std::min({kMaxSoundThreads, std::thread::hardware_concurrency(), unsigned(m.sounds.size())}));
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (size_t i = t; i < m.sounds.size(); i += threads) {
        if (m.sounds[i].name.empty()) continue;
        try {
          assets[i] = MakeSoundAssetCached(m.sounds[i].name);
        } catch (...) {
          failures[i] = std::current_exception();
        }
      }
    });
  for (std::thread& w : workers) w.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);

  std::vector<datapack::Sound> sounds;
  std::vector<datapack::AudioFile> files;
  for (const Sound& s : m.sounds) {
    if (s.name.empty()) {
      datapack::Sound absent;
      absent.present = false;
      sounds.push_back(absent);
      files.push_back(datapack::AudioFile{false, {}});
      continue;
    }
    SoundAsset& asset = assets[size_t(s.index)];
    datapack::Sound d;
    d.name = s.name;
    d.flags = asset.flags;
    d.extension = asset.extension;
    d.fileName = s.name + asset.extension;
    d.audioIndex = s.index;
    sounds.push_back(std::move(d));
    files.push_back(datapack::AudioFile{true, std::move(asset.bytes)});
  }
  datapack::WriteSounds(out, sounds);
  datapack::WriteAudio(out, files);
}

}  // namespace gamedata
