// Buffered files over whole-file reads and writes of the save area.
#include "engine/platform/buffered_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

#include "engine/core/c_number.h"
#include "engine/core/console.h"
#include "engine/platform/save_area.h"

namespace {

constexpr int32_t kMaxFileSize = std::numeric_limits<int32_t>::max() - 1;

// Makes room for the content to reach end bytes, keeping the zero byte after it.
bool Reach(BufferedFile* file, int64_t end) {
  if (end > kMaxFileSize) return false;
  if (end > file->size) {
    file->bytes.resize(size_t(end) + 1, 0);
    file->size = int32_t(end);
  }
  return true;
}

void SetContent(BufferedFile* file, const void* block, int32_t size) {
  file->bytes.assign(size_t(size) + 1, 0);
  if (size > 0) std::memcpy(file->bytes.data(), block, size_t(size));
  file->size = size;
  file->position = 0;
}

// The end of the bytes from `from` through the next LF, or size (out of line: most reads end on
// a line end under the position and need no search).
[[gnu::noinline]] int32_t ThroughNextLineFeed(const uint8_t* bytes, int32_t from, int32_t size) {
  const auto* feed = static_cast<const uint8_t*>(std::memchr(bytes + from, '\n', size_t(size - from)));
  return feed ? int32_t(feed - bytes) + 1 : size;
}

}  // namespace

BufferedFile* BufferedFile_Open(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  const bool text = std::strchr(mode, 't') != nullptr;
  const bool append = std::strchr(mode, 'a') != nullptr;
  const bool read = append || std::strchr(mode, 'r') != nullptr;
  const bool write = append || std::strchr(mode, 'w') != nullptr || std::strchr(mode, '+') != nullptr;

  auto* file = new BufferedFile;
  bool found = false;
  if (read) {
    // Read straight into the content: the program's side first, then the save area.
    if (LoadSave_ReadFileTerminated(LoadSave_TranslateReadPath(path).c_str(), &file->bytes) ||
        LoadSave_ReadFileTerminated(LoadSave_TranslateWritePath(path).c_str(), &file->bytes)) {
      file->size = int32_t(file->bytes.size() - 1);
      file->position = 0;
      found = true;
      if (text && file->size >= 3 && file->bytes[0] == 0xEF && file->bytes[1] == 0xBB && file->bytes[2] == 0xBF)
        file->position = 3;
    } else if (write) {
      // Something is there that could not be read: an empty write-back would destroy it.
      file->unreadable = LoadSave_AnythingAt(path);
    }
  }
  if (write) {
    if (found && append) file->position = file->size;
    file->path = path;
    file->writeBack = true;
  }
  file->text = text;
  if (!found && !write) {
    delete file;
    return nullptr;
  }
  return file;
}

BufferedFile* BufferedFile_FromText(const char* text) {
  auto* file = new BufferedFile;
  const size_t n = text ? std::strlen(text) : 0;
  SetContent(file, text, int32_t(std::min<size_t>(n, size_t(kMaxFileSize))));
  return file;
}

bool BufferedFile_Close(BufferedFile* file) {
  if (!file) return true;
  bool ok = true;
  if (file->writeBack && !file->path.empty()) {
    if (file->unreadable) {
      RunnerConsole.Output("Not writing %s: the file there could not be read and would be lost\n", file->path.c_str());
      ok = false;
    } else if (!LoadSave_WriteFile(file->path.c_str(), file->bytes.data(), file->size)) {
      RunnerConsole.Output("Error writing file %s\n", file->path.c_str());
      ok = false;
    }
  }
  delete file;
  return ok;
}

int32_t BufferedFile_Tell(const BufferedFile* file) { return file->position; }

int32_t BufferedFile_Seek(BufferedFile* file, int32_t offset, int32_t whence) {
  switch (whence) {
    case 0:
      file->position = std::max(offset, 0);
      break;
    case 1:
      file->position = int32_t(std::clamp<int64_t>(int64_t(file->position) + offset, 0, kMaxFileSize));
      break;
    case 2:
      file->position = file->size - std::clamp(offset, 0, file->size);
      break;
    default:
      break;
  }
  return file->position;
}

bool BufferedFile_Eoln(const BufferedFile* file) {
  if (BufferedFile_Eof(file)) return true;
  const uint8_t b = file->bytes[size_t(file->position)];
  return b == '\r' || b == '\n';
}

int BufferedFile_ReadByte(BufferedFile* file) {
  if (BufferedFile_Eof(file)) {
    if (file->position < kMaxFileSize) ++file->position;
    return kBufferedFileEndMarker;
  }
  return file->bytes[size_t(file->position++)];
}

std::string_view BufferedFile_ReadLineRest(BufferedFile* file) {
  const int32_t from = file->position;
  if (from >= file->size) return {};
  const char* start = reinterpret_cast<const char*>(file->bytes.data()) + from;
  const char* end = buffered_file_search::FindLineEnd<false>(start, start + (file->size - from));
  file->position = from + int32_t(end - start);
  return {start, size_t(end - start)};
}

std::string_view BufferedFile_ReadPastZero(BufferedFile* file, const char* start, const char* zero) {
  const char* data = reinterpret_cast<const char*>(file->bytes.data());
  file->position = int32_t(buffered_file_search::FindLineEnd<false>(zero, data + file->size) - data);
  return {start, size_t(zero - start)};
}

std::string_view BufferedFile_ReadThroughLineFeed(BufferedFile* file) {
  const int32_t from = file->position;
  if (from >= file->size) return {};
  const uint8_t* bytes = file->bytes.data();
  const int32_t lineEnd = BufferedFile_LineEndAt(file);
  const int32_t to = lineEnd ? from + lineEnd : ThroughNextLineFeed(bytes, from, file->size);
  file->position = to;
  return {reinterpret_cast<const char*>(bytes) + from, size_t(to - from)};
}

int32_t BufferedFile_ReadReal(BufferedFile* file, double* out) {
  *out = 0;
  while (!BufferedFile_Eof(file) && std::isspace(file->bytes[size_t(file->position)])) ++file->position;
  if (BufferedFile_Eof(file)) return 0;
  // The content ends in a zero byte, so the conversion cannot run past it.
  const char* start = reinterpret_cast<const char*>(file->bytes.data()) + file->position;
  char* end = nullptr;
  const double value = CNumber_Parse(start, &end);
  const int32_t used = int32_t(end - start);
  if (used <= 0) return 0;
  *out = value;
  file->position += used;
  return used;
}

int32_t BufferedFile_Read(BufferedFile* file, void* destination, int32_t size, int32_t count) {
  const int64_t wanted = int64_t(size) * count;
  if (!destination || wanted <= 0 || BufferedFile_Eof(file)) return 0;
  const int32_t n = int32_t(std::min<int64_t>(wanted, file->size - file->position));
  std::memcpy(destination, file->bytes.data() + file->position, size_t(n));
  file->position += n;
  return n;
}

int32_t BufferedFile_Write(BufferedFile* file, const void* source, int32_t size, int32_t count) {
  const int64_t n = int64_t(size) * count;
  if (!source || n <= 0 || !Reach(file, int64_t(file->position) + n)) return 0;
  std::memcpy(file->bytes.data() + file->position, source, size_t(n));
  file->position += int32_t(n);
  return int32_t(n);
}

int32_t BufferedFile_WriteText(BufferedFile* file, const char* text) {
  if (!text || !text[0]) return 0;
  std::string out;
  const size_t n = std::strlen(text);
  out.reserve(n + n / 8);
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  if (out.size() > size_t(kMaxFileSize)) return 0;
  return BufferedFile_Write(file, out.data(), 1, int32_t(out.size()));
}
