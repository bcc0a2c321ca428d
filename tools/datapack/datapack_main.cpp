// The datapack command: writes a game data file with a header (and, when asked, options).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/datapack/datapack.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: datapack OUTPUT [-name NAME] [-window WIDTH HEIGHT] [-flags FLAGS] [-version N]\n"
               "                       [-rooms COUNT] [-options FLAGS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  datapack::Header header;
  bool withOptions = false;
  datapack::Options options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    auto number = [&](long long* out) {
      const char* text = next();
      if (!text) return false;
      char* end = nullptr;
      *out = std::strtoll(text, &end, 0);
      return *end == 0;
    };
    long long a = 0, b = 0;
    if (arg == "-name" && i + 1 < argc) {
      header.gameName = next();
    } else if (arg == "-window" && number(&a) && number(&b)) {
      header.windowWidth = int32_t(a);
      header.windowHeight = int32_t(b);
    } else if (arg == "-flags" && number(&a)) {
      header.infoFlags = uint32_t(a);
    } else if (arg == "-version" && number(&a) && a >= 0 && a <= 255) {
      header.formatVersion = uint8_t(a);
    } else if (arg == "-rooms" && number(&a) && a >= 0 && a <= 100000) {
      for (int32_t r = 0; r < a; ++r) header.roomOrder.push_back(r);
    } else if (arg == "-options" && number(&a)) {
      withOptions = true;
      options.flags = uint64_t(a);
    } else {
      return Usage();
    }
  }
  datapack::GameDataWriter out;
  datapack::WriteHeader(out, header);
  if (withOptions) datapack::WriteOptions(out, options);
  if (!datapack::WriteFile(argv[1], out.Build())) {
    std::fprintf(stderr, "datapack: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
