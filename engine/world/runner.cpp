// The runner's process lifecycle: entry, unflattening, module initialisation, the logged
// start-up, the outer loop of runs, shutdown and relaunch.
#include "engine/core/profiler.h"
#include "engine/world/runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <thread>

#include "engine/core/code.h"
#include "engine/core/console.h"
#include "engine/core/constants.h"
#include "engine/core/crc32.h"
#include "engine/core/file_read.h"
#include "engine/core/function_table.h"
#include "engine/core/math_builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/audio_services.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/debugger_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/seams/particle_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_access.h"
#include "engine/core/variable_names.h"
#include "engine/core/vm_core.h"
#include "engine/objects/library/js_natives.h"
#include "engine/world/action_builtins.h"
#include "engine/world/command_line.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/event_names.h"
#include "engine/world/game_data.h"
#include "engine/world/game_options.h"
#include "engine/world/game_save.h"
#include "engine/world/game_state.h"
#include "engine/world/global_variables.h"
#include "engine/world/header_chunk.h"
#include "engine/world/instance.h"
#include "engine/world/instance_variables.h"
#include "engine/world/main_loop.h"
#include "engine/world/misc_builtins.h"
#include "engine/world/motion_builtins.h"
#include "engine/world/motion_planning.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/script.h"
#include "engine/world/step.h"
#include "engine/world/timeline.h"

namespace fs = std::filesystem;

namespace {

// Module state ---------------------------------------------------------------
struct PendingRelaunch {
  // True from Runner_SetPendingRelaunch until Relaunch has used the request. The three strings
  // have no meaning while it is false.
  bool pending = false;
  std::string target;
  // Empty for a plain switch to another game. Otherwise it is the game to go back to, and Relaunch
  // marks the next run as chained.
  std::string exitTarget;
  std::string saveFolder;
};

// State that must outlive a single run. ResetGlobals leaves it alone, so a value that has to start
// afresh in each run must be reset by its own user.
struct RunnerState {
  std::vector<std::string> commandLine;
  // The condition of the outer loop in RunProcess: cleared at the top of each pass, and set again
  // only by Relaunch.
  bool relaunch = false;
  // Set when a relaunch names an exit target and cleared on the way back to that target. A
  // relaunch without an exit target leaves it as it was.
  bool chainedRun = false;
  bool restarted = false;  // this process has relaunched the runner at least once
  bool releaseMode = false;
  PendingRelaunch pendingRelaunch;
  std::vector<uint8_t> splashBytes;
  // Set before the file is read, not after, so a missing splash.png is not looked for again on
  // each splash frame.
  bool splashBytesRead = false;
  int splashFramesDrawn = 0;
};
RunnerState g_runner;

// Registrars in the order RegisterBuiltins walks their categories.
constexpr const char* kBuiltinCategories[] = {
    "HighScore", "Game", "Math", "Graphic", "Action", "File", "Resource", "Interaction", "3D", "Particle",
    "Misc", "DS", "Sound", "Physics", "Gamepad", "Buffers", "Networking", "Shaders", "Kibo"};

constexpr int kSplashFrames = 5;

// Runs as a signal handler, so it keeps to write and _exit, which are async-signal-safe. printf or
// exit could block on a lock that the crashed thread still holds. The length leaves out the text's
// closing zero byte.
[[noreturn]] void HeadlessCrash(int) {
  static const char text[] = "Exception detected during the unit tests!\n";
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, text, sizeof text - 1);
  _exit(1);
}

// Headless runs must never hang on a crash dialog: a crash prints and ends the process.
void InstallHeadlessHandlers() {
  // SIGABRT is in the list so that abort(), and with it std::terminate, ends the same way as a bad
  // memory access.
  for (int sig : {SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGABRT}) std::signal(sig, HeadlessCrash);
}

// "/opt/game/runner" gives "/opt/game". A path without a slash, which includes the empty one left
// by a failed readlink, gives ".", the working folder. A program directly under the root gives an
// empty string, which still makes a correct path once "/data.win" is added.
std::string ProgramFolder() {
  const std::string& exe = GetExecutablePath();
  const size_t slash = exe.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

// The frame loop's view of the world model.
class RunnerWorldServices : public WorldServices {
 public:
  // The leading :: is needed in these forwards: without it the name would find the method itself,
  // and the call would recurse without end.
  void Game_End() override { ::Game_End(); }
  void SetRoomRequest(int request) override { MainLoop().roomRequest = request; }
  int RoomRequest() override { return MainLoop().roomRequest; }
  bool ChainedRun() override { return g_runner.chainedRun; }
  bool Headless() override { return Settings().headless; }
  SteamStartInfo Steam_StartInfo() override {
    // A chained run counts as a Steam start even when the setting is off. InitSubsystems uses the
    // same test for the built-in constants, so the two must change together.
    return SteamStartInfo{Header().steamAppId, Settings().steam || g_runner.chainedRun, ProgramFolder()};
  }
  void ProcessMessages() override { ::ProcessMessages(); }
  void PostQuitToMainWindow() override { ::PostQuitToMainWindow(); }
  void FreeBeforeExit() override { ::FreeBeforeExit(); }

  const char* Object_GetName(int index) override { return ::Object_GetName(index); }
  const char* TimeLine_GetName(int index) override { return ::TimeLine_GetName(index); }
  int TimeLine_Find(const char* name) override { return ::TimeLine_Find(name); }
  int Script_Find(const char* name) override { return ::Script_Find(name); }
  int Room_Find(const char* name) override { return ::Room_Find(name); }
  int Object_Find(const char* name) override { return ::Object_Find(name); }
  bool Script_Exists(int index) override { return ::Script_Exists(index); }
  CCode* Script_Code(int index) override {
    const CScript* script = Script_Data(index);
    return script ? script->GetCode() : nullptr;
  }
  const char* Script_GetName(int index) override { return ::Script_GetName(index); }
  int Object_Count() override { return ::Object_Count(); }
  // The NameAt methods return null for an index that does not exist, so a caller that walks from
  // zero to the count can pass over gaps. Object_GetName and its like make no such check here.
  const char* Object_NameAt(int index) override { return ::Object_Exists(index) ? ::Object_GetName(index) : nullptr; }
  int TimeLine_Count() override { return ::TimeLine_Count(); }
  const char* TimeLine_NameAt(int index) override {
    return ::TimeLine_Exists(index) ? ::TimeLine_GetName(index) : nullptr;
  }
  int Script_Count() override { return ::Script_Count(); }
  const char* Script_NameAt(int index) override { return ::Script_Exists(index) ? ::Script_GetName(index) : nullptr; }
  int Room_Count() override { return ::Room_Count(); }
  const char* Room_NameAt(int index) override { return ::Room_Exists(index) ? ::Room_GetName(index) : nullptr; }
  bool Script_Perform(int index, CInstance* self, CInstance* other, int argc, Value* result, Value* args) override {
    return ::Script_Perform(index, self, other, argc, result, args);
  }
  // An instance is itself a QXObjectBase, so this is only a conversion to the base class, and a
  // null instance stays null.
  QXObjectBase* Instance_Variables(CInstance* instance) override { return instance; }
  // Gives the instances of both lists, since the room holds its deactivated instances too. Entries
  // are added to what the caller's vector already has, and with no current room nothing is added.
  void Room_CollectionRoots(std::vector<QXObjectBase*>* out) override {
    const CRoom* room = Room_GetCurrent();
    if (!room) return;
    for (const RoomInstanceList* list : {&room->active, &room->deactivated})
      for (CInstance* each = list->first; each; each = each->next_instance) out->push_back(each);
  }
  const CompiledCodeEntry* Script_CompiledEntry(int index) override {
    const CScript* script = Script_Data(index);
    return script ? script->compiledEntry : nullptr;
  }
  int CurrentEventType() override { return Event_Current().type; }
  int CurrentEventNumber() override { return Event_Current().number; }
  int CurrentEventObject() override { return Event_Current().object; }
  bool CurrentShaderIsFragment() override { return Event_ShaderContext().fragment; }
  const char* CurrentShaderName() override { return Event_ShaderContext().name; }
  const char* Event_Describe(int type, int sub) override { return ::Event_Describe(type, sub); }
  void Async_PerformNow(int subNumber) override { Perform_AsyncEventNow(subNumber); }
  bool UnsetVariablesAreErrors() override { return Options().Flag(kOptionUnsetVariableErrors); }
  int Instances_Select(int target, InstanceSelect mode, std::vector<SelectedInstance>* out) override {
    return Instance_Select(target, mode, out);
  }
  // On false the caller's SelectedInstance is left untouched, so it must not be read then.
  bool Instances_SelectFirst(int target, SelectedInstance* first) override {
    CInstance* instance = Instance_SelectFirst(target);
    if (!instance) return false;
    *first = SelectedInstance{instance, instance, instance->object_index};
    return true;
  }
  int Instances_VisitForWrite(int target, InstanceVisitor visit, void* context) override {
    return Instance_VisitForWrite(target, visit, context);
  }
};

// The compiled game and the CODE chunk, for the code objects that the chunk readers make.
void HandCodeToTheRegistry() {
  // DoTheWork calls this before LoadGameData, because the chunk readers there make the code
  // objects that need the source set here. It relies on RunnerLoadGame and the chunk pre-scan
  // having filled GameData.
  const GameDataState& data = GameData();
  Code_SetCompiledGame(&data.descriptor);
  // Bytecode code objects run in the interpreter, which the error report asks about its code.
  VM_Install();
  // Without a CODE chunk there is no bytecode source or string table to hand over, and the
  // compiled descriptor set above is all there is.
  if (!data.hasCode) return;
  CodeChunkSource source;
  source.image = data.image;
  source.count = data.codeCount;
  source.table = data.codeEntries;
  source.newForm = Header().newCodeForms;
  const DebugInfoState& debug = data.debug;
  if (!debug.bytes.empty()) {
    // DataImage takes a pointer to writable bytes, hence the cast. The bytes still belong to the
    // debug state, which must not be resized while this view is in use.
    source.debug = DataImage(const_cast<uint8_t*>(debug.bytes.data()), debug.bytes.size());
    source.sourceTable = debug.scptTable;
    source.lineTableTable = debug.dbgiTable;
  }
  Code_SetChunkSource(source);
  VMGameStrings strings;
  strings.image = data.image.Data();
  strings.imageSize = data.image.Size();
  strings.table = data.stringEntries;
  strings.count = data.stringCount;
  VM_SetGameStrings(strings);
}

// A game whose code does not fit its data does not start: the reasons go into a fatal report
// (and to standard error when the console is silenced).
bool RefuseToStart(const std::string& why) {
  // The result is false in every case, so a caller can report and leave in one statement: return
  // RefuseToStart(why).
  const std::string text = "Error on load\n" + why;
  if (Console_Settings().silenceStdout) std::fputs(text.c_str(), stderr);
  ShowError(text.c_str(), true);
  return false;
}

// Frees what one run allocated for itself, so that the next run starts clean.
void ResetGlobals() {
  // Cleared so that the next pass takes its game from data.win beside the program or from its own
  // command line, not from the run that has just ended.
  Settings().gameFile.clear();
  // RunProcess posts a quit at the end of every run. If the flag stayed set, the next run's first
  // ProcessMessages would take it for a request to stop.
  MainLoop().quitPosted = false;
  GameState_Init();
  GameSave_Reset();
  Header().gameId = 0;
}

}  // namespace

// Called once per process, before the first run, since other modules reach the world through this
// slot. The services object is a function-local static, so the stored pointer stays valid for the
// life of the process.
void World_RegisterServices() {
  static RunnerWorldServices services;
  WorldServiceSlot().Set(&services);
  Object_Register();
  Script_Register();
  Room_Register();
  TimeLine_Register();
  // The names are keys: RegisterBuiltins walks kBuiltinCategories and calls the registrars filed
  // under each one. A registrar filed under a name that is not in that list would not be reached
  // by that walk.
  Runner_AddBuiltinRegistrar("Game", RegisterMotionFunctions);
  Runner_AddBuiltinRegistrar("Action", RegisterActionFunctions);
  Runner_AddBuiltinRegistrar("Math", RegisterMathFunctions);
  Runner_AddBuiltinRegistrar("Misc", RegisterMiscFunctions);
  // The lambda reads Options() when the prepare step runs, not now: at this point no game has been
  // loaded and there are no declared constants to copy.
  GameData_SetPrepareStep(PrepareStep::Constants, [] {
    std::vector<std::pair<std::string, std::string>> declared;
    for (const OptionConstant& c : Options().constants) declared.emplace_back(c.name, c.value);
    return Code_Constant_Prepare(declared);
  });
}

// The reference stays valid, but Relaunch replaces the contents, so a caller that needs the tokens
// across runs must copy them.
const std::vector<std::string>& Runner_CommandLine() { return g_runner.commandLine; }
bool Runner_ChainedRun() { return g_runner.chainedRun; }
bool Runner_RelaunchPending() { return g_runner.pendingRelaunch.pending; }
bool Runner_Restarted() { return g_runner.restarted; }

// Only records the request. The current run goes on to its normal end, where Relaunch acts on it;
// a second call before then replaces the first.
void Runner_SetPendingRelaunch(const std::string& target, const std::string& exitTarget, const std::string& saveFolder) {
  g_runner.pendingRelaunch = PendingRelaunch{true, target, exitTarget, saveFolder};
}

// Looked up once and kept for the process. readlink adds no closing zero, so the string is built
// from the returned length. A failure leaves an empty path, which ProgramFolder turns into ".".
const std::string& GetExecutablePath() {
  static const std::string path = [] {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }();
  return path;
}

bool UnflattenFile(const char* name) {
  const std::string original = name;
  if (original.find('@') == std::string::npos) return false;
  std::string target = original;
  for (char& c : target)
    if (c == '@') c = '/';

  // The working folder is the limit: a name that spells an absolute path or climbs out of the
  // folder stays where it is.
  const fs::path path(target);
  if (target.front() == '/') return false;
  for (const fs::path& part : path)
    if (part == "..") return false;

  std::error_code ec;
  // The error code needs no test of its own: if the folder could not be made, the rename below
  // fails and the function returns false with the file still in place.
  fs::create_directories(path.parent_path(), ec);
  return std::rename(original.c_str(), target.c_str()) == 0;
}

// Works in two passes. Renaming files and adding folders while the directory is being read would
// leave it open which entries the iterator still visits, so the names are collected first.
void UnflattenWorkingFiles() {
  std::error_code ec;
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(".", ec)) {
    const std::string name = entry.path().filename().string();
    struct stat st;
    // lstat does not follow links, so a symbolic link is skipped together with folders and
    // devices.
    if (lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const bool readOnly = (st.st_mode & S_IWUSR) == 0;
    const bool hidden = name[0] == '.';
    if (readOnly || hidden) continue;
    names.push_back(name);
  }
  for (const std::string& name : names) UnflattenFile(name.c_str());
}

// Runs at the start of every pass of the outer loop, after the command line is parsed, because
// Shutdown has taken down the modules of the run before. Steps that read Settings, such as the
// built-in constants, depend on that order.
bool InitSubsystems() {
  RenderService().GR_Texture_SetEmbeddedTable();
  Timing_Init();
  CRC_InitTable();
  PlatformService().IO_Clear();
  PlatformService().TempFolder_Init();
  RenderService().GR_Draw_ResetCirclePrecision();
  Constant_InitBuiltins(Settings().steam || g_runner.chainedRun);
  RenderService().GR_Window_InitViewRects();
  ParticleService().Particle_Init();
  GameState_Init();
  AudioService().Sound_Init();
  Variable_InitBuiltins();
  ResourceService().Path_Init();
  PlatformService().HighScore_Init();
  ProcessMessages();
  return true;
}

void RegisterBuiltins() {
  for (const char* category : kBuiltinCategories) {
    RunnerConsole.Output("%s..", category);
    Runner_CallBuiltinRegistrars(category);
  }
  RunnerConsole.Output("Fini\n");
}

// Each step logs its name before it starts, so the last line of a log shows the step that failed
// or hung. The result does not end the run by itself: RunProcess still goes through the teardown
// and uses the result for the exit code.
bool Run() {
  RunnerConsole.Output(
      "\n***************************************\n*     Kibo Games Runner v%d.%d(%d)[r%d]    *\n"
      "***************************************\t \n",
      1, 0, 999, 32908);
  RunnerLoadGame();
  GameDataState& data = GameData();

  RunnerConsole.Output("Get Resolution\n");
  // Has to come after RunnerLoadGame, which supplies the image, and before the window is made,
  // because the window's size is taken from Header().
  PreScanChunks(data.image.Data(), data.image.Size());
  if (Settings().steam) Constant_DropSteamExcluded();  // the header may have switched it on

  RunnerConsole.Output("Create Window\n");
  if (!RenderService().GR_Window_Create(Header().windowWidth, Header().windowHeight)) {
    RunnerConsole.Output("Failed to create the main window\n");
    return false;
  }

  RunnerConsole.Output("Init Graphics\n");
  if (!InitTextures()) {
    RunnerConsole.Output("Failed to initialise the graphics device\n");
    return false;
  }

  RunnerConsole.Output("IO Init\n");
  PlatformService().IO_Init();
  RunnerConsole.Output("Process Messages\n");
  ProcessMessages();

  RunnerConsole.Output("Splash!\n");
  if (!Settings().headless && HasSplash()) {
    // The splash is stretched to the window with smoothing on. The earlier setting is put back
    // afterwards so that the game starts with its own.
    const bool interpolation = RenderService().GR_Texture_GetInterpolation();
    RenderService().GR_Texture_SetInterpolation(true);
    for (int frame = 0; frame < kSplashFrames; ++frame) {
      RenderService().GR_StartFrame();
      DrawSplash(frame);
      RenderService().GR_EndFrame(true);
      ProcessMessages();
    }
    RenderService().GR_Texture_SetInterpolation(interpolation);
    // A negative frame draws nothing and releases the splash file's bytes.
    DrawSplash(-1);
  }

  RunnerConsole.Output("Start Frame\n");
  RenderService().GR_StartFrame();
  RunnerConsole.Output("Part Create Textures\n");
  ParticleService().Particle_CreateTextures();
  RunnerConsole.Output("Debug Init Remote Interface\n");
  DebuggerService().Debug_InitRemoteInterface();
  RunnerConsole.Output("VM Init\n");
  VM_Init();
  VMTraceFlag = Settings().trace;
  RunnerConsole.Output("Create Score Form\n");
  RunnerConsole.Output("Create Load Form\n");
  RunnerConsole.Output("Create Error Form\n");
  RunnerConsole.Output("Do The Work\n");
  return DoTheWork();
}

bool DoTheWork() {
  // A fixed seed makes the C library's random sequence the same in every run.
  std::srand(2101988);
  // The generator of Math.random, the one the C library of every platform the runner targets has.
  JS_SeedRandom(2101988);
  HandCodeToTheRegistry();
  Variable_InitWorkingDirectory();
  if (!LoadGameData()) {
    RunnerConsole.Output("Failed to load the game\n");
    return false;
  }
  std::string why;
  if (!Code_CheckCompiledGame(&why)) return RefuseToStart(why);
  const GameDataState& data = GameData();
  VM_SetLocalVariableCount(data.localVariableCount);
  // The compiled descriptor and the loaded data each give a count, and the larger wins so that
  // slots numbered by either fit. With 0 from the descriptor and 120 from the data, 120 slots are
  // made.
  Variable_CreateGlobalObject(std::max(data.descriptor.globalVariableCount, data.globalVariableCount),
                              std::max(data.descriptor.instanceVariableCount, data.instanceVariableCount));
  AbortOnAllErrors = Options().Flag(kOptionFatalErrors);
  RunnerConsole.Output("PrepareGame()\n");
  if (!PrepareGame()) return false;
  // The second of two checks: the first compares the compiled game after loading, this one can
  // only run once PrepareGame is done. Both must pass before Run_Start runs any game code.
  if (!Code_CheckLoad(&why)) return RefuseToStart(why);
  Variable_PrepareGlobalFlags();
  RunnerConsole.Output("Run_Start\n");
  Run_Start();
  return true;
}

// Modes 1 and 4 use the built-in picture and need no file. DrawSplash repeats this test to choose
// its source, so a new mode has to be added in both places.
bool HasSplash() {
  const int mode = Header().splashMode;
  if (mode == 1 || mode == 4) return true;
  return PlatformService().Bundle_FileExists("splash.png");
}

// Keeps the image's proportions and centres it. A 1280x720 window (ratio 1.778) with a 1024x768
// image (1.333) gives m = (1 - 0.75) / 2 = 0.125, so the image spans 0.125 to 0.875 across and the
// full height. A window narrower than the image gets its margins above and below instead. A zero
// height returns the whole window, which avoids dividing by zero.
SplashRect Splash_FitToWindow(float windowWidth, float windowHeight, float imageWidth, float imageHeight) {
  SplashRect r{0, 0, 1, 1};
  if (windowHeight == 0 || imageHeight == 0) return r;
  const float w = windowWidth / windowHeight;
  const float i = imageWidth / imageHeight;
  if (w > i) {
    const float m = (1 - i / w) / 2;
    r.left = m;
    r.right = 1 - m;
  } else if (w < i) {
    const float m = (1 - w / i) / 2;
    r.top = m;
    r.bottom = 1 - m;
  }
  return r;
}

void DrawSplash(int frame) {
  if (frame < 0) {
    g_runner.splashBytes.clear();
    g_runner.splashBytes.shrink_to_fit();
    g_runner.splashBytesRead = false;
    return;
  }
  const GameHeader& header = Header();
  const bool builtin = header.splashMode == 1 || header.splashMode == 4;
  // The built-in picture's size. bottomV is 768 / 1024, so only the upper three quarters of the
  // texture's height are shown.
  float imageWidth = 1024, imageHeight = 768, bottomV = 0.75f;
  if (!builtin) {
    if (!g_runner.splashBytesRead) {
      g_runner.splashBytesRead = true;
      File_ReadWhole("splash.png", &g_runner.splashBytes);
    }
    // The height field ends at offset 23, so anything shorter cannot be measured. This also covers
    // a file that could not be read, which leaves the vector empty; the frame then shows no
    // splash.
    if (g_runner.splashBytes.size() < 24) return;
    // PNG header: width and height are big-endian words at offsets 16 and 20.
    const uint8_t* b = g_runner.splashBytes.data();
    // Bytes 00 00 05 00 give 5 * 256 = 1280. The casts come before the shifts because a byte of
    // 0x80 or more shifted by 24 would overflow a signed int.
    imageWidth = float(uint32_t(b[16]) << 24 | uint32_t(b[17]) << 16 | uint32_t(b[18]) << 8 | b[19]);
    imageHeight = float(uint32_t(b[20]) << 24 | uint32_t(b[21]) << 16 | uint32_t(b[22]) << 8 | b[23]);
    bottomV = 1.0f;
  }
  const SplashRect r =
      Splash_FitToWindow(float(header.windowWidth), float(header.windowHeight), imageWidth, imageHeight);
  RenderService().GR_DrawSplash(builtin ? nullptr : g_runner.splashBytes.data(),
                                builtin ? 0 : g_runner.splashBytes.size(), r.left, r.top, r.right, r.bottom,
                                bottomV);
  // The wait comes before GR_EndFrame, so the frame already on screen stays up for that half
  // second. In the process's first run the first frame is not delayed, and the other four add up
  // to two seconds.
  if (builtin && g_runner.splashFramesDrawn > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ++g_runner.splashFramesDrawn;
}

// Must run before Shutdown, which frees the audio and profiler state used here.
void SaveOnExit() {
  PlatformService().IO_EndRecording();
  AudioService().Sound_StopLegacyBackend();
  Profiler.DumpAtExit();
}

void FreeWorldAndResources() {
  // Instances leave the global object list, and sprites, backgrounds and fonts free their
  // textures, while those tables still stand; then the textures themselves.
  MainLoop_FreeLiveRooms();
  Room_Free();
  Instance_FreeAll();
  FreeCarriedInstances();
  Object_Free();
  ParticleService().Particle_Free();
  ResourceService().Sprite_Free();
  ResourceService().Background_Free();
  ResourceService().Font_Free();
  RenderService().GR_Text_Shutdown();
  RenderService().GR_Texture_Shutdown();
  Script_Free();
}

void FreeBeforeExit() {
  Constant_Free();
  FreeWorldAndResources();
}

// The same process may start another run after this, so a module set up by InitSubsystems or Run
// has to be left in a state from which it can be set up again.
void Shutdown() {
  PlatformService().PlatformServices_Free();
  OnlineService().Network_Shutdown();
  OnlineService().Steam_Shutdown();
  PlatformService().HighScore_Save();
  Constant_Free();
  // Every run registers its built-ins again while it reads its game's header.
  Function_Free();
  Code_Shutdown();
  VM_FreeWithSet();
  Code_Variable_Free();
  Motion_GridFreeAll();
  RenderService().VertexFormat_ReleaseCache();
  PlatformService().TempFolder_Free();
  RenderService().VertexFormat_FreeAll();
  RenderService().GR_DumpFrameStats();
  FreeWorldAndResources();
  Variable_FreeBuiltins();
  PlatformService().OpenFiles_Free();
  GameData_Free();
  AudioService().Sound_Free();
  Profiler.Free();
  OnlineService().AsyncRequests_Free();
  // Comes after the textures and vertex formats are freed, since those belong to the graphics
  // device that goes down here.
  RenderService().GR_Shutdown();
  // Run can fail before the window is created, so there may be none to destroy.
  if (RenderService().GR_Window_Exists()) RenderService().GR_Window_Destroy();
}

// A request made by the game goes before the exit target. If "a.win" asks for "b.win" with exit
// target "a.win", the next command line is -game "b.win" -exit "a.win"; when that run ends with no
// new request, the second branch builds -game "a.win". With neither, relaunch stays false and the
// process ends.
void Relaunch() {
  PendingRelaunch& pending = g_runner.pendingRelaunch;
  RunnerSettings& settings = Settings();
  if (pending.pending) {
    char text[4096];
    if (!pending.exitTarget.empty()) {
      std::snprintf(text, sizeof text, "-game \"%s\" -exit \"%s\"", pending.target.c_str(), pending.exitTarget.c_str());
      std::printf("%s\n", text);
      g_runner.chainedRun = true;
    } else {
      std::snprintf(text, sizeof text, "-game \"%s\"", pending.target.c_str());
    }
    // The new text replaces the old command line whole, so tokens given at the first start are not
    // parsed again for the next run.
    g_runner.commandLine = CommandLine_Tokenize(text);
    g_runner.relaunch = true;
    g_runner.restarted = true;
    PlatformService().SaveArea_SetNames(pending.saveFolder, std::string());
    // Makes the request count once; left set, it would start the same game again after every run.
    // It must come last, as pending refers to the very struct whose strings are used above.
    pending = PendingRelaunch{};
  } else if (settings.exitTargetGiven) {
    char text[4096];
    std::snprintf(text, sizeof text, "-game \"%s\"", settings.exitTarget.c_str());
    g_runner.commandLine = CommandLine_Tokenize(text);
    g_runner.chainedRun = false;
    // Back in the exit target the error state starts afresh.
    ErrorAborting = false;
    g_runner.relaunch = true;
    g_runner.restarted = true;
    // Without this, the exit target would be started again each time it ended.
    settings.exitTargetGiven = false;
    settings.exitTarget.clear();
    PlatformService().SaveArea_SetNames("", "");
  }
}

// Can stop the main loop but never starts it. A posted quit is used up here, and the window's
// messages are then not pumped in that call.
void ProcessMessages() {
  const ProfileScope section(kProfileEngine, kProfProcessMessages);
  if (MainLoop().quitPosted) {
    MainLoop().quitPosted = false;
    MainLoop().running = false;
    return;
  }
  if (!RenderService().Window_PumpMessages()) MainLoop().running = false;
}

// Does not stop anything at once: the flag is seen at the next ProcessMessages, so the frame in
// progress is finished first.
void PostQuitToMainWindow() {
  MainLoop().quitPosted = true;
  RenderService().PostQuitToMainWindow();
}

// The data grids and vertex buffers are told the same mode as the runner's own copy, so change it
// through this function to keep the three in step.
void SetReleaseMode(bool release) {
  g_runner.releaseMode = release;
  DataService().SetGridReleaseMode(release);
  RenderService().VertexBuffer_SetReleaseMode(release);
}

void ReportTotalMemory() {
  const int32_t total = MemoryManager::TotalBytes();
  // The cast to uint32_t comes first so that a negative total is not widened with its sign: -1
  // prints as 0xffffffff even where long has 64 bits.
  RunnerConsole.Output("Total memory used = %d(0x%08lx) bytes\n", total, static_cast<unsigned long>(static_cast<uint32_t>(total)));
}

namespace {

int RunProcess(int argc, char** argv, GetGameCodeDescriptorFunction getDescriptor) {
  // The heap is prepared before anything else so that the allocations of the steps below already
  // run under the handler and the prepared heap.
  MemoryManager_InstallOutOfMemoryHandler();
  MemoryManager_PrepareHeap();
  World_RegisterServices();
  GameData_SetDescriptorSource(getDescriptor);
  g_runner.commandLine.assign(argv, argv + argc);

  UnflattenWorkingFiles();

  int exitCode = 0;
  do {
    g_runner.relaunch = false;
    const std::string besideProgram = ProgramFolder() + "/data.win";
    // A default only. It is set before the command line is parsed, so that a game named there can
    // take its place.
    if (File_IsReadable(besideProgram)) Settings().gameFile = besideProgram;

    ParseCommandLineTokens(g_runner.commandLine);
    CodeExecutionEnabled = Settings().codeExecutionEnabled;
    ChainedRun = g_runner.chainedRun;
    // Done before InitSubsystems, so a crash during start-up is caught as well as one in a frame.
    for (const std::string& token : g_runner.commandLine)
      if (token == "-headless") InstallHeadlessHandlers();

    if (!Settings().gameFile.empty()) {
      std::error_code ec;
      // Made absolute while the working folder is still the one the name was given for. If that
      // fails, the name stays as it was.
      const fs::path full = fs::absolute(Settings().gameFile, ec).lexically_normal();
      if (!ec) Settings().gameFile = full.string();
    }

    InitSubsystems();
    MainLoop_Reset();
    // Kept until the end of the pass, because a failed start must still go through the same
    // shutdown and may still be followed by another run.
    const bool started = Run();
    RenderService().GR_Window_SetFocus();
    while (MainLoop().running) {
      // Must come before RunFrame: the input of the last frame is kept so that a change of state
      // between two frames can be told.
      PlatformService().IO_CopyStateToPrevious();
      RunFrame();
      // The first frame made the device's targets and programs: start-up's heap is in place.
      MemoryManager_SettleHeap();
      ProcessMessages();
    }
    EndGame();

    SaveOnExit();
    PostQuitToMainWindow();
    Shutdown();
    // Follows Shutdown so that what the ended run saves there is written before SaveArea_SetNames
    // switches to the next game's save folder.
    Relaunch();
    ResetGlobals();

    // A run that could not load or prepare its game fails the process, unless another run
    // (the exit target of a chained run) follows.
    exitCode = (!started && !g_runner.relaunch) ? 1 : 0;
  } while (g_runner.relaunch);
  return exitCode;
}

}  // namespace

int RunnerMain(int argc, char** argv, GetGameCodeDescriptorFunction getDescriptor) {
  // Nothing the engine or a library throws may end the process as an unexplained abort: it is
  // reported and the process fails.
  try {
    // An exception that reaches this point has left RunProcess midway, so Shutdown and Relaunch
    // are not run for it and the process ends with exit code 1.
    return RunProcess(argc, argv, getDescriptor);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Unexpected error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unexpected error\n");
  }
  std::fflush(stderr);
  return 1;
}
