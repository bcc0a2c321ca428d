// The worker-thread owner.
#include "engine/world/thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Checks a worker-thread owner with two routines that get an atomic counter through Data(): one
// counts until TerminateRequested() and returns 7, the other counts once and returns 3. The tests
// read Running, Result and Error after Join, and start one owner twice.
uint32_t CountUntilTerminated(Thread* self) {
  auto* counter = static_cast<std::atomic<int>*>(self->Data());
  while (!self->TerminateRequested()) {
    ++*counter;
    Thread_Sleep(1);
  }
  return 7;
}

uint32_t ReturnAtOnce(Thread* self) {
  ++*static_cast<std::atomic<int>*>(self->Data());
  return 3;
}

TEST(Thread, RunsUntilAskedToTerminate) {
  std::atomic<int> counter{0};
  Thread thread;
  ASSERT_TRUE(thread.Start(CountUntilTerminated, &counter));
  while (counter.load() < 3) Thread_Sleep(1);
  EXPECT_TRUE(thread.Running());
  thread.RequestTerminate();
  // Join waits for the routine to return, so Running is false and Result holds 7 afterwards.
  thread.Join();
  EXPECT_FALSE(thread.Running());
  EXPECT_EQ(thread.Result(), 7u);
}

TEST(Thread, CanBeStartedAgainAfterItsRoutineReturned) {
  std::atomic<int> runs{0};
  Thread thread;
  ASSERT_TRUE(thread.Start(ReturnAtOnce, &runs));
  thread.Join();
  // A joined owner takes a second Start, and the counter reaches 2 from the two runs.
  ASSERT_TRUE(thread.Start(ReturnAtOnce, &runs));
  thread.Join();
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(thread.Result(), 3u);
  EXPECT_EQ(thread.Error(), 0);
}

}  // namespace
