// BoundedThread: a thread that ends is joined at once; one that outlives its limit is given up
// on after that limit, never waited for without end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "support/bounded_thread.h"
#include "support/elapsed.h"

using testsupport::BoundedThread;
using testsupport::secondsSince;

namespace {

// The limit the tests give up after, and one no thread of theirs that ends comes near.
constexpr double kShortLimit = 0.3;
constexpr double kLongLimit = 60.0;
// A thread that must not end waits this long at most: a wait without a limit then ends after it
// and fails the elapsed check below instead of hanging the test.
constexpr double kBlockedSeconds = 45.0;
// Far above the short limit on a loaded machine, far below kBlockedSeconds.
constexpr double kMargin = 15.0;
// What a wait on a steady clock may fall short of its limit by, rounding included.
constexpr double kRounding = 0.01;

// A body that waits until the test opens the gate (or kBlockedSeconds pass).
class Gate {
  public:
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait_for(lock, std::chrono::duration<double>(kBlockedSeconds),
                         [this] { return open_; });
    }
    void open() {
        const std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

}  // namespace

TEST(BoundedThread, ThreadThatEndsIsJoinedWithoutWaitingOutItsLimit) {
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> ran{0};
    BoundedThread within(kLongLimit, "the first body", [&ran] { ++ran; });
    EXPECT_TRUE(within.joinWithin(kLongLimit));
    EXPECT_TRUE(within.joinWithin(kLongLimit));  // joined once already
    BoundedThread joined(kLongLimit, "the second body", [&ran] { ++ran; });
    joined.join();
    EXPECT_EQ(ran.load(), 2);
    EXPECT_LT(secondsSince(start), kMargin);
}

TEST(BoundedThread, WaitForAThreadThatDoesNotEndRunsOutAfterItsLimit) {
    Gate gate;
    BoundedThread blocked(kLongLimit, "the gate's opening", [&gate] { gate.wait(); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(blocked.joinWithin(kShortLimit));
    const double waited = secondsSince(start);
    EXPECT_GE(waited, kShortLimit - kRounding);
    EXPECT_LT(waited, kMargin);
    // The test goes on, and the thread ends once it is let through.
    gate.open();
    blocked.join();
}

TEST(BoundedThreadDeathTest, JoinPastTheLimitEndsTheTestInsteadOfWaiting) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            Gate gate;
            BoundedThread blocked(kShortLimit, "the gate's opening", [&gate] { gate.wait(); });
            blocked.join();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "");
    EXPECT_LT(secondsSince(start), kMargin);
}
