// The script language's value operations as game code makes them: comparisons in single
// precision within 1e-10 (and in double precision against a constant), div toward zero, mod with
// the dividend's sign, and the string of a value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "engine/world/room.h"
#include "game/foundation/game_support.h"
#include "tests/game/game_harness.h"

namespace value_operations_test {

namespace {

TEST(ValueOperationsTest, ComparisonsDivisionRemaindersAndTextsFollowTheRuntime) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    h.OnGameThread([] {
      struct Comparison {
        GameValue a, b;
        int expected;
      } comparisons[] = {
          {1, 0.99999999999, 0},             // within the tolerance
          {1, 1.00000001, 0},                // the same in single precision
          {1, 1.001, -1},
          {-4, -4, 0},
          {GameValue("abc"), GameValue("abd"), -1},
          {GameValue("b"), GameValue("a"), 1},
          {GameValue("1"), 1, 1},            // a text never equals a number
      };
      for (const Comparison& c : comparisons) EXPECT_EQ(Compare(c.a, c.b), c.expected) << String(c.a) << " " << String(c.b);
      // Against a constant: double precision, equal within 1e-10.
      EXPECT_EQ(CompareConstant(GameValue(1.00000001), 1), 1);
      EXPECT_EQ(CompareConstant(GameValue(1 + 1e-11), 1), 0);
      EXPECT_EQ(CompareConstant(GameValue(-4.5), -4), -1);

      struct Division {
        double a, b, expected;
      } divisions[] = {{-36, 44, 0}, {-44, 44, -1}, {43.9, 44, 0}, {88.7, 44, 2}, {-300, 44, -6}, {7, -2, -3}, {31, 3, 10}, {1e30, 1, double(INT64_MIN)}};
      for (const Division& d : divisions) EXPECT_EQ(Div(d.a, d.b), d.expected) << d.a << " div " << d.b;
      EXPECT_EQ(Div(*GameValue("12"), *GameValue(5)), 0);  // a text counts as 0
      EXPECT_EQ(Mod(-370, 360), -10);
      EXPECT_EQ(Mod(725, 360), 5);

      struct Text {
        GameValue v;
        const char* text;
      } texts[] = {{5, "5"}, {-3, "-3"}, {0.5, "0.50"}, {2.346, "2.35"}, {GameValue("as is"), "as is"},
                   {std::numeric_limits<double>::quiet_NaN(), "NaN"}};
      for (const Text& t : texts) EXPECT_EQ(String(t.v), t.text);
    });
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A real is read in line; the same number under the bool kind goes the general way, and both give
// the same at the edges (NaN, the infinities, the 32-bit range, the tolerance).
TEST(ValueOperationsTest, RealsReadAsEveryOtherNumberKindReads) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    double real;
    bool truth;
    int32_t target;
    int againstOne;  // CompareConstant(real, 1)
  };
  const Case cases[] = {
      {0.5, false, 0, -1},
      {0.5000001, true, 0, -1},
      {1 + 1e-11, true, 1, 0},
      {1 - 1e-11, true, 0, 0},
      {-3.9, false, -3, -1},
      {100001.0, true, 100001, 1},
      {2147483647.5, true, 2147483647, 1},
      {2147483648.0, true, -4, 1},    // past an id's range: noone
      {-2147483648.5, false, -2147483647 - 1, -1},
      {-2147483649.0, false, -4, -1},
      {nan, false, -4, 1},
      {inf, true, -4, 1},
      {-inf, false, -4, -1},
  };
  for (const Case& c : cases) {
    Value real = Value::MakeReal(c.real), boolean = real;
    boolean.kind = uint32_t(ValueKind::Bool);
    const double number = Number(real);
    EXPECT_TRUE(number == c.real || (std::isnan(number) && std::isnan(c.real))) << c.real;
    EXPECT_TRUE(number == Number(boolean) || (std::isnan(number) && std::isnan(Number(boolean)))) << c.real;
    EXPECT_EQ(Truth(real), c.truth) << c.real;
    EXPECT_EQ(Truth(real), Truth(boolean)) << c.real;
    EXPECT_EQ(Target(real), c.target) << c.real;
    EXPECT_EQ(Target(real), Target(boolean)) << c.real;
    EXPECT_EQ(CompareConstant(real, 1), c.againstOne) << c.real;
    EXPECT_EQ(CompareConstant(real, 1), CompareConstant(boolean, 1)) << c.real;
  }
}

// A variable's place given a value: every kind over every kind leaves the place, the counts and
// the old and new contents as the counted assignment does (a real over a real is the in-line
// copy; a text or an array either way takes its count; a text or an array given up is released;
// an array without owner gets the place as its owner).
TEST(ValueOperationsTest, StoringAValueInAPlaceGivesWhatTheCountedAssignmentGives) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    h.OnGameThread([] {
      // A fresh value of kind k; the texts and arrays are shared with keep, which holds a count.
      const auto make = [](int k, Value* v, Value* keep) {
        *v = Value::MakeUndefined();
        *keep = Value::MakeUndefined();
        switch (k) {
          case 0: *v = Value::MakeReal(2.5); break;
          case 1: Value_SetString(v, "text"); break;
          case 2: {
            Value e = Value::MakeReal(7);
            Value_SetArrayElement(v, &e, 1);
            break;
          }
          case 3: break;  // undefined
          case 4: *v = Value::MakeInt64(int64_t(1) << 40); break;
          case 5: *v = Value::MakeBool(true); break;
          case 6: *v = Value::MakeReal(std::nan("")); break;
        }
        keep->Assign(v);
      };
      constexpr int kKinds = 7;
      const auto counts = [](const Value& v) {
        return v.Is(ValueKind::String) && v.str ? v.str->refCount : v.Is(ValueKind::Array) && v.arr ? v.arr->refCount : -1;
      };
      for (int before = 0; before < kKinds; ++before)
        for (int given = 0; given < kKinds; ++given) {
          SCOPED_TRACE(testing::Message() << "kind " << before << " given kind " << given);
          // The same start twice: one stored through the variable, one through Value::Assign.
          Value place[2], keepOld[2], keepNew[2];
          GameValue values[2];
          for (int w = 0; w < 2; ++w) {
            make(before, &place[w], &keepOld[w]);
            Value fresh, keep;
            make(given, &fresh, &keep);
            values[w] = GameValue::CopyOf(fresh);
            keepNew[w] = keep;
            if (!Value_ReleaseInLine(&fresh)) Value_Free(&fresh);
          }
          VariableRef stored(&place[0]);
          stored = values[0];
          place[1].Assign(&*values[1]);
          EXPECT_EQ(place[0].kind, place[1].kind);
          EXPECT_EQ(place[0].flags, place[1].flags);
          if (place[0].Is(ValueKind::String) || place[0].Is(ValueKind::Array)) {
            EXPECT_EQ(counts(place[0]), counts(place[1]));
            EXPECT_EQ(place[0].i64 == values[0]->i64, place[1].i64 == values[1]->i64);
          } else {
            EXPECT_EQ(std::memcmp(&place[0].i64, &place[1].i64, sizeof(int64_t)), 0);
          }
          if (place[0].Is(ValueKind::Array)) {
            EXPECT_EQ(place[0].arr->owner == &place[0], place[1].arr->owner == &place[1]);
          }
          EXPECT_EQ(counts(keepOld[0]), counts(keepOld[1]));  // what the place gave up
          EXPECT_EQ(counts(keepNew[0]), counts(keepNew[1]));
          for (int w = 0; w < 2; ++w)
            for (Value* v : {&place[w], &keepOld[w], &keepNew[w]})
              if (!Value_ReleaseInLine(v)) Value_Free(v);
        }
    });
  });
  EXPECT_EQ(code, 0);
}

// The instance fields read straight from the instance read what their variables' getters read,
// whatever the field holds (NaN, the infinities, -0, the 32-bit edges, huge and fractional values).
TEST(ValueOperationsTest, FieldsReadInLineReadWhatTheirVariablesRead) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    h.OnGameThread([] {
      ASSERT_NE(Room_GetCurrent(), nullptr);
      CInstance* self = Room_GetCurrent()->active.first;
      ASSERT_NE(self, nullptr);
      const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
      const double values[] = {0, -0.0, 0.1, -2.5, 1e30, -1e30, nan, inf, -inf, 2147483647.0, -2147483648.0, 100001};
      const char* names[] = {"x", "y", "xprevious", "yprevious", "object_index", "id", "sprite_index", "image_index",
                             "image_angle", "image_xscale", "image_yscale", "image_alpha", "depth", "direction", "speed",
                             "image_blend", "hspeed", "bbox_left", "alarm"};
      // Kept as they were: the instance is the room's.
      const float x = self->x, y = self->y, xp = self->xprevious, yp = self->yprevious, ii = self->image_index,
                  ia = self->image_angle, xs = self->image_xscale, ys = self->image_yscale, alpha = self->image_alpha,
                  depth = self->depth, direction = self->direction, speed = self->speed;
      const int32_t object = self->object_index, id = self->id, sprite = self->sprite_index;
      for (const double v : values) {
        // Each field its own value (apart where v is not finite), so that a field read for another shows.
        const auto f = [&](int k) { return float(v) + float(k); };
        const int32_t i = v >= -2147483648.0 && v <= 2147483647.0 ? int32_t(v) : 0;
        self->x = f(0), self->y = f(1), self->xprevious = f(2), self->yprevious = f(3), self->image_index = f(4);
        self->image_angle = f(5), self->image_xscale = f(6), self->image_yscale = f(7), self->image_alpha = f(8);
        self->depth = f(9), self->direction = f(10), self->speed = f(11);
        self->object_index = i, self->sprite_index = i ^ 2;
        // The instance read as itself, by its id, by its id while it is marked, by noone and
        // through its object (neither of which is read in line).
        for (const int32_t target : {-1, id, id + 1000000, -4, object})
          for (const bool marked : {false, true}) {
            self->SetMarked(marked);
            for (const char* name : names) {
              const VariableReference variable{name, Variable_FindBuiltin(name)};
              ASSERT_GE(variable.id, 0) << name;
              GameValue through, read;
              bool notFound = false, notFoundRead = false;
              if (target == -1) {
                Variable_GetValue(self, variable.id, kArrayWholeValue, &*through);
                read = GetBuiltin(self, variable);
              } else {
                VariableNotFound = !VariableNotFound;
                Variable_GetValueOfTarget(target, variable.id, kArrayWholeValue, &*through);
                notFound = VariableNotFound;
                VariableNotFound = !VariableNotFound;
                read = BuiltinOf(target, variable);
                notFoundRead = VariableNotFound;
              }
              const std::string where = std::string(name) + " " + std::to_string(v) + " target " + std::to_string(target) +
                                        (marked ? " marked" : "");
              EXPECT_EQ(read->kind, through->kind) << where;
              EXPECT_EQ(read->flags, through->flags) << where;
              EXPECT_EQ(std::memcmp(&read->i64, &through->i64, sizeof(int64_t)), 0) << where;
              EXPECT_EQ(notFoundRead, notFound) << where;
            }
          }
        self->SetMarked(false);
      }
      // Its slots read by its id, while it is marked, by an id of none and by its object: a real,
      // a text, an array, undefined, and a slot past those it has.
      ASSERT_GE(self->slot_count, 4);
      std::vector<Value> kept(size_t(self->slot_count));
      for (int32_t n = 0; n < self->slot_count; ++n) kept[size_t(n)] = self->slots[n];
      self->slots[0] = Value::MakeReal(nan);
      self->slots[1] = Value::MakeUndefined();
      Value_SetString(&self->slots[1], "slot");
      self->slots[2] = Value::MakeUndefined();
      Value element = Value::MakeReal(5);
      Value_SetArrayElement(&self->slots[2], &element, 3);
      self->slots[3] = Value::MakeUndefined();
      const auto countOf = [](const Value& v) {
        return v.Is(ValueKind::String) ? v.str->refCount : v.Is(ValueKind::Array) ? v.arr->refCount : -1;
      };
      for (const int32_t target : {id, id + 1000000, -4, object})
        for (const bool marked : {false, true}) {
          self->SetMarked(marked);
          for (int slot : {0, 1, 2, 3, int(self->slot_count), var::kCount - 1, var::kCount, -1}) {
            const std::string where = "slot " + std::to_string(slot) + " target " + std::to_string(target) + (marked ? " marked" : "");
            GameValue through;
            const int before = slot >= 0 && slot < self->slot_count ? countOf(self->slots[slot]) : -1;
            if (slot >= 0 && slot < var::kCount) Variable_GetSlotOfTarget(target, slot, kArrayWholeValue, &*through);
            const int afterThrough = slot >= 0 && slot < self->slot_count ? countOf(self->slots[slot]) : -1;
            const GameValue read = SlotOf(target, slot);
            const int afterRead = slot >= 0 && slot < self->slot_count ? countOf(self->slots[slot]) : -1;
            EXPECT_EQ(read->kind, through->kind) << where;
            EXPECT_EQ(read->flags, through->flags) << where;
            EXPECT_EQ(std::memcmp(&read->i64, &through->i64, sizeof(int64_t)), 0) << where;
            EXPECT_EQ(afterRead - afterThrough, afterThrough - before) << where;  // each read takes the same count
          }
        }
      self->SetMarked(false);
      for (int32_t n = 0; n < 4; ++n)
        if (!Value_ReleaseInLine(&self->slots[n])) Value_Free(&self->slots[n]);
      for (int32_t n = 0; n < self->slot_count; ++n) self->slots[n] = kept[size_t(n)];
      self->x = x, self->y = y, self->xprevious = xp, self->yprevious = yp, self->image_index = ii, self->image_angle = ia;
      self->image_xscale = xs, self->image_yscale = ys, self->image_alpha = alpha, self->depth = depth;
      self->direction = direction, self->speed = speed;
      self->object_index = object, self->sprite_index = sprite;
    });
  });
  EXPECT_EQ(code, 0);
}

}  // namespace

}  // namespace value_operations_test
