// The top-ten table: places in order, the built-ins, and "hiscore.dat" written and read against
// an independent parser (tests/platform/hiscore_table.py), damaged files included.
#include "engine/platform/highscore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/render_services.h"
#include "engine/platform/input.h"
#include "engine/platform/interaction.h"
#include "tests/core/builtin_test_support.h"
#include "tests/platform/save_area_fixture.h"

namespace {

// The parser script is found under the source folder, so the tests do not depend on the folder
// they run from.
std::string Tool() { return "python3 " + std::string(HOLDOUT_SOURCE_DIR) + "/tests/platform/hiscore_table.py"; }

// What the parser prints for a file; "FAILED" when it rejects it.
std::string PythonRead(const std::string& path) {
  // Standard error is merged into the pipe, so the parser's complaint becomes part of the text
  // returned.
  FILE* p = popen((Tool() + " read " + path + " 2>&1").c_str(), "r");
  std::string out;
  char buffer[512];
  while (p && std::fgets(buffer, sizeof buffer, p)) out += buffer;
  // A failed popen and a nonzero exit both add the "FAILED " prefix, so any expected table text
  // cannot match it.
  const int status = p ? pclose(p) : -1;
  return status == 0 ? out : "FAILED " + out;
}

// A missing file gives an empty vector; callers that index into it check its size first.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The table as "name=value" per place (an entry without a name reads as an empty one).
std::vector<std::string> Places() {
  // Places are numbered from 1, and a null name is shown as empty text, which tells it apart from
  // a stored "<nobody>".
  std::vector<std::string> out;
  for (int place = 1; place <= kHighscorePlaces; ++place) {
    const char* name = Highscore_GetName(place);
    out.push_back(std::string(name ? name : "") + "=" + std::to_string(Highscore_GetValue(place)));
  }
  return out;
}

class HighscoreTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    Function_Free();
    Highscore_Reset();
    RegisterInteractionFunctions();
    // The save area folder must exist before Highscore_Save can write into it. File() appends the
    // table's file name directly to Root().
    std::filesystem::create_directories(area_.Root());
  }
  void TearDown() override {
    Highscore_Reset();
    BuiltinTest::TearDown();
  }
  std::string File() const { return area_.Root() + kHighscoreFileName; }
  // Writes the file through the independent writer and loads it.
  void LoadWritten(const std::string& entries) {
    // ASSERT stops the test before loading if the independent writer fails, so a stale file is
    // never read instead.
    ASSERT_EQ(std::system((Tool() + " write " + File() + " " + entries).c_str()), 0);
    Highscore_Load();
  }
  // The built-in's result is released even though it is not used.
  static void Run(const char* name, std::vector<Value*> args) {
    Value r = Call(name, std::move(args));
    Release(r);
  }
  // A result that is not a string becomes "<not a string>", so a wrong kind shows up as a readable
  // mismatch.
  static std::string Str(const char* name, std::vector<Value*> args) {
    Value r = Call(name, std::move(args));
    const std::string text = Value_GetStringText(&r) ? Value_GetStringText(&r) : "<not a string>";
    Release(r);
    return text;
  }

  ScratchSaveArea area_;
};

// A fresh table holds ten places, each named "<nobody>" with value 0.
const std::vector<std::string> kNobody(10, "<nobody>=0");

TEST_F(HighscoreTest, PlacesStaySortedAndEqualScoresKeepArrivalOrder) {
  EXPECT_EQ(Places(), kNobody);
  // A freshly reset table counts as unchanged, so there is nothing to save yet.
  EXPECT_FALSE(Highscore_Changed());
  Highscore_Add("a", 50);
  Highscore_Add("b", 70);
  Highscore_Add("c", 60);
  EXPECT_EQ(Places(), (std::vector<std::string>{"b=70", "c=60", "a=50", "<nobody>=0", "<nobody>=0", "<nobody>=0",
                                                "<nobody>=0", "<nobody>=0", "<nobody>=0", "<nobody>=0"}));
  EXPECT_TRUE(Highscore_Changed());
  // "d" ties with "c" at 60 and goes below it, because it arrived later.
  Highscore_Add("d", 60);
  EXPECT_EQ(Places()[1], "c=60");
  EXPECT_EQ(Places()[2], "d=60");
  // Fillers 10 to 15 take places 5 to 10 in descending order, so the lowest, 10, ends up tenth.
  for (int i = 0; i < 6; ++i) Highscore_Add("filler", 10 + i);
  EXPECT_EQ(Places()[9], "filler=10");
  Highscore_Add("low", 5);  // below the tenth: nothing changes
  EXPECT_EQ(Places()[9], "filler=10");
  // Saving clears the changed flag, which lets the next two adds show whether they set it again.
  Highscore_Save();
  EXPECT_FALSE(Highscore_Changed());
  Highscore_Add("tied", 10);  // not above the tenth either, and the flag stays clear
  EXPECT_EQ(Places()[9], "filler=10");
  EXPECT_FALSE(Highscore_Changed());
  Highscore_Add("top", 99);
  EXPECT_EQ(Places()[0], "top=99");
  EXPECT_EQ(Places()[9], "filler=11");  // the old tenth fell off
}

TEST_F(HighscoreTest, ClearingUsesTheCurrentEmptyTextAndDoesNotForceASave) {
  Highscore_Add("x", 5);
  Highscore_Save();
  ASSERT_TRUE(std::filesystem::exists(File()));
  // The file is removed, so its absence after the next save shows that no write took place.
  std::filesystem::remove(File());
  Value caption = Value::MakeUndefined(), empty = Value::MakeUndefined(), hint = Value::MakeUndefined();
  Value_SetString(&caption, "Best");
  Value_SetString(&empty, "(free)");
  Value_SetString(&hint, "Esc");
  Run("highscore_set_strings", {&caption, &empty, &hint});
  Run("highscore_clear", {});
  EXPECT_EQ(Places(), std::vector<std::string>(10, "(free)=0"));
  EXPECT_EQ(Highscore_Settings().caption, "Best");
  EXPECT_EQ(Highscore_Settings().closeHint, "Esc");
  Highscore_Save();
  // highscore_clear refilled every place but left the changed flag as it was, so this save writes
  // nothing.
  EXPECT_FALSE(std::filesystem::exists(File()));
  for (Value* v : {&caption, &empty, &hint}) Release(*v);
}

TEST_F(HighscoreTest, BuiltinsReadPlacesAndStoreSettings) {
  Value name = Value::MakeUndefined(), score = Value::MakeReal(42);
  Value_SetString(&name, "Zoë");
  Run("highscore_add", {&name, &score});
  Release(name);
  // Places 0, 11 and -1 lie outside 1 to 10 and read as value 0 with an empty name.
  const struct {
    double place;
    double value;
    const char* name;
  } cases[] = {{1, 42, "Zoë"}, {2, 0, "<nobody>"}, {10, 0, "<nobody>"}, {0, 0, ""}, {11, 0, ""}, {-1, 0, ""}};
  for (const auto& c : cases) {
    Value place = Value::MakeReal(c.place);
    EXPECT_EQ(Real("highscore_value", {c.place}), c.value) << c.place;
    EXPECT_EQ(Str("highscore_name", {&place}), c.name) << c.place;
  }
  // A place set with a null name reads back as empty text from the built-in, not as "<nobody>".
  Highscore_Set(3, nullptr, 1);
  Value three = Value::MakeReal(3);
  EXPECT_EQ(Str("highscore_name", {&three}), "");

  Value one = Value::MakeReal(1), two = Value::MakeReal(2), seven = Value::MakeReal(7), zero = Value::MakeReal(0);
  Run("highscore_set_colors", {&one, &two, &three});
  Run("highscore_set_background", {&seven});
  Run("highscore_set_border", {&zero});
  const HighscoreSettings& s = Highscore_Settings();
  EXPECT_EQ(s.colors[0], 1);
  EXPECT_EQ(s.colors[2], 3);
  EXPECT_EQ(s.background, 7);
  EXPECT_FALSE(s.border);
  EXPECT_EQ(HighscoreSettings{}.fontName, "DejaVu Serif");
  Value font = Value::MakeUndefined(), size = Value::MakeReal(20), style = Value::MakeReal(1);
  Value_SetString(&font, "Mono");
  Run("highscore_set_font", {&font, &size, &style});
  EXPECT_EQ(s.fontName, "Mono");
  EXPECT_EQ(s.fontSize, 20);
  // Only the string argument needs releasing afterwards. The test checks that args[1] sets the
  // background, args[2] the border, args[3] and args[4] colours 1 and 2, and args[5] and args[6]
  // the font.
  Value args[7] = {Value::MakeReal(1), Value::MakeReal(9), Value::MakeReal(1), Value::MakeReal(5),
                   Value::MakeReal(6), Value::MakeUndefined(), Value::MakeReal(14)};
  Value_SetString(&args[5], "Serif");
  Run("highscore_show_ext", {&args[0], &args[1], &args[2], &args[3], &args[4], &args[5], &args[6]});
  EXPECT_EQ(s.background, 9);
  EXPECT_TRUE(s.border);
  EXPECT_EQ(s.colors[0], 1);  // colour 1 is not among its arguments
  EXPECT_EQ(s.colors[1], 5);
  EXPECT_EQ(s.colors[2], 6);
  EXPECT_EQ(s.fontName, "Serif");
  EXPECT_EQ(s.fontSize, 14);
  Release(font);
  Release(args[5]);
}

double g_gameScore = 0;
// Stands in for the game's score variable, so the test controls the value highscore_add_current
// reads.
bool GetScore(QXObjectBase*, int32_t, Value* out) {
  *out = Value::MakeReal(g_gameScore);
  return true;
}

TEST_F(HighscoreTest, AddCurrentAddsTheGameScoreAsDefaultAndEmptiesTheInput) {
  Variable_ClearBuiltins();
  Run("highscore_add_current", {});  // no score variable yet: a score of 0 is not above anyone
  EXPECT_FALSE(Highscore_Changed());
  Variable_AddBuiltin("score", GetScore, nullptr);
  g_gameScore = 1234.6;  // the variable is rounded when stored; read as the nearest whole number
  // Q is pressed between two steps, so after the second step it reads as held.
  // highscore_add_current must then release it.
  IO_StartStep();
  IO_OnKeyDown('Q', false);
  IO_StartStep();
  ASSERT_TRUE(IO_KeyDown('Q'));
  Run("highscore_add_current", {});
  // The entry is named "DEFAULT", and 1234.6 is stored as 1235.
  EXPECT_EQ(Places()[0], "DEFAULT=1235");
  EXPECT_FALSE(IO_KeyDown('Q'));
  g_gameScore = -7;
  Highscore_Clear();
  // After clearing, every place holds 0, so -7 is not above the tenth place and the table stays
  // empty.
  Run("highscore_add_current", {});
  EXPECT_EQ(Places()[0], "<nobody>=0");  // not above the tenth place
  Variable_ClearBuiltins();
  Input_Reset();
}

// Records what the table draws; every character is 7 pixels wide.
struct RecordedText : RenderServices {
  // Each draw is recorded as "x,y:text", with the coordinates cut to whole numbers.
  std::vector<std::string> drawn;  // "x,y:text"
  void GR_Text_Draw(float x, float y, const char* text, int separation, int width) override {
    // The table draws its text with the default separation and width, -1 each.
    EXPECT_EQ(separation, -1);
    EXPECT_EQ(width, -1);
    drawn.push_back(std::to_string(int(x)) + "," + std::to_string(int(y)) + ":" + text);
  }
  // A fixed width of 7 per character makes right alignment checkable. With x2 = 200, "1500" starts
  // at 200 - 28 = 172, "-3" at 186 and "0" at 193.
  int GR_Text_Width(const char* text, int, int) override { return 7 * int(std::strlen(text)); }
};

TEST_F(HighscoreTest, DrawnTableHasNamesAtTheLeftAndValuesEndingAtTheRight) {
  RecordedText text;
  RenderServiceSlot().Set(&text);
  Highscore_Add("Alice", 1500);
  Highscore_Set(2, "Bob", -3);  // a negative value keeps its sign
  // Place 3 gets no name, so the table draws empty text at its row (the "10,40:" entry).
  Highscore_Set(3, nullptr, 0);
  const struct {
    double x1, y1, x2, y2;
    std::vector<std::string> first, last;
  } cases[] = {
      // (125 - 20) / 10 is 10 and a half: whole pixels only.
      {10, 20, 200, 125, {"10,20:Alice", "172,20:1500", "10,30:Bob", "186,30:-3", "10,40:", "193,40:0"},
       {"10,110:<nobody>", "193,110:0"}},
      // Upwards: (0 - 25) / 10 goes toward zero, to -2.
      {0, 25, 50, 0, {"0,25:Alice", "22,25:1500", "0,23:Bob"}, {"0,7:<nobody>", "43,7:0"}},
  };
  for (const auto& c : cases) {
    text.drawn.clear();
    Value a[4] = {Value::MakeReal(c.x1), Value::MakeReal(c.y1), Value::MakeReal(c.x2), Value::MakeReal(c.y2)};
    Run("draw_highscore", {&a[0], &a[1], &a[2], &a[3]});
    // Ten places with one name and one value each make 20 draws in all.
    ASSERT_EQ(text.drawn.size(), 20u);
    EXPECT_EQ(std::vector<std::string>(text.drawn.begin(), text.drawn.begin() + long(c.first.size())), c.first);
    EXPECT_EQ(std::vector<std::string>(text.drawn.end() - long(c.last.size()), text.drawn.end()), c.last);
  }
  RenderServiceSlot().Set(nullptr);
}

TEST_F(HighscoreTest, SavedFileReadsBackThroughTheIndependentParser) {
  Highscore_Add("Alice", 30);  // five bytes: three padding bytes follow
  Highscore_Add("Bobo", 20);   // four bytes: none
  Highscore_Set(3, "Zoë", -4);
  Highscore_Set(4, nullptr, 0);
  Highscore_Save();
  EXPECT_EQ(PythonRead(File()),
            "Alice\t30\nBobo\t20\nZoë\t-4\n\t0\n<nobody>\t0\n<nobody>\t0\n<nobody>\t0\n<nobody>\t0\n<nobody>\t0\n"
            "<nobody>\t0\n");
  const std::vector<uint8_t> b = Bytes(File());
  ASSERT_GE(b.size(), 32u);
  // The header takes bytes 0 to 7 and Alice's length word bytes 8 to 11. Her name fills bytes 12
  // to 16, padding fills 17 to 19, and her value starts at 20, lowest byte first.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 17, b.begin() + 20), (std::vector<uint8_t>{0xF0, 0xF0, 0xF0}));
  EXPECT_EQ(b[20], 30);
  EXPECT_EQ(b[24], 4);  // Bobo's length straight after Alice's value
  EXPECT_EQ(std::string(b.begin() + 28, b.begin() + 32), "Bobo");
  EXPECT_EQ(b[32], 20);  // and its value without padding

  const std::vector<std::string> saved = Places();
  Highscore_Reset();
  Highscore_Load();
  EXPECT_EQ(Places(), saved);
}

TEST_F(HighscoreTest, TenEmptyPlacesMakeA168ByteFile) {
  Highscore_Add("<nobody>", 1);  // marks the table changed; the value is set back below
  Highscore_Set(1, "<nobody>", 0);
  Highscore_Save();
  const std::vector<uint8_t> b = Bytes(File());
  // 8 header bytes plus ten places of 4 (length) + 8 ("<nobody>") + 4 (value) bytes gives 8 + 160
  // = 168.
  ASSERT_EQ(b.size(), 168u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "HISC");
  // The total length in the header is read lowest byte first and equals the file size.
  EXPECT_EQ(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24, 168);
  std::string expected;
  for (int i = 0; i < kHighscorePlaces; ++i) expected += "<nobody>\t0\n";
  EXPECT_EQ(PythonRead(File()), expected);
}

TEST_F(HighscoreTest, ANameTooLongToLoadIsCutWhenSaved) {
  Highscore_Add(std::string(300, 'n').c_str(), 9);
  Highscore_Add("after", 5);
  Highscore_Save();
  ASSERT_EQ(PythonRead(File()).substr(0, 4), "nnnn");
  Highscore_Reset();
  Highscore_Load();
  // The loaded name is cut to kHighscoreMaxNameBytes, and the place after it still loads, so the
  // cut did not throw off the entries that follow.
  EXPECT_EQ(std::string(Highscore_GetName(1)).size(), kHighscoreMaxNameBytes);
  EXPECT_EQ(Places()[1], "after=5");
}

TEST_F(HighscoreTest, LoadsAFileWrittenByTheIndependentWriter) {
  LoadWritten("Ann=900 'Bé=800' =700 Dan=-3");
  // Places the writer was given no entry for load as empty names with 0, not "<nobody>". Loading
  // leaves the changed flag clear.
  EXPECT_EQ(Places(), (std::vector<std::string>{"Ann=900", "Bé=800", "=700", "Dan=-3", "=0", "=0", "=0", "=0", "=0", "=0"}));
  EXPECT_FALSE(Highscore_Changed());
}

// A damaged file keeps every place it does not reach; the changed flag is cleared either way.
TEST_F(HighscoreTest, DamagedFilesKeepThePlacesNotReached) {
  const struct {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    int placesRead;
  } cases[] = {
      {"bad magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, 0},
      {"total length past the end", [](std::vector<uint8_t>& b) { b[4] = uint8_t(b.size() + 1); }, 0},
      {"too short for the header", [](std::vector<uint8_t>& b) { b.resize(6); }, 0},
      // Place 3 (after "A1" and "B2", 12 bytes each) claims 257 bytes.
      {"name longer than 256", [](std::vector<uint8_t>& b) { b[8 + 24] = 1, b[8 + 25] = 1; }, 2},
      {"name past the end",
       [](std::vector<uint8_t>& b) {
         // Place 3's length word now claims 200 bytes. The file is cut to 40 bytes and the header
         // total is set to match, so only the name check can reject it.
         b[8 + 24] = 200;
         b.resize(8 + 24 + 8);
         b[4] = uint8_t(b.size());
       },
       2},
      {"cut inside a value",
       [](std::vector<uint8_t>& b) {
         // Place 3's value would take bytes 40 to 43, and the file now ends at 42.
         b.resize(8 + 24 + 10);
         b[4] = uint8_t(b.size());
       },
       2},
      {"cut after place 3",
       [](std::vector<uint8_t>& b) {
         // 8 header bytes plus three 12-byte places end at 44, so place 4 is missing entirely.
         b.resize(8 + 36);
         b[4] = uint8_t(b.size());
       },
       3},
  };
  const std::vector<std::string> fromFile = {"A1=1", "B2=2", "C3=3", "D4=4"};
  for (const auto& c : cases) {
    ASSERT_EQ(std::system((Tool() + " write " + File() + " A1=1 B2=2 C3=3 D4=4").c_str()), 0);
    std::vector<uint8_t> b = Bytes(File());
    c.damage(b);
    WriteBytes(File(), b);
    Highscore_Reset();
    // The old table holds 99 down to 90. Adding 1000 pushes everything down one place, so place i
    // + 1 holds 100 - i, and the changed flag is set before loading.
    for (int place = 1; place <= kHighscorePlaces; ++place) Highscore_Set(place, "old", 100 - place);
    Highscore_Add("old", 1000);
    ASSERT_TRUE(Highscore_Changed());
    Highscore_Load();
    EXPECT_FALSE(Highscore_Changed()) << c.what;
    const std::vector<std::string> places = Places();
    for (int i = 0; i < kHighscorePlaces; ++i) {
      const std::string kept = i == 0 ? "old=1000" : "old=" + std::to_string(100 - i);
      // The first placesRead places come from the file and every later one keeps its old entry.
      EXPECT_EQ(places[size_t(i)], i < c.placesRead ? fromFile[size_t(i)] : kept) << c.what << " place " << i + 1;
    }
  }
}

TEST_F(HighscoreTest, AMissingFileKeepsTheStartingTable) {
  Highscore_Add("x", 3);
  Highscore_Load();
  EXPECT_EQ(Places()[0], "x=3");
  // A missing file leaves the table as it was but still clears the changed flag.
  EXPECT_FALSE(Highscore_Changed());
}

}  // namespace
