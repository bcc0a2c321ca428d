// The secure ini store and the options kept in it, through the game's own scripts: entry keys,
// kinds kept, writes only at the close, erasing, a file this machine cannot read, and the options
// loaded, applied and saved at start-up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"

namespace secure_store_test {

namespace {

std::string Text(const GameValue& v) {
  const char* text = Value_GetStringText(&*v);
  return text ? text : "";
}

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The save area's copy of a file the game wrote (the game's own folder under the save area).
std::filesystem::path SavedFile(GameHarness& h, const std::string& name) {
  for (const auto& f : std::filesystem::recursive_directory_iterator(h.SaveArea()))
    if (f.path().filename() == name) return f.path();
  return {};
}

TEST(SecureStoreTest, EntriesAreKeyedBySectionAndKeyKeepTheirKindsAndReachTheFileOnlyAtTheClose) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    h.Call(res::ini_open_secure, {"s.ini"});
    // A missing file is an empty store: reads give their defaults unchanged, of either kind.
    EXPECT_EQ(h.Call(res::ini_read_real_secure, {"a", "b", 7})->real, 7);
    EXPECT_EQ(Text(h.Call(res::ini_read_real_secure, {"a", "b", "seven"})), "seven");
    EXPECT_EQ(h.Call(res::ini_key_exists_secure, {"a", "b"})->real, 0);

    h.Call(res::ini_write_real_secure, {"a", "b", 1});
    h.Call(res::ini_write_real_secure, {"a", "b", 2});           // the second write wins
    h.Call(res::ini_write_real_secure, {"A", "b", "text"});      // not a real: dropped
    h.Call(res::ini_write_string_secure, {"A", "b", 3});         // not a text: dropped
    h.Call(res::ini_write_string_secure, {"t", "s", "west"});
    h.Call(res::ini_write_real_secure, {"x", "", 4});            // [x]
    h.Call(res::ini_write_real_secure, {"", "x", 5});            // []x
    h.Call(res::ini_write_real_secure, {"p]q", "r", 6});         // [p]q]r
    h.Call(res::ini_write_real_secure, {"p", "q]r", 8});         // the same entry
    EXPECT_EQ(h.Call(res::ini_key_exists_secure, {"a", "b"})->real, 1);
    EXPECT_EQ(h.Call(res::ini_key_exists_secure, {"A", "b"})->real, 0);
    // Reads do not convert: a value of the other kind reads as the default, as a missing one.
    EXPECT_EQ(h.Call(res::ini_read_real_secure, {"t", "s", 0})->real, 0);
    EXPECT_EQ(Text(h.Call(res::ini_read_string_secure, {"a", "b", ""})), "");
    EXPECT_EQ(Text(h.Call(res::ini_read_string_secure, {"t", "s", ""})), "west");
    EXPECT_FALSE(h.ReadSecureIni("s.ini").has_value());  // nothing on disk before the close

    h.Call(res::ini_close_secure);
    const auto entries = h.ReadSecureIni("s.ini");
    ASSERT_TRUE(entries.has_value());
    std::map<std::string, double> reals;
    for (const auto& [key, value] : *entries)
      if (value->Is(ValueKind::Real)) reals[key] = value->real;
    const std::map<std::string, double> expected = {{"[a]b", 2}, {"[x]", 4}, {"[]x", 5}, {"[p]q]r", 8}};
    EXPECT_EQ(reals, expected);
    EXPECT_EQ(entries->size(), 5u);
    EXPECT_EQ(Text(entries->at("[t]s")), "west");

    // Opened, read and closed again: rewritten with the same entries.
    h.Call(res::ini_open_secure, {"s.ini"});
    EXPECT_EQ(h.Call(res::ini_read_real_secure, {"p", "q]r", 0})->real, 8);
    h.Call(res::ini_close_secure);
    EXPECT_EQ(h.ReadSecureIni("s.ini")->size(), 5u);

    // A second open without a close drops the first store's unsaved writes.
    h.Call(res::ini_open_secure, {"s.ini"});
    h.Call(res::ini_write_real_secure, {"lost", "k", 1});
    h.Call(res::ini_open_secure, {"s.ini"});
    h.Call(res::ini_close_secure);
    EXPECT_EQ(h.ReadSecureIni("s.ini")->count("[lost]k"), 0u);

    // Erasing: the close writes only what came after the open, here nothing.
    h.Call(res::ini_open_with_erase, {"s.ini"});
    EXPECT_EQ(h.Call(res::ini_read_real_secure, {"a", "b", -1})->real, -1);
    h.Call(res::ini_close_secure);
    const auto erased = h.ReadSecureIni("s.ini");
    ASSERT_TRUE(erased.has_value());
    EXPECT_TRUE(erased->empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SecureStoreTest, AFileThisMachineCannotReadOpensAsAnEmptyStoreAndIsWrittenAfresh) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const std::filesystem::path options = SavedFile(h, "game_options.ini");
    ASSERT_FALSE(options.empty());
    const std::filesystem::path foreign = options.parent_path() / "foreign.ini";
    std::ofstream(foreign) << std::string(80, '0') << "e30=";
    ASSERT_FALSE(h.ReadSecureIni("foreign.ini").has_value());

    h.Call(res::ini_open_secure, {"foreign.ini"});
    EXPECT_EQ(h.Call(res::ini_read_real_secure, {"a", "b", 3})->real, 3);
    h.Call(res::ini_write_real_secure, {"a", "b", 4});
    const size_t mark = h.Console().size();
    h.Call(res::ini_close_secure);
    const auto entries = h.ReadSecureIni("foreign.ini");
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->at("[a]b")->real, 4);
    // The refused file is set aside, not lost.
    EXPECT_EQ(FileText(options.parent_path() / "foreign.ini.bad"), std::string(80, '0') + "e30=");
    EXPECT_EQ(h.Console().substr(mark), "[ini_close_secure] foreign.ini could not be read here; kept as foreign.ini.bad\n");
    EXPECT_FALSE(std::filesystem::exists(options.parent_path() / "foreign.ini.tmp"));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SecureStoreTest, AFailedWriteKeepsTheOldFileAndAnErasingOpenLeavesItUntilTheClose) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    h.Call(res::ini_open_secure, {"keep.ini"});
    h.Call(res::ini_write_real_secure, {"old", "k", 1});
    h.Call(res::ini_close_secure);
    const std::filesystem::path keep = SavedFile(h, "keep.ini");
    ASSERT_FALSE(keep.empty());
    const std::string before = FileText(keep);
    EXPECT_FALSE(std::filesystem::exists(keep.string() + ".tmp"));

    // Erasing starts an empty store, but the file is only replaced by the close.
    h.Call(res::ini_open_with_erase, {"keep.ini"});
    EXPECT_EQ(h.Call(res::ini_read_real_secure, {"old", "k", -1})->real, -1);
    h.Call(res::ini_write_real_secure, {"new", "k", 2});
    EXPECT_EQ(FileText(keep), before);

    // The write cannot land (a folder stands where the store writes first): the old file stays
    // whole, a line says so, and nothing is left beside it.
    std::filesystem::create_directory(keep.string() + ".tmp");
    size_t mark = h.Console().size();
    h.Call(res::ini_close_secure);
    EXPECT_EQ(FileText(keep), before);
    EXPECT_NE(h.Console().find("[ini_close_secure] keep.ini was not written; the file keeps what it held\n", mark), std::string::npos)
        << h.Console().substr(mark);
    std::filesystem::remove(keep.string() + ".tmp");

    // The same close with room to write replaces the file at once.
    h.Call(res::ini_open_with_erase, {"keep.ini"});
    h.Call(res::ini_write_real_secure, {"new", "k", 2});
    mark = h.Console().size();
    h.Call(res::ini_close_secure);
    const auto entries = h.ReadSecureIni("keep.ini");
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->count("[new]k"), 1u);
    EXPECT_EQ(h.Console().substr(mark), "");
    EXPECT_FALSE(std::filesystem::exists(keep.string() + ".tmp"));

    // A close without an open store writes nothing.
    h.Call(res::ini_close_secure);
    EXPECT_EQ(h.ReadSecureIni("keep.ini")->size(), 1u);
    // A second open without a close frees the first store's map, whose id the new one then takes.
    h.Call(res::ini_open_secure, {"a.ini"});
    const double first = h.Global(var::ini_map)->real;
    h.Call(res::ini_open_with_erase, {"b.ini"});
    EXPECT_EQ(h.Global(var::ini_map)->real, first);
    h.Call(res::ini_close_secure);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A close that would write the file's own entries again leaves the file in place (the same
// inode: nothing was renamed over it); any change of value, kind or key replaces it.
TEST(SecureStoreTest, AStoreClosedAsItWasLoadedLeavesItsFileInPlace) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    struct Write {
      const char* key;
      GameValue value;
      bool text;  // through the text write, else through the real write
    };
    struct Case {
      const char* what;
      std::vector<Write> writes;
      bool kept;
      double b;  // [s]b afterwards
    };
    const Case cases[] = {
        {"read only", {}, true, 2},
        {"the same real again", {{"b", 2, false}}, true, 2},
        {"the same text again", {{"t", "west", true}}, true, 2},
        {"a text given to the real write (dropped)", {{"b", "2", false}}, true, 2},
        {"another real", {{"b", 3, false}}, false, 3},
        {"the same, then another", {{"b", 2, false}, {"b", 5, false}}, false, 5},
        {"another, then back", {{"b", 5, false}, {"b", 2, false}}, false, 2},
        {"a text where a text was", {{"t", "east", true}}, false, 2},
        {"a new key", {{"c", 1, false}}, false, 2},
    };
    auto inode = [](const std::filesystem::path& file) {
      struct stat info {};
      return ::stat(file.c_str(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      h.Call(res::ini_open_with_erase, {"same.ini"});
      h.Call(res::ini_write_real_secure, {"s", "b", 2});
      h.Call(res::ini_write_string_secure, {"s", "t", "west"});
      h.Call(res::ini_close_secure);
      const std::filesystem::path file = SavedFile(h, "same.ini");
      ASSERT_FALSE(file.empty());
      const ino_t before = inode(file);

      h.Call(res::ini_open_secure, {"same.ini"});
      EXPECT_EQ(h.Call(res::ini_read_real_secure, {"s", "b", 0})->real, 2);
      for (const Write& w : c.writes)
        h.Call(w.text ? res::ini_write_string_secure : res::ini_write_real_secure, {"s", w.key, w.value});
      h.Call(res::ini_close_secure);
      EXPECT_EQ(inode(file) == before, c.kept);
      EXPECT_EQ(h.Global(var::ini_state)->real, 0);
      const auto entries = h.ReadSecureIni("same.ini");
      ASSERT_TRUE(entries.has_value());
      EXPECT_EQ(entries->at("[s]b")->real, c.b);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(OptionsTest, TheFirstRunStoresTheDefaultsAndALaterLoadTakesTheStoredValuesKeepingOtherSections) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // Start-up loaded the options (no file: the defaults), applied them and saved them.
    const auto first = h.ReadSecureIni("game_options.ini");
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->size(), 3u);
    EXPECT_EQ(first->at("[main]music_volume")->real, 0.5);
    EXPECT_EQ(first->at("[main]sfx_volume")->real, 0.5);
    EXPECT_EQ(first->at("[main]full_screen")->real, 0);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(h.Call(res::options_value, {n})->real, n < 2 ? 0.5 : 0) << n;

    // Stored values and a key of another section, then a load.
    h.Call(res::ini_open_secure, {"game_options.ini"});
    h.Call(res::ini_write_real_secure, {"main", "music_volume", 0.25});
    h.Call(res::ini_write_real_secure, {"main", "sfx_volume", 0.75});
    h.Call(res::ini_write_real_secure, {"tutorial", "hint_3", 1});
    h.Call(res::ini_close_secure);
    h.Call(res::options_load);
    EXPECT_EQ(h.Call(res::options_value, {0})->real, 0.25);
    EXPECT_EQ(h.Call(res::options_value, {1})->real, 0.75);
    EXPECT_EQ(h.Call(res::options_value, {2})->real, 0);
    // The music volume went to the five music tracks at once.
    h.OnGameThread([] {
      int32_t getGain = -1;
      ASSERT_TRUE(Function_Find("audio_sound_get_gain", &getGain));
      for (const int sound : {res::snd_aggressive, res::snd_ambient, res::snd_tension, res::snd_encounters_1, res::snd_encounters_2}) {
        GameValue index(sound), gain;
        Value* arguments[] = {&*index};
        Function_CallByIndex(nullptr, nullptr, *gain, 1, getGain, arguments);
        EXPECT_EQ(gain->real, 0.25) << sound;
      }
    });

    // A set changes the value only; the save writes the three keys and keeps the other section.
    h.Call(res::options_value, {1, 0.125});
    EXPECT_EQ(h.Call(res::options_value, {1})->real, 0.125);
    EXPECT_EQ(h.ReadSecureIni("game_options.ini")->at("[main]sfx_volume")->real, 0.75);
    h.Call(res::options_save);
    const auto saved = h.ReadSecureIni("game_options.ini");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->size(), 4u);
    EXPECT_EQ(saved->at("[main]sfx_volume")->real, 0.125);
    EXPECT_EQ(saved->at("[main]music_volume")->real, 0.25);
    EXPECT_EQ(saved->at("[tutorial]hint_3")->real, 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace secure_store_test
