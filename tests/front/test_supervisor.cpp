// The main thread's watch over the listener pool and the worker: whichever ends first is
// named at once, so that a server never runs on without one of them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include "front/Supervisor.h"
#include "pacc/SocketTCPServer.h"
#include "pacc/ThreadingThread.h"

namespace {

// One poll interval serves the listener's run loop, the worker's sleep and the watch, so an end is
// seen within a few of these.
constexpr double kPollSeconds = 0.01;
constexpr auto kAnswerWithin = std::chrono::seconds(5);
// The test compares the returned text by value against these two entries.
constexpr Supervisor::EndTexts kTexts{"worker ended", "listener ended"};

class IdleListener : public PACC::Socket::TCPServer {
  public:
    // Running from the constructor makes the listener live before any watch starts.
    IdleListener() : TCPServer(0, 4) { run(1, kPollSeconds); }
    ~IdleListener() override {
        halt();
        wait();
    }

  protected:
    void main(int, const PACC::Socket::ServerThread*) override {}
};

// A worker that runs until told to end.
class IdleWorker : public PACC::Threading::Thread {
  public:
    // Setting end before waiting lets the worker finish when only the listener was stopped.
    ~IdleWorker() override {
        end = true;
        wait();
    }
    std::atomic<bool> end{false};

  protected:
    void main() override {
        while (!end) sleep(kPollSeconds);
    }
};

}  // namespace

TEST(Supervisor, NamesTheThreadThatEndedFirst) {
    struct Case {
        const char* label;
        bool stopListener;
        const char* expected;
    };
    const Case cases[] = {
        {"worker ended", false, kTexts.workerEnded},
        {"listener ended", true, kTexts.listenerEnded},
    };
    for (const Case& c : cases) {
        IdleListener listener;
        IdleWorker worker;
        worker.run();
        // The future is declared after listener and worker, so its blocking destructor joins the
        // watch before either is destroyed.
        auto ended = std::async(std::launch::async, [&] {
            return std::string(Supervisor::waitForAnEnd(listener, worker, kTexts, kPollSeconds));
        });
        // A 100 ms timeout shows the watch does not answer while both still run.
        EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
            << c.label << ": both threads still run";
        if (c.stopListener) {
            listener.halt();
            listener.wait();
        } else {
            worker.end = true;
        }
        // Asserting readiness first keeps get() from blocking if the watch never answers.
        ASSERT_EQ(ended.wait_for(kAnswerWithin), std::future_status::ready) << c.label;
        EXPECT_EQ(ended.get(), c.expected) << c.label;
    }
}
