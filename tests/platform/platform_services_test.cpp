// The platform-services category: the achievement cache file (made by Python, written back byte
// for byte), its limit and state machine, the achievement and cloud built-ins' checks, the pause
// event, virtual keys, mouse devices, the GUI size, and the unsupported families' tables.
#include "engine/platform/platform_service_builtins.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/data/ds_map.h"
#include "engine/platform/achievement_cache.h"
#include "engine/platform/input.h"
#include "engine/platform/unsupported_platform.h"
#include "engine/platform/virtual_buttons.h"
#include "engine/render/gui.h"
#include "tests/platform/platform_builtin_test.h"
#include "tests/platform/save_area_fixture.h"

namespace {

namespace fs = std::filesystem;

// Checks the achievement queue and its file, then the built-ins of the platform-services category.
// The cache tests let Python write a file in a scratch save area, load it into the process-wide
// queue and compare what is written back, so reader and writer are held to a layout built outside
// the engine. The built-in tests register the category in SetUp, call functions by name through Do
// or DoLogged, and look at the returned text, the last error report, the console or the engine
// state. Queue, input, GUI and service slots are globals shared by the tests, so fixtures or the
// tests themselves put them back.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Python writes cache files from (kind, text, value) records: value as a signed 32-bit integer
// or, for kinds 2 and 3, as a float; cut drops that many bytes from the end.
std::string PythonCache(const std::string& path, const std::string& records, int cut = 0) {
  // The records text is pasted into the for statement as Python source, so a list comprehension
  // works as well as a literal list. The whole script sits in double quotes for the shell: records
  // must quote with single quotes, and the path, passed unquoted as argv[1], must hold no spaces.
  const std::string command =
      "python3 -c \"import struct,sys\n"
      "out=b''\n"
      "for k,t,v in " + records + ":\n"
      "  out+=struct.pack('<i',k)+t.encode()+b'\\0'+(struct.pack('<f',v) if k in (2,3) else struct.pack('<i',v))\n"
      "cut=" + std::to_string(cut) + "\n"
      "open(sys.argv[1],'wb').write(out[:len(out)-cut])\n\" " + path;
  // Needs python3 on the PATH. A failure is recorded but the test goes on, so later mismatches in
  // the same test may only be its consequence.
  EXPECT_EQ(std::system(command.c_str()), 0);
  return ReadAll(path);
}

// The member area_ is built before SetUp runs and destroyed after TearDown, so the queue is reset
// both times while the environment still points at the scratch folder.
class AchievementCacheTest : public PlatformBuiltinTest {
 protected:
  void SetUp() override {
    PlatformBuiltinTest::SetUp();
    AchievementCache_Reset();
    // ScratchSaveArea creates only the data folder above this one, and Python's open does not
    // create missing folders.
    fs::create_directories(area_.Root());
    file_ = area_.Root() + "playerachievementcache.dat";
  }
  void TearDown() override {
    AchievementCache_Reset();
    PlatformBuiltinTest::TearDown();
  }
  ScratchSaveArea area_;
  std::string file_;
};

// The four records cover an integer kind, both float kinds, an empty text and a kind outside 1 to
// 3 with a negative value. The floats 12.5 and -1.0 are exact in 32 bits, so rounding cannot blur
// the comparison of bytes.
TEST_F(AchievementCacheTest, AFileIsLoadedAndWrittenBackByteForByte) {
  const std::string original =
      PythonCache(file_, "[(1,'ach_first',42),(2,'score_board',12.5),(3,'',-1.0),(9,'odd kind',-7)]");
  AchievementCache_Load();
  // ASSERT rather than EXPECT, because the lines below index up to element 3.
  ASSERT_EQ(AchievementCache_Records().size(), 4u);
  EXPECT_EQ(AchievementCache_Records()[0].text, "ach_first");
  EXPECT_EQ(AchievementCache_Records()[0].value, 42);
  EXPECT_EQ(AchievementCache_Records()[3].kind, 9);
  // With the file gone, the bytes read at the end can only come from the write and not from
  // Python's copy.
  fs::remove(file_);
  PlatformServices_End();  // the shutdown write
  EXPECT_EQ(ReadAll(file_), original);
}

TEST_F(AchievementCacheTest, DamagedAndMissingFiles) {
  // Without a file the queue stays empty and nothing is written.
  AchievementCache_Load();
  EXPECT_TRUE(AchievementCache_Records().empty());
  PlatformServices_End();
  EXPECT_FALSE(fs::exists(file_));

  // A record cut inside its value is dropped; so is one cut inside its text.
  for (int cut : {1, 3, 4, 6}) {
    AchievementCache_Reset();
    // The last record takes 4 + 4 + 1 + 4 = 13 bytes. Cuts of 1 and 3 leave part of its value and
    // 4 removes the value exactly; 6 also takes the terminator and the final letter. The two
    // records before it must survive each time.
    PythonCache(file_, "[(1,'a',1),(1,'bb',2),(1,'last',3)]", cut);
    AchievementCache_Load();
    EXPECT_EQ(AchievementCache_Records().size(), 2u) << cut;
  }
  // Random bytes never read past the data.
  std::vector<uint8_t> noise(997);
  // A fixed pattern keeps failures repeatable. As 131 is odd, any 256 consecutive entries hold
  // each byte value once, so zero bytes that can end a text do occur.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 131 + 7);
  // Lengths run 0, 37, 74 up to 962, so the empty input is tried too.
  for (size_t n = 0; n < noise.size(); n += 37) {
    const std::vector<AchievementRecord> r = AchievementCache_Parse(noise.data(), n);
    size_t bytes = 0;
    // A record costs 4 bytes of kind, its text, 1 terminator and 4 of value, hence 9 plus the
    // text. If the sum exceeded n, a record would have been made from bytes beyond the input.
    for (const AchievementRecord& rec : r) bytes += 9 + rec.text.size();
    EXPECT_LE(bytes, n);
  }
}

TEST_F(AchievementCacheTest, TheQueueHoldsAtMost2049Records) {
  // A file of 2050 records loads the first 2049; the queue then refuses more.
  PythonCache(file_, "[(1,'a',i) for i in range(2050)]");
  AchievementCache_Load();
  ASSERT_EQ(AchievementCache_Records().size(), 2049u);
  // Values count from 0, so the 2049th record carries 2048; this shows that the surplus is dropped
  // from the end of the file.
  EXPECT_EQ(AchievementCache_Records().back().value, 2048);
  EXPECT_FALSE(AchievementCache_Enqueue(1, "a", 2050));
  // A one-letter text makes 10 bytes a record: Python wrote 20500 bytes and 20490 remain.
  EXPECT_EQ(ReadAll(file_).size(), 2049u * 10);  // written back once, without the refused one
  AchievementCache_Reset();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(AchievementCache_Enqueue(3, "ev", i));
  // "ev" makes 9 + 2 = 11 bytes a record. The file is read without a shutdown write in between, so
  // enqueueing alone must have brought it up to date.
  EXPECT_EQ(ReadAll(file_).size(), 3u * 11);  // every change is written
}

TEST_F(AchievementCacheTest, TheStateMachineDeliversRefusesAndBacksOff) {
  // Static so that the lambdas below can use it without a capture; it outlives the test body,
  // hence the clear before use.
  static std::vector<std::string> posted;
  posted.clear();
  AchievementService service;
  service.postAchievement = [](const char* name, int32_t) { posted.push_back(name); };
  service.postEvent = [](int32_t, const char* name, float) { posted.push_back(name); };
  AchievementCache_SetService(service);
  AchievementCache_Enqueue(1, "one", 1);
  AchievementCache_Enqueue(2, "two", 0);
  AchievementCache_Step();  // unavailable: nothing moves
  EXPECT_TRUE(posted.empty());

  AchievementCache_SetAvailable(true);
  // The queue is [one, two]. Becoming available posts nothing by itself in this sequence; the step
  // posts the front record and leaves state 1, in which the answer is awaited.
  AchievementCache_Step();
  EXPECT_EQ(posted, std::vector<std::string>{"one"});
  EXPECT_EQ(AchievementCache_State(), 1);
  AchievementCache_ServiceAnswered(false);  // refused: to the back, then 601 steps of back-off
  AchievementCache_Step();
  // The refused record is kept, not lost: [one, two] has become [two, one].
  EXPECT_EQ(AchievementCache_Records().front().text, "two");
  EXPECT_EQ(AchievementCache_Records().back().text, "one");
  for (int i = 0; i < 601; ++i) {
    // The state is read before each step, so the first pass sees what the refusal left behind and
    // the 601st step is the one that returns to 0.
    EXPECT_EQ(AchievementCache_State(), 4) << i;
    AchievementCache_Step();
  }
  EXPECT_EQ(AchievementCache_State(), 0);
  // Back in state 0, one more step is needed before the new front record is posted.
  AchievementCache_Step();
  EXPECT_EQ(posted.back(), "two");
  AchievementCache_ServiceAnswered(true);
  AchievementCache_Step();
  // An accepted record leaves the queue, so only the one refused earlier remains for another try.
  ASSERT_EQ(AchievementCache_Records().size(), 1u);
  EXPECT_EQ(AchievementCache_Records().front().text, "one");
}

class PlatformServicesTest : public PlatformBuiltinTest {
 protected:
  void SetUp() override {
    PlatformBuiltinTest::SetUp();
    AchievementCache_Reset();
    PlatformServices_Reset();
    // The virtual key test dereferences the button table, so it has to exist before any built-in
    // touches it; TearDown frees it.
    IO_VirtualButtonsCreate();
    RegisterPlatformServiceFunctions();
  }
  void TearDown() override {
    IO_VirtualButtonsFree();
    AchievementCache_Reset();
    PlatformServices_Reset();
    GR_GUI_Reset();
    PlatformBuiltinTest::TearDown();
  }
  // Keeps file access inside a scratch folder; its empty program and save folders are also why
  // missing.dat cannot be found in the cloud test.
  ScratchSaveArea area_;
};

TEST_F(PlatformServicesTest, RegistrationStepsNamesAndFlags) {
  EXPECT_FALSE(AchievementCache_Available());
  const struct {
    const char* name;
    int32_t argc;
    int32_t flag;
  } probes[] = {{"virtual_key_add", 5, 0},           {"Kibo_AddVirtualKey", 5, 0},
                {"application_surface_enable", 1, 1}, {"rwl_release_mode", 1, 1},
                {"device_mouse_x_to_gui", 0, 0},      {"url_open", 1, 0},
                {"cloud_file_save", 2, 1},            {"achievement_post", 2, 0},
                {"winphone_tile_cycle_images", -1, 0}, {"xboxone_fire_event", -1, 1},
                {"analytics_event_ext", -1, 0},       {"Kibo_DisableAds", 0, 0}};
  // An argc of -1 belongs to rows that take a varying number of arguments: analytics_event_ext is
  // called below with five and with six.
  for (const auto& p : probes) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(p.name, &id)) << p.name;
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t argc = 0, flag = 0;
    Function_GetInfo(id, &entry, &handler, &argc, &flag);
    EXPECT_EQ(argc, p.argc) << p.name;
    EXPECT_EQ(flag, p.flag) << p.name;
  }
  // Aliases share their handler; the analytics row follows analytics_event.
  int32_t a = -1, b = -1, c = -1;
  Function_Find("virtual_key_add", &a);
  Function_Find("Kibo_AddVirtualKey", &b);
  // Compares ids, which follow the order of registration, so a row inserted between these two
  // names breaks the test even if both still work.
  EXPECT_EQ(b, a + 1);
  Function_Find("analytics_event", &a);
  Function_Find("analytics_event_ext", &c);
  EXPECT_EQ(c, a + 1);
  // No name of the category is registered twice, except the two GUI mouse names.
  std::set<std::string> seen;
  int repeats = 0;
  for (int32_t i = 0; i < Function_Count(); ++i) {
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t argc = 0, flag = 0;
    Function_GetInfo(i, &entry, &handler, &argc, &flag);
    // insert reports false for a name already present. Each further occurrence counts, so one name
    // registered three times would also give 2.
    if (!seen.insert(entry->name).second) ++repeats;
  }
  EXPECT_EQ(repeats, 2);
}

TEST_F(PlatformServicesTest, FamiliesFollowEachOtherInTheirOrder) {
  // The category's own rows, then the system information, the achievement cache, the social
  // network, the phone tiles, the console services, advertising and the other services, and
  // last the entry points of compiled object code.
  const char* firsts[] = {"virtual_key_add",   "device_mouse_check_button", "os_is_paused",
                          "display_set_gui_size", "application_surface_enable", "qxg_player_run",
                          "device_is_keypad_open", "url_open", "md5_string_utf8", "Kibo_GetCPUDetails",
                          "achievement_login", "cloud_file_save", "facebook_init", "winphone_tile_title",
                          "winphone_tile_cycle_images", "ps4_share_screenshot_enable", "matchmaking_join_invite",
                          "Kibo_EnableAds", "ads_enable", "Kibo_LeaveRating", "cairnsmithLogin",
                          "analytics_event", "analytics_event_ext", "Kibo_GetPictureSprite", "$ERROR",
                          "@@ForInIteratorDelete@@"};
  // Starts below the first valid id, so a first row with id 0 passes the strict comparison.
  int32_t previous = -1;
  for (const char* name : firsts) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    EXPECT_GT(id, previous) << name;
    previous = id;
  }
  // After the loop, previous is the id of the last name listed; a row registered after it would
  // make this fail.
  EXPECT_EQ(previous, Function_Count() - 1);  // the last row of the category
}

TEST_F(PlatformServicesTest, PauseEventLastsOneStep) {
  std::string console;
  PlatformServices_RegisterPauseEvent();
  ::testing::internal::CaptureStdout();
  // Registering only requests the event. This step turns it on, the built-in reads 1 until the
  // next step, and that one turns it off; a third step finds nothing to do and stays silent.
  PlatformServices_Step();
  console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(console, "Pause event has been registered for this frame\n");
  EXPECT_EQ(Do("os_is_paused"), "1");
  ::testing::internal::CaptureStdout();
  PlatformServices_Step();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Pause event has been unregistered\n");
  EXPECT_EQ(Do("Kibo_OSPauseEvent"), "0");
  ::testing::internal::CaptureStdout();
  PlatformServices_Step();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(PlatformServicesTest, VirtualKeysMouseDevicesAndGui) {
  EXPECT_EQ(Do("virtual_key_add", {N(10), N(20), N(30), N(40), N(65)}), "1");
  // Handles start at 1 while slots start at 0, so handle 1 is slots[0]. The reference stays bound
  // to the slot, so the flag checks below see each later call's effect.
  const VirtualButton& b = IO_VirtualButtons()->slots[0];
  EXPECT_EQ(b.flags, kVirtualButtonActive);
  // The arguments are left, top, width, height and key: right is 10 + 30 = 40 and bottom 20 + 40 =
  // 60.
  EXPECT_EQ(b.right, 40);
  EXPECT_EQ(b.bottom, 60);
  EXPECT_EQ(b.key, 65);
  EXPECT_EQ(Do("virtual_key_show", {N(1)}), "0");
  EXPECT_EQ(b.flags, kVirtualButtonActive | kVirtualButtonVisible);
  // Reports persist between calls. Without forgetting the old one, a call that reported nothing
  // could pass on an earlier call's text.
  ForgetReport();
  Do("virtual_key_show", {N(0)});
  EXPECT_TRUE(Reported("Illegal virtual key handle"));
  ForgetReport();
  Do("virtual_key_hide", {S("1")});
  EXPECT_TRUE(Reported("Illegal argument"));
  ForgetReport();
  Do("virtual_key_add", {N(1), N(2), S("3"), N(4), N(5)});
  EXPECT_TRUE(Reported("Illegal argument type"));
  ForgetReport();
  Do("virtual_key_add", {N(1), N(2)});
  EXPECT_TRUE(Reported("Illegal argument count"));
  Do("virtual_key_hide", {N(1)});
  EXPECT_EQ(b.flags, kVirtualButtonActive);
  Do("virtual_key_delete", {N(1)});
  EXPECT_EQ(b.flags, 0);

  IO_State().deviceX[3] = 77;
  IO_State().mouseDown[3][1] = 1;
  EXPECT_EQ(Do("device_mouse_raw_x", {N(3)}), "77");
  EXPECT_EQ(Do("device_mouse_raw_x", {N(10)}), "0");
  // Script buttons count from 1, so button 2 reads mouseDown[3][1]; -1 on the next line asks for
  // any button. Device numbers 10 and 12 are out of range and answer 0 instead of indexing the
  // arrays.
  EXPECT_EQ(Do("device_mouse_check_button", {N(3), N(2)}), "1");
  EXPECT_EQ(Do("device_mouse_check_button", {N(3), N(-1)}), "1");
  EXPECT_EQ(Do("device_mouse_check_button", {N(0), N(2)}), "0");
  EXPECT_EQ(Do("device_mouse_check_button", {N(12), N(2)}), "0");
  // The input state is global and this fixture does not reset it, so the test clears what it set.
  IO_State().deviceX[3] = 0;
  IO_State().mouseDown[3][1] = 0;

  Do("display_set_gui_size", {N(320), N(240)});
  EXPECT_EQ(Do("display_get_gui_width"), "320");
  EXPECT_EQ(Do("display_get_gui_height"), "240");
  Do("display_set_gui_maximise", {N(2), N(3)});
  EXPECT_TRUE(GUI().maximise);
  EXPECT_EQ(GUI().xScale, 2.0f);
  // Only two arguments were given, the scales; the offsets keep their "none" marker.
  EXPECT_EQ(GUI().xOffset, kGUINoOffset);
  // Maximising overrides the 320 set above.
  EXPECT_EQ(Do("display_get_gui_width"), "0");  // the back buffer's width (no device here)
}

TEST_F(PlatformServicesTest, AchievementAndCloudChecks) {
  ForgetReport();
  Do("achievement_post", {N(1), N(2)});
  EXPECT_TRUE(Reported("Illegal argument type"));
  ForgetReport();
  Do("achievement_post", {S("a")});
  EXPECT_TRUE(Reported("Illegal argument count"));
  ForgetReport();
  Do("achievement_login", {N(1)});
  EXPECT_TRUE(Reported("Illegal argument count"));
  EXPECT_EQ(Do("achievement_available"), "0");
  EXPECT_TRUE(AchievementCache_Records().empty());  // nothing is queued here
  const std::string first = Do("cloud_string_save", {S("data"), S("desc")});
  // The same save repeated yields the same id, and so does a synchronise. The id is compared with
  // the first answer, so the test does not depend on its actual number.
  EXPECT_EQ(Do("cloud_string_save", {S("data"), S("desc")}), first);
  EXPECT_EQ(Do("cloud_synchronise"), first);
  std::string console;
  EXPECT_EQ(DoLogged(&console, "cloud_file_save", {S("missing.dat"), S("d")}), "0");
  EXPECT_EQ(console, "ERROR!!! :: Failed to open file: missing.dat\n");
  EXPECT_EQ(Do("openfeint_accept_challenge"), "");

  // The cloud service's answer: texts by status, real 0 where no text goes.
  const char payload[] = "desc\0result";
  // With the texts "desc" and "result", status -1 puts the first into errorString, 0 puts the
  // first into description and the second into resultString, and 1 puts the first into
  // resultString.
  const struct {
    int32_t status;
    const char* error;
    const char* result;
    const char* description;
  } cases[] = {{-1, "desc", "0", "0"}, {0, "0", "result", "desc"}, {1, "0", "desc", "0"}};
  for (const auto& c : cases) {
    // sizeof counts 4 + 1 + 6 characters and the literal's own terminator, 12 in all. Passing 11
    // means the second text ends at the given size, with no zero byte counted after it.
    const int32_t map = Cloud_BuildResultMap(5, c.status, payload, int32_t(sizeof payload - 1));
    auto entry = [&](const char* key) {
      Value v = Value::MakeUndefined();
      EXPECT_TRUE(DsMapFindValue(map, key, &v)) << key;
      std::string out = v.Is(ValueKind::String) ? Text(v) : Display(v);
      // The text is copied into out first, since v's string must not be read after its release.
      Release(v);
      return out;
    };
    EXPECT_EQ(entry("id"), "5");
    EXPECT_EQ(entry("errorString"), c.error) << c.status;
    EXPECT_EQ(entry("resultString"), c.result) << c.status;
    EXPECT_EQ(entry("description"), c.description) << c.status;
    DsMapDestroy(map);
  }
}

TEST_F(PlatformServicesTest, UnsupportedFamiliesAnswerAsTheirTablesSay) {
  std::string console;
  EXPECT_EQ(DoLogged(&console, "winphone_tile_count", {S("x")}), "0");
  EXPECT_EQ(console, "incorrect arguments to winphone_tile_count( count )\n");
  EXPECT_EQ(DoLogged(&console, "winphone_tile_count", {N(3)}), "0");
  EXPECT_EQ(console, "Windows Phone functionality not supported on this platform\n");
  EXPECT_EQ(DoLogged(&console, "winphone_tile_background_colour", {S("red")}), "0");
  EXPECT_EQ(console, "incorrect arguments to winphone_tile_background_color( color )\n");
  ForgetReport();
  std::vector<Value> ten;
  // One name more than the nine allowed, which gives both a console line and an error report.
  for (int i = 0; i < 10; ++i) ten.push_back(S("f.png"));
  EXPECT_EQ(DoLogged(&console, "winphone_tile_cycle_images", ten), "0");
  EXPECT_EQ(console, "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
  EXPECT_TRUE(Reported("Illegal argument count"));

  ForgetReport();
  // Pairs start after the event name: ("k", 1) is well formed, but (2, "v") has its types the
  // wrong way round.
  Do("analytics_event_ext", {S("e"), S("k"), N(1), N(2), S("v")});
  EXPECT_TRUE(Reported("malformed analytics parameter must be string, number pair"));
  ForgetReport();
  // Two good pairs and a leftover text without a partner, which raises no report.
  Do("analytics_event_ext", {S("e"), S("k"), N(1), S("k2"), N(2), S("unpaired")});
  EXPECT_EQ(LastReport(), "");

  ForgetReport();
  EXPECT_EQ(Do("ads_move", {N(0), N(0), N(5)}), "undefined");
  EXPECT_TRUE(Reported("Illegal advertising slot number"));
  ForgetReport();
  // Slot 4 is accepted and 5 was refused, which fixes the upper bound. Both calls leave the result
  // unset, so only the report tells them apart.
  EXPECT_EQ(Do("ads_move", {N(0), N(0), N(4)}), "undefined");
  EXPECT_EQ(LastReport(), "");
  EXPECT_EQ(Do("ads_get_display_width", {N(1)}), "undefined");  // the kind stays as given
  EXPECT_EQ(Do("Kibo_DisableAds"), "undefined");                 // reads only what it was given
  EXPECT_EQ(Do("facebook_status"), "IDLE");
  EXPECT_EQ(Do("facebook_check_permission", {S("p")}), "0");
  EXPECT_EQ(Do("device_ios_get_image"), "-1");
  // Called directly because the point is a result of string kind whose text pointer is null, which
  // Do would try to turn into text.
  Value r = Call("cairnsmithIsLoaded", {});
  EXPECT_TRUE(r.Is(ValueKind::String));
  EXPECT_EQ(Value_GetStringText(&r), nullptr);
  Release(r);

  for (const FlaggedBuiltin& b : ConsoleServices_Builtins()) {
    EXPECT_EQ(Do(b.name, {N(1), S("x")}), "-1") << b.name;
    EXPECT_TRUE(b.flag) << b.name;
  }
  ::testing::internal::CaptureStdout();
  // The win8 and push names are registered here and not in SetUp, so the calls below depend on
  // these two lines. The captured text also shows that registering the win8 rows prints nothing.
  RegisterWin8Functions();
  InitPushFunctions();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "InitPushFunctions...");
  EXPECT_EQ(Win8_Builtins().size(), 33u);
  EXPECT_EQ(DoLogged(&console, "win8_share_url", {S("a"), S("b"), S("c")}), "0");
  EXPECT_EQ(console, "Windows8 functionality not supported\n");
  EXPECT_EQ(DoLogged(&console, "push_local_notification", {N(1), N(2), S("t"), S("m")}), "0");
  EXPECT_EQ(console, "Push notification functionality not supported on this platform\n");
  EXPECT_EQ(Do("push_get_first_local_notification", {N(1)}), "-1");
}

}  // namespace

namespace platform_release_mode_test {

// What the release-mode switch hands to the areas it reaches.
struct Switches : RenderServices, DataServices {
  // One entry per call in order of arrival, so a missed, doubled or swapped notification shows up
  // in the comparison.
  std::vector<bool> vertex, grid;
  void VertexBuffer_SetReleaseMode(bool release) override { vertex.push_back(release); }
  void SetGridReleaseMode(bool release) override { grid.push_back(release); }
};

// rwl_release_mode with a true argument (0.5 or more) takes the fast handlers; below 0.5 the
// checked ones come back.
TEST_F(PlatformServicesTest, ReleaseModeReachesTheVertexWritersAndTheGridAccessors) {
  Switches switches;
  // The slots keep a pointer to a local object. The checks below are EXPECTs, so a mismatch still
  // reaches the lines that clear the slots before switches goes out of scope.
  RenderServiceSlot().Set(&switches);
  DataServiceSlot().Set(&switches);
  for (double x : {1.0, 0.0, 0.5, 0.49}) Do("rwl_release_mode", {Value::MakeReal(x)});
  const std::vector<bool> expected = {true, false, true, false};
  EXPECT_EQ(switches.vertex, expected);
  EXPECT_EQ(switches.grid, expected);
  RenderServiceSlot().Set(nullptr);
  DataServiceSlot().Set(nullptr);
}

}  // namespace platform_release_mode_test
