/*
 * Turns a score block into notes timed in beats, and those notes into 16-bit mono samples.
 * ReadScore hands the block to a single-use ScoreReader, which settles the bars and chords before
 * it lays any part over them. RenderScore turns beats into sample positions, sorts all note-ons
 * and note-offs into one list and plays it through a synthesiser made for that call, rendering the
 * audio between events. A loop then folds its ringing end over its start, while a one-shot fades
 * out. Calls share only the mutex held while a synthesiser is set up.
 */
#include "tools/gamedata/music.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>

#include "tools/gamedata/sound_dsp.h"

namespace gamedata {

namespace {

// The General MIDI percussion channel, counted from 0. Melodic parts step over it, and all drum
// lines of a score share one part on it.
constexpr int kDrumChannel = 9;
constexpr double kLoopTailSeconds = 4;  // what a loop's last notes and reverb ring past its end

// Indexes the table unchecked, so the letter must be A to G; ReadPitchClass tests that first.
int PitchClass(char letter) {
  static constexpr int classes[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  return classes[letter - 'A'];
}

// "C", "F#", "Bb" at the front of text: the pitch class, and how many characters it took.
bool ReadPitchClass(const std::string& text, int& pc, size_t& used) {
  if (text.empty() || text[0] < 'A' || text[0] > 'G') return false;
  pc = PitchClass(text[0]);
  used = 1;
  if (text.size() > 1 && (text[1] == '#' || text[1] == 'b')) {
    // A flat adds 11 rather than subtracting 1, which keeps the sum from going negative: "Bb"
    // gives (11 + 11) % 12 = 10.
    pc = (pc + (text[1] == '#' ? 1 : 11)) % 12;
    used = 2;
  }
  return true;
}

// A chord symbol: a root and one of the qualities below.
bool ReadChord(const std::string& text, ScoreChord& chord) {
  static const std::map<std::string, std::vector<int>> qualities = {
      {"", {0, 4, 7}},          {"m", {0, 3, 7}},         {"7", {0, 4, 7, 10}},  {"m7", {0, 3, 7, 10}},
      {"maj7", {0, 4, 7, 11}},  {"dim", {0, 3, 6}},       {"sus2", {0, 2, 7}},   {"sus4", {0, 5, 7}},
      {"5", {0, 7}},            {"6", {0, 4, 7, 9}},      {"m6", {0, 3, 7, 9}},  {"add9", {0, 4, 7, 14}},
      {"madd9", {0, 3, 7, 14}}, {"m7b5", {0, 3, 6, 10}},  {"aug", {0, 4, 8}}};
  size_t used = 0;
  if (!ReadPitchClass(text, chord.root, used)) return false;
  // All that follows the root must be a known quality, so "Bbm7" reads as root 10 and "m7", and a
  // bare "C" finds the empty entry, the major triad.
  const auto it = qualities.find(text.substr(used));
  if (it == qualities.end()) return false;
  chord.tones = it->second;
  return true;
}

// "E5", "C#4", "Bb2": a MIDI key.
bool ReadKey(const std::string& text, int& key) {
  int pc = 0;
  size_t used = 0;
  if (!ReadPitchClass(text, pc, used) || used >= text.size()) return false;
  const std::string octave = text.substr(used);
  // The octave's shape is checked before std::stoi sees it, so stoi cannot throw here.
  if (octave != "-1" && (octave.size() != 1 || octave[0] < '0' || octave[0] > '9')) return false;
  // C4 gives 12 * 5 + 0 = 60. G9 gives 127, the last key MIDI has, so G#9 is refused.
  key = 12 * (std::stoi(octave) + 1) + pc;
  return key >= 0 && key <= 127;
}

// Both the word and the line's first argument are the same text at the call: a listed name wins,
// anything else has to be a key number from 27 to 87.
int DrumKey(const SoundLine& line, const std::string& word) {
  static const std::map<std::string, int> names = {
      {"kick", 36},    {"rim", 37},      {"snare", 38},   {"clap", 39},    {"hat", 42},
      {"pedal", 44},   {"openhat", 46},  {"crash", 49},   {"ride", 51},    {"tom_low", 45},
      {"tom_mid", 47}, {"tom_high", 50}, {"tambourine", 54}, {"cowbell", 56}, {"shaker", 70},
      {"timpani", 47}};
  const auto it = names.find(word);
  if (it != names.end()) return it->second;
  return line.Whole(0, 27, 87);
}

// Bar lines separate tokens just as spaces do and are dropped, so they only help the reader of a
// score: "0 . | 2" yields three tokens.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '|')) ++at;
    const size_t from = at;
    while (at < text.size() && text[at] != ' ' && text[at] != '|') ++at;
    if (at > from) out.push_back(text.substr(from, at - from));
  }
  return out;
}

// The chord's keys: close (every tone in the octave from E of the given octave up) or in root
// position from the root in that octave, lowest first.
std::vector<int> Voicing(const ScoreChord& chord, int octave, bool rootPosition) {
  std::vector<int> keys;
  const int base = 12 * (octave + 1);
  for (int tone : chord.tones) {
    if (rootPosition) {
      keys.push_back(base + chord.root + tone);
    } else {
      // Am in octave 4 has base 60: its tones fold to 69, 60 and 64, and 60 lies below E (64), so
      // it moves up to 72. Sorted, that is 64, 69, 72. Keeping chords within one octave makes
      // changes between them small steps.
      int key = base + (chord.root + tone) % 12;
      if (key < base + 4) key += 12;
      keys.push_back(key);
    }
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// Finds the chord sounding at a beat. The tolerance serves beats summed from fractional steps:
// 3.9999999999 counts as 4 and takes the chord that starts there. The fallback needs at least one
// chord, which Read ensures before any part is laid out.
const ScoreChord& ChordAt(const Score& s, double beat) {
  for (const ScoreChord& c : s.chords)
    if (beat + 1e-9 >= c.beat && beat < c.beat + c.beats - 1e-9) return c;
  return s.chords.back();
}

// Keeps a reference to the block, which must outlive the reader. Read moves the score out at its
// end, so a reader serves for one call.
class ScoreReader {
 public:
  explicit ScoreReader(const SoundBlock& block) : block_(block) {
    s_.name = block.name;
    s_.where = block.where;
  }

  Score Read() {
    // The bars come first: parts are laid out over them.
    for (const SoundLine& line : block_.lines) {
      if (line.key == "tempo") s_.tempo = line.Number(0, 30, 300);
      else if (line.key == "beats") s_.beats = line.Whole(0, 2, 12);
      else if (line.key == "loop") line.AtMost(0), s_.loop = true;
      else if (line.key == "tail") s_.tail = line.Number(0, 0, 10);
    }
    // Chords are placed by the beats of a bar, so they wait for a pass of their own; a "beats"
    // line then counts wherever it stands in the block.
    for (const SoundLine& line : block_.lines)
      if (line.key == "chords") Chords(line);
    if (s_.bars == 0) throw ManifestError(block_.where, "score " + s_.name + " has no chords");
    // The tail is not counted. Sixteen bars of 4 beats at tempo 64 last exactly 60 seconds and
    // still pass.
    if (double(s_.bars) * s_.beats * 60 / s_.tempo > kMaxScoreSeconds)
      throw ManifestError(block_.where, "score " + s_.name + " is longer than 60 seconds");
    for (const SoundLine& line : block_.lines) {
      if (line.key == "part") Part(line);
      else if (line.key == "drum") Drum(line);
      else if (line.key != "tempo" && line.key != "beats" && line.key != "loop" && line.key != "tail" &&
               line.key != "chords")
        line.Refuse("not a key of a score (tempo, beats, loop, tail, chords, part, drum)");
    }
    return std::move(s_);
  }

 private:
  void Chords(const SoundLine& line) {
    for (const std::string& bar : line.args) {
      if (bar == "|") continue;
      if (s_.bars == kMaxScoreBars) line.Refuse("more than 64 bars");
      std::vector<std::string> split;
      // Splits the bar at its commas and keeps empty pieces, so "Am,,F" yields an empty symbol,
      // which ReadChord then refuses.
      for (size_t at = 0;;) {
        const size_t comma = bar.find(',', at);
        split.push_back(bar.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
      if (split.size() > size_t(s_.beats)) line.Refuse("more chords in a bar than beats: \"" + bar + "\"");
      for (size_t k = 0; k < split.size(); ++k) {
        ScoreChord c;
        if (!ReadChord(split[k], c)) line.Refuse("\"" + split[k] + "\" is not a chord");
        c.beats = double(s_.beats) / double(split.size());
        // Chords share their bar evenly: "Am,F" as the third bar of 4 beats gives two chords of 2
        // beats at beats 8 and 10. The bar count must grow only after this.
        c.beat = double(s_.bars) * s_.beats + double(k) * c.beats;
        s_.chords.push_back(std::move(c));
      }
      ++s_.bars;
    }
  }

  struct Range {
    double from = 0, to = 0;  // beats
  };

  // "from BAR" and "to BAR" (counted from 1, both played) at i.
  bool ReadRange(const SoundLine& line, size_t& i, Range& r) {
    // Leaves i alone when the word is neither key, so the caller can try its own keys; otherwise
    // moves i past the pair. In 4-beat bars "from 2 to 3" gives beats 4 to 12.
    const std::string& key = line.args[i];
    if (key != "from" && key != "to") return false;
    const int bar = line.Whole(i + 1, 1, s_.bars);
    if (key == "from") r.from = double(bar - 1) * s_.beats;
    else r.to = double(bar) * s_.beats;
    i += 2;
    return true;
  }

  // Notes of every part enter through here, so the end of the score and the note cap, counted over
  // all parts together, are checked in one place.
  void Add(const SoundLine& line, ScorePart& part, ScoreNote note) {
    if (note.beat + note.beats > double(s_.bars) * s_.beats + 1e-9) line.Refuse("runs past the score's last bar");
    if (++notes_ > kMaxScoreNotes) line.Refuse("more than 8192 notes in the score");
    part.notes.push_back(note);
  }

  ScorePart& NewPart(const SoundLine& line, int channel) {
    // Together with the skipped drum channel this keeps channels within MIDI's 0 to 15: a
    // fifteenth melodic part lands on 15.
    if (s_.parts.size() == 15) line.Refuse("more than 15 parts");
    ScorePart p;
    p.channel = channel;
    s_.parts.push_back(p);
    // The reference points into the vector and holds only until the next part is added; callers
    // use it just for the line at hand.
    return s_.parts.back();
  }

  void Part(const SoundLine& line) {
    line.Text(0);  // the part's name, for the reader
    // The new part's channel is the number of melodic parts before it, moved up by one from 9 on:
    // the ninth part gets 8, the tenth 10.
    int channel = 0;
    for (const ScorePart& p : s_.parts)
      if (p.channel != kDrumChannel) ++channel;
    if (channel >= kDrumChannel) ++channel;
    ScorePart& part = NewPart(line, channel);
    int velocity = 90, octave = 4;
    bool root = false;
    double gate = 0.9;
    Range range{0, double(s_.bars) * s_.beats};
    enum { None, Pad, Pattern, Melody } style = None;
    int steps = 0;
    std::string text;
    // Options may come in any order and a repeated one overrides the earlier. Each branch has to
    // move i past what it read, or the loop would not end.
    for (size_t i = 1; i < line.args.size();) {
      const std::string& key = line.args[i];
      if (ReadRange(line, i, range)) continue;
      if (key == "program") part.program = line.Whole(i + 1, 0, 127), i += 2;
      else if (key == "velocity") velocity = line.Whole(i + 1, 1, 127), i += 2;
      else if (key == "octave") octave = line.Whole(i + 1, 0, 8), i += 2;
      else if (key == "reverb") part.reverb = line.Whole(i + 1, 0, 127), i += 2;
      else if (key == "gate") gate = line.Number(i + 1, 0.05, 1), i += 2;
      else if (key == "root") root = true, ++i;
      else if (key == "pad") style = Pad, ++i;
      else if (key == "pattern") style = Pattern, steps = line.Whole(i + 1, 1, 32), text = line.Text(i + 2), i += 3;
      else if (key == "melody") style = Melody, text = line.Text(i + 1), i += 2;
      else line.Refuse("no part key \"" + key + "\"");
    }
    // "from 3 to 2" in 4-beat bars gives 8 and 8, an empty range.
    if (range.to <= range.from) line.Refuse("plays no bar");
    switch (style) {
      case None: line.Refuse("needs pad, pattern STEPS \"...\" or melody \"...\"");
      case Pad:
        for (const ScoreChord& c : s_.chords) {
          // A chord belongs to the range by its start and is then held for its whole length.
          if (c.beat + 1e-9 < range.from || c.beat + 1e-9 >= range.to) continue;
          const std::vector<int> keys = Voicing(c, octave, root);
          // Letting go slightly early lets a key common to two chords be struck again: a 4-beat
          // chord sounds for 3.97.
          const double beats = std::max(0.05, c.beats - 0.03);
          for (int key : keys) Add(line, part, ScoreNote{c.beat, beats, key, velocity});
          // A close voicing gets a softer bass, its lowest key an octave down: for Am in octave 4
          // that is 64 - 12 = 52, at velocity 56 if the chord has 70. Close keys start at 16 or
          // above, so this stays in MIDI's range.
          if (!root) Add(line, part, ScoreNote{c.beat, beats, keys.front() - 12, velocity * 4 / 5});
        }
        break;
      case Pattern: Steps(line, part, Tokens(text), steps, range, velocity, octave, root, gate); break;
      case Melody: Tune(line, part, Tokens(text), range, velocity, gate); break;
    }
  }

  // A chord-tone pattern: each token is a tone of the sounding chord (0 its lowest, 1 the next
  // ..., past the last an octave up, below 0 an octave down), "." a rest, "-" holding the note
  // before; "!" after a tone accents it. Several bars of tokens cycle over the range.
  void Steps(const SoundLine& line, ScorePart& part, const std::vector<std::string>& tokens, int steps, Range range,
             int velocity, int octave, bool root, double gate) {
    if (tokens.empty() || tokens.size() % size_t(steps) != 0) line.Refuse("a pattern holds whole bars of steps");
    const double step = double(s_.beats) / steps;
    size_t t = 0;
    ScoreNote* last = nullptr;
    // The pattern starts with the range, not with the score's first bar: two bars of tokens over
    // three bars play first, second, first.
    for (double beat = range.from; beat + 1e-9 < range.to; beat += step, t = (t + 1) % tokens.size()) {
      std::string token = tokens[t];
      if (token == "-") {
        // Lengthens a note already added, without passing Add again. It still ends inside the
        // range, as gate is at most 1 and the loop stops at the range's end. After a rest there is
        // nothing to hold.
        if (last) last->beats += step;
        continue;
      }
      // The pointer is dropped before Add, which may move the notes in memory, and taken afresh
      // afterwards.
      last = nullptr;
      if (token == ".") continue;
      int accent = velocity;
      if (token.back() == '!') accent = std::min(127, velocity * 5 / 4), token.pop_back();
      char* end = nullptr;
      const long k = std::strtol(token.c_str(), &end, 10);
      // A lone "!" is empty once its accent is removed; strtol would read that as a clean 0, hence
      // the separate test.
      if (token.empty() || *end != '\0' || k < -12 || k > 24) line.Refuse("\"" + tokens[t] + "\" is not a step");
      const std::vector<int> keys = Voicing(ChordAt(s_, beat), octave, root);
      const long n = long(keys.size());
      // Division rounding down, so negative steps work too. With three keys, -1 gives index 2 and
      // up -1, the top tone an octave lower, and 4 gives index 1 and up 1.
      const long index = ((k % n) + n) % n, up = (k - index) / n;
      const int key = std::clamp(int(keys[size_t(index)] + 12 * up), 0, 127);
      Add(line, part, ScoreNote{beat, step * gate, key, accent});
      last = &part.notes.back();
    }
  }

  // A melody: "KEY:BEATS" notes ("E5:1.5", accented "E5:1!") and "r:BEATS" rests, in order.
  void Tune(const SoundLine& line, ScorePart& part, const std::vector<std::string>& tokens, Range range, int velocity,
            double gate) {
    double beat = range.from;
    for (std::string token : tokens) {
      int accent = velocity;
      if (!token.empty() && token.back() == '!') accent = std::min(127, velocity * 5 / 4), token.pop_back();
      const size_t colon = token.find(':');
      if (colon == std::string::npos) line.Refuse("\"" + token + "\" is not KEY:BEATS");
      // Wrapped as a line with one argument, so the length gets the same number reading and range
      // check as any other, reported at the same place.
      SoundLine length{line.where, line.key, {token.substr(colon + 1)}};
      const double beats = length.Number(0, 1.0 / 16, 64);
      const std::string name = token.substr(0, colon);
      if (name != "r") {
        int key = 0;
        if (!ReadKey(name, key)) line.Refuse("\"" + name + "\" is not a key");
        // A melody sounds at least 0.95 of each length, so the default gate of 0.9 is raised:
        // "E5:2" sounds for 1.9 beats, while the next note still starts 2 beats later.
        Add(line, part, ScoreNote{beat, beats * (gate < 0.95 ? 0.95 : gate), key, accent});
      }
      beat += beats;
      // Add knows only the score's end; this holds the tune, rests included, to its own range.
      if (beat > range.to + 1e-9) line.Refuse("the melody runs past its last bar");
    }
  }

  // "drum KEY velocity V steps S hits "x.o." [from BAR] [to BAR]": x a hit, o a soft one.
  void Drum(const SoundLine& line) {
    ScorePart* part = nullptr;
    for (ScorePart& p : s_.parts)
      if (p.channel == kDrumChannel) part = &p;
    // The first drum line creates the shared part, and later ones add to it, so drums take up one
    // part however many lines they have.
    if (!part) part = &NewPart(line, kDrumChannel), part->reverb = 20;
    const int key = DrumKey(line, line.Text(0));
    int velocity = 100, steps = 0;
    std::string hits;
    Range range{0, double(s_.bars) * s_.beats};
    for (size_t i = 1; i < line.args.size();) {
      const std::string& k = line.args[i];
      if (ReadRange(line, i, range)) continue;
      if (k == "velocity") velocity = line.Whole(i + 1, 1, 127), i += 2;
      else if (k == "steps") steps = line.Whole(i + 1, 1, 32), i += 2;
      else if (k == "hits") hits = line.Text(i + 1), i += 2;
      else line.Refuse("no drum key \"" + k + "\"");
    }
    // With spaces and bar lines gone, each character is one step and the size can be checked
    // against whole bars.
    hits.erase(std::remove(hits.begin(), hits.end(), ' '), hits.end());
    hits.erase(std::remove(hits.begin(), hits.end(), '|'), hits.end());
    if (steps == 0 || hits.empty() || hits.size() % size_t(steps) != 0) line.Refuse("needs steps N and hits of whole bars");
    const double step = double(s_.beats) / steps;
    size_t t = 0;
    for (double beat = range.from; beat + 1e-9 < range.to; beat += step, t = (t + 1) % hits.size()) {
      // With 8 steps in 4 beats a step is 0.5, so "x.x.x.x." strikes on beats 0, 1, 2 and 3, each
      // for 0.25 beat.
      if (hits[t] == 'x') Add(line, *part, ScoreNote{beat, step * 0.5, key, velocity});
      else if (hits[t] == 'o') Add(line, *part, ScoreNote{beat, step * 0.5, key, velocity * 3 / 5});
      else if (hits[t] != '.') line.Refuse("hits are x, o and .");
    }
  }

  const SoundBlock& block_;
  Score s_;
  size_t notes_ = 0;
};

struct ScoreEvent {
  size_t at;
  int order;  // note-offs before note-ons at the same sample
  int channel, key, velocity;
};

// Held from setting the log functions to loading the sound font; playing the notes runs outside
// it.
std::mutex g_synthesising;

// Swallows FluidSynth's log output; failures to start or load are told by return values and thrown
// instead.
void Quiet(int, const char*, void*) {}

}  // namespace

Score ReadScore(const SoundBlock& block) { return ScoreReader(block).Read(); }

// A loop ignores its tail. Four bars of 4 beats at tempo 120 and rate 44100 give 352800 samples as
// a loop, 441000 as a one-shot with a 2-second tail.
size_t ScoreLength(const Score& s, int rate) {
  const double seconds = double(s.bars) * s.beats * 60 / s.tempo + (s.loop ? 0 : s.tail);
  return size_t(std::lround(seconds * rate));
}

std::vector<int16_t> RenderScore(const Score& s, int rate) {
  const double perBeat = 60.0 / s.tempo * rate;
  const size_t length = ScoreLength(s, rate);
  const size_t bars = size_t(std::lround(double(s.bars) * s.beats * perBeat));
  const size_t rendered = s.loop ? bars + size_t(kLoopTailSeconds * rate) : length;
  std::vector<ScoreEvent> events;
  for (const ScorePart& p : s.parts)
    for (const ScoreNote& n : p.notes) {
      // Each position is rounded from its own beat, not added to the one before, so rounding
      // errors do not pile up.
      events.push_back({size_t(std::lround(n.beat * perBeat)), 1, p.channel, n.key, n.velocity});
      events.push_back({size_t(std::lround((n.beat + n.beats) * perBeat)), 0, p.channel, n.key, 0});
    }
  // If a key ends on the sample where it is struck again, the release must come first, or it would
  // cut off the new note. Remaining ties keep the order of the parts.
  std::stable_sort(events.begin(), events.end(),
                   [](const ScoreEvent& a, const ScoreEvent& b) { return a.at != b.at ? a.at < b.at : a.order < b.order; });

  std::vector<float> left(rendered), right(rendered);
  {
    // Declared before the synthesiser so that it is destroyed after it: the synthesiser uses its
    // settings while it lives.
    std::unique_ptr<fluid_settings_t, void (*)(fluid_settings_t*)> settings(nullptr, delete_fluid_settings);
    std::unique_ptr<fluid_synth_t, void (*)(fluid_synth_t*)> synth(nullptr, delete_fluid_synth);
    {
      // Made one at a time: FluidSynth's first synthesiser sets up tables every one shares.
      std::lock_guard<std::mutex> lock(g_synthesising);
      for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, Quiet, nullptr);
      settings.reset(new_fluid_settings());
      if (!settings) throw std::runtime_error("FluidSynth cannot start");
      fluid_settings_setnum(settings.get(), "synth.sample-rate", rate);
      fluid_settings_setint(settings.get(), "synth.chorus.active", 0);  // its LFO would not repeat with the loop
      fluid_settings_setint(settings.get(), "synth.reverb.active", 1);
      fluid_settings_setint(settings.get(), "synth.cpu-cores", 1);
      fluid_settings_setint(settings.get(), "synth.polyphony", 256);
      fluid_settings_setnum(settings.get(), "synth.gain", 0.3);
      synth.reset(new_fluid_synth(settings.get()));
      if (!synth) throw std::runtime_error("FluidSynth cannot start a synthesiser");
      if (fluid_synth_sfload(synth.get(), GAMEDATA_SOUNDFONT, 1) == FLUID_FAILED)
        throw std::runtime_error("FluidSynth cannot load the sound font " GAMEDATA_SOUNDFONT);
    }
    // Controllers 7, 91 and 93 are the channel's volume, reverb send and chorus send. The drum
    // channel gets no program change and keeps its default kit.
    for (const ScorePart& p : s.parts) {
      if (p.channel != kDrumChannel) fluid_synth_program_change(synth.get(), p.channel, p.program);
      fluid_synth_cc(synth.get(), p.channel, 7, 110);
      fluid_synth_cc(synth.get(), p.channel, 91, p.reverb);
      fluid_synth_cc(synth.get(), p.channel, 93, 0);
    }
    size_t at = 0;
    // Renders from where the last call stopped. The limit keeps events past the end from writing
    // outside the buffers, and several events on one sample render nothing between them.
    auto renderTo = [&](size_t until) {
      until = std::min(until, rendered);
      if (until > at)
        fluid_synth_write_float(synth.get(), int(until - at), left.data(), int(at), 1, right.data(), int(at), 1);
      at = std::max(at, until);
    };
    for (const ScoreEvent& e : events) {
      // The audio before an event must be rendered first, since the event changes all that
      // follows.
      renderTo(e.at);
      if (e.order == 1) fluid_synth_noteon(synth.get(), e.channel, e.key, e.velocity);
      else fluid_synth_noteoff(synth.get(), e.channel, e.key);
    }
    renderTo(rendered);
  }

  std::vector<double> mono(rendered);
  for (size_t i = 0; i < rendered; ++i) mono[i] = 0.5 * (double(left[i]) + double(right[i]));
  std::vector<double> out;
  if (s.loop) {
    // What rings past the last bar sounds again over the first, as when the loop comes round.
    out.assign(bars, 0.0);
    // The remainder also covers loops shorter than their tail: one of 1 second takes its 4 seconds
    // of ringing in four layers. Levels are set afterwards, as the layers add up.
    for (size_t i = 0; i < rendered; ++i) out[i % bars] += mono[i];
    NormaliseSound(out, 0.7);
  } else {
    out = std::move(mono);
    // Half a second at most, and never over more than half of the sound.
    const size_t fade = std::min(out.size() / 2, size_t(0.5 * rate));
    // Counts back from the last sample, which gets gain 0; halfway through the fade the gain is
    // 0.5.
    for (size_t i = 0; i < fade; ++i) out[out.size() - 1 - i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / double(fade));
    RampSoundEdges(out, size_t(0.004 * rate));
    NormaliseSound(out, 0.8);
  }
  return ToSoundSamples(out);
}

}  // namespace gamedata
