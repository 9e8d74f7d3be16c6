// A program of the build run as a child process in the test working directory.
#include "support/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/test_home.h"

namespace testsupport {

namespace {

// True when process pid holds the socket listening on port.
bool listensOn(pid_t pid, unsigned port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // The first line of the table is its column header.
    std::getline(table, line);
    char portHex[8];
    // The kernel writes a local address as hexadecimal IP, a colon and four uppercase hexadecimal
    // digits of port: 30000 becomes ":7530".
    std::snprintf(portHex, sizeof portHex, ":%04X", port);
    std::vector<std::string> inodes;
    while (std::getline(table, line)) {
        std::istringstream in(line);
        std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
        in >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >>
            inode;
        // State 0A is LISTEN in the kernel's TCP state numbering; only listening sockets on port
        // count.
        if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, portHex) == 0)
            inodes.push_back("socket:[" + inode + "]");
    }
    std::error_code ec;
    // Each descriptor of the process is a symlink, and a socket's target reads "socket:[inode]".
    // Through ec, a process that has ended makes the loop find nothing instead of throwing, so the
    // answer is false.
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        for (const auto& inode : inodes) {
            if (target == inode) return true;
        }
    }
    return false;
}
constexpr auto kPollPause = std::chrono::milliseconds(20);
constexpr char kThreadSanitizerReport[] = "SUMMARY: ThreadSanitizer:";  // ends each report

bool elapsed(std::chrono::steady_clock::time_point start, double seconds) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >=
           seconds;
}

sockaddr_in loopback(unsigned port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A successful connect shows that something accepts on port; the socket is closed at once.
bool canConnect(unsigned port) {
    const int fd = connectLoopback(port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// A socket bound to port on all interfaces (with SO_REUSEADDR), or -1.
int bindPort(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
    ::close(fd);
    return -1;
}

bool canBind(unsigned port) {
    const int fd = bindPort(port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
}  // namespace

int connectLoopback(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    const sockaddr_in a = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
    ::close(fd);
    return -1;
}

int holdPort(unsigned port) {
    const int fd = bindPort(port);
    // A backlog of one is enough: the holder only keeps the port taken and never accepts.
    if (fd >= 0 && ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string selfPath() {
    char exe[PATH_MAX] = {};
    // readlink writes no terminating zero, so the string is built from n bytes.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
}

bool waitPortFree(unsigned port, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    // Freedom is judged by bind, polled every 200 ms, so a port merely bound by another process
    // still counts as taken.
    while (!canBind(port)) {
        if (elapsed(start, seconds)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnv) {
    // On failure mkdtemp returns null and /tmp is used instead, which the destructor leaves in
    // place.
    char pattern[] = "/tmp/pvchildXXXXXX";
    const char* made = ::mkdtemp(pattern);
    mDir = made != nullptr ? made : "/tmp";
    const std::string outFile = mDir + "/stdout.txt";
    const std::string errFile = mDir + "/stderr.txt";
    const std::string workDir = home();

    std::vector<std::string> argvText;
    argvText.push_back(program);
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers come from argvText, which does not change afterwards, so they stay valid up to
    // execv.
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText(extraEnv);

    // If fork fails, mPid is -1, and reap() and stop() then treat the child as already ended.
    mPid = ::fork();
    if (mPid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Exit 126 marks a failed setup and 127 a failed execv, so exitStatus() tells them apart
        // from the program's own statuses.
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // The program starts with standard input, output and error only: descriptors of the
        // test (a simulator's listening sockets, say) must not live on in it.
        ::close_range(3, ~0U, 0);
        if (::chdir(workDir.c_str()) != 0) ::_exit(126);
        // putenv keeps the pointer it is given, not a copy; envText lives in the child until execv
        // replaces the image.
        for (std::string& e : envText) ::putenv(e.data());
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
}

// A program of the ThreadSanitizer build writes its reports to its error stream, which goes with
// the scratch directory: a report of the child, one made while it stopped too, fails the test.
ChildProcess::~ChildProcess() {
    // The child is stopped first, so err() also holds reports written while it ended.
    stop();
    const std::string errors = err();
    if (errors.find(kThreadSanitizerReport) != std::string::npos) {
        ADD_FAILURE() << "process " << mPid << " made a ThreadSanitizer report:\n" << errors;
    }
    std::error_code ec;
    if (mDir != "/tmp") std::filesystem::remove_all(mDir, ec);
}

bool ChildProcess::reap(bool block) {
    // A reaped pid must not be waited for again: mEnded records the end, and mPid <= 0 counts as
    // ended.
    if (mEnded || mPid <= 0) return true;
    int status = 0;
    const pid_t r = ::waitpid(mPid, &status, block ? 0 : WNOHANG);
    // With WNOHANG, a result of 0 means the child still runs.
    if (r != mPid) return false;
    mEnded = true;
    // A child ended by a signal keeps mExitStatus at -1 and records the signal instead.
    if (WIFEXITED(status)) mExitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) mSignal = WTERMSIG(status);
    return true;
}

bool ChildProcess::running() {
    return !reap(false);
}

bool ChildProcess::waitForPort(unsigned port, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Checking for an ended child first cuts the wait short when the program has died, for
        // example a failed execv exiting with 127.
        if (!running()) return false;
        if (canConnect(port)) return true;
        if (elapsed(start, seconds)) return false;
        std::this_thread::sleep_for(kPollPause);
    }
}

bool ChildProcess::waitExit(double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (running()) {
        if (elapsed(start, seconds)) return false;
        std::this_thread::sleep_for(kPollPause);
    }
    return true;
}

void ChildProcess::stop() {
    if (mPid <= 0 || !running()) return;
    ::kill(mPid, SIGTERM);
    // SIGTERM gives the child up to two seconds to end by itself before SIGKILL.
    if (waitExit(2.0)) return;
    ::kill(mPid, SIGKILL);
    // After SIGKILL the wait blocks, so the child is always reaped before stop() returns.
    reap(true);
}

std::string ChildProcess::out() const {
    return readFile(mDir + "/stdout.txt");
}

std::string ChildProcess::err() const {
    return readFile(mDir + "/stderr.txt");
}

Finished runToEnd(const std::string& program, const std::vector<std::string>& args,
                  double seconds) {
    ChildProcess child(program, args);
    const bool ended = child.waitExit(seconds);
    if (!ended) child.stop();
    // The output is read here, before the child's destructor removes the scratch directory; a
    // killed run gives exitStatus -1.
    return {ended, child.exitStatus(), child.out(), child.err()};
}

std::unique_ptr<ChildProcess> startOnOwnPort(const std::string& program, unsigned port) {
    constexpr int kAttempts = 5;
    constexpr double kPortFreeSeconds = 90.0;
    constexpr double kStartSeconds = 15.0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!waitPortFree(port, kPortFreeSeconds)) return nullptr;
        std::unique_ptr<ChildProcess> child(new ChildProcess(program, {}));
        // A connection alone could reach another program on the same fixed port, so listensOn
        // checks that the listening socket belongs to this child's pid. Otherwise the child is
        // stopped and the start is tried again, up to five times, each attempt first waiting up to
        // 90 s for the port to be free.
        if (child->waitForPort(port, kStartSeconds) && listensOn(child->pid(), port)) return child;
        child->stop();
    }
    return nullptr;
}

}  // namespace testsupport
