// Ini documents: the parser, lookups, edits and the text form.
#include "engine/core/ini_document.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/core/console.h"
#include "engine/core/file_read.h"

namespace {

// The writer installed by IniFile_SetWriter; while it is null, ToText never writes and a changed
// document stays dirty.
IniFileWriter g_writer = nullptr;

bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsComment(char c) { return c == '#' || c == ';'; }

// A cursor over the text being parsed; every read checks the end.
class IniParser {
 public:
  // The length > 2 test keeps the three-byte compare inside the text; when those three bytes lead,
  // parsing starts after them, so they never reach the first section's name.
  IniParser(const char* text, size_t length) : text_(text), end_(length) {
    if (length > 2 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) at_ = 3;
  }

  // Text before the first "[" is never read, since ReadSection skips up to a bracket. Keys then go
  // to the newest section until ReadKey stops at a "[" or the end; a "[" opens another section,
  // while an unclosed one or the end ends the parse.
  void Run(std::vector<IniSection>& sections) {
    if (!ReadSection(sections)) return;
    for (;;) {
      const KeyResult r = ReadKey(sections.back());
      if (r != KeyResult::None) continue;
      if (at_ < end_ && text_[at_] == '[' && ReadSection(sections)) continue;
      return;
    }
  }

 private:
  enum class KeyResult { None, Stored, Dropped };

  // Skips blanks and comments; true when a line end was crossed.
  bool SkipBlanksAndComments() {
    bool crossed = false;
    while (at_ < end_) {
      const char c = text_[at_];
      if (IsBlank(c)) {
        // Whether a line end was passed; ReadKey uses this to tell a key whose value is missing on
        // its own line.
        crossed = crossed || c == '\n' || c == '\r';
        ++at_;
      } else if (IsComment(c)) {
        while (at_ < end_ && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
        // A comment runs to its line end, which is consumed and counts as crossed even when the
        // text ends there.
        SkipLineEnd();
        crossed = true;
      } else {
        break;
      }
    }
    return crossed;
  }

  // One CR LF, LF or CR.
  void SkipLineEnd() {
    // "\r\n" advances two characters, a lone "\n" or "\r" one.
    if (at_ < end_ && text_[at_] == '\r') ++at_;
    if (at_ < end_ && text_[at_] == '\n') ++at_;
  }

  void SkipRestOfLine() {
    while (at_ < end_ && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
  }

  // "[name]" after any other text; false when there is no "[" or it is not closed.
  bool ReadSection(std::vector<IniSection>& sections) {
    SkipBlanksAndComments();
    while (at_ < end_ && text_[at_] != '[') ++at_;
    if (at_ >= end_) return false;
    const size_t start = at_ + 1;
    // The name runs to the first "]" anywhere after the "[", even across line breaks; with none
    // the parse ends by moving to the end.
    const void* close = std::memchr(text_ + start, ']', end_ - start);
    if (!close) {
      at_ = end_;
      return false;
    }
    const size_t stop = size_t(static_cast<const char*>(close) - text_);
    sections.push_back(IniSection{std::string(text_ + start, stop - start), {}});
    at_ = stop + 1;
    return true;
  }

  KeyResult ReadKey(IniSection& section) {
    SkipBlanksAndComments();
    // None at the end or at "[" hands control back to Run so it can open the next section.
    if (at_ >= end_ || text_[at_] == '[') return KeyResult::None;
    const size_t start = at_;
    // The key runs to the next "=" anywhere in the rest of the text; with none the rest is
    // dropped.
    const void* equals = std::memchr(text_ + start, '=', end_ - start);
    if (!equals) {
      at_ = end_;
      return KeyResult::None;
    }
    const size_t equalsAt = size_t(static_cast<const char*>(equals) - text_);
    size_t keyEnd = equalsAt;
    while (keyEnd > start && (IsBlank(text_[keyEnd - 1]) || IsComment(text_[keyEnd - 1]))) --keyEnd;
    // Blanks and comment marks before the "=" were cut, so "name ;=1" stores the key "name".
    std::string key(text_ + start, keyEnd - start);
    at_ = equalsAt + 1;
    // Only blanks or a comment before the line or text end means no value and no key: "a=\nb=2"
    // drops a and goes on with b.
    if (SkipBlanksAndComments() || at_ >= end_) return KeyResult::Dropped;

    size_t valueStart = at_, valueEnd;
    const char quote = text_[at_];
    if (quote == '"' || quote == '\'') {
      // A quoted value ends at its matching quote or the line end; what follows the closing quote
      // is skipped, so a='x;y' z stores x;y.
      valueStart = ++at_;
      while (at_ < end_ && text_[at_] != quote && text_[at_] != '\r' && text_[at_] != '\n') ++at_;
      valueEnd = at_;
      SkipRestOfLine();
    } else {
      while (at_ < end_ && text_[at_] != '\r' && text_[at_] != '\n' && !IsComment(text_[at_])) ++at_;
      // An unquoted value has stopped at a line end or at "#" or ";", so "a=1 ;note" stores "1"
      // once trailing blanks are cut.
      valueEnd = at_;
    }
    while (valueEnd > valueStart && (text_[valueEnd - 1] == ' ' || text_[valueEnd - 1] == '\t')) --valueEnd;
    // Trailing spaces and tabs were cut from quoted values too. Keys are appended, so a later
    // duplicate wins the lookups that search from the back.
    section.keys.push_back(IniKey{std::move(key), std::string(text_ + valueStart, valueEnd - valueStart)});
    return KeyResult::Stored;
  }

  const char* text_;
  size_t end_;
  size_t at_ = 0;
};

// A value is written between double quotes, or between single quotes when it holds a double
// quote (and no single one), so that it reads back whole.
char QuoteFor(std::string_view value) {
  // A value holding a double quote and no single one gets single quotes; every other value, one
  // holding both kinds included, gets double quotes.
  return value.find('"') != std::string_view::npos && value.find('\'') == std::string_view::npos ? '\'' : '"';
}

// What of a value a quoted value can carry: the reader ends it at the first line break.
std::string_view WritableValue(const std::string& value) {
  // find_first_of gives npos when there is no break, and substr then keeps the whole value;
  // "a\r\nb" is written as "a".
  return std::string_view(value).substr(0, value.find_first_of("\r\n"));
}

// A name the text form cannot carry: it would end early, turn into another entry or vanish. A
// key is also read without the blanks and comment marks at its ends, and one that begins with
// "[" is read as a section.
bool UnwritableName(const char* name, bool key) {
  // These characters are refused anywhere in any name; blanks and comment marks matter only at a
  // key's ends.
  if (std::strpbrk(name, "]=\r\n") != nullptr) return true;
  // Section names may be empty or have blanks at their ends; an empty key reads back as empty and
  // passes.
  if (!key || !name[0]) return false;
  auto cut = [](char c) { return IsBlank(c) || IsComment(c); };
  // The name is non-empty here, so strlen - 1 indexes its last character.
  return name[0] == '[' || cut(name[0]) || cut(name[std::strlen(name) - 1]);
}

}  // namespace

void IniFile_SetWriter(IniFileWriter writer) { g_writer = writer; }

bool IniFile::Load(const std::string& path) {
  std::vector<uint8_t> bytes;
  // A failed read leaves the current sections as they were; Parse replaces them only once the
  // bytes are in.
  if (!File_ReadWhole(path, &bytes)) return false;
  Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return true;
}

void IniFile::Parse(const char* text, size_t length) {
  // Cleared before the null check, so a null text leaves an empty document.
  sections_.clear();
  if (!text) return;
  IniParser(text, length).Run(sections_);
}

// A null text parses as an empty one.
void IniFile::OpenFromString(const char* text) { Parse(text ? text : "", text ? std::strlen(text) : 0); }

void IniFile::Clear() {
  path_.clear();
  sections_.clear();
  dirty_ = false;
  // unreadable_ is reset too, so a cleared document given a path can be written again.
  unreadable_ = false;
}

const IniSection* IniFile::FindSection(const char* name) const {
  // The const lookup reuses the mutable search; nothing is changed through the cast.
  return const_cast<IniFile*>(this)->FindSectionMutable(name);
}

IniSection* IniFile::FindSectionMutable(const char* name) {
  if (!name) return nullptr;
  // Searched from the back, so of two sections with one name the later wins.
  for (auto it = sections_.rbegin(); it != sections_.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

const IniKey* IniFile::GetKey(const char* section, const char* key) const {
  const IniSection* s = FindSection(section);
  if (!s || !key) return nullptr;
  // Only the newest section of the name is searched: a key held by an older section of the same
  // name is not found.
  for (auto it = s->keys.rbegin(); it != s->keys.rend(); ++it)
    if (it->key == key) return &*it;
  return nullptr;
}

const std::string* IniFile::Find(const char* section, const char* key) const {
  const IniKey* k = GetKey(section, key);
  return k ? &k->value : nullptr;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* fallback) const {
  const IniKey* k = GetKey(section, key);
  // The pointer holds until the document is next changed.
  return k ? k->value.c_str() : fallback;
}

int32_t IniFile::ReadInt(const char* section, const char* key, int32_t fallback) const {
  const IniKey* k = GetKey(section, key);
  return k ? Ini_DecimalToInt(k->value.c_str()) : fallback;
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
  const bool wasDirty = dirty_;
  // Set before the checks, so the flush command below finds the document changed and ToText writes
  // it even with no edit since the last write.
  dirty_ = true;
  if (section && std::strcmp(section, kIniSystemCommand) == 0) {
    // Any other command key or value is accepted and does nothing more.
    if (key && value && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0) ToText();
    return true;
  }
  if (!section || !key) return false;
  if (UnwritableName(section, false) || UnwritableName(key, true)) {
    // Only a refused name restores the flag; a call with a missing name leaves it set.
    dirty_ = wasDirty;
    RunnerConsole.Output("Ini: not writing [%s] %s: a name may not hold \"]\", \"=\" or a line break, and a key may "
                         "not begin with \"[\" nor begin or end with a blank, \"#\" or \";\"\n",
                         section, key);
    return false;
  }
  IniSection* s = FindSectionMutable(section);
  if (!s) {
    // A new section is appended as the newest; s points into sections_ and holds only while
    // sections_ does not grow.
    sections_.push_back(IniSection{section, {}});
    s = &sections_.back();
  }
  IniKey* k = nullptr;
  // The newest key of the name is updated in place; older duplicates stay.
  for (auto it = s->keys.rbegin(); it != s->keys.rend() && !k; ++it)
    if (it->key == key) k = &*it;
  if (!k) {
    s->keys.push_back(IniKey{key, std::string()});
    k = &s->keys.back();
  }
  // A null value is stored as an empty text.
  k->value = value ? value : "";
  return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
  IniSection* s = FindSectionMutable(section);
  if (!s || !key) return false;
  for (auto it = s->keys.rbegin(); it != s->keys.rend(); ++it) {
    if (it->key == key) {
      // std::next(it).base() is the forward iterator to the element it points at; only the newest
      // duplicate is erased.
      s->keys.erase(std::next(it).base());
      dirty_ = true;
      return true;
    }
  }
  return false;
}

bool IniFile::DeleteSection(const char* section) {
  IniSection* s = FindSectionMutable(section);
  if (!s) return false;
  // The pointer's distance from the vector's start gives the index to erase.
  sections_.erase(sections_.begin() + (s - sections_.data()));
  dirty_ = true;
  return true;
}

std::string IniFile::Text() const {
  std::string out;
  // Walked from the back, so the newest section comes out first, and within it the newest key.
  for (auto s = sections_.rbegin(); s != sections_.rend(); ++s) {
    out += '[';
    out += s->name;
    out += "]\r\n";
    for (auto k = s->keys.rbegin(); k != s->keys.rend(); ++k) {
      const std::string_view value = WritableValue(k->value);
      // The quote is chosen from the value as cut, since only that part is written.
      const char quote = QuoteFor(value);
      out += k->key;
      out += '=';
      out += quote;
      out += value;
      out += quote;
      out += "\r\n";
    }
  }
  return out;
}

std::string IniFile::ToText() {
  std::string text = Text();
  // Without a change or a path the text is only returned.
  if (!dirty_ || path_.empty()) return text;
  // The writer runs only for a readable file; dirty_ clears only when it reports success.
  if (unreadable_)
    RunnerConsole.Output("Not writing %s: the file there could not be read and would be lost\n", path_.c_str());
  else if (g_writer && g_writer(path_, text))
    dirty_ = false;
  return text;
}

int32_t Ini_DecimalToInt(const char* text) {
  if (!text) return 0;
  errno = 0;
  // strtoll skips leading blanks and takes an optional sign and digits, giving 0 without digits;
  // "12abc" gives 12. Past the 64-bit range it stops at its ends, and the clamps below map
  // "3000000000" to INT32_MAX.
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}
