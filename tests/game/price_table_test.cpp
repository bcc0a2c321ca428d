// The price table: its constant text read apart from the game, the table the controller is given,
// the quarter prices of every filled cell, cells outside the table, and the two row lookups.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/survivor_test_support.h"

namespace price_table_test {

namespace {

using namespace survivor_test;

// The sections of an ini text with CR LF line ends, in order, each with its keys in order; fails
// the test on any line that is neither a section nor key=value.
std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> ParseIni(const std::string& text) {
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF at " << at;
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      sections.push_back({line.substr(1, line.size() - 2), {}});
    } else {
      const size_t eq = line.find('=');
      EXPECT_TRUE(eq != std::string::npos && !sections.empty()) << line;
      if (eq == std::string::npos || sections.empty()) continue;
      sections.back().second.push_back({line.substr(0, eq), line.substr(eq + 1)});
    }
  }
  return sections;
}

// Keys 0, 1, ... with these values.
std::vector<std::pair<std::string, std::string>> Levels(const std::vector<int>& values) {
  std::vector<std::pair<std::string, std::string>> keys;
  for (size_t i = 0; i < values.size(); ++i) keys.push_back({std::to_string(i), std::to_string(values[i])});
  return keys;
}

// The effective prices by row, as the table of prices gives them.
const std::map<int, std::vector<double>> kPrices = {
    {0, {8, 15, 22}},   {1, {15, 30, 45}}, {2, {12, 25, 38}}, {3, {25, 50, 75}},
    {4, {5, 10, 15}},   {5, {25, 12, 38}}, {6, {38, 62, 50}}, {7, {25, 50, 75}},
    {8, {20, 40, 60}},  {9, {25, 50, 75}}, {10, {12, 25}},    {12, {30, 30, 30}},
    {11, {12, 38, 25, 2, 8, 10, 4, 9, 8, 5, 5, 8, 8, 9, 10}},
};

TEST(PriceTableTest, TheTextIsTheTableByteForByte) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const std::string text = Text(h.Call(res::ini_mods));
    EXPECT_EQ(text.size(), 454u);
    EXPECT_EQ(text.substr(0, 16), "[pistol]\r\n0=30\r\n");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    const auto sections = ParseIni(text);
    const decltype(sections) expected = {
        {"pistol", Levels({30, 60, 90})},    {"shothun", Levels({60, 120, 180})}, {"riffle", Levels({50, 100, 150})},
        {"rpg", Levels({100, 200, 300})},    {"melee", Levels({20, 40, 60})},     {"armor", Levels({100, 200, 300})},
        {"medkit", Levels({80, 160, 240})},  {"ckit", Levels({100, 200, 300})},
        {"mods", Levels({50, 150, 100, 10, 30, 40, 15, 35, 30, 20, 20, 30, 30, 35, 40})},
        {"med_1", Levels({100, 50, 150})},   {"med_2", Levels({150, 250, 200})},  {"engineer", Levels({50, 100})},
        {"support", Levels({120, 120, 120})},
    };
    EXPECT_EQ(sections, expected);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(PriceTableTest, PricesAreAQuarterOfEveryFilledCell) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* ui = Interface(h);
    // The mission controller's Create filled the table as the room started.
    EXPECT_EQ(Real(h.Call(res::price_get, {0, 0})), 8);
    EXPECT_EQ(Real(h.Call(res::price_get, {6, 1})), 62);
    h.Call(res::price_init);
    // The table itself holds the text's values.
    const GameValue table = h.Var(ui, var::prices);
    EXPECT_EQ(Real(Element(table, 0, 0)), 30);
    EXPECT_EQ(Real(Element(table, 6, 1)), 250);
    EXPECT_EQ(Real(Element(table, 10, 1)), 100);
    EXPECT_EQ(Real(Element(table, 11, 14)), 40);
    EXPECT_EQ(Real(Element(table, 12, 2)), 120);
    for (const auto& [row, prices] : kPrices)
      for (size_t level = 0; level < prices.size(); ++level)
        EXPECT_EQ(Real(h.Call(res::price_get, {double(row), double(level)})), prices[level]) << row << ", " << level;
    // Row and level are truncated.
    EXPECT_EQ(Real(h.Call(res::price_get, {0.9, 2.7})), 22);
    EXPECT_EQ(Real(h.Call(res::price_get, {11.5, 3.2})), 2);
    // Cells the table does not fill cost nothing and raise no error.
    const double outside[][2] = {{10, 2}, {0, 3}, {11, 15}, {13, 0}, {-1, 0}, {0, -1}, {1e300, 0}, {0, 1e300}};
    for (const auto& c : outside) EXPECT_EQ(Real(h.Call(res::price_get, {c[0], c[1]})), 0) << c[0] << ", " << c[1];
    EXPECT_EQ(Real(h.Call(res::price_get, {5, -0.5})), 25);  // -0.5 truncates to level 0
    // Without an active controller there is no price.
    Builtin(h, "instance_deactivate_object", {double(ui->id)});
    EXPECT_EQ(Real(h.Call(res::price_get, {0, 0})), 0);
    Builtin(h, "instance_activate_object", {double(ui->id)});
    h.Step();
    EXPECT_EQ(Real(h.Call(res::price_get, {0, 0})), 8);
  });
  EXPECT_EQ(code, 0) << game.Console() << "\n";
}

TEST(PriceTableTest, RowsOfItemsAndCellsOfMods) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const double rows[][3] = {
        // kind, index, row
        {0, 0, 4}, {0, 1, 0}, {0, 2, 2}, {0, 3, 1}, {0, 4, 3}, {0, 5, -1}, {0, -1, -1}, {0, 3.9, 1},
        {1, 0, 9}, {1, 77, 9}, {1, -5, 9},
        {2, 0, -1},  // kit is kind 3 here, not 2
        {3, 0, 7}, {3, 2, 7}, {3, 3, 12}, {3, 5, 12}, {3, 6, 10}, {3, 7, 10}, {3, 8, -1}, {3, -1, -1},
        {4, 0, 5}, {4, 2, 5}, {4, 3, 6}, {4, 5, 6}, {4, 6, 8}, {4, 8, 8}, {4, 9, -1},
        {11, 0, -1}, {5, 0, -1}, {-1, 0, -1}, {1.5, 3, 9}, {-0.5, 1, 0},
    };
    for (const auto& r : rows)
      EXPECT_EQ(Real(h.Call(res::get_type_by_id, {r[0], r[1]})), r[2]) << r[0] << ", " << r[1];

    const std::map<int, std::vector<int>> slots = {
        {0, {32}},          {1, {33}},         {2, {34}},          {3, {2, 7, 9, 12, 38, 39, 40}},
        {4, {35, 36, 37}},  {5, {17, 19}},     {6, {3, 15}},       {7, {8, 18, 23}},
        {8, {27, 29, 31}},  {9, {0, 5, 6, 20, 21, 24}},            {10, {22, 25}},
        {11, {26, 28, 30}}, {12, {1, 4, 14, 16}}, {13, {11}},      {14, {10, 13}},
    };
    int seen = 0;
    for (const auto& [slot, ids] : slots)
      for (int id : ids) {
        ++seen;
        EXPECT_EQ(Reals(h.Call(res::get_price_type_by_unique_id, {double(id)})), (std::vector<double>{11, double(slot)}))
            << "mod " << id;
      }
    EXPECT_EQ(seen, 41);
    EXPECT_EQ(Reals(h.Call(res::get_price_type_by_unique_id, {31.7})), (std::vector<double>{11, 8}));
    for (double id : {-1.0, 41.0, 1e300})
      EXPECT_EQ(Reals(h.Call(res::get_price_type_by_unique_id, {id})), (std::vector<double>{11, -1})) << id;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace price_table_test
