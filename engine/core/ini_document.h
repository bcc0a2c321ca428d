// Ini documents in memory: sections of key and value texts, parsed from a text and turned back
// into the fixed text form (every value quoted, every line ending CR LF). Lookups are exact and
// case-sensitive; the newest section or key of a name wins, which after parsing is the one that
// stood last in the text. The runner's "options.ini" and the game's ini built-ins share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct IniKey {
  std::string key;
  std::string value;
};

struct IniSection {
  std::string name;
  // Oldest first: the last key is the head of the list.
  std::vector<IniKey> keys;
};

// How a changed document with a path reaches the disk: the platform layer installs one. Without
// one, nothing is written and the document stays changed.
using IniFileWriter = bool (*)(const std::string& path, const std::string& text);
void IniFile_SetWriter(IniFileWriter writer);

// The section that turns a write into a command.
constexpr const char* kIniSystemCommand = "SYSTEM_COMMAND";

class IniFile {
 public:
  IniFile() = default;

  // Reads a file at exactly this path and parses it; false when it cannot be read.
  bool Load(const std::string& path);
  // Replaces the content by the parse of a text (a leading UTF-8 byte-order mark is skipped).
  void Parse(const char* text, size_t length);
  void Parse(const std::string& text) { Parse(text.data(), text.size()); }
  void OpenFromString(const char* text);
  // Empties everything: sections, path, changed flag.
  void Clear();

  const IniSection* FindSection(const char* name) const;
  const IniKey* GetKey(const char* section, const char* key) const;
  // The value, or null when the section or key is absent.
  const std::string* Find(const char* section, const char* key) const;
  const char* ReadString(const char* section, const char* key, const char* fallback) const;
  // The value read as a decimal integer (a value without digits is 0); fallback when absent.
  int32_t ReadInt(const char* section, const char* key, int32_t fallback) const;

  // Sets a value, making the section and key when missing; false for a missing name. A write to
  // "SYSTEM_COMMAND" is a command: key "INI_FILE_FLUSH" with value "NOW" writes the document now.
  // A name that could not read back as itself (holding "]", "=" or a line break, or a key that
  // begins with "[" or has a blank, "#" or ";" at either end) is refused with a console line:
  // false, nothing changed.
  bool WriteString(const char* section, const char* key, const char* value);
  bool DeleteKey(const char* section, const char* key);
  bool DeleteSection(const char* section);

  // The text form; writes it to the path first when the document changed (a failed write keeps
  // the document changed). A document whose file was there but could not be read is never
  // written: the write would replace that file by what little the document holds.
  std::string ToText();
  // The text form alone. A value is written up to its first line break, since the reader ends
  // a value there; the rest would otherwise read back as keys of its own.
  std::string Text() const;

  const std::string& Path() const { return path_; }
  void SetPath(const std::string& path) { path_ = path; }
  // The file at the path exists but could not be read: changes are kept from reaching it.
  void SetUnreadable() { unreadable_ = true; }
  bool Dirty() const { return dirty_; }
  bool Empty() const { return sections_.empty(); }
  // Oldest first: the last section is the head of the list.
  const std::vector<IniSection>& Sections() const { return sections_; }

 private:
  IniSection* FindSectionMutable(const char* name);

  std::string path_;
  std::vector<IniSection> sections_;
  bool dirty_ = false;
  bool unreadable_ = false;
};

// The C runtime's decimal conversion as the runner uses it for ini and chunk texts: leading
// blanks, an optional sign and digits; anything else (or nothing) gives 0; out-of-range values
// stop at the ends of the 32-bit range.
int32_t Ini_DecimalToInt(const char* text);
