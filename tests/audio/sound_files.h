// Sound files for the audio tests and benchmarks: 16-bit PCM WAV images written here, sines, and
// Ogg Vorbis and MP3 files made by oggenc and lame in a child process (the encoder's library and
// the decoder's export the same names, so no process links both).
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

extern char** environ;

namespace audio_test {

inline void PutU16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A 16-bit PCM WAV image of interleaved samples.
inline std::vector<uint8_t> MakeWav(const std::vector<int16_t>& samples, int rate, int channels) {
  std::vector<uint8_t> b;
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  PutU32(b, 36 + dataBytes);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutU32(b, 16);
  PutU16(b, 1);
  PutU16(b, uint16_t(channels));
  PutU32(b, uint32_t(rate));
  PutU32(b, uint32_t(rate * channels * 2));
  PutU16(b, uint16_t(channels * 2));
  PutU16(b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  PutU32(b, dataBytes);
  for (int16_t s : samples) PutU16(b, uint16_t(s));
  return b;
}

// frames sample frames of a sine at frequency (the same in every channel).
inline std::vector<int16_t> Sine(int frames, int rate, double frequency, int channels = 1, double amplitude = 0.5) {
  std::vector<int16_t> out;
  for (int i = 0; i < frames; ++i) {
    const auto v = int16_t(std::lround(amplitude * 32767 * std::sin(2 * M_PI * frequency * i / rate)));
    for (int c = 0; c < channels; ++c) out.push_back(v);
  }
  return out;
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// What an encoder makes of the WAV in its own process; in args "IN" and "OUT" stand for the two
// files. Empty when that failed.
inline std::vector<uint8_t> Encoded(const std::vector<uint8_t>& wav, std::vector<std::string> args) {
  const auto dir = std::filesystem::temp_directory_path() / ("audio_encode_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  static int serial = 0;
  const std::string in = (dir / ("in" + std::to_string(serial) + ".wav")).string();
  const std::string out = (dir / ("out" + std::to_string(serial++))).string();
  WriteFile(in, wav);
  for (std::string& a : args) a = a == "IN" ? in : a == "OUT" ? out : a;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<uint8_t> bytes = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ReadFile(out) : std::vector<uint8_t>{};
  std::filesystem::remove_all(dir);
  return bytes;
}

// An Ogg Vorbis file of the WAV (oggenc), and an MP3 of it (lame); empty when that failed.
inline std::vector<uint8_t> MakeOgg(const std::vector<uint8_t>& wav) { return Encoded(wav, {"oggenc", "-Q", "-o", "OUT", "IN"}); }
inline std::vector<uint8_t> MakeMp3(const std::vector<uint8_t>& wav) { return Encoded(wav, {"lame", "--quiet", "IN", "OUT"}); }

// The same Ogg for the same request within one run (encoding takes a while).
inline const std::vector<uint8_t>& CachedOgg(int frames, int rate, double frequency, int channels) {
  static std::map<std::tuple<int, int, double, int>, std::vector<uint8_t>> cache;
  auto key = std::make_tuple(frames, rate, frequency, channels);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, MakeOgg(MakeWav(Sine(frames, rate, frequency, channels), rate, channels))).first;
  return it->second;
}

}  // namespace audio_test
