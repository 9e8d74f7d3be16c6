// A program of the build run as a child process in the test working directory: start with
// arguments, wait for its port or its end, stop it by pid, read what it printed.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// Paths of the vantor and kelsid executables of this build: a test that starts one declares it
// with pelvoria_test_starts (tests/CMakeLists.txt), which builds the program first and links
// its path (support/started_program.cpp).
std::string vantorPath();
std::string kelsidPath();

// Path of the running executable ("" when it cannot be read).
std::string selfPath();

// A socket connected to port of the loopback interface, or -1 (nothing left open).
int connectLoopback(unsigned port);

// Waits until nothing listens on port of the loopback interface and it can be bound, at
// most seconds (other runs on the machine may hold the fixed ports for a while).
bool waitPortFree(unsigned port, double seconds);

// Binds port on all interfaces and listens, so that a program cannot take it; the descriptor
// (the caller closes it), or -1.
int holdPort(unsigned port);

class ChildProcess {
  public:
    // Starts program with args (argv[0] is program) in the test working directory, with
    // standard output and error captured to files of a private scratch directory and
    // standard input from /dev/null. extraEnv: "NAME=value" entries added to the environment.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnv = {});
    // Stops the child if it still runs and removes the scratch directory.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return mPid; }

    // True once a TCP connection to 127.0.0.1:port succeeds; false when the child ended
    // first or seconds passed.
    bool waitForPort(unsigned port, double seconds);
    // True when the child ended within seconds (its status is then known).
    bool waitExit(double seconds);
    bool running();

    // After the child ended: its exit status, or -1 when a signal ended it.
    int exitStatus() const { return mExitStatus; }
    int termSignal() const { return mSignal; }

    // SIGTERM, up to two seconds for the end, then SIGKILL; reaps the child.
    void stop();

    // Everything the child wrote so far.
    std::string out() const;
    std::string err() const;

  private:
    bool reap(bool block);

    pid_t mPid = -1;
    bool mEnded = false;
    int mExitStatus = -1;
    int mSignal = 0;
    std::string mDir;
};

// Starts program (no arguments) and waits until it, and no other program, listens on port:
// another run on the machine may take the fixed port first, so a start that loses it is
// stopped and tried again. Null when no attempt got the port.
std::unique_ptr<ChildProcess> startOnOwnPort(const std::string& program, unsigned port);

// Runs program to its end (killing it after seconds) and returns the child for its status
// and output.
struct Finished {
    bool ended;
    int exitStatus;
    std::string out;
    std::string err;
};
Finished runToEnd(const std::string& program, const std::vector<std::string>& args,
                  double seconds = 20.0);

}  // namespace testsupport
