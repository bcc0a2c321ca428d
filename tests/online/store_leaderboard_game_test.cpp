// Leaderboards end to end in datapack games over entries the test writes into the stand-in's
// file: uploads wait for their find and report with their ids, a find-or-create issues one call,
// downloads of each kind give the entries text (names escaped, details in base64), the caps
// hold, a board that does not exist ends its downloads with status -1, and a find failing with
// I/O errors is retried five times before it counts as not found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/online/store_fixture.h"

namespace store_leaderboard_game_test {

using namespace store_fixture;

struct SeenEvent {
  std::vector<std::string> keys;
  std::string type, id, status, lbName, numEntries, entries, success, updated, postId, score;
};

// Board "scores" (higher is better) with three others, one a friend, with names to escape; board
// "big" with 150 entries; board "flaky".
std::string BoardsFile() {
  // Fields are split by real tabs. A "b" line opens a board with its name and the two numbers
  // steam_create_leaderboard takes; the "e" lines after it are that board's entries: user id,
  // friend flag, name, score, a further number and the details as comma-separated integers.
  std::string text = "store-leaderboards\t1\n";
  text += "b\tscores\t2\t1\n";
  // The file has its own escapes: a doubled backslash stands for one, and in the next line a
  // backslash followed by t stands for a tab inside the name, since a real tab would end the
  // field.
  text += "e\t1001\t0\tAnn \"the\" \\\\best\\\\\t900\t0\t\n";
  text += "e\t1002\t1\tBob\\tTab\\x01\t700\t0\t\n";
  text += "e\t1003\t0\tCy\t300\t0\t5,-6\n";
  text += "b\tbig\t1\t1\n";
  // Scores run from 0 to 149 on a board sorted lowest first, so the rank is the score plus one:
  // p99 holds rank 100.
  for (int i = 0; i < 150; ++i) text += "e\t" + std::to_string(5000 + i) + "\t0\tp" + std::to_string(i) + "\t" + std::to_string(i) + "\t0\t\n";
  // This board has no entries, so a download that finds it still succeeds with status 0.
  text += "b\tflaky\t2\t1\n";
  return text;
}

class StoreLeaderboardGameTest : public StoreGameTest {
 protected:
  // The base SetUp must come first because it clears the script, which would drop the handler set
  // here. The boards file is written before any test starts its game.
  void SetUp() override {
    StoreGameTest::SetUp();
    user_.Set("tester");
    WriteSaveFile("store/leaderboards.txt", BoardsFile());
    Script().steamEvent = [this](CInstance*, int32_t map) {
      SeenEvent e;
      e.keys = Keys(TakeBuilt(map));
      e.type = MapText(map, "event_type");
      e.id = MapText(map, "id");
      e.status = MapText(map, "status");
      e.lbName = MapText(map, "lb_name");
      e.numEntries = MapText(map, "num_entries");
      e.entries = MapText(map, "entries");
      e.success = MapText(map, "success");
      e.updated = MapText(map, "updated");
      e.postId = MapText(map, "post_id");
      e.score = MapText(map, "score");
      events_.push_back(e);
    };
  }
  // Gives the first event of that type whose field equals the value, or null. A key other than
  // "id" and "post_id" compares the board name. The pointer goes into events_, so it holds only
  // until that vector changes.
  const SeenEvent* Event(const std::string& type, const std::string& key, const std::string& value) const {
    for (const SeenEvent& e : events_)
      if (e.type == type && (key == "id" ? e.id : key == "post_id" ? e.postId : e.lbName) == value) return &e;
    return nullptr;
  }
  // SetUp gives this variable the value "tester", the name the local user's entry carries in the
  // expected texts.
  EnvVar user_{"USER"};
  std::vector<SeenEvent> events_;
};

// Compared as whole vectors, so the order of the fields in the built map counts as well as their
// names.
const std::vector<std::string> kUploadKeys = {"event_type", "lb_name", "success", "updated", "post_id", "score"};
const std::vector<std::string> kDownloadKeys = {"event_type", "id", "status", "lb_name", "num_entries", "entries"};

// Step 1 queues uploads, creates and a download before any find has been answered. The other
// downloads wait until step 5, so that the uploaded 600 already stands in the board they read.
TEST_F(StoreLeaderboardGameTest, UploadsWaitForTheFindAndDownloadsOfEachKindGiveTheEntriesText) {
  std::vector<double> ids;
  double bigDownload = -1, globalDownload = -1, aroundDownload = -1, friendsDownload = -1, missingDownload = -1,
         wideDownload = -1;
  int step = 0;
  Script().step = [&](CInstance*) {
    ++step;
    if (step == 1) {
      ids.push_back(Num("steam_upload_score", {"scores", 500}));
      ids.push_back(Num("steam_upload_score", {"scores", 400}));
      const double buffer = Num("buffer_create", {16, 1, 1});
      // Ten bytes go into a buffer of 16. Only the written ones are sent, padded to a multiple of
      // four, which gives three detail values; the full size would give four.
      for (int i = 1; i <= 10; ++i) Num("buffer_write", {buffer, 1, i});  // buffer_u8
      ids.push_back(Num("steam_upload_score_buffer", {"scores", 600, buffer}));
      ids.push_back(Num("steam_create_leaderboard", {"fresh", 2, 1}));
      ids.push_back(Num("steam_create_leaderboard", {"fresh", 2, 1}));
      missingDownload = Num("steam_download_scores", {"missing", 1, 10});
    } else if (step == 5) {
      globalDownload = Num("steam_download_scores", {"scores", 1, 10});
      aroundDownload = Num("steam_download_scores_around_user", {"scores", -1, 1});
      friendsDownload = Num("steam_download_friends_scores", {"scores"});
      // The lowest and highest 32-bit integers, whose distance does not fit in 32 bits. The result
      // must still be the same four entries as the plain 1 to 10 range. The lower end is written
      // as a subtraction because 2147483648 is no int literal.
      wideDownload = Num("steam_download_scores", {"scores", -2147483647 - 1, 2147483647});
      // Asks for 200 of the 150 entries, so the cap of 100 decides the count and not the size of
      // the board.
      bigDownload = Num("steam_download_scores", {"big", 1, 200});
    }
  };
  ASSERT_TRUE(Start(480, true)) << Console();
  // Steps 1 to 5 make the calls; the frames after that give the last downloads time to report.
  Frames(8);

  // Upload ids count from 1; the create answers 1 and a second create issues nothing.
  EXPECT_EQ(ids, (std::vector<double>{1, 2, 3, 1, 1}));
  EXPECT_EQ(Count("found leaderboard: scores\n"), 1u) << "one find for the three uploads";
  EXPECT_EQ(Count("found leaderboard: fresh\n"), 1u);
  EXPECT_NE(SaveFile("store/leaderboards.txt").find("b\tfresh\t2\t1\n"), std::string::npos);
  // Sent newest first: 600 with its details, then 400 and 500, neither better.
  EXPECT_NE(ConsoleFrom("Sending queued LB post: scores, 600 \nSending queued LB post: scores, 400 \n"
                        "Sending queued LB post: scores, 500 \n"),
            "")
      << Console();
  struct Upload {
    const char* postId;
    const char* updated;
  };
  // Post ids follow the order of the calls, not of sending. Id 3 (600) is sent first and sets the
  // entry; ids 2 (400) and 1 (500) then meet a better score, so they succeed with updated 0.
  for (const Upload u : {Upload{"1", "0"}, Upload{"2", "0"}, Upload{"3", "1"}}) {
    const SeenEvent* e = Event("leaderboard_upload", "post_id", u.postId);
    ASSERT_NE(e, nullptr) << u.postId;
    EXPECT_EQ(e->keys, kUploadKeys);
    EXPECT_EQ(e->lbName, "scores");
    EXPECT_EQ(e->success, "1");
    EXPECT_EQ(e->updated, u.updated) << u.postId;
  }
  EXPECT_TRUE(Printed("uploaded score 600 to lb scores - score was updated\n"));
  EXPECT_TRUE(Printed("uploaded score 400 to lb scores - score was not updated\n"));

  const SeenEvent* missing = Event("leaderboard_download", "id", std::to_string(int(missingDownload)));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->keys, kDownloadKeys);
  EXPECT_EQ(missing->status, "-1");
  // The failed download still carries the full set of keys, but its board name reads "0" and not
  // the name that was asked for.
  EXPECT_EQ(missing->lbName, "0");
  EXPECT_EQ(missing->entries, "0");
  EXPECT_TRUE(Printed("Failed to find leaderboard \"missing\"\n"));

  // The expected texts are compared character by character. An entry without details has a space
  // after its rank, while one with details has a comma there and then "data".
  const std::string ann = "{ \"name\":\"Ann \\\"the\\\" \\\\best\\\\\" , \"score\":900 , \"rank\":1 }";
  const std::string bob = "{ \"name\":\"Bob\\u0009Tab\\u0001\" , \"score\":700 , \"rank\":2 }";
  // 01..0A and two zero bytes: three detail values.
  const std::string me = "{ \"name\":\"tester\" , \"score\":600 , \"rank\":3, \"data\":\"AQIDBAUGBwgJCgAA\" }";
  // Cy's stored details 5,-6 become two little-endian 32-bit values, eight bytes in all, which
  // base64 writes as twelve characters including one "=".
  const std::string cy = "{ \"name\":\"Cy\" , \"score\":300 , \"rank\":4, \"data\":\"BQAAAPr///8=\" }";
  struct Download {
    double id;
    std::string entries;
    const char* count;
  };
  // The scores 900, 700, 600 and 300 give ranks 1 to 4. Around the user, -1 to 1 from rank 3 gives
  // ranks 2 to 4. The friends download holds Bob, whose flag is 1, and the user, both with their
  // ranks in the whole board.
  const Download downloads[] = {
      {globalDownload, "{\n\"entries\": [\n" + ann + ",\n" + bob + ",\n" + me + ",\n" + cy + "\n]}", "4"},
      {aroundDownload, "{\n\"entries\": [\n" + bob + ",\n" + me + ",\n" + cy + "\n]}", "3"},
      {friendsDownload, "{\n\"entries\": [\n" + bob + ",\n" + me + "\n]}", "2"},
      {wideDownload, "{\n\"entries\": [\n" + ann + ",\n" + bob + ",\n" + me + ",\n" + cy + "\n]}", "4"},
  };
  for (const Download& d : downloads) {
    // The id comes back as a double. Going through int gives "5" as MapText prints it, where
    // to_string of the double would give "5.000000".
    const SeenEvent* e = Event("leaderboard_download", "id", std::to_string(int(d.id)));
    ASSERT_NE(e, nullptr) << d.id;
    EXPECT_EQ(e->keys, kDownloadKeys);
    EXPECT_EQ(e->status, "0");
    EXPECT_EQ(e->lbName, "scores");
    EXPECT_EQ(e->numEntries, d.count);
    EXPECT_EQ(e->entries, d.entries);
  }
  const SeenEvent* big = Event("leaderboard_download", "id", std::to_string(int(bigDownload)));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->numEntries, "100") << "at most 100 entries";
  EXPECT_TRUE(Printed("got scores for lb:big 100 entries\n"));
  EXPECT_NE(big->entries.find("{ \"name\":\"p99\" , \"score\":99 , \"rank\":100 }\n]}"), std::string::npos);

  // Everything uploaded is in the file for the next run.
  const std::string stored = SaveFile("store/leaderboards.txt");
  // The same twelve detail bytes, now as decimal integers: 01 02 03 04 read little-endian is
  // 0x04030201, or 67305985, and the last group 09 0A 00 00 is 0x0A09, or 2569.
  EXPECT_NE(stored.find("e\t" + std::to_string(kStoreLocalUserId) + "\t0\ttester\t600\t0\t67305985,134678021,2569\n"),
            std::string::npos)
      << stored;
}

TEST_F(StoreLeaderboardGameTest, TheDetailsAndNamesKeepTheirCaps) {
  std::vector<double> ids;
  Script().step = [&](CInstance*) {
    // The body runs in each step; once ids is filled it does nothing, so the uploads are made only
    // once.
    if (!ids.empty()) return;
    const double buffer = Num("buffer_create", {512, 1, 1});
    // Writes 300 bytes, over the cap of 256. The mask keeps each value within a byte: 255 is
    // followed by 0.
    for (int i = 0; i < 300; ++i) Num("buffer_write", {buffer, 1, i & 0xff});
    ids.push_back(Num("steam_upload_score_buffer", {"scores", 1000, buffer}));
    // A buffer index that does not exist, 999 or -1, does not refuse the upload: it still takes an
    // id.
    ids.push_back(Num("steam_upload_score_buffer", {"scores", 5, 999}));
    ids.push_back(Num("steam_upload_score_buffer", {"scores", 5, -1}));
    ids.push_back(Num("steam_upload_score", {std::string(200, 'n').c_str(), 5}));
  };
  ASSERT_TRUE(Start(480, true)) << Console();
  Frames(4);
  EXPECT_EQ(ids, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_TRUE(Printed("steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of 256 bytes\n"));
  EXPECT_TRUE(Printed("buffer index 999 does not exist - no data will be uploaded\n"));
  // A name is cut to 128 bytes, at the client too.
  EXPECT_TRUE(Printed("Failed to find leaderboard \"" + std::string(128, 'n') + "\"\n"));
  EXPECT_EQ(Event("leaderboard_upload", "post_id", "4"), nullptr) << "a dropped upload ends silently";
  const std::string stored = SaveFile("store/leaderboards.txt");
  // Finding score 1000 shows that the two uploads of 5 did not replace it, as higher is better on
  // this board. The details start right after this text and run to the end of the line.
  const size_t mine = stored.find("\ttester\t1000\t0\t");
  ASSERT_NE(mine, std::string::npos) << stored;
  const std::string details = stored.substr(mine, stored.find('\n', mine) - mine);
  EXPECT_EQ(std::count(details.begin(), details.end(), ','), 63) << "64 values: 256 bytes";
}

TEST_F(StoreLeaderboardGameTest, AFindFailingWithIoErrorsIsRetriedFiveTimesThenNotFound) {
  struct Case {
    int failures;
    const char* status;
    size_t retries;
  };
  // With 3 failures the fourth try finds the board, after 3 retries. With 6, the first try and its
  // five retries all fail, so the download ends with -1; a sixth retry would have succeeded.
  for (const Case c : {Case{3, "0", 3}, Case{6, "-1", 5}}) {
    SCOPED_TRACE(c.failures);
    // An event kept from the first case could carry the same id as the second case's download and
    // be found in its place.
    events_.clear();
    double download = -1;
    // The body holds a reference to a local of this loop pass, so frames may run only until the
    // pass ends.
    Script().step = [&](CInstance*) {
      if (download < 0) download = Num("steam_download_scores", {"flaky", 1, 10});
    };
    ASSERT_TRUE(Restart(480, true)) << Console();
    // The console keeps growing over restarts, so the retries are counted from this mark on. The
    // failures are set after the start and before the first frame, where the download asks for its
    // find.
    const size_t mark = Console().size();
    StoreStandIn_FailFinds(c.failures);
    Frames(10);
    const std::string run = ConsoleSince(mark);
    size_t retries = 0;
    for (size_t at = run.find("IO Error finding leaderboard \"flaky\" - retrying\n"); at != std::string::npos;
         at = run.find("IO Error finding leaderboard \"flaky\" - retrying\n", at + 1))
      ++retries;
    EXPECT_EQ(retries, c.retries) << run;
    const SeenEvent* e = Event("leaderboard_download", "id", std::to_string(int(download)));
    ASSERT_NE(e, nullptr) << run;
    EXPECT_EQ(e->status, c.status);
  }
}

TEST_F(StoreLeaderboardGameTest, AUserLoggedOffIsToldSoAndNothingIsQueued) {
  ASSERT_TRUE(Start(480, true)) << Console();
  Frames(1);
  StoreStandIn_SetLoggedOn(false);
  // The calls below are made outside a step and with no instance. This id is compared afterwards
  // to show that none of them took a request.
  const int32_t before = AsyncRequest_PeekNextId();
  // The refusals differ: creating, sharing and publishing answer 0, while uploads and downloads
  // answer -1. Writing a cloud file needs no logged-on user and answers 1.
  EXPECT_EQ(Num("steam_create_leaderboard", {"scores", 2, 1}), 0);
  EXPECT_EQ(Num("steam_upload_score", {"scores", 5}), -1);
  EXPECT_EQ(Num("steam_download_scores", {"scores", 1, 10}), -1);
  EXPECT_EQ(Num("steam_download_friends_scores", {"scores"}), -1);
  EXPECT_EQ(Num("steam_file_write", {"f.txt", "x", 1}), 1);
  EXPECT_EQ(Num("steam_file_share", {"f.txt"}), 0);
  EXPECT_EQ(Num("steam_publish_workshop_file", {"f.txt", "", "t", "d"}), 0);
  EXPECT_EQ(Num("steam_is_user_logged_on"), 0);
  // Searched as one unbroken text, so the six refusals must stand in call order with nothing
  // between them; the file write prints no line there.
  EXPECT_NE(ConsoleFrom("Create leaderboard failed: must be logged on\nUpload score failed: must be logged on\n"
                        "Download scores failed: must be logged on\nDownload scores failed: must be logged on\n"
                        "File share failed: must be logged on\nWorkshop publish error - user must be logged on\n"),
            "")
      << Console();
  EXPECT_EQ(AsyncRequest_PeekNextId(), before) << "no request was made";
  // Logged on again, the upload ids start where they were: none was used.
  StoreStandIn_SetLoggedOn(true);
  EXPECT_EQ(Num("steam_upload_score", {"scores", 5}), 1);
  Frames(3);
  EXPECT_TRUE(Printed("found leaderboard: scores\n"));
}

TEST_F(StoreLeaderboardGameTest, UploadsAndDownloadsFailingWithIoErrorsReportIt) {
  double download = -1;
  int step = 0;
  Script().step = [&](CInstance*) {
    // The first upload makes the layer find the board, so the calls of step 3 do not have to wait
    // for a find and meet the failures themselves.
    if (++step == 1) {
      Num("steam_upload_score", {"scores", 5});  // finds the board
    } else if (step == 3) {
      // One failure for each of the two calls that follow, the upload of 7 and the download.
      StoreStandIn_FailCalls(2);
      Num("steam_upload_score", {"scores", 7});
      download = Num("steam_download_scores", {"scores", 1, 10});
    }
  };
  ASSERT_TRUE(Start(480, true)) << Console();
  Frames(5);
  EXPECT_TRUE(Printed("IO Error uploading score 7 to \"scores\"\n")) << Console();
  // Post id 2 is the upload of 7; id 1 went to the one that found the board.
  const SeenEvent* upload = Event("leaderboard_upload", "post_id", "2");
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(upload->success, "0");
  EXPECT_EQ(upload->updated, "0");
  EXPECT_TRUE(Printed("Download leaderboard scores: IO Failure\n"));
  const SeenEvent* failed = Event("leaderboard_download", "id", std::to_string(int(download)));
  ASSERT_NE(failed, nullptr);
  // The status is the same as for a board that does not exist; only the console line tells the two
  // apart.
  EXPECT_EQ(failed->status, "-1");
}

TEST_F(StoreLeaderboardGameTest, UserNamesAreEscapedForJson) {
  struct Case {
    const char* name;
    const char* escaped;
  };
  // Quotes and backslashes get a backslash. Control characters become four lower-case hex digits,
  // even the newline, up to 0x1f, the last one below the space. Bytes from 0x80 up pass unchanged,
  // so UTF-8 names stay whole.
  const Case cases[] = {{"plain", "plain"},      {"a\"b", "a\\\"b"},      {"back\\slash", "back\\\\slash"},
                        {"tab\tnl\n", "tab\\u0009nl\\u000a"}, {"\x1f", "\\u001f"}, {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}};
  for (const Case& c : cases) EXPECT_EQ(Leaderboard_EscapeName(c.name), c.escaped) << c.name;
}

}  // namespace store_leaderboard_game_test
