// The machine identity from the system's machine id, or one made and kept for this machine.
#include "engine/platform/device_id.h"

#include <cstdio>
#include <random>

#include "engine/core/memory_manager.h"
#include "engine/platform/save_area.h"

namespace {

// Sources are tried in this order, and the first one whose first line is readable and non-blank
// becomes the identity.
const std::vector<std::string> kSystemSources = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
// A first line longer than this many bytes counts as no identity at all, so the next source is
// tried.
constexpr size_t kMaxIdLength = 256;

struct DeviceIdState {
  std::vector<std::string> sources = kSystemSources;
  std::string cached;
};
// The identity is filled in on the first successful lookup and kept for the rest of the run, until
// DeviceId_SetSources or DeviceId_Reset empties it.
DeviceIdState g_device;

// The first line of a small text, without surrounding blanks; empty when there is none.
std::string FirstLine(const char* bytes, size_t n) {
  size_t start = 0;
  while (start < n && (bytes[start] == ' ' || bytes[start] == '\t' || bytes[start] == '\r' || bytes[start] == '\n')) ++start;
  size_t end = start;
  while (end < n && bytes[end] != '\r' && bytes[end] != '\n' && bytes[end] != '\0') ++end;
  while (end > start && (bytes[end - 1] == ' ' || bytes[end - 1] == '\t')) --end;
  if (end - start > kMaxIdLength) return std::string();
  return std::string(bytes + start, end - start);
}

std::string ReadIdFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::string();
  char buffer[kMaxIdLength + 2];
  const size_t n = std::fread(buffer, 1, sizeof buffer, f);
  std::fclose(f);
  return FirstLine(buffer, n);
}

// Eight random 32-bit words each give four lowercase hex digits from their low 16 bits, lowest
// nibble first, so the identity is always 32 characters long.
std::string RandomId() {
  std::random_device device;
  std::string id;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    uint32_t word = device();
    for (int j = 0; j < 4; ++j, word >>= 4) id += kHex[word & 15];
  }
  return id;
}

// The identity kept in the save area, made and stored the first time.
std::string KeptId() {
  int32_t size = 0;
  // A kept file whose first line is blank is treated like a missing one, and a fresh identity
  // replaces it.
  if (void* block = LoadSave_ReadSaveFile(kDeviceIdFileName, &size)) {
    const std::string id = FirstLine(static_cast<const char*>(block), size_t(size));
    MemoryManager::Free(block);
    if (!id.empty()) return id;
  }
  const std::string id = RandomId();
  const std::string line = id + "\n";
  // The line is stored with a trailing newline, which FirstLine strips again when it is read back.
  LoadSave_WriteFile(kDeviceIdFileName, line.data(), int32_t(line.size()));
  return id;
}

}  // namespace

std::string GetDeviceId() {
  if (!g_device.cached.empty()) return g_device.cached;
  for (const std::string& source : g_device.sources) {
    // Each attempt overwrites the cache, so a source that cannot be read leaves it empty for the
    // next one.
    g_device.cached = ReadIdFile(source);
    if (!g_device.cached.empty()) return g_device.cached;
  }
  g_device.cached = KeptId();
  return g_device.cached;
}

void DeviceId_SetSources(const std::vector<std::string>& files) {
  g_device.sources = files;
  // The cache is emptied so that the next GetDeviceId searches the new list.
  g_device.cached.clear();
}

// Restores the default source list and forgets the cached identity.
void DeviceId_Reset() { g_device = DeviceIdState{}; }
