// The interface scripts over the squad's resources and the cursor: amounts, highlights, indices
// truncated toward zero, the tutorial's hook, indices that name no resource, and every failure
// line when the controller is missing or deactivated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/survivor_test_support.h"

namespace squad_resources_test {

namespace {

using namespace survivor_test;

std::vector<double> Amounts(GameHarness& h) { return Reals(h.Var(Interface(h), var::resource)); }
std::vector<double> Highlights(GameHarness& h) { return Reals(h.Var(Interface(h), var::resource_alpha)); }

void ClearHighlights(GameHarness& h) {
  GameValue zeros;
  for (int i = 0; i < 6; ++i) VariableRef(&*zeros).SetElement(i, 0);
  h.SetVar(Interface(h), var::resource_alpha, zeros);
}

// The hook's calls: the index passed and the amount of that resource when it ran.
struct HookCall {
  double index, amount;
};
std::vector<HookCall>& HookCalls() {
  static std::vector<HookCall> calls;
  return calls;
}
GameHarness* g_game = nullptr;
Value& RecordHook(CInstance*, CInstance*, Value& result, int argc, Value** args) {
  const double index = argc > 0 ? Value_ToReal(args[0]) : -99;
  const std::vector<double> amounts = Reals(g_game->Var(g_game->Instances(res::obj_interface_controller)[0], var::resource));
  const int i = int(index);
  HookCalls().push_back({index, i >= 0 && i < int(amounts.size()) ? amounts[size_t(i)] : -99});
  return result;
}

TEST(SquadResourcesTest, AmountsHighlightsAndTheHook) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HandlerStandIn hook("rwl_Script_e_resource_collected", &RecordHook);
    ASSERT_TRUE(hook.Found());
    g_game = &h;
    ASSERT_TRUE(EnterTestMap(h));
    HookCalls().clear();
    Interface(h);
    // A fresh controller holds 20 bullets and nothing else.
    EXPECT_EQ(Amounts(h), (std::vector<double>{20, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Highlights(h), (std::vector<double>(6, 0)));
    EXPECT_EQ(Real(h.Call(res::interface_is_any_resources)), 1);

    // Adding lights the highlight even for 0, and the hook runs after the amount is written with
    // the index as given.
    h.Call(res::interface_add_resource, {2.9, 5});
    h.Call(res::interface_add_resource, {4, 0});
    h.Call(res::interface_add_resource, {-0.5, 1.5});
    EXPECT_EQ(Amounts(h), (std::vector<double>{21.5, 0, 5, 0, 0, 0}));
    EXPECT_EQ(Highlights(h), (std::vector<double>{1, 0, 1, 0, 1, 0}));
    ASSERT_EQ(HookCalls().size(), 3u);
    EXPECT_EQ(HookCalls()[0].index, 2.9);
    EXPECT_EQ(HookCalls()[0].amount, 5);
    EXPECT_EQ(HookCalls()[1].index, 4);
    EXPECT_EQ(HookCalls()[2].amount, 21.5);

    // Setting lower or the same leaves the highlight; higher lights it.
    ClearHighlights(h);
    h.Call(res::interface_set_resource, {2, 3});
    h.Call(res::interface_set_resource, {0, 21.5});
    h.Call(res::interface_set_resource, {5.99, 7});
    EXPECT_EQ(Amounts(h), (std::vector<double>{21.5, 0, 3, 0, 0, 7}));
    EXPECT_EQ(Highlights(h), (std::vector<double>{0, 0, 0, 0, 0, 1}));

    // Subtracting more than is held goes below 0 without a highlight; a text amount takes nothing.
    ClearHighlights(h);
    h.Call(res::interface_subtract_resource, {2, 10});
    h.Call(res::interface_subtract_resource, {5, Str("3")});
    EXPECT_EQ(Amounts(h), (std::vector<double>{21.5, 0, -7, 0, 0, 7}));
    EXPECT_EQ(Highlights(h), (std::vector<double>(6, 0)));
    EXPECT_EQ(Real(h.Call(res::interface_get_resource, {2.5})), -7);
    EXPECT_EQ(Real(h.Call(res::interface_get_resource, {-0.9})), 21.5);
    EXPECT_EQ(HookCalls().size(), 3u);  // only adding calls the hook

    // Nothing above 0 is no resource; half a component is one.
    for (int i = 0; i < 6; ++i) h.Call(res::interface_set_resource, {double(i), 0});
    EXPECT_EQ(Real(h.Call(res::interface_is_any_resources)), 0);
    h.Call(res::interface_set_resource, {5, 0.5});
    EXPECT_EQ(Real(h.Call(res::interface_is_any_resources)), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SquadResourcesTest, NamesAndIndicesThatNameNoResource) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    const struct {
      double index;
      const char* name;
    } names[] = {{0, "BULLET"}, {1, "SHELL"}, {2.9, "ROCKET"}, {3, "ANTIBIOTICS"}, {4, "WOOD"}, {5, "COMPONENTS"},
                 {-0.5, "BULLET"}, {6, ""}, {-1, ""}, {1e300, ""}};
    for (const auto& n : names) EXPECT_EQ(Text(h.Call(res::interface_get_resource_name, {n.index})), n.name) << n.index;
    // The name needs no controller.
    EXPECT_TRUE(h.Instances(res::obj_interface_controller).empty() ||
                Text(h.Call(res::interface_get_resource_name, {1})) == "SHELL");

    // Outside 0 to 5 a read gives 0 and a write changes nothing; each logs the index it was given.
    Interface(h);
    h.Call(res::interface_set_resource, {3, 4});
    const std::vector<double> before = Amounts(h);
    ConsoleMark mark(h);
    EXPECT_EQ(Real(h.Call(res::interface_get_resource, {6})), 0);
    h.Call(res::interface_add_resource, {7.5, 1});
    h.Call(res::interface_set_resource, {-1, 9});
    h.Call(res::interface_subtract_resource, {-2.5, 1});
    EXPECT_EQ(mark.Since(),
              "[FAILED] Interface > Cannot get resource, 6 is not a resource index.\n"
              "[FAILED] Interface > Cannot add resource, 7 is not a resource index.\n"
              "[FAILED] Interface > Cannot set resource, -1 is not a resource index.\n"
              "[FAILED] Interface > Cannot subtract resource, -2 is not a resource index.\n");
    EXPECT_EQ(Amounts(h), before);
    EXPECT_EQ(Highlights(h).size(), 6u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SquadResourcesTest, WithoutAnActiveControllerEachScriptLogsItsLine) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HeldCursor held;  // the cursor kind set here stays through the steps
    ASSERT_TRUE(held.Found());
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* ui = Interface(h);
    h.Call(res::interface_set_resource, {1, 4});
    const std::string lines =
        "[FAILED] Interface > Cannot add resource, an interface controller cannot be found.\n"
        "[FAILED] Interface > Cannot subtract resource, an interface controller cannot be found.\n"
        "[FAILED] Interface > Cannot set resource, an interface controller cannot be found.\n"
        "[FAILED] Interface > Cannot get resource, an interface controller cannot be found.\n"
        "[FAILED] Interface > Cannot get cursor target, an interface controller cannot be found.\n"
        "[FAILED] Interface > Cannot get cursor type, an interface controller cannot be found.\n"
        "[FAILED] Interface > Cannot get cursor position, an interface controller cannot be found.\n"
        "[FAILED] Interface > Cannot get cursor position, an interface controller cannot be found.\n"
        "[FAILED] Interface > Cannot get soldier index, an interface controller cannot be found.\n";
    const std::string sixReads =
        [] {
          std::string s;
          for (int i = 0; i < 6; ++i) s += "[FAILED] Interface > Cannot get resource, an interface controller cannot be found.\n";
          return s;
        }();
    // Each call's answer; the getters answer what a missing value reads as (a caller's result is
    // never left over from an earlier call).
    auto callAll = [&] {
      std::vector<double> answers;
      h.Call(res::interface_add_resource, {1, 5});
      h.Call(res::interface_subtract_resource, {1, 5});
      h.Call(res::interface_set_resource, {1, 5});
      answers.push_back(Real(h.Call(res::interface_get_resource, {1})));
      answers.push_back(Real(h.Call(res::interface_cursor_target)));
      answers.push_back(Real(h.Call(res::interface_cursor_type)));
      answers.push_back(Real(h.Call(res::interface_cursor_x)));
      answers.push_back(Real(h.Call(res::interface_cursor_y)));
      answers.push_back(Real(h.Call(res::interface_soldier_selected)));
      answers.push_back(Real(h.Call(res::interface_is_any_resources)));
      EXPECT_EQ(Text(h.Call(res::interface_get_resource_name, {4})), "WOOD");
      return answers;
    };
    const std::vector<double> missing = {0, -4, 0, 0, 0, -4, 0};

    // A deactivated controller counts as none, and keeps its amounts for when it is back.
    h.SetVar(ui, var::cursor_type, 3);
    h.SetVar(ui, var::cursor_x, 120);
    Builtin(h, "instance_deactivate_object", {double(ui->id)});
    {
      ConsoleMark mark(h);
      EXPECT_EQ(callAll(), missing);
      EXPECT_EQ(mark.Since(), lines + sixReads);
    }
    Builtin(h, "instance_activate_object", {double(ui->id)});
    h.Step();
    EXPECT_EQ(Real(h.Call(res::interface_get_resource, {1})), 4);
    EXPECT_EQ(Real(h.Call(res::interface_cursor_type)), 3);

    // No controller at all.
    for (CInstance* c : h.Instances(res::obj_interface_controller)) Builtin(h, "instance_destroy", {}, c);
    h.Step();
    ASSERT_TRUE(h.Instances(res::obj_interface_controller).empty());
    ConsoleMark mark(h);
    EXPECT_EQ(callAll(), missing);
    EXPECT_EQ(mark.Since(), lines + sixReads);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace squad_resources_test
