// The top-ten table and "hiscore.dat".
#include "engine/platform/highscore.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include <cmath>

#include "engine/core/builtin_variable.h"
#include "engine/core/memory_manager.h"
#include "engine/core/seams/render_services.h"
#include "engine/platform/input.h"
#include "engine/platform/save_area.h"

namespace {

// An empty optional is distinct from an empty string. Highscore_GetName returns null for it, while
// the built-in turns both into "".
struct Place {
  std::optional<std::string> name;
  int32_t value = 0;
};

// changed is set only by Highscore_Add, and Highscore_Save writes only when it is set.
struct HighscoreModule {
  Place places[kHighscorePlaces];
  bool changed = false;
  HighscoreSettings settings;
};

HighscoreModule g_table;

constexpr char kMagic[4] = {'H', 'I', 'S', 'C'};
// Fills each name out to a multiple of four bytes in the file.
constexpr uint8_t kPadByte = 0xF0;
// Passed to the score getter so it reads the whole variable rather than an element.
constexpr int32_t kWholeValueIndex = INT32_MIN;  // the array index of a plain (not indexed) read

bool ValidPlace(int place) { return place >= 1 && place <= kHighscorePlaces; }

// Little-endian, least significant byte first; Reader::U32 reads it back the same way.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A longer name would end the next load at its place and lose the places below it, so the file
// keeps its first bytes, cut before a UTF-8 continuation byte.
size_t StoredNameLength(const std::string& name) {
  // Backs up from the first dropped byte while it is a continuation byte, so the kept part ends on
  // a whole character. At most it backs up to 0.
  size_t n = name.size();
  if (n <= kHighscoreMaxNameBytes) return n;
  n = kHighscoreMaxNameBytes;
  while (n > 0 && (uint8_t(name[n]) & 0xC0) == 0x80) --n;
  return n;
}

// Rounds up to a multiple of four: 0 stays 0, 3 and 4 give 4, 5 gives 8.
size_t Padded(size_t n) { return (n + 3) & ~size_t(3); }

// Reads ahead through the file's bytes; every read checks what is left.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool U32(uint32_t* v) {
    // at_ never passes size_, so this subtraction cannot wrap.
    if (size_ - at_ < 4) return false;
    *v = uint32_t(data_[at_]) | uint32_t(data_[at_ + 1]) << 8 | uint32_t(data_[at_ + 2]) << 16 |
         uint32_t(data_[at_ + 3]) << 24;
    at_ += 4;
    return true;
  }
  bool Bytes(size_t n, const uint8_t** out) {
    if (size_ - at_ < n) return false;
    *out = data_ + at_;
    at_ += n;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Value arguments of the built-ins ------------------------------------------------------------

void SetInt(Value& result, int32_t v) { result = Value::MakeReal(double(v)); }

void F_HighscoreAdd(Value&, CInstance*, CInstance*, int, Value* args) {
  Highscore_Add(GetArgString(args, 0), GetArgInt32(args, 1));
}
// The game's score through its built-in variable; 0 while the world has not registered it.
int32_t GameScore() {
  // Looked up by name on each call. A missing variable, a missing getter or a failed read all give
  // 0.
  const BuiltinVariable* score = Variable_GetBuiltin(Variable_FindBuiltin("score"));
  Value v = Value::MakeUndefined();
  if (!score || !score->getter || !score->getter(nullptr, kWholeValueIndex, &v)) return 0;
  const double real = v.Is(ValueKind::Real) ? v.real : 0.0;
  // Any owned payload is released even though only a real number is used.
  if (v.NeedsRelease()) Value_Free(&v);
  // Non-finite values and those outside the int32 range give 0. The rest round to nearest under
  // the current mode, so 2.5 normally gives 2.
  if (!std::isfinite(real) || real >= 2147483648.0 || real < -2147483648.0) return 0;
  return int32_t(std::nearbyint(real));
}
void F_HighscoreAddCurrent(Value&, CInstance*, CInstance*, int, Value*) {
  // Always added under the name "DEFAULT", then the input state is cleared.
  Highscore_Add("DEFAULT", GameScore());
  IO_Clear();
}
void F_HighscoreValue(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetInt(result, Highscore_GetValue(GetArgInt32(args, 0)));
}
void F_HighscoreName(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* name = Highscore_GetName(GetArgInt32(args, 0));
  Value_SetString(&result, name ? name : "");
}
void F_DrawHighscore(Value&, CInstance*, CInstance*, int, Value* args) {
  Highscore_Draw(GetArgInt32(args, 0), GetArgInt32(args, 1), GetArgInt32(args, 2), GetArgInt32(args, 3));
}
void F_HighscoreClear(Value&, CInstance*, CInstance*, int, Value*) { Highscore_Clear(); }
void F_HighscoreShow(Value&, CInstance*, CInstance*, int, Value*) { IO_Clear(); }
void F_HighscoreShowExt(Value&, CInstance*, CInstance*, int, Value* args) {
  // Sets the background, the border, colours 1 and 2, and the font. A null font string becomes
  // empty.
  HighscoreSettings& s = g_table.settings;
  s.background = GetArgInt32(args, 1);
  s.border = GetArgBool(args, 2);
  s.colors[1] = GetArgInt32(args, 3);
  s.colors[2] = GetArgInt32(args, 4);
  const char* font = GetArgString(args, 5);
  s.fontName = font ? font : "";
  s.fontSize = GetArgInt32(args, 6);
  IO_Clear();
}
void F_HighscoreSetBackground(Value&, CInstance*, CInstance*, int, Value* args) {
  g_table.settings.background = GetArgInt32(args, 0);
}
void F_HighscoreSetBorder(Value&, CInstance*, CInstance*, int, Value* args) {
  g_table.settings.border = GetArgBool(args, 0);
}
void F_HighscoreSetColors(Value&, CInstance*, CInstance*, int, Value* args) {
  for (int i = 0; i < 3; ++i) g_table.settings.colors[i] = GetArgInt32(args, i);
}
void F_HighscoreSetFont(Value&, CInstance*, CInstance*, int, Value* args) {
  const char* font = GetArgString(args, 0);
  g_table.settings.fontName = font ? font : "";
  g_table.settings.fontSize = GetArgInt32(args, 1);
}
void F_HighscoreSetStrings(Value&, CInstance*, CInstance*, int, Value* args) {
  // Caption, empty-place text and close hint, in argument order 0..2.
  std::string* texts[3] = {&g_table.settings.caption, &g_table.settings.emptyPlace, &g_table.settings.closeHint};
  for (int i = 0; i < 3; ++i) {
    const char* text = GetArgString(args, i);
    *texts[i] = text ? text : "";
  }
}

constexpr NamedBuiltin kBuiltins[] = {
    {"highscore_show", F_HighscoreShow, 1},
    {"highscore_set_background", F_HighscoreSetBackground, 1},
    {"highscore_set_border", F_HighscoreSetBorder, 1},
    {"highscore_set_font", F_HighscoreSetFont, 3},
    {"highscore_set_strings", F_HighscoreSetStrings, 3},
    {"highscore_set_colors", F_HighscoreSetColors, 3},
    {"highscore_show_ext", F_HighscoreShowExt, 7},
    {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_add_current", F_HighscoreAddCurrent, 0},
    {"highscore_value", F_HighscoreValue, 1},
    {"highscore_name", F_HighscoreName, 1},
    {"draw_highscore", F_DrawHighscore, 4},
};

}  // namespace

HighscoreSettings& Highscore_Settings() { return g_table.settings; }

void Highscore_Init() {
  // Every place gets the current empty-place text and 0. This does not set changed, so a clear
  // alone is not saved.
  for (int place = 1; place <= kHighscorePlaces; ++place)
    Highscore_Set(place, g_table.settings.emptyPlace.c_str(), 0);
}

void Highscore_Set(int place, const char* name, int32_t value) {
  if (!ValidPlace(place)) return;
  // Stores a string even for null, so places set here never report a null name.
  g_table.places[place - 1] = Place{std::string(name ? name : ""), value};
}

int32_t Highscore_GetValue(int place) { return ValidPlace(place) ? g_table.places[place - 1].value : 0; }

const char* Highscore_GetName(int place) {
  if (!ValidPlace(place) || !g_table.places[place - 1].name) return nullptr;
  return g_table.places[place - 1].name->c_str();
}

void Highscore_Add(const char* name, int32_t value) {
  int at = 0;
  while (at < kHighscorePlaces && g_table.places[at].value >= value) ++at;
  // A score no higher than any of the full table's scores is dropped.
  if (at == kHighscorePlaces) return;
  // Moves from the bottom up, so the last place falls off and nothing is overwritten before it is
  // moved.
  for (int i = kHighscorePlaces - 1; i > at; --i) g_table.places[i] = std::move(g_table.places[i - 1]);
  g_table.places[at] = Place{std::string(name ? name : ""), value};
  g_table.changed = true;
}

void Highscore_Clear() { Highscore_Init(); }

void Highscore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Computed in 64 bits so extreme coordinates cannot overflow. With ten places, y1 0 and y2 105
  // give rows 10 apart, starting at 0.
  const int64_t step = (int64_t(y2) - y1) / kHighscorePlaces;
  RenderServices& render = RenderService();
  for (int place = 1; place <= kHighscorePlaces; ++place) {
    const float y = float(y1 + (place - 1) * step);
    const char* name = Highscore_GetName(place);
    render.GR_Text_Draw(float(x1), y, name ? name : "", -1, -1);
    char value[16];
    std::snprintf(value, sizeof value, "%d", Highscore_GetValue(place));
    // Right-aligns the value so that it ends at x2.
    render.GR_Text_Draw(float(int64_t(x2) - render.GR_Text_Width(value, -1, -1)), y, value, -1, -1);
  }
}

bool Highscore_Changed() { return g_table.changed; }

std::vector<uint8_t> Highscore_Serialise() {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  // Layout: magic, total length, then per place a name length, the name bytes, padding to four,
  // and the value. A place named "Ann" takes 4+3+1+4 = 12 bytes.
  PutU32(out, 0);  // the total length, filled in at the end
  for (const Place& p : g_table.places) {
    // Null and empty names both store length 0, and both load back as null.
    const size_t n = p.name ? StoredNameLength(*p.name) : 0;
    PutU32(out, uint32_t(n));
    if (n) out.insert(out.end(), p.name->begin(), p.name->begin() + ptrdiff_t(n));
    out.resize(out.size() + (Padded(n) - n), kPadByte);
    PutU32(out, uint32_t(p.value));
  }
  const uint32_t total = uint32_t(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(total >> (8 * i));
  return out;
}

void Highscore_Parse(const uint8_t* data, size_t size) {
  // Cleared first, so the table counts as unchanged even when the parse stops early.
  g_table.changed = false;
  Reader in(data, size);
  const uint8_t* magic = nullptr;
  uint32_t total = 0;
  // A wrong magic or a total larger than the data leaves the whole table untouched.
  if (!in.Bytes(4, &magic) || std::memcmp(magic, kMagic, 4) != 0 || !in.U32(&total) || total > size) return;
  for (Place& place : g_table.places) {
    // Each place is read whole before it is stored, so a file cut inside an entry keeps that
    // place and the ones after it as they were.
    uint32_t n = 0, value = 0;
    const uint8_t* name = nullptr;
    // A length above the maximum ends the load at this place, which the name cut in
    // Highscore_Serialise prevents for saved names.
    if (!in.U32(&n) || n > kHighscoreMaxNameBytes) return;
    const uint8_t* padding = nullptr;
    if (!in.Bytes(n, &name) || !in.Bytes(Padded(n) - n, &padding) || !in.U32(&value)) return;
    place.name = n ? std::optional<std::string>(std::string(reinterpret_cast<const char*>(name), n)) : std::nullopt;
    place.value = int32_t(value);
  }
}

void Highscore_Load() {
  int32_t size = 0;
  void* block = LoadSave_ReadSaveFile(kHighscoreFileName, &size);
  // A missing file gives size 0, so the magic check fails and the table keeps its current
  // contents.
  Highscore_Parse(static_cast<const uint8_t*>(block), block ? size_t(size) : 0);
  MemoryManager::Free(block);
}

void Highscore_Save() {
  // The flag is cleared before writing, whatever the write's outcome.
  if (!g_table.changed) return;
  g_table.changed = false;
  const std::vector<uint8_t> bytes = Highscore_Serialise();
  LoadSave_WriteFile(kHighscoreFileName, bytes.data(), int32_t(bytes.size()));
}

std::span<const NamedBuiltin> Highscore_Builtins() { return kBuiltins; }

void Highscore_Reset() {
  // Settings go back to their defaults first, so the places refill with the default empty-place
  // text.
  g_table.settings = HighscoreSettings{};
  Highscore_Init();
  g_table.changed = false;
}

void RegisterHighscoreCategory() { Highscore_Load(); }

