// The least ini reading the runner needs before the platform layer exists: sections of
// "key=value" lines, looked up by section and key. Kept small so the platform's full ini file can
// take its place behind the same questions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IniDocument {
 public:
  // Reads a file; false when it cannot be read.
  bool Load(const std::string& path);
  // Parses text: "[section]" lines open a section, "key=value" lines add to it, blank lines and
  // lines starting with ";" or "#" are ignored. Section and key names match without regard to
  // ASCII letter case; values are trimmed of surrounding blanks.
  void Parse(const std::string& text);

  // The value of a key, or null when the section or key is absent.
  const std::string* Find(const char* section, const char* key) const;
  // The value read as a decimal number (a value without digits is 0); fallback when absent.
  int32_t ReadInt(const char* section, const char* key, int32_t fallback) const;
  bool Empty() const { return entries_.empty(); }

 private:
  struct Entry {
    std::string section;
    std::string key;
    std::string value;
  };
  std::vector<Entry> entries_;
};

// The C runtime's decimal conversion as the runner uses it for ini and chunk texts: leading blanks,
// an optional sign and digits; anything else (or nothing) gives 0.
int32_t Ini_DecimalToInt(const char* text);
