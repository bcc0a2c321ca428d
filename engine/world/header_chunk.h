// The header chunk (GEN8, and the older GEN7 and GENL read the same way): the game's identity,
// the window size and information flags, the format version that selects other chunks' layouts,
// the splash mode and the room order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ChunkView;

// Information flags
constexpr uint32_t kInfoFullScreen = 0x0001;
constexpr uint32_t kInfoSync = 0x0002;
constexpr uint32_t kInfoSoftwareVertexProcessing = 0x0004;
constexpr uint32_t kInfoInterpolate = 0x0008;
constexpr uint32_t kInfoKeepAspectRatio = 0x0010;
constexpr uint32_t kInfoArrowCursor = 0x0020;
constexpr uint32_t kInfoResizable = 0x0040;
constexpr uint32_t kInfoSplashA = 0x0200;
constexpr uint32_t kInfoSplashB = 0x0400;
constexpr uint32_t kInfoSplashC = 0x0800;
constexpr uint32_t kInfoSteam = 0x1000;
constexpr uint32_t kInfoBorderless = 0x4000;
constexpr uint32_t kInfoScriptObjects = 0x8000;

// Feature set bit: gamepad devices are scanned and polled.
constexpr uint64_t kFeatureGamepads = 0x4;

// The format version from which CODE, VARI, FUNC and the code records use their newer forms.
constexpr int kNewCodeFormVersion = 15;

struct GameHeader {
  uint8_t debugByte = 0;
  uint8_t formatVersion = 0;
  std::string configName;  // os_get_config
  std::string gameName;    // game_project_name, the save-area folder
  std::string displayName = "Made with Rivetwork";
  int32_t lastInstanceId = 0;
  int32_t lastTileId = 0;
  int32_t gameId = 0;
  std::array<uint8_t, 16> guid{};
  int32_t windowWidth = 800;
  int32_t windowHeight = 480;
  uint32_t infoFlags = kInfoSync;
  int32_t surfaceWidth = 800;  // the application surface starts at the window size
  int32_t surfaceHeight = 480;
  int splashMode = 3;  // keeps its value when the flags name no mode
  uint64_t value68 = 0;
  uint64_t featureSet = ~uint64_t(0);
  int32_t steamAppId = 0;
  int32_t value7C = 0;
  bool newCodeForms = false;
  bool scriptObjects = false;
  std::vector<int32_t> roomOrder;  // room indices in play order
};

GameHeader& Header();
// Back to the values of a new process (tests).
void Header_Reset();

// The splash mode the information flags choose, or current when they name none.
int Header_SplashMode(uint32_t infoFlags, int current);
// Where the room order (its count, then the list) stands in a header of this format version.
size_t Header_RoomOrderOffset(int formatVersion);

// The early read of the pre-scan: what is needed before the window exists. False (after a
// message) when the chunk is too short or a text offset points outside the data.
bool Header_PreScan(const ChunkView& chunk);
// The full read during the chunk walk; false (after a message) for a damaged chunk.
bool LoadHeaderChunk(const ChunkView& chunk);
