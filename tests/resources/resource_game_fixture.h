// A whole game for the resource built-ins, run by the runner on SDL's offscreen driver: one texture
// page holding a data-file sprite frame (trimmed inside its frame) and a background, a vector
// sprite (a 10 x 10 red square) and a skeletal sprite (skeleton_files.h), paths, a compiled script,
// a controller object whose Create event runs the
// test's scenario and whose image-loaded event (60) records async_load, and a room. Files go into
// a scratch save area; the program's side is its current folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/constants.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/variable_access.h"
#include "engine/data/ds_table.h"
#include "engine/online/request_list.h"
#include "engine/platform/dialogs.h"
#include "engine/render/graphics_device.h"
#include "engine/render/main_window.h"
#include "engine/render/screen_drawing.h"
#include "engine/render/surfaces.h"
#include "engine/resources/background.h"
#include "engine/resources/path.h"
#include "engine/resources/sprite.h"
#include "engine/world/timeline.h"
#include "tests/builtin_call.h"
#include "tests/platform/save_area_fixture.h"
#include "tests/resources/image_encoders.h"
#include "tests/resources/skeleton_files.h"
#include "tests/resources/vector_blocks.h"
#include "tests/world/code_tables_fixture.h"

namespace resource_game {

// The page: 16 x 16, pixel (x, y) = red x * 16, green y * 16, blue 0x40, alpha 255, except
// the pixels of the background's rectangle, whose alpha is 0x80.
inline uint32_t PagePixel(int x, int y) {
  const uint32_t alpha = x >= 8 ? 0x80u : 0xFFu;
  return alpha << 24 | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | 0x40u;
}

// Pixel words (0xAARRGGBB) as the rows of an RGBA PNG.
inline std::vector<uint8_t> Png(int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  test_images::PngForm form;
  form.width = w;
  form.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = pixel(x, y);
      form.rows.insert(form.rows.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    }
  return test_images::EncodePng(form);
}

// Sprite slots of the data file.
enum : int32_t { kSprData = 0, kSprVector = 1, kSprSkeleton = 2, kSprBoth = 3, kSprCount = 4 };
enum : int32_t { kBgData = 0 };
enum : int32_t { kObjController = 0, kObjChild = 1, kObjParent = 2, kObjSkeleton = 3 };
// The data-file sprite's frame: the page's (0, 0, 8, 8) at (2, 1) of a 12 x 10 frame.
constexpr int kFrameW = 12, kFrameH = 10, kTrimX = 2, kTrimY = 1;
// The background: the page's (8, 0, 6, 5) at (1, 2) of a 10 x 9 image.
constexpr int kBgW = 10, kBgH = 9, kBgTrimX = 1, kBgTrimY = 2, kBgSrcW = 6, kBgSrcH = 5;

using Scenario = std::function<void(CInstance* self)>;
inline Scenario g_scenario;
inline std::function<void(CInstance* self)> g_onImageLoaded;
inline std::vector<std::string> g_imageEvents;  // "id status http_status filename" per event 60
inline std::function<void(CInstance* self)> g_onSkeletonPose;  // oSkeleton's Other 58 event

// A built-in call as compiled code makes it; the arguments are released afterwards.
inline Value Call(CInstance* self, const char* name, std::vector<Value> args) {
  return CallBuiltinWith(self, name, std::move(args));
}
inline Value R(double v) { return Value::MakeReal(v); }
inline Value S(const std::string& text) {
  Value v = Value::MakeUndefined();
  Value_SetString(&v, text.c_str());
  return v;
}
// The real result, or -1000 for a result that is no real (undefined: nothing written).
inline double Number(CInstance* self, const char* name, std::vector<Value> args) {
  Value v = Call(self, name, std::move(args));
  return v.Is(ValueKind::Real) ? v.real : -1000;
}
inline std::string Text(CInstance* self, const char* name, std::vector<Value> args) {
  Value v = Call(self, name, std::move(args));
  std::string t = Value_GetStringText(&v) ? Value_GetStringText(&v) : (v.Is(ValueKind::String) ? "<no text>" : "<none>");
  if (v.NeedsRelease()) Value_Free(&v);
  return t;
}

inline void ControllerCreate(CInstance* self, CInstance*) {
  if (g_scenario) g_scenario(self);
}
inline void ControllerImageLoaded(CInstance* self, CInstance*) {
  Value map = Value::MakeUndefined();
  Variable_GetValue(self, Variable_FindBuiltin("async_load"), kArrayWholeValue, &map);
  const auto field = [&](const char* key) {
    Value v = Call(self, "ds_map_find_value", {map, S(key)});
    std::string t = v.Is(ValueKind::Real) ? std::to_string(int(v.real)) : (Value_GetStringText(&v) ? Value_GetStringText(&v) : "?");
    if (v.NeedsRelease()) Value_Free(&v);
    return t;
  };
  g_imageEvents.push_back(field("id") + " " + field("status") + " " + field("http_status") + " " + field("filename"));
  if (g_onImageLoaded) g_onImageLoaded(self);
}

inline void SkeletonPose(CInstance* self, CInstance*) {
  if (g_onSkeletonPose) g_onSkeletonPose(self);
}

// Scripts: scr_count answers its argument count times 100 plus the sum of its arguments.
inline Value& Script_scr_count(CInstance*, CInstance*, Value& result, int argc, Value** args) {
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += args[i]->real;
  result = Value::MakeReal(argc * 100 + sum);
  return result;
}

inline std::vector<uint8_t> GameImage() {
  datapack::GameDataWriter out;
  datapack::Header h;
  h.gameName = "resgame";
  h.windowWidth = 64;
  h.windowHeight = 48;
  h.lastInstanceId = 100001;
  h.roomOrder = {0, 1};
  datapack::WriteHeader(out, h);
  datapack::ChunkWriter& sprt = out.AddChunk("SPRT");
  datapack::ChunkWriter& bgnd = out.AddChunk("BGND");
  std::vector<datapack::TexturePage> pages(2);
  pages[0].fields = {0, 0, 8, 8, kTrimX, kTrimY, 8, 8, kFrameW, kFrameH};
  pages[1].fields = {8, 0, kBgSrcW, kBgSrcH, kBgTrimX, kBgTrimY, kBgSrcW, kBgSrcH, kBgW, kBgH};
  const std::vector<datapack::Label> entries = datapack::WriteTexturePages(out, pages);
  std::vector<datapack::Sprite> sprites(kSprCount);
  sprites[kSprData].name = "spr_data";
  sprites[kSprData].width = kFrameW;
  sprites[kSprData].height = kFrameH;
  sprites[kSprData].precise = true;
  sprites[kSprData].frames = {entries[0]};
  sprites[kSprData].masks = {std::vector<uint8_t>(size_t(kFrameW * kFrameH), 1)};
  sprites[kSprVector].name = "spr_vector";
  sprites[kSprVector].kind = 1;
  sprites[kSprVector].vectorData = datapack::vector::Write(vector_blocks::RedSquare());
  sprites[kSprSkeleton].name = "spr_skeleton";
  sprites[kSprSkeleton].kind = 2;
  sprites[kSprSkeleton].skeletonJson = skeleton_files::kJson;
  sprites[kSprSkeleton].atlasText = skeleton_files::kAtlas;
  sprites[kSprSkeleton].pageImage = Png(2, 2, skeleton_files::PagePixel);
  sprites[kSprSkeleton].pageWidth = sprites[kSprSkeleton].pageHeight = 2;
  sprites[kSprSkeleton].precise = true;
  sprites[kSprBoth].name = "both";
  sprites[kSprBoth].frames = {entries[0]};
  datapack::WriteSprites(sprt, sprites);
  datapack::Background bg;
  bg.name = "bg_data";
  bg.page = entries[1];
  datapack::WriteBackgrounds(bgnd, {bg});
  datapack::WriteTextures(out, {{0, Png(16, 16, PagePixel)}});
  datapack::Path line;
  line.name = "pth_line";
  line.kind = 0;
  line.closed = false;
  line.points = {{0, 0, 100}, {100, 0, 50}};
  datapack::WritePaths(out, {line});
  datapack::WriteScripts(out, {datapack::Script{true, "scr_count", 0, ""}});
  datapack::Object controller;
  controller.name = "oController";
  controller.events[size_t(kEventCreate)].push_back(datapack::ObjectEvent{0, 1});
  controller.events[size_t(kEventOther)].push_back(datapack::ObjectEvent{60, 2});
  datapack::Object child, parent, skeletal;
  child.name = "oChild";
  parent.name = "oParent";
  child.parent = 2;
  parent.parent = -1;
  skeletal.name = "oSkeleton";
  skeletal.spriteWord = uint32_t(kSprSkeleton);
  skeletal.events[size_t(kEventOther)].push_back(datapack::ObjectEvent{58, 3});
  datapack::WriteObjects(out, {controller, child, parent, skeletal});
  datapack::Room room;
  room.name = "rm_main";
  room.width = 64;
  room.height = 48;
  datapack::RoomInstance placed;
  placed.object = 0;
  placed.id = 100001;
  room.instances = {placed};
  datapack::Room other;
  other.name = "both";
  datapack::WriteRooms(out, {room, other});
  return out.Build();
}

// An HTTP layer for the test: every GET is answered at once with the response the test set up,
// as a finished request in the request list, delivered in the next asynchronous phase.
struct FakeResponse {
  bool refuse = false;
  int32_t status = 200;
  std::vector<uint8_t> body;
};
class FakeHttpOnline final : public OnlineServices {
 public:
  int AsyncLoadMap() override { return AsyncLoad_Map(); }
  void Async_Process(void (*deliver)(int eventNumber)) override { Handle_AsyncRequests(deliver); }
  void AsyncEvent_PostMap(int mapId, int subNumber) override { ::AsyncEvent_PostMap(mapId, subNumber); }
  int32_t AsyncRequest_Add(HTTP_REQ_CONTEXT* record, bool atTail) override { return ::AsyncRequest_Add(record, atTail); }
  void AsyncRequests_Free() override { ::AsyncRequests_Free(); }
  bool HTTP_Get(const char* url, int, HTTP_REQ_CONTEXT::ResultCallback result, HTTP_REQ_CONTEXT::CleanupCallback cleanup,
                void* userData) override {
    urls.push_back(url);
    if (next.refuse) return false;
    auto* record = new HTTP_REQ_CONTEXT(url, int32_t(next.body.size()), result, cleanup, userData);
    if (!next.body.empty()) std::copy(next.body.begin(), next.body.end(), record->data);
    record->dataLength = int32_t(next.body.size());
    record->httpStatus = next.status;
    record->state = kAsyncRequestDone;
    ::AsyncRequest_Add(record, true);
    return true;
  }
  FakeResponse next;
  std::vector<std::string> urls;
};

class ResourceGameTest : public CodeTablesTest {
 protected:
  void SetUp() override {
    CodeTablesTest::SetUp();
    ResetWorld();
    Render_RegisterServices();
    Platform_RegisterServices();
    Data_RegisterServices();
    OnlineServiceSlot().Set(&online_);
    Resources_RegisterServices();
    Console_Settings().outputFile = (dir_ / "output.txt").string();
    GameData().path = area_.Top() + "/prog/game.win";  // the loader's reset forgot it
    Constant_InitBuiltins(false);  // as the runner does before the game data
    ShowErrorDialogs = false;
    g_scenario = nullptr;
    g_onImageLoaded = nullptr;
    g_onSkeletonPose = nullptr;
    g_imageEvents.clear();
    MainLoop().framePacing = false;
  }
  void TearDown() override {
    FreeWorld();
    GR_Surface_Reset();
    GR_ScreenDrawing_Reset();
    GR_Shutdown();
    GR_Window_Destroy();
    MainWindow_Reset();
    Sprite_Free();
    Background_Free();
    Path_Free();
    TimeLine_Free();
    AsyncRequests_Reset();
    DataStructures_Reset();
    OnlineServiceSlot().Set(nullptr);
    PlatformServiceSlot().Set(nullptr);
    DataServiceSlot().Set(nullptr);
    RenderServiceSlot().Set(nullptr);
    ResourceServiceSlot().Set(nullptr);
    Constant_Free();
    if (LastErrorText) LastErrorText->Release();
    LastErrorText = nullptr;
    g_scenario = nullptr;
    g_onImageLoaded = nullptr;
    g_onSkeletonPose = nullptr;
    CodeTablesTest::TearDown();
  }

  static GameCodeDescriptor Descriptor() {
    static std::string names[4];
    static CompiledCodeEntry entries[4];
    names[0] = "rwl_Script_scr_count";
    names[1] = Code_ObjectEventTraceName("oController", kEventCreate, 0);
    names[2] = Code_ObjectEventTraceName("oController", kEventOther, 60);
    entries[0] = CompiledCodeEntry{names[0].c_str(), nullptr, Script_scr_count};
    entries[1] = CompiledCodeEntry{names[1].c_str(), ControllerCreate, nullptr};
    names[3] = Code_ObjectEventTraceName("oSkeleton", kEventOther, 58);
    entries[2] = CompiledCodeEntry{names[2].c_str(), ControllerImageLoaded, nullptr};
    entries[3] = CompiledCodeEntry{names[3].c_str(), SkeletonPose, nullptr};
    GameCodeDescriptor d;
    d.compiledCodeCount = 4;
    d.codeTable = entries;
    return d;
  }

  // Starts the game (the scenario runs in the controller's Create event) and runs a few frames
  // so that requests are delivered.
  void Run(Scenario scenario, int frames = 2) {
    g_scenario = std::move(scenario);
    // Start-up as the runner does it, with the window and the device.
    GameData().descriptor = Descriptor();
    image_ = GameImage();
    GameData().loaded = true;
    ASSERT_TRUE(PreScanChunks(image_.data(), image_.size()));
    ASSERT_TRUE(RenderService().GR_Window_Create(Header().windowWidth, Header().windowHeight));
    ASSERT_TRUE(InitTextures());
    RenderService().GR_StartFrame();
    ASSERT_TRUE(DoTheWork()) << Console() << Output();
    for (int f = 0; f < frames && MainLoop().running; ++f) RunFrame();
  }

  // Runs the draws on a cleared surface of that size (point sampling) and reads every pixel back
  // with surface_getpixel_ext into *pixels, row by row.
  void DrawOnSurface(int width, int height, uint32_t clear, const Scenario& draws, std::vector<uint32_t>* pixels) {
    pixels->clear();
    Run([&](CInstance* self) {
      const double surface = Number(self, "surface_create", {R(width), R(height)});
      ASSERT_GE(surface, 0);
      ASSERT_EQ(Number(self, "surface_set_target", {R(surface)}), 1);
      Call(self, "draw_clear_alpha", {R(clear), R(1)});
      Call(self, "texture_set_interpolation", {R(0)});
      draws(self);
      ASSERT_EQ(Number(self, "surface_reset_target", {}), 1);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          pixels->push_back(uint32_t(Number(self, "surface_getpixel_ext", {R(surface), R(x), R(y)})));
    });
    ASSERT_EQ(pixels->size(), size_t(width * height)) << Output();
  }

  // What the output console (game messages, error reports) printed so far.
  std::string Output() const {
    std::ifstream in(dir_ / "output.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The last non-fatal report's text ("" when none).
  static std::string LastError() { return LastErrorText ? LastErrorText->text : ""; }
  // A file on the program's side (the current folder).
  void WriteProgramFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(area_.Top() + "/prog/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Where a file the game wrote by that name landed in the save area ("" when nowhere).
  std::string SavedFile(const std::string& name) const {
    for (const auto& e : std::filesystem::recursive_directory_iterator(area_.Top()))
      if (e.path().filename() == name) return e.path().string();
    return "";
  }

  ScratchSaveArea area_;
  FakeHttpOnline online_;
};

}  // namespace resource_game
