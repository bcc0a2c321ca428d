// The platform's rows of the miscellaneous built-ins (window and device handles, caption,
// process priority, clipboard), handed to the world's registration at start-up.
#pragma once

#include <cstdint>

// Nice values for set_program_priority: the process's class and the calling thread's level
// within it (added to the class, kept within -20 to 19).
struct WindowPriority {
  int processNice;
  int threadNice;
};
// 1 above normal, 2 high, 3 real time, -1 below normal, -2 lowest, -3 idle, else normal.
WindowPriority Window_PriorityFor(int32_t priority);

void Window_RegisterBuiltins();
