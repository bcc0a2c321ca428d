// The header chunk: read early by the pre-scan for what the window needs, and again by the walk.
#include "engine/world/header_chunk.h"

#include "engine/core/console.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/world/command_line.h"
#include "engine/world/game_data.h"
#include "engine/world/runner.h"

namespace {

// The single header that both reads fill and that Header() returns. Any field that a header too
// old to carry it leaves unread keeps its GameHeader default.
GameHeader g_header;

// Field offsets inside the body
constexpr size_t kVersionField = 0x01;
constexpr size_t kConfigNameField = 0x08;
constexpr size_t kLastInstanceIdField = 0x0C;
constexpr size_t kLastTileIdField = 0x10;
constexpr size_t kGameIdField = 0x14;
constexpr size_t kGuidField = 0x18;
constexpr size_t kGameNameField = 0x28;
constexpr size_t kWindowField = 0x3C;  // width, height, information flags
constexpr size_t kDisplayNameField = 0x64;
constexpr size_t kValue68Field = 0x68;
constexpr size_t kFeatureSetField = 0x70;
constexpr size_t kSteamAppIdField = 0x78;
constexpr size_t kValue7CField = 0x7C;

// Headers of version 8 and above carry width, height and information flags at kWindowField; older
// headers leave the current window values in place.
constexpr int kWindowFieldsVersion = 8;
// The display name exists from version 10, and the pre-scan reads it only when the chosen splash
// mode is 2 or 3.
constexpr int kDisplayNameVersion = 10;

struct WindowFields {
  int32_t width;
  int32_t height;
  uint32_t flags;
};

// Three consecutive 4-byte values from kWindowField: two signed sizes, then the unsigned flags.
WindowFields ReadWindowFields(ImageCursor& in) {
  in.Seek(kWindowField);
  WindowFields w;
  w.width = in.S32();
  w.height = in.S32();
  w.flags = in.U32();
  return w;
}

void ApplyWindowFields(const WindowFields& w) {
  g_header.windowWidth = w.width;
  g_header.windowHeight = w.height;
  g_header.infoFlags = w.flags;
}

}  // namespace

GameHeader& Header() { return g_header; }
// Assigning a value-initialised GameHeader restores every default, the display name and the empty
// room order among them.
void Header_Reset() { g_header = GameHeader{}; }

// Flags A and B together outrank either one alone, and C counts only when neither A nor B is set.
// For example, 0x0600 gives 4, 0x0A00 gives 1, 0x0800 gives 3, and 0 returns current unchanged.
int Header_SplashMode(uint32_t infoFlags, int current) {
  const bool a = infoFlags & kInfoSplashA, b = infoFlags & kInfoSplashB;
  if (a && b) return 4;
  if (a) return 1;
  if (b) return 2;
  if (infoFlags & kInfoSplashC) return 3;
  return current;
}

// From version 11 on, the room order starts right after the newest field that version reads: 0x70
// ends the 8-byte value at 0x68, 0x78 ends the feature set, 0x7C ends the Steam app id and 0x80
// ends the value at 0x7C. Version 9, for example, gives 0x64.
size_t Header_RoomOrderOffset(int formatVersion) {
  if (formatVersion < 8) return 0x24;
  if (formatVersion < 10) return 0x64;
  if (formatVersion == 10) return 0x68;
  if (formatVersion == 11) return 0x70;
  if (formatVersion == 12) return 0x78;
  if (formatVersion == 13) return 0x7C;
  return 0x80;
}

bool Header_PreScan(const ChunkView& chunk) {
  ImageCursor in = chunk.Cursor();
  // The version is the byte at offset 1; LoadHeaderChunk reads offset 0 as the debug byte.
  in.Seek(kVersionField);
  const int version = in.U8();
  in.Seek(kConfigNameField);
  const char* configName = in.Text();
  in.Seek(kGameIdField);
  const int32_t gameId = in.S32();
  in.Seek(kGameNameField);
  const char* gameName = in.Text();
  // Seeding from the current values means that a version below 8 keeps the window size and flags
  // already held, and the splash mode is then chosen from those held flags.
  WindowFields window{g_header.windowWidth, g_header.windowHeight, g_header.infoFlags};
  if (version >= kWindowFieldsVersion) window = ReadWindowFields(in);
  const char* displayName = nullptr;
  const int splashMode = Header_SplashMode(window.flags, g_header.splashMode);
  if (version >= kDisplayNameVersion && (splashMode == 2 || splashMode == 3)) {
    in.Seek(kDisplayNameField);
    displayName = in.Text();
  }
  // These are the values for fields the version lacks. The feature set has every bit set, so any
  // feature-bit test passes for older headers.
  uint64_t value68 = 0, featureSet = ~uint64_t(0);
  int32_t steamAppId = 0, value7C = 0;
  if (version >= 11) {
    in.Seek(kValue68Field);
    value68 = in.U64();
  }
  if (version >= 12) {
    in.Seek(kFeatureSetField);
    featureSet = in.U64();
  }
  if (version >= 13) {
    in.Seek(kSteamAppIdField);
    steamAppId = in.S32();
  }
  if (version >= 14) {
    in.Seek(kValue7CField);
    value7C = in.S32();
  }
  // Every read lands in a local and is checked here once, so a short or damaged chunk leaves
  // g_header exactly as it was.
  if (!in.Ok()) return GameData_ChunkError(chunk, "the header is too short or names a text outside the data");

  g_header.formatVersion = static_cast<uint8_t>(version);
  // A text read that yields null is stored as an empty string.
  g_header.configName = configName ? configName : "";
  g_header.gameName = gameName ? gameName : "";
  g_header.gameId = gameId;
  g_header.splashMode = splashMode;
  // This only ever turns the Steam setting on; it is never cleared here.
  if ((window.flags & kInfoSteam) || Runner_ChainedRun()) Settings().steam = true;
  if (displayName) g_header.displayName = displayName;
  g_header.value68 = value68;
  g_header.featureSet = featureSet;
  g_header.steamAppId = steamAppId;
  g_header.value7C = value7C;
  // The application surface is reset to the window size only when this header carried window
  // fields.
  if (version >= kWindowFieldsVersion) {
    ApplyWindowFields(window);
    g_header.surfaceWidth = window.width;
    g_header.surfaceHeight = window.height;
  }
  g_header.newCodeForms = version >= kNewCodeFormVersion;
  return true;
}

bool LoadHeaderChunk(const ChunkView& chunk) {
  ImageCursor in = chunk.Cursor();
  // The full read starts at offset 0, the debug byte, with the version byte right after it.
  const uint8_t debugByte = in.U8();
  const int version = in.U8();
  in.Seek(kLastInstanceIdField);
  const int32_t lastInstanceId = in.S32();
  in.Seek(kLastTileIdField);
  const int32_t lastTileId = in.S32();
  in.Seek(kGameIdField);
  const int32_t gameId = in.S32();
  in.Seek(kGuidField);
  std::array<uint8_t, 16> guid{};
  for (uint8_t& b : guid) b = in.U8();
  WindowFields window{g_header.windowWidth, g_header.windowHeight, g_header.infoFlags};
  if (version >= kWindowFieldsVersion) window = ReadWindowFields(in);
  // The room order's place depends on the version, so it is read last through
  // Header_RoomOrderOffset.
  in.Seek(Header_RoomOrderOffset(version));
  const uint32_t roomCount = in.U32();
  std::vector<int32_t> roomOrder;
  // The list is sized only after Fits accepts the count at four bytes per entry, so a damaged
  // count does not allocate; when it does not fit, the list stays empty.
  if (in.Fits(roomCount, 4)) {
    roomOrder.resize(roomCount);
    for (int32_t& room : roomOrder) room = in.S32();
  }
  // As in the pre-scan, nothing is stored before this single check.
  if (!in.Ok()) return GameData_ChunkError(chunk, "the header is too short for its fields and room order");

  g_header.debugByte = debugByte;
  g_header.formatVersion = static_cast<uint8_t>(version);
  g_header.gameId = gameId;
  g_header.guid = guid;
  g_header.lastInstanceId = lastInstanceId;
  g_header.lastTileId = lastTileId;
  if (version >= kWindowFieldsVersion) ApplyWindowFields(window);
  g_header.roomOrder = std::move(roomOrder);
  // For a version below 8, infoFlags is whatever the pre-scan or the defaults left. The standard
  // library is initialised only when the flag is set, and scriptObjects is never cleared here.
  if (g_header.infoFlags & kInfoScriptObjects) {
    g_header.scriptObjects = true;
    ObjectRuntimeService().JS_InitStandardLibrary();
  }
  return true;
}
