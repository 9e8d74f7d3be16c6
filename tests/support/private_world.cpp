// A world of its own for a test process that starts the programs or binds their fixed ports: its
// own network (loopback only), its own process list, and fresh empty working and device
// directories of its own (bind mounted over the build-time ones), so such tests run side by side
// instead of one at a time. Linked into those binaries when the configuration found the
// namespaces available.
//
// The process that ctest starts enters the new namespaces and waits; its child is the first
// process of the new process list, makes the world's directory under run/ (owned while it lives,
// support/owned_dir.h), mounts the world and reaps every orphan; the grandchild runs the tests.
// When the tests end, whatever they left running is killed and the world's directory removed.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "pelvoria_config.h"
#include "support/owned_dir.h"

namespace {

// Set inside the world: the processes the tests start (and a binary run again by a test) are in
// it already.
constexpr char INSIDE_VARIABLE[] = "PELVORIA_TEST_WORLD";
constexpr char WORLD_PATTERN[] = PELVORIA_TEST_RUN_DIR "/world-XXXXXX";
constexpr int FAILED_TO_ENTER = 125;
constexpr pid_t FIRST_PROCESS = 1;

[[noreturn]] void giveUp(const char* step) {
    std::fprintf(stderr, "test world: %s: %s\n", step, std::strerror(errno));
    ::_exit(FAILED_TO_ENTER);
}

void writeOwnFile(const char* path, const std::string& text, bool optional) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        if (optional && errno == ENOENT) return;
        giveUp(path);
    }
    const ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
    if (n != static_cast<ssize_t>(text.size())) giveUp(path);
}

// Root enters the namespaces directly; anyone else through a user namespace of its own, in which
// it is root.
void enterNamespaces() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    int flags = CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWPID;
    if (::geteuid() != 0) flags |= CLONE_NEWUSER;
    if (::unshare(flags) != 0) giveUp("unshare");
    if ((flags & CLONE_NEWUSER) == 0) return;
    writeOwnFile("/proc/self/setgroups", "deny", true);
    writeOwnFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1", false);
    writeOwnFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1", false);
}

void bindOver(const std::string& copy, const char* target) {
    std::error_code ec;
    std::filesystem::create_directories(copy, ec);
    if (ec || ::mount(copy.c_str(), target, nullptr, MS_BIND, nullptr) != 0) giveUp(target);
}

void loopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) giveUp("loopback socket");
    struct ifreq request {};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "lo");
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) giveUp("loopback flags");
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) giveUp("loopback up");
    ::close(fd);
}

// Mounts of the first process: a process list of its own, the two fresh directories, the loopback.
std::string mountWorld() {
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) giveUp("private /");
    if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        giveUp("/proc");
    char world[sizeof WORLD_PATTERN];
    std::memcpy(world, WORLD_PATTERN, sizeof WORLD_PATTERN);
    if (!testsupport::makeOwnedDir(world)) giveUp(WORLD_PATTERN);
    bindOver(std::string(world) + "/home", PELVORIA_HOME_DIR);
    bindOver(std::string(world) + "/dev", PELVORIA_DEV_DIR_PATH);
    loopbackUp();
    return world;
}

pid_t gForwardTo = -1;

void forwardSignal(int sig) {
    if (gForwardTo > 0) ::kill(gForwardTo, sig);
}

void forwardStops(pid_t to) {
    gForwardTo = to;
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    ::sigemptyset(&action.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::sigaction(sig, &action, nullptr);
}

[[noreturn]] void exitAs(int status) {
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
        ::_exit(128 + WTERMSIG(status));
    }
    ::_exit(EXIT_FAILURE);
}

int waitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) giveUp("wait");
    }
    return status;
}

// The first process of the world: reaps every orphan until the tests end, then ends the rest.
[[noreturn]] void firstProcess(pid_t tests, const std::string& world) {
    forwardStops(tests);
    int testsStatus = 0;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended < 0 && errno == EINTR) continue;
        if (ended < 0) giveUp("reap");
        if (ended == tests) {
            testsStatus = status;
            break;
        }
    }
    ::kill(-1, SIGKILL);
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    std::error_code ec;
    std::filesystem::remove_all(world, ec);
    exitAs(testsStatus);
}

// The parent of the first process is outside its process list (seen as 0): that one only asks.
void dieWithParent(pid_t parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) giveUp("parent death signal");
    if (parent > 0 && ::getppid() != parent) ::_exit(FAILED_TO_ENTER);
}

// Before any other initialiser of the binary, so nothing is made twice on either side of a fork.
__attribute__((constructor(101))) void enterWorld() {
    if (std::getenv(INSIDE_VARIABLE) != nullptr) return;
    std::error_code ec;
    std::filesystem::create_directories(PELVORIA_TEST_RUN_DIR, ec);
    std::filesystem::create_directories(PELVORIA_HOME_DIR, ec);
    std::filesystem::create_directories(PELVORIA_DEV_DIR_PATH, ec);
    enterNamespaces();
    const pid_t first = ::fork();
    if (first < 0) giveUp("fork");
    if (first > 0) {
        forwardStops(first);
        exitAs(waitFor(first));
    }
    dieWithParent(0);
    const std::string world = mountWorld();
    ::setenv(INSIDE_VARIABLE, "1", 1);
    const pid_t tests = ::fork();
    if (tests < 0) giveUp("fork");
    if (tests > 0) firstProcess(tests, world);
    dieWithParent(FIRST_PROCESS);
}

}  // namespace
