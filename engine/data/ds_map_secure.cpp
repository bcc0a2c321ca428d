// Secure map files over the JSON text of maps, base64 and the machine identity.
#include "engine/data/ds_map_secure.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/base64.h"
#include "engine/core/console.h"
#include "engine/core/digest.h"
#include "engine/core/memory_manager.h"
#include "engine/core/seams/platform_services.h"
#include "engine/data/ds_table.h"

namespace {

// Fixed for every build that must read the same files: where the code goes into the identity
// and the two constants it is mixed with.
constexpr uint8_t kEvenMix = 0x5A;
constexpr uint8_t kOddMix = 0xC3;

// A position in the identity: a base-31 rolling sum of its bytes, wrapping as unsigned, modulo its
// length. Example: "ab" sums to 97*31+98 = 3105, giving position 1; an empty identity gives 0.
size_t CodePosition(const std::string& id) {
  uint32_t sum = 0;
  for (unsigned char c : id) sum = sum * 31 + c;
  return id.empty() ? 0 : sum % id.size();
}

// SHA-1 of a text with its terminating zero byte.
void Digest(const std::string& text, uint32_t out[5]) {
  SHA1Context context;
  SHA1_Reset(&context);
  // The length includes the terminating zero byte, so any reader must hash the same way to match.
  SHA1_Input(&context, text.c_str(), uint32_t(text.size() + 1));
  SHA1_Result(&context);
  for (int i = 0; i < 5; ++i) out[i] = context.hash[i];
}

void F_SecureSave(Value& result, CInstance*, CInstance*, int, Value* args) {
  // A missing name or a failed write prints to the console and gives -1; success gives 0.
  const int32_t id = GetArgInt32(args, 0);
  const char* name = GetArgString(args, 1);
  PlatformServices& platform = PlatformService();
  const std::string bytes = SecureMap_FileBytes(id, platform.GetDeviceId());
  if (!name || !platform.LoadSave_WriteFile(name, bytes.data(), int32_t(bytes.size()))) {
    RunnerConsole.Output("ds_map_secure_save: could not write %s\n", name ? name : "");
    result.SetReal(-1);
    return;
  }
  result.SetReal(0);
}

void F_SecureLoad(Value& result, CInstance*, CInstance*, int, Value* args) {
  // -1 unless a file is read; otherwise whatever SecureMap_Read returns.
  result.SetReal(-1);
  const char* name = GetArgString(args, 0);
  if (!name) return;
  PlatformServices& platform = PlatformService();
  int32_t size = 0;
  void* block = platform.LoadSave_ReadSaveFile(name, &size);
  if (!block) return;
  result.SetReal(SecureMap_Read(static_cast<const uint8_t*>(block), size_t(size), platform.GetDeviceId()));
  // The block can go once SecureMap_Read returns, since that copies the text it decodes.
  MemoryManager::Free(block);
}

}  // namespace

std::string SecureMap_MakeHeader(const std::string& deviceId) {
  const size_t p = CodePosition(deviceId);
  // The identity's byte at p, or 0 when the identity is empty.
  const uint8_t at = p < deviceId.size() ? uint8_t(deviceId[p]) : 0;
  char code[8];
  // The byte is mixed with one of the two constants by p's parity; the result, 0 to 255, is
  // written as three decimal digits, so 7 writes "007".
  std::snprintf(code, sizeof code, "%03d", int(at ^ (p % 2 == 0 ? kEvenMix : kOddMix)));
  std::string machine = deviceId;
  // The code goes into the identity at p; an empty identity becomes the code alone.
  machine.insert(p, code);
  uint32_t a[5], b[5];
  Digest(machine, a);
  Digest(code, b);
  std::string header;
  char group[9];
  // Five 8-digit lower-case hex words from each digest, alternating, make a header of 80
  // characters.
  for (int i = 0; i < 5; ++i) {
    std::snprintf(group, sizeof group, "%08x", a[i]);
    header += group;
    std::snprintf(group, sizeof group, "%08x", b[i]);
    header += group;
  }
  return header;
}

std::string SecureMap_FileBytes(int32_t mapId, const std::string& deviceId) {
  std::string json;
  // An encoding failure saves an empty JSON object instead.
  if (!PlatformService().Json_EncodeDsMap(mapId, &json)) json = "{ }";
  // The text goes with its terminating zero byte.
  const size_t count = json.size() + 1;
  // Four characters per three bytes, rounded up, plus one for a terminator; "{ }" with its zero is
  // 4 bytes and takes 9.
  std::vector<char> encoded(4 * ((count + 2) / 3) + 1);
  Base64_Encode(json.c_str(), int32_t(count), encoded.data());
  // The vector starts zero-filled, so its string ends at the encoded text.
  return SecureMap_MakeHeader(deviceId) + encoded.data();
}

int32_t SecureMap_Read(const uint8_t* bytes, size_t size, const std::string& deviceId) {
  // A null or too short file gives -1.
  if (!bytes || size < kSecureMapHeaderLength) return -1;
  const std::string header = SecureMap_MakeHeader(deviceId);
  // The header is rebuilt from this device's identity, so a file written under another identity
  // gives -1.
  if (std::memcmp(bytes, header.data(), kSecureMapHeaderLength) != 0) return -1;
  const std::string text(reinterpret_cast<const char*>(bytes) + kSecureMapHeaderLength, size - kSecureMapHeaderLength);
  const size_t capacity = 3 * text.size() / 4 + 4;
  if (capacity > size_t(INT32_MAX)) return -1;
  // Zero-filled, so the decoded text ends within the buffer where the saved zero byte or the fill
  // stops it.
  std::vector<uint8_t> decoded(capacity, 0);
  Base64_Decode(text.c_str(), int32_t(capacity), decoded.data(), true);
  return PlatformService().Json_DecodeToDsMap(reinterpret_cast<const char*>(decoded.data()), -1);
}

void SecureMap_AddFunctions() {
  static const DsFunction kFunctions[] = {
      {"ds_map_secure_save", F_SecureSave, 2},
      {"ds_map_secure_load", F_SecureLoad, 1},
  };
  Ds_AddFunctions(kFunctions);
}
