// 3-D models on the recording device: the recorder's conversions of strips and fans, recordings
// made once per texture and drawn from their own buffers, recolouring, the model table, the file
// text against Python's formatting, every record kind round-tripped, damaged files, and the model
// built-ins' answers.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/render/d3d_builtins.h"
#include "engine/render/graphics_recorder.h"
#include "engine/render/model.h"
#include "tests/render/render_test_support.h"

namespace model_test {

// Drives models through the recording device and through the built-ins called by name. The fixture
// puts the model table, the primitive store, the error state and the function table back to a
// known start around each test, so ids and draw counts don't depend on the test before. Drawing
// tests add records to a model, draw it, then read the logged device calls and vertex bytes. File
// tests work on text in memory or in a scratch folder that goes at the end.
class ModelTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    Model_Reset();
    GR_Prim_Reset();
    RuntimeError_Reset();
    ShowErrorDialogs = false;
    Function_Free();
    RegisterD3DFunctions();
    device_->keepAllVertices = true;
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::filesystem::path(testing::TempDir()) / ("model_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    Function_Free();
    Model_Reset();
    GR_Prim_Reset();
    RuntimeError_Reset();
    RecordingDeviceTest::TearDown();
  }
  // Only x differs between these vertices, so x serves as the vertex's number and Xs can read the
  // order back.
  static Prim3DVertex At(float x) { return Prim3DVertex{x, 0, 0, 0, 0, 0, 0, 0, 0}; }
  static std::vector<int> Xs(const std::vector<Prim3DVertex>& v) {
    std::vector<int> out;
    for (const Prim3DVertex& p : v) out.push_back(int(p.x));
    return out;
  }
  // Runs a built-in by its registered name, as a game's call would. The pointers lead into args,
  // so args must not grow once they are taken. With console given, its text is replaced by what
  // this one call printed, so an empty string afterwards means the call was silent.
  double Call(const char* name, std::vector<Value> args, std::string* console = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    std::vector<Value*> pointers;
    for (Value& v : args) pointers.push_back(&v);
    Value result = Value::MakeUndefined();
    if (console) testing::internal::CaptureStdout();
    Function_CallByIndex(nullptr, nullptr, result, int(args.size()), id, pointers.data());
    if (console) *console = testing::internal::GetCapturedStdout();
    for (Value& v : args)
      if (v.NeedsRelease()) Value_Free(&v);
    // An answer that is not a real number comes back as -12345, which no test expects, so it can't
    // pass for a 0, 1 or -1.
    return result.Is(ValueKind::Real) ? result.real : -12345;
  }
  static Value Text(const std::string& s) {
    Value v = Value::MakeUndefined();
    Value_SetStringBytes(&v, s.data(), s.size());
    return v;
  }
  static Value N(double d) { return Value::MakeReal(d); }
  std::string Path(const char* name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

TEST_F(ModelTest, TheRecorderTurnsStripsAndFansIntoLists) {
  GraphicsRecorder r;
  const Prim3DVertex five[5] = {At(0), At(1), At(2), At(3), At(4)};
  r.Record(5, 5, five);  // 3 triangles, the middle one reversed
  // Strip triangle i uses vertices i, i+1 and i+2. The odd one is read from its far end, 3 2 1
  // instead of 1 2 3, so that all three face the same way in the list.
  EXPECT_EQ(Xs(r.triangles.vertices), (std::vector<int>{0, 1, 2, 3, 2, 1, 2, 3, 4}));
  // Recordings add up: a fan of 4 makes 2 triangles, so 6 vertices follow the 9 of the strip, and
  // the check below starts at offset 9.
  r.Record(6, 4, five);
  EXPECT_EQ(r.triangles.vertices.size(), 15u);
  EXPECT_EQ(Xs(std::vector<Prim3DVertex>(r.triangles.vertices.begin() + 9, r.triangles.vertices.end())),
            (std::vector<int>{0, 1, 2, 0, 2, 3}));
  r.Record(3, 4, five);  // a line strip of 4 is 6 list vertices
  EXPECT_EQ(Xs(r.lines.vertices), (std::vector<int>{0, 1, 1, 2, 2, 3}));
  r.Record(2, 2, five);
  EXPECT_EQ(r.lines.vertices.size(), 8u);
  r.Record(1, 3, five);
  EXPECT_EQ(Xs(r.points.vertices), (std::vector<int>{0, 1, 2}));
  r.Record(5, 2, five);  // too short for a triangle
  r.Record(4, 0, five);
  // Neither short call added a vertex, so the count is still 9 + 6.
  EXPECT_EQ(r.triangles.vertices.size(), 15u);
}

TEST_F(ModelTest, AModelIsRecordedOncePerTextureAndRecolouredWithTheDrawColour) {
  const int32_t id = Model_Create();
  // This pointer is read again after a second model is created, so creating a model must not move
  // the others.
  Graphics3DModel* m = Model_Get(id);
  ModelRecord block;
  block.kind = kModelBlock;
  const float values[8] = {0, 0, 0, 10, 10, 10, 1, 1};
  std::memcpy(block.values, values, sizeof values);
  m->AddRecord(block);
  GR_Draw_SetColour(0xFF0000);
  Model_Draw(id, 1, 2, 3, -1);
  std::vector<DeviceCall> draws = Calls(DeviceCall::Draw);
  ASSERT_EQ(draws.size(), 1u);  // the replay went to the recording, not the batch
  EXPECT_EQ(draws[0].a, 4);
  // Six faces of two triangles each.
  EXPECT_EQ(draws[0].b, 12);
  EXPECT_EQ(draws[0].value, 36u);
  ASSERT_EQ(m->recorders.size(), 1u);
  const void* buffer = draws[0].object;
  // The world transform is the translation only for the draw.
  const std::vector<DeviceCall> transforms = Calls(DeviceCall::Transform);
  ASSERT_GE(transforms.size(), 2u);
  // The last two transforms are the one set for the draw, with x = 1 in the translation row, and
  // the one that puts it back.
  EXPECT_EQ(transforms[transforms.size() - 2].matrix.m[3][0], 1.0f);
  EXPECT_EQ(transforms.back().matrix.m[3][0], 0.0f);

  // Again with the same texture: no replay, the same buffer.
  calls_.clear();
  Model_Draw(id, 0, 0, 0, -1);
  draws = Calls(DeviceCall::Draw);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].object, buffer);
  EXPECT_EQ(m->recorders.size(), 1u);
  Prim3DVertex first;
  std::memcpy(&first, device_->lastVertices.data(), sizeof first);
  // Draw colours hold blue in the high byte and device colours hold it in the low byte, so
  // 0xFF0000 becomes 0x0000FF. Its bit 0 is then cleared, giving FE, and full alpha goes on top.
  EXPECT_EQ(first.colour, 0xFF0000FEu);

  // A new draw colour recolours the recording (its buffer made again).
  GR_Draw_SetColour(0x00FF00);
  Model_Draw(id, 0, 0, 0, -1);
  std::memcpy(&first, device_->lastVertices.data(), sizeof first);
  EXPECT_EQ(first.colour, 0xFF00FF00u);
  // Another texture: another recording.
  std::vector<uint32_t> texels(4, 0xFFFFFFFFu);
  // Four texels of 4 bytes are the 16 bytes passed.
  const int texture = GR_Texture_CreateFromPixels(2, 2, reinterpret_cast<const uint8_t*>(texels.data()), 16);
  Model_Draw(id, 0, 0, 0, texture);
  // The recording made for texture -1 stays beside the new one.
  EXPECT_EQ(m->recorders.size(), 2u);
  EXPECT_NE(Calls(DeviceCall::Texture).back().object, nullptr);

  // A model of coloured vertices only keeps its colours whatever the draw colour.
  const int32_t coloured = Model_Create();
  Graphics3DModel* c = Model_Get(coloured);
  ModelRecord begin;
  begin.kind = kModelBegin;
  // Type 4 is a triangle list, so the three vertices below make one triangle.
  begin.values[0] = 4;
  c->AddRecord(begin);
  for (int i = 0; i < 3; ++i) {
    ModelRecord v;
    v.kind = kModelVertexColour;
    v.values[0] = float(i);
    // The colour sits in an integer slot, between the float slots of the position and the alpha.
    v.integers[3] = 0x0000FF;
    v.values[4] = 1;
    c->AddRecord(v);
  }
  ModelRecord end;
  end.kind = kModelEnd;
  c->AddRecord(end);
  Model_Draw(coloured, 0, 0, 0, -1);
  // The key is 0 although the draw colour is 0x00FF00 here: nothing in this recording depends on
  // the draw colour, so the change below has nothing to recolour.
  EXPECT_EQ(c->recorders[0]->colourKey, 0u);
  GR_Draw_SetColour(0x0000FF);
  Model_Draw(coloured, 0, 0, 0, -1);
  std::memcpy(&first, device_->lastVertices.data(), sizeof first);
  // A vertex with its own colour has bit 16 set. Red is 255 here, so the bit is there already and
  // the sum is plain 0xFFFF0000.
  EXPECT_EQ(first.colour, 0xFFFF0000u | 1u << 16);

  // Clearing drops the recordings; destroying frees the slot for the next model.
  Model_Clear(id);
  // Clearing leaves the model itself in the table, so m may still be read until the destroy below.
  EXPECT_TRUE(m->recorders.empty());
  EXPECT_TRUE(m->records.empty());
  Model_Destroy(id);
  EXPECT_EQ(Model_Get(id), nullptr);
  EXPECT_EQ(Model_Create(), id);
  // Ids outside the table or without a model must be ignored; these three calls pass by returning.
  Model_Destroy(-1);
  Model_Destroy(1000);
  Model_Draw(77, 0, 0, 0, -1);
  GR_Texture_Free(texture);
}

TEST_F(ModelTest, TheFileTextMatchesPythonsFormattingAndEveryKindRoundTrips) {
  std::vector<ModelRecord> records;
  for (int kind = 0; kind < kModelKinds; ++kind) {
    ModelRecord r;
    r.kind = kind;
    for (int i = 0; i < 10; ++i) {
      if (ModelRecord_IsInteger(kind, i))
        r.integers[i] = (kind * 7 + i) * (i == 8 && kind != kModelEllipsoid ? 0 : 1) + (i == 8 ? 1 : 0);
      else
        r.values[i] = float(kind) * 1.5f - float(i) * 0.03125f + (i == 2 ? 12345.678f : 0.0f);  // four decimals kept
    }
    records.push_back(r);
  }
  const std::string text = Model_FormatFile(records);
  // Python writes the same lines from the same numbers.
  std::string script = "import sys\nout='100\\n%d\\n' % " + std::to_string(records.size()) + "\n";
  for (const ModelRecord& r : records) {
    script += "out+='%d' % " + std::to_string(r.kind) + "\n";
    for (int i = 0; i < 10; ++i) {
      char number[64];
      // Nine significant digits write a tie such as 2.90625 exactly, so Python rounds the same
      // number as the engine.
      std::snprintf(number, sizeof number, "%.9g",
                    ModelRecord_IsInteger(r.kind, i) ? double(r.integers[i]) : double(r.values[i]));
      // Integer slots are written with four decimals too: 17 becomes 17.0000.
      script += std::string("out+=' %10.4f' % ") + number + "\n";
    }
    script += "out+='\\n'\n";
  }
  script += "open(sys.argv[1],'w').write(out)\n";
  const std::string scriptPath = Path("write.py"), expectedPath = Path("expected.txt");
  // The unnamed stream closes at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(scriptPath) << script;
  ASSERT_EQ(std::system(("python3 " + scriptPath + " " + expectedPath).c_str()), 0);
  std::ifstream in(expectedPath, std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, expected);
  EXPECT_EQ(text.substr(0, 7), "100\n16\n");

  std::vector<ModelRecord> back;
  std::string why;
  ASSERT_TRUE(Model_ParseFile(text.data(), text.size(), &back, &why)) << why;
  ASSERT_EQ(back.size(), records.size());
  for (size_t k = 0; k < back.size(); ++k) {
    EXPECT_EQ(back[k].kind, records[k].kind);
    for (int i = 0; i < 10; ++i) {
      if (ModelRecord_IsInteger(back[k].kind, i))
        EXPECT_EQ(back[k].integers[i], records[k].integers[i]) << k << " " << i;
      else
        EXPECT_NEAR(back[k].values[i], records[k].values[i], 1e-4) << k << " " << i;
    }
  }
}

TEST_F(ModelTest, DamagedFilesAreRefused) {
  const std::string good = "1 1 2 3 0 0 0 0 0 0 0\n";
  // Kind and ten fields are all there, so only the length of the line can get it refused.
  const std::string longLine = "2" + std::string(1100, ' ') + " 1 2 3 0 0 0 0 0 0 0\n";
  struct Case {
    std::string text;
    bool ok;
  };
  // A good file is the number 100, the record count, then one line per record with its kind and
  // ten fields. Most cases change one thing in that. The last gives its length outright, because a
  // string built from the bare literal would end at the zero byte inside it.
  const Case cases[] = {
      {"100\n1\n" + good, true},
      {"\r\n\n100\r\n1\r\n\r\n" + good, true},  // blank lines and CR LF are skipped
      {"100\n0\n", true},
      {"101\n1\n" + good, false},
      {"", false},
      {"100", false},
      {"100\n", false},
      {"100\n2\n" + good, false},            // fewer lines than records
      {"100\n-1\n", false},
      {"100\n1.5\n" + good, false},
      {"100\n99999999999\n" + good, false},  // more records than the file could hold
      {"100\nx\n" + good, false},
      {"100\n1\n1 1 2 3 0 0 0 0 0 0\n", false},  // a field short
      {"100\n1\n1 1 2 3 0 0 0 0 0 0 0 0\n", false},  // a field more
      {"100\n1\n1 1 2 nan 0 0 0 0 0 0 0\n", false},
      {"100\n1\n1 1 2 inf 0 0 0 0 0 0 0\n", false},
      {"100\n1\n1 1 2 1e999 0 0 0 0 0 0 0\n", false},
      {"100\n1\n1 1 2 1e39 0 0 0 0 0 0 0\n", false},  // past the largest float
      {"100\n1\n1 1 2 3 0 0 0 0 0 0 z\n", false},
      {"100\n1\n" + longLine, false},
      {std::string("100\n1\n1 1 2\0 3 0 0 0 0 0 0 0\n", 30), false},
  };
  for (const Case& c : cases) {
    std::vector<ModelRecord> out;
    std::string why;
    EXPECT_EQ(Model_ParseFile(c.text.data(), c.text.size(), &out, &why), c.ok) << c.text.substr(0, 60) << ": " << why;
  }
}

TEST_F(ModelTest, TheModelBuiltinsSaveLoadAndAnswer) {
  const double id = Call("d3d_model_create", {});
  // After the id come two corners, two texture repeats, the closed flag and the steps.
  Call("d3d_model_cylinder", {N(id), N(0), N(0), N(0), N(10), N(10), N(10), N(1), N(1), N(1), N(24)});
  Call("d3d_model_primitive_begin", {N(id), N(4.6)});
  Call("d3d_model_vertex_colour", {N(id), N(1), N(2), N(3), N(0x123456), N(0.5)});
  // The fixture doesn't make the folder sub, so the save has to.
  const std::string file = Path("sub/model.txt");
  // A save answers -1 whether or not it worked, so the file's existence is the real check.
  EXPECT_EQ(Call("d3d_model_save", {N(id), Text(file)}), -1);
  ASSERT_TRUE(std::filesystem::exists(file));
  // Loading into a second model proves that the records came from the file.
  const double other = Call("d3d_model_create", {});
  EXPECT_EQ(Call("d3d_model_load", {N(other), Text(file)}), 1);
  const Graphics3DModel* m = Model_Get(int64_t(other));
  ASSERT_EQ(m->records.size(), 3u);
  EXPECT_EQ(m->records[0].kind, kModelCylinder);
  EXPECT_EQ(m->records[0].integers[8], 1);  // closed
  EXPECT_EQ(m->records[0].integers[9], 24);
  EXPECT_EQ(m->records[1].values[0], 5.0f);  // the kind rounded
  EXPECT_EQ(m->records[2].integers[3], 0x123456);

  // A missing file: 0 and the console line; a number as the name: -1, silently.
  std::string console;
  EXPECT_EQ(Call("d3d_model_load", {N(other), Text(Path("none.txt"))}, &console), 0);
  EXPECT_NE(console.find("d3d_model_load - unable to find file " + Path("none.txt")), std::string::npos) << console;
  EXPECT_EQ(Call("d3d_model_load", {N(other), N(3)}, &console), -1);
  EXPECT_EQ(console, "");
  // A damaged file: 0, a console line, the model empty.
  std::ofstream(Path("bad.txt")) << "101\n1\n0 0 0 0 0 0 0 0 0 0 0\n";
  EXPECT_EQ(Call("d3d_model_load", {N(id), Text(Path("bad.txt"))}, &console), 0);
  EXPECT_NE(console.find("not a model file"), std::string::npos) << console;
  // This model held three records before the load, so a refused file still empties it.
  EXPECT_TRUE(Model_Get(int64_t(id))->records.empty());
  // A save that cannot be written keeps -1 and says so.
  std::ofstream(Path("blocker")) << "x";
  EXPECT_EQ(Call("d3d_model_save", {N(id), Text(Path("blocker/model.txt"))}, &console), -1);
  EXPECT_NE(console.find("d3d_model_save - could not save"), std::string::npos) << console;
  EXPECT_EQ(Call("d3d_model_save", {N(999), Text(Path("x.txt"))}, &console), -1);
}

}  // namespace model_test
