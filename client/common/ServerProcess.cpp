// Finding, stopping and starting the server programs of the working directory.
#include "client/common/ServerProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace client {

namespace {

// The kernel shows this suffix after the target of /proc/<pid>/exe once the running executable was
// deleted or replaced on disk, so runsProgram accepts it to keep counting a server whose binary
// was updated.
constexpr const char* kReplacedSuffix = " (deleted)";
// Pause between two checks in waitServerProcessesGone: a 1000 ms timeout gives about 50 checks.
constexpr int kPollMs = 20;

// What the double fork reports back through its pipe when a step fails.
struct StartFailure {
    // startDetached maps step 1 to ForkFailed and every other step to ExecFailed.
    int step;  // 1 fork of the grandchild, 2 exec
    int error;
};

// Only names made wholly of digits are process directories in /proc; an empty name is refused.
bool isProcessId(const char* name) {
    if (*name == '\0') return false;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

void sleepMs(int ms) {
    // The milliseconds are split for timespec, for example 1500 ms gives {1, 500000000}; nanosleep
    // writes the time still left into wait, so a signal only resumes the rest of the pause.
    struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

long long nowMs() {
    struct timespec now {};
    // A monotonic clock keeps the deadline from moving when the wall clock is set.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Each pid is checked again, so a process that ended, or whose pid now runs another program,
// counts as gone.
bool anyRunning(const ServerProcesses& found, const char* program) {
    for (int i = 0; i < found.count; ++i)
        if (runsProgram(found.pids[i], program)) return true;
    return false;
}

// Grandchild and intermediate child: only descriptor work, exec and _exit from here on.
[[noreturn]] void failChild(int reportFd, int step) {
    // errno is taken before write, which could change it.
    const StartFailure failure{step, errno};
    ssize_t unused = ::write(reportFd, &failure, sizeof failure);
    (void)unused;
    // _exit rather than exit, so the forked copy runs no atexit handler and flushes none of the
    // caller's stdio buffers; the intermediate's status is never read.
    _exit(127);
}

// Closes the descriptors from first to last (inclusive); close_range where the kernel has
// it, else one by one up to last.
void closeDescriptors(unsigned first, unsigned last) {
    if (first > last) return;
    // When close_range fails, for example on a kernel without it, every number is closed in turn;
    // numbers not open just fail, which can mean up to 65532 calls.
    if (::syscall(SYS_close_range, first, last, 0) == 0) return;
    for (unsigned fd = first; fd <= last; ++fd) ::close(static_cast<int>(fd));
}

// The program starts clean whatever the calling application set up: no blocked and no
// ignored signal, none of the caller's descriptors but 0 to 2 (reportFd closes on exec) and a
// session of its own. Async-signal-safe calls only.
void startClean(int reportFd, unsigned highestFd) {
    ::setsid();
    // The signal mask and ignored dispositions survive exec, so both are reset here; SIGKILL and
    // SIGSTOP are skipped because their action cannot be changed.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &byDefault, nullptr);
    }
    const unsigned firstToClose = STDERR_FILENO + 1;
    const unsigned report = static_cast<unsigned>(reportFd);
    // The report descriptor stays open so a failing exec can still report. With report 5 and
    // highestFd 1023, 3 to 4 and 6 to 1023 are closed.
    if (report >= firstToClose) {
        closeDescriptors(firstToClose, report - 1);
        closeDescriptors(report + 1, highestFd);
    } else {
        closeDescriptors(firstToClose, highestFd);
    }
}

[[noreturn]] void runIntermediate(const char* program, int devNull, int reportFd,
                                  unsigned highestFd) {
    // Double fork: the intermediate exits at once, so the grandchild never becomes the caller's
    // child and leaves no zombie there.
    const pid_t grandchild = ::fork();
    if (grandchild < 0) failChild(reportFd, 1);
    if (grandchild > 0) _exit(0);
    // dup2 clears close-on-exec on descriptors 1 and 2; when /dev/null could not be opened, the
    // caller's output and error stay.
    if (devNull >= 0) {
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
    }
    // Runs after dup2, so closing from 3 up cannot undo the redirection.
    startClean(reportFd, highestFd);
    ::execl(program, program, static_cast<char*>(nullptr));
    failChild(reportFd, 2);
}

// Highest descriptor number the process may hold, read before the fork (getrlimit is not
// async-signal-safe).
unsigned highestDescriptor() {
    // An unlimited limit, or one above 65536, falls back to 65535; a limit of 1024 gives 1023, and
    // 0 gives 0, for which closeDescriptors closes nothing.
    constexpr unsigned kFallback = 65535;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > kFallback + 1)
        return kFallback;
    return limit.rlim_cur == 0 ? 0 : static_cast<unsigned>(limit.rlim_cur - 1);
}

// The intermediate exits right after its fork, so this wait is short; only the reaping matters,
// not the status.
void reap(pid_t child) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Reads the failure report until every writer has gone; false when nothing was reported.
bool readFailure(int fd, StartFailure* failure) {
    // The parent, the intermediate and the grandchild each hold the write end. EOF comes only
    // after all three close it, the grandchild through close-on-exec on a successful exec, so zero
    // bytes means started; a partial report also counts as none.
    size_t got = 0;
    char* bytes = reinterpret_cast<char*>(failure);
    while (got < sizeof *failure) {
        const ssize_t n = ::read(fd, bytes + got, sizeof *failure - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got == sizeof *failure;
}

}  // namespace

bool runsProgram(pid_t pid, const char* program) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(pid));
    char target[kProgramPathSize + 16];
    // readlink writes no terminator; a result that fills the buffer may be cut, so it is refused.
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target) - 1) return false;
    target[n] = '\0';
    const size_t length = std::strlen(program);
    // The prefix must be followed by the end or the suffix: program "/a/srv" matches "/a/srv" and
    // "/a/srv (deleted)" but not "/a/srv2".
    if (std::strncmp(target, program, length) != 0) return false;
    return target[length] == '\0' || std::strcmp(target + length, kReplacedSuffix) == 0;
}

void findServerProcesses(const char* program, ServerProcesses& found) {
    found.count = 0;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return;
    // The scan stops at kMaxServerProcesses matches; the caller's own pid is skipped.
    while (found.count < kMaxServerProcesses) {
        const struct dirent* entry = ::readdir(proc);
        if (entry == nullptr) break;
        if (!isProcessId(entry->d_name)) continue;
        const long pid = std::strtol(entry->d_name, nullptr, 10);
        if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
        if (runsProgram(static_cast<pid_t>(pid), program))
            found.pids[found.count++] = static_cast<pid_t>(pid);
    }
    ::closedir(proc);
}

void describeServerProcesses(const char* header, const ServerProcesses& found, char* out) {
    // snprintf returns the length it would have written, so used can pass the buffer end; the loop
    // test stops appending then. Header "P:" with pids 12 and 34 gives "P: 12, 34,".
    int used = std::snprintf(out, kProcessListSize, "%s", header);
    for (int i = 0; i < found.count && used >= 0 && used < kProcessListSize - 1; ++i) {
        used += std::snprintf(out + used, static_cast<size_t>(kProcessListSize - used), " %d,",
                              static_cast<int>(found.pids[i]));
    }
}

int signalServerProcesses(const ServerProcesses& found, const char* program, int sig) {
    int signalled = 0;
    for (int i = 0; i < found.count; ++i) {
        // The check just before kill keeps a pid that another program reused since the scan from
        // being signalled; only successful kills count.
        if (runsProgram(found.pids[i], program) && ::kill(found.pids[i], sig) == 0) ++signalled;
    }
    return signalled;
}

bool waitServerProcessesGone(const ServerProcesses& found, const char* program, int timeoutMs) {
    const long long deadline = nowMs() + timeoutMs;
    while (anyRunning(found, program)) {
        if (nowMs() >= deadline) return false;
        sleepMs(kPollMs);
    }
    return true;
}

StartResult startDetached(const char* program, int* errorNumber) {
    *errorNumber = 0;
    int report[2];
    // Close-on-exec on both ends lets a successful exec close the grandchild's copy, which ends
    // the wait in readFailure. A failed pipe is reported as ForkFailed.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        *errorNumber = errno;
        return StartResult::ForkFailed;
    }
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const unsigned highestFd = highestDescriptor();
    const pid_t child = ::fork();
    if (child == 0) runIntermediate(program, devNull, report[1], highestFd);
    // Saved at once, because the close calls below may overwrite errno.
    const int forkError = errno;
    ::close(report[1]);
    if (devNull >= 0) ::close(devNull);
    if (child < 0) {
        ::close(report[0]);
        *errorNumber = forkError;
        return StartResult::ForkFailed;
    }
    StartFailure failure{};
    // Blocks until the grandchild has exec'd or reported a failed step.
    const bool failed = readFailure(report[0], &failure);
    ::close(report[0]);
    reap(child);
    if (!failed) return StartResult::Started;
    *errorNumber = failure.error;
    return failure.step == 1 ? StartResult::ForkFailed : StartResult::ExecFailed;
}

}  // namespace client
