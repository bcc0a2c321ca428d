// The worker-thread owner over std::thread.
#include "engine/world/thread.h"

#include <cerrno>
#include <chrono>
#include <system_error>

// Joins, so destroying the owner waits for the routine to return.
Thread::~Thread() { Join(); }

bool Thread::Start(Routine routine, void* data, void*) {
  // A previous run must be collected before the handle is reused.
  if (handle_.joinable()) handle_.join();
  data_ = data;
  routine_ = routine;
  {
    std::lock_guard<std::mutex> lock(termMutex_);
    terminate_ = false;
  }
  // Set before the thread exists, so Running() is true from Start's return until Entry clears it.
  running_ = true;
  try {
    handle_ = std::thread(&Thread::Entry, this);
  } catch (const std::system_error& e) {
    error_ = e.code().value();
    running_ = false;
    return false;
  }
  return true;
}

void Thread::Join() {
  if (handle_.joinable()) handle_.join();
}

void Thread::Entry(Thread* self) {
  // The result is stored before running_ clears, so once Running() turns false Result() holds the
  // routine's return value.
  self->result_ = self->routine_(self);
  self->running_ = false;
}

void Thread_Sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
