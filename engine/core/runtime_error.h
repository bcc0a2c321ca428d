// Runtime errors raised by game code and built-ins: the message is printed and the run ends
// (a chained run ends the game instead). While errors are being caught only a flag is raised.
#pragma once

// Formats the message (at most 1023 bytes) and reports it. Returns only in a chained run or
// while errors are being caught.
void RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Set while errors are caught instead of reported (the debugger's expression evaluation, tests).
extern bool CatchErrors;
// Set by every error raised while CatchErrors is set.
extern bool ErrorPending;

// The message of the last error raised while catching ("" when none), and how many were raised.
const char* RuntimeError_LastCaught();
int RuntimeError_CaughtCount();

// The name of the built-in being called, for the argument and conversion messages; the built-in
// table keeps it current. Never null ("" outside any built-in).
const char* RuntimeError_BuiltinName();
void RuntimeError_SetBuiltinName(const char* name);

// Test hook: every flag and record back to its start state.
void RuntimeError_Reset();
