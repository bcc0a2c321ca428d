// Speech bubbles: filled from their text row (the style replacing the row number), fading in and
// out by a tenth a step, following their parent or standing still, timing out, closed mid-fade,
// closed by a parent that is gone, living on invisibly with a style that draws nothing, covered by
// the full-screen post effect; and the three box styles as bubble_draw draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/map_objects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace bubble_test {

namespace {

using namespace survivor_test;
using map_objects_test::EnterMap;
using game_test::DrawCall;
using game_test::DrawLog;

// The boxes bubble_draw was asked for while it lives: each call's anchor, text, width, font, style
// and alpha (the script itself still draws).
struct Asked {
  double x, y;
  std::string text;
  double width, font, style, alpha;
};
class BubbleDraws {
 public:
  BubbleDraws() : standIn_("rwl_Script_bubble_draw", &Record) {
    calls().clear();
    original() = standIn_.OriginalScript();
  }
  bool Found() const { return standIn_.Found(); }
  static std::vector<Asked>& calls() {
    static std::vector<Asked> asked;
    return asked;
  }

 private:
  static CompiledScriptFunction& original() {
    static CompiledScriptFunction script = nullptr;
    return script;
  }
  static Value& Record(CInstance* self, CInstance* other, Value& result, int argc, Value** args) {
    auto arg = [&](int i) { return i < argc ? Value_ToReal(args[i]) : 0.0; };
    const char* text = argc > 2 ? Value_GetStringText(args[2]) : nullptr;
    calls().push_back({arg(0), arg(1), text ? text : "", arg(3), arg(4), arg(5), arg(6)});
    return original()(self, other, result, argc, args);
  }
  HandlerStandIn standIn_;
};

// The nine-slice boxes asked for while it lives, by their arguments (nothing is drawn).
class NineSlices {
 public:
  NineSlices() : standIn_("rwl_Script_draw_sprite_stretched_9", &Record) { calls().clear(); }
  bool Found() const { return standIn_.Found(); }
  static std::vector<std::vector<double>>& calls() {
    static std::vector<std::vector<double>> asked;
    return asked;
  }

 private:
  static Value& Record(CInstance*, CInstance*, Value& result, int argc, Value** args) {
    std::vector<double> a;
    for (int i = 0; i < argc; ++i) a.push_back(Value_ToReal(args[i]));
    calls().push_back(a);
    return result;
  }
  HandlerStandIn standIn_;
};

double Alpha(GameHarness& h, CInstance* b) { return Real(h.Var(b, var::alpha)); }
// Read from the instance list, so that it may be asked between two steps of a run.
bool Alive(GameHarness& h, double id) {
  for (CInstance* b : h.Instances(res::obj_bubble))
    if (b->id == id) return true;
  return false;
}
CInstance* Bubble(GameHarness& h, const GameValue& id) {
  for (CInstance* b : h.Instances(res::obj_bubble))
    if (b->id == Real(id)) return b;
  return nullptr;
}

// Over a parent the bubble is filled at once from its row (row 48: "OH MY GOD!", width 100,
// style 1, font 2), fades in over ten steps, follows its parent at the offset, and after its
// seconds fades out over ten steps and is gone. A target that does not exist gives a bubble that
// stands at the given point.
TEST(BubbleTest, FillsFromItsRowFadesFollowsAndTimesOut) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    BubbleDraws draws;
    ASSERT_TRUE(draws.Found());
    CInstance* barrel = h.Create(res::abs_explodable, 400, 300);
    CInstance* b = Bubble(h, h.Call(res::bubble_create, {double(barrel->id), 20, -30, 48, 1}));
    ASSERT_NE(b, nullptr);
    const double bId = b->id;
    EXPECT_EQ(b->x, 400);
    EXPECT_EQ(b->y, 300);
    EXPECT_EQ(Real(h.Var(b, var::parent)), barrel->id);
    EXPECT_EQ(Real(h.Var(b, var::deltax)), 20);
    EXPECT_EQ(Real(h.Var(b, var::deltay)), -30);
    EXPECT_EQ(Text(h.Var(b, var::text)), "OH MY GOD!");
    EXPECT_EQ(Real(h.Var(b, var::width)), 100);
    EXPECT_EQ(Real(h.Var(b, var::type)), 1) << "the row's style replaces the row number";
    EXPECT_EQ(Real(h.Var(b, var::font)), 2);
    EXPECT_EQ(Real(h.Var(b, var::bubble_icon)), 0);
    EXPECT_EQ(Real(Builtin(h, "array_length_1d", {h.Var(b, var::bubble_data)})), 5);
    EXPECT_EQ(b->GetAlarm(0), 30);
    EXPECT_EQ(Alpha(h, b), 0);

    for (int step = 1; step <= 12; ++step) {
      h.Step();
      EXPECT_NEAR(Alpha(h, b), std::min(1.0, step * 0.1), 1e-9) << step;
    }
    // Drawn where the parent is now, plus the offset.
    h.OnGameThread([&] { barrel->SetPosition(500, 250); });
    draws.calls().clear();
    h.Step();
    ASSERT_EQ(draws.calls().size(), 1u);
    const Asked& a = draws.calls()[0];
    EXPECT_EQ(a.x, 520);
    EXPECT_EQ(a.y, 220);
    EXPECT_EQ(a.text, "OH MY GOD!");
    EXPECT_EQ(a.width, 100);
    EXPECT_EQ(a.font, 2);
    EXPECT_EQ(a.style, 1);
    EXPECT_EQ(a.alpha, 1);

    // The alarm rings at step 30, before the step fades it a first time: ten steps of fading in all,
    // and gone.
    ASSERT_TRUE(h.RunUntil([&] { return Real(h.Var(b, var::destroy)) == 1; }, 30));
    EXPECT_NEAR(Alpha(h, b), 0.9, 1e-9);
    int fading = 0;
    ASSERT_TRUE(h.RunUntil([&] { return ++fading, !Alive(h, bId); }, 12));
    EXPECT_EQ(fading, 9);

    // No such target: the bubble stands at (x, y) as room coordinates.
    const double gone = barrel->id;
    Builtin(h, "instance_destroy", {}, barrel);
    h.Step();
    CInstance* fixed = Bubble(h, h.Call(res::bubble_create, {gone, 640, 200, 18, 2}));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->x, 640);
    EXPECT_EQ(fixed->y, 200);
    EXPECT_EQ(Real(h.Var(fixed, var::parent)), -4);
    EXPECT_EQ(fixed->GetAlarm(0), 60);
    EXPECT_EQ(Real(h.Var(fixed, var::type)), 2);
    draws.calls().clear();
    h.Step();
    ASSERT_EQ(draws.calls().size(), 1u);
    EXPECT_EQ(draws.calls()[0].x, 640);
    EXPECT_EQ(draws.calls()[0].y, 200);
    EXPECT_EQ(draws.calls()[0].text, "I MUST BARRICADE WINDOWS!");
    EXPECT_NEAR(draws.calls()[0].alpha, 0.1, 1e-9);
    // noone as the target is a fixed bubble too.
    CInstance* none = Bubble(h, h.Call(res::bubble_create, {-4, 100, 120, 18, 1}));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->x, 100);
    EXPECT_EQ(Real(h.Var(none, var::parent)), -4);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Closing during the fade-in fades out from where the opacity stands, with the alarm stopped;
// without arguments every bubble closes, with an object every bubble of it. A parent that goes
// closes its bubble at the next Draw End: nothing is drawn from then on, and it fades out.
TEST(BubbleTest, ClosesMidFadeOnRequestAndWhenItsParentIsGone) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    BubbleDraws draws;
    CInstance* b = Bubble(h, h.Call(res::bubble_create, {-4, 300, 300, 49, 5}));
    const double bId = b->id;
    CInstance* other = Bubble(h, h.Call(res::bubble_create, {-4, 300, 400, 49, 5}));
    h.Step(4);
    EXPECT_NEAR(Alpha(h, b), 0.4, 1e-9);
    h.Call(res::bubble_destroy, {double(b->id)});
    EXPECT_EQ(Real(h.Var(b, var::destroy)), 1);
    EXPECT_EQ(Real(h.Var(other, var::destroy)), 0) << "only the bubble named";
    h.Step();
    EXPECT_NEAR(Alpha(h, b), 0.3, 1e-9);
    EXPECT_EQ(b->GetAlarm(0), -1) << "a closing bubble no longer times out";
    EXPECT_NEAR(Alpha(h, other), 0.5, 1e-9);
    h.Step(2);
    EXPECT_TRUE(Alive(h, bId));
    h.Step();
    EXPECT_FALSE(Alive(h, bId));

    // Every bubble, by no argument or by the object.
    CInstance* third = Bubble(h, h.Call(res::bubble_create, {-4, 300, 500, 49, 5}));
    h.Call(res::bubble_destroy, {});
    EXPECT_EQ(Real(h.Var(other, var::destroy)), 1);
    EXPECT_EQ(Real(h.Var(third, var::destroy)), 1);
    h.SetVar(other, var::destroy, 0);
    h.SetVar(third, var::destroy, 0);
    h.Call(res::bubble_destroy, {res::obj_bubble});
    EXPECT_EQ(Real(h.Var(other, var::destroy)), 1);
    EXPECT_EQ(Real(h.Var(third, var::destroy)), 1);
    h.Step(12);
    EXPECT_TRUE(h.Instances(res::obj_bubble).empty());

    // The parent goes: from the next frame on nothing is drawn, and the bubble fades out.
    CInstance* barrel = h.Create(res::abs_explodable, 400, 300);
    CInstance* over = Bubble(h, h.Call(res::bubble_create, {double(barrel->id), 0, -20, 56, 10}));
    const double overId = over->id;
    h.Step(10);
    EXPECT_NEAR(Alpha(h, over), 1, 1e-9);
    Builtin(h, "instance_destroy", {}, barrel);
    draws.calls().clear();
    h.Step();
    EXPECT_TRUE(draws.calls().empty());
    EXPECT_EQ(Real(h.Var(over, var::destroy)), 1);
    int fading = 0;
    ASSERT_TRUE(h.RunUntil([&] { return ++fading, !Alive(h, overId); }, 12));
    EXPECT_EQ(fading, 10);
    EXPECT_TRUE(draws.calls().empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A style bubble_draw does not know draws nothing, but the bubble lives and times out. While the
// post effect is on, the Draw End draws nothing; the effect draws the bubbles through user event 1.
TEST(BubbleTest, AnUnknownStyleIsInvisibleAndThePostEffectDrawsBubblesItself) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    BubbleDraws draws;
    NineSlices boxes;
    ASSERT_TRUE(boxes.Found());
    DrawLog log;
    CInstance* b = Bubble(h, h.Call(res::bubble_create, {-4, 300, 300, 47, 1}));
    const double bId = b->id;
    h.SetVar(b, var::type, 7);
    h.Step(10);
    EXPECT_EQ(draws.calls().size(), 10u);
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_TRUE(log.Calls("draw_text_ext_colour").empty());
    ASSERT_TRUE(h.RunUntil([&] { return !Alive(h, bId); }, 35));

    CInstance* shown = Bubble(h, h.Call(res::bubble_create, {-4, 300, 300, 47, 5}));
    h.SetGlobal(var::fullscreen_effect, 1);
    draws.calls().clear();
    h.Step(3);
    EXPECT_TRUE(draws.calls().empty());
    EXPECT_NEAR(Alpha(h, shown), 0.3, 1e-9) << "it still fades in";
    Builtin(h, "event_user", {1}, shown);
    ASSERT_EQ(draws.calls().size(), 1u);
    EXPECT_EQ(draws.calls()[0].x, 300);
    EXPECT_EQ(draws.calls()[0].text, "OUT OF RANGE!");
    h.SetGlobal(var::fullscreen_effect, 0);
    draws.calls().clear();
    h.Step();
    EXPECT_EQ(draws.calls().size(), 1u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The three styles: the tailed boxes stand above their anchor, the left-tailed one ending 6 pixels
// right of it and the right-tailed one starting 6 left of it, each with its frame and corners; the
// plain yellow box hangs from its top-left corner, wider by the icon's column when it has one,
// the icon centred in that column. The text is black, left and top aligned, in the chosen font.
TEST(BubbleTest, DrawsTheThreeStyles) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    NineSlices boxes;
    DrawLog log;
    const std::string text = "A FEW WORDS#ON TWO LINES AND SOME MORE WORDS TO WRAP";
    const GameValue icon = h.Call(res::array_create, {res::spr_tutorial_cursor_icons, 3, 28, 0});
    const double iconWidth = 64 - 28;
    const struct Case {
      const char* what;
      double font, style;
      bool withIcon;
      int fontIndex;
    } cases[] = {
        {"left-tailed", 1, 2, false, res::fnt_avenger_14},
        {"right-tailed", 2, 1, false, res::fnt_avenger_20},
        {"plain", 0, 0, false, res::fnt_tutor_avenger_11},
        {"plain with an icon", 5, 0, true, res::fnt_tutor_avenger_11},
        {"an icon on a tailed box is not drawn", 1, 1, true, res::fnt_avenger_14},
    };
    const double x = 600, y = 400, width = 200, alpha = 0.6;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      boxes.calls().clear();
      log.Clear();
      Builtin(h, "draw_set_colour", {255});
      Builtin(h, "draw_set_halign", {2});
      h.Call(res::bubble_draw, {x, y, text.c_str(), width, c.font, c.style, alpha, c.withIcon ? icon : GameValue(0)});
      Builtin(h, "draw_set_font", {c.fontIndex});
      const double textHeight = Real(Builtin(h, "string_height_ext", {text.c_str(), -1, width - 20}));
      ASSERT_GT(textHeight, 20);
      ASSERT_EQ(boxes.calls().size(), 1u);
      const std::vector<double>& box = boxes.calls()[0];
      const std::vector<DrawCall> texts = log.Calls("draw_text_ext_colour");
      ASSERT_EQ(texts.size(), 1u);
      const DrawCall& t = texts[0];
      EXPECT_EQ(t.Text(2), text);
      EXPECT_EQ(t.Number(3), -1);
      EXPECT_EQ(t.Number(4), width - 20);
      for (int corner = 5; corner <= 8; ++corner) EXPECT_EQ(t.Number(corner), 0);
      EXPECT_DOUBLE_EQ(t.Number(9), alpha);
      EXPECT_EQ(t.font, c.fontIndex);
      EXPECT_EQ(t.halign, 0);
      EXPECT_EQ(t.valign, 0);
      EXPECT_EQ(t.colour, 0u);
      EXPECT_NEAR(t.alpha, alpha, 1e-6);
      const std::vector<DrawCall> icons = log.Calls("draw_sprite_ext");
      if (c.style != 0) {
        const double hh = textHeight + 58;
        const double left = c.style == 2 ? x - (width - 6) : x - 6, top = y - (hh - 1);
        const std::vector<double> corners = c.style == 2 ? std::vector<double>{10, 10, 36, 48} : std::vector<double>{36, 10, 10, 48};
        std::vector<double> expected{double(res::spr_tutor_popup), c.style == 2 ? 0.0 : 1.0, left, top, width, hh, alpha};
        expected.insert(expected.end(), corners.begin(), corners.end());
        EXPECT_EQ(box, expected);
        EXPECT_EQ(t.Number(0), left + 10);
        EXPECT_EQ(t.Number(1), top + 10);
        EXPECT_TRUE(icons.empty());
      } else if (!c.withIcon) {
        const double hh = textHeight + 20;
        EXPECT_EQ(box, (std::vector<double>{double(res::spr_tutor_popup_yellow), 0, x, y, width, hh, alpha}));
        EXPECT_EQ(t.Number(0), x + 10);
        EXPECT_EQ(t.Number(1), y + 10);
        EXPECT_TRUE(icons.empty());
      } else {
        const double hh = textHeight + 20;
        EXPECT_EQ(box, (std::vector<double>{double(res::spr_tutor_popup_yellow), 0, x, y, width + iconWidth + 10, hh, alpha}));
        EXPECT_EQ(t.Number(0), x + iconWidth + 20);
        EXPECT_EQ(t.Number(1), y + 10);
        ASSERT_EQ(icons.size(), 1u);
        const DrawCall& i = icons[0];
        EXPECT_EQ(i.Number(0), res::spr_tutorial_cursor_icons);
        EXPECT_EQ(i.Number(1), 3);
        EXPECT_EQ(i.Number(2), x + 10 + 18);
        EXPECT_EQ(i.Number(3), y + std::trunc(hh / 2));
        EXPECT_EQ(i.Number(4), 1);
        EXPECT_EQ(i.Number(5), 1);
        EXPECT_EQ(i.Number(6), 0);
        EXPECT_EQ(i.Number(7), 16777215);
        EXPECT_DOUBLE_EQ(i.Number(8), alpha);
      }
      EXPECT_EQ(Real(Builtin(h, "draw_get_alpha")), 1) << "the alpha is back at 1";
      EXPECT_EQ(Real(Builtin(h, "draw_get_colour")), 0) << "black stays set";
    }
    // Any other style draws nothing, and sets the alpha back all the same.
    boxes.calls().clear();
    log.Clear();
    h.Call(res::bubble_draw, {x, y, text.c_str(), width, 0, 3, alpha, 0});
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_TRUE(log.All().empty());
    EXPECT_EQ(Real(Builtin(h, "draw_get_alpha")), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace bubble_test
