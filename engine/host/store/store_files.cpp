// The stand-in store client's files: strict line readers, writers and whole-file replacement.
#include "engine/host/store/store_files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/core/seams/platform_services.h"

namespace {

constexpr const char* kStatsMagic = "store-stats";
constexpr const char* kBoardsMagic = "store-leaderboards";
constexpr const char* kSettingsMagic = "store-settings";
constexpr const char* kVersion = "1";
// The largest float plus half its last step.
constexpr double kFloatLimit = 3.4028235677973366e38;

// Field escapes -----------------------------------------------------------------------------------

std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c < 0x20 || c == 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(const std::string& field, std::string* out) {
  out->clear();
  for (size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (++i >= field.size()) return false;
    switch (field[i]) {
      case '\\': out->push_back('\\'); break;
      case 't': out->push_back('\t'); break;
      case 'n': out->push_back('\n'); break;
      case 'x': {
        if (i + 2 >= field.size()) return false;
        const int hi = HexDigit(field[i + 1]), lo = HexDigit(field[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(char(hi * 16 + lo));
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// Numbers: the whole field, in range ---------------------------------------------------------------

template <typename T>
bool Whole(const std::string& field, T* out) {
  if (field.empty()) return false;
  T value{};
  const char* end = field.data() + field.size();
  const auto [ptr, ec] = std::from_chars(field.data(), end, value);
  if (ec != std::errc() || ptr != end) return false;
  *out = value;
  return true;
}

bool Decimal(const std::string& field, double* out) {
  if (field.empty() || field.size() > 64) return false;
  // strtod stops at a zero byte, which a field may hold.
  if (std::memchr(field.data(), 0, field.size())) return false;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(field.c_str(), &end);
  if (end != field.c_str() + field.size() || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

std::string DecimalText(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// Lines and fields ----------------------------------------------------------------------------------

struct LineReader {
  const char* bytes;
  size_t size;
  size_t at = 0;
  int number = 0;
  // The next line's fields, false at the end.
  bool Next(std::vector<std::string>* fields) {
    if (at >= size) return false;
    const void* found = std::memchr(bytes + at, '\n', size - at);
    const size_t end = found ? size_t(static_cast<const char*>(found) - bytes) : size;
    size_t stop = end;
    if (stop > at && bytes[stop - 1] == '\r') --stop;
    fields->clear();
    size_t start = at;
    for (size_t i = at; i <= stop; ++i) {
      if (i == stop || bytes[i] == '\t') {
        fields->emplace_back(bytes + start, i - start);
        start = i + 1;
      }
    }
    at = end + 1;
    ++number;
    return true;
  }
};

bool Fail(std::string* error, int line, const char* reason) {
  if (error) *error = "line " + std::to_string(line) + ": " + reason;
  return false;
}

bool ReadMagic(LineReader& in, const char* magic, std::string* error) {
  std::vector<std::string> fields;
  if (!in.Next(&fields) || fields.size() != 2 || fields[0] != magic) return Fail(error, 1, "not a store file");
  if (fields[1] != kVersion) return Fail(error, 1, "a version this client does not know");
  return true;
}

bool ReadName(const std::string& field, std::string* out) {
  return Unescape(field, out) && StoreFiles_ValidName(*out);
}

// Save area ----------------------------------------------------------------------------------------

// Moves a refused file aside under the first free name, so that the next save loses nothing.
void SetAside(const char* name) {
  PlatformServices& platform = PlatformService();
  const std::string from = platform.LoadSave_TranslateWritePath(name);
  if (from.empty()) return;
  for (int n = 0; n < 1000; ++n) {
    const std::string aside = std::string(name) + ".damaged" + (n ? "." + std::to_string(n) : std::string());
    if (platform.LoadSave_SaveFileExists(aside.c_str())) continue;
    const std::string to = platform.LoadSave_TranslateWritePath(aside);
    if (to.empty()) return;
    if (std::rename(from.c_str(), to.c_str()) == 0)
      RunnerConsole.Output("Store: %s was damaged and is kept as %s\n", name, aside.c_str());
    return;
  }
}

template <typename Data>
bool LoadFile(const char* name, bool (*read)(const char*, size_t, Data*, std::string*), Data* out) {
  *out = Data{};
  PlatformServices& platform = PlatformService();
  if (!platform.LoadSave_SaveFileExists(name)) return true;
  int32_t size = 0;
  void* bytes = platform.LoadSave_ReadSaveFile(name, &size);
  if (!bytes) {
    RunnerConsole.Output("Store: %s could not be read\n", name);
    return false;
  }
  std::string error;
  bool ok = size >= 0 && size_t(size) <= kStoreMaxFileBytes;
  if (!ok) error = "larger than the client reads";
  else ok = read(static_cast<const char*>(bytes), size_t(size), out, &error);
  MemoryManager::Free(bytes);
  if (ok) return true;
  RunnerConsole.Output("Store: refused %s (%s)\n", name, error.c_str());
  *out = Data{};
  SetAside(name);
  return false;
}

bool SaveFile(const char* name, const std::string& text) { return StoreFiles_Replace(name, text.data(), text.size()); }

}  // namespace

bool StoreFiles_Replace(const char* name, const void* data, size_t size) {
  PlatformServices& platform = PlatformService();
  if (size > size_t(INT32_MAX)) return false;
  const std::string temporary = std::string(name) + ".new";
  if (!platform.LoadSave_WriteFile(temporary.c_str(), data, int32_t(size))) return false;
  const std::string from = platform.LoadSave_TranslateWritePath(temporary);
  const std::string to = platform.LoadSave_TranslateWritePath(name);
  if (from.empty() || to.empty()) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void StoreFiles_SetAside(const char* name) { SetAside(name); }

bool StoreFiles_Read(const char* name, std::string* out, size_t cap) {
  PlatformServices& platform = PlatformService();
  if (!platform.LoadSave_SaveFileExists(name)) return false;
  int32_t size = 0;
  void* bytes = platform.LoadSave_ReadSaveFile(name, &size);
  if (!bytes) return false;
  const bool ok = size >= 0 && size_t(size) <= cap;
  if (ok) out->assign(static_cast<const char*>(bytes), size_t(size));
  MemoryManager::Free(bytes);
  return ok;
}

std::string StoreFiles_EscapeField(const std::string& text) { return Escape(text); }
bool StoreFiles_UnescapeField(const std::string& field, std::string* out) { return Unescape(field, out); }

bool StoreFiles_ValidName(const std::string& name) {
  if (name.empty() || name.size() > kStoreMaxNameBytes) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

bool StoreFiles_ReadStats(const char* bytes, size_t size, StoreStatsData* out, std::string* error) {
  if (size > kStoreMaxFileBytes) return Fail(error, 0, "larger than the client reads");
  LineReader in{bytes, size};
  if (!ReadMagic(in, kStatsMagic, error)) return false;
  StoreStatsData data;
  std::set<std::string> achievementNames, statNames;
  std::vector<std::string> f;
  while (in.Next(&f)) {
    if (f.size() == 1 && f[0].empty()) continue;  // a blank line
    std::string name;
    if (f[0] == "a") {
      uint32_t achieved = 0, time = 0;
      if (f.size() != 4 || !ReadName(f[1], &name) || !Whole(f[2], &achieved) || achieved > 1 || !Whole(f[3], &time))
        return Fail(error, in.number, "a bad achievement");
      if (data.achievements.size() >= kStoreMaxAchievements) return Fail(error, in.number, "too many achievements");
      if (!achievementNames.insert(name).second) return Fail(error, in.number, "an achievement named twice");
      data.achievements.push_back(StoreAchievement{name, achieved == 1, time});
      continue;
    }
    StoreStat stat;
    bool ok = f.size() >= 2 && ReadName(f[1], &name);
    double value = 0;
    if (ok && f[0] == "i" && f.size() == 3) {
      stat.kind = StoreStatKind::Int;
      ok = Whole(f[2], &stat.intValue);
    } else if (ok && f[0] == "f" && f.size() == 3) {
      stat.kind = StoreStatKind::Float;
      // What rounds to the largest float is the largest float: a written one reads back.
      ok = Decimal(f[2], &value) && std::fabs(value) <= kFloatLimit;
      stat.floatValue = float(std::clamp(value, -double(std::numeric_limits<float>::max()),
                                         double(std::numeric_limits<float>::max())));
    } else if (ok && f[0] == "r" && f.size() == 4) {
      stat.kind = StoreStatKind::AvgRate;
      ok = Decimal(f[2], &stat.count) && Decimal(f[3], &stat.seconds) && stat.seconds >= 0;
    } else {
      ok = false;
    }
    if (!ok) return Fail(error, in.number, "a bad statistic");
    if (data.stats.size() >= kStoreMaxStats) return Fail(error, in.number, "too many statistics");
    if (!statNames.insert(name).second) return Fail(error, in.number, "a statistic named twice");
    stat.name = name;
    data.stats.push_back(stat);
  }
  *out = std::move(data);
  return true;
}

bool StoreFiles_ReadLeaderboards(const char* bytes, size_t size, StoreBoardsData* out, std::string* error) {
  if (size > kStoreMaxFileBytes) return Fail(error, 0, "larger than the client reads");
  LineReader in{bytes, size};
  if (!ReadMagic(in, kBoardsMagic, error)) return false;
  StoreBoardsData data;
  std::set<std::string> names;
  std::set<uint64_t> usersOfBoard;
  size_t entries = 0;
  std::vector<std::string> f;
  while (in.Next(&f)) {
    if (f.size() == 1 && f[0].empty()) continue;
    if (f[0] == "b") {
      StoreBoard board;
      if (f.size() != 4 || !ReadName(f[1], &board.name) || !Whole(f[2], &board.sortMethod) ||
          (board.sortMethod != 1 && board.sortMethod != 2) || !Whole(f[3], &board.displayType))
        return Fail(error, in.number, "a bad leaderboard");
      if (data.boards.size() >= kStoreMaxLeaderboards) return Fail(error, in.number, "too many leaderboards");
      if (!names.insert(board.name).second) return Fail(error, in.number, "a leaderboard named twice");
      data.boards.push_back(std::move(board));
      usersOfBoard.clear();
      continue;
    }
    if (f[0] != "e") return Fail(error, in.number, "a line of no known kind");
    if (data.boards.empty()) return Fail(error, in.number, "an entry before any leaderboard");
    StoreBoardEntry entry;
    uint32_t isFriend = 0;
    if (f.size() != 7 || !Whole(f[1], &entry.steamId) || !Whole(f[2], &isFriend) || isFriend > 1 ||
        !Unescape(f[3], &entry.persona) || entry.persona.size() > kStoreMaxNameBytes || !Whole(f[4], &entry.score) ||
        !Whole(f[5], &entry.ugc))
      return Fail(error, in.number, "a bad entry");
    entry.isFriend = isFriend == 1;
    if (!f[6].empty()) {
      size_t start = 0;
      while (start <= f[6].size()) {
        size_t comma = f[6].find(',', start);
        if (comma == std::string::npos) comma = f[6].size();
        int32_t value = 0;
        if (entry.details.size() >= kStoreMaxDetails || !Whole(f[6].substr(start, comma - start), &value))
          return Fail(error, in.number, "bad details");
        entry.details.push_back(value);
        start = comma + 1;
      }
    }
    StoreBoard& board = data.boards.back();
    if (board.entries.size() >= kStoreMaxEntriesPerBoard || entries >= kStoreMaxEntries)
      return Fail(error, in.number, "too many entries");
    if (!usersOfBoard.insert(entry.steamId).second) return Fail(error, in.number, "a user entered twice");
    board.entries.push_back(std::move(entry));
    ++entries;
  }
  *out = std::move(data);
  return true;
}

bool StoreFiles_ReadSettings(const char* bytes, size_t size, StoreSettings* out, std::string* error) {
  if (size > kStoreMaxFileBytes) return Fail(error, 0, "larger than the client reads");
  LineReader in{bytes, size};
  if (!ReadMagic(in, kSettingsMagic, error)) return false;
  StoreSettings data = *out;
  std::set<std::string> seen;
  std::vector<std::string> f;
  while (in.Next(&f)) {
    if (f.size() == 1 && f[0].empty()) continue;
    std::string value;
    if (f.size() != 2 || !Unescape(f[1], &value)) return Fail(error, in.number, "a bad setting");
    if (!seen.insert(f[0]).second) return Fail(error, in.number, "a setting given twice");
    if (f[0] == "persona" || f[0] == "language") {
      if (!StoreFiles_ValidName(value)) return Fail(error, in.number, "a bad name");
      (f[0] == "persona" ? data.persona : data.language) = value;
    } else if (f[0] == "languages") {
      if (value.size() > kStoreMaxLanguagesBytes) return Fail(error, in.number, "too long a list of languages");
      for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f) return Fail(error, in.number, "a control byte in the languages");
      data.languages = value;
    } else {
      return Fail(error, in.number, "a setting of no known kind");
    }
  }
  *out = std::move(data);
  return true;
}

std::string StoreFiles_WriteSettings(const StoreSettings& data) {
  // A name left empty is left out: the reader keeps its default for it.
  std::string text = std::string(kSettingsMagic) + "\t" + kVersion + "\n";
  if (!data.persona.empty()) text += "persona\t" + Escape(data.persona) + "\n";
  if (!data.language.empty()) text += "language\t" + Escape(data.language) + "\n";
  return text + "languages\t" + Escape(data.languages) + "\n";
}

std::string StoreFiles_WriteStats(const StoreStatsData& data) {
  std::string text = std::string(kStatsMagic) + "\t" + kVersion + "\n";
  for (const StoreAchievement& a : data.achievements)
    text += "a\t" + Escape(a.name) + "\t" + (a.achieved ? "1" : "0") + "\t" + std::to_string(a.unlockTime) + "\n";
  for (const StoreStat& s : data.stats) {
    switch (s.kind) {
      case StoreStatKind::Int: text += "i\t" + Escape(s.name) + "\t" + std::to_string(s.intValue) + "\n"; break;
      case StoreStatKind::Float: text += "f\t" + Escape(s.name) + "\t" + DecimalText(s.floatValue, 9) + "\n"; break;
      case StoreStatKind::AvgRate:
        text += "r\t" + Escape(s.name) + "\t" + DecimalText(s.count, 17) + "\t" + DecimalText(s.seconds, 17) + "\n";
        break;
    }
  }
  return text;
}

std::string StoreFiles_WriteLeaderboards(const StoreBoardsData& data) {
  std::string text = std::string(kBoardsMagic) + "\t" + kVersion + "\n";
  for (const StoreBoard& b : data.boards) {
    text += "b\t" + Escape(b.name) + "\t" + std::to_string(b.sortMethod) + "\t" + std::to_string(b.displayType) + "\n";
    for (const StoreBoardEntry& e : b.entries) {
      text += "e\t" + std::to_string(e.steamId) + "\t" + (e.isFriend ? "1" : "0") + "\t" + Escape(e.persona) + "\t" +
              std::to_string(e.score) + "\t" + std::to_string(e.ugc) + "\t";
      for (size_t i = 0; i < e.details.size(); ++i) text += (i ? "," : "") + std::to_string(e.details[i]);
      text += "\n";
    }
  }
  return text;
}

bool StoreFiles_LoadStats(StoreStatsData* out) { return LoadFile(kStoreStatsFile, StoreFiles_ReadStats, out); }
bool StoreFiles_LoadLeaderboards(StoreBoardsData* out) {
  return LoadFile(kStoreLeaderboardsFile, StoreFiles_ReadLeaderboards, out);
}
bool StoreFiles_LoadSettings(StoreSettings* out) {
  const StoreSettings defaults = *out;
  if (!PlatformService().LoadSave_SaveFileExists(kStoreSettingsFile))
    return SaveFile(kStoreSettingsFile, StoreFiles_WriteSettings(defaults)) || true;
  int32_t size = 0;
  void* bytes = PlatformService().LoadSave_ReadSaveFile(kStoreSettingsFile, &size);
  if (!bytes) {
    RunnerConsole.Output("Store: %s could not be read\n", kStoreSettingsFile);
    return false;
  }
  std::string error;
  bool ok = size >= 0 && size_t(size) <= kStoreMaxFileBytes;
  if (!ok) error = "larger than the client reads";
  else ok = StoreFiles_ReadSettings(static_cast<const char*>(bytes), size_t(size), out, &error);
  MemoryManager::Free(bytes);
  if (ok) return true;
  RunnerConsole.Output("Store: refused %s (%s)\n", kStoreSettingsFile, error.c_str());
  *out = defaults;
  SetAside(kStoreSettingsFile);
  SaveFile(kStoreSettingsFile, StoreFiles_WriteSettings(defaults));
  return false;
}

bool StoreFiles_SaveStats(const StoreStatsData& data) { return SaveFile(kStoreStatsFile, StoreFiles_WriteStats(data)); }
bool StoreFiles_SaveLeaderboards(const StoreBoardsData& data) {
  return SaveFile(kStoreLeaderboardsFile, StoreFiles_WriteLeaderboards(data));
}
