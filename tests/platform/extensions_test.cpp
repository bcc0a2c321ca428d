// Extension packages: the EXTN chunk read from data made by datapack (its edge cases and damaged
// forms), the binding of functions by file kind, lookups and calls by id, the init and final runs,
// and a library's RegisterCallbacks entry points posting maps from a call and from a thread; then
// a whole game in the bare runner whose bytecode calls a library function between the init and
// final functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/value.h"
#include "engine/platform/extension_callbacks.h"
#include "engine/platform/extensions.h"
#include "engine/platform/external_library.h"
#include "engine/world/game_data.h"
#include "tests/world/game_data_program.h"
#include "tools/datapack/assembler.h"
#include "tools/datapack/datapack.h"

namespace extensions_test {
namespace {

namespace fs = std::filesystem;

datapack::ExtensionFunction Fn(const std::string& name, int32_t id, const std::string& external,
                               std::vector<int32_t> types = {}, int32_t result = 2) {
  datapack::ExtensionFunction f;
  f.name = name;
  f.id = id;
  f.externalName = external;
  f.argumentTypes = std::move(types);
  f.resultType = result;
  return f;
}

datapack::ExtensionFile LibraryFile(std::vector<datapack::ExtensionFunction> functions, int32_t kind = 1) {
  datapack::ExtensionFile f;
  f.fileName = HOLDOUT_TEST_EXTERNAL_LIB;
  f.kind = kind;
  f.functions = std::move(functions);
  return f;
}

datapack::ExtensionPackage Package(const std::string& name, std::vector<datapack::ExtensionFile> files) {
  datapack::ExtensionPackage p;
  p.name = name;
  p.files = std::move(files);
  return p;
}

// Records the posted maps with what they hold when posted.
struct PostRecorder final : OnlineServices {
  void AsyncEvent_PostMap(int mapId, int subNumber) override {
    Value where = Value::MakeUndefined(), extra = Value::MakeUndefined(), who = Value::MakeUndefined();
    DataService().DsMapFindValue(mapId, "where", &where);
    DataService().DsMapFindValue(mapId, "extra", &extra);
    DataService().DsMapFindValue(mapId, "who", &who);
    posts.push_back(std::to_string(subNumber) + " " + (Value_GetStringText(&where) ? Value_GetStringText(&where) : "?") +
                    " " + std::to_string(int(extra.real)) + " " +
                    (Value_GetStringText(&who) ? Value_GetStringText(&who) : "?"));
    Value_Free(&where);
    Value_Free(&who);
  }
  std::vector<std::string> posts;
};

class ExtensionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Data_RegisterServices();
    OnlineServiceSlot().Set(&online_);
    ShowErrorDialogs = false;
    Extension_Free();
    ExternalFunction_FreeAll();
    ExtensionCallbacks_Reset();
  }
  void TearDown() override {
    ErrorAborting = false;
    Extension_Free();
    ExternalFunction_FreeAll();
    ExtensionCallbacks_Reset();
    OnlineServiceSlot().Set(nullptr);
    DataServiceSlot().Set(nullptr);
  }
  // Reads an EXTN chunk built from the packages (or given bytes) and prepares it.
  bool Load(const std::vector<datapack::ExtensionPackage>& packages) {
    datapack::GameDataWriter out;
    datapack::WriteExtensions(out, packages);
    image_ = out.Build();
    return LoadImage();
  }
  bool LoadImage() {
    // The chunk follows the container's 8 bytes.
    ChunkView chunk;
    std::snprintf(chunk.tag, sizeof chunk.tag, "EXTN");
    chunk.image = DataImage(image_.data(), image_.size());
    chunk.bodyOffset = 16;
    chunk.length = uint32_t(image_.size() - 16);
    if (!Extension_Load(chunk)) return false;
    return Extension_Prepare();
  }
  static double Call(const char* name, std::vector<double> reals = {}) {
    std::vector<Value> args;
    for (double r : reals) args.push_back(Value::MakeReal(r));
    Value result = Value::MakeReal(-1);
    const int32_t id = Extension_FindFunction(name);
    if (!Extension_CallFunction(id, int32_t(args.size()), args.data(), &result)) return -1000;
    return result.real;
  }
  std::vector<uint8_t> image_;
  PostRecorder online_;
};

TEST_F(ExtensionsTest, PackagesBindTheirFunctionsByTheirFilesKind) {
  // An empty table: nothing found, one binding entry each, the runs succeed at once.
  ASSERT_TRUE(Load({}));
  EXPECT_EQ(Extension_PackageCount(), 0);
  EXPECT_EQ(Extension_HighestId(), 0);
  EXPECT_EQ(Extension_FindFunction("anything"), -1);
  EXPECT_TRUE(Extension_RunInit());
  EXPECT_TRUE(Extension_RunFinal());

  std::vector<datapack::ExtensionFunction> seventeen;
  datapack::ExtensionFunction wide = Fn("lib_wide", 5, "ext_weigh16", std::vector<int32_t>(17, 2));
  ASSERT_TRUE(Load({
      Package("KiboGames", {LibraryFile({Fn("maker_only", 9, "ext_add", {2, 2})})}),
      Package("tools", {LibraryFile({Fn("lib_add", 1, "ext_add", {2, 2}), Fn("lib_missing", 2, "no_such_export"), wide,
                                     Fn("lib_again", 1, "ext_none")}),
                        LibraryFile({Fn("no_body", 3, "")}, 4), LibraryFile({Fn("other_kind", 4, "ext_none")}, 7)}),
      Package("kibogames", {LibraryFile({Fn("lib_add", 6, "ext_none"), Fn("kept_case", 7, "ext_none")})}),
  }));
  // The maker's package is dropped by its exact name; its highest id does not count.
  EXPECT_EQ(Extension_Package(0), nullptr);
  EXPECT_EQ(Extension_FindFunction("maker_only"), -1);
  EXPECT_EQ(Extension_FindFunction("kept_case"), 7);
  EXPECT_EQ(Extension_HighestId(), 7);
  // The earlier package wins a shared name.
  EXPECT_EQ(Extension_FindFunction("lib_add"), 1);
  EXPECT_EQ(Call("lib_add", {2, 3}), 5);
  // A repeated id keeps its first function.
  EXPECT_EQ(Call("lib_again", {4, 4}), 8);
  // Unbound: a missing export, 17 argument types (16 kept, the define refuses the count), a file
  // kind without binding: real 0, nothing called.
  EXPECT_EQ(Call("lib_missing"), 0);
  const CExtensionFunction* kept = Extension_Package(1)->FindFunction("lib_wide");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->argumentCount, 17);
  EXPECT_EQ(Call("lib_wide", std::vector<double>(17, 1)), 0);
  EXPECT_EQ(Call("other_kind"), 0);
  // A function without a body: the call succeeds and leaves the result as it was.
  EXPECT_EQ(Call("no_body"), -1);
  // Ids outside the tables name nothing.
  Value result = Value::MakeReal(3);
  EXPECT_FALSE(Extension_CallFunction(8, 0, nullptr, &result));
  EXPECT_FALSE(Extension_CallFunction(-1, 0, nullptr, &result));
  EXPECT_TRUE(Extension_CallById(500001, 2, std::vector<Value>{Value::MakeReal(1), Value::MakeReal(1)}.data(), &result));
  EXPECT_EQ(result.real, 2);
}

TEST_F(ExtensionsTest, IdsPastTheTablesCapAndDamagedChunksAreRefused) {
  ASSERT_TRUE(Load({Package("big", {LibraryFile({Fn("huge", 70000, "ext_none"), Fn("negative", -3, "ext_none"),
                                                 Fn("fine", 2, "ext_none")})})}));
  EXPECT_EQ(Extension_FindFunction("huge"), -1);
  EXPECT_EQ(Extension_FindFunction("negative"), -1);
  EXPECT_EQ(Extension_HighestId(), 2);

  datapack::GameDataWriter out;
  datapack::WriteExtensions(out, {Package("p", {LibraryFile({Fn("f", 0, "ext_none", {2, 1})})})});
  const std::vector<uint8_t> good = out.Build();
  // Words of the chunk body (from offset 16): the package count, then its offset.
  const auto word = [&](size_t at) {
    return uint32_t(good[at]) | uint32_t(good[at + 1]) << 8 | uint32_t(good[at + 2]) << 16 | uint32_t(good[at + 3]) << 24;
  };
  const uint32_t package = word(20), file = word(package + 16), function = word(file + 20);
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"a huge package count", 16, 0x40000000u},
      {"a package past the data", 20, 0x7FFFFFF0u},
      {"a huge file count", package + 12, 0xFFFFFFFFu},
      {"a file name past the data", file, 0x7FFFFFF0u},
      {"a huge function count", file + 16, 0x20000000u},
      {"a huge argument count", function + 20, 0x7FFFFFFFu},
      {"a function past the data", file + 20, uint32_t(good.size() - 2)},
  };
  for (const auto& c : cases) {
    image_ = good;
    for (int i = 0; i < 4; ++i) image_[c.at + size_t(i)] = uint8_t(c.value >> (8 * i));
    EXPECT_FALSE(LoadImage()) << c.what;
    EXPECT_EQ(Extension_PackageCount(), 0) << c.what;
  }
}

TEST_F(ExtensionsTest, InitAndFinalRunInOrderAndAMissingOneStopsTheRun) {
  datapack::ExtensionFile first = LibraryFile({Fn("boot", 1, "ext_init"), Fn("halt", 2, "ext_final")});
  first.initName = "boot";
  first.finalName = "halt";
  ASSERT_TRUE(Load({Package("p", {first})}));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(Extension_RunInit());
  EXPECT_TRUE(Extension_RunFinal());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "library init\nlibrary final\n");

  // An init name that is neither a script nor a function of its own package stops the start.
  datapack::ExtensionFile lost = LibraryFile({});
  lost.initName = "boot";
  lost.finalName = "nowhere";
  ASSERT_TRUE(Load({Package("p", {first}), Package("q", {lost})}));
  if (LastErrorText) LastErrorText->Release();
  LastErrorText = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Extension_RunInit());
  testing::internal::GetCapturedStdout();
  ASSERT_NE(LastErrorText, nullptr);
  EXPECT_NE(std::string(LastErrorText->text).find("Could not locate initialization function boot"), std::string::npos);
  ErrorAborting = false;  // a new run of the game
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Extension_RunFinal());
  testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string(LastErrorText->text).find("Could not locate finalization function nowhere"), std::string::npos);
}

TEST_F(ExtensionsTest, ALibraryPostsMapsFromACallAndFromItsOwnThread) {
  ASSERT_TRUE(Load({Package("p", {LibraryFile({Fn("register", 1, "ext_RegisterCallbacks", {2, 2, 2, 2}),
                                                Fn("post_now", 2, "ext_post_now", {2}),
                                                Fn("post_later", 3, "ext_post_from_thread", {2})})})}));
  EXPECT_EQ(Call("post_now", {70}), 1);
  // On the game thread: at once; the forged ids are ignored.
  EXPECT_EQ(online_.posts, (std::vector<std::string>{"70 call 5 library"}));
  EXPECT_EQ(Call("post_later", {71}), 1);
  // From another thread: nothing until the asynchronous phase applies the queue.
  EXPECT_EQ(online_.posts.size(), 1u);
  ExtensionCallbacks_ApplyQueued();
  EXPECT_EQ(online_.posts, (std::vector<std::string>{"70 call 5 library", "71 thread 5 library"}));
  ExtensionCallbacks_ApplyQueued();
  EXPECT_EQ(online_.posts.size(), 2u);
}

// A whole game: the init function before the first room, the room's bytecode calling a library
// function by name, the final function at the end; a script shadows the package's own "boot".
TEST(ExtensionGame, InitCallsAndFinalRunAroundTheGame) {
  const fs::path dir = fs::temp_directory_path() / ("extension_game_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<datapack::AssembledCode> code(2);
  std::string error;
  ASSERT_TRUE(datapack::Assemble("gml_Script_boot", "push.s \"script boot\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n",
                                 &code[0], &error))
      << error;
  ASSERT_TRUE(datapack::Assemble("gml_RoomCC_room0_Create",
                                 "push.d 3\nconv.d.v\npush.d 4\nconv.d.v\ncall.i lib_add 2\ncall.i show_debug_message 1\n"
                                 "popz.v\ncall.i game_end 0\npopz.v\n",
                                 &code[1], &error))
      << error;
  datapack::GameDataWriter out;
  datapack::Header h;
  h.roomOrder = {0};
  datapack::WriteHeader(out, h);
  datapack::ExtensionFile file = LibraryFile({Fn("boot", 1, "ext_init"), Fn("halt", 2, "ext_final"),
                                              Fn("lib_add", 3, "ext_add", {2, 2})});
  file.initName = "boot";
  file.finalName = "halt";
  datapack::WriteExtensions(out, {Package("tools", {file})});
  datapack::WriteScripts(out, {datapack::Script{true, "boot", 0, ""}});
  datapack::Room r;
  r.name = "room0";
  r.creationCode = 1;
  datapack::WriteRooms(out, {r});
  datapack::WriteAssembledCode(out, code, true);
  const std::string game = (dir / "game.win").string();
  ASSERT_TRUE(datapack::WriteFile(game, out.Build()));
  std::string output;
  EXPECT_EQ(RunUntil(HoldoutBinary(), {"-game", game, "-noerrors"}, "", &output), 0) << output;
  const size_t boot = output.find("script boot\n"), sum = output.find("\n7\n"), final = output.find("library final\n");
  EXPECT_NE(boot, std::string::npos) << output;
  EXPECT_EQ(output.find("library init"), std::string::npos) << output;
  ASSERT_NE(sum, std::string::npos) << output;
  ASSERT_NE(final, std::string::npos) << output;
  EXPECT_LT(boot, sum);
  EXPECT_LT(sum, final);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace extensions_test
