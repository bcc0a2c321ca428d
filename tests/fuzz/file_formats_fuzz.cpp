// libFuzzer target: the readers of the file formats that come from outside. The first byte
// picks one: 0 an ini text (parsed, printed, parsed again and every key looked up), 1 a text file
// read line by line and number by number, 2 a JSON text through json_decode and back through the
// encoder, 3 a secure map file as it stands, 4 the rest behind this machine's header (so that the
// body is reached). Nothing may crash, leak or read outside the data. With
// FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus and ends.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/ini_document.h"
#include "engine/data/ds_builtins.h"
#include "engine/data/ds_map.h"
#include "engine/data/ds_map_secure.h"
#include "engine/data/ds_table.h"
#include "engine/platform/buffered_file.h"
#include "engine/platform/dialogs.h"
#include "engine/platform/json.h"
#include "tests/fuzz/fuzz_setup.h"

namespace {

constexpr const char* kDevice = "fuzz-machine";

std::vector<uint8_t> With(uint8_t selector, const std::string& body) {
  std::vector<uint8_t> out{selector};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<std::vector<uint8_t>> Seeds() {
  Platform_RegisterServices();
  const int32_t id = Json_DecodeToDsMap("{\"a\":[1,2,{\"b\":\"c\"}],\"d\":true}", -1);
  const std::string secure = SecureMap_FileBytes(id, kDevice);
  DataStructures_Reset();
  return {
      With(0, "\xEF\xBB\xBF# options\r\n[a]\r\nx=1\r\ny=\"q;r\" z\r\n[b]\nk='v\"w'\n;c\nm=\n"),
      With(1, "ab\r\ncd 1.5 -2e3\n\xEF\xBB\xBFx\ry"),
      With(2, "{\"a\":[1,null,\"x\",{\"n\":-3.25e2}],\"b\":false,\"c\":\"\\u00e9\\/\"}"),
      With(2, "[1,2]"),
      With(3, secure),
      With(4, secure.substr(kSecureMapHeaderLength)),
  };
}

void Ini(const std::string& text) {
  IniFile ini;
  ini.Parse(text);
  const std::string printed = ini.Text();
  IniFile again;
  again.Parse(printed);
  for (const IniSection& s : ini.Sections())
    for (const IniKey& k : s.keys) {
      ini.ReadInt(s.name.c_str(), k.key.c_str(), 0);
      again.Find(s.name.c_str(), k.key.c_str());
    }
  ini.WriteString("s", "k", text.c_str());
  ini.DeleteSection(ini.Empty() ? "s" : ini.Sections().front().name.c_str());
}

void TextFile(const std::string& text) {
  BufferedFile* file = BufferedFile_FromText(text.c_str());
  file->text = true;
  while (!BufferedFile_Eof(file)) {
    double v = 0;
    if (BufferedFile_ReadReal(file, &v) == 0) {
      BufferedFile_Eoln(file);
      BufferedFile_ReadByte(file);
    }
  }
  BufferedFile_ReadByte(file);
  BufferedFile_Seek(file, -3, 1);
  BufferedFile_WriteText(file, text.c_str());
  BufferedFile_Close(file);
}

void Json(const std::string& text) {
  const int32_t id = Json_DecodeToDsMap(text.c_str(), -1);
  if (id < 0) return;
  std::string printed;
  if (!Json_EncodeDsMap(id, &printed)) std::abort();
  // What the encoder writes, the decoder reads.
  if (Json_DecodeToDsMap(printed.c_str(), -1) < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Fuzz_Setup("formats_", Seeds), Platform_RegisterServices(), true);
  (void)ready;
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: Ini(body); break;
    case 1: TextFile(body); break;
    case 2: Json(body); break;
    case 3: SecureMap_Read(reinterpret_cast<const uint8_t*>(body.data()), body.size(), kDevice); break;
    default: {
      const std::string file = SecureMap_MakeHeader(kDevice) + body;
      SecureMap_Read(reinterpret_cast<const uint8_t*>(file.data()), file.size(), kDevice);
      break;
    }
  }
  DataStructures_Reset();
  return 0;
}
