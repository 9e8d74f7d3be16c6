// Console trace of the servers: the -D switch, the trace text and its printer.
#pragma once

// Set by the -D switch: logga() prints cLog.
extern bool _debug;  // NOLINT(bugprone-reserved-identifier): the programs' name
// Set when the utility INI's DEBUG value starts with Y or y.
extern bool _debug_file;  // NOLINT(bugprone-reserved-identifier): the programs' name

constexpr int CLOG_SIZE = 9000;
constexpr int PATH_SIZE = 100;

// Text that logga() prints; callers fill it with snprintf(cLog, sizeof cLog, ...). One per
// thread, so that threads tracing at the same time never overwrite each other's text.
extern thread_local char cLog[CLOG_SIZE];
// Working directory of the program.
extern char path[PATH_SIZE];

// Prints the calling thread's cLog (no newline added), its card numbers masked (base/CardMask.h),
// when _debug is set.
void logga();
