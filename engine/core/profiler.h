// The frame profiler: code all over the engine brackets its work with a push and a pop of a named
// section; sections nest, so every frame builds a tree of sections with call counts and
// microsecond times. With "-profiledump" the totals go to a text table, rewritten every given
// number of seconds and once more at exit; under the debugger link each frame's tree streams into
// its packets. One profiler, on the main thread; it lives on the ground floor so that every area
// opens sections without a seam.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IBuffer;

// Categories of a section's key (the top 4 bits).
enum ProfileCategory : uint32_t { kProfileBuiltin = 0, kProfileCode = 1, kProfileEngine = 6 };

// Engine sections (category 6).
enum ProfileSection : uint32_t {
  kProfHandleCollision = 0,
  kProfCollisionInstance = 1,
  kProfComputeBoundingBox = 2,
  kProfPreciseCollision = 3,
  kProfHandleStep = 4,
  kProfHandleInstanceMovement = 5,
  kProfPhysicsWorldUpdate = 6,
  kProfUpdateActiveLists = 7,
  kProfHandleAlarm = 8,
  kProfHandleMouse = 9,
  kProfHandleOther = 10,
  kProfParticleSystemUpdateAll = 11,
  kProfDrawRoom = 12,
  kProfDrawTheRoom = 13,
  kProfGraphicsFlush = 14,
  kProfSpriteDraw = 15,
  kProfSpriteDrawSimple = 16,
  kProfSoundTick = 17,
  kProfProcessMessages = 18,
  kProfMainloopProcess = 19,
  kProfRoomSpeedSync = 20,
  kProfDoAStep = 21,
  kProfRoundTrip = 22,
  kProfProfileCode = 23,
  kProfTickDebugger = 24,
  kProfStartFrame = 25,
  kProfEndFrame = 26,
  kProfEngineSectionCount = 27,
};

// One node of the section tree.
struct ProfileRecord {
  uint32_t key = 0;  // category << 28 | id
  uint64_t calls = 0;
  uint64_t totalTime = 0;  // microseconds
  int32_t firstChild = -1;
  int32_t nextSibling = -1;
  uint32_t frameTime = 0;  // microseconds in the current frame
};

struct ProfileStackEntry {
  uint32_t category = 0, id = 0;
  int32_t record = 0;
  int64_t start = 0;  // on the adjusted clock
};

// Profiling this frame: every caller tests it before pushing or popping.
extern bool g_profilerActive;
// The profiler's own time in the previous frame, which the frame pacing subtracts.
extern int64_t g_profilerPreviousOverhead;

class CProfiler {
 public:
  // With a file name ("-profiledump"): dump mode, enabled at once; a name without a folder is
  // written into the save area. Without one: streaming mode, idle until the debugger enables it.
  void Init(const char* dumpFile, int32_t seconds);
  void BeginFrame();
  void EndFrame();
  void Push(uint32_t category, uint32_t id);
  void Pop();
  void PushStep();
  void PopStep();
  // Suspending (and disabling) also ends profiling for the rest of the frame.
  void Suspend(bool on);
  void SetEnabled(bool on);
  // The collected data into a debugger packet, then Reset.
  void WriteFrameInfo(IBuffer* buffer);
  void Reset();
  // Rewrites the dump file with the totals since the start.
  void Dump();
  void DumpAtExit();
  void Free();

  // The dump's lines as Dump writes them (tests read them without a file).
  std::vector<std::string> DumpLines();

  bool initialised = false, enabled = false, suspended = false, inFrame = false, streaming = false, dumpToFile = false;
  int64_t overhead = 0;
  std::vector<ProfileStackEntry> stack;
  std::vector<ProfileRecord> records;
  int32_t current = 0;
  int64_t frames = 0;
  int64_t frameStart = 0, totalFrameTime = 0, totalStartToStart = 0;
  int64_t stepStart = 0, totalStepTime = 0, lastStepTime = 0;
  std::string dumpFile;
  int32_t dumpInterval = 0;
  int64_t lastDump = 0;
  std::vector<std::string> codeNames;  // by code index, built at the first dump
  std::vector<int32_t> stream;         // streaming mode: frame data for the debugger
};

extern CProfiler Profiler;

// The microsecond clock the profiler reads (the main loop's; tests install a fake one).
void Profiler_SetClock(int64_t (*nowMicros)());
// The game file's path and the operating system's type for the dump's first line.
void Profiler_SetGame(const char* path, int32_t osType);
// Back to the state before Init (tests).
void Profiler_ResetForTests();

// A section opened while profiling and closed on every way out; the pop is skipped when profiling
// stopped in between.
class ProfileScope {
 public:
  ProfileScope(uint32_t category, uint32_t id) : open_(g_profilerActive) {
    if (open_) Profiler.Push(category, id);
  }
  ~ProfileScope() {
    if (open_ && g_profilerActive) Profiler.Pop();
  }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

 private:
  bool open_;
};

// Closes the current section when profiling is on.
inline void Profiler_EndSection() {
  if (g_profilerActive) Profiler.Pop();
}
