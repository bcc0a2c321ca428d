// libFuzzer target: any bytes as the body of an EXTN chunk, read and every name it declares looked
// up. Nothing may crash, leak or read outside the data; nothing is bound (no library named by the
// input is ever loaded). With FUZZ_WRITE_SEEDS=<folder> it writes a seed corpus and ends.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/platform/extensions.h"
#include "engine/world/game_data.h"
#include "tests/fuzz/fuzz_setup.h"
#include "tools/datapack/datapack.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  datapack::ExtensionFunction f;
  f.name = "ext_fn";
  f.externalName = "ext_add";
  f.id = 3;
  f.argumentTypes = {2, 1, 2};
  datapack::ExtensionFile file;
  file.fileName = "lib.so";
  file.initName = "ext_init";
  file.functions = {f, datapack::ExtensionFunction{false}};
  datapack::ExtensionPackage p;
  p.name = "tools";
  p.files = {file, datapack::ExtensionFile{false}};
  datapack::ExtensionPackage absent;
  absent.present = false;
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& packages : {std::vector<datapack::ExtensionPackage>{}, {p, absent, p}}) {
    datapack::GameDataWriter out;
    datapack::WriteExtensions(out, packages);
    std::vector<uint8_t> image = out.Build();
    seeds.emplace_back(image.begin() + 16, image.end());
  }
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Setup("extn", Seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The chunk at the end of a small container whose first bytes its offsets may point at.
  std::vector<uint8_t> image = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'E', 'X', 'T', 'N', 0, 0, 0, 0};
  image.insert(image.end(), data, data + size);
  ChunkView chunk;
  std::snprintf(chunk.tag, sizeof chunk.tag, "EXTN");
  chunk.image = DataImage(image.data(), image.size());
  chunk.bodyOffset = 16;
  chunk.length = uint32_t(size);
  if (Extension_Load(chunk)) {
    for (int32_t p = 0; p < Extension_PackageCount(); ++p)
      if (const CExtensionPackage* package = Extension_Package(p))
        for (const auto& file : package->files)
          if (file)
            for (const auto& f : file->functions)
              if (f) Extension_FindFunction(f->name.c_str());
  }
  Extension_Free();
  return 0;
}
