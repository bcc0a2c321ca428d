#include "tests/game/game_harness.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <png.h>

#include "app/services.h"
#include "engine/core/base64.h"
#include "engine/core/function_table.h"
#include "engine/core/math_builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_access.h"
#include "engine/data/ds_map.h"
#include "engine/data/ds_map_secure.h"
#include "engine/platform/device_id.h"
#include "engine/platform/input.h"
#include "engine/platform/save_area.h"
#include "engine/render/batch.h"
#include "engine/render/device/gl_functions.h"
#include "engine/render/display.h"
#include "engine/render/gui.h"
#include "engine/render/read_back.h"
#include "engine/render/surfaces.h"
#include "engine/render/textures.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/motion_builtins.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/runner.h"
#include "game/game_descriptor.h"
#include "game_vars.h"

namespace {

GameHarness* g_current = nullptr;
std::atomic<uint64_t> g_runSerial{0};
constexpr int32_t kFixedSeed = 12345;
// The game's name in its header, which names its folder in the save area.
constexpr const char* kGameFolder = "holdout";

std::string JsonText(const std::string& text) {
  std::string quoted = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += char(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += char(c);
    }
  }
  return quoted + "\"";
}

// A real as JSON always reads back as a real, never as an integer.
std::string JsonReal(double real) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", real);
  std::string out = text;
  if (out.find_first_of(".en") == std::string::npos) out += ".0";
  return out;
}

void Descriptor(GameCodeDescriptor* descriptor) {
  Game_GetCodeDescriptor(descriptor);
  Game_InstallIndexCheck();
}

// The built-ins that hand pixels of a surface, the screen or a sprite to their caller.
constexpr const char* kPixelReaders[] = {
    "surface_getpixel", "surface_getpixel_ext", "draw_getpixel", "draw_getpixel_ext", "buffer_get_surface",
    "surface_save",     "surface_save_part",    "screen_save",   "screen_save_part",  "sprite_save",
    "sprite_save_strip", "background_save"};
constexpr size_t kPixelReaderCount = std::size(kPixelReaders);
BuiltinHandler g_pixelReaderOriginals[kPixelReaderCount] = {};

// A read of pixels in a test whose frames are not drawn: the test fails, naming the reader.
void UnseenPixelsRead(const char* reader) {
  ADD_FAILURE() << reader << " reads pixels of frames that are not drawn: construct this test's GameHarness with "
                << "GameHarness::Frames::kDrawn";
}

// Stands in for reader N while the frames are unseen: the test fails, and the call goes on.
template <size_t N>
void GuardedPixelReader(Value& result, CInstance* self, CInstance* other, int argc, Value* args) {
  UnseenPixelsRead(kPixelReaders[N]);
  g_pixelReaderOriginals[N](result, self, other, argc, args);
}

template <size_t... N>
constexpr std::array<BuiltinHandler, sizeof...(N)> GuardedReaders(std::index_sequence<N...>) {
  return {&GuardedPixelReader<N>...};
}
constexpr std::array<BuiltinHandler, kPixelReaderCount> kGuardedReaders =
    GuardedReaders(std::make_index_sequence<kPixelReaderCount>());

}  // namespace

// Whose turn it is: the game (running steps) or the script (looking at the world between them).
struct GameHarness::Shared {
  std::mutex mutex;
  std::condition_variable turn;
  bool gameTurn = true;
  bool scriptDone = false;
  std::function<bool()> predicate;  // the running request; empty: hand over after this step
  int stepsLeft = 0;
  bool satisfied = false;
  std::function<void()> task;  // for the game thread, run while it waits between steps
  bool taskDone = false;
};

GameHarness::GameHarness(Frames frames) : frames_(frames), shared_(new Shared) {
  char pattern[] = "/tmp/holdout-game-XXXXXX";
  root_ = mkdtemp(pattern);
  saveArea_ = root_ / "data";
  programSide_ = root_ / "program";
  std::filesystem::create_directories(saveArea_);
  std::filesystem::create_directories(programSide_);
}

GameHarness::~GameHarness() {
  delete shared_;
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void GameHarness::GuardPixelReaders(bool on) {
  if (on == readersGuarded_) return;
  for (size_t i = 0; i < kPixelReaderCount; ++i) {
    int32_t index = -1;
    if (!Function_Find(kPixelReaders[i], &index)) continue;
    if (on) {
      const BuiltinFunction* entry = nullptr;
      int32_t count = 0, flag = 0;
      g_pixelReaderOriginals[i] = nullptr;
      Function_GetInfo(index, &entry, &g_pixelReaderOriginals[i], &count, &flag);
      if (g_pixelReaderOriginals[i]) Function_Replace(kPixelReaders[i], kGuardedReaders[i]);
    } else if (g_pixelReaderOriginals[i]) {
      Function_Replace(kPixelReaders[i], g_pixelReaderOriginals[i]);
    }
  }
  readersGuarded_ = on;
}

void GameHarness::FrameHook() {
  GameHarness& h = *g_current;
  Shared& s = *h.shared_;
  MainLoop().framePacing = false;
  ++h.steps_;
  h.ReleaseAfterStep();
  // Every step, in case the device was made anew: drawing goes on up to the rasterizer.
  if (h.frames_ == Frames::kUnseen) gl::glEnable(GL_RASTERIZER_DISCARD);
  // Nor does an undrawn frame's geometry reach the device: the driver would transform it for nothing.
  GR_Batch_SetSubmit(h.frames_ == Frames::kDrawn);
  std::unique_lock lock(s.mutex);
  if (s.scriptDone) {
    h.GuardPixelReaders(false);
    return;
  }
  if (h.frames_ == Frames::kUnseen) h.GuardPixelReaders(true);
  if (s.predicate) {
    if (s.predicate()) {
      s.satisfied = true;
    } else if (--s.stepsLeft > 0) {
      return;
    }
  }
  s.predicate = nullptr;
  s.gameTurn = false;
  s.turn.notify_all();
  for (;;) {
    s.turn.wait(lock, [&] { return s.gameTurn || s.scriptDone || s.task; });
    if (!s.task) break;
    const std::function<void()> task = std::move(s.task);
    s.task = nullptr;
    lock.unlock();
    task();
    lock.lock();
    s.taskDone = true;
    s.turn.notify_all();
  }
  if (s.scriptDone) {
    h.GuardPixelReaders(false);
    WorldService().Game_End();
  }
}

void GameHarness::DrawFramesFromNow() {
  discardAtNextStep_ = false;
  if (frames_ == Frames::kDrawn) return;
  OnGameThread([this] {
    frames_ = Frames::kDrawn;
    gl::glDisable(GL_RASTERIZER_DISCARD);
    GR_Batch_SetSubmit(true);
    GR_Texture_SetDecodeDeferred(false);
    GuardPixelReaders(false);
  });
}

void GameHarness::DiscardFramesFromNow() {
  if (frames_ == Frames::kUnseen) return;
  OnGameThread([this] {
    frames_ = Frames::kUnseen;
    gl::glEnable(GL_RASTERIZER_DISCARD);
    // Pages decoded while drawn stay so; the others wait again for a drawn frame.
    GR_Texture_SetDecodeDeferred(true);
    GuardPixelReaders(true);
  });
}

bool GameHarness::StepToDrawnFrame(int n) {
  const bool unseen = frames_ == Frames::kUnseen;
  if (n > 1 && !Step(n - 1)) return false;
  DrawFramesFromNow();
  const bool stepped = Step();
  discardAtNextStep_ = unseen;
  return stepped;
}

void GameHarness::OnGameThread(const std::function<void()>& task) {
  // A step-wait's predicate already runs on the game's thread, holding the turn: run it here.
  if (std::this_thread::get_id() == gameThread_) {
    task();
    return;
  }
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  if (ended_) return;
  s.task = task;
  s.taskDone = false;
  s.turn.notify_all();
  s.turn.wait(lock, [&] { return s.taskDone; });
}

bool GameHarness::RunUntil(const std::function<bool()>& predicate, int maxSteps) {
  if (discardAtNextStep_ && maxSteps > 0) {
    discardAtNextStep_ = false;
    DiscardFramesFromNow();
  }
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  if (ended_ || maxSteps <= 0) return false;
  s.predicate = predicate;
  s.stepsLeft = maxSteps;
  s.satisfied = false;
  s.gameTurn = true;
  s.turn.notify_all();
  s.turn.wait(lock, [&] { return !s.gameTurn; });
  return s.satisfied;
}

uint64_t GameHarness::RunSerial() { return g_runSerial.load(); }

int GameHarness::Run(const std::function<void(GameHarness&)>& script, const std::vector<std::string>& arguments) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("XDG_DATA_HOME", saveArea_.c_str(), 1);
  // The save area's place is computed once and kept: an earlier harness of this process leaves its
  // own behind, so every run starts from this harness's folders (and the program's side is its
  // own folder, never the test program's).
  SaveArea_Reset();
  SaveArea_SetDataFileDirectory(programSide_.string() + "/");
  // Nor does a GUI layer size or maximise set by an earlier game of this process carry over.
  GR_GUI_Reset();
  // Nor the input an earlier game of this process was handed: each run starts with the pointer,
  // keys and buttons a new process starts with (the runner's own start of a run keeps the pointer
  // where it was, as a relaunched game finds the real pointer where the last one left it).
  Input_Reset();
  // The software rasterizer draws on the game's own thread (unless told otherwise): a test process
  // runs beside others, and a rasterizer thread only adds hand-offs (two thread switches a flush,
  // even of discarded frames); the pixels drawn are the same.
  setenv("LP_NUM_THREADS", "0", 0);
  Math_SetRandomizeSeedForTests(kFixedSeed);
  ++g_runSerial;
  g_current = this;
  gameThread_ = std::this_thread::get_id();
  MainLoop_SetFrameHook(&GameHarness::FrameHook);

  Shared& s = *shared_;
  std::thread scriptThread([&] {
    {
      std::unique_lock lock(s.mutex);
      s.turn.wait(lock, [&] { return !s.gameTurn; });
    }
    if (!ended_) script(*this);
    std::lock_guard lock(s.mutex);
    s.scriptDone = true;
    s.gameTurn = true;
    s.turn.notify_all();
  });

  // The runner's log and the game's own console lines (show_debug_message) go to one file, in order.
  const std::string console = (root_ / "console.txt").string();
  std::vector<std::string> args = {"holdout", "-noerrors", "-debugoutput", console, "-output", console};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  App_RegisterServices();
  // The texture pages are made when first drawn, as the runner's CreateTexturesOnDemand option
  // makes them: a test pays only for the pages it draws, not for decoding every page of the image.
  GR_Texture_SetCreateOnDemand(true);
  // Frames whose pixels are discarded need no page decoded (the first one, drawn before the frame
  // hook turns the discarding on, included).
  // Nor does their geometry go to the device; both settings outlive the run, so an earlier harness
  // of this process does not decide them.
  GR_Texture_SetDecodeDeferred(frames_ == Frames::kUnseen);
  GR_Batch_SetSubmit(frames_ == Frames::kDrawn);
  const int code = RunnerMain(int(argv.size()), argv.data(), Descriptor);
  GR_Texture_SetDecodeDeferred(false);
  GR_Batch_SetSubmit(true);

  {
    std::lock_guard lock(s.mutex);
    ended_ = true;
    s.gameTurn = false;
    s.turn.notify_all();
  }
  scriptThread.join();
  MainLoop_SetFrameHook(nullptr);
  Math_SetRandomizeSeedForTests(std::nullopt);
  g_current = nullptr;
  return code;
}

void GameHarness::SeedSecureIni(const std::string& file, const std::map<std::string, IniValue>& entries,
                                const std::string& otherMachine) {
  std::string json = "{ ";
  for (const auto& [key, value] : entries) {
    if (json.size() > 2) json += ", ";
    json += JsonText(key) + ": ";
    json += std::holds_alternative<double>(value) ? JsonReal(std::get<double>(value)) : JsonText(std::get<std::string>(value));
  }
  json += " }";
  // The text goes with its terminating zero byte, as the store writes it.
  const int32_t count = int32_t(json.size() + 1);
  std::vector<char> encoded(4 * ((size_t(count) + 2) / 3) + 1);
  Base64_Encode(json.c_str(), count, encoded.data());
  const std::filesystem::path folder = saveArea_ / kGameFolder;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / file, std::ios::binary) << SecureMap_MakeHeader(otherMachine.empty() ? GetDeviceId() : otherMachine) << encoded.data();
}

void GameHarness::KeyDown(int vk) { IO_OnKeyDown(vk, false); }
void GameHarness::KeyUp(int vk) { IO_OnKeyUp(vk); }
void GameHarness::Key(int vk) {
  IO_OnKeyDown(vk, false);
  keysToRelease_.push_back(vk);
}
void GameHarness::Click(int x, int y, int button) {
  MouseMove(x, y);
  ButtonDown(button);
  buttonsToRelease_.push_back({button, x, y});
}

void GameHarness::ButtonDown(int button) { IO_OnMouseButtonDown(button, pointerX_, pointerY_); }
void GameHarness::ButtonUp(int button) { IO_OnMouseButtonUp(button, pointerX_, pointerY_); }

void GameHarness::MouseMove(int x, int y) {
  pointerX_ = x;
  pointerY_ = y;
  IO_OnMouseMove(x, y);
}

std::pair<int, int> GameHarness::MoveMouse(int x, int y) {
  int windowX = x, windowY = y;
  std::pair<int, int> reached{x, y};
  OnGameThread([&] {
    // The window-to-room map is monotone on each axis: walk from a window point below the target
    // to the first that reaches it, keeping the nearest seen.
    auto toRoom = [](int wx, int wy) {
      std::pair<int, int> r;
      GR_Window_ViewsMouse(wx, wy, &r.first, &r.second);
      return r;
    };
    int bestX = 0, bestY = 0;
    // A view may start left of or above the room (room points below 0 are then on screen), so
    // the walk is bounded by the widest window, not by the point.
    constexpr int kWidestWindow = 8192;
    for (int w = 0; w <= kWidestWindow; ++w) {
      const int rx = toRoom(w, 0).first;
      if (std::abs(rx - x) < std::abs(toRoom(bestX, 0).first - x)) bestX = w;
      if (rx >= x) break;
    }
    for (int w = 0; w <= kWidestWindow; ++w) {
      const int ry = toRoom(0, w).second;
      if (std::abs(ry - y) < std::abs(toRoom(0, bestY).second - y)) bestY = w;
      if (ry >= y) break;
    }
    windowX = bestX;
    windowY = bestY;
    reached = {toRoom(bestX, 0).first, toRoom(0, bestY).second};
  });
  MouseMove(windowX, windowY);
  return reached;
}

void GameHarness::ReleaseAfterStep() {
  for (int vk : keysToRelease_) IO_OnKeyUp(vk);
  for (const auto& [button, x, y] : buttonsToRelease_) IO_OnMouseButtonUp(button, x, y);
  keysToRelease_.clear();
  buttonsToRelease_.clear();
}

GameValue GameHarness::Var(CInstance* instance, int slot) const {
  GameValue out;
  if (slot >= 0 && slot < var::kCount) Variable_GetValue(instance, GameVariableReferences[slot]->id, kArrayWholeValue, &*out);
  return out;
}

GameValue GameHarness::Global(int slot) const {
  GameValue out;
  if (slot >= 0 && slot < var::kCount) Variable_GetGlobal(GameVariableReferences[slot]->id, kArrayWholeValue, &*out);
  return out;
}

int32_t GameHarness::Room() const { return Room_GetCurrent() ? MainLoop().currentRoomIndex : -1; }

std::vector<CInstance*> GameHarness::Instances(int32_t object) const {
  std::vector<CInstance*> found;
  CObject* o = Object_Lookup(object);
  if (!o) return found;
  for (auto* n = o->instancesRecursive.Head(); n; n = n->next) found.push_back(n->item);
  return found;
}

std::string GameHarness::Console() const {
  std::ifstream in(root_ / "console.txt");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

GameValue GameHarness::Call(int script, std::vector<GameValue> arguments, CInstance* self) {
  GameValue result;
  OnGameThread([&] { result = CallScript(self, self, script, arguments); });
  return result;
}

CInstance* GameHarness::Create(int object, double x, double y) {
  CInstance* made = nullptr;
  OnGameThread([&] { made = Instance_Lookup(Instance_Create(float(x), float(y), object)); });
  return made;
}

void GameHarness::SetVar(CInstance* instance, int slot, const GameValue& value) {
  OnGameThread([&] { Slot(instance, slot) = value; });
}

void GameHarness::SetGlobal(int slot, const GameValue& value) {
  OnGameThread([&] { ::Global(slot) = value; });
}

bool GameHarness::GotoRoom(int room, int maxSteps) {
  OnGameThread([&] {
    int32_t go = -1;
    if (!Function_Find("room_goto", &go)) return;
    GameValue index(room), ignored;
    Value* arguments[] = {&*index};
    Function_CallByIndex(nullptr, nullptr, *ignored, 1, go, arguments);
  });
  return RunUntil([&] { return Room() == room; }, maxSteps);
}

std::optional<std::map<std::string, GameValue>> GameHarness::ReadSecureIni(const std::string& file) {
  std::optional<std::map<std::string, GameValue>> entries;
  OnGameThread([&] {
    int32_t load = -1;
    if (!Function_Find("ds_map_secure_load", &load)) return;
    GameValue name(file.c_str()), id;
    Value* arguments[] = {&*name};
    Function_CallByIndex(nullptr, nullptr, *id, 1, load, arguments);
    const int32_t map = int32_t(Value_ToReal(&*id));
    CDS_Map* m = GetDsMap(map);
    if (!m) return;
    entries.emplace();
    for (MapPair* p = m->FindFirst(); p; p = m->FindNext(&p->key)) {
      const char* key = Value_GetStringText(&p->key);
      (*entries)[key ? key : ""] = GameValue::CopyOf(p->value);
    }
    DsMapDestroy(map);
  });
  return entries;
}

namespace {

// A block of the frame just drawn, in room coordinates: the application surface the room is
// drawn into when it is in use (the window may be smaller than the room on a small screen), else
// the back buffer. Rows top first as 0xAARRGGBB words, cut to the frame; empty when nothing was
// read.
std::vector<uint32_t> ReadFrame(int x, int y, int width, int height, int* readWidth, int* readHeight) {
  const AppSurfaceState& app = AppSurface();
  uint32_t* block = nullptr;
  if (app.inUse && GR_Surface_Exists(app.id)) {
    *readWidth = std::min(width, GR_Surface_GetWidth(app.id) - x);
    *readHeight = std::min(height, GR_Surface_GetHeight(app.id) - y);
    if (*readWidth <= 0 || *readHeight <= 0) return {};
    block = GR_Texture_ReadPixels(GR_Texture_GetObject(GR_Surface_GetTexture(app.id)), x, y, *readWidth, *readHeight);
  } else {
    *readWidth = width;
    *readHeight = height;
    block = GR_ReadScreenPixels(x + width, y + height, x, y, readWidth, readHeight);
  }
  if (!block) return {};
  std::vector<uint32_t> pixels(block, block + size_t(*readWidth) * size_t(*readHeight));
  MemoryManager::Free(block);
  return pixels;
}

}  // namespace

uint32_t GameHarness::Pixel(int x, int y) {
  uint32_t pixel = 0;
  if (frames_ == Frames::kUnseen) {
    UnseenPixelsRead("Pixel");
    return pixel;
  }
  OnGameThread([&] {
    // With views the frame shows view 0's part of the room at its port.
    int fx = x, fy = y;
    if (CRoom* room = Room_GetCurrent(); room && room->viewsEnabled && room->views[0].visible) {
      const RoomView& v = room->views[0];
      if (v.wview <= 0 || v.hview <= 0) return;
      fx = int(std::floor(v.xport + (x - v.xview) * v.wport / v.wview));
      fy = int(std::floor(v.yport + (y - v.yview) * v.hport / v.hview));
    }
    if (fx < 0 || fy < 0) return;
    int w = 0, h = 0;
    const std::vector<uint32_t> frame = ReadFrame(fx, fy, 1, 1, &w, &h);
    if (w == 1 && h == 1 && !frame.empty()) pixel = frame[0];
  });
  return pixel;
}

uint32_t GameHarness::WindowPixel(int x, int y) {
  int w = 0, h = 0;
  const std::vector<uint32_t> block = WindowBlock(x, y, 1, 1, &w, &h);
  return block.size() == 1 ? block[0] : 0;
}

std::vector<uint32_t> GameHarness::WindowBlock(int x, int y, int width, int height, int* readWidth,
                                               int* readHeight) {
  std::vector<uint32_t> pixels;
  *readWidth = *readHeight = 0;
  if (frames_ == Frames::kUnseen) {
    UnseenPixelsRead("WindowBlock");
    return pixels;
  }
  if (x < 0 || y < 0 || width <= 0 || height <= 0) return pixels;
  OnGameThread([&] {
    // Between two steps the scene is still open and the back buffer is the current target.
    int w = width, h = height;
    uint32_t* block = GR_ReadScreenPixels(x + width, y + height, x, y, &w, &h);
    if (!block) return;
    pixels.assign(block, block + size_t(w) * size_t(h));
    *readWidth = w;
    *readHeight = h;
    MemoryManager::Free(block);
  });
  return pixels;
}

bool GameHarness::SaveFrame(const std::filesystem::path& png) {
  if (frames_ == Frames::kUnseen) {
    UnseenPixelsRead("SaveFrame");
    return false;
  }
  int width = 0, height = 0;
  std::vector<uint32_t> frame;
  OnGameThread([&] { frame = ReadFrame(0, 0, 1 << 14, 1 << 14, &width, &height); });
  if (frame.empty()) return false;
  std::vector<uint8_t> rgba(frame.size() * 4);
  for (size_t i = 0; i < frame.size(); ++i) {
    rgba[i * 4 + 0] = uint8_t(frame[i] >> 16);
    rgba[i * 4 + 1] = uint8_t(frame[i] >> 8);
    rgba[i * 4 + 2] = uint8_t(frame[i]);
    rgba[i * 4 + 3] = uint8_t(frame[i] >> 24);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(width);
  image.height = uint32_t(height);
  image.format = PNG_FORMAT_RGBA;
  const bool written = png_image_write_to_file(&image, png.c_str(), 0, rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return written;
}
