// The datapack command: writes a game data file with a header (and, when asked, options).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fstream>
#include <sstream>
#include <vector>

#include "tools/datapack/assembler.h"
#include "tools/datapack/datapack.h"

namespace {

constexpr const char* kUsage =
    "usage: datapack OUTPUT [-name NAME] [-window WIDTH HEIGHT] [-flags FLAGS] [-version N]\n"
    "                       [-rooms COUNT] [-options FLAGS] [-script NAME FILE]... [-code FILE]\n"
    "       datapack --help\n"
    "Writes a game data file OUTPUT with a header (and an options chunk with -options).\n"
    "-script assembles FILE as script NAME; -code assembles FILE as the creation code of room 0.\n"
    "With code, the debug file beside OUTPUT (its extension replaced by .qxdebug) gets the sources\n"
    "and line tables.\n";

// A refused command line: why, then the usage text, on the error stream.
int Refuse(const char* why, const std::string& what) {
  // Exit status 2 marks a refused command line; main returns 1 when reading, assembling or writing
  // fails.
  std::fprintf(stderr, "datapack: %s%s\n%s", why, what.c_str(), kUsage);
  return 2;
}

}  // namespace

// Parses every switch before touching a file, then assembles all sources, and only after that
// writes output. A bad switch or a source that fails to assemble therefore ends the run with
// nothing written.
int main(int argc, char** argv) {
  // Help is looked for in a pass of its own, so it wins wherever it stands, even after a switch
  // that would be refused.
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
  std::vector<std::pair<std::string, std::string>> scripts;  // name, file
  std::string roomCode;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.empty() || arg[0] != '-') {
      if (output) return Refuse("more than one output name: ", arg);
      output = argv[i];
      continue;
    }
    // Takes the following argument whatever it looks like, so a value may begin with '-', as in
    // -window -1 5. At the end of the line it gives null and leaves i alone.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    auto number = [&](long long* out) {
      const char* text = next();
      if (!text || !*text) return false;
      // Base 0 accepts 0x10 as 16 and 010 as 8. The whole text must be used up, so 12x is refused.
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
      for (int32_t r = 0; r < a; ++r) header.roomOrder.push_back(r);
    } else if (arg == "-options") {
      if (!number(&a)) return Refuse("-options needs a number", "");
      // Kept apart from the value, so that -options 0 still writes the chunk.
      withOptions = true;
      options.flags = uint64_t(a);
    } else if (arg == "-script") {
      const char* name = next();
      const char* file = next();
      if (!name || !file) return Refuse("-script needs a name and a file", "");
      scripts.emplace_back(name, file);
    } else if (arg == "-code") {
      const char* file = next();
      if (!file) return Refuse("-code needs a file", "");
      roomCode = file;
    } else {
      return Refuse("unknown switch ", arg);
    }
  }
  if (!output) return Refuse("no output file named", "");
  // Code ids: the scripts in order, then the room's creation code.
  std::vector<datapack::AssembledCode> code;
  // Appends to code on success, so an entry's index there is its code id. The calls below must
  // keep their order, since script records and the room refer to code by that index.
  auto assemble = [&](const std::string& name, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "datapack: cannot read %s\n", file.c_str());
      return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    datapack::AssembledCode entry;
    std::string error;
    if (!datapack::Assemble(name, text.str(), &entry, &error)) {
      std::fprintf(stderr, "datapack: %s: %s\n", file.c_str(), error.c_str());
      return false;
    }
    code.push_back(std::move(entry));
    return true;
  };
  // The prefix goes on the code entry's name only; the script record further down keeps the bare
  // name.
  for (const auto& [name, file] : scripts)
    if (!assemble("gml_Script_" + name, file)) return 1;
  if (!roomCode.empty() && !assemble("gml_RoomCC_room0_Create", roomCode)) return 1;
  // Code needs a room to live in, and rooms[0] below relies on there being one. This has to come
  // before WriteHeader, which takes the room order.
  if (!code.empty() && header.roomOrder.empty()) header.roomOrder.push_back(0);
  datapack::GameDataWriter out;
  datapack::WriteHeader(out, header);
  if (withOptions) datapack::WriteOptions(out, options);
  if (!code.empty()) {
    std::vector<datapack::Script> scriptRecords;
    // Script k runs code k. With two scripts the ids are 0 and 1, and the room's creation code
    // gets 2, which is scripts.size().
    for (size_t k = 0; k < scripts.size(); ++k) scriptRecords.push_back(datapack::Script{true, scripts[k].first, int32_t(k), ""});
    if (!scriptRecords.empty()) datapack::WriteScripts(out, scriptRecords);
    datapack::Room room;
    room.name = "room0";
    // -1 stands for no creation code.
    room.creationCode = roomCode.empty() ? -1 : int32_t(scripts.size());
    std::vector<datapack::Room> rooms(header.roomOrder.size());
    // One room per entry of the header's order, named by position: -rooms 3 gives room0, room1 and
    // room2. The first is then replaced by the one carrying the creation code.
    for (size_t r = 0; r < rooms.size(); ++r) rooms[r].name = "room" + std::to_string(r);
    rooms[0] = room;
    datapack::WriteRooms(out, rooms);
    datapack::WriteAssembledCode(out, code, header.formatVersion >= 15);
    // Beside the data, as the runner looks for it: the file's extension replaced.
    std::string debugPath = output;
    // A dot counts only after the last slash: out/game.win becomes out/game.qxdebug, while
    // a.b/data has its dot in the folder and becomes a.b/data.qxdebug.
    const size_t dot = debugPath.find_last_of('.'), slash = debugPath.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) debugPath.resize(dot);
    debugPath += ".qxdebug";
    // Written ahead of the data file, so a failure here leaves OUTPUT untouched.
    if (!datapack::WriteFile(debugPath, datapack::BuildAssembledDebugInfo(code))) {
      std::fprintf(stderr, "datapack: cannot write %s\n", debugPath.c_str());
      return 1;
    }
  }
  if (!datapack::WriteFile(output, out.Build())) {
    std::fprintf(stderr, "datapack: cannot write %s\n", output);
    return 1;
  }
  return 0;
}
