// Finding, stopping and starting the server programs of the working directory.
#pragma once

#include <sys/types.h>

namespace client {

// Most processes of one program that a scan keeps.
constexpr int kMaxServerProcesses = 64;
// Size of a process list text (at most 99 characters).
constexpr int kProcessListSize = 100;
// Size of a program path buffer.
constexpr int kProgramPathSize = 256;

struct ServerProcesses {
    pid_t pids[kMaxServerProcesses];
    int count = 0;
};

// True when /proc/<pid>/exe is exactly program (also once that file was replaced on disk).
bool runsProgram(pid_t pid, const char* program);

// The processes whose executable is exactly program (a full path).
void findServerProcesses(const char* program, ServerProcesses& found);

// The process list text: header, then a blank, the id and a comma per process; cut to
// kProcessListSize - 1 characters.
void describeServerProcesses(const char* header, const ServerProcesses& found, char* out);

// Sends sig to each listed process that still runs program; returns how many got it.
int signalServerProcesses(const ServerProcesses& found, const char* program, int sig);

// Waits at most timeoutMs until none of the listed processes runs program; true when gone.
bool waitServerProcessesGone(const ServerProcesses& found, const char* program, int timeoutMs);

// Outcome of startDetached.
enum class StartResult { Started, ForkFailed, ExecFailed };

// Starts program (argument zero its path, no other argument) as a grandchild of the caller,
// with its standard output and error on /dev/null, in a session of its own, with no blocked
// or ignored signal and none of the caller's descriptors above 2. The intermediate child is reaped
// here, so the caller's SIGCHLD disposition is never touched. errorNumber gets errno of a failure.
StartResult startDetached(const char* program, int* errorNumber);

}  // namespace client
