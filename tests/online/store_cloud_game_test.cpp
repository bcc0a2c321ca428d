// Cloud files, shares and the workshop publish, the overlay, screenshots, the user and the
// languages in datapack games on the stand-in, with a second run to see what was kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/online/steam/steam_remotestorage.h"
#include "tests/online/store_fixture.h"

namespace store_cloud_game_test {

using namespace store_fixture;

// Calls the steam functions between frames of a running game and checks their results in three
// places: the returned value, the console text and the files under store/ in the scratch save
// area. Many calls only start something, and its outcome is there after Frames has run; Restart
// begins a second run over the same files. The StoreStandIn functions set up what a game cannot
// cause itself, such as a small quota or a failing share. Text copies by length, so zero bytes
// survive, and returns "<not a text>" for other kinds, which keeps them apart from an empty
// string.
std::string Text(const char* name, std::vector<Arg> args = {}) {
  Value v = Call(name, std::move(args));
  std::string text = "<not a text>";
  if (v.Is(ValueKind::String) && v.str && v.str->text) text.assign(v.str->text, size_t(v.str->length));
  if (v.NeedsRelease()) Value_Free(&v);
  return text;
}

class StoreCloudGameTest : public StoreGameTest {
 protected:
  void SetUp() override {
    StoreGameTest::SetUp();
    // Has to be set before Start, because the first start writes the settings file with this login
    // name as the persona.
    user_.Set("tester");
  }
  // A file that is missing reads as an empty string, just like an empty one, so absence is checked
  // with exists instead.
  std::string ReadPath(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  EnvVar user_{"USER"};
};

TEST_F(StoreCloudGameTest, CloudFilesAreWrittenReadWholeSizedDeletedAndKeptWithinTheQuota) {
  ASSERT_TRUE(Start(480, true)) << Console();
  Frames(1);
  EXPECT_EQ(Num("steam_is_cloud_enabled_for_app"), 1);
  EXPECT_EQ(Num("steam_is_cloud_enabled_for_account"), 1);
  EXPECT_EQ(Num("steam_get_quota_total"), kStoreCloudQuota);
  EXPECT_EQ(Num("steam_get_quota_free"), kStoreCloudQuota);

  // A length past the text writes the text only; a shorter one cuts it.
  EXPECT_EQ(Num("steam_file_write", {"save/one.txt", "hello", 1000}), 1);
  EXPECT_EQ(Text("steam_file_read", {"save/one.txt"}), "hello");
  EXPECT_EQ(Num("steam_file_write", {"two.txt", "hello", 2}), 1);
  EXPECT_EQ(Text("steam_file_read", {"two.txt"}), "he");
  // A negative length is refused and leaves the earlier "he" in place, as the quota below shows.
  EXPECT_EQ(Num("steam_file_write", {"two.txt", "x", -1}), 0);
  EXPECT_EQ(Num("steam_file_size", {"save/one.txt"}), 5);
  // 5 bytes of "hello" and the 2 of "he" are in use.
  EXPECT_EQ(Num("steam_get_quota_free"), kStoreCloudQuota - 7);
  EXPECT_EQ(Num("steam_file_exists", {"save/one.txt"}), 1);
  EXPECT_EQ(Num("steam_file_persisted", {"save/one.txt"}), 1);

  // Zero bytes come back whole, from a file on the save side and one beside the program.
  const std::string withZeros("a\0b\0\0c", 6);
  WriteSaveFile("local.bin", withZeros);
  // Written beside the program and not in the save area, so the call below has to look there as
  // well.
  std::ofstream(ProgFolder() + "/bundled.bin", std::ios::binary) << std::string("prog\0side", 9);
  EXPECT_EQ(Num("steam_file_write_file", {"zeros.bin", "local.bin"}), 1);
  EXPECT_EQ(Text("steam_file_read", {"zeros.bin"}), withZeros);
  EXPECT_EQ(Num("steam_file_write_file", {"prog.bin", "bundled.bin"}), 1);
  EXPECT_EQ(Text("steam_file_read", {"prog.bin"}), std::string("prog\0side", 9));
  EXPECT_EQ(Num("steam_file_write_file", {"none.bin", "nowhere.bin"}), 0);
  EXPECT_TRUE(Printed("Failed to find local file nowhere.bin\n"));

  // Names that would leave the cloud folder are refused.
  for (const char* bad : {"../escape.txt", "/abs.txt", "a//b", "a/./b", "", "back\\slash", "tab\tname"})
    EXPECT_EQ(Num("steam_file_write", {bad, "x", 1}), 0) << bad;
  // The returned 0 alone would not show that nothing was written one folder up.
  EXPECT_FALSE(std::filesystem::exists(area_.Root() + "store/escape.txt"));

  // A missing file reads as an empty text, so only the console line tells it from a file with
  // nothing in it.
  EXPECT_EQ(Text("steam_file_read", {"missing.txt"}), "");
  EXPECT_TRUE(Printed("File read failed: file does not exist\n"));
  EXPECT_EQ(Num("steam_file_delete", {"two.txt"}), 1);
  // The second delete finds nothing and says so with 0.
  EXPECT_EQ(Num("steam_file_delete", {"two.txt"}), 0);
  EXPECT_EQ(Num("steam_file_exists", {"two.txt"}), 0);
  EXPECT_EQ(Num("steam_file_size", {"two.txt"}), 0);

  // Past the quota nothing is written; a file replaced counts only once.
  StoreStandIn_SetCloudQuota(40);
  // In use are save/one.txt with 5 bytes, zeros.bin with 6 and prog.bin with 9; two.txt was
  // deleted and no longer counts. That leaves 20 of the 40.
  EXPECT_EQ(Num("steam_get_quota_free"), 40 - 5 - 6 - 9);
  // One byte more than the 20 free. The write fails as a whole, and no shortened file is left
  // behind; exactly 20 bytes then fit.
  EXPECT_EQ(Num("steam_file_write", {"full.txt", std::string(21, 'f').c_str(), 21}), 0);
  EXPECT_EQ(Num("steam_file_exists", {"full.txt"}), 0);
  EXPECT_EQ(Num("steam_file_write", {"full.txt", std::string(20, 'f').c_str(), 20}), 1);
  // The quota is full now, yet this passes, because the 20 bytes being replaced are not counted
  // against the new 20.
  EXPECT_EQ(Num("steam_file_write", {"full.txt", std::string(20, 'g').c_str(), 20}), 1);
  EXPECT_EQ(Num("steam_get_quota_free"), 0);
  StoreStandIn_SetCloudQuota(0);

  // The second run finds the files.
  ASSERT_TRUE(Restart(480, true)) << Console();
  EXPECT_EQ(Text("steam_file_read", {"save/one.txt"}), "hello");
  EXPECT_EQ(Text("steam_file_read", {"zeros.bin"}), withZeros);
}

TEST_F(StoreCloudGameTest, SharesAndPublishesReportOnTheConsoleAndOnePublishRunsAtATime) {
  ASSERT_TRUE(Start(480, true)) << Console();
  Frames(1);
  // Refused at once: a share needs a file that is already in the cloud folder.
  EXPECT_EQ(Num("steam_file_share", {"unwritten.txt"}), 0);
  EXPECT_TRUE(Printed("File share failed: \"unwritten.txt\" does not exist, must write first\n"));
  ASSERT_EQ(Num("steam_file_write", {"level.dat", "LEVEL", 5}), 1);
  ASSERT_EQ(Num("steam_file_write", {"preview.png", "PNG", 3}), 1);
  // The 1 means only that the share was started; success is reported after a frame has run.
  EXPECT_EQ(Num("steam_file_share", {"level.dat"}), 1);
  EXPECT_TRUE(Printed("Uploading level.dat to cloud...\n"));
  Frames(1);
  EXPECT_TRUE(Printed("File share success\n"));

  // Without a preview: one share, then the publish.
  EXPECT_EQ(Num("steam_publish_workshop_file", {"level.dat", "", "My level", "It is big"}), 1);
  EXPECT_TRUE(Printed("workshop publish - uploading to cloud...\n"));
  // The first publish is still waiting for its share, so this one is turned away and must not
  // disturb it: the item below carries the title "My level", not "Again".
  EXPECT_EQ(Num("steam_publish_workshop_file", {"level.dat", "", "Again", ""}), 0);
  EXPECT_TRUE(Printed("Workshop publish already in progress...\n"));
  EXPECT_TRUE(Steam_PublishInProgress());
  // One frame for the share's result and one for the publish that follows it.
  Frames(2);
  EXPECT_TRUE(Printed("workshop publish success\n")) << Console();
  EXPECT_FALSE(Steam_PublishInProgress());
  const std::string item = SaveFile("store/workshop/1/item.txt");
  EXPECT_NE(item.find("title\tMy level\n"), std::string::npos) << item;
  EXPECT_NE(item.find("file\tlevel.dat\n"), std::string::npos) << item;

  // With a preview: two shares; one of them failing ends the publish without one.
  EXPECT_EQ(Num("steam_publish_workshop_file", {"level.dat", "nopreview.png", "t", "d"}), 0);
  EXPECT_TRUE(Printed("Write file \"nopreview.png\" to remote storage first\n"));
  // Makes one share fail. It is set after the refused call above, so the next publish is the one
  // that meets it.
  StoreStandIn_FailShares(1);
  // The console already holds a "workshop publish success" from the first item, so the check that
  // none appears must look only at the text printed from here on.
  const size_t mark = Console().size();
  EXPECT_EQ(Num("steam_publish_workshop_file", {"level.dat", "preview.png", "Second", "d"}), 1);
  Frames(3);
  const std::string run = ConsoleSince(mark);
  EXPECT_NE(run.find("File share failed with error: 2\n"), std::string::npos) << run;
  EXPECT_NE(run.find("File share success\n"), std::string::npos) << run;
  EXPECT_EQ(run.find("workshop publish success"), std::string::npos) << run;
  // A failed publish has to clear this as well, or the third one below would be refused as already
  // in progress.
  EXPECT_FALSE(Steam_PublishInProgress());
  EXPECT_FALSE(std::filesystem::exists(area_.Root() + "store/workshop/2"));
  EXPECT_EQ(Num("steam_publish_workshop_file", {"level.dat", "preview.png", "Third", "d"}), 1);
  Frames(3);
  // The failed publish used up no number, so the third one becomes item 2.
  EXPECT_NE(SaveFile("store/workshop/2/item.txt").find("preview\tpreview.png\n"), std::string::npos);
}

TEST_F(StoreCloudGameTest, TheOverlayScreenshotsUserAndLanguagesAnswerAsTheClientDoes) {
  ASSERT_TRUE(Start(480, true)) << Console();
  Frames(1);
  // There is no overlay on this machine: the calls answer, and open nothing.
  for (double index : {-1.0, 6.0}) EXPECT_EQ(Num("steam_activate_overlay", {index}), 0) << index;
  // The highest index accepted; 6 and -1 above lie just outside the range.
  EXPECT_EQ(Num("steam_activate_overlay", {5}), 1);
  EXPECT_EQ(Num("steam_activate_overlay_browser", {"https://example.invalid/"}), 1);
  EXPECT_EQ(Num("steam_activate_overlay_user", {"steamid", 7}), 1);
  EXPECT_EQ(Num("steam_activate_overlay_store", {480}), 1);
  EXPECT_EQ(Num("steam_is_overlay_enabled"), 0);
  EXPECT_EQ(Num("steam_is_overlay_activated"), 0);
  // The change is delivered with the next frame, so the state is read only after Frames.
  StoreStandIn_RaiseOverlay(true);
  Frames(1);
  EXPECT_TRUE(Printed("Steam overlay now active\n"));
  EXPECT_EQ(Num("steam_is_overlay_activated"), 1);
  StoreStandIn_RaiseOverlay(false);
  Frames(1);
  EXPECT_TRUE(Printed("Steam overlay now inactive\n"));
  EXPECT_EQ(Num("steam_is_overlay_activated"), 0);

  // A screenshot request is read once.
  EXPECT_EQ(Num("steam_is_screenshot_requested"), 0);
  StoreStandIn_RaiseScreenshotRequest();
  Frames(1);
  // Reading the request clears it, which is why the same call gives 0 right after.
  EXPECT_EQ(Num("steam_is_screenshot_requested"), 1);
  EXPECT_EQ(Num("steam_is_screenshot_requested"), 0);
  WriteSaveFile("shot.png", "PNGDATA");
  EXPECT_EQ(Num("steam_send_screenshot", {"shot.png", 64, 48}), 1);
  // The bytes are stored as they came, not decoded: "PNGDATA" is no real picture. The file's name
  // is the number the call returned.
  EXPECT_EQ(ReadPath(area_.Root() + "store/screenshots/1.png"), "PNGDATA");
  // Failure is -1 here, not the 0 that the cloud calls use.
  EXPECT_EQ(Num("steam_send_screenshot", {"lost.png", 64, 48}), -1);
  EXPECT_TRUE(Printed("steam_send_screenshot: failed to find file lost.png\n"));

  // The user and the languages, from the stand-in's settings (written at the first start).
  EXPECT_EQ(Num("steam_is_user_logged_on"), 1);
  // Checked as an Int64 and not through Num, since a real holds whole numbers exactly only up to
  // 2^53.
  Value id = Call("steam_get_user_steam_id", {});
  EXPECT_TRUE(id.Is(ValueKind::Int64) && uint64_t(id.i64) == kStoreLocalUserId);
  EXPECT_EQ(Num("steam_get_user_account_id"), 1);
  EXPECT_EQ(Num("steam_get_app_id"), 480);
  EXPECT_EQ(Text("steam_get_persona_name"), "tester");
  EXPECT_EQ(Text("steam_current_game_language"), "english");
  EXPECT_EQ(Text("steam_available_languages"), "english");
  // Compared whole, so the order of the lines and the tabs between fields are fixed too.
  EXPECT_EQ(SaveFile("store/settings.txt"),
            "store-settings\t1\npersona\ttester\nlanguage\tenglish\nlanguages\tenglish\n");
}

TEST_F(StoreCloudGameTest, PersonaNamesAreAnsweredByEventOrLaterWithIdsThatNeverRepeat) {
  // Written before Start, so the game reads these settings and does not write the defaults. The
  // quotes in the name must come through unchanged.
  WriteSaveFile("store/settings.txt",
                "store-settings\t1\npersona\tCaptain \"Q\"\nlanguage\tgerman\nlanguages\tgerman,english\n");
  std::vector<std::string> events;
  std::vector<std::vector<std::string>> keys;
  // Runs during the frames below and writes to the two local lists by reference, so no frame may
  // run after they are gone.
  Script().steamEvent = [&](CInstance*, int32_t map) {
    keys.push_back(Keys(TakeBuilt(map)));
    events.push_back(MapText(map, "event_type") + " " + MapText(map, "id") + " " + MapText(map, "persona_name") + " " +
                     MapText(map, "steamid"));
  };
  ASSERT_TRUE(Start(480, true)) << Console();
  Frames(1);
  EXPECT_EQ(Text("steam_current_game_language"), "german");
  EXPECT_EQ(Text("steam_available_languages"), "german,english");
  std::vector<double> ids;
  const Arg own = Arg::Int64(int64_t(kStoreLocalUserId));
  ids.push_back(Num("steam_get_user_persona_name", {own}));
  // A user whose name is not known yet: the call still returns an id of its own, but no event
  // follows.
  ids.push_back(Num("steam_get_user_persona_name", {Arg::Int64(12345)}));
  ids.push_back(Num("steam_get_user_persona_name", {own}));
  Frames(1);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_LT(ids[1], ids[2]);
  EXPECT_EQ(events.size(), 2u) << "no event for a name not known yet";
  for (const auto& k : keys) EXPECT_EQ(k, (std::vector<std::string>{"event_type", "id", "persona_name", "steamid"}));
  // Stops the test here if an event is missing, before the list is indexed below.
  ASSERT_EQ(events.size(), 2u);
  const std::string own64 = " int64:" + std::to_string(int64_t(kStoreLocalUserId));
  EXPECT_EQ(events[0], "user_persona_name " + std::to_string(int(ids[0])) + " Captain \"Q\"" + own64);
  // The second event carries the id of the third request, because the second request raised none.
  EXPECT_EQ(events[1], "user_persona_name " + std::to_string(int(ids[2])) + " Captain \"Q\"" + own64);
}

}  // namespace store_cloud_game_test
