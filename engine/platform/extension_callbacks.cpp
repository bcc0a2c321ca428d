// The engine entry points of libraries' RegisterCallbacks, safe from any thread.
#include "engine/platform/extension_callbacks.h"

#include <cstdarg>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_services.h"

namespace {

// Maps made on another thread are numbered from here until the game thread makes them.
constexpr int32_t kStagedBase = 0x40000000;

struct Entry {
  std::string key;
  bool text = false;
  std::string value;
  double real = 0;
};
// One queued call of another thread, in the order made.
struct Operation {
  enum Kind { kAdd, kPost } kind = kAdd;
  int32_t map = -1;  // a real map id or a staged one
  Entry entry;
  int32_t subNumber = 0;
};

// Module state: the game thread's id, and what other threads queued.
struct CallbackState {
  std::thread::id gameThread = std::this_thread::get_id();
  std::mutex lock;
  int32_t staged = 0;  // staged maps made so far (since the last application)
  std::vector<Operation> queue;
};
CallbackState g_callbacks;

// An empty map through the variadic maker.
int32_t NewMap(int32_t count, ...) {
  va_list none;
  va_start(none, count);
  const int32_t map = DataService().CreateDsMapV(count, none);
  va_end(none);
  return map;
}

bool OnGameThread() { return std::this_thread::get_id() == g_callbacks.gameThread; }

void AddNow(int32_t map, const Entry& e) {
  if (!DataService().DsMapExists(map)) return;
  if (e.text)
    DataService().DsMapAddString(map, e.key.c_str(), e.value.c_str());
  else
    DataService().DsMapAddReal(map, e.key.c_str(), e.real);
}

void Queue(Operation op) {
  std::lock_guard<std::mutex> guard(g_callbacks.lock);
  g_callbacks.queue.push_back(std::move(op));
}

void Add(int32_t map, const char* key, bool text, const char* value, double real) {
  if (!key) return;
  Entry e{key, text && value, text && value ? value : "", real};
  if (OnGameThread() && map < kStagedBase)
    AddNow(map, e);
  else
    Queue(Operation{Operation::kAdd, map, std::move(e), 0});
}

}  // namespace

extern "C" {

void ExtensionCallback_PostMap(int32_t mapId, int32_t subNumber) {
  if (OnGameThread() && mapId < kStagedBase) {
    if (DataService().DsMapExists(mapId)) OnlineService().AsyncEvent_PostMap(mapId, subNumber);
    return;
  }
  Queue(Operation{Operation::kPost, mapId, Entry{}, subNumber});
}

int32_t ExtensionCallback_CreateDsMap(int32_t count, ...) {
  va_list pairs;
  va_start(pairs, count);
  std::vector<Entry> entries;
  for (int32_t i = 0; i < count; ++i) {
    const char* key = va_arg(pairs, const char*);
    const char* text = va_arg(pairs, const char*);
    const double real = va_arg(pairs, double);
    if (key) entries.push_back(Entry{key, text != nullptr, text ? text : "", real});
  }
  va_end(pairs);
  if (OnGameThread()) {
    const int32_t map = NewMap(0);
    for (const Entry& e : entries) AddNow(map, e);
    return map;
  }
  std::lock_guard<std::mutex> guard(g_callbacks.lock);
  const int32_t staged = kStagedBase + g_callbacks.staged++;
  for (Entry& e : entries) g_callbacks.queue.push_back(Operation{Operation::kAdd, staged, std::move(e), 0});
  // An empty staged map still has to be made: an add of nothing marks it.
  if (entries.empty()) g_callbacks.queue.push_back(Operation{Operation::kAdd, staged, Entry{}, 0});
  return staged;
}

void ExtensionCallback_AddReal(int32_t mapId, const char* key, double value) { Add(mapId, key, false, nullptr, value); }

void ExtensionCallback_AddString(int32_t mapId, const char* key, const char* value) {
  Add(mapId, key, true, value, 0);
}

}  // extern "C"

void ExtensionCallbacks_Register(void* entry) {
  using Register = void (*)(void*, void*, void*, void*);
  g_callbacks.gameThread = std::this_thread::get_id();
  reinterpret_cast<Register>(entry)(reinterpret_cast<void*>(&ExtensionCallback_PostMap),
                                    reinterpret_cast<void*>(&ExtensionCallback_CreateDsMap),
                                    reinterpret_cast<void*>(&ExtensionCallback_AddReal),
                                    reinterpret_cast<void*>(&ExtensionCallback_AddString));
}

void ExtensionCallbacks_ApplyQueued() {
  std::vector<Operation> queue;
  int32_t staged = 0;
  {
    std::lock_guard<std::mutex> guard(g_callbacks.lock);
    queue.swap(g_callbacks.queue);
    staged = g_callbacks.staged;
    g_callbacks.staged = 0;
  }
  if (queue.empty()) return;
  std::vector<int32_t> made(size_t(staged), -1);
  const auto resolve = [&](int32_t map) {
    if (map < kStagedBase) return map;
    const size_t i = size_t(map - kStagedBase);
    if (i >= made.size()) return -1;  // a staged id of an earlier application, or forged
    if (made[i] < 0) made[i] = NewMap(0);
    return made[i];
  };
  for (const Operation& op : queue) {
    const int32_t map = resolve(op.map);
    if (op.kind == Operation::kPost) {
      if (DataService().DsMapExists(map)) OnlineService().AsyncEvent_PostMap(map, op.subNumber);
    } else if (!op.entry.key.empty()) {
      AddNow(map, op.entry);
    }
  }
}

void ExtensionCallbacks_Reset() {
  std::lock_guard<std::mutex> guard(g_callbacks.lock);
  g_callbacks.queue.clear();
  g_callbacks.staged = 0;
}
