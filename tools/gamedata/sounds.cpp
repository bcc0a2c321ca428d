/*
 * Gathers the sounds' sources into a SoundBook, renders each to samples, packs them as WAV or Ogg,
 * and writes the results to the game data. WriteSoundChunks drives it: ReadSoundBook checks all
 * sources first, MakeSoundAssetCached then makes each asset, partly on worker threads, and the
 * chunks are written only when every sound has succeeded. The workers share g_made, guarded by
 * g_madeLock, and read g_cacheFolder without a lock. IsOggSound decides the format throughout, and
 * reading enforces that exactly those sounds loop.
 */
#include "tools/gamedata/sounds.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tools/datapack/datapack.h"
#include "tools/gamedata/manifest.h"
#include "tools/gamedata/sound_dsp.h"
#include "tools/gamedata/sound_text.h"

namespace gamedata {

namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void Append(std::vector<uint8_t>& out, const unsigned char* data, long size) { out.insert(out.end(), data, data + size); }


// The cache folder of encoded loops.
std::string g_cacheFolder;

// The sounds made in this process, by their source: a second image of the same sources (the
// tests build several) takes them from here.
std::mutex g_madeLock;
std::map<std::string, SoundAsset> g_made;

// FNV-1a over bytes, 64 bits.
uint64_t Digest(const void* data, size_t size, uint64_t h = 14695981039346656037ull) {
  // Passing an earlier digest as h carries on from it, so several pieces hash as if they lay end
  // to end.
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// A whole Ogg stream: it starts with a page and its last page ends the stream.
bool WholeOggStream(const std::vector<uint8_t>& b) {
  if (b.size() < 27 || std::string(b.begin(), b.begin() + 4) != "OggS") return false;
  // Searches backwards for the last page. It starts 27 bytes, the size of a page's fixed header,
  // before the end, so the flag byte at + 5 is in range. Bit 4 of the flags marks the end of the
  // stream; a file cut short normally ends in a page without it.
  for (size_t at = b.size() - 27 + 1; at-- > 0;)
    if (b[at] == 'O' && b[at + 1] == 'g' && b[at + 2] == 'g' && b[at + 3] == 'S') return (b[at + 5] & 4) != 0;
  return false;
}

// A file that cannot be opened gives an empty vector, which WholeOggStream then rejects.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The loop's Ogg image, from the cache folder when it holds this very loop.
std::vector<uint8_t> CachedOgg(const std::string& name, const std::vector<int16_t>& samples, int serial) {
  if (g_cacheFolder.empty()) return EncodeOgg(samples, kSoundRate, serial);
  const std::string version = vorbis_version_string();
  // Everything that decides the encoded bytes and can vary goes into the key: samples, encoder
  // version and serial number. A change in any of them gives another file name, and so a new
  // encoding.
  uint64_t key = Digest(samples.data(), samples.size() * sizeof(int16_t));
  key = Digest(version.data(), version.size(), key);
  key = Digest(&serial, sizeof serial, key);
  // 16 hex digits and the terminating zero.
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
    // The dot after the name keeps the files of a sound whose name merely begins with this one.
    // Partial files left by a stopped run match too and are removed.
    if (file.rfind(name + ".", 0) == 0 && file != path.filename().string()) std::filesystem::remove(entry.path(), error);
  }
  const std::filesystem::path partial = path.string() + ".part";
  {
    // The inner scope closes the stream, and so flushes it, before the file is renamed.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::filesystem::rename(partial, path, error);
  if (error) std::filesystem::remove(partial, error);
  return bytes;
}

constexpr unsigned kMaxSoundThreads = 4;

}  // namespace

// Set this before WriteSoundChunks runs: its workers read the folder with no lock.
void SetSoundCacheFolder(const std::string& folder) { g_cacheFolder = folder; }

bool IsOggSound(const std::string& name) {
  return name == "snd_fight" || name == "snd_ambient" || name == "snd_aggressive" || StartsWith(name, "snd_tension") ||
         StartsWith(name, "snd_encounters_") || name == "snd_ending" || name == "snd_heli";
}

SoundBook ReadSoundBook(const Manifest& m) {
  // These pointers lead into m.sounds, which must stay unchanged while they are used.
  std::map<std::string, const Sound*> declared;
  for (const Sound& s : m.sounds)
    if (!s.name.empty()) declared[s.name] = &s;
  SoundBook book;
  std::map<std::string, Where> described;
  for (const auto& [file, text] : m.soundTexts) {
    for (const SoundBlock& block : ReadSoundBlocks(file, text)) {
      if (!declared.count(block.name))
        throw ManifestError(block.where, "describes \"" + block.name + "\", which no manifest declares as a sound");
      // One map serves all three kinds, so an effect and a voice cannot share a name either;
      // SynthesiseSound relies on this when it takes the first match.
      const auto [at, fresh] = described.emplace(block.name, block.where);
      if (!fresh) throw ManifestError(block.where, "\"" + block.name + "\" is described twice (first at " + at->second.Text() + ")");
      std::string& source = book.sources[block.name];
      // Rebuilt from the parsed words, so comments and spacing do not alter it. The \x1f before
      // each argument keeps "a b" in quotes distinct from two arguments a and b.
      // MakeSoundAssetCached uses this text as its key.
      source = block.kind + " " + block.name + "\n";
      for (const SoundLine& line : block.lines) {
        source += line.key;
        for (const std::string& arg : line.args) source += "\x1f" + arg;
        source += "\n";
      }
      bool loop = false;
      if (block.kind == "effect") {
        EffectDescription e = ReadEffect(block);
        loop = e.loop > 0;
        book.effects.emplace(block.name, std::move(e));
      } else if (block.kind == "voice") {
        book.voices.emplace(block.name, ReadVoice(block));
      } else {
        Score s = ReadScore(block);
        loop = s.loop;
        book.scores.emplace(block.name, std::move(s));
      }
      // A voice never sets loop, so a voice under the name of an Ogg sound is refused here.
      if (loop != IsOggSound(block.name))
        throw ManifestError(block.where, "\"" + block.name + "\" is " + (IsOggSound(block.name) ? "an Ogg loop: it needs a loop" : "a one-shot: it cannot loop"));
    }
  }
  // Can only be checked after the last text, as the sources may be spread over several files.
  for (const auto& [name, sound] : declared)
    if (!described.count(name))
      throw ManifestError(sound->where, "sound \"" + name + "\" has no source in art/sounds or art/music");
  return book;
}

std::vector<int16_t> SynthesiseSound(const SoundBook& book, const std::string& name) {
  if (const auto e = book.effects.find(name); e != book.effects.end()) return SynthesiseEffect(e->second, kSoundRate);
  if (const auto v = book.voices.find(name); v != book.voices.end()) return SpeakVoice(v->second, kSoundRate);
  return RenderScore(book.scores.at(name), kSoundRate);
}

std::vector<uint8_t> WavImage(const std::vector<int16_t>& samples, int rate) {
  const uint32_t dataSize = uint32_t(samples.size() * 2);
  // Written into a vector of the final size: growing it piece by piece from string literals
  // makes GCC 12 warn of a write past an allocation that cannot happen.
  std::vector<uint8_t> out(44 + size_t(dataSize));
  uint8_t* at = out.data();
  // The array type admits only four-letter tags: four characters and the closing zero, which is
  // not copied.
  auto tag = [&at](const char (&text)[5]) {
    std::memcpy(at, text, 4);
    at += 4;
  };
  // Writes the lowest byte first, as RIFF wants.
  auto put = [&at](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) *at++ = uint8_t(v >> (8 * i));
  };
  tag("RIFF");
  // This size leaves out the tag and the size field itself: 44 - 8 = 36 bytes of header plus the
  // data. One second at 22050 Hz has 44100 bytes of data, so 44136 stands here in a file of 44144.
  put(36 + dataSize, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(uint32_t(rate), 4);
  // Bytes per second, then bytes per sample frame, then bits per sample.
  put(uint32_t(rate) * 2, 4);
  put(2, 2);
  put(16, 2);
  tag("data");
  put(dataSize, 4);
  for (int16_t s : samples) put(uint16_t(s), 2);
  return out;
}

// Feeds the samples to libvorbis in blocks and collects the finished Ogg pages in out. The serial
// comes from the caller rather than from a random source, so equal samples encode to equal bytes
// with the same encoder.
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

  // Moves all that is ready from the encoder to packets to pages. It runs after each write,
  // including the final empty one. pageout hands over a page only once it is due, so the rest
  // waits in the stream.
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
    // Scales to the encoder's range of -1 to 1: -32768 becomes -1 and 16384 becomes 0.5.
    for (size_t i = 0; i < n; ++i) buffer[0][i] = float(samples[at + i]) / 32768.0f;
    vorbis_analysis_wrote(&vd, int(n));
    drain();
  }
  // A write of 0 samples makes the encoder mark its last packet as the end of the stream. That
  // sets the page flag WholeOggStream looks for in a cached file.
  vorbis_analysis_wrote(&vd, 0);  // the end of the stream
  drain();
  while (ogg_stream_flush(&os, &page) != 0) {
    Append(out, page.header, page.header_len);
    Append(out, page.body, page.body_len);
  }

  // vi is cleared last because the encoder state still refers to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

SoundAsset MakeSoundAsset(const SoundBook& book, const std::string& name) {
  const std::vector<int16_t> samples = SynthesiseSound(book, name);
  // The mask clears the top bit, so the serial number is a non-negative int. CachedOgg must be
  // given the same serial for both paths to yield the same bytes.
  if (IsOggSound(name))
    return SoundAsset{kSoundFlagsOgg, ".ogg", EncodeOgg(samples, kSoundRate, int(SoundSeed(name) & 0x7FFFFFFF))};
  return SoundAsset{kSoundFlagsWav, ".wav", WavImage(samples, kSoundRate)};
}

SoundAsset MakeSoundAssetCached(const SoundBook& book, const std::string& name) {
  // A sound already made in this process from the same source is not made again; with a cache
  // folder, a loop is left to the folder (which checks what it keeps).
  const auto source = book.sources.find(name);
  // An empty key means the sound bypasses g_made. A loop kept in the folder is still synthesised
  // on each call, because its file is found by a digest of the samples; only the encoding is
  // saved.
  const bool keep = source != book.sources.end() && (g_cacheFolder.empty() || !IsOggSound(name));
  const std::string key = keep ? source->second : std::string();
  if (!key.empty()) {
    std::lock_guard<std::mutex> lock(g_madeLock);
    if (const auto made = g_made.find(key); made != g_made.end()) return made->second;
  }
  // Made without holding the lock, so that workers do not wait for each other. If two make the
  // same source at once, emplace keeps the first and both results are equal.
  SoundAsset asset = !IsOggSound(name) ? MakeSoundAsset(book, name)
                                       : SoundAsset{kSoundFlagsOgg, ".ogg",
                                                    CachedOgg(name, SynthesiseSound(book, name), int(SoundSeed(name) & 0x7FFFFFFF))};
  if (!key.empty()) {
    std::lock_guard<std::mutex> lock(g_madeLock);
    g_made.emplace(key, asset);
  }
  return asset;
}

void WriteSoundChunks(datapack::GameDataWriter& out, const Manifest& m) {
  const SoundBook book = ReadSoundBook(m);
  // Both vectors have their final size before any thread starts, and each call of make touches
  // only its own slot, so they need no lock.
  std::vector<SoundAsset> assets(m.sounds.size());
  std::vector<std::exception_ptr> failures(m.sounds.size());
  auto make = [&](size_t i) {
    try {
      assets[i] = MakeSoundAssetCached(book, m.sounds[i].name);
    } catch (...) {
      // An exception leaving a thread's function would end the program, so it is kept here until
      // the workers have joined.
      failures[i] = std::current_exception();
    }
  };
  // The voices first, on this thread alone: each is spoken by a forked child, and a child forked
  // while other threads run may inherit a lock that one of them holds.
  std::vector<size_t> rest;
  for (size_t i = 0; i < m.sounds.size(); ++i) {
    if (m.sounds[i].name.empty()) continue;
    if (book.voices.count(m.sounds[i].name)) make(i);
    else rest.push_back(i);
  }
  // Then the others on a few threads, each taking the next sound not yet taken.
  std::atomic<size_t> next{0};
  // hardware_concurrency may return 0, hence the minimum of one thread; with nothing left to make,
  // that one ends at once. With 8 cores and 3 sounds, 3 threads run.
  const unsigned threads =
      std::max(1u, std::min({kMaxSoundThreads, std::thread::hardware_concurrency(), unsigned(rest.size())}));
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      // next++ is atomic, so no two workers get the same k. Each worker stops at the first value
      // past the end.
      for (size_t k; (k = next++) < rest.size();) make(rest[k]);
    });
  for (std::thread& w : workers) w.join();
  // The failure of the lowest slot is thrown, whichever thread failed first, and before anything
  // is written to out.
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);

  std::vector<datapack::Sound> sounds;
  std::vector<datapack::AudioFile> files;
  for (const Sound& s : m.sounds) {
    // An empty slot adds an entry to both lists, so that the later sounds keep their indices.
    if (s.name.empty()) {
      datapack::Sound absent;
      absent.present = false;
      sounds.push_back(absent);
      files.push_back(datapack::AudioFile{false, {}});
      continue;
    }
    // make filled assets by position in m.sounds, so this needs each sound's index to equal its
    // position.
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
