// The game's store files as outside input: every file the game reads, damaged in every way a disk,
// another machine or a hand can damage it, and each room that reads it entered and run. The game
// never stops, takes its defaults, keeps the damaged bytes (in place or set aside) and loses no
// other file. A file that lies only beside the program is left there, and the store's new file
// goes into the save area.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/game/encounter_test_support.h"
#include "tests/game/grid_test_support.h"
#include "tests/game/save_files.h"

namespace store_damage_test {

namespace {

using encounter_test::Real;
using game_test::Bytes;
using game_test::SaveFolder;
using game_test::Str;
using game_test::WriteBytes;

enum class Damage { kMissing, kEmpty, kOneByte, kRandomBytes, kOtherMachine, kWrongKinds, kNaN, kPlusInfinity,
                    kMinusInfinity, kHuge, kLongText, kMissingKeys };
constexpr Damage kDamages[] = {Damage::kMissing,      Damage::kEmpty,      Damage::kOneByte,  Damage::kRandomBytes,
                               Damage::kOtherMachine, Damage::kWrongKinds, Damage::kNaN,      Damage::kPlusInfinity,
                               Damage::kMinusInfinity, Damage::kHuge,      Damage::kLongText, Damage::kMissingKeys};
const char* Name(Damage d) {
  const char* const names[] = {"missing", "empty", "one byte", "random bytes", "another machine's", "wrong kinds",
                               "NaN",     "+inf",  "-inf",     "1e300",        "a 1 MB text",       "missing keys"};
  return names[int(d)];
}
// Damage the store cannot read at all: the file is refused, and set aside when it is closed.
bool Refused(Damage d) {
  return d == Damage::kEmpty || d == Damage::kOneByte || d == Damage::kRandomBytes || d == Damage::kOtherMachine;
}
// Damage that leaves a readable file whose stored values are not what they should be.
bool Hostile(Damage d) {
  return d == Damage::kWrongKinds || d == Damage::kNaN || d == Damage::kPlusInfinity || d == Damage::kMinusInfinity;
}

using Files = std::map<std::string, std::string>;

// The game's folder in the save area, found once the start-up wrote its options (a case may take
// the options away).
std::filesystem::path g_folder;

std::optional<std::string> Read(const std::string& name) {
  std::ifstream in(g_folder / name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& name, const std::string& bytes) { std::ofstream(g_folder / name, std::ios::binary) << bytes; }

Files AllFiles() {
  Files files;
  for (const auto& f : std::filesystem::directory_iterator(g_folder))
    if (f.is_regular_file()) files[f.path().filename().string()] = *Read(f.path().filename().string());
  return files;
}

void PutBack(const Files& files) {
  for (const auto& f : std::filesystem::directory_iterator(g_folder)) std::filesystem::remove_all(f.path());
  for (const auto& [name, bytes] : files) Write(name, bytes);
}

// "[section]key" split in two.
std::pair<std::string, std::string> SectionAndKey(const std::string& entry) {
  const size_t close = entry.find(']');
  return {entry.substr(1, close - 1), entry.substr(close + 1)};
}

// The file written anew through the game's own store with its entries changed by the damage.
void Rewrite(GameHarness& h, const std::string& file, Damage damage) {
  const auto entries = h.ReadSecureIni(file);
  ASSERT_TRUE(entries) << file;
  const std::string longText(1 << 20, 'w');
  bool longTextPlaced = false;
  bool anyString = false;
  for (const auto& [entry, value] : *entries) anyString = anyString || value->Is(ValueKind::String);
  h.Call(res::ini_open_with_erase, {Str(file)});
  int n = 0;
  for (const auto& [entry, value] : *entries) {
    const auto [section, key] = SectionAndKey(entry);
    const bool isText = value->Is(ValueKind::String);
    GameValue written = value;
    switch (damage) {
      case Damage::kWrongKinds: written = isText ? GameValue(7) : Str("loud"); break;
      case Damage::kNaN: if (!isText) written = std::numeric_limits<double>::quiet_NaN(); break;
      case Damage::kPlusInfinity: if (!isText) written = std::numeric_limits<double>::infinity(); break;
      case Damage::kMinusInfinity: if (!isText) written = -std::numeric_limits<double>::infinity(); break;
      case Damage::kHuge: if (!isText) written = 1e300; break;
      case Damage::kLongText:
        // One entry holds the text: a string one when there is one.
        if (!longTextPlaced && (isText || !anyString)) {
          written = Str(longText);
          longTextPlaced = true;
        }
        break;
      case Damage::kMissingKeys: if (n % 2 == 1) written = GameValue(); break;
      default: break;
    }
    ++n;
    if (written->Is(ValueKind::Undefined)) continue;
    h.Call(written->Is(ValueKind::String) ? res::ini_write_string_secure : res::ini_write_real_secure,
           {Str(section), Str(key), written});
  }
  h.Call(res::ini_close_secure);
  if (damage == Damage::kNaN || damage == Damage::kPlusInfinity) {
    // The damage is really in the file: it reads back as written.
    const auto back = h.ReadSecureIni(file);
    ASSERT_TRUE(back) << file;
    bool found = false;
    for (const auto& [entry, value] : *back)
      found = found || (value->Is(ValueKind::Real) && (damage == Damage::kNaN ? std::isnan(value->real) : std::isinf(value->real)));
    EXPECT_TRUE(found || back->empty()) << file << " holds no " << Name(damage);
  }
}

void Apply(GameHarness& h, const std::string& file, Damage damage) {
  const std::filesystem::path path = g_folder / file;
  switch (damage) {
    case Damage::kMissing: std::filesystem::remove(path); break;
    case Damage::kEmpty: Write(file, ""); break;
    case Damage::kOneByte: Write(file, "x"); break;
    case Damage::kRandomBytes: {
      std::mt19937 random(85);
      std::string bytes(4096, '\0');
      for (char& c : bytes) c = char(random());
      Write(file, bytes);
      break;
    }
    case Damage::kOtherMachine: {
      const auto entries = h.ReadSecureIni(file);
      std::map<std::string, GameHarness::IniValue> seeded;
      if (entries)
        for (const auto& [entry, value] : *entries)
          seeded[entry] = value->Is(ValueKind::String) ? GameHarness::IniValue(std::string(Value_GetStringText(&*value)))
                                                       : GameHarness::IniValue(Value_ToReal(&*value));
      std::filesystem::remove(path);
      h.SeedSecureIni(file, seeded, "another-machine-0123456789");
      // The seeding writes where the game keeps its files.
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      break;
    }
    default: Rewrite(h, file, damage); break;
  }
}

// A store file and how the game comes to read it.
struct Store {
  const char* file;
  std::function<bool(GameHarness&)> read;  // enters the rooms that read it; false when one was not reached
  // A check of the defaults taken, run after the read for a hostile or missing file.
  std::function<void(GameHarness&)> defaults;
};

// Enters the room afresh (its creation code and its instances' events run again).
bool Enter(GameHarness& h, int room) {
  grid_test::MakeTextTable(h);
  if (h.Room() == room && !h.GotoRoom(room == res::r_menu ? res::room_intro : res::r_menu, 10)) return false;
  if (!h.GotoRoom(room, 10)) return false;
  h.Step(5);
  return !h.Ended();
}

// The start-up room reads the options and the achievements once a run; the menu the hint flags.
bool StartUp(GameHarness& h) { return Enter(h, res::room_intro) && Enter(h, res::r_menu); }
bool Menu(GameHarness& h) { return Enter(h, res::r_menu); }
bool WorldMap(GameHarness& h) { return encounter_test::EnterEncounters(h) != nullptr && h.Step(5); }
bool Base(GameHarness& h) { return Enter(h, res::r_map_base); }

const Store kStores[] = {
    {"game_options.ini", StartUp,
     [](GameHarness& h) {
       EXPECT_EQ(Real(h.Call(res::options_value, {0})), 0.5) << "music";
       EXPECT_EQ(Real(h.Call(res::options_value, {1})), 0.5) << "effects";
     }},
    {"udata.ini", StartUp,
     [](GameHarness& h) {
       // A kill counts one from the default, and earns nothing.
       h.Call(res::ach_get, {4});
       EXPECT_EQ(Real(h.Call(res::achievement, {4})), 1);
       EXPECT_EQ(Real(h.Call(res::ach_check, {4})), 0) << "Hunter II without the kills";
     }},
    {"survivors.ini", [](GameHarness& h) { return WorldMap(h) && Base(h); }, nullptr},
    {"game_state.ini", [](GameHarness& h) { return WorldMap(h) && Base(h); }, nullptr},
    {"survival.ini", [](GameHarness& h) { return Enter(h, res::room_team) && Enter(h, res::r_map_test); }, nullptr},
    {"r_map_base.ini", Base, nullptr},
    {"r_nmap_shelter.ini", [](GameHarness& h) { return Enter(h, res::r_nmap_shelter); }, nullptr},
    {"UD-game_state.ini",
     [](GameHarness& h) {
       if (!Menu(h)) return false;
       h.Call(res::user_load_game);
       return WorldMap(h);
     },
     nullptr},
    {"UD-survivors.ini",
     [](GameHarness& h) {
       if (!Menu(h)) return false;
       h.Call(res::user_load_game);
       return WorldMap(h) && Base(h);
     },
     nullptr},
};

// Every store file the game writes, each as the game wrote it, from a short campaign.
Files MakeGoodFiles(GameHarness& h) {
  encounter_test::WriteCampaign(h, {40, 30, 20, 10, 50, 60}, 5, {0, 0, 0, 0, 0, 0, 0},
                                {{"obj_soldier", 1}, {"obj_medic", 1}, {"obj_engineer", 1}});
  h.Call(res::ini_open_with_erase, {Str("survival.ini")});
  h.Call(res::ini_write_real_secure, {Str("squad"), Str("size"), 3});
  for (int i = 0; i < 3; ++i) h.Call(res::ini_write_real_secure, {Str("squad"), Str("unit" + std::to_string(i)), 100.0 * (i + 1)});
  h.Call(res::ini_close_secure);
  if (!encounter_test::EnterEncounters(h)) return {};
  h.Call(res::encn_state_save);
  for (int room : {res::r_map_base, res::r_nmap_shelter}) {
    if (!Enter(h, room)) return {};
    h.Call(res::game_state_save);
  }
  h.Call(res::file_store, {Str("game_state"), Str("survivors"), Str("r_map_base")});
  if (!Menu(h)) return {};
  return AllFiles();
}

class StoreDamageTest : public testing::TestWithParam<size_t> {};

TEST_P(StoreDamageTest, TheGameReadsEveryDamageOfTheFileWithoutStoppingAndLosesNothing) {
  const Store& store = kStores[GetParam()];
  GameHarness game;
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(encounter_test::ReachMenu(h));
    g_folder = SaveFolder(h);
    h.SetGlobal(var::difficulty, 2);
    const Files good = MakeGoodFiles(h);
    ASSERT_TRUE(good.count(store.file)) << store.file << " was not written";
    for (const Damage damage : kDamages) {
      SCOPED_TRACE(std::string(store.file) + ", " + Name(damage));
      PutBack(good);
      Apply(h, store.file, damage);
      const std::optional<std::string> damaged = Read(store.file);
      const size_t mark = h.Console().size();
      ASSERT_TRUE(store.read(h)) << "a room was not reached";
      ASSERT_FALSE(h.Ended()) << h.Console();
      if (store.defaults && (Hostile(damage) || Refused(damage) || damage == Damage::kMissing)) store.defaults(h);
      const std::string lines = h.Console().substr(mark);
      EXPECT_EQ(lines.find("ERROR"), std::string::npos) << lines.substr(lines.find("ERROR"), 2000);
      const Files after = AllFiles();
      for (const auto& [name, bytes] : good) {
        EXPECT_TRUE(name == store.file || after.count(name)) << name << " was lost";
      }
      // Damaged bytes the store could not read are kept: in place, or set aside.
      if (damaged && Refused(damage)) {
        bool kept = false;
        for (const auto& [name, bytes] : after)
          kept = kept || ((name == store.file || name.rfind(std::string(store.file) + ".bad", 0) == 0) && bytes == *damaged);
        EXPECT_TRUE(kept) << "the damaged file is gone";
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

INSTANTIATE_TEST_SUITE_P(EveryStore, StoreDamageTest, testing::Range<size_t>(0, std::size(kStores)),
                         [](const testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (const char* c = kStores[info.param].file; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// A store file the machine refuses that lies only beside the program: every room that reads it
// runs on, the file stays where it is, and the store writes its new file into the save area.
TEST(StoreBesideTheProgramTest, ARefusedFileBesideTheProgramStaysThereAndTheNewOneGoesIntoTheSaveArea) {
  GameHarness game;
  for (const char* name : {"game_state.ini", "survivors.ini", "udata.ini", "survival.ini", "game_options.ini"})
    std::ofstream(game.ProgramSide() / name, std::ios::binary) << "x";
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(encounter_test::ReachMenu(h));
    h.SetGlobal(var::difficulty, 2);
    ASSERT_TRUE(Enter(h, res::room_team));
    ASSERT_TRUE(Enter(h, res::r_map_test));
    ASSERT_NE(encounter_test::EnterEncounters(h), nullptr);
    h.Step(5);
    ASSERT_TRUE(Base(h));
    ASSERT_TRUE(StartUp(h));
    ASSERT_FALSE(h.Ended());
    for (const char* name : {"game_state.ini", "survivors.ini", "udata.ini", "survival.ini", "game_options.ini"}) {
      SCOPED_TRACE(name);
      std::ifstream in(h.ProgramSide() / name, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x") << "the program's side is never changed";
    }
    // Each store that was closed wrote a file of its own that this machine reads.
    for (const char* name : {"game_state.ini", "udata.ini", "game_options.ini"}) EXPECT_TRUE(h.ReadSecureIni(name)) << name;
    // The restore of a save slot puts its copy into the save area in place of the program's file.
    ASSERT_TRUE(h.ReadSecureIni("survival.ini"));
    encounter_test::WriteCampaign(h, {1, 2, 3, 4, 5, 6}, 9, {}, {});
    h.Call(res::file_store, {Str("game_state")});
    std::filesystem::remove(SaveFolder(h) / "game_state.ini");
    EXPECT_EQ(Real(h.Call(res::file_restore, {Str("game_state")})), 1);
    EXPECT_EQ(Bytes(h, "game_state.ini"), Bytes(h, "UD-game_state.ini"));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A second refusal of the same file keeps the first one set aside: both damaged files stay.
TEST(StoreBesideTheProgramTest, EveryRefusedFileIsKeptUnderANameOfItsOwn) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(encounter_test::ReachMenu(h));
    const std::vector<std::string> damaged = {"x", "yy", "zzz"};
    for (const std::string& bytes : damaged) {
      WriteBytes(h, "udata.ini", bytes);
      ASSERT_TRUE(StartUp(h));
      EXPECT_TRUE(h.ReadSecureIni("udata.ini")) << "a new file in its place";
    }
    EXPECT_EQ(Bytes(h, "udata.ini.bad"), "x");
    EXPECT_EQ(Bytes(h, "udata.ini.bad.2"), "yy");
    EXPECT_EQ(Bytes(h, "udata.ini.bad.3"), "zzz");
    EXPECT_NE(h.Console().find("udata.ini could not be read here; kept as udata.ini.bad.2"), std::string::npos);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace store_damage_test
