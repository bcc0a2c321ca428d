// Asynchronous buffer save and load groups and their requests.
#include "engine/data/buffer_async.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/data/buffer.h"

namespace {

// The translated group folder must leave room for the file names after it.
constexpr size_t kGroupFolderCapacity = 1024;

// One file of a group. A pending load holds its buffer (in-use count) until it is processed.
struct AsyncBufferEntry {
  // Set only for loads: the buffer the read bytes are copied into, whose inUseCount this entry
  // raises while holding is true.
  IBuffer* buffer = nullptr;  // loads
  std::string fileName;
  // Saves copy the bytes at the call, so writes to the buffer after buffer_save_async do not
  // change what reaches the file.
  std::vector<uint8_t> data;  // saves: the bytes as they were at the call
  // For saves, the number of bytes written; for loads, the size handed to CopyMemoryToBuffer
  // together with offset as the destination position.
  int32_t size = 0;
  int32_t offset = 0;
  // True while this entry owns one increment of buffer->inUseCount; ReleaseHold clears it, so each
  // hold is given back exactly once.
  bool holding = false;
};
using EntryList = std::vector<AsyncBufferEntry>;  // newest entry first

// Module state.
struct BufferGroupState {
  // Engaged from buffer_async_group_begin to buffer_async_group_end; while empty, each save or
  // load call starts its own request named "default".
  std::optional<std::string> groupName;  // the open group
  // At most one of the two lists has entries at a time, because each call refuses while the other
  // list is non-empty; both are emptied whenever a request starts.
  EntryList pendingSaves;
  EntryList pendingLoads;
  std::string subtitle;
  std::string slotTitle;
  bool showDialog = false;
  int32_t padIndex = 0;
  int32_t slotSize = 0;
};
// The single module state; BufferAsync_Reset replaces it wholesale.
BufferGroupState g_group;

// The holding flag makes this safe to call twice on one entry, as LoadEntries and then the
// destructor both do.
void ReleaseHold(AsyncBufferEntry& entry) {
  if (!entry.holding) return;
  entry.holding = false;
  --entry.buffer->inUseCount;
}

// Owns the entries moved out of the pending list, so their buffers and copied bytes live as long
// as the request does.
class ASYNC_SAVE_LOAD_REQ_CONTEXT final : public HTTP_REQ_CONTEXT {
 public:
  ASYNC_SAVE_LOAD_REQ_CONTEXT(EntryList entries_, std::string group_, bool save_, ResultCallback result_)
      : HTTP_REQ_CONTEXT(nullptr, 0, result_, nullptr, nullptr),
        entries(std::move(entries_)),
        groupName(std::move(group_)),
        save(save_) {}
  // A request dropped before it ran lets go of its buffers.
  ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override {
    // Entries already processed by LoadEntries have holding false, so only loads that never ran
    // give back their hold here.
    for (AsyncBufferEntry& entry : entries) ReleaseHold(entry);
  }

  EntryList entries;
  std::string groupName;
  bool save;
  // Starts at 1 and is only lowered; one failed file out of five still reports 0 for the whole
  // group.
  int32_t status = 1;  // 0 once any file failed
  int32_t error = 0;
};

// Reads a file by the reading convention: the save area first, then the program's side.
void* ReadGameFile(const std::string& path, int32_t* length) {
  // A save file of the same path wins over the bundled file, so data written by a save is what a
  // later load sees.
  PlatformServices& platform = PlatformService();
  if (platform.LoadSave_SaveFileExists(path.c_str())) return platform.LoadSave_ReadSaveFile(path.c_str(), length);
  return platform.LoadSave_ReadBundleFile(path.c_str(), length);
}

void SaveEntries(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
  // The group name is turned into the platform's write folder; each file is written as folder +
  // "/" + fileName.
  std::string folder = PlatformService().LoadSave_TranslateWritePath(request->groupName);
  // A folder of 1024 characters or more is dropped, so the path becomes "/" + fileName.
  if (folder.size() >= kGroupFolderCapacity) folder.clear();
  for (AsyncBufferEntry& entry : request->entries) {
    const std::string path = folder + "/" + entry.fileName;
    // A failed write lowers status but the loop goes on, so the remaining files are still written.
    if (!PlatformService().LoadSave_WriteFile(path.c_str(), entry.data.data(), entry.size)) request->status = 0;
  }
}

void LoadEntries(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
  for (AsyncBufferEntry& entry : request->entries) {
    int32_t length = 0;
    // The group folder is tried first, then the bare file name; for group "g" and file "a.bin":
    // "g/a.bin", then "a.bin".
    void* bytes = ReadGameFile(request->groupName + "/" + entry.fileName, &length);
    if (!bytes) bytes = ReadGameFile(entry.fileName, &length);
    if (bytes) {
      CopyMemoryToBuffer(entry.buffer, bytes, length, 0, entry.size, entry.offset, true, false, false);
      // The read bytes are only needed until the copy, so they are freed right after it.
      MemoryManager::Free(bytes);
    } else {
      request->status = 0;
    }
    // Released whether or not the read succeeded, so buffer_delete works on the buffer again once
    // its load has run.
    ReleaseHold(entry);
  }
}

// The step hook: all the files at once, the first time the list is visited.
void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* record) {
  // Guards against a second visit, so all the file work happens once, on the first pass.
  if (record->state == kAsyncRequestDone) return;
  auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
  if (request->save) SaveEntries(request);
  else LoadEntries(request);
  request->state = kAsyncRequestDone;
}

// The map holds the request id, the status and the error code under "id", "status" and "error";
// the return value selects the event the map is reported as.
int32_t AsyncSaveLoad_Result(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId) {
  const auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
  *mapId = DataService().CreateDsMap(3, "id", double(request->id), nullptr, "status", double(request->status), nullptr,
                                     "error", double(request->error), nullptr);
  return kAsyncSaveLoadEvent;
}

int32_t AsyncSaveLoad_Start(bool save, EntryList& entries, const std::string& groupName) {
  // The entries are moved out before both lists are cleared, since the argument is one of those
  // two lists.
  EntryList taken = std::move(entries);
  g_group.pendingSaves.clear();
  g_group.pendingLoads.clear();
  auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(std::move(taken), groupName, save, AsyncSaveLoad_Result);
  // Without the step hook the list would never call AsyncSaveLoad_Process and no file would be
  // touched.
  request->stepHook = AsyncSaveLoad_Process;
  // The id returned by AsyncRequest_Add is what the save, load and group-end built-ins give back
  // to the script.
  return OnlineService().AsyncRequest_Add(request, false);
}

// The buffer of a save or load call; a dead id (and, for saves, a range outside the buffer) is
// reported as the other buffer built-ins report it.
IBuffer* CheckedBuffer(int32_t id) {
  IBuffer* buffer = GetBufferById(id);
  if (!buffer) ReportError("Illegal Buffer Index", false);
  return buffer;
}

}  // namespace

void F_BUFFER_Async_Group_Begin(Value&, CInstance*, CInstance*, int, Value* args) {
  const char* name = GetArgString(args, 0);
  // Groups do not nest: a second begin before end is refused and the open group is left as it was.
  if (g_group.groupName) {
    RuntimeError("only one buffer group at a time");
    return;
  }
  // A missing name is taken as the empty string, which passes the check below.
  const std::string text = name ? name : "";
  // The name is joined with "/" into file paths, so separators and whitespace are refused.
  if (text.find_first_of(" \t\r\n\\/") != std::string::npos) {
    RuntimeError("Group name should not contain whitespace or slash characters.");
    return;
  }
  g_group.groupName = text;
}

void F_BUFFER_Async_Group_Option(Value& result, CInstance*, CInstance*, int, Value* args) {
  // With a non-string option the result is left untouched.
  if (!args[0].Is(ValueKind::String)) return;
  const std::string option = Value_GetStringText(&args[0]) ? Value_GetStringText(&args[0]) : "";
  const char* text = args[1].Is(ValueKind::String) ? Value_GetStringText(&args[1]) : nullptr;
  // A string second argument gives the number 0, so "showdialog" with a string turns the dialog
  // off.
  const double number = args[1].Is(ValueKind::String) ? 0.0 : args[1].real;
  // Only subtitle, slottitle and showdialog answer 1; the other known options and unknown ones
  // answer 0.
  int32_t answer = 0;
  if (option == "subtitle") {
    g_group.subtitle = text ? text : "";
    answer = 1;
  } else if (option == "slottitle") {
    g_group.slotTitle = text ? text : "";
    answer = 1;
  } else if (option == "showdialog") {
    g_group.showDialog = number > 0;
    answer = 1;
  } else if (option == "temprloc") {
    if (text) PlatformService().SaveWhitelist_AddPrefix(text);
  } else if (option == "savepadindex") {
    g_group.padIndex = Buffer_TruncateToInt32(number);
  } else if (option == "saveslotsize") {
    g_group.slotSize = Buffer_TruncateToInt32(number);
  } else {
    // An unknown option is only logged to the console, not raised as a runtime error.
    RunnerConsole.Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option.c_str());
  }
  result.SetReal(answer);
}

void F_BUFFER_Save_Async(Value& result, CInstance*, CInstance*, int, Value* args) {
  // Stays -1 inside a group: the request id comes from buffer_async_group_end instead.
  result.SetReal(-1);
  const int32_t id = GetArgInt32(args, 0);
  const char* fileName = GetArgString(args, 1);
  int32_t offset = GetArgInt32(args, 2);
  int32_t size = GetArgInt32(args, 3);
  if (!g_group.pendingLoads.empty()) {
    RuntimeError("mixing async save and loads in the same group");
    return;
  }
  IBuffer* buffer = CheckedBuffer(id);
  if (!buffer) return;
  // A negative size means "to the end": a 100-byte buffer with offset 30 and size -1 saves 70
  // bytes.
  if (size < 0 && offset >= 0) size = buffer->size - offset;
  // The sum is taken in 64 bits so that, say, offset 2000000000 plus size 2000000000 cannot wrap
  // past the check.
  if (offset < 0 || size < 0 || int64_t(offset) + size > buffer->size) {
    ReportError("Illegal Buffer Index", false);
    return;
  }
  AsyncBufferEntry entry;
  entry.fileName = fileName ? fileName : "";
  entry.data.assign(buffer->data + offset, buffer->data + offset + size);
  entry.size = size;
  entry.offset = offset;
  // New entries go to the front, so files are processed in reverse call order.
  g_group.pendingSaves.insert(g_group.pendingSaves.begin(), std::move(entry));
  // Outside a group the single entry is started at once under the name "default".
  if (!g_group.groupName) result.SetReal(AsyncSaveLoad_Start(true, g_group.pendingSaves, "default"));
}

void F_BUFFER_Load_Async(Value& result, CInstance*, CInstance*, int, Value* args) {
  result.SetReal(-1);
  const int32_t id = GetArgInt32(args, 0);
  const char* fileName = GetArgString(args, 1);
  const int32_t offset = GetArgInt32(args, 2);
  const int32_t size = GetArgInt32(args, 3);
  if (!g_group.pendingSaves.empty()) {
    RuntimeError("mixing async save and loads in the same group");
    return;
  }
  IBuffer* buffer = CheckedBuffer(id);
  if (!buffer) return;
  // Loads take offset and size as given; they are not checked against the buffer here.
  AsyncBufferEntry entry;
  entry.buffer = buffer;
  entry.fileName = fileName ? fileName : "";
  entry.size = size;
  entry.offset = offset;
  entry.holding = true;
  // The raised count makes buffer_delete refuse this buffer until the load has been processed or
  // the request is destroyed.
  ++buffer->inUseCount;
  g_group.pendingLoads.insert(g_group.pendingLoads.begin(), std::move(entry));
  if (!g_group.groupName) result.SetReal(AsyncSaveLoad_Start(false, g_group.pendingLoads, "default"));
}

void F_BUFFER_Async_Group_End(Value& result, CInstance*, CInstance*, int, Value*) {
  result.SetReal(-1);
  if (!g_group.groupName) {
    RuntimeError("no matching buffer_group_begin");
    return;
  }
  const std::string name = *g_group.groupName;
  // The group is closed before starting, so it is closed even when the group turns out to be
  // empty.
  g_group.groupName.reset();
  // Loads are checked first; since the lists are never both non-empty, the order does not change
  // which one starts.
  if (!g_group.pendingLoads.empty()) result.SetReal(AsyncSaveLoad_Start(false, g_group.pendingLoads, name));
  else if (!g_group.pendingSaves.empty()) result.SetReal(AsyncSaveLoad_Start(true, g_group.pendingSaves, name));
  else RuntimeError("no content in group to save");
}

void BufferAsync_Reset() {
  // Holds of entries not yet started are given back before the state is discarded, since otherwise
  // their buffers would stay undeletable.
  for (AsyncBufferEntry& entry : g_group.pendingLoads) ReleaseHold(entry);
  g_group = BufferGroupState{};
}
