// Stop and restart of the payment server by libkelsid, run inside a throw-away PID namespace
// (unshare --pid --fork --mount-proc) with a stand-in program as the server of the working
// directory and a bystander of the same name in another directory.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/client_test_util.h"
#include "pelvoria_config.h"
#include "sim/FakeCashServer.h"
#include "support/child_process.h"
#include "support/test_home.h"

using clienttest::alive;
using clienttest::homeText;
using clienttest::installStandin;
using clienttest::startChild;
using clienttest::today;
using clienttest::waitChild;
using clienttest::waitForFile;
using testsupport::fileExists;
using testsupport::homeFile;
using testsupport::selfPath;

namespace {

constexpr const char* kInsideVariable = "PELVORIA_IN_PID_NAMESPACE";
constexpr int kKelsidPort = 30000;

// Both checks are needed: the variable alone could be inherited by any process, while pid 1 holds
// only for the program that unshare starts as the first process of the new namespace. TearDown
// relies on this, because it kills every process it can see except pid 1.
bool insideNamespace() {
    return std::getenv(kInsideVariable) != nullptr && ::getpid() == 1;
}

// Runs argv with standard output and error captured; returns the wait status.
int runCaptured(const std::vector<std::string>& args, std::string* output) {
    // One pipe carries both standard output and standard error, so the captured text keeps their
    // interleaving; -1 is returned only when the pipe cannot be made.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    const pid_t child = ::fork();
    // In the child both ends are closed after dup2, so the write end stays open only through
    // descriptors 1 and 2 of the program that is exec'd; the variable set here is inherited
    // through unshare by the inner test run.
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::setenv(kInsideVariable, "1", 1);
        std::vector<char*> argv;
        // The pointers come from args, which outlives the exec; the const_cast is only there
        // because execvp takes char* const[].
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        // _exit skips atexit handlers and stdio flushing in a forked copy of the test process; 127
        // marks an exec that failed.
        _exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    // Reading stops at end of file, which comes only once every process holding the write end has
    // closed it, so output from the whole inner run is collected before waitpid.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output->append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

std::string kelsidLog() {
    // libkelsid's day log is named after today's date followed by "_EMV_lib.txt" in the test home.
    return homeText(today() + "_EMV_lib.txt");
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Ids of the stand-ins that marked their start in dir.
std::vector<pid_t> startedIn(const std::string& dir) {
    std::vector<pid_t> ids;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return ids;
    while (const dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, "started.", 8) == 0) ids.push_back(std::atoi(e->d_name + 8));
    }
    ::closedir(d);
    return ids;
}

// Waits for a stand-in other than old to start in dir; returns its id or 0.
pid_t waitNewStandin(const std::string& dir, pid_t old, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        for (pid_t id : startedIn(dir))
            if (id != old) return id;
        ::usleep(10 * 1000);
    }
    return 0;
}

std::string exeOf(pid_t pid) {
    char exe[PATH_MAX] = {};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink does not terminate the text, so one byte is kept free and the length it returns
    // builds the string; a failed read gives an empty string.
    const ssize_t n = ::readlink(link.c_str(), exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
}

// The handler only increments this counter, and volatile sig_atomic_t is the type a handler may
// write.
volatile sig_atomic_t g_childSignals = 0;
void countChildSignal(int) {
    ++g_childSignals;
}

class InPidNamespace : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!insideNamespace()) GTEST_SKIP() << "runs only inside ServerRestart's PID namespace";
        testsupport::resetHome();
        // Each test starts with libkelsid's INI present and DEBUG=N.
        testsupport::writeFile(homeFile("EMV_didazizo.ini"), "DEBUG=N\n");
        program = homeFile("kelsid");
        bystanderProgram = homeFile("other/kelsid");
        struct sigaction dfl {};
        // SIGCHLD is reset to its default disposition because the restart test installs a handler
        // of its own and calls SetUp again between its cases.
        dfl.sa_handler = SIG_DFL;
        ::sigaction(SIGCHLD, &dfl, nullptr);
    }

    // Outside the namespace the test was skipped and started nothing, so nothing is killed;
    // inside, killing every process in /proc would otherwise reach the whole host.
    void TearDown() override {
        if (!insideNamespace()) return;
        // Everything but this process belongs to the test: end it and collect it.
        DIR* d = ::opendir("/proc");
        // A null directory stream makes the loop condition false at once; names that are not
        // numbers give 0 from atoi and are passed over, as is pid 1, this process.
        while (const dirent* e = d != nullptr ? ::readdir(d) : nullptr) {
            const int pid = std::atoi(e->d_name);
            if (pid > 1) ::kill(pid, SIGKILL);
        }
        if (d != nullptr) ::closedir(d);
        // As pid 1 of the namespace, this process also inherits orphaned descendants, so waiting
        // until waitpid fails collects them all.
        while (::waitpid(-1, nullptr, 0) > 0) {
        }
        testsupport::resetHome();
    }

    // Starts the stand-in server of the working directory and the bystander.
    void startBoth() {
        // The working directory's program and the bystander share the name kelsid and differ only
        // in their directory, so the library must tell them apart by path.
        installStandin(program);
        installStandin(bystanderProgram);
        dummy = startChild(program);
        bystander = startChild(bystanderProgram);
        ASSERT_TRUE(waitForFile(homeFile("started." + std::to_string(dummy)), 5000));
        ASSERT_TRUE(waitForFile(homeFile("other/started." + std::to_string(bystander)), 5000));
    }

    // The server of the working directory must exit within 5 s and leave a marker saying it got
    // SIGTERM; the bystander must still be running and have no such marker.
    void expectDummyStoppedAndBystanderAlive() {
        int status = 0;
        EXPECT_TRUE(waitChild(dummy, 5000, &status));
        EXPECT_TRUE(fileExists(homeFile("sigterm." + std::to_string(dummy))));
        EXPECT_TRUE(alive(bystander));
        EXPECT_FALSE(fileExists(homeFile("other/sigterm." + std::to_string(bystander))));
    }

    // The fixture is constructed anew for each test, so every test gets its own LoadedLibrary of
    // libkelsid.
    clienttest::LoadedLibrary kelsid{"kelsid"};
    std::string program;
    std::string bystanderProgram;
    pid_t dummy = 0;
    pid_t bystander = 0;
};

}  // namespace

TEST(ServerRestart, RunsInsideAThrowAwayPidNamespace) {
    // The inner run sets the variable, so this test skips there instead of nesting another
    // namespace.
    if (std::getenv(kInsideVariable) != nullptr) GTEST_SKIP() << "already inside";
    if (::geteuid() != 0) GTEST_SKIP() << "a PID namespace needs root";
    std::string output;
    // The program reruns itself inside the new PID namespace, filtered down to the InPidNamespace
    // cases.
    const int status = runCaptured({"unshare", "--pid", "--fork", "--mount-proc", selfPath(),
                                    "--gtest_filter=InPidNamespace.*"},
                                   &output);
    // Without gtest's start banner the test program never ran, which means unshare was refused;
    // that is treated as a skip, not a failure.
    if (!contains(output, "[==========] Running"))
        GTEST_SKIP() << "PID namespace refused: " << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // A skipped inner case would mean insideNamespace was false inside, so any skip there fails
    // this test.
    EXPECT_FALSE(contains(output, "[  SKIPPED ]")) << output;
    EXPECT_TRUE(contains(output, "[  PASSED  ]")) << output;
}

TEST_F(InPidNamespace, FailedExchangeStopsOnlyTheServerOfTheWorkingDirectory) {
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    startBoth();
    // A FakeCashServer built from a default FakeReply listens on kKelsidPort; the log checks below
    // expect the exchange to end with a socket read error.
    sim::FakeCashServer server(kKelsidPort, sim::FakeReply{});
    ASSERT_TRUE(server.listening());
    // The answer buffer is prefilled so that the check below shows the library really cleared it.
    char answer[5000] = "untouched";
    const auto exchange = kelsid.function<int (*)(const char*, char*)>("InviaDati");
    EXPECT_EQ(exchange("ECR;0001;GST;;00", answer), 0);
    EXPECT_STREQ(answer, "");
    expectDummyStoppedAndBystanderAlive();
    const std::string log = kelsidLog();
    EXPECT_TRUE(contains(log, "Exception was caught:Could not read from socket.")) << log;
    // The process list in the log writes each id followed by a comma, so "<id>," identifies one
    // process exactly.
    EXPECT_TRUE(contains(log, "Payment server processes present: " + std::to_string(dummy) + ","))
        << log;
    EXPECT_FALSE(contains(log, std::to_string(bystander) + ",")) << log;
}

TEST_F(InPidNamespace, RestartStopsTheServerStartsItAgainAndLeavesSigchldAlone) {
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    const auto restart = kelsid.function<int (*)()>("KillAndStartPaymentServer");
    struct Case {
        const char* label;
        void (*handler)(int);
        int flags;
    };
    // The restart is run once with SIGCHLD at its default and once with a handler of the caller's
    // own plus flags; both must be found unchanged afterwards.
    const Case cases[] = {
        {"default disposition", SIG_DFL, 0},
        {"caller's own handler", countChildSignal, SA_RESTART | SA_NOCLDSTOP},
    };
    for (const Case& c : cases) {
        startBoth();
        struct sigaction mine {};
        mine.sa_handler = c.handler;
        mine.sa_flags = c.flags;
        ::sigaction(SIGCHLD, &mine, nullptr);

        EXPECT_EQ(restart(), 1) << c.label;
        expectDummyStoppedAndBystanderAlive();
        const pid_t fresh = waitNewStandin(testsupport::home(), dummy, 5000);
        ASSERT_NE(fresh, 0) << c.label;
        // The new server must be the working directory's program, not a copy of the bystander.
        EXPECT_EQ(exeOf(fresh), program) << c.label;
        EXPECT_TRUE(alive(fresh)) << c.label;

        struct sigaction after {};
        ::sigaction(SIGCHLD, nullptr, &after);
        EXPECT_EQ(after.sa_handler, c.handler) << c.label;
        // Only the two flags set here are compared, because the flags read back may carry further
        // bits.
        EXPECT_EQ(after.sa_flags & (SA_RESTART | SA_NOCLDSTOP), c.flags) << c.label;
        // The caller still collects the exit status of its own children.
        const pid_t own = ::fork();
        if (own == 0) _exit(7);
        int status = 0;
        ASSERT_TRUE(waitChild(own, 5000, &status)) << c.label;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << c.label;

        const std::string log = kelsidLog();
        EXPECT_TRUE(contains(log, "lib_v2.0.2.4 A process having name " + program + " is running"))
            << log;
        EXPECT_TRUE(contains(log, "lib_v2.0.2.4 Trying to Start Payment Server")) << log;
        // Calling TearDown and then SetUp kills the restarted server and resets the home and
        // SIGCHLD before the next case; gtest still calls TearDown once more at the end.
        TearDown();
        SetUp();
    }
}

TEST_F(InPidNamespace, RestartStartsTheServerWhenNoneRuns) {
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    // Only the program is installed and none is started, so the restart finds nothing to stop.
    installStandin(program);
    EXPECT_EQ(kelsid.function<int (*)()>("KillAndStartPaymentServer")(), 1);
    const pid_t fresh = waitNewStandin(testsupport::home(), 0, 5000);
    ASSERT_NE(fresh, 0);
    EXPECT_EQ(exeOf(fresh), program);
    EXPECT_TRUE(contains(kelsidLog(), "A process having name " + program + " is not running"))
        << kelsidLog();
}

TEST_F(InPidNamespace, RestartKillsAServerThatIgnoresSigtermAfterTheWait) {
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    installStandin(program);
    testsupport::writeFile(homeFile("ignore_sigterm"), "");
    dummy = startChild(program);
    ASSERT_TRUE(waitForFile(homeFile("started." + std::to_string(dummy)), 5000));
    ::unlink(homeFile("ignore_sigterm").c_str());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kelsid.function<int (*)()>("KillAndStartPaymentServer")(), 1);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    // Together with the next check, this expects the library to wait about 5 s after SIGTERM
    // before it uses SIGKILL, and to return well before 9 s.
    EXPECT_GE(elapsed, 4900);
    EXPECT_LT(elapsed, 9000);
    int status = 0;
    ASSERT_TRUE(waitChild(dummy, 2000, &status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_NE(waitNewStandin(testsupport::home(), dummy, 5000), 0);
    EXPECT_TRUE(contains(kelsidLog(), "did not stop on SIGTERM")) << kelsidLog();
}

TEST_F(InPidNamespace, RestartWithoutTheProgramReturnsZero) {
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    // With no program installed, the restart fails and returns 0 after logging its attempt.
    EXPECT_EQ(kelsid.function<int (*)()>("KillAndStartPaymentServer")(), 0);
    const std::string log = kelsidLog();
    EXPECT_TRUE(contains(log, "A process having name " + program + " is not running")) << log;
    EXPECT_TRUE(contains(log, "Trying to Start Payment Server")) << log;
    EXPECT_TRUE(contains(log, "Child Process Unable to start payment server 2. Killing itself"))
        << log;
    struct sigaction after {};
    ::sigaction(SIGCHLD, nullptr, &after);
    // SetUp left SIGCHLD at its default, and a failed restart must leave it that way.
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

// What a stand-in wrote of its start: the signal masks of /proc/<pid>/status, the open
// descriptors and the session.
struct Inherited {
    std::string blocked;
    std::string ignored;
    std::vector<int> descriptors;
    int session = 0;
    int pid = 0;
};

// The file is read as whitespace-separated words: the word after "SigBlk:" or "SigIgn:" is a mask,
// each "fd" is followed by one descriptor number, and "session" is followed by the session id, one
// word that is dropped, and the pid.
Inherited readInherited(const std::string& path) {
    Inherited got;
    std::istringstream in(testsupport::readFile(path));
    std::string word;
    while (in >> word) {
        if (word == "SigBlk:") in >> got.blocked;
        if (word == "SigIgn:") in >> got.ignored;
        if (word == "fd") {
            int fd = -1;
            in >> fd;
            got.descriptors.push_back(fd);
        }
        if (word == "session") in >> got.session >> word >> got.pid;
    }
    return got;
}

TEST_F(InPidNamespace, RestartedServerStartsCleanOfTheCallersSignalsDescriptorsAndSession) {
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    installStandin(program);
    // The descriptor is opened above 0–2 so that, if it is inherited, it cannot be confused with a
    // standard stream.
    const int held = ::open("/dev/null", O_RDONLY);  // no close-on-exec
    ASSERT_GT(held, 2);
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &previous);

    // An application thread that blocks SIGTERM asks for the restart.
    int result = -1;
    const auto restart = kelsid.function<int (*)()>("KillAndStartPaymentServer");
    // The SIGTERM block applies only to this thread's mask; result is read only after join, so the
    // thread's write is complete.
    std::thread caller([&] {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &term, nullptr);
        result = restart();
    });
    caller.join();
    ::sigaction(SIGINT, &previous, nullptr);
    ::close(held);
    EXPECT_EQ(result, 1);

    const pid_t fresh = waitNewStandin(testsupport::home(), 0, 5000);
    ASSERT_NE(fresh, 0);
    const Inherited got = readInherited(homeFile("inherited." + std::to_string(fresh)));
    // Sixteen hexadecimal zeros mean that no signal was blocked or ignored when the server
    // started.
    EXPECT_EQ(got.blocked, "0000000000000000");
    EXPECT_EQ(got.ignored, "0000000000000000");
    for (int fd : got.descriptors) EXPECT_LE(fd, 2) << "descriptor " << fd << " inherited";
    EXPECT_EQ(got.pid, fresh);
    // A session id equal to the server's own pid means it leads a new session rather than the
    // caller's.
    EXPECT_EQ(got.session, fresh);

    // The next failed exchange stops it with SIGTERM.
    sim::FakeCashServer server(kKelsidPort, sim::FakeReply{});
    ASSERT_TRUE(server.listening());
    char answer[5000] = "untouched";
    const auto exchange = kelsid.function<int (*)(const char*, char*)>("InviaDati");
    EXPECT_EQ(exchange("ECR;0001;GST;;00", answer), 0);
    // The restarted server must still be reachable by the library's stop, even though the caller
    // had blocked SIGTERM.
    EXPECT_TRUE(waitForFile(homeFile("sigterm." + std::to_string(fresh)), 5000));
}

// Outside the namespace the InPidNamespace cases are left out unless a filter names them, so
// that test discovery lists only ServerRestart, which runs them all inside.
int main(int argc, char** argv) {
    // Setting the filter before InitGoogleTest lets a --gtest_filter given on the command line
    // still replace it.
    if (std::getenv(kInsideVariable) == nullptr) GTEST_FLAG_SET(filter, "-InPidNamespace.*");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
