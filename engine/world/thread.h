// The owner of one worker thread: starts a routine with a data pointer, tells whether it still
// runs, carries the termination request the routine polls, and waits for its end.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class Thread {
 public:
  using Routine = uint32_t (*)(Thread* self);

  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts routine(this) on a new thread; false (with Error() set) when no thread can be made.
  // A thread whose routine has returned may be started again.
  bool Start(Routine routine, void* data, void* unused = nullptr);
  // Waits without a time-out until the thread has ended.
  void Join();

  void RequestTerminate() {
    std::lock_guard<std::mutex> lock(termMutex_);
    terminate_ = true;
  }
  bool TerminateRequested() {
    std::lock_guard<std::mutex> lock(termMutex_);
    return terminate_;
  }

  bool Running() const { return running_.load(); }
  int Error() const { return error_; }
  void* Data() const { return data_; }
  uint32_t Result() const { return result_.load(); }

 private:
  static void Entry(Thread* self);

  std::thread handle_;
  int error_ = 0;
  bool terminate_ = false;
  std::atomic<bool> running_{false};
  std::atomic<uint32_t> result_{0};
  void* data_ = nullptr;
  Routine routine_ = nullptr;
  std::mutex termMutex_;  // "TermMutex": guards the terminate flag
};

void Thread_Sleep(uint32_t milliseconds);
