/*
 * Turns a parsed voice block into finished samples. ReadVoice checks the block and fills a
 * description; SpeakVoice hands it to Speak, which forks a child, collects its raw 16-bit samples
 * through a pipe and trims the silence. The result then passes through Radio, Cry or neither, and
 * is ramped, levelled and converted. The engine is initialised only in the child, so the parent
 * never holds its state, and a mutex lets one line be spoken at a time.
 */
#include "tools/gamedata/voices.h"

#include <espeak-ng/speak_lib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numbers>
#include <stdexcept>

#include "tools/gamedata/sound_dsp.h"

namespace gamedata {

namespace {

constexpr size_t kMaxWords = 240;
constexpr size_t kMaxSpokenSamples = 30 * 22050;  // what a child may send back
constexpr size_t kMaxSpeaker = 40;
constexpr int kChildMilliseconds = 20000;

// One line at a time: a child forked while another's pipe is open would hold its write end.
std::mutex g_speaking;

// The child's samples, gathered by espeak-ng's callback.
std::vector<short>* g_spoken = nullptr;

// A block that would pass the limit is dropped whole, yet 0 is still returned, so synthesis runs
// on and an overlong line arrives cut short rather than failing. The wave pointer can be null, as
// when synthesis ends.
int Gather(short* wave, int count, espeak_EVENT*) {
  if (wave && count > 0 && g_spoken->size() + size_t(count) <= kMaxSpokenSamples)
    g_spoken->insert(g_spoken->end(), wave, wave + count);
  return 0;
}

// In the child: speaks and writes the samples to fd; the exit status says whether it could.
[[noreturn]] void SpeakInChild(const VoiceDescription& v, int fd, int rate) {
  // Must come before the engine starts, as the noise it draws depends on this seed.
  std::srand(1);
  std::vector<short> spoken;
  g_spoken = &spoken;
  const int engineRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  // Catches both a failed start, which gives a negative value, and an engine running at another
  // rate. Every way out of the child is _exit, so exit handlers and stdio buffers inherited from
  // the parent are not run or flushed a second time.
  if (engineRate != rate) _exit(3);
  espeak_SetSynthCallback(Gather);
  if (espeak_SetVoiceByName(v.speaker.c_str()) != EE_OK) _exit(4);
  espeak_SetParameter(espeakPITCH, v.pitch, 0);
  espeak_SetParameter(espeakRANGE, v.range, 0);
  espeak_SetParameter(espeakRATE, v.speed, 0);
  if (espeak_Synth(v.words.c_str(), v.words.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr) !=
      EE_OK)
    _exit(5);
  espeak_Synchronize();
  const char* at = reinterpret_cast<const char*>(spoken.data());
  size_t left = spoken.size() * sizeof(short);
  // A pipe may take only part of the data per write, so the loop moves on by what was accepted.
  while (left > 0) {
    const ssize_t n = write(fd, at, left);
    if (n <= 0) _exit(6);
    at += n;
    left -= size_t(n);
  }
  _exit(0);
}

std::vector<double> Speak(const VoiceDescription& v, int rate) {
  std::lock_guard<std::mutex> lock(g_speaking);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("cannot open a pipe to speak " + v.name);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    throw std::runtime_error("cannot start a process to speak " + v.name);
  }
  if (child == 0) {
    close(fds[0]);
    SpeakInChild(v, fds[1], rate);
  }
  // The parent must drop its own write end, or read would never report the end of the data after
  // the child exits.
  close(fds[1]);
  // A child that does not finish within its time is stopped: a refusal, never a hang.
  std::vector<char> bytes;
  char block[16384];
  bool late = false;
  for (;;) {
    pollfd ready{fds[0], POLLIN, 0};
    // The limit covers one wait and starts afresh after each block. The child sends nothing until
    // synthesis is complete, so the first wait spans all of the speaking.
    const int polled = poll(&ready, 1, kChildMilliseconds);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) {
      late = true;
      kill(child, SIGKILL);
      break;
    }
    const ssize_t n = read(fds[0], block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Data past the limit is read and thrown away, which keeps the child from blocking on a full
    // pipe.
    if (bytes.size() + size_t(n) <= kMaxSpokenSamples * 2) bytes.insert(bytes.end(), block, block + n);
  }
  close(fds[0]);
  int status = 0;
  // The child is reaped before any of the throws below, so a failed line leaves no zombie behind.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (late) throw std::runtime_error("espeak-ng did not finish speaking " + v.name);
  // The message carries the raw wait status, not the exit code: exit code 3 typically shows as
  // 768.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("espeak-ng cannot speak " + v.name + " (status " + std::to_string(status) + ")");
  std::vector<double> s(bytes.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) {
    short sample;
    std::memcpy(&sample, bytes.data() + 2 * i, 2);
    s[i] = sample / 32768.0;
  }
  // Without the engine's leading and trailing silence.
  auto loud = [](double x) { return std::abs(x) > 0.003; };
  const auto first = std::find_if(s.begin(), s.end(), loud);
  const auto last = std::find_if(s.rbegin(), s.rend(), loud).base();
  if (first >= last) throw std::runtime_error("espeak-ng said nothing for " + v.name);
  return std::vector<double>(first, last);
}

// A burst of band-passed noise: the squelch of a radio key.
void Squelch(std::vector<double>& s, size_t at, size_t length, SoundNoise& noise, int rate) {
  Biquad band;
  band.Set(Biquad::Kind::BandPass, 2400, 1.2, rate);
  for (size_t i = 0; i < length && at + i < s.size(); ++i) {
    // A half sine rises from zero and falls back, so the burst starts and stops without a click.
    const double env = std::sin(std::numbers::pi * double(i) / double(length));
    s[at + i] += 0.5 * env * band.Run(noise.Next());
  }
}

// The voice sits between 0.12 s of lead and 0.14 s of tail. The opening squelch ends at 0.07 s,
// before the voice; the closing one starts 0.05 s after it. Both bursts and the hiss draw from one
// generator, so changing their order changes the samples.
std::vector<double> Radio(const std::vector<double>& voice, double noiseLevel, uint32_t seed, int rate) {
  const size_t lead = size_t(0.12 * rate), tail = size_t(0.14 * rate);
  std::vector<double> s(lead + voice.size() + tail);
  Biquad high, low, low2;
  high.Set(Biquad::Kind::HighPass, 450, 0.8, rate);
  low.Set(Biquad::Kind::LowPass, 2800, 0.9, rate);
  low2.Set(Biquad::Kind::LowPass, 3400, 0.7, rate);
  double most = 0;
  for (double v : voice) most = std::max(most, std::abs(v));
  for (size_t i = 0; i < voice.size(); ++i) {
    const double x = low.Run(high.Run(voice[i] / most));
    // Dividing by tanh(2.5) keeps full scale at 1 while lifting quieter parts: 0.5 becomes about
    // 0.86.
    s[lead + i] = std::tanh(2.5 * x) / std::tanh(2.5);
  }
  SoundNoise noise(seed);
  Biquad hiss;
  hiss.Set(Biquad::Kind::BandPass, 1800, 0.6, rate);
  for (size_t i = size_t(0.03 * rate); i < s.size() - size_t(0.03 * rate); ++i) s[i] += noiseLevel * hiss.Run(noise.Next());
  Squelch(s, 0, size_t(0.07 * rate), noise, rate);
  Squelch(s, s.size() - size_t(0.09 * rate), size_t(0.08 * rate), noise, rate);
  for (double& v : s) v = low2.Run(v);
  return s;
}

std::vector<double> Cry(const std::vector<double>& voice, int rate) {
  // Shaking (a fast tremolo), pushed hard, then a small room: two short reflections.
  std::vector<double> s(voice.size() + size_t(0.2 * rate));
  Biquad high;
  high.Set(Biquad::Kind::HighPass, 180, 0.7, rate);
  double most = 0;
  for (double v : voice) most = std::max(most, std::abs(v));
  for (size_t i = 0; i < voice.size(); ++i) {
    const double t = double(i) / rate;
    // Swings the gain between 0.75 and 1, seven times a second.
    const double shake = 1 - 0.25 * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 7 * t));
    s[i] = std::tanh(1.8 * high.Run(voice[i] / most) * shake);
  }
  const size_t d1 = size_t(0.037 * rate), d2 = size_t(0.083 * rate);
  // Runs backwards so that s[i - d1] and s[i - d2] are still dry, giving single reflections;
  // forwards, each echo would feed later ones. The extra 0.2 s leaves room for the longer delay of
  // 0.083 s.
  for (size_t i = s.size(); i-- > 0;) {
    if (i >= d1) s[i] += 0.28 * s[i - d1];
    if (i >= d2) s[i] += 0.16 * s[i - d2];
  }
  return s;
}

// True for an empty string, so ReadVoice tests for that itself. The unsigned char parameter keeps
// bytes above 127 from reaching isalnum as negative values.
bool PlainWords(const std::string& words) {
  return std::all_of(words.begin(), words.end(), [](unsigned char c) {
    return std::isalnum(c) || c == ' ' || c == '.' || c == ',' || c == '!' || c == '?' || c == '\'' || c == '-';
  });
}

// Accepts en-us+m3, but refuses upper case, dots and slashes.
bool SpeakerName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxSpeaker && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::islower(c) || std::isdigit(c) || c == '-' || c == '+' || c == '_';
  });
}

}  // namespace

// Keys may come in any order, a repeated key overrides the earlier one, and absent keys keep the
// defaults of VoiceDescription; only the words are required.
VoiceDescription ReadVoice(const SoundBlock& block) {
  VoiceDescription v;
  v.name = block.name;
  v.where = block.where;
  for (const SoundLine& line : block.lines) {
    if (line.key == "say") {
      line.AtMost(1);
      v.words = line.Text(0);
      // The 240 in the message is written out by hand and has to follow kMaxWords.
      if (v.words.empty() || v.words.size() > kMaxWords || !PlainWords(v.words))
        line.Refuse("words are 1 to 240 letters, digits, spaces and . , ! ? ' -");
    } else if (line.key == "speaker") {
      line.AtMost(1);
      v.speaker = line.Text(0);
      if (!SpeakerName(v.speaker)) line.Refuse("\"" + v.speaker + "\" is not a voice name");
    } else if (line.key == "pitch") {
      line.AtMost(1);
      v.pitch = line.Whole(0, 0, 99);
    } else if (line.key == "range") {
      line.AtMost(1);
      v.range = line.Whole(0, 0, 99);
    } else if (line.key == "speed") {
      line.AtMost(1);
      v.speed = line.Whole(0, 80, 450);
    } else if (line.key == "noise") {
      line.AtMost(1);
      v.noise = line.Number(0, 0, 0.5);
    } else if (line.key == "filter") {
      line.AtMost(1);
      const std::string& f = line.Text(0);
      if (f == "radio") v.filter = VoiceFilter::Radio;
      else if (f == "cry") v.filter = VoiceFilter::Cry;
      else if (f == "plain") v.filter = VoiceFilter::Plain;
      else line.Refuse("\"" + f + "\" is not a filter (radio, cry, plain)");
    } else {
      line.Refuse("not a key of a voice (say, speaker, pitch, range, speed, noise, filter)");
    }
  }
  if (v.words.empty()) throw ManifestError(block.where, "voice " + block.name + " says nothing (say \"...\")");
  return v;
}

std::vector<int16_t> SpeakVoice(const VoiceDescription& v, int rate) {
  std::vector<double> s = Speak(v, rate);
  switch (v.filter) {
    // The static is seeded from the voice's name, so it repeats from build to build, and renaming
    // a voice changes it.
    case VoiceFilter::Radio: s = Radio(s, v.noise, SoundSeed(v.name), rate); break;
    case VoiceFilter::Cry: s = Cry(s, rate); break;
    case VoiceFilter::Plain: break;
  }
  // Levelling follows the filters because they can exceed full scale: the reflections in Cry can
  // add up to nearly 1.44.
  RampSoundEdges(s, size_t(0.004 * rate));
  NormaliseSound(s, 0.8);
  return ToSoundSamples(s);
}

}  // namespace gamedata
