// The game data: source choice, reading, the chunk walk and module preparation.
#include "engine/world/game_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/console.h"
#include "engine/platform/platform_services.h"
#include "engine/render/render_services.h"
#include "engine/world/command_line.h"
#include "engine/world/main_loop.h"
#include "engine/world/runner.h"

namespace {

GameDataState g_data;
GetGameCodeDescriptorFunction g_descriptorSource = nullptr;

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// No game: a message, then the end of a chained run's game, or the end of the process.
void NoGameFound(const std::string& path) {
  char text[4096];
  std::snprintf(text, sizeof text, "Unable to find game!!: %s", path.c_str());
  PlatformService().ShowMessageBox(text, "Error");
  if (Runner_ChainedRun()) {
    Game_End();
    return;
  }
  std::exit(1);
}

}  // namespace

GameDataState& GameData() { return g_data; }

void GameData_SetDescriptorSource(GetGameCodeDescriptorFunction source) { g_descriptorSource = source; }

void RunnerLoadGame() {
  RunnerSettings& settings = Settings();
  RunnerConsole.Output("RunnerLoadGame: %s\n", settings.gameFile.c_str());

  g_data.descriptor = GameCodeDescriptor{};
  if (g_descriptorSource) g_descriptorSource(&g_data.descriptor);

  std::string path;
  if (g_data.descriptor.dataImage) {
    path = GetExecutablePath();
  } else if (!settings.gameFile.empty()) {
    path = settings.gameFile;
    RunnerConsole.Output("RunnerLoadGame() - %s\n", path.c_str());
  } else {
    // There is no file dialog here: a game must be named or lie beside the program.
    if (Runner_ChainedRun()) {
      Game_End();
      return;
    }
    NoGameFound("");
    return;
  }
  settings.gameFile = path;

  RunnerConsole.Output("Reading File %s\n", path.c_str());
  g_data.fileBytes.clear();
  g_data.image = nullptr;
  g_data.size = 0;
  if (g_data.descriptor.dataImage) {
    g_data.image = g_data.descriptor.dataImage;
    g_data.size = g_data.descriptor.dataImageSize;
  } else if (ReadWholeFile(path, &g_data.fileBytes)) {
    g_data.image = g_data.fileBytes.data();
    g_data.size = g_data.fileBytes.size();
    RunnerConsole.Output("Loaded File %s(%d)\n", path.c_str(), static_cast<int>(g_data.size));
  } else {
    RunnerConsole.Output("FAILED to load File %s\n", path.c_str());
  }

  if (!g_data.image || g_data.size == 0) {
    g_data.loaded = false;
    NoGameFound(path);
    return;
  }
  g_data.loaded = true;
  if (g_data.size >= 4 && (std::memcmp(g_data.image, "FORM", 4) == 0 || std::memcmp(g_data.image, "MROF", 4) == 0))
    RunnerConsole.Output("IFF wad found\n");
}

bool PreScanChunks(const uint8_t*, size_t) {
  RegisterBuiltins();
  return true;
}

bool LoadGameData() {
  RunnerConsole.Output("LoadGameData()\n");
  if (!g_data.loaded) return false;
  return ProcessChunks(g_data.image, g_data.size);
}

bool ProcessChunks(const uint8_t* image, size_t size) {
  if (size < 8 || std::memcmp(image, "FORM", 4) != 0) {
    RunnerConsole.Output("The game data is not a FORM container\n");
    return false;
  }
  if (ReadU32(image + 4) != size - 8) {
    RunnerConsole.Output("The game data's length field (%u) does not match its size (%u)\n", ReadU32(image + 4),
                         static_cast<unsigned>(size - 8));
    return false;
  }
  size_t offset = 8;
  while (offset < size) {
    if (size - offset < 8) {
      RunnerConsole.Output("Truncated chunk header at offset %u\n", static_cast<unsigned>(offset));
      return false;
    }
    const uint32_t length = ReadU32(image + offset + 4);
    char tag[5] = {0};
    std::memcpy(tag, image + offset, 4);
    RunnerConsole.Output("Process Chunk: %s   %d\n", tag, static_cast<int>(length));
    if (length > size - offset - 8) {
      RunnerConsole.Output("Chunk %s runs past the end of the game data\n", tag);
      return false;
    }
    offset += 8 + length;
  }
  return true;
}

bool PrepareGame() { return true; }

bool InitTextures() {
  const GameHeaderInfo& header = g_data.header;
  return RenderService().GR_D3D_Init(header.windowWidth, header.windowHeight, header.infoFlags);
}

void GameData_Free() {
  g_data.fileBytes.clear();
  g_data.fileBytes.shrink_to_fit();
  g_data.image = nullptr;
  g_data.size = 0;
  g_data.loaded = false;
}
