// The frame profiler: the section tree, the frame bracket, the debugger's stream and frame packet,
// and the dump table.
#include "engine/core/profiler.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>

#include "engine/core/code.h"
#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/platform_services.h"

// Measures nested sections of work as a tree that builds up over many frames. BeginFrame turns
// g_profilerActive on and clears the stack; Push finds or adds a child of the current record, Pop
// books the elapsed time and returns to the parent, and EndFrame adds up the frame. Times are read
// on an adjusted clock: the raw one minus the overhead Push has measured in itself during this
// frame. The totals leave as a text table through Dump or as a debugger packet through
// WriteFrameInfo, which then empties the tree. Record 0 is the root, and Push needs it to exist.
bool g_profilerActive = false;
int64_t g_profilerPreviousOverhead = 0;
CProfiler Profiler;

namespace {

constexpr size_t kFirstRecordCapacity = 128;
constexpr size_t kStackGrowth = 10;
constexpr size_t kFirstStreamCapacity = 32768;
constexpr int kLineBytes = 1022;
// Byte-buffer value types of the frame packet.
constexpr int kBufferU32 = 5, kBufferS32 = 6, kBufferF32 = 8;

const char* const kEngineSectionNames[kProfEngineSectionCount] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};

int64_t SteadyMicros() {
  static const auto base = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - base).count();
}

int64_t (*g_clock)() = SteadyMicros;
std::string g_gamePath;
int32_t g_osType = 0;

int64_t Now() { return g_clock(); }
// Four bits of category above 28 bits of id, higher id bits dropped: category 6 with id 21 gives
// 0x60000015.
uint32_t Key(uint32_t category, uint32_t id) { return category << 28 | (id & 0x0FFFFFFFu); }
uint32_t CategoryOf(uint32_t key) { return key >> 28; }
uint32_t IdOf(uint32_t key) { return key & 0x0FFFFFFFu; }

// Cuts a line at 1022 characters; the buffer's last byte is for the terminator.
std::string Format(const char* format, ...) {
  char line[kLineBytes + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

void WriteValue(IBuffer* buffer, int type, double value) {
  const Value v = Value::MakeReal(value);
  DataService().Buffer_Write(buffer, type, &v);
}

}  // namespace

void Profiler_SetClock(int64_t (*nowMicros)()) { g_clock = nowMicros ? nowMicros : SteadyMicros; }

void Profiler_SetGame(const char* path, int32_t osType) {
  g_gamePath = path ? path : "";
  g_osType = osType;
}

// Free leaves the counters and the suspended flag as they are, so a fresh object is assigned over
// them as well.
void Profiler_ResetForTests() {
  Profiler.Free();
  Profiler = CProfiler{};
  g_profilerActive = false;
  g_profilerPreviousOverhead = 0;
  g_clock = SteadyMicros;
  g_gamePath.clear();
  g_osType = 0;
}

void CProfiler::Init(const char* file, int32_t seconds) {
  records.reserve(kFirstRecordCapacity);
  stack.reserve(kStackGrowth);
  Reset();
  if (file && *file) {
    dumpToFile = true;
    enabled = true;
    streaming = false;
    // A bare name goes into the save area; a path is the user's own choice on the command line.
    const std::string name = file;
    dumpFile = name.find_first_of("/\\") == std::string::npos ? PlatformService().LoadSave_TranslateWritePath(name) : name;
    // An empty answer from the path translation falls back to the bare name, since DumpAtExit
    // takes an empty dumpFile as nothing to write.
    if (dumpFile.empty()) dumpFile = name;
    dumpInterval = seconds;
  } else {
    streaming = true;
    enabled = false;
    stream.reserve(kFirstStreamCapacity);
  }
  initialised = true;
}

void CProfiler::Push(uint32_t category, uint32_t id) {
  const int64_t t0 = Now();
  const uint32_t key = Key(category, id);
  // Links are indices, not pointers, because the vector may move its records when it grows. The
  // last child seen is kept so that a new record joins the end of the sibling list, in order of
  // first call.
  int32_t found = -1, last = -1;
  for (int32_t child = records[size_t(current)].firstChild; child >= 0; child = records[size_t(child)].nextSibling) {
    if (records[size_t(child)].key == key) {
      found = child;
      break;
    }
    last = child;
  }
  if (found < 0) {
    // Grows one short of full: a capacity of 128 doubles to 256 when 127 records are held.
    if (records.size() + 1 >= records.capacity()) records.reserve(records.capacity() * 2);
    found = int32_t(records.size());
    ProfileRecord r;
    r.key = key;
    records.push_back(r);
    if (last < 0)
      records[size_t(current)].firstChild = found;
    else
      records[size_t(last)].nextSibling = found;
  }
  current = found;
  if (stack.size() == stack.capacity()) stack.reserve(stack.capacity() + kStackGrowth);
  stack.push_back(ProfileStackEntry{category, id, found, 0});
  const int64_t t1 = Now();
  // The search's cost goes into overhead before the start is taken, so no section is charged for
  // it. With overhead 5, t0 100 and t1 103, overhead becomes 8 and start 95; a Pop at 150 reads
  // 142 and books 47, the time since 103. A nested Push costing 4 in between would make it 43.
  overhead += t1 - t0;
  stack.back().start = t1 - overhead;
}

void CProfiler::Pop() {
  if (stack.empty()) return;
  const int64_t t = Now() - overhead;
  const ProfileStackEntry top = stack.back();
  stack.pop_back();
  const uint32_t elapsed = uint32_t(t - top.start);
  ProfileRecord& r = records[size_t(top.record)];
  r.calls += 1;
  r.totalTime += elapsed;
  r.frameTime += elapsed;
  current = stack.empty() ? 0 : stack.back().record;
}

void CProfiler::PushStep() {
  // Taken before the Push, whose cost PopStep subtracts again through the grown overhead.
  stepStart = Now() - overhead;
  lastStepTime = 0;
  Push(kProfileEngine, kProfDoAStep);
}

void CProfiler::PopStep() {
  Pop();
  lastStepTime = Now() - overhead - stepStart;
  totalStepTime += lastStepTime;
}

// Switching off acts at once; switching back on waits for BeginFrame, the one place that sets
// g_profilerActive, so no frame is measured from its middle.
void CProfiler::Suspend(bool on) {
  suspended = on;
  if (on) g_profilerActive = false;
}

void CProfiler::SetEnabled(bool on) {
  enabled = on;
  if (!on) g_profilerActive = false;
}

void CProfiler::BeginFrame() {
  if (!enabled || suspended) {
    g_profilerActive = false;
    // 0 means no previous frame: after a pause the next BeginFrame adds nothing to
    // totalStartToStart, which would otherwise count the whole gap.
    frameStart = 0;
    return;
  }
  if (records.empty()) Reset();  // enabled without Init (the debugger link)
  g_profilerActive = true;
  inFrame = true;
  // Publishes the last frame's overhead before it is cleared. The stack has to go too, as its
  // start times were taken against the old overhead.
  g_profilerPreviousOverhead = overhead;
  overhead = 0;
  stack.clear();
  current = 0;
  const int64_t t = Now();
  if (frameStart != 0) totalStartToStart += t - frameStart;
  frameStart = t;
}

void CProfiler::EndFrame() {
  // Cleared before the test, so that WriteFrameInfo can still send what was collected when
  // profiling stopped during the frame.
  inFrame = false;
  if (!g_profilerActive) return;
  ++frames;
  const int64_t frameTime = Now() - overhead - frameStart;
  totalFrameTime += frameTime;
  if (streaming) {
    // Three header words plus three per record; doubling from at least 32768 avoids a reallocation
    // at each frame.
    const size_t needed = stream.size() + 3 * records.size() + 3;
    size_t capacity = std::max(stream.capacity(), kFirstStreamCapacity);
    while (needed > capacity) capacity *= 2;
    stream.reserve(capacity);
    stream.push_back(int32_t(frameTime));
    stream.push_back(int32_t(lastStepTime));
    stream.push_back(int32_t(records.size()));
    // A lone record is the root, so a count of 1 in the header means that no record words follow.
    if (records.size() > 1)
      for (ProfileRecord& r : records) {
        stream.push_back(int32_t(CategoryOf(r.key) * 100000 + IdOf(r.key)));
        stream.push_back(int32_t(r.frameTime));
        r.frameTime = 0;
        // Sibling in the high half, child in the low half, where the -1 of no link becomes 65535.
        // Sibling 3 without a child gives 3 * 65536 + 65535 = 262143.
        stream.push_back(int32_t(uint32_t(uint16_t(r.nextSibling)) * 65536u + uint16_t(r.firstChild)));
      }
  }
  if (dumpToFile && dumpInterval > 0) {
    const int64_t now = Now();
    // The interval runs from the end of the first profiled frame. It is widened to 64 bits because
    // the product leaves the 32-bit range above 2147 seconds.
    if (lastDump == 0) lastDump = now;
    if (now - lastDump > int64_t(dumpInterval) * 1000000) {
      Dump();
      lastDump = now;
    }
  }
}

void CProfiler::WriteFrameInfo(IBuffer* buffer) {
  // Inside a frame the Reset below would clear the stack under open sections, so nothing is sent
  // then. The single 0 stands in the place of the frame count.
  if (inFrame || frames == 0) {
    WriteValue(buffer, kBufferS32, 0);
    return;
  }
  WriteValue(buffer, kBufferS32, double(frames));
  WriteValue(buffer, kBufferF32, double(totalFrameTime) / 1000.0);
  WriteValue(buffer, kBufferF32, double(totalStepTime) / 1000.0);
  WriteValue(buffer, kBufferF32, double(totalStartToStart) / 1000.0);
  WriteValue(buffer, kBufferS32, double(records.size()));
  if (records.size() > 1)
    for (const ProfileRecord& r : records) {
      // The key in decimal form: category 6 with id 21 becomes 600021.
      WriteValue(buffer, kBufferU32, double(CategoryOf(r.key) * 100000 + IdOf(r.key)));
      WriteValue(buffer, kBufferU32, double(uint32_t(r.calls)));
      WriteValue(buffer, kBufferU32, double(uint32_t(r.totalTime)));
      WriteValue(buffer, kBufferS32, double(r.firstChild));
      WriteValue(buffer, kBufferS32, double(r.nextSibling));
    }
  if (streaming) {
    WriteValue(buffer, kBufferU32, 1);
    for (int32_t word : stream) WriteValue(buffer, kBufferS32, double(word));
    stream.clear();
  } else {
    WriteValue(buffer, kBufferU32, 0);
  }
  Reset();
}

// The root record goes back in at once, ready for the next Push. frameStart and overhead are kept,
// so the next BeginFrame still measures from the previous start.
void CProfiler::Reset() {
  frames = 0;
  totalFrameTime = totalStepTime = totalStartToStart = 0;
  stack.clear();
  records.clear();
  records.push_back(ProfileRecord{});
  current = 0;
}

std::vector<std::string> CProfiler::DumpLines() {
  // Names are copied once and kept until Free; an empty table leaves the cache empty, so the next
  // dump tries again.
  if (codeNames.empty()) {
    const CodeTable& table = Code_Table();
    codeNames.resize(size_t(std::max(table.count, 0)));
    for (int32_t i = 0; i < table.count; ++i)
      if (table.items[i] && table.items[i]->name) codeNames[size_t(i)] = table.items[i]->name;
  }
  // Equal keys are merged wherever they stand in the tree.
  struct Merged {
    uint32_t key;
    uint64_t calls, time;
  };
  std::vector<Merged> merged;
  // Starts past the root, whose key 0 is also the key of builtin 0 and would be merged with it.
  for (size_t i = 1; i < records.size(); ++i) {
    const ProfileRecord& r = records[i];
    auto at = std::find_if(merged.begin(), merged.end(), [&](const Merged& m) { return m.key == r.key; });
    if (at == merged.end())
      merged.push_back({r.key, r.calls, r.totalTime});
    else
      at->calls += r.calls, at->time += r.totalTime;
  }
  std::stable_sort(merged.begin(), merged.end(), [](const Merged& a, const Merged& b) { return a.time > b.time; });

  // No frame or no call yet (a dump right after the start): averages of 0, not a division by 0.
  const double perFrame = frames > 0 ? 1.0 / double(frames) : 0.0;
  const auto name = [&](uint32_t key) -> std::string {
    const uint32_t id = IdOf(key);
    switch (CategoryOf(key)) {
      case kProfileEngine:
        return id < kProfEngineSectionCount ? Format("[%s]", kEngineSectionNames[id]) : "<?>";
      case kProfileCode:
        return id < codeNames.size() && !codeNames[id].empty() ? codeNames[id] : "<?>";
      case kProfileBuiltin: {
        const BuiltinFunction* entry = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t count = 0, flag = 0;
        if (id < uint32_t(Function_Count())) Function_GetInfo(int32_t(id), &entry, &handler, &count, &flag);
        return entry ? std::string(entry->name) : "<?>";
      }
      default:
        return "<?>";
    }
  };
  std::vector<std::string> lines;
  // This line brings its own newline and Dump adds another, which leaves a blank line under the
  // title.
  lines.push_back(Format("%s (%s)\n", g_gamePath.c_str(), g_osType == 0 ? "Win32" : "?"));
  lines.push_back(Format("%-30s %d", "Frame Count:", int32_t(frames)));
  lines.push_back(Format("%-30s %d", "Frame total ms:", int32_t(totalFrameTime / 1000)));
  // Microseconds to milliseconds per frame: 166000 over 10 frames prints 16.60.
  lines.push_back(Format("%-30s %.2f", "Average frame time(ms):", double(totalFrameTime) * 0.001 * perFrame));
  lines.push_back(Format("%-30s %.2f", "Average step time(ms):", double(totalStepTime) * 0.001 * perFrame));
  lines.push_back("");
  lines.push_back(Format("%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME"));
  for (const Merged& m : merged)
    lines.push_back(Format("%-50s %-12.3f %-12.3f %.3f", name(m.key).c_str(), double(m.time) * perFrame * 0.001,
                           m.calls > 0 ? double(m.time) / double(m.calls) * 0.001 : 0.0, double(m.calls) * perFrame));
  return lines;
}

void CProfiler::Dump() {
  RunnerConsole.Output("Dumping profile data to %s\n", dumpFile.c_str());
  std::string text;
  for (const std::string& line : DumpLines()) text += line + "\n";
  // Opened for replacement once the text is complete, so the file holds the newest totals rather
  // than a series of tables.
  FILE* f = std::fopen(dumpFile.c_str(), "wb");
  if (!f) {
    RunnerConsole.Output("...FAILED to open file\n");
    return;
  }
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

void CProfiler::DumpAtExit() {
  // Has to run before Free, which clears what all three conditions test.
  if (initialised && dumpToFile && !dumpFile.empty()) Dump();
}

void CProfiler::Free() {
  records.clear();
  records.shrink_to_fit();
  stack.clear();
  stack.shrink_to_fit();
  stream.clear();
  stream.shrink_to_fit();
  codeNames.clear();
  dumpFile.clear();
  initialised = enabled = inFrame = streaming = dumpToFile = false;
  g_profilerActive = false;
}
