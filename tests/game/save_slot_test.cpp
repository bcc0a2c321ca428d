// The player's save slot: the campaign's working files copied byte for byte to their "UD-"
// copies and back, the console lines of both, and a restore that cannot replace a working file
// changing none of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/game/save_files.h"

namespace save_slot_test {

namespace {

using game_test::ConsoleMark;

using game_test::Bytes;
using game_test::ClearRunFiles;
using game_test::Files;
using game_test::SaveFolder;
using game_test::WriteBytes;

const std::vector<std::string> kWorldMap = {"r_nmap_craft",  "r_nmap_bar",     "r_nmap_escort",  "r_nmap_helicopter",
                                            "r_nmap_hospital", "r_nmap_plant", "r_nmap_police",  "r_nmap_shelter",
                                            "r_nmap_workshop", "r_nmap_vaccine"};

std::vector<GameValue> CampaignList() {
  std::vector<GameValue> names = {"game_state", "survivors"};
  for (const std::string& n : kWorldMap) names.emplace_back(n.c_str());
  return names;
}


// A file's bytes made different for each name and round.
std::string Content(const std::string& name, int round) { return name + " round " + std::to_string(round) + std::string(3, '\0'); }

TEST(SaveSlotTest, StoringCopiesWhatExistsByteForByteAndSaysWhatItSkipped) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ClearRunFiles(h);
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      WriteBytes(h, "game_state.ini", Content("game_state", round));
      WriteBytes(h, "survivors.ini", Content("survivors", round));
      const ConsoleMark mark(h);
      h.Call(res::file_store, CampaignList());
      // Only the second save's copies are left.
      EXPECT_EQ(Bytes(h, "UD-game_state.ini"), Content("game_state", round));
      EXPECT_EQ(Bytes(h, "UD-survivors.ini"), Content("survivors", round));
      std::string expected =
          "Saving game\nstored: game_state.ini to: UD-game_state.ini\nstored: survivors.ini to: UD-survivors.ini\n";
      for (const std::string& n : kWorldMap) expected += "skipped: " + n + ".ini\n";
      expected += ".. finished\n";
      EXPECT_EQ(mark.Since(), expected);
    }
    EXPECT_EQ(Files(h), (std::set<std::string>{"game_options.ini", "game_state.ini", "survivors.ini", "UD-game_state.ini",
                                               "UD-survivors.ini"}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SaveSlotTest, RestoringBringsBackTheSavedFilesAndKeepsFilesWithoutACopy) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ClearRunFiles(h);
    WriteBytes(h, "game_state.ini", Content("game_state", 1));
    WriteBytes(h, "survivors.ini", Content("survivors", 1));
    WriteBytes(h, "r_nmap_plant.ini", Content("r_nmap_plant", 1));
    h.Call(res::file_store, CampaignList());
    // Play on: the files change and a map is visited for the first time.
    WriteBytes(h, "game_state.ini", Content("game_state", 2));
    std::filesystem::remove(SaveFolder(h) / "survivors.ini");
    WriteBytes(h, "r_nmap_plant.ini", Content("r_nmap_plant", 2));
    WriteBytes(h, "r_nmap_bar.ini", Content("r_nmap_bar", 2));

    const ConsoleMark mark(h);
    const GameValue restored = h.Call(res::file_restore, CampaignList());
    EXPECT_EQ(restored->real, 1);
    EXPECT_EQ(Bytes(h, "game_state.ini"), Content("game_state", 1));
    EXPECT_EQ(Bytes(h, "survivors.ini"), Content("survivors", 1));
    EXPECT_EQ(Bytes(h, "r_nmap_plant.ini"), Content("r_nmap_plant", 1));
    EXPECT_EQ(Bytes(h, "r_nmap_bar.ini"), Content("r_nmap_bar", 2));
    std::string expected = "Loading game\nrestored: game_state.ini\nrestored: survivors.ini\n";
    for (const std::string& n : kWorldMap) expected += n == "r_nmap_plant" ? "restored: r_nmap_plant.ini\n" : "skipped: " + n + ".ini\n";
    expected += ".. finished\n";
    EXPECT_EQ(mark.Since(), expected);
    // Nothing of the restore's own is left beside the files.
    EXPECT_EQ(Files(h), (std::set<std::string>{"game_options.ini", "game_state.ini", "survivors.ini", "r_nmap_plant.ini",
                                               "r_nmap_bar.ini", "UD-game_state.ini", "UD-survivors.ini", "UD-r_nmap_plant.ini"}));

    // A cleared run leaves no copies: every name is skipped and the files stay as they are.
    h.Call(res::clear_all_files);
    WriteBytes(h, "game_state.ini", Content("game_state", 3));
    const ConsoleMark cleared(h);
    h.Call(res::user_load_game);
    EXPECT_EQ(Bytes(h, "game_state.ini"), Content("game_state", 3));
    std::string skipped = "Loading game\nskipped: game_state.ini\nskipped: survivors.ini\n";
    for (const std::string& n : kWorldMap) skipped += "skipped: " + n + ".ini\n";
    skipped += ".. finished\n";
    EXPECT_EQ(cleared.Since(), skipped);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SaveSlotTest, ARestoreThatCannotReplaceAWorkingFileChangesNoneAndSaysSo) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // Where it fails: a working file that is a folder (found when renaming into place, after
    // the files before it were replaced), or a folder where a copy's temporary would go (found
    // while copying).
    const struct {
      const char* folder;
      bool workingFileBlocked;
    } cases[] = {{"r_nmap_bar.ini", true}, {"survivors.ini.restore", false}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.folder);
      ClearRunFiles(h);
      for (const std::string& n : {std::string("game_state"), std::string("survivors"), std::string("r_nmap_bar")})
        WriteBytes(h, "UD-" + n + ".ini", Content(n, 1));
      WriteBytes(h, "game_state.ini", Content("game_state", 2));
      WriteBytes(h, "survivors.ini", Content("survivors", 2));
      std::filesystem::create_directories(SaveFolder(h) / c.folder / "inside");
      const std::set<std::string> before = Files(h);

      const ConsoleMark mark(h);
      const GameValue restored = h.Call(res::file_restore, CampaignList());
      ASSERT_TRUE(restored->Is(ValueKind::Real));
      EXPECT_EQ(restored->real, 0);
      // Only the engine's own line on the failed copy may come between.
      const std::string said = mark.Since();
      EXPECT_EQ(said.rfind("Loading game\n", 0), 0u) << said;
      EXPECT_TRUE(said.ends_with("Game loading error\n")) << said;
      EXPECT_EQ(said.find("restored: "), std::string::npos) << said;
      EXPECT_EQ(said.find("skipped: "), std::string::npos) << said;
      EXPECT_EQ(Bytes(h, "game_state.ini"), Content("game_state", 2));
      EXPECT_EQ(Bytes(h, "survivors.ini"), Content("survivors", 2));
      EXPECT_TRUE(std::filesystem::is_directory(SaveFolder(h) / c.folder / "inside"));
      EXPECT_EQ(Files(h), before);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SaveSlotTest, TheSaveCommandWritesTheRoomsStateThenStoresIt) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // On a world-map map: the state files are written from the map, then copied with the map's own.
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_shelter));
    ClearRunFiles(h);
    CInstance* survivor = h.Create(res::obj_soldier, 300, 300);
    ASSERT_NE(survivor, nullptr);
    h.Call(res::user_save_game, {double(survivor->id)});
    for (const char* f : {"game_state.ini", "survivors.ini", "r_nmap_shelter.ini"}) {
      SCOPED_TRACE(f);
      ASSERT_TRUE(Bytes(h, f).has_value());
      EXPECT_EQ(Bytes(h, std::string("UD-") + f), Bytes(h, f));
    }
    // "Done!" over the survivor for a second.
    const auto bubbles = h.Instances(res::obj_bubble);
    ASSERT_EQ(bubbles.size(), 1u);
    h.OnGameThread([&] { EXPECT_EQ(bubbles[0]->GetAlarm(0), 30); });

    // On the world map nothing is rewritten before the copy; without an argument no bubble.
    ASSERT_TRUE(h.GotoRoom(res::r_encounters));
    ClearRunFiles(h);
    WriteBytes(h, "game_state.ini", Content("game_state", 4));
    h.Call(res::user_save_game);
    EXPECT_EQ(Bytes(h, "game_state.ini"), Content("game_state", 4));
    EXPECT_EQ(Bytes(h, "UD-game_state.ini"), Content("game_state", 4));
    EXPECT_FALSE(Bytes(h, "survivors.ini").has_value());
    EXPECT_TRUE(h.Instances(res::obj_bubble).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace save_slot_test
