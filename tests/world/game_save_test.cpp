// Saved games: the layout checked by a parser of its own, save then load giving back the rooms,
// ids and counters without running any event, every truncation and random bytes refused with the
// game untouched, the load queue's messages, and a failed file save that keeps the last good file.
#include "engine/world/game_save.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/variable_access.h"
#include "engine/core/variable_names.h"
#include "engine/data/buffer.h"
#include "engine/platform/dialogs.h"
#include "engine/world/action_builtins.h"
#include "engine/world/game_state.h"
#include "engine/world/layers.h"
#include "engine/world/room.h"
#include "tests/platform/save_area_fixture.h"
#include "tests/world/world_model_fixture.h"

namespace {

// Reads the saved layout item by item, as the tables give it.
class LayoutParser {
 public:
  explicit LayoutParser(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int32_t S32() { return int32_t(U32()); }
  uint32_t U32() {
    uint32_t v = 0;
    Take(&v, 4);
    return v;
  }
  float F32() {
    float v = 0;
    Take(&v, 4);
    return v;
  }
  double F64() {
    double v = 0;
    Take(&v, 8);
    return v;
  }
  std::string Text() {
    std::string text;
    while (at_ < bytes_.size() && bytes_[at_] != 0) text += char(bytes_[at_++]);
    EXPECT_LT(at_, bytes_.size()) << "text without its terminator";
    ++at_;
    return text;
  }
  // A value of the binary form: a real or a string (all these tests store).
  double RealValue() {
    const uint32_t kind = U32();
    EXPECT_EQ(kind, 0u) << "a real value";
    return F64();
  }
  void Skip(size_t n) { at_ += n; }
  size_t At() const { return at_; }
  size_t Size() const { return bytes_.size(); }

 private:
  void Take(void* out, size_t n) {
    ASSERT_LE(at_ + n, bytes_.size());
    std::memcpy(out, bytes_.data() + at_, n);
    at_ += n;
  }
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

class GameSaveTest : public WorldModelTest {
 protected:
  void SetUp() override {
    WorldModelTest::SetUp();
    PlatformServiceSlot().Set(nullptr);  // the input layer's defaults: no virtual buttons
    Data_RegisterServices();
    Buffer_FreeAll();
    GameSave_Reset();
    GameState_Init();
    Console_Settings().outputFile = (dir_ / "output.txt").string();
    AddHookObject();
    ASSERT_TRUE(BuildAndLoad());
    Variable_CreateGlobalObject(2, kTestInstanceVariables);
  }
  void TearDown() override {
    PlatformServiceSlot().Set(nullptr);
    RenderServiceSlot().Set(nullptr);
    GameSave_Reset();
    Room_SetCurrent(nullptr);
    MainLoop_ReplaceLiveRooms({});
    made_.clear();
    Buffer_FreeAll();
    Variable_Reset();
    GameState_Init();
    WorldModelTest::TearDown();
  }

  std::string Output() const {
    std::ifstream in(dir_ / "output.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Three live-room slots: a persistent room kept from earlier (slot 0), none (slot 1) and the
  // current room (slot 2) with a tile, a view and active and deactivated instances.
  void MakeGame() {
    std::vector<std::unique_ptr<CRoom>> rooms(3);
    rooms[0] = std::make_unique<CRoom>();
    rooms[0]->persistent = true;
    rooms[0]->caption = "kept";
    kept_ = new CInstance(5, 6, Instance_NewId(), kOther, false);
    RoomInstanceList_InsertByDepth(&rooms[0]->active, kept_);
    rooms[2] = std::make_unique<CRoom>();
    CRoom* room = rooms[2].get();
    room->width = 800;
    room->creationCodeText = "code";
    room->views[1].visible = true;
    room->views[1].xview = 10.7f;
    room->views[1].yview = -3.2f;
    RoomTile tile;
    tile.x = 16;
    tile.depth = 100;
    tileId_ = room->Tile(room->AddTile(tile)).id;
    MainLoop_ReplaceLiveRooms(std::move(rooms));
    Room_SetCurrent(room);
    MainLoop().currentRoomIndex = 2;
    a_ = room->AddInstance(32, 48, kHook);
    b_ = room->AddInstance(64, 80, kOther);
    b_->alarm[3] = 7;
    b_->SetPosition(65, 81);
    Value slot = Value::MakeReal(42);
    b_->SlotForWrite(1)->Assign(&slot);
    c_ = room->AddInstance(1, 2, kOther);
    c_->deactivated = true;
    RoomInstanceList_Remove(&room->active, c_);
    RoomInstanceList_Append(&room->deactivated, c_);
    GameState().score = 1200;
    GameState_SetCaption(&GameState().captionHealth, "HP ");
    Value g = Value::MakeReal(9);
    Variable_SetGlobal(100001, kArrayWholeValue, &g);
    log.clear();
  }

  // The snapshot's bytes.
  std::vector<uint8_t> SaveBytes() {
    const int32_t id = CreateBuffer(64, buffer_grow, 1);
    EXPECT_TRUE(GameSave_ToBuffer(id));
    IBuffer* b = GetBufferById(id);
    std::vector<uint8_t> bytes(b->data, b->data + b->Position());
    DeleteBufferById(id);
    return bytes;
  }
  static int32_t BufferOf(const std::vector<uint8_t>& bytes) {
    const int32_t id = DataService().Buffer_FromBytes(bytes.data(), int32_t(bytes.size()));
    return id;
  }

  CInstance *kept_ = nullptr, *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
  int32_t tileId_ = -1;
};

TEST_F(GameSaveTest, TheSnapshotFollowsTheLayout) {
  Variable_PrepareGlobalFlags();
  MakeGame();
  LayoutParser p(SaveBytes());
  // Game state
  EXPECT_EQ(p.S32(), 851);
  EXPECT_EQ(p.S32(), Header().gameId);
  EXPECT_EQ(p.S32(), 2);   // room
  EXPECT_EQ(p.S32(), -1);  // room request
  EXPECT_EQ(p.S32(), 0);   // transition
  EXPECT_EQ(p.S32(), 1200);
  EXPECT_EQ(p.S32(), 1);   // show score
  EXPECT_EQ(p.S32(), 0);   // caption set
  EXPECT_EQ(p.Text(), "");  // no score caption: the empty text
  EXPECT_EQ(p.S32(), -1);
  EXPECT_EQ(p.S32(), 0);
  EXPECT_EQ(p.Text(), "");
  EXPECT_EQ(p.F64(), 100.0);
  EXPECT_EQ(p.S32(), 0);
  EXPECT_EQ(p.Text(), "HP ");
  EXPECT_EQ(p.S32(), -1);  // cursor sprite
  EXPECT_EQ(p.S32(), MainLoop().stepCounter);
  EXPECT_EQ(p.S32(), 1);
  // Globals: the count, each value, the flags.
  ASSERT_EQ(p.S32(), 2);
  p.Skip(4);  // slot 0 is unset: its kind word only
  EXPECT_EQ(p.RealValue(), 9);
  ASSERT_EQ(p.S32(), 10000);
  p.Skip(10000 * 4);
  // Rooms
  ASSERT_EQ(p.S32(), 3);
  EXPECT_EQ(p.S32(), Instance_LastId());
  EXPECT_EQ(p.S32(), tileId_);
  EXPECT_EQ(p.S32(), 1);  // slot 0 present
  EXPECT_EQ(p.Text(), "kept");
  p.Skip(4 * 6);
  EXPECT_EQ(p.Text(), "");
  p.Skip(8 * 13 * 4 + 4 + 8 * 16 * 4);
  EXPECT_EQ(p.S32(), 0);  // tiles
  ASSERT_EQ(p.S32(), 1);  // active instances
  EXPECT_EQ(p.S32(), kept_->id);
  const size_t keptRecord = p.At();
  p.Skip(62 * 4);
  EXPECT_EQ(p.S32(), 0);  // no named variables
  ASSERT_EQ(p.S32(), kTestInstanceVariables);
  for (int i = 0; i < kTestInstanceVariables; ++i) p.Skip(4);  // unset slots
  const size_t recordBytes = p.At() - keptRecord + 4;
  EXPECT_EQ(p.S32(), 0);  // deactivated
  EXPECT_EQ(p.S32(), 0);  // slot 1 empty
  EXPECT_EQ(p.S32(), 1);  // slot 2 present
  EXPECT_EQ(p.Text(), "");
  EXPECT_EQ(p.S32(), 800);
  p.Skip(4 * 5);
  EXPECT_EQ(p.Text(), "code");
  p.Skip(8 * 13 * 4);
  EXPECT_EQ(p.S32(), 0);  // views enabled
  p.Skip(16 * 4);         // view 0
  EXPECT_EQ(p.S32(), 1);
  EXPECT_EQ(p.S32(), 10);  // 10.7 saved as a whole number
  EXPECT_EQ(p.S32(), -3);
  p.Skip(13 * 4 + 6 * 16 * 4);
  ASSERT_EQ(p.S32(), 1);  // tiles
  EXPECT_EQ(p.F32(), 16.0f);
  p.Skip(4 * 6);
  EXPECT_EQ(p.F32(), 100.0f);
  EXPECT_EQ(p.S32(), tileId_);
  p.Skip(5 * 4);
  ASSERT_EQ(p.S32(), 2);  // active
  EXPECT_EQ(p.S32(), a_->id);
  p.Skip(recordBytes - 4);
  // The second record, field by field where it matters.
  EXPECT_EQ(p.S32(), b_->id);
  EXPECT_EQ(p.S32(), 0);
  EXPECT_EQ(p.S32(), kOther);
  p.Skip(4 + 6 * 4 + 4 + 4 + 4 + 4);
  EXPECT_EQ(p.F32(), 65.0f);
  EXPECT_EQ(p.F32(), 81.0f);
  p.Skip(11 * 4);
  const int32_t left = p.S32(), right = p.S32(), top = p.S32(), bottom = p.S32();
  EXPECT_EQ(left, b_->bbox_left);
  EXPECT_EQ(right, b_->bbox_right);
  EXPECT_EQ(top, b_->bbox_top);
  EXPECT_EQ(bottom, b_->bbox_bottom);
  p.Skip(3 * 4 + 3 * 4);
  EXPECT_EQ(p.S32(), 7);  // alarm[3]
  p.Skip(8 * 4 + 4 + 4 + 5 * 4 + 4 + 2 * 4 + 4 + 3 * 4 + 3 * 4);
  EXPECT_EQ(p.S32(), 0);
  ASSERT_EQ(p.S32(), kTestInstanceVariables);
  p.Skip(4);
  EXPECT_EQ(p.RealValue(), 42);
  p.Skip(4);
  ASSERT_EQ(p.S32(), 1);  // deactivated
  EXPECT_EQ(p.S32(), c_->id);
  EXPECT_EQ(p.S32(), 1);
  p.Skip(recordBytes - 8);
  // Virtual buttons: the marker and no buttons.
  EXPECT_EQ(p.S32(), 851);
  EXPECT_EQ(p.S32(), 0);
  EXPECT_EQ(p.At(), p.Size());
}

TEST_F(GameSaveTest, LoadingGivesBackRoomsIdsAndCountersWithoutEvents) {
  MakeGame();
  const std::vector<uint8_t> bytes = SaveBytes();
  const int32_t lastId = Instance_LastId();
  const int32_t lastTile = Room_LastTileId();
  const int32_t aId = a_->id, bId = b_->id, cId = c_->id, keptId = kept_->id;

  // Change everything the snapshot holds.
  GameState().score = 5;
  MainLoop().currentRoomIndex = 0;
  Room_GetCurrent()->AddInstance(0, 0, kHook);
  Room_NewTileId();
  Value g = Value::MakeReal(-1);
  Variable_SetGlobal(100001, kArrayWholeValue, &g);
  log.clear();

  const int32_t id = BufferOf(bytes);
  ASSERT_TRUE(GameLoad_QueueBuffer(id));
  EXPECT_EQ(Instance_Lookup(aId) != nullptr, true);  // nothing happens before the step
  ASSERT_TRUE(GameLoad_ApplyPending());
  EXPECT_TRUE(log.empty()) << log.front();  // no create or destroy event ran
  EXPECT_EQ(GameState().score, 1200);
  EXPECT_STREQ(GameState_CaptionText(GameState().captionHealth), "HP ");
  EXPECT_EQ(MainLoop().currentRoomIndex, 2);
  EXPECT_EQ(Instance_LastId(), lastId);
  EXPECT_EQ(Room_LastTileId(), lastTile);
  Value out = Value::MakeUndefined();
  Variable_GetGlobal(100001, kArrayWholeValue, &out);
  EXPECT_EQ(out.real, 9);

  ASSERT_EQ(MainLoop_LiveRoomCount(), 3);
  EXPECT_EQ(MainLoop_LiveRoom(1), nullptr);
  CRoom* kept = MainLoop_LiveRoom(0);
  CRoom* room = MainLoop_LiveRoom(2);
  ASSERT_TRUE(kept && room);
  EXPECT_EQ(Room_GetCurrent(), room);
  EXPECT_EQ(*kept->caption, "kept");
  EXPECT_EQ(room->width, 800);
  EXPECT_EQ(room->views[1].xview, 10.0f);
  ASSERT_EQ(room->TileCount(), 1);
  EXPECT_EQ(room->Tile(0).id, tileId_);
  // The kept room's instance is outside the id table; the current room's are in it.
  ASSERT_EQ(kept->active.count, 1);
  EXPECT_EQ(kept->active.first->id, keptId);
  EXPECT_EQ(Instance_Lookup(keptId), nullptr);
  ASSERT_EQ(room->active.count, 2);
  EXPECT_EQ(room->active.first->id, aId);
  CInstance* b = Instance_Lookup(bId);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->x, 65);
  EXPECT_EQ(b->alarm[3], 7);
  EXPECT_EQ(b->Slot(1)->real, 42);
  EXPECT_EQ(b->object_index, kOther);
  ASSERT_EQ(room->deactivated.count, 1);
  EXPECT_NE(Instance_Lookup(cId), nullptr);
  EXPECT_TRUE(Instance_Lookup(cId)->deactivated);
  EXPECT_EQ(Instance_IdTableCount(), 3);
  // The game's own buffer stays.
  EXPECT_NE(GetBufferById(id), nullptr);
  EXPECT_FALSE(GameLoad_ApplyPending());  // nothing queued any more
}

TEST_F(GameSaveTest, DamagedSnapshotsLeaveTheGameUntouched) {
  // Noise behind a valid marker may claim another number of globals: that runtime error is
  // caught here rather than ending the run.
  CatchErrors = true;
  MakeGame();
  const std::vector<uint8_t> bytes = SaveBytes();
  GameState().score = 77;
  const int32_t ids = Instance_IdTableCount();
  const int32_t lastId = Instance_LastId();
  CRoom* room = Room_GetCurrent();
  const auto untouched = [&] {
    return GameState().score == 77 && Instance_IdTableCount() == ids && Room_GetCurrent() == room &&
           Instance_LastId() == lastId && Instance_Lookup(b_->id) == b_ && MainLoop_LiveRoomCount() == 3;
  };
  // Every truncation point.
  for (size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
    const int32_t id = cut.empty() ? CreateBuffer(1, buffer_grow, 1) : BufferOf(cut);
    ASSERT_TRUE(GameLoad_QueueBuffer(id));
    ASSERT_FALSE(GameLoad_ApplyPending());
    ASSERT_TRUE(untouched());
    DeleteBufferById(id);
  }
  EXPECT_NE(Output().find("is damaged"), std::string::npos);
  // Random bytes, and random bytes behind a valid marker.
  std::mt19937 random(23);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> noise(size_t(random() % 600));
    for (uint8_t& byte : noise) byte = uint8_t(random());
    if (round % 2 == 0 && noise.size() >= 4) std::memcpy(noise.data(), bytes.data(), 4);
    const int32_t id = noise.empty() ? CreateBuffer(1, buffer_grow, 1) : BufferOf(noise);
    ASSERT_TRUE(GameLoad_QueueBuffer(id));
    ASSERT_FALSE(GameLoad_ApplyPending());
    ASSERT_TRUE(untouched()) << round;
    DeleteBufferById(id);
  }
  // Another number of globals: "Save game format has changed", nothing applied.
  Variable_CreateGlobalObject(3, kTestInstanceVariables);
  RuntimeError_Reset();
  CatchErrors = true;
  const int32_t id = BufferOf(bytes);
  ASSERT_TRUE(GameLoad_QueueBuffer(id));
  EXPECT_FALSE(GameLoad_ApplyPending());
  EXPECT_STREQ(RuntimeError_LastCaught(), "Save game format has changed");
  EXPECT_TRUE(untouched());
  CatchErrors = false;
}

TEST_F(GameSaveTest, ExtraInstanceSlotsAreDroppedWithAWarning) {
  MakeGame();
  const std::vector<uint8_t> bytes = SaveBytes();
  GameData().instanceVariableCount = 1;
  ASSERT_TRUE(GameLoad_QueueBuffer(BufferOf(bytes)));
  ASSERT_TRUE(GameLoad_ApplyPending());
  EXPECT_NE(Output().find("WARNING! game_load variable mismatch - unpredictable results!"), std::string::npos);
  CInstance* b = Room_GetCurrent()->active.last;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->slot_count, 1);
  GameData().instanceVariableCount = kTestInstanceVariables;
}

// Every field of the saved instance record set to a value of its own (k apart per instance).
void SetEveryField(CInstance* i, float k) {
  i->sprite_index = 40 + int32_t(k);
  float f = 1.25f + k;
  for (float* v : {&i->image_index, &i->image_speed, &i->image_xscale, &i->image_yscale, &i->image_angle,
                   &i->image_alpha, &i->x, &i->y, &i->xstart, &i->ystart, &i->xprevious, &i->yprevious,
                   &i->direction, &i->speed, &i->friction, &i->gravity_direction, &i->gravity, &i->hspeed,
                   &i->vspeed, &i->path_position, &i->path_positionprevious, &i->path_speed, &i->path_scale,
                   &i->path_orientation, &i->path_origin_x, &i->path_origin_y, &i->timeline_position_previous,
                   &i->timeline_position, &i->timeline_speed})
    *v = (f += 1.5f);
  i->image_blend = 0xFFA0B0C0u - uint32_t(k);
  i->mask_index = 30 + int32_t(k);
  i->depth = k - 7.5f;  // in list order: a load sorts by depth
  i->precise_mask = true;
  i->visible = false;
  i->solid = true;
  i->persistent = true;
  for (int a = 0; a < 12; ++a) i->alarm[a] = a * 3 - 1 + int32_t(k);
  i->path_index = 5;
  i->path_endaction = 3;
  i->timeline_index = 2;
  i->timeline_running = true;
  i->timeline_loop = true;
  i->outside_room = true;
}

// Slots past the game's count hold variables made at run time, named in this run's order.
class RunTimeVariablesTest : public GameSaveTest {
 protected:
  void SetUp() override {
    GameSaveTest::SetUp();
    // A real game's name list starts with every name its code uses: the declared slots are named.
    Code_Variable_Reset();
    for (int n = 0; n < kTestInstanceVariables; ++n) Code_Variable_FindOrAdd(("declared_" + std::to_string(n)).c_str());
  }
  static Value Real(double v) { return Value::MakeReal(v); }
  static Value Text(const char* text) {
    Value v = Value::MakeUndefined();
    Value_MakeString(&v, text);
    return v;
  }
  static void SetVar(CInstance* i, const char* name, Value v) {
    ASSERT_TRUE(Variable_SetValue(i, Code_Variable_Find(name), kArrayWholeValue, &v));
    if (v.NeedsRelease()) Value_Free(&v);
  }
  static void SetGlobal(const char* name, Value v) {
    Variable_SetGlobal(Code_Variable_Find(name), kArrayWholeValue, &v);
    if (v.NeedsRelease()) Value_Free(&v);
  }
  // A variable as a text: the real's digits or the string ("<unset>" when it holds nothing).
  static std::string Describe(const Value& v) {
    if (v.Is(ValueKind::Real)) return std::to_string(v.real);
    if (v.Is(ValueKind::String)) return Value_GetStringText(&v);
    return v.Is(ValueKind::Unset) ? "<unset>" : "<kind " + std::to_string(v.kind) + ">";
  }
  static std::string GetVar(CInstance* i, const char* name) {
    Value out = Value::MakeUnset();
    Variable_GetValue(i, Code_Variable_Find(name), kArrayWholeValue, &out);
    const std::string text = Describe(out);
    if (out.NeedsRelease()) Value_Free(&out);
    return text;
  }
  static std::string GetGlobal(const char* name) {
    Value out = Value::MakeUnset();
    Variable_GetGlobal(Code_Variable_Find(name), kArrayWholeValue, &out);
    const std::string text = Describe(out);
    if (out.NeedsRelease()) Value_Free(&out);
    return text;
  }
  // The game of MakeGame with every record field set, string and real slots, and variables made
  // at run time on an active, a deactivated and a kept instance and among the globals.
  void MakeFullGame() {
    MakeGame();
    float k = 0;
    for (CInstance* i : {kept_, a_, b_, c_}) SetEveryField(i, k += 10);
    c_->deactivated = true;
    c_->SetMarked(true);
    SetVar(a_, "declared_0", Text("slot text"));
    SetVar(b_, "new_name", Real(123));
    SetVar(c_, "label", Text("run-time text"));
    SetVar(kept_, "kept_var", Real(-5.5));
    SetGlobal("brand_new", Real(55));
    SetGlobal("global_text", Text("made at run time"));
    SetGlobal("declared_0", Text("declared global"));
    // A name among the instance slots, set as a global: past the globals the game declares.
    SetGlobal("declared_2", Real(2.5));
  }
  void ExpectFullGameVariables() {
    CRoom* room = Room_GetCurrent();
    ASSERT_NE(room, nullptr);
    CInstance* a = Instance_Lookup(aId_);
    CInstance* b = Instance_Lookup(bId_);
    CInstance* c = room->deactivated.first;
    CInstance* kept = MainLoop_LiveRoom(0) ? MainLoop_LiveRoom(0)->active.first : nullptr;
    ASSERT_TRUE(a && b && c && kept);
    EXPECT_EQ(GetVar(a, "declared_0"), "slot text");
    EXPECT_EQ(GetVar(b, "declared_1"), std::to_string(42.0));
    EXPECT_EQ(GetVar(b, "new_name"), std::to_string(123.0));
    EXPECT_EQ(GetVar(c, "label"), "run-time text");
    EXPECT_EQ(GetVar(kept, "kept_var"), std::to_string(-5.5));
    EXPECT_EQ(GetVar(a, "new_name"), "<unset>");
    EXPECT_EQ(GetGlobal("brand_new"), std::to_string(55.0));
    EXPECT_EQ(GetGlobal("global_text"), "made at run time");
    EXPECT_EQ(GetGlobal("declared_0"), "declared global");
    EXPECT_EQ(GetGlobal("declared_2"), std::to_string(2.5));
    EXPECT_TRUE(c->Marked());
    EXPECT_EQ(b->alarm[11], 11 * 3 - 1 + 30);
    EXPECT_EQ(b->image_blend, 0xFFA0B0C0u - 30);
  }
  int32_t aId_ = 0, bId_ = 0;
};

// Every field of the record, string and real slots and variables made at run time come back from
// a load, and the game saved again gives the same bytes.
TEST_F(RunTimeVariablesTest, ARoundTripGivesEveryVariableBackAndTheSameBytes) {
  MakeFullGame();
  aId_ = a_->id;
  bId_ = b_->id;
  const std::vector<uint8_t> first = SaveBytes();
  LayoutParser p(first);
  EXPECT_EQ(p.S32(), kSaveFormatRunTimeMarker);

  // The running game moves on: fields, slots and run-time variables change or go.
  SetVar(b_, "new_name", Real(-1));
  SetGlobal("brand_new", Real(-1));
  SetEveryField(b_, 99);
  Room_GetCurrent()->AddInstance(3, 4, kOther);
  log.clear();
  ASSERT_TRUE(GameLoad_QueueBuffer(BufferOf(first)));
  ASSERT_TRUE(GameLoad_ApplyPending());
  EXPECT_EQ(Output().find("WARNING"), std::string::npos) << Output();
  ExpectFullGameVariables();
  EXPECT_EQ(SaveBytes(), first);
}

// A run that has not named the variables yet (the game started again, then loaded) gives them
// ids of its own, in another order, and finds every one by its name.
TEST_F(RunTimeVariablesTest, ALaterRunFindsTheVariablesByName) {
  MakeFullGame();
  aId_ = a_->id;
  bId_ = b_->id;
  const int32_t oldSlot = Code_Variable_Find("new_name");
  const std::vector<uint8_t> first = SaveBytes();

  Code_Variable_Reset();
  for (int n = 0; n < kTestInstanceVariables; ++n) Code_Variable_FindOrAdd(("declared_" + std::to_string(n)).c_str());
  Code_Variable_FindOrAdd("named_first_this_time");
  ASSERT_TRUE(GameLoad_QueueBuffer(BufferOf(first)));
  ASSERT_TRUE(GameLoad_ApplyPending());
  EXPECT_NE(Code_Variable_Find("new_name"), oldSlot);
  ExpectFullGameVariables();
  EXPECT_EQ(GetVar(Instance_Lookup(bId_), "named_first_this_time"), "<unset>");
}

// Without run-time variables the snapshot keeps its first layout: the marker 851 and exactly the
// declared slots in each record.
TEST_F(RunTimeVariablesTest, WithoutRunTimeVariablesTheFirstLayoutStands) {
  MakeGame();
  const std::vector<uint8_t> bytes = SaveBytes();
  LayoutParser p(bytes);
  EXPECT_EQ(p.S32(), kSaveFormatMarker);
  // A slot past the count that holds nothing, or that no name reached, changes nothing.
  b_->SlotForWrite(kTestInstanceVariables + 40);
  Value stray = Value::MakeReal(8);
  b_->SlotForWrite(Code_Variable_Count() + 5)->Assign(&stray);
  EXPECT_EQ(SaveBytes(), bytes);
}

// A snapshot the runner wrote before run-time variables were kept by name: a record could carry
// every slot the instance had grown to. It still loads; the slots past the game's are dropped with
// the warning.
TEST_F(RunTimeVariablesTest, AnEarlierSnapshotWithGrownSlotsStillLoads) {
  MakeGame();
  const std::vector<uint8_t> bytes = SaveBytes();
  // b's slots as written: the count, unset, the real 42, unset.
  const int32_t id = CreateBuffer(64, buffer_grow, 1);
  IBuffer* scratch = GetBufferById(id);
  Value unset = Value::MakeUnset();
  Value real = Value::MakeReal(42);
  Value extra = Value::MakeReal(77);
  IBuffer_WriteS32(scratch, kTestInstanceVariables);
  for (const Value* v : {&unset, &real, &unset}) Value_WriteToBuffer(v, scratch);
  const std::vector<uint8_t> slots(scratch->data, scratch->data + scratch->Position());
  scratch->Seek(0, 0);
  IBuffer_WriteS32(scratch, kTestInstanceVariables + 1);
  for (const Value* v : {&unset, &real, &unset, &extra}) Value_WriteToBuffer(v, scratch);
  const std::vector<uint8_t> grown(scratch->data, scratch->data + scratch->Position());
  DeleteBufferById(id);
  const auto at = std::search(bytes.begin(), bytes.end(), slots.begin(), slots.end());
  ASSERT_NE(at, bytes.end());
  std::vector<uint8_t> earlier(bytes.begin(), at);
  earlier.insert(earlier.end(), grown.begin(), grown.end());
  earlier.insert(earlier.end(), at + long(slots.size()), bytes.end());

  const int32_t bId = b_->id;
  ASSERT_TRUE(GameLoad_QueueBuffer(BufferOf(earlier)));
  ASSERT_TRUE(GameLoad_ApplyPending());
  EXPECT_NE(Output().find("WARNING! game_load variable mismatch - unpredictable results!"), std::string::npos);
  CInstance* b = Instance_Lookup(bId);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Slot(1)->real, 42);
  EXPECT_EQ(b->slot_count, kTestInstanceVariables);
}

// A game whose objects declare no instance variables: records carry no slots, so its own snapshot
// loads (and its variables, kept by name in each record's list, come back).
TEST_F(GameSaveTest, AGameWithoutInstanceVariablesLoadsItsOwnSnapshot) {
  GameData().instanceVariableCount = 0;
  MakeGame();
  CInstance* plain = Room_GetCurrent()->AddInstance(9, 9, kOther);
  ASSERT_EQ(plain->slots, nullptr);
  Value v = Value::MakeReal(31);
  const int32_t name = Code_Variable_FindOrAdd("listed");
  ASSERT_TRUE(Variable_SetValue(plain, name, kArrayWholeValue, &v));
  const int32_t plainId = plain->id;
  const std::vector<uint8_t> bytes = SaveBytes();
  plain->x = 500;
  ASSERT_TRUE(GameLoad_QueueBuffer(BufferOf(bytes)));
  ASSERT_TRUE(GameLoad_ApplyPending());
  EXPECT_EQ(Output().find("WARNING"), std::string::npos) << Output();
  CInstance* loaded = Instance_Lookup(plainId);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->x, 9);
  Value out = Value::MakeUnset();
  ASSERT_TRUE(Variable_GetValue(loaded, name, kArrayWholeValue, &out));
  EXPECT_EQ(out.real, 31);
  EXPECT_EQ(SaveBytes(), bytes);
  GameData().instanceVariableCount = kTestInstanceVariables;
}

TEST_F(GameSaveTest, TheLoadQueueAndItsMessages) {
  MakeGame();
  ScratchSaveArea area;
  Platform_RegisterServices();
  EXPECT_FALSE(GameLoad_QueueBuffer(4242));
  EXPECT_FALSE(GameLoad_QueueFile(nullptr));
  EXPECT_FALSE(GameLoad_QueueFile("missing.sav"));
  ASSERT_TRUE(GameSave_ToFile("slot1.sav"));
  EXPECT_TRUE(std::filesystem::exists(area.Root() + "slot1.sav"));
  ASSERT_TRUE(GameLoad_QueueFile("slot1.sav"));
  EXPECT_FALSE(GameLoad_QueueFile("slot1.sav"));
  EXPECT_FALSE(GameLoad_QueueBuffer(CreateBuffer(4, buffer_grow, 1)));
  const int32_t buffers = BufferTable_SlotCount();
  GameState().score = 3;
  ASSERT_TRUE(GameLoad_ApplyPending());
  EXPECT_EQ(GameState().score, 1200);
  // The buffer made for the file is gone.
  int32_t live = 0;
  for (int32_t i = 0; i < buffers; ++i) live += GetBufferById(i) != nullptr;
  EXPECT_EQ(live, 1);  // the one the test made
  // The room request -300 loads the file named for it.
  GameState().score = 4;
  GameLoad_RequestFile("slot1.sav");
  EXPECT_EQ(MainLoop().roomRequest, kRoomRequestLoad);
  LoadGame();
  EXPECT_EQ(MainLoop().roomRequest, kRoomRequestNone);
  ASSERT_TRUE(GameLoad_ApplyPending());
  EXPECT_EQ(GameState().score, 1200);
  EXPECT_EQ(Output(),
            "WARNING: No buffer available for 4242\n"
            "WARNING: Game load failed, null filename passed\n"
            "WARNING: Game load failed, missing.sav not found\n"
            "WARNING: Load game being ignored due to load game already queued\n"
            "WARNING: Load game being ignored due to load game already queued\n");
}

TEST_F(GameSaveTest, AFailedSaveKeepsTheLastGoodFile) {
  MakeGame();
  ScratchSaveArea area;
  Platform_RegisterServices();
  ASSERT_TRUE(GameSave_ToFile("keep.sav"));
  const std::string path = area.Root() + "keep.sav";
  std::ifstream first(path, std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
  ASSERT_GT(good.size(), 1000u);
  // Files may not grow past 512 bytes: the new snapshot cannot be written.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 512;
  setrlimit(RLIMIT_FSIZE, &small);
  GameState().score = 99;
  const bool written = GameSave_ToFile("keep.sav");
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  std::ifstream after(path, std::ios::binary);
  const std::string kept((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, good);
  // Nothing else was left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(area.Root())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

// The save action writes the file at once; the load action queues it for the next step.
TEST_F(GameSaveTest, TheSaveAndLoadActionsGoThroughTheSaveArea) {
  MakeGame();
  ScratchSaveArea area;
  Platform_RegisterServices();
  Function_Free();
  RegisterActionFunctions();
  const auto act = [](const char* name, const char* file) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    Value text = Value::MakeUndefined();
    Value_MakeString(&text, file);
    Value* args[] = {&text};
    Value result = Value::MakeUndefined();
    Function_CallByIndex(nullptr, nullptr, result, 1, id, args);
    Value_Free(&text);
  };
  act("action_save_game", "act.sav");
  EXPECT_TRUE(std::filesystem::exists(area.Root() + "act.sav"));
  CRoom* room = Room_GetCurrent();
  room->AddInstance(0, 0, kOther);
  act("action_load_game", "act.sav");
  act("action_load_game", "act.sav");
  EXPECT_EQ(Room_GetCurrent()->active.count, 3);  // nothing changes before the step
  ASSERT_TRUE(GameLoad_ApplyPending());
  EXPECT_EQ(Room_GetCurrent()->active.count, 2);
  act("action_load_game", "missing.sav");
  EXPECT_FALSE(GameLoad_ApplyPending());
  EXPECT_EQ(Output(),
            "WARNING: Load game being ignored due to load game already queued\n"
            "WARNING: Game load failed, missing.sav not found\n");
  Function_Free();
}

// Counts the window fits.
struct WindowFits : RenderServices {
  void GR_Window_FitToRoom() override { ++fits; }
  int fits = 0;
};

// The layer list: each layer's id and the ids of its instance elements.
std::vector<std::pair<int32_t, std::vector<int32_t>>> LayerContents() {
  std::vector<std::pair<int32_t, std::vector<int32_t>>> out;
  for (CLayer* layer = Layer_First(); layer; layer = layer->next) {
    out.push_back({layer->id, {}});
    for (LayerElement* e = layer->first; e; e = e->next)
      if (e->kind == LayerElementKind::Instance) out.back().second.push_back(e->instance->id);
  }
  return out;
}

// Rooms with layers: whether the game is loaded in the saved room or in another one, the saved
// room's layers come back with every instance where it was (a placed instance on the layer that
// placed it, one made at run time on the first), and the window is fitted to the loaded room.
TEST_F(GameSaveTest, ALoadedRoomGetsItsLayersBackAndTheWindowFitsIt) {
  datapack::Room first;
  first.name = "first";
  first.version = 2;
  first.instances = {{10, 10, kOther, 100001}, {20, 20, kOther, 100002}};
  datapack::RoomLayer instancesLayer;
  instancesLayer.id = 4;
  instancesLayer.kind = 2;
  instancesLayer.depthIndex = 3;
  instancesLayer.instances = {100002};
  datapack::RoomLayer tilesLayer;
  tilesLayer.id = 9;
  tilesLayer.kind = 3;
  tilesLayer.tiles.resize(2);
  first.layers = {instancesLayer, tilesLayer};
  datapack::Room second;
  second.name = "second";
  second.version = 2;
  datapack::RoomLayer backgroundLayer;
  backgroundLayer.id = 7;
  backgroundLayer.kind = 1;
  second.layers = {backgroundLayer};
  rooms_ = {first, second};
  header_.lastInstanceId = 100002;
  ASSERT_TRUE(BuildAndLoad());
  Variable_CreateGlobalObject(2, kTestInstanceVariables);
  WindowFits window;
  RenderServiceSlot().Set(&window);

  StartRoom(0, false);
  const int32_t added = Room_GetCurrent()->AddInstance(30, 30, kOther)->id;
  const std::vector<std::pair<int32_t, std::vector<int32_t>>> saved = {{9, {100001, added}}, {4, {100002}}};
  ASSERT_EQ(LayerContents(), saved);
  const std::vector<uint8_t> bytes = SaveBytes();

  for (bool elsewhere : {false, true}) {
    SCOPED_TRACE(elsewhere);
    if (elsewhere) {
      GotoRoom(1);
      ASSERT_EQ(LayerContents(), (std::vector<std::pair<int32_t, std::vector<int32_t>>>{{7, {}}}));
    }
    window.fits = 0;
    ASSERT_TRUE(GameLoad_QueueBuffer(BufferOf(bytes)));
    ASSERT_TRUE(GameLoad_ApplyPending());
    EXPECT_EQ(window.fits, 1);
    EXPECT_EQ(LayerContents(), saved);
    for (int32_t id : {100001, 100002, added}) {
      ASSERT_NE(Instance_Lookup(id), nullptr) << id;
      EXPECT_TRUE(Instance_Lookup(id)->on_layer) << id;
    }
    EXPECT_EQ(Instance_Lookup(100002)->layer_id, 4);
  }
  // Leaving the loaded room empties the list again.
  EndRoom(false);
  EXPECT_EQ(Layer_First(), nullptr);
}

// A room with a physics world is reported as a fatal error and written all the same, without its
// world: the snapshot still loads whole.
TEST_F(GameSaveTest, ARoomWithPhysicsIsReportedAndSavedWithoutItsWorld) {
  MakeGame();
  Room_GetCurrent()->physicsWorld = true;
  const std::vector<uint8_t> bytes = SaveBytes();
  EXPECT_NE(Output().find("ERROR!!! :: ERROR: game_save unavailable for rooms using physics\n"), std::string::npos);
  EXPECT_TRUE(ErrorAborting);
  EXPECT_EQ(MainLoop().roomRequest, kRoomRequestAbort);

  RuntimeError_Reset();
  MainLoop().roomRequest = kRoomRequestNone;
  Room_GetCurrent()->AddInstance(0, 0, kOther);
  ASSERT_TRUE(GameLoad_QueueBuffer(BufferOf(bytes)));
  ASSERT_TRUE(GameLoad_ApplyPending());
  EXPECT_FALSE(Room_GetCurrent()->physicsWorld);
  EXPECT_EQ(Room_GetCurrent()->active.count, 2);
  EXPECT_EQ(Room_GetCurrent()->width, 800);
}

}  // namespace
