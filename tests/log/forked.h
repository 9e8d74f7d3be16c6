// Runs a piece of a test in a forked child process (its exit status and its stderr), and
// limits how far the child's files may grow.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace logtest {

struct ChildRun {
    int exitStatus = -1;  // -1 when the child did not exit normally
    std::string err;      // everything the child wrote on stderr
};

// Forks, runs body in the child with its stderr on a pipe, and ends the child with status 0
// (body must not return otherwise). The parent reads the pipe to its end and reaps the child.
inline ChildRun runInChild(const std::function<void()>& body) {
    ChildRun run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        body();
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char chunk[256];
    ssize_t n = 0;
    while (pid > 0 && (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) {
        run.err.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.exitStatus = WEXITSTATUS(status);
    }
    return run;
}

// In a child: writes past bytes fail with EFBIG instead of ending the process.
inline void limitFileSize(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

inline void liftFileSizeLimit() {
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace logtest
