// Asynchronous buffer save and load: groups and "default", the files they write into and read
// from the save area, event 72 with its map, the runtime errors, the options and the checks of
// buffer ids and ranges.
#include "engine/data/buffer_async.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_registration.h"
#include "engine/core/seams/platform_services.h"
#include "engine/data/buffer.h"
#include "engine/data/buffer_builtins.h"
#include "engine/online/request_list.h"
#include "engine/platform/dialogs.h"
#include "tests/data/ds_test_support.h"
#include "tests/platform/save_area_fixture.h"

namespace fs = std::filesystem;

namespace {

struct Event {
  int subNumber;
  double id, status, error;
};
std::vector<Event> g_events;

// Looks up a key in the async map and returns its real value. A missing key or a non-real value
// gives -100, which no status, error or id in these tests can equal, so an absent field fails the
// check instead of passing as 0.
double MapReal(int32_t map, const char* key) {
  Value v = Value::MakeUndefined();
  const bool found = DataService().DsMapFindValue(map, key, &v);
  return found && v.Is(ValueKind::Real) ? v.real : -100;
}

// Copies id, status and error out of the map when each event is delivered, so later events cannot
// change what an earlier one recorded.
void RecordEvent(int subNumber) {
  const int32_t map = AsyncLoad_Map();
  g_events.push_back(Event{subNumber, MapReal(map, "id"), MapReal(map, "status"), MapReal(map, "error")});
}

// SetUp registers the buffer built-ins and the data, platform and online services. TearDown clears
// pending requests and async state, frees all buffers and then empties the service slots, so no
// test inherits another's queue, buffers or services.
class BufferAsyncTest : public DsTest {
 protected:
  void SetUp() override {
    DsTest::SetUp();
    RegisterBufferFunctions();
    Data_RegisterServices();
    Platform_RegisterServices();
    Online_RegisterServices();
    g_events.clear();
  }
  void TearDown() override {
    AsyncRequests_Reset();
    BufferAsync_Reset();
    Buffer_FreeAll();
    OnlineServiceSlot().Set(nullptr);
    PlatformServiceSlot().Set(nullptr);
    DataServiceSlot().Set(nullptr);
    DsTest::TearDown();
  }
  static Value S(const char* text) { return Str(text); }
  // A fixed buffer holding the text's bytes.
  static int32_t BufferOf(const std::string& bytes) {
    // A fixed buffer with alignment 1 and exactly the text's length, filled by copying straight
    // into its data, so offsets in the tests count bytes of the text.
    const int32_t id = CreateBuffer(int32_t(bytes.size()), buffer_fixed, 1);
    std::copy(bytes.begin(), bytes.end(), GetBufferById(id)->data);
    return id;
  }
  static std::string Contents(int32_t id) {
    IBuffer* b = GetBufferById(id);
    // Spans the whole size, bytes never written included, which is how a leading '\0' shows up in
    // the load test.
    return std::string(reinterpret_cast<char*>(b->data), size_t(b->size));
  }
  std::string FileIn(const std::string& path) const {
    std::ifstream in(area_.Root() + path, std::ios::binary);
    // Gives "<missing>" when the file cannot be opened, so an absent file is told apart from an
    // empty one.
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<missing>";
  }
  void WriteInArea(const std::string& path, const std::string& bytes) const {
    // Parent folders are made first because an ofstream does not create directories.
    fs::create_directories(fs::path(area_.Root() + path).parent_path());
    std::ofstream(area_.Root() + path, std::ios::binary) << bytes;
  }
  // Runs one pass over the async request list, calling RecordEvent once for each request it
  // finishes.
  static void Deliver() { Handle_AsyncRequests(RecordEvent); }
  static std::string Caught() { return RuntimeError_LastCaught(); }

  ScratchSaveArea area_;
};

TEST_F(BufferAsyncTest, SaveOutsideAGroupGoesToDefault) {
  ::testing::internal::CaptureStdout();
  const int32_t b = BufferOf("hello world");
  // Offset 6 and size 5 of "hello world" select "world"; the first request of a test gets id 0.
  const double id = Num("buffer_save_async", {R(b), S("greeting.txt"), R(6), R(5)});
  EXPECT_EQ(id, 0);
  // Changed after the call: the file gets the bytes as they were.
  GetBufferById(b)->data[6] = 'W';
  EXPECT_EQ(FileIn("default/greeting.txt"), "<missing>") << "nothing happens before the list's pass";
  Deliver();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(FileIn("default/greeting.txt"), "world");
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].subNumber, 72);
  EXPECT_EQ(g_events[0].id, id);
  EXPECT_EQ(g_events[0].status, 1);
  EXPECT_EQ(g_events[0].error, 0);
  // A negative size means the rest of the buffer.
  Do("buffer_save_async", {R(b), S("rest.txt"), R(6), R(-1)});
  Deliver();
  EXPECT_EQ(FileIn("default/rest.txt"), "World");
}

TEST_F(BufferAsyncTest, AGroupIsOneRequestAndAnyFailedFileMakesItsStatusZero) {
  ::testing::internal::CaptureStdout();
  const int32_t b = BufferOf("abc");
  Do("buffer_async_group_begin", {S("profile")});
  // Inside a group each save returns -1; the request id comes only from buffer_async_group_end.
  EXPECT_EQ(Num("buffer_save_async", {R(b), S("one"), R(0), R(1)}), -1);
  EXPECT_EQ(Num("buffer_save_async", {R(b), S("two"), R(1), R(1)}), -1);
  // "one" is queued twice, with 'a' first and then 'c'; the file ends up holding "a".
  EXPECT_EQ(Num("buffer_save_async", {R(b), S("one"), R(2), R(1)}), -1);
  const double id = Num("buffer_async_group_end", {});
  EXPECT_EQ(id, 0);
  Deliver();
  EXPECT_EQ(FileIn("profile/one"), "a") << "the first-queued data is written last and stays";
  EXPECT_EQ(FileIn("profile/two"), "b");
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].status, 1);

  // A name that is a folder already cannot be written.
  fs::create_directories(area_.Root() + "profile/taken");
  Do("buffer_async_group_begin", {S("profile")});
  Do("buffer_save_async", {R(b), S("three"), R(0), R(3)});
  Do("buffer_save_async", {R(b), S("taken"), R(0), R(3)});
  // The second group is the second request, so its id is 1.
  EXPECT_EQ(Num("buffer_async_group_end", {}), 1);
  Deliver();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(FileIn("profile/three"), "abc");
  ASSERT_EQ(g_events.size(), 2u);
  // "taken" is already a folder and cannot be written, which turns the group's status to 0
  // although "three" was still written.
  EXPECT_EQ(g_events[1].status, 0);
}

TEST_F(BufferAsyncTest, LoadsReadTheGroupFolderFirstAndGrowTheBuffer) {
  WriteInArea("default/name.bin", "0123456789");
  WriteInArea("only.bin", "xyz");
  const int32_t fixed = CreateBuffer(4, buffer_fixed, 1);
  const int32_t other = CreateBuffer(2, buffer_fixed, 1);
  // Outside a group the load looks under "default" first and finds default/name.bin; size -1 reads
  // the whole file.
  const double id = Num("buffer_load_async", {R(fixed), S("name.bin"), R(0), R(-1)});
  // only.bin exists only at the root. Reading 2 bytes to offset 1 of a 2-byte buffer grows it to
  // 3: byte 0 stays '\0', then 'x' and 'y'.
  Do("buffer_load_async", {R(other), S("only.bin"), R(1), R(2)});
  // A pending load holds its buffer.
  EXPECT_EQ(Reports("buffer_delete", {R(fixed)}), 1);
  EXPECT_TRUE(Reported("Cannot delete buffer, it's in use"));
  Deliver();
  EXPECT_EQ(Contents(fixed), "0123456789") << "a fixed buffer grows to the whole file";
  EXPECT_EQ(Contents(other), std::string("\0xy", 3)) << "the name alone when the group folder lacks it";
  ASSERT_EQ(g_events.size(), 2u);
  // Requests started later come first.
  EXPECT_EQ(g_events[0].id, id + 1);
  EXPECT_EQ(g_events[1].id, id);
  EXPECT_EQ(g_events[1].status, 1);
  Do("buffer_delete", {R(fixed)});
  EXPECT_EQ(GetBufferById(fixed), nullptr) << "the hold ends when the load is done";

  // A missing file: status 0, the buffer untouched and free again.
  Do("buffer_async_group_begin", {S("saves")});
  Do("buffer_load_async", {R(other), S("missing.bin"), R(0), R(-1)});
  Do("buffer_async_group_end", {});
  Deliver();
  EXPECT_EQ(g_events.back().status, 0);
  // A failed load still ends its hold on the buffer, leaving inUseCount at 0.
  EXPECT_EQ(GetBufferById(other)->inUseCount, 0);
}

TEST_F(BufferAsyncTest, BufferIdsAndRangesAreChecked) {
  const int32_t b = BufferOf("abcd");
  // In order: no buffer 77, offset 3 plus size 2 past a 4-byte buffer, a negative offset, offset 5
  // past the end with size -1, and a load into no buffer.
  struct Case {
    const char* name;
    double id, offset, size;
  } cases[] = {
      {"buffer_save_async", 77, 0, 1},
      {"buffer_save_async", double(b), 3, 2},
      {"buffer_save_async", double(b), -1, 2},
      {"buffer_save_async", double(b), 5, -1},
      {"buffer_load_async", 77, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.id) + " " + std::to_string(c.offset));
    // Each case is called twice, once to count its reports and once to check that it returns -1.
    EXPECT_EQ(Reports(c.name, {R(c.id), S("f"), R(c.offset), R(c.size)}), 1);
    EXPECT_TRUE(Reported("Illegal Buffer Index"));
    EXPECT_EQ(Num(c.name, {R(c.id), S("f"), R(c.offset), R(c.size)}), -1);
  }
  Deliver();
  // Refused calls queue nothing, so the pass delivers no event.
  EXPECT_TRUE(g_events.empty());
}

TEST_F(BufferAsyncTest, GroupMisuseIsARuntimeError) {
  const int32_t b = BufferOf("ab");
  // A space, a slash, a backslash and a tab are each refused.
  for (const char* name : {"a b", "a/b", "a\\b", "tab\there"}) {
    Do("buffer_async_group_begin", {S(name)});
    EXPECT_EQ(Caught(), "Group name should not contain whitespace or slash characters.") << name;
  }
  Do("buffer_async_group_end", {});
  EXPECT_EQ(Caught(), "no matching buffer_group_begin");
  Do("buffer_async_group_begin", {S("g")});
  Do("buffer_async_group_begin", {S("h")});
  EXPECT_EQ(Caught(), "only one buffer group at a time");
  // Group "g" from the first begin is still open, but it holds nothing, so ending it returns -1
  // with its own message.
  EXPECT_EQ(Num("buffer_async_group_end", {}), -1);
  EXPECT_EQ(Caught(), "no content in group to save");

  Do("buffer_async_group_begin", {S("g")});
  Do("buffer_save_async", {R(b), S("f"), R(0), R(1)});
  Do("buffer_load_async", {R(b), S("f"), R(0), R(1)});
  EXPECT_EQ(Caught(), "mixing async save and loads in the same group");
  // The load refused for mixing takes no hold on the buffer.
  EXPECT_EQ(GetBufferById(b)->inUseCount, 0) << "the refused load holds nothing";
  Do("buffer_async_group_end", {});
  Do("buffer_async_group_begin", {S("g")});
  Do("buffer_load_async", {R(b), S("f"), R(0), R(1)});
  Do("buffer_save_async", {R(b), S("f"), R(0), R(1)});
  EXPECT_EQ(Caught(), "mixing async save and loads in the same group");
  Do("buffer_async_group_end", {});
  Deliver();
  // Each group keeps the one request it accepted, so ending both gives two events.
  EXPECT_EQ(g_events.size(), 2u);
}

TEST_F(BufferAsyncTest, Options) {
  const std::pair<const char*, double> rows[] = {
      {"subtitle", 1}, {"slottitle", 1}, {"showdialog", 1}, {"savepadindex", 0}, {"saveslotsize", 0},
  };
  // Each known option, given the value 2, returns the result listed in its row.
  for (const auto& [option, result] : rows) EXPECT_EQ(Num("buffer_async_group_option", {S(option), R(2)}), result) << option;
  ::testing::internal::CaptureStdout();
  // Option names are case-sensitive. An unknown name prints one line to stdout and returns 0.
  EXPECT_EQ(Num("buffer_async_group_option", {S("SUBTITLE"), S("x")}), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "unknown option SUBTITLE passed to F_BUFFER_Async_Group_Option\n");
  // A real in place of the option name gives an undefined result.
  Value none = Ds("buffer_async_group_option", {R(3), R(1)});
  EXPECT_TRUE(none.Is(ValueKind::Undefined));

  // "temprloc" declares a folder writable.
  const std::string folder = area_.Top() + "/work/slot";
  EXPECT_FALSE(Whitelist_Match(Whitelist::Save, (folder + "/a.sav").c_str()));
  EXPECT_EQ(Num("buffer_async_group_option", {S("temprloc"), S(folder.c_str())}), 0);
  EXPECT_TRUE(Whitelist_Match(Whitelist::Save, (folder + "/a.sav").c_str()));
}

}  // namespace
