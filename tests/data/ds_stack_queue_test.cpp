// Stacks and queues: order, empty structures, queue compaction, copies, the text forms (the
// queue's carries its unreachable slots) and the entry points other subsystems fill queues by.
#include <gtest/gtest.h>

#include <string>

#include "engine/data/ds_queue.h"
#include "engine/data/ds_stack.h"
#include "tests/data/ds_test_support.h"

namespace {

// Helpers build every structure through the ds_* built-ins, as a script would. Queue() reaches the
// object behind an id in the queue table, so tests can read head and tail indexes that no built-in
// returns.
class DsStackQueueTest : public DsTest {
 protected:
  static int32_t NewStack() { return int32_t(Num("ds_stack_create", {})); }
  static int32_t NewQueue() { return int32_t(Num("ds_queue_create", {})); }
  static CDS_Queue* Queue(int32_t id) { return DsQueueTable().Get(id); }
};

// Push takes any number of values after the id and pushes them in argument order, so the last
// argument, 3, is the top.
TEST_F(DsStackQueueTest, StackPushesInArgumentOrderAndPopsBack) {
  const int32_t s = NewStack();
  Do("ds_stack_push", {R(s), R(1), R(2), R(3)});
  EXPECT_EQ(Num("ds_stack_top", {R(s)}), 3);
  EXPECT_EQ(Num("ds_stack_pop", {R(s)}), 3);
  EXPECT_EQ(Num("ds_stack_pop", {R(s)}), 2);
  EXPECT_EQ(Num("ds_stack_pop", {R(s)}), 1);
  Value none = Ds("ds_stack_pop", {R(s)});
  EXPECT_TRUE(none.Is(ValueKind::Undefined));
  none = Ds("ds_stack_top", {R(s)});
  EXPECT_TRUE(none.Is(ValueKind::Undefined));
  EXPECT_EQ(Num("ds_stack_empty", {R(s)}), 1);
  // A push that gives only the id and no value makes exactly one report.
  EXPECT_EQ(Reports("ds_stack_push", {R(s)}), 1);
  // A freed slot is reported by the stack's destroy.
  Do("ds_stack_destroy", {R(s)});
  // The slot was freed by the destroy above, so destroying the same id again is reported once.
  EXPECT_EQ(Reports("ds_stack_destroy", {R(s)}), 1);
}

TEST_F(DsStackQueueTest, StackTextAndCopies) {
  const int32_t s = NewStack();
  // An empty stack writes only 16 characters and no value records.
  EXPECT_EQ(Txt("ds_stack_write", {R(s)}), "6500000000000000");
  Do("ds_stack_push", {R(s), Str("a"), R(2)});
  const std::string text = Txt("ds_stack_write", {R(s)});
  const int32_t back = NewStack();
  // The read rebuilds the same order: popping `back` gives the last value pushed, 2, then "a".
  Do("ds_stack_read", {R(back), Str(text.c_str())});
  EXPECT_EQ(Num("ds_stack_pop", {R(back)}), 2);
  EXPECT_EQ(Txt("ds_stack_pop", {R(back)}), "a");
  // A queue text changes nothing.
  Do("ds_stack_read", {R(s), Str("C9000000000000000000000000000000")});
  EXPECT_EQ(Txt("ds_stack_write", {R(s)}), text);
  const int32_t copy = NewStack();
  Do("ds_stack_copy", {R(copy), R(s)});
  // Copying a stack onto itself leaves it as it was, which the write below checks against the same
  // text.
  Do("ds_stack_copy", {R(s), R(s)});
  EXPECT_EQ(Txt("ds_stack_write", {R(copy)}), text);
  EXPECT_EQ(Txt("ds_stack_write", {R(s)}), text);
  // Popped strings sit in their slots until a clear releases them (the leak check sees it).
  Do("ds_stack_pop", {R(s)});
  Do("ds_stack_pop", {R(s)});
  Do("ds_stack_clear", {R(s)});
  EXPECT_EQ(Num("ds_stack_size", {R(s)}), 0);
}

// A queue is first in, first out, and values of different kinds keep their place in the line.
TEST_F(DsStackQueueTest, QueueOrderAndEmptyReads) {
  const int32_t q = NewQueue();
  EXPECT_EQ(Reports("ds_queue_enqueue", {R(q)}), 0);  // the id alone does nothing
  // An id with no queue behind it, given with no values, makes no report either.
  EXPECT_EQ(Reports("ds_queue_enqueue", {R(q + 5)}), 0);
  Do("ds_queue_enqueue", {R(q), R(1), Str("two"), R(3)});
  EXPECT_EQ(Num("ds_queue_head", {R(q)}), 1);
  EXPECT_EQ(Num("ds_queue_tail", {R(q)}), 3);
  EXPECT_EQ(Num("ds_queue_dequeue", {R(q)}), 1);
  EXPECT_EQ(Txt("ds_queue_dequeue", {R(q)}), "two");
  EXPECT_EQ(Num("ds_queue_size", {R(q)}), 1);
  EXPECT_EQ(Num("ds_queue_dequeue", {R(q)}), 3);
  // Each of the three reads on an emptied queue yields undefined; the name is streamed so a
  // failure says which read it was.
  for (const char* name : {"ds_queue_dequeue", "ds_queue_head", "ds_queue_tail"}) {
    Value none = Ds(name, {R(q)});
    EXPECT_TRUE(none.Is(ValueKind::Undefined)) << name;
  }
  Do("ds_queue_destroy", {R(q)});
  EXPECT_EQ(Reports("ds_queue_destroy", {R(q)}), 1);
}

TEST_F(DsStackQueueTest, DequeueCompactsPastSixteenAndHalfTheTail) {
  const int32_t q = NewQueue();
  // The 17th dequeue empties the queue and both indexes return to 0.
  for (int i = 0; i < 17; ++i) Do("ds_queue_enqueue", {R(q), R(i)});
  for (int i = 0; i < 17; ++i) EXPECT_EQ(Num("ds_queue_dequeue", {R(q)}), i);
  EXPECT_EQ(Queue(q)->HeadIndex(), 0);
  EXPECT_EQ(Queue(q)->TailIndex(), 0);

  const int32_t big = NewQueue();
  for (int i = 0; i < 40; ++i) Do("ds_queue_enqueue", {R(big), Str(std::to_string(i).c_str())});
  // After 20 dequeues the head, 20, is not yet past half of the tail, 40, so nothing moves. The
  // 21st dequeue puts the head at 21, past both 16 and 20, and the 19 entries left move to the
  // front: head 0, tail 19.
  for (int i = 0; i < 20; ++i) Do("ds_queue_dequeue", {R(big)});
  EXPECT_EQ(Queue(big)->HeadIndex(), 20);
  EXPECT_EQ(Queue(big)->TailIndex(), 40);
  EXPECT_EQ(Txt("ds_queue_dequeue", {R(big)}), "20");
  EXPECT_EQ(Queue(big)->HeadIndex(), 0);
  EXPECT_EQ(Queue(big)->TailIndex(), 19);
  // Strings are used so that compaction moves owned values; "21" at the head and "39" at the tail
  // show that their order survives.
  EXPECT_EQ(Txt("ds_queue_head", {R(big)}), "21");
  EXPECT_EQ(Txt("ds_queue_tail", {R(big)}), "39");
}

TEST_F(DsStackQueueTest, QueueCopiesAndTextKeepTheSlotsOutOfReach) {
  const int32_t q = NewQueue();
  for (int i = 0; i < 16; ++i) Do("ds_queue_enqueue", {R(q), R(i)});
  const int32_t copy = NewQueue();
  Do("ds_queue_copy", {R(copy), R(q)});
  // A queue copied onto itself keeps all 16 entries; later checks on `q` depend on that.
  Do("ds_queue_copy", {R(q), R(q)});
  EXPECT_EQ(Num("ds_queue_size", {R(copy)}), 16);
  EXPECT_EQ(Num("ds_queue_tail", {R(copy)}), 15);
  // The copy's source id is rounded: 0.6 names queue 1.
  const int32_t other = NewQueue();
  Do("ds_queue_copy", {R(other), R(copy + 0.6 - 1)});
  EXPECT_EQ(Num("ds_queue_size", {R(other)}), 16);

  // The two dequeued values stay in slots 0 and 1, so the text written next still carries them.
  Do("ds_queue_dequeue", {R(q)});
  Do("ds_queue_dequeue", {R(q)});
  const std::string text = Txt("ds_queue_write", {R(q)});
  // tail 16, head 2, capacity 16, then all 16 slots with the dequeued 0 and 1 among them.
  EXPECT_EQ(text.substr(0, 32), "C9000000100000000200000010000000");
  // The text is a 32-character header followed by 16 slots of 24 characters each, 416 characters
  // in all.
  EXPECT_EQ(text.size(), 32u + 16u * 24u);
  const int32_t back = NewQueue();
  Do("ds_queue_read", {R(back), Str(text.c_str())});
  // The read restores head 2, so the size is tail 16 minus head 2, which is 14, and the head value
  // is 2.
  EXPECT_EQ(Num("ds_queue_size", {R(back)}), 14);
  EXPECT_EQ(Num("ds_queue_head", {R(back)}), 2);
  EXPECT_EQ(Txt("ds_queue_write", {R(back)}), text);
  Do("ds_queue_clear", {R(back)});
  // After a clear, the text is the 32-character header alone, with no slots.
  EXPECT_EQ(Txt("ds_queue_write", {R(back)}), "C9000000000000000000000000000000");
}

TEST_F(DsStackQueueTest, QueueEntryPoints) {
  const int32_t q = DsQueueCreate();
  int marker = 0;
  // Two items follow the count, each given as a real and a pointer. The first item, with a null
  // pointer, comes back as the real 4.5. The second comes back as a pointer to marker.
  DsQueueEnqueue(q, 2, 4.5, static_cast<void*>(nullptr), 0.0, static_cast<void*>(&marker));
  EXPECT_EQ(DsQueueSize(q), 2);
  // `out` starts out holding a string, so the dequeue has to replace a value that is already
  // there.
  Value out = Str("old");
  DsQueueDequeue(q, &out);
  EXPECT_EQ(out.real, 4.5);
  DsQueueDequeue(q, &out);
  ASSERT_TRUE(out.Is(ValueKind::Pointer));
  EXPECT_EQ(out.ptr, &marker);
  // A third dequeue finds the queue empty and sets `out` to undefined.
  DsQueueDequeue(q, &out);
  EXPECT_TRUE(out.Is(ValueKind::Undefined));
  // Negative ids do nothing and report nothing; other missing ids get the common failure.
  ErrorSeen = false;
  DsQueueEnqueue(-1, 1, 1.0, static_cast<void*>(nullptr));
  DsQueueClear(-1);
  EXPECT_EQ(DsQueueSize(-1), 0);
  EXPECT_FALSE(ErrorSeen);
  // q + 3 names no queue, so the size is 0 and the common failure sets ErrorSeen.
  EXPECT_EQ(DsQueueSize(q + 3), 0);
  EXPECT_TRUE(ErrorSeen);
  DsQueueEnqueue(q, 1, 1.0, static_cast<void*>(nullptr));
  DsQueueClear(q);
  EXPECT_EQ(DsQueueSize(q), 0);
  int32_t count = 0;
  // The raw table, indexed by id, holds the same object that Queue(q) returns. Its count is 1
  // because this test made one queue.
  EXPECT_EQ(GetDsQueueTable(&count)[q], Queue(q));
  EXPECT_EQ(count, 1);
}

}  // namespace
