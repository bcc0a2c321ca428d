// Priority queues: the earliest of equal priorities wins, removal moves the last entry into the
// gap, values are matched within the precision, and the text form.
#include <gtest/gtest.h>

#include <string>

#include "tests/data/ds_test_support.h"

namespace {

class DsPriorityTest : public DsTest {
 protected:
  static int32_t NewQueue() { return int32_t(Num("ds_priority_create", {})); }
};

TEST_F(DsPriorityTest, EqualPrioritiesKeepTheEarliestEntry) {
  const int32_t q = NewQueue();
  Do("ds_priority_add", {R(q), Str("a"), R(5)});
  Do("ds_priority_add", {R(q), Str("b"), R(3)});
  Do("ds_priority_add", {R(q), Str("c"), R(3)});
  EXPECT_EQ(Txt("ds_priority_find_min", {R(q)}), "b");
  EXPECT_EQ(Txt("ds_priority_find_max", {R(q)}), "a");
  const int32_t copy = NewQueue();
  Do("ds_priority_copy", {R(copy), R(q)});
  EXPECT_EQ(Txt("ds_priority_delete_min", {R(q)}), "b");
  // c moved into b's place: a, c.
  EXPECT_EQ(Txt("ds_priority_write", {R(q)}).substr(0, 16), "F501000002000000");
  EXPECT_EQ(Txt("ds_priority_delete_max", {R(q)}), "a");
  EXPECT_EQ(Txt("ds_priority_delete_min", {R(q)}), "c");
  EXPECT_EQ(Num("ds_priority_delete_min", {R(q)}), 0);
  Value none = Ds("ds_priority_find_min", {R(q)});
  EXPECT_TRUE(none.Is(ValueKind::Undefined));
  EXPECT_EQ(Num("ds_priority_empty", {R(q)}), 1);
  // The copy kept all three; removing its maximum moves the last entry to the front.
  EXPECT_EQ(Txt("ds_priority_delete_max", {R(copy)}), "a");
  EXPECT_EQ(Txt("ds_priority_delete_min", {R(copy)}), "c");
  EXPECT_EQ(Num("ds_priority_size", {R(copy)}), 1);
}

TEST_F(DsPriorityTest, ValuesAreMatchedWithinThePrecisionFirstEntryOnly) {
  const int32_t q = NewQueue();
  Do("ds_priority_add", {R(q), R(1), R(10)});
  Do("ds_priority_add", {R(q), R(2), R(20)});
  Do("ds_priority_add", {R(q), R(1), R(30)});
  Do("ds_priority_change_priority", {R(q), R(1.00000001), R(40)});
  EXPECT_EQ(Num("ds_priority_find_priority", {R(q), R(1)}), 40);
  Do("ds_priority_delete_value", {R(q), R(1.00000001)});
  EXPECT_EQ(Num("ds_priority_size", {R(q)}), 2);
  EXPECT_EQ(Num("ds_priority_find_priority", {R(q), R(1)}), 30);
  Value none = Ds("ds_priority_find_priority", {R(q), R(7)});
  EXPECT_TRUE(none.Is(ValueKind::Undefined));
  Do("ds_priority_change_priority", {R(q), R(7), R(1)});
  EXPECT_EQ(Num("ds_priority_find_min", {R(q)}), 2);
  Do("ds_priority_clear", {R(q)});
  EXPECT_EQ(Num("ds_priority_size", {R(q)}), 0);
}

TEST_F(DsPriorityTest, TextFormPrioritiesFirst) {
  const int32_t q = NewQueue();
  Do("ds_priority_add", {R(q), R(7), R(2)});
  // 501, 1, the record of 2, then the record of 7.
  EXPECT_EQ(Txt("ds_priority_write", {R(q)}), "F501000001000000000000000000000000000040000000000000000000001C40");
  Do("ds_priority_add", {R(q), Str("s"), Str("p")});
  const std::string text = Txt("ds_priority_write", {R(q + 0.4)});  // the id is rounded
  const int32_t back = NewQueue();
  Do("ds_priority_read", {R(back), Str(text.c_str())});
  EXPECT_EQ(Txt("ds_priority_write", {R(back)}), text);
  EXPECT_EQ(Txt("ds_priority_find_max", {R(back)}), "s");  // strings sort after reals
  Do("ds_priority_read", {R(back), Str("2D0100000000000000")});
  EXPECT_EQ(Txt("ds_priority_write", {R(back)}), text);
}

}  // namespace
