// The least ini reading: sections of key=value lines.
#include "engine/core/ini_document.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <strings.h>

#include "engine/core/file_read.h"

namespace {

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

bool IniDocument::Load(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!File_ReadWhole(path, &bytes)) return false;
  Parse(std::string(bytes.begin(), bytes.end()));
  return true;
}

void IniDocument::Parse(const std::string& text) {
  entries_.clear();
  std::string section;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      section = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    entries_.push_back(Entry{section, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))});
  }
}

const std::string* IniDocument::Find(const char* section, const char* key) const {
  for (const Entry& entry : entries_)
    if (strcasecmp(entry.section.c_str(), section) == 0 && strcasecmp(entry.key.c_str(), key) == 0)
      return &entry.value;
  return nullptr;
}

int32_t IniDocument::ReadInt(const char* section, const char* key, int32_t fallback) const {
  const std::string* value = Find(section, key);
  return value ? Ini_DecimalToInt(value->c_str()) : fallback;
}

int32_t Ini_DecimalToInt(const char* text) {
  if (!text) return 0;
  errno = 0;
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}
