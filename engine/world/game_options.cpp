// The option chunk: two layouts told apart by the sign of the first word.
#include "engine/world/game_options.h"

#include <cstring>

#include "engine/core/data_image.h"
#include "engine/core/ini_document.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/render_services.h"
#include "engine/world/command_line.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"

namespace {

GameOptions ProcessStartOptions();
GameOptions g_options = ProcessStartOptions();

constexpr uint32_t kNewLayoutVersion = 2;
constexpr int kOption23Version = 5;
constexpr int kOption24 = 24, kOption25 = 25, kOption23 = 23;

// Options that Options_SetDefaults switches on; every other reset option goes off.
constexpr int kDefaultOn[] = {kOptionShowCursor, kOptionAltEnterFullScreen, 10, 11, 12, 13, 14, 16, 18};
// Options that keep their value from one walk to the next.
constexpr int kNotReset[] = {kOptionNewAudioEngine, kOption23, kOption24, kOption25};

// Newer layout field offsets
constexpr size_t kNewFlags = 0x08, kNewScale = 0x10, kNewConstantCount = 0x3C, kNewText = 0x34;
// Older layout: one word per option at these offsets
struct OldFlagField {
  size_t offset;
  int option;
};
constexpr OldFlagField kOldFlagFields[] = {
    {0x00, kOptionFullScreen}, {0x04, 1}, {0x08, kOptionNewAudioEngine}, {0x0C, 3}, {0x10, kOptionShowCursor},
    {0x18, 5}, {0x1C, 6}, {0x24, kOptionSetDisplayMode}, {0x34, 8}, {0x3C, kOptionAltEnterFullScreen},
    {0x40, 10}, {0x44, 11}, {0x48, 12}, {0x4C, 13}, {0x50, 14}, {0x58, kOptionPauseWhileInactive}, {0x5C, 16},
    {0x6C, 17}, {0x74, 18}, {0x7C, 20}, {0x80, kOptionFatalErrors}, {0x84, kOptionUnsetVariableErrors}};
constexpr size_t kOldOption23 = 0x88, kOldConstantCount = 0x8C;

bool Reset(int option) {
  for (int kept : kNotReset)
    if (kept == option) return false;
  return true;
}

// The constant list after the fields: a count, then {name offset, value offset} pairs.
bool ReadConstants(ImageCursor& in, std::vector<OptionConstant>* out) {
  const uint32_t count = in.U32();
  if (!in.Fits(count, 8)) return false;
  out->resize(count);
  for (OptionConstant& constant : *out) {
    const char* name = in.Text();
    const char* value = in.Text();
    constant.name = name ? name : "";
    constant.value = value ? value : "";
  }
  return in.Ok();
}

void SetDefaults(GameOptions& o) {
  for (int option = 0; option < kOptionCount; ++option)
    if (Reset(option)) o.flags[size_t(option)] = false;
  for (int option : kDefaultOn) o.flags[size_t(option)] = true;
  o.scale = 100;
  o.windowColour = 0xFFFFFF;
  o.colourDepthChoice = o.resolutionChoice = o.frequencyChoice = 0;
  o.number24 = o.number28 = 0;
  o.zeroOrOne = 255;
  o.constants.clear();
}

// Before any game data is read (the start-up's texture step runs before the walk) the options
// are the defaults.
GameOptions ProcessStartOptions() {
  GameOptions o;
  SetDefaults(o);
  return o;
}

}  // namespace

GameOptions& Options() { return g_options; }
void Options_Reset() { g_options = ProcessStartOptions(); }

void Options_SetDefaults() {
  SetDefaults(g_options);
  ShowErrorDialogs = true;  // whatever "-noerrors" said before the load
}

bool Option_Load(const ChunkView& chunk, bool* damaged) {
  if (damaged) *damaged = false;
  ImageCursor in = chunk.Cursor();
  const int32_t marker = in.S32();
  GameOptions o = g_options;  // nothing changes unless the whole chunk reads
  const bool option23Read = Header().formatVersion >= kOption23Version;

  if (marker < 0) {
    const uint32_t version = in.U32();
    if (in.Ok() && version != kNewLayoutVersion) return false;
    in.Seek(kNewFlags);
    const uint32_t flags = in.U32();
    in.U32();  // the high word of the 64-bit flags is not read
    for (int option = 0; option < kOptionCount; ++option) {
      if (option == 19 || (option == kOption23 && !option23Read)) continue;
      o.flags[size_t(option)] = (flags >> option) & 1;
    }
    in.Seek(kNewScale);
    o.scale = in.S32();
    o.windowColour = in.U32();
    o.colourDepthChoice = in.S32();
    o.resolutionChoice = in.S32();
    o.frequencyChoice = in.S32();
    o.number24 = in.S32();
    o.number28 = in.S32();
    in.Seek(kNewText);
    o.textOffset = in.U32();
    o.zeroOrOne = in.U32() != 0 ? 1 : 0;
    in.Seek(kNewConstantCount);
  } else {
    for (const OldFlagField& field : kOldFlagFields) {
      in.Seek(field.offset);
      o.flags[size_t(field.option)] = in.U32() != 0;
    }
    if (o.Flag(kOptionPauseWhileInactive)) o.flags[kOption24] = o.flags[kOption25] = false;
    if (option23Read) {
      in.Seek(kOldOption23);
      o.flags[kOption23] = in.U32() != 0;
    }
    in.Seek(0x14);
    o.scale = in.S32();
    in.Seek(0x20);
    o.windowColour = in.U32();
    in.Seek(0x28);
    o.colourDepthChoice = in.S32();
    o.resolutionChoice = in.S32();
    o.frequencyChoice = in.S32();
    in.Seek(0x38);
    o.number24 = in.S32();
    in.Seek(0x54);
    o.number28 = in.S32();
    in.Seek(0x68);
    o.textOffset = in.U32();
    in.Seek(0x70);
    o.zeroOrOne = in.U32() != 0 ? 1 : 0;
    in.Seek(kOldConstantCount);
  }
  if (!ReadConstants(in, &o.constants)) {
    if (damaged) *damaged = true;
    return GameData_ChunkError(chunk, "too short for its layout and constants, or a text outside the data");
  }
  if (Settings().windowedOnly) o.flags[kOptionFullScreen] = false;
  for (const OptionConstant& constant : o.constants) {
    if (constant.name == "VersionMajor") o.versionMajor = Ini_DecimalToInt(constant.value.c_str());
    if (constant.name == "VersionMinor") o.versionMinor = Ini_DecimalToInt(constant.value.c_str());
  }
  g_options = std::move(o);
  RenderService().GR_Window_SetColour(g_options.windowColour);
  return true;
}

bool Option_LoadChunk(const ChunkView& chunk) {
  bool damaged = false;
  Option_Load(chunk, &damaged);
  return !damaged;
}
