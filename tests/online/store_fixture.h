// Shared by the store suites: a datapack game of one object ("oStore") whose create, step and
// Steam-event bodies each test sets, run frame by frame in a scratch save area with the program's
// folder pinned to the area's prog folder; the store client's stand-in, the Steam layer and the
// request list start fresh for each test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_registration.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/variable_access.h"
#include "engine/data/buffer.h"
#include "engine/data/ds_map.h"
#include "engine/data/ds_table.h"
#include "engine/host/store/store_client.h"
#include "engine/online/network_builtins.h"
#include "engine/online/request_list.h"
#include "engine/online/steam/steam.h"
#include "engine/online/steam/steam_callbacks.h"
#include "engine/online/steam/steam_leaderboards.h"
#include "engine/platform/dialogs.h"
#include "tests/platform/save_area_fixture.h"
#include "tests/online/online_game_fixture.h"
#include "tests/world/code_tables_fixture.h"
#include "tests/world/one_object_game.h"

namespace store_fixture {

constexpr uint32_t kSteamHeaderFlag = 0x1000;

// What the test's game does in each event.
struct StoreScript {
  std::function<void(CInstance*)> create, step;
  std::function<void(CInstance*, int32_t map)> steamEvent;
};
inline StoreScript& Script() {
  static StoreScript script;
  return script;
}
// Every map the Steam layer built, as its fields.
inline std::vector<SteamEventMap>& BuiltMaps() {
  static std::vector<SteamEventMap> maps;
  return maps;
}

inline void StoreCreate(CInstance* self, CInstance*) {
  if (Script().create) Script().create(self);
}
inline void StoreStep(CInstance* self, CInstance*) {
  if (Script().step) Script().step(self);
}
inline void StoreSteamEvent(CInstance* self, CInstance*) {
  Value map = Value::MakeUndefined();
  Variable_GetValue(self, Variable_FindBuiltin("async_load"), kArrayWholeValue, &map);
  if (Script().steamEvent) Script().steamEvent(self, int32_t(map.real));
}

inline one_object_game::ObjectCode& StoreCode() {
  static one_object_game::ObjectCode code("oStore", {{kEventCreate, 0, StoreCreate},
                                                     {kEventStep, 0, StoreStep},
                                                     {kEventOther, kSteamAsyncEvent, StoreSteamEvent}});
  return code;
}
inline GameCodeDescriptor StoreDescriptor() { return StoreCode().Descriptor(); }

inline std::vector<uint8_t> StoreImage(int32_t appId, bool steamFlag) {
  datapack::GameDataWriter out;
  datapack::Header h = one_object_game::HeaderOfOne("holdout-test");
  h.steamAppId = appId;
  if (steamFlag) h.infoFlags |= kSteamHeaderFlag;
  datapack::WriteHeader(out, h);
  one_object_game::WriteObjectAndRoom(out, StoreCode(), "rm_store", 60);
  return out.Build();
}

// Built-in calls with real and text arguments.
struct Arg {
  Arg(double d) : value(Value::MakeReal(d)) {}  // NOLINT: numbers and texts read alike in a call
  Arg(int n) : value(Value::MakeReal(n)) {}     // NOLINT
  static Arg Int64(int64_t n) {
    Arg a(0);
    a.value = Value::MakeInt64(n);
    return a;
  }
  Arg(const char* text) : value(Value::MakeUndefined()) { Value_SetString(&value, text); }
  Arg(const Arg& other) : value(Value::MakeUndefined()) { value.Assign(&other.value); }
  ~Arg() {
    if (value.NeedsRelease()) Value_Free(&value);
  }
  Value value;
};
inline Value Call(const char* name, std::vector<Arg> args, CInstance* self = nullptr) {
  int32_t index = -1;
  EXPECT_TRUE(Function_Find(name, &index)) << name;
  std::vector<Value*> pointers;
  for (Arg& a : args) pointers.push_back(&a.value);
  Value result = Value::MakeUndefined();
  if (index >= 0) Function_CallByIndex(self, self, result, int(args.size()), index, pointers.data());
  return result;
}
// A real result; -1000 for anything else (undefined above all).
inline double Num(const char* name, std::vector<Arg> args = {}, CInstance* self = nullptr) {
  Value v = Call(name, std::move(args), self);
  const double n = v.Is(ValueKind::Real) ? v.real : -1000;
  if (v.NeedsRelease()) Value_Free(&v);
  return n;
}
inline bool IsUndefined(const char* name, std::vector<Arg> args = {}) {
  Value v = Call(name, std::move(args));
  const bool undefined = v.Is(ValueKind::Undefined);
  if (v.NeedsRelease()) Value_Free(&v);
  return undefined;
}

// A map's value by key as text ("<none>" when absent; numbers in %g).
inline std::string MapText(int32_t map, const char* key) {
  Value v = Value::MakeUndefined();
  if (!DsMapFindValue(map, key, &v)) return "<none>";
  std::string text;
  if (v.Is(ValueKind::String)) {
    text = Value_GetStringText(&v) ? Value_GetStringText(&v) : "";
  } else {
    char number[64];
    if (v.Is(ValueKind::Int64)) std::snprintf(number, sizeof number, "int64:%lld", static_cast<long long>(v.i64));
    else std::snprintf(number, sizeof number, "%g", v.real);
    text = number;
  }
  if (v.NeedsRelease()) Value_Free(&v);
  return text;
}

inline std::vector<std::string> Keys(const SteamEventMap& map) {
  std::vector<std::string> keys;
  for (const SteamEventField& f : map) keys.push_back(f.key);
  return keys;
}
inline std::string EventType(const SteamEventMap& map) { return map.empty() ? "" : map[0].text; }

inline void ObserveMap(const SteamEventMap& map) { BuiltMaps().push_back(map); }

// The fields of the event being performed: the first map built and not yet taken with its
// "event_type" and "id" (events of a kind arrive in the order their maps were built).
inline SteamEventMap TakeBuilt(int32_t map);

inline SteamEventMap TakeBuilt(int32_t map) {
  const std::string type = MapText(map, "event_type"), id = MapText(map, "id");
  std::vector<SteamEventMap>& built = BuiltMaps();
  for (size_t i = 0; i < built.size(); ++i) {
    if (EventType(built[i]) != type) continue;
    std::string builtId = "<none>";
    for (const SteamEventField& f : built[i])
      if (f.key == "id") {
        char text[32];
        std::snprintf(text, sizeof text, "%g", f.real);
        builtId = text;
        break;
      }
    if (builtId != id) continue;
    SteamEventMap found = built[i];
    built.erase(built.begin() + std::ptrdiff_t(i));
    return found;
  }
  ADD_FAILURE() << "no map was built for the event " << type << " " << id;
  return {};
}

class StoreGameTest : public OnlineGameTest {
 protected:
  void SetUp() override {
    OnlineGameTest::SetUp();
    Script() = StoreScript{};
    BuiltMaps().clear();
    StoreStandIn_Reset();
    Steam_ResetForTest();
    Steam_Leaderboards_ResetUploadIds();
    Steam_PinProgramFolder(ProgFolder().c_str());
    SteamEvent_SetObserver(ObserveMap);
    GameData().path = ProgFolder() + "/game.win";  // the program's side of the file names
  }
  void TearDown() override {
    EndRun();
    SteamEvent_SetObserver(nullptr);
    Steam_ResetForTest();
    StoreStandIn_Reset();
    OnlineGameTest::TearDown();
  }

  // Starts the game of that header; false when it did not start.
  bool Start(int32_t appId, bool steamFlag) {
    MainLoop().framePacing = false;
    running_ = StartGame(StoreDescriptor(), StoreImage(appId, steamFlag));
    return running_;
  }
  void Frames(int n) {
    for (int i = 0; i < n && MainLoop().running; ++i) RunFrame();
  }
  // The game ends as the runner's shutdown ends it: the world, then the store.
  void EndRun() {
    running_ = false;
    FreeWorld();
    OnlineService().Steam_Shutdown();
    AsyncRequests_Reset();
    Function_Free();
    Settings().steam = false;  // the next header decides again
  }
  // The same game once more in the same process, as a player starts it again.
  bool Restart(int32_t appId, bool steamFlag) {
    EndRun();
    ResetWorld();
    return Start(appId, steamFlag);
  }
  std::string ProgFolder() const { return area_.Top() + "/prog"; }
  // The console from a mark (a length of it taken earlier) on.
  std::string ConsoleSince(size_t mark) const {
    const std::string all = Console();
    return mark < all.size() ? all.substr(mark) : std::string();
  }
  std::string SaveFile(const std::string& name) const {
    std::ifstream in(area_.Root() + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void WriteSaveFile(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(area_.Root() + name).parent_path());
    std::ofstream(area_.Root() + name, std::ios::binary) << bytes;
  }
  // The console from the first line that holds the text, or "" when none does.
  std::string ConsoleFrom(const std::string& text) const {
    const std::string all = Console();
    const size_t at = all.find(text);
    return at == std::string::npos ? std::string() : all.substr(at);
  }
  size_t Count(const std::string& text) const {
    const std::string all = Console();
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }

  bool running_ = false;
};

}  // namespace store_fixture
