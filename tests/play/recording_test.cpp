// The survival mode entered by clicks alone, from the logo to the repair map: Play, the intro
// picture, a map card, a difficulty card, four hires and the squad builder's start. The same session
// is kept as an input recording (the runner's -record file, gzipped), and replaying it with
// -playback must end where the clicks did: the same room, squad, squad file and map pixels.
//
// A second kept session starts a campaign at normal difficulty by clicks and plays it to the world
// map (campaign_start.rec.gz); its replay is held against the same session played by the scripted
// player in the same run: the same rooms, the same entries in the save files and the same pixels
// on the world map.
//
// To record one again after a change that alters the session on purpose:
//   HOLDOUT_PLAY_RECORD=/tmp/survival_start.rec test_play --gtest_filter='*SurvivalModeIsEnteredByClicks*'
//   gzip -9 -c /tmp/survival_start.rec > tests/play/recordings/survival_start.rec.gz
//   HOLDOUT_PLAY_RECORD=/tmp/campaign_start.rec test_play --gtest_filter='*CampaignIsStartedByClicks*'
//   gzip -9 -c /tmp/campaign_start.rec > tests/play/recordings/campaign_start.rec.gz
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/platform/input_recording.h"
#include "tests/play/play_support.h"

namespace recording_test {

namespace {

using namespace play;

constexpr int kMenuSteps = 120;

// The end both runs must reach.
void ExpectTheRepairMapWithTheDefaultSquad(GameHarness& h) {
  EXPECT_EQ(h.Room(), res::r_map_repair);
  EXPECT_EQ(h.Instances(res::abs_survivor).size(), 4u);
  const auto squad = h.ReadSecureIni("survival.ini");
  ASSERT_TRUE(squad.has_value());
  ASSERT_TRUE(squad->count("[squad]size"));
  EXPECT_EQ(Real(squad->at("[squad]size")), 4);
}

// The kept recording, unpacked into the save area; empty when it cannot be read.
std::filesystem::path Unpack(const std::filesystem::path& packed, const std::filesystem::path& into) {
  gzFile in = gzopen(packed.c_str(), "rb");
  if (!in) return {};
  std::ofstream out(into, std::ios::binary);
  char buffer[1 << 16];
  int n = 0;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) out.write(buffer, n);
  gzclose(in);
  return n < 0 ? std::filesystem::path() : into;
}

// The steps the map is watched (and drawn) for at the session's end, and the pixels read then.
constexpr int kMapSteps = 5;
constexpr std::pair<int, int> kMapProbes[] = {{200, 150}, {640, 344}, {900, 500}, {400, 600}, {1100, 300}};

std::vector<uint32_t> PixelsOf(GameHarness& h) {
  std::vector<uint32_t> out;
  for (const auto& [x, y] : kMapProbes) out.push_back(h.WindowPixel(x, y));
  return out;
}

TEST(RecordingTest, TheSurvivalModeIsEnteredByClicksAndItsKeptRecordingReplaysToTheSameEnd) {
  // The session played by the scripted player (and recorded, when asked for).
  int endStep = 0;
  std::vector<uint32_t> livePixels;
  {
  GameHarness game;
  std::vector<std::string> arguments;
  if (const char* record = std::getenv("HOLDOUT_PLAY_RECORD")) arguments = {"-record", record};
  const int code = game.Run(
      [&](GameHarness& h) {
        ScriptedPlayer player(h);
        ASSERT_TRUE(BootToMenu(h));
        // The button column slides in and rises with the pointer in its band; Play takes a press
        // once it is home and still.
        h.MoveMouse(640, 560);
        ASSERT_TRUE(player.WaitUntil([&] { return !h.Instances(res::obj_btn_menu_play).empty(); }, kMenuSteps));
        CInstance* play = h.Instances(res::obj_btn_menu_play)[0];
        double lastX = -1, lastY = -1;
        int still = 0;
        ASSERT_TRUE(player.WaitUntil(
            [&] {
              still = (play->x == lastX && play->y == lastY && Real(h.Var(play, var::dx_current)) == 0) ? still + 1 : 0;
              lastX = play->x, lastY = play->y;
              return still >= 5;
            },
            kMenuSteps));
        ASSERT_TRUE(player.ClickButton(res::obj_btn_menu_play));
        ASSERT_TRUE(player.WaitUntil([&] { return h.Room() == res::room_intro2; }, kMenuSteps))
            << "play at " << play->x << ", " << play->y << " box " << play->bbox_left << ".." << play->bbox_right << " x "
            << play->bbox_top << ".." << play->bbox_bottom << " pressed " << Real(h.Var(play, var::pressed)) << " disabled "
            << Real(h.Var(play, var::disabled)) << " dx " << Real(h.Var(play, var::dx_current)) << " mouse "
            << game_test::Mouse(h).first << ", " << game_test::Mouse(h).second;
        // The intro picture gives way to the map picker at a click.
        ASSERT_TRUE(player.WaitUntil([&] { return h.Instances(res::obj_fade_in).empty(); }, kMenuSteps));
        player.ClickAt(5, 680);
        ASSERT_TRUE(player.WaitUntil([&] { return !h.Instances(res::obj_mission_old).empty(); }, kMenuSteps));
        ASSERT_TRUE(player.ClickButton(res::obj_mission_old));
        ASSERT_TRUE(player.WaitUntil([&] { return !h.Instances(res::obj_dif_easy).empty(); }, kMenuSteps));
        ASSERT_TRUE(player.ClickButton(res::obj_dif_easy));
        ASSERT_TRUE(player.WaitUntil([&] { return h.Room() == res::room_team; }, kMenuSteps));
        // Two soldiers, an engineer and a medic hired, then START under the row.
        ASSERT_TRUE(player.Wait(10));
        for (const int hire : {res::obj_hire_sold, res::obj_hire_sold, res::obj_hire_eng, res::obj_hire_medic})
          ASSERT_TRUE(player.ClickButton(hire));
        player.ClickAt(640, 576);
        ASSERT_TRUE(player.WaitUntil([&] { return h.Room() == res::r_map_repair; }, kMenuSteps));
        // Only the map's first frames are drawn.
        h.DrawFramesFromNow();
        ASSERT_TRUE(h.Step(kMapSteps));
        ExpectTheRepairMapWithTheDefaultSquad(h);
        endStep = h.Steps();
        livePixels = PixelsOf(h);
      },
      arguments);
  ASSERT_EQ(code, 0) << game.Console();
  }
  // The map is drawn: its probes are not all one colour.
  ASSERT_EQ(livePixels.size(), std::size(kMapProbes));
  EXPECT_NE(std::count(livePixels.begin(), livePixels.end(), livePixels[0]), std::ptrdiff_t(livePixels.size()));
  // The kept recording, replayed to the same step (its frames drawn from the same step on).
  GameHarness game;
  const std::filesystem::path file =
      Unpack(std::filesystem::path(HOLDOUT_PLAY_RECORDINGS) / "survival_start.rec.gz", game.SaveArea() / "survival_start.rec");
  ASSERT_FALSE(file.empty());
  ASSERT_GE(std::filesystem::file_size(file) / kInputRecordFrameSize, uintmax_t(endStep));
  std::vector<uint32_t> replayed;
  const int code = game.Run(
      [&](GameHarness& h) {
        // The recording holds every step's input from the first; the replay only watches.
        h.Step(endStep - kMapSteps - h.Steps());
        h.DrawFramesFromNow();
        h.Step(endStep - h.Steps());
        ExpectTheRepairMapWithTheDefaultSquad(h);
        replayed = PixelsOf(h);
      },
      {"-playback", file.string()});
  EXPECT_EQ(code, 0) << game.Console();
  ASSERT_EQ(replayed.size(), livePixels.size());
  for (size_t i = 0; i < std::size(kMapProbes); ++i)
    EXPECT_EQ(replayed[i], livePixels[i]) << "the repair map's pixel at " << kMapProbes[i].first << ", " << kMapProbes[i].second;
}


// The campaign session: a new campaign at normal difficulty to the world map, which is then
// watched for a second. Steps counted from the start, so that a replay can stop at the same one.
constexpr int kCampaignDifficulty = 2, kWorldMapSteps = 30;

// What a campaign session ends with: its room, its step, the entries of the campaign's save files
// and a few pixels of the world map as the window shows it.
struct CampaignEnd {
  int room = -1, step = 0;
  std::map<std::string, std::map<std::string, std::string>> files;
  std::vector<uint32_t> pixels;
};

constexpr std::pair<int, int> kProbes[] = {{160, 120}, {640, 344}, {1000, 200}, {300, 600}, {1180, 640}};

CampaignEnd EndOf(GameHarness& h) {
  CampaignEnd end;
  end.room = h.Room();
  end.step = h.Steps();
  for (const char* file : {"game_state.ini", "survivors.ini", "r_nmap_craft.ini"}) {
    const auto entries = h.ReadSecureIni(file);
    if (!entries) continue;
    for (const auto& [key, value] : *entries) {
      const std::string text = value->Is(ValueKind::String) ? game_test::Text(value) : std::to_string(Real(value));
      end.files[file][key] = text;
    }
  }
  for (const auto& [x, y] : kProbes) end.pixels.push_back(h.WindowPixel(x, y));
  return end;
}

TEST(RecordingTest, ACampaignIsStartedByClicksAndItsKeptRecordingReplaysToTheSameEnd) {
  // The session played by the scripted player (and recorded, when asked for).
  CampaignEnd live;
  {
    GameHarness game;
    std::vector<std::string> arguments;
    if (const char* record = std::getenv("HOLDOUT_PLAY_RECORD")) arguments = {"-record", record};
    const int code = game.Run(
        [&](GameHarness& h) {
          ScriptedPlayer player(h);
          ASSERT_TRUE(StartCampaign(h, player, kCampaignDifficulty)) << "stopped in room " << h.Room();
          // Only the world map's frames are drawn.
          h.DrawFramesFromNow();
          ASSERT_TRUE(h.Step(kWorldMapSteps));
          live = EndOf(h);
        },
        arguments);
    ASSERT_EQ(code, 0) << game.Console();
  }
  ASSERT_EQ(live.room, res::r_encounters);
  // The world map is drawn: its probes are not all one colour.
  ASSERT_EQ(live.pixels.size(), std::size(kProbes));
  EXPECT_NE(std::count(live.pixels.begin(), live.pixels.end(), live.pixels[0]), std::ptrdiff_t(live.pixels.size()));
  ASSERT_TRUE(live.files.count("game_state.ini") && live.files.count("survivors.ini"));
  // The kept recording, replayed to the same step (its frames drawn from the same step on).
  GameHarness game;
  const std::filesystem::path file =
      Unpack(std::filesystem::path(HOLDOUT_PLAY_RECORDINGS) / "campaign_start.rec.gz", game.SaveArea() / "campaign_start.rec");
  ASSERT_FALSE(file.empty());
  ASSERT_GE(std::filesystem::file_size(file) / kInputRecordFrameSize, uintmax_t(live.step));
  CampaignEnd replayed;
  const int code = game.Run(
      [&](GameHarness& h) {
        h.Step(live.step - kWorldMapSteps - h.Steps());
        h.DrawFramesFromNow();
        h.Step(live.step - h.Steps());
        replayed = EndOf(h);
      },
      {"-playback", file.string()});
  EXPECT_EQ(code, 0) << game.Console();
  EXPECT_EQ(replayed.step, live.step);
  EXPECT_EQ(replayed.room, live.room) << "the replay ended in another room";
  for (const auto& [name, entries] : live.files) {
    ASSERT_TRUE(replayed.files.count(name)) << name << " was not written by the replay";
    for (const auto& [key, value] : entries) {
      const auto found = replayed.files.at(name).find(key);
      ASSERT_NE(found, replayed.files.at(name).end()) << name << " " << key << " is missing from the replay's save";
      EXPECT_EQ(found->second, value) << name << " " << key;
    }
    EXPECT_EQ(replayed.files.at(name).size(), entries.size()) << name;
  }
  for (size_t i = 0; i < std::size(kProbes); ++i)
    EXPECT_EQ(replayed.pixels[i], live.pixels[i]) << "the world map's pixel at " << kProbes[i].first << ", " << kProbes[i].second;
}

}  // namespace

}  // namespace recording_test
