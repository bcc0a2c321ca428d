// The datapack command: writes a game data file with a header (and, when asked, options).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/datapack/datapack.h"

namespace {

constexpr const char* kUsage =
    "usage: datapack OUTPUT [-name NAME] [-window WIDTH HEIGHT] [-flags FLAGS] [-version N]\n"
    "                       [-rooms COUNT] [-options FLAGS]\n"
    "       datapack --help\n"
    "Writes a game data file OUTPUT with a header (and an options chunk with -options).\n";

// A refused command line: why, then the usage text, on the error stream.
int Refuse(const char* why, const std::string& what) {
  std::fprintf(stderr, "datapack: %s%s\n%s", why, what.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is looked for before anything else is parsed, so "--help" or "-h" anywhere prints the
  // usage and exits 0, even beside arguments that would be refused.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  const char* output = nullptr;
  datapack::Header header;
  bool withOptions = false;
  datapack::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Any argument not starting with '-', the empty one included, is taken as the output name, and
    // only one is accepted.
    if (arg.empty() || arg[0] != '-') {
      if (output) return Refuse("more than one output name: ", arg);
      output = argv[i];
      continue;
    }
    // Moves i onto the switch's value so the outer loop skips it, and gives null when the switch
    // is the last argument.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    // Base 0 accepts decimal, "0x" hex and leading-zero octal; an empty value or any trailing
    // character (for example "12px") fails.
    auto number = [&](long long* out) {
      const char* text = next();
      if (!text || !*text) return false;
      char* end = nullptr;
      *out = std::strtoll(text, &end, 0);
      return *end == 0;
    };
    long long a = 0, b = 0;
    if (arg == "-name") {
      const char* name = next();
      if (!name) return Refuse("-name needs a name", "");
      header.gameName = name;
    } else if (arg == "-window") {
      if (!number(&a) || !number(&b)) return Refuse("-window needs a width and a height", "");
      header.windowWidth = int32_t(a);
      header.windowHeight = int32_t(b);
    } else if (arg == "-flags") {
      if (!number(&a)) return Refuse("-flags needs a number", "");
      header.infoFlags = uint32_t(a);
    } else if (arg == "-version") {
      if (!number(&a) || a < 0 || a > 255) return Refuse("-version needs a number from 0 to 255", "");
      header.formatVersion = uint8_t(a);
    } else if (arg == "-rooms") {
      if (!number(&a) || a < 0 || a > 100000) return Refuse("-rooms needs a count from 0 to 100000", "");
      // Appends rooms 0 to count-1, so giving "-rooms 3" twice yields 0,1,2,0,1,2.
      for (int32_t r = 0; r < a; ++r) header.roomOrder.push_back(r);
    } else if (arg == "-options") {
      if (!number(&a)) return Refuse("-options needs a number", "");
      withOptions = true;
      // Only the flags come from the command line; every other option keeps its default.
      options.flags = uint64_t(a);
    } else {
      return Refuse("unknown switch ", arg);
    }
  }
  if (!output) return Refuse("no output file named", "");
  datapack::GameDataWriter out;
  // Chunks are written in the order added, so GEN8 always comes before OPTN.
  datapack::WriteHeader(out, header);
  if (withOptions) datapack::WriteOptions(out, options);
  // Exit codes: 1 when the file cannot be written, 2 when the command line is refused.
  if (!datapack::WriteFile(output, out.Build())) {
    std::fprintf(stderr, "datapack: cannot write %s\n", output);
    return 1;
  }
  return 0;
}
