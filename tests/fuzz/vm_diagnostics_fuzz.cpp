// A debug file's source text and line table, and a code buffer, through the source-line routines
// and the listing: nothing may be read outside them, and a line text never passes 255 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/console.h"
#include "engine/core/vm_diagnostics.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

// The first two bytes give the length of the source text; the rest is the table and the code.
std::vector<std::vector<uint8_t>> Seeds() {
  const std::string text = "first\r\n#line rwl_Object_door_0_0_3 10\r\nthird \xc3\xa9\r\n";
  std::vector<uint8_t> seed = {uint8_t(text.size()), 0};
  seed.insert(seed.end(), text.begin(), text.end());
  const int32_t table[] = {0, 0, 12, 39, 20, 7};
  const uint8_t* t = reinterpret_cast<const uint8_t*>(table);
  seed.insert(seed.end(), t, t + sizeof table);
  return {seed};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup("vm_diagnostics_", Seeds), true);
  (void)ready;
  if (size < 2 || size > 1 << 16) return 0;
  const size_t textLength = std::min<size_t>(data[0] | size_t(data[1]) << 8, size - 2);
  const std::string text(reinterpret_cast<const char*>(data + 2), textLength);
  std::vector<uint8_t> rest(data + 2 + textLength, data + size);
  VMBuffer buffer;
  buffer.data = rest.data();
  buffer.size = int32_t(rest.size());
  for (int32_t offset = -4; offset <= buffer.size + 4; offset += 4) {
    const VMDebugEntry* entry = DebugInfo_FindEntry(&buffer, offset);
    std::string name;
    Source_FindLineDirective(entry, text.c_str(), &name);
    if (std::strlen(Source_GetLineText(entry, text.c_str())) > 255) std::abort();
  }
  TErrStreamConsole listing;
  VM_DumpCode("fuzz", &buffer, &listing);
  return 0;
}
