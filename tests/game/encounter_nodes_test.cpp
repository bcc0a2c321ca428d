// The encounter node table in the persistent data object: what the main menu's data object holds,
// how a cell is read and written (truncated indices, unstored and refused cells, every data object
// written), the order of a row's writes, and calls without a data object.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"

namespace encounter_nodes_test {

namespace {

using game_test::Builtin;
using game_test::ConsoleMark;
using game_test::HandlerStandIn;
using game_test::Str;
using game_test::Text;

double Real(const GameValue& v) { return Value_ToReal(&*v); }

void EnterMenu(GameHarness& h) {
  h.Click(640, 344);
  ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 5));
}

GameValue Cell(GameHarness& h, GameValue field, GameValue node) { return h.Call(res::all_data, {field, node}); }

TEST(EncounterNodesTest, TheMenusDataObjectHoldsTheTwentySixNodes) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    EnterMenu(h);
    ASSERT_EQ(h.Instances(res::obj_data).size(), 1u);
    EXPECT_EQ(Real(Cell(h, 6, 0)), 26);
    // delay, re-offer delay, kind and title of every node, in id order.
    const struct {
      double delay, reoffer, kind;
      const char* title;
    } nodes[] = {
        {5, 2, 0, "Search Hospital"},  {5, 2, 0, "Search Police Station"}, {10, 2, 0, "Search Tec Lab"},
        {5, 2, 0, "Search Shelter"},   {10, 2, 0, "Search WorkShop"},      {10, 2, 0, "Search Chemical Plant"},
        {5, 5, 1, "Attack the Raiders"}, {100, 5, 1, "Help me!"},           {10, 5, 1, "Help us!"},
        {5, 5, 2, "Craft"},            {5, 5, 2, "Computer Terminal"},     {5, 5, 2, "Medic join team"},
        {5, 5, 2, "Soldier join team"}, {5, 5, 2, "Engineer join team"},   {5, 5, 2, "Heal Squad"},
        {100, 5, 2, "Trade"},          {0, 5, 2, "Suicide"},               {0, 5, 2, "Loot"},
        {0, 5, 2, "Ambulance"},        {0, 5, 2, "Military truck"},        {0, 5, 2, "Fire Truck"},
        {0, 5, 2, "Check the noises"}, {0, 5, 2, "Open Briefcase"},        {0, 5, 2, "Chase"},
        {0, 5, 2, "Supply Crate"},     {5, 3, 0, "Search Junkyard"},
    };
    ASSERT_EQ(std::size(nodes), 26u);
    for (int id = 0; id < 26; ++id) {
      SCOPED_TRACE(id);
      EXPECT_EQ(Real(Cell(h, 0, id)), nodes[id].delay);
      EXPECT_EQ(Real(Cell(h, 1, id)), nodes[id].reoffer);
      EXPECT_EQ(Real(Cell(h, 2, id)), 130);
      EXPECT_EQ(Text(Cell(h, 3, id)), nodes[id].title);
      EXPECT_FALSE(Text(Cell(h, 4, id)).empty());
      EXPECT_EQ(Real(Cell(h, 5, id)), nodes[id].kind);
    }
    // Every node's action is a script of the game, at 130.
    EXPECT_EQ(res::enca_general, 130);
    EXPECT_EQ(Real(Builtin(h, "script_exists", {130})), 1);
    // The card texts keep their spellings and their quotes.
    const std::pair<int, const char*> texts[] = {
        {5, "This place if full of chemicals, exposer to virus greater. Proceed with caution."},
        {7, "You see a lonley survivor being chased from rotters. Do you want to help him out?"},
        {15, "A trader runs towards you \"Hey man I got something for you, if you have something for me\""},
        {16, "You don't see a way out of city and commit suicide. GAME OVER."},
        {22, "You see a dead body next to a brief case market \"blood samples\", do you investigate?"},
        {25, "You can find alot of scrap metal in this place, let's just hope you can survive long enough to collect it"},
    };
    for (const auto& [id, text] : texts) EXPECT_EQ(Text(Cell(h, 4, id)), text) << id;
    // The fields' lengths: 26 cells in rows 0 to 5, the count alone in row 6, nothing beyond.
    for (int field = 0; field <= 5; ++field) EXPECT_EQ(Real(h.Call(res::all_data_get_size, {field})), 26) << field;
    EXPECT_EQ(Real(h.Call(res::all_data_get_size, {6})), 1);
    EXPECT_EQ(Real(h.Call(res::all_data_get_size, {9})), 0);
    EXPECT_EQ(Real(h.Call(res::all_data_get_size, {-1})), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The data object's Create fills the bubble texts first, then the nodes; a row is written field by
// field in the order delay, re-offer delay, script, kind, title, text.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
HandlerStandIn* g_allData = nullptr;
HandlerStandIn* g_texts = nullptr;
Value& RecordCell(CInstance* self, CInstance* other, Value& result, int argc, Value** args) {
  if (argc > 2) Calls().push_back("cell " + std::to_string(int(args[0]->real)) + " " + std::to_string(int(args[1]->real)));
  return g_allData->OriginalScript()(self, other, result, argc, args);
}
Value& RecordTexts(CInstance* self, CInstance* other, Value& result, int argc, Value** args) {
  Calls().push_back("texts");
  return g_texts->OriginalScript()(self, other, result, argc, args);
}

TEST(EncounterNodesTest, TheDataObjectFillsTextsThenNodesAndARowIsWrittenInItsOrder) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HandlerStandIn cells("rwl_Script_all_data", &RecordCell);
    HandlerStandIn texts("rwl_Script_tutorial_define_texts", &RecordTexts);
    ASSERT_TRUE(cells.Found() && texts.Found());
    g_allData = &cells;
    g_texts = &texts;
    Calls().clear();
    EnterMenu(h);
    ASSERT_EQ(Calls().size(), 1u + 26 * 6 + 1);
    EXPECT_EQ(Calls().front(), "texts");
    EXPECT_EQ(std::vector<std::string>(Calls().begin() + 1, Calls().begin() + 7),
              (std::vector<std::string>{"cell 0 0", "cell 1 0", "cell 2 0", "cell 5 0", "cell 3 0", "cell 4 0"}));
    EXPECT_EQ(Calls()[1 + 25 * 6], "cell 0 25");
    EXPECT_EQ(Calls().back(), "cell 6 0");

    // encn_add takes the kind before the title.
    Calls().clear();
    h.Call(res::encn_add, {30, 7, 8, 9, 2, Str("Title"), Str("Text")});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"cell 0 30", "cell 1 30", "cell 2 30", "cell 5 30", "cell 3 30", "cell 4 30"}));
    EXPECT_EQ(Real(Cell(h, 5, 30)), 2);
    EXPECT_EQ(Text(Cell(h, 3, 30)), "Title");
    EXPECT_EQ(Text(Cell(h, 4, 30)), "Text");
    g_allData = g_texts = nullptr;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(EncounterNodesTest, CellsAreReadAndWrittenByTruncatedIndicesAndOnlyInsideTheTable) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    EnterMenu(h);
    // A second data object: writes reach both, reads come from the first.
    CInstance* second = h.Create(res::obj_data, 0, 0);
    ASSERT_NE(second, nullptr);
    const std::vector<CInstance*> data = h.Instances(res::obj_data);
    ASSERT_EQ(data.size(), 2u);
    h.Call(res::all_data, {0, 2, 5});
    EXPECT_EQ(Real(Cell(h, 0, 2)), 5);
    EXPECT_EQ(Real(Cell(h, 0, 2.7)), 5);
    EXPECT_EQ(Real(Cell(h, 0.9, 2.2)), 5);
    for (CInstance* d : data) EXPECT_EQ(Real(Builtin(h, "array_get_2D", {h.Var(d, var::user_data), 0, 2})), 5);
    // More than two arguments always write the third; the rest are ignored.
    h.Call(res::all_data, {1, 3, Str("x"), 99, 98});
    EXPECT_EQ(Text(Cell(h, 1, 3)), "x");
    // Never stored: 0.
    const GameValue unstored = Cell(h, 3, 40);
    EXPECT_TRUE(unstored->Is(ValueKind::Real) && unstored->real == 0);
    EXPECT_EQ(Real(Cell(h, 9, 0)), 0);

    // Indices outside the table read 0 and drop their writes, never touching another field's cell:
    // -1 in field 1 is the place of field 0's last node, 32000 in field 0 the place of field 1's
    // first.
    h.Call(res::all_data, {0, 31999, 7});
    const double field1First = Real(Cell(h, 1, 0));
    const struct {
      double field, node;
    } outside[] = {{1, -1}, {0, 32000}, {-1, 0}, {-0.5 - 1, 3}, {1e12, 0}, {0, 1e300}};
    for (const auto& o : outside) {
      SCOPED_TRACE(std::to_string(o.field) + ", " + std::to_string(o.node));
      const ConsoleMark mark(h);
      h.Call(res::all_data, {o.field, o.node, 1234});
      const GameValue read = Cell(h, o.field, o.node);
      EXPECT_TRUE(read->Is(ValueKind::Real) && read->real == 0);
      EXPECT_EQ(game_test::Count(mark.Since(), "[all_data] no cell"), 2u);
    }
    EXPECT_EQ(Real(Cell(h, 0, 31999)), 7);
    EXPECT_EQ(Real(Cell(h, 1, 0)), field1First);
    // -0.5 truncates to 0: a cell, not a refusal.
    h.Call(res::all_data, {0, -0.5, 11});
    EXPECT_EQ(Real(Cell(h, 0, 0)), 11);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(EncounterNodesTest, WithoutADataObjectEveryCallSaysSoAndChangesNothing) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    EnterMenu(h);
    for (CInstance* d : h.Instances(res::obj_data)) Builtin(h, "instance_destroy", {}, d);
    h.Step();
    const game_test::MessageRecorder shown;
    Cell(h, 6, 0);
    h.Call(res::all_data, {0, 0, 5});
    h.Call(res::all_data_get_size, {0});
    EXPECT_EQ(shown.Messages(), std::vector<std::string>(3, "[error] obj_data not found"));
    // A data object made again fills the table anew.
    h.Create(res::obj_data, 0, 0);
    EXPECT_EQ(Real(Cell(h, 6, 0)), 26);
    EXPECT_EQ(shown.Messages().size(), 3u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace encounter_nodes_test
