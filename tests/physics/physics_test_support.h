// Shared by the physics tests: a game written with datapack (objects with physics settings,
// rooms with a world) whose handlers are C++ lambdas, loaded, prepared and started in process as
// start-up does, then run step by step; built-in calls and variable reads by name.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/physics_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/physics/physics_fixture.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"
#include "tests/builtin_call.h"
#include "tests/world/code_tables_fixture.h"

namespace physics_test {

// Sprite 0 exists (16 x 16); no other. Path 0 runs 100 pixels to the right at normal speed.
struct Sprites : ResourceServices {
  bool Sprite_GetInfo(int32_t index, SpriteInfo* out) override {
    if (index != 0) return false;
    out->width = out->height = 16;
    out->bboxRight = out->bboxBottom = 15;
    out->frameCount = 1;
    return true;
  }
  bool Path_Exists(int32_t index) override { return index == 0; }
  float Path_GetLength(int32_t index) override { return index == 0 ? 100 : 0; }
  bool Path_GetPosition(int32_t index, float t, float* x, float* y, float* speed) override {
    if (index != 0) return false;
    *x = 100 * t, *y = 0, *speed = 100;
    return true;
  }
  int32_t Path_Number() override { return 1; }
};

using HandlerCode = std::function<void(CInstance* self, CInstance* other)>;
struct Handler {
  int32_t object;
  int type, sub;
  HandlerCode code;
};

inline std::vector<Handler>& Handlers() {
  static std::vector<Handler> handlers;
  return handlers;
}

// The compiled functions the code table points at, one per handler slot.
template <int N>
void Slot(CInstance* self, CInstance* other) {
  if (size_t(N) < Handlers().size() && Handlers()[size_t(N)].code) Handlers()[size_t(N)].code(self, other);
}
template <int... N>
constexpr std::array<CompiledCodeFunction, sizeof...(N)> SlotTable(std::integer_sequence<int, N...>) {
  return {Slot<N>...};
}
constexpr int kHandlerSlots = 48;
inline const std::array<CompiledCodeFunction, kHandlerSlots> kSlots = SlotTable(std::make_integer_sequence<int, kHandlerSlots>{});

class PhysicsGameTest : public CodeTablesTest {
 public:
  void SetUp() override {
    CodeTablesTest::SetUp();
    ResetWorld();
    ShowErrorDialogs = false;
    // Error reports show no dialog (the game data's options turn dialogs back on).
    Settings().headless = true;
    // The error reports go to the same file as the runner's lines.
    Console_Settings().outputFile = Console_Settings().debugOutputFile;
    Handlers().clear();
    PhysicsFixture_Reset();
    ResourceServiceSlot().Set(&sprites_);
    Physics_RegisterServices();
    Data_RegisterServices();  // lists and buffers for the particle built-ins
    room_.name = "rm_physics";
    room_.speed = 30;
    room_.width = room_.height = 640;
    room_.physics = true;
    room_.gravityX = 0, room_.gravityY = 10, room_.pixelsToMetres = 0.1f;
  }
  void TearDown() override {
    FreeWorld();
    ResourceServiceSlot().Set(nullptr);
    PhysicsServiceSlot().Set(nullptr);
    DataServiceSlot().Set(nullptr);
    PhysicsFixture_Reset();
    Handlers().clear();
    CodeTablesTest::TearDown();
  }

  // An object without a sprite (bodies come from fixtures) or, with shape points, a physics object
  // on sprite 0.
  int32_t AddObject(const std::string& name, int32_t parent = -100) {
    datapack::Object o;
    o.name = name;
    o.parent = parent;
    objects_.push_back(o);
    return int32_t(objects_.size()) - 1;
  }
  datapack::Object& Obj(int32_t index) { return objects_[size_t(index)]; }
  void On(int32_t object, int type, int sub, HandlerCode code) {
    Handlers().push_back(Handler{object, type, sub, std::move(code)});
  }
  int32_t Place(int32_t object, int32_t x, int32_t y, float xscale = 1, float yscale = 1, float angle = 0) {
    datapack::RoomInstance i;
    i.object = object;
    i.id = 100001 + int32_t(room_.instances.size());
    i.x = x, i.y = y;
    i.xscale = xscale, i.yscale = yscale, i.angle = angle;
    room_.instances.push_back(i);
    return i.id;
  }

  bool Start() {
    EXPECT_LE(Handlers().size(), size_t(kHandlerSlots));
    for (const Handler& h : Handlers()) {
      Obj(h.object).events[size_t(h.type)].push_back(datapack::ObjectEvent{h.sub, int32_t(names_.size())});
      names_.push_back(Code_ObjectEventTraceName(Obj(h.object).name.c_str(), h.type, h.sub));
    }
    entries_.clear();
    for (size_t i = 0; i < names_.size(); ++i) entries_.push_back(CompiledCodeEntry{names_[i].c_str(), kSlots[i], nullptr});
    GameCodeDescriptor d{};
    d.compiledCodeCount = int32_t(entries_.size());
    d.codeTable = entries_.data();
    datapack::GameDataWriter out;
    datapack::Header h;
    h.gameName = "physics";
    h.lastInstanceId = 100000 + int32_t(room_.instances.size()) + 10;
    std::vector<datapack::Room> rooms = {room_};
    rooms.insert(rooms.end(), moreRooms_.begin(), moreRooms_.end());
    for (size_t r = 0; r < rooms.size(); ++r) h.roomOrder.push_back(int32_t(r));
    datapack::WriteHeader(out, h);
    datapack::WriteObjects(out, objects_);
    datapack::WriteRooms(out, rooms);
    MainLoop().framePacing = false;
    return StartGame(d, out.Build());
  }
  static void Steps(int n) {
    for (int i = 0; i < n && MainLoop().running; ++i) RunFrame();
  }

  static Value CallValue(const char* name, CInstance* self, std::vector<double> reals) {
    return CallBuiltinByName(name, reals, self);
  }
  static double Call(const char* name, CInstance* self, std::vector<double> reals) {
    return CallValue(name, self, std::move(reals)).real;
  }
  // A built-in variable of an instance; NaN when the read fails.
  static double Var(CInstance* self, const char* name, int32_t index = 0) {
    const BuiltinVariable* v = Variable_GetBuiltin(Variable_FindBuiltin(name));
    EXPECT_NE(v, nullptr) << name;
    Value out = Value::MakeUndefined();
    if (!v || !v->getter(self, index, &out)) return std::nan("");
    return out.real;
  }
  static bool SetVar(CInstance* self, const char* name, double value) {
    const BuiltinVariable* v = Variable_GetBuiltin(Variable_FindBuiltin(name));
    Value in = Value::MakeReal(value);
    return v && v->setter && v->setter(self, 0, &in);
  }
  static CPhysicsWorld* World() { return PhysicsWorld_Current(); }
  static CPhysicsObject* Body(const CInstance* i) {
    return i ? static_cast<CPhysicsObject*>(i->physics_object) : nullptr;
  }
  // How often the console received the text since the test began.
  int Count(const std::string& text) const {
    const std::string all = Console();
    int n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }

  std::vector<datapack::Object> objects_;
  datapack::Room room_;
  std::vector<datapack::Room> moreRooms_;  // rooms 1 and on
  std::vector<std::string> names_;
  std::vector<CompiledCodeEntry> entries_;
  Sprites sprites_;
};

// A box fixture bound to the instance through the built-ins (half extents in pixels).
inline double BindBox(CInstance* self, double halfWidth, double halfHeight, double density) {
  const double f = PhysicsGameTest::Call("physics_fixture_create", self, {});
  PhysicsGameTest::Call("physics_fixture_set_box_shape", self, {f, halfWidth, halfHeight});
  PhysicsGameTest::Call("physics_fixture_set_density", self, {f, density});
  const double key = PhysicsGameTest::Call("physics_fixture_bind", self, {f, -1});
  PhysicsGameTest::Call("physics_fixture_delete", self, {f});
  return key;
}

}  // namespace physics_test
