// Thread layer: exception kinds and texts, mutex, condition time-outs, thread life cycle.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "pacc/ThreadingThread.h"
#include "pacc/Timer.h"
#include "support/elapsed.h"

using namespace PACC::Threading;
using testsupport::secondsSince;

namespace {

// A thread whose body is a function, for exercising the base class.
class BodyThread : public Thread {
  public:
    // Stores the body, which is later handed this same object so it can call isSelf() and
    // cancellationPoint() from inside the new thread.
    explicit BodyThread(std::function<void(BodyThread&)> body) : mBody(std::move(body)) {}
    // Waits for the body to end before the base destructor runs; the death test below shows that
    // the base destructor ends the process if the thread is still running. A body that never
    // returns would block here, so the cancellation test cancels before the object goes out of
    // scope.
    ~BodyThread() override { wait(true); }
    // Makes the protected cancellation point callable from a body, so a pending cancel can take
    // effect there.
    void cancellationPoint() { makeCancellationPoint(); }

  protected:
    // Runs on the started thread and passes the wrapper itself to the body.
    void main() override { mBody(*this); }

  private:
    std::function<void(BodyThread&)> mBody;
};

// Polls every millisecond with no time limit, so a flag that is never set hangs the test.
void waitUntil(const std::atomic<bool>& flag) {
    while (!flag) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TEST(ThreadingException, KindsNumbersAndMessages) {
    struct Case {
        Exception exception;
        int kind;
        int native;
        const char* message;
    };
    // A message is the kind's name, then the native number in parentheses only when it is not
    // zero, then a colon and the text. Building from a number picks the kind, as these cases show:
    // 35 gives WouldDeadLock, 1 gives MutexNotOwned and 22 gives OtherError. Building from a kind
    // leaves the native number at 0.
    const Case cases[] = {
        {Exception(Running, "Thread::run() thread is already running!"), Running, 0,
         "Running: Thread::run() thread is already running!"},
        {Exception(OtherError, "Thread::sleep() invalid time"), OtherError, 0,
         "OtherError: Thread::sleep() invalid time"},
        {Exception(35, "Mutex::lock() can't lock!"), WouldDeadLock, 35,
         "WouldDeadLock (35): Mutex::lock() can't lock!"},
        {Exception(1, "Mutex::unlock() can't unlock!"), MutexNotOwned, 1,
         "MutexNotOwned (1): Mutex::unlock() can't unlock!"},
        {Exception(22, "Thread::~Thread() unable to join thread"), OtherError, 22,
         "OtherError (22): Thread::~Thread() unable to join thread"},
        {Exception(MutexNotOwned, "text"), MutexNotOwned, 0, "MutexNotOwned: text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Every check is made on a copy, so the copy constructor must keep the kind, the native
        // number and the message.
        Exception copy(c.exception);
        EXPECT_EQ(copy.getErrorCode(), c.kind);
        EXPECT_EQ(copy.getNativeError(), c.native);
        EXPECT_EQ(copy.getMessage(), c.message);
    }
    // what() gives back only the text, without the kind prefix that getMessage() adds.
    EXPECT_STREQ(Exception(Running, "Thread::run() x").what(), "Thread::run() x");
}

TEST(ThreadingMutex, TryLockFailsWhileHeldElsewhere) {
    Mutex mutex;
    mutex.lock();
    bool taken = true;
    // Both attempts run on other threads, so the result shows a lock held elsewhere rather than
    // re-entry by the owner. join() comes before each read of taken, so the write is seen.
    std::thread other([&] { taken = mutex.tryLock(); });
    other.join();
    EXPECT_FALSE(taken);
    mutex.unlock();
    std::thread again([&] {
        taken = mutex.tryLock();
        // A successful attempt unlocks at once, so the mutex is not left held when the object is
        // destroyed.
        if (taken) mutex.unlock();
    });
    again.join();
    EXPECT_TRUE(taken);
}

TEST(ThreadingCondition, TimedWaitEndsAtTheDeadlineWithFalse) {
    // 0.9999999 s makes the deadline's nanoseconds pass one second: it must be carried.
    const double timeOuts[] = {0.05, 0.3, 0.9999999};
    // The deadline is on the wall clock, so the wait is measured on it: the steady clock can
    // run apart from it by some milliseconds while the wall clock is being adjusted.
    const auto wallSecondsSince = [](std::chrono::system_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::system_clock::now() - start).count();
    };
    Condition condition;
    for (double timeOut : timeOuts) {
        SCOPED_TRACE(timeOut);
        // The condition's lock is taken before waiting and released only after the elapsed time is
        // read.
        condition.lock();
        auto start = std::chrono::system_clock::now();
        bool woken = true;
        while (woken && wallSecondsSince(start) < timeOut - 0.002) woken = condition.wait(timeOut);
        double elapsed = wallSecondsSince(start);
        condition.unlock();
        EXPECT_FALSE(woken);
        EXPECT_GE(elapsed, timeOut - 0.002);
        // The half-second upper margin leaves room for a loaded machine. A deadline whose carried
        // second was lost would overshoot it by about a second.
        EXPECT_LT(elapsed, timeOut + 0.5);
    }
}

TEST(ThreadingCondition, WaitReturnsTrueWhenSignalled) {
    // 0 and negative time-outs wait without limit; a positive one that is not reached.
    const double timeOuts[] = {0.0, -1.0, 30.0};
    for (double timeOut : timeOuts) {
        SCOPED_TRACE(timeOut);
        Condition condition;
        bool signalled = false;
        // The waiter holds the lock from here on. The signaller's lock() can only succeed once
        // wait() has released it, so the signal cannot come before the wait.
        condition.lock();
        // The signaller can take the lock only once the waiter is inside wait().
        std::thread signaller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            condition.lock();
            signalled = true;
            condition.signal();
            condition.unlock();
        });
        bool woken = true;
        while (!signalled && woken) woken = condition.wait(timeOut);
        condition.unlock();
        signaller.join();
        EXPECT_TRUE(woken);
        EXPECT_TRUE(signalled);
    }
}

TEST(ThreadingThread, RunTwiceRaisesRunningAndLeavesTheThreadUntouched) {
    std::atomic<bool> release{false};
    std::atomic<int> rounds{0};
    // The body counts its round and then blocks until release, so the thread is still running when
    // run() is called a second time.
    BodyThread thread([&](BodyThread&) {
        ++rounds;
        waitUntil(release);
    });
    thread.run();
    EXPECT_TRUE(thread.isRunning());
    try {
        // Must throw Running without starting a second body. The isRunning() check and the rounds
        // count of 1 below show that the first run was left alone.
        thread.run();
        FAIL() << "second run() did not raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getErrorCode(), Running);
        EXPECT_EQ(e.getMessage(), "Running: Thread::run() thread is already running!");
    }
    EXPECT_TRUE(thread.isRunning());
    release = true;
    thread.wait(true);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(rounds, 1);

    // Once the body has returned the object may run again.
    thread.run();
    thread.wait(true);
    EXPECT_EQ(rounds, 2);
}

TEST(ThreadingThread, RunReturnsForABodyThatEndsAtOnceAndWaitReturnsWhenStopped) {
    BodyThread never([](BodyThread&) {});
    // wait() on a thread that was never started returns at once. isSelf() is false because the
    // caller is not that thread.
    never.wait(true);  // never run: returns at once
    EXPECT_FALSE(never.isRunning());
    EXPECT_FALSE(never.isSelf());

    std::atomic<int> runs{0};
    BodyThread quick([&](BodyThread&) { ++runs; });
    quick.run();
    quick.wait(true);
    // A second wait() after the thread has stopped also returns at once and does not run the body
    // again.
    quick.wait(true);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(quick.isRunning());
}

TEST(ThreadingThread, ExceptionLeavingTheBodyEndsOnlyThatThread) {
    struct Case {
        std::function<void()> raise;
        const char* printed;
    };
    const Case cases[] = {
        {[] { throw std::runtime_error("body failed"); }, "body failed"},
        {[] { throw Exception(OtherError, "Thread::sleep() can't sleep"); },
         "OtherError: Thread::sleep() can't sleep"},
        {[] { throw 42; }, "unknown exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        // The lambda captures the case by reference, which holds because wait() returns before the
        // loop moves on.
        BodyThread thread([&](BodyThread&) { c.raise(); });
        // Capture starts before run() and ends after wait(), so whatever the thread layer prints
        // as the body's exception escapes is collected. A std::exception shows its what() text, an
        // Exception shows its prefixed message, and anything else shows "unknown exception".
        testing::internal::CaptureStderr();
        thread.run();
        thread.wait(true);
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(thread.isRunning());
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    }
}

TEST(ThreadingThread, CancelIsSeenAtTheCancellationPoint) {
    std::atomic<bool> selfInside{false};
    std::atomic<int> loops{0};
    BodyThread thread([&](BodyThread& self) {
        // Records from inside the body, where isSelf() is expected to be true.
        selfInside = self.isSelf();
        for (;;) {
            ++loops;
            self.cancellationPoint();
            Thread::sleep(0.005);
        }
    });
    thread.run();
    while (loops < 3) Thread::sleep(0.001);
    EXPECT_FALSE(thread.isSelf());
    thread.lock();
    // The body never returns by itself, so only the cancel, taken at the cancellation point, lets
    // wait() below return.
    thread.cancel();
    thread.unlock();
    thread.wait(true);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_TRUE(selfInside);
}

TEST(ThreadingThread, SleepTimes) {
    try {
        Thread::sleep(-0.1);
        FAIL() << "negative sleep did not raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getErrorCode(), OtherError);
        EXPECT_EQ(e.getMessage(), "OtherError: Thread::sleep() invalid time");
    }
    // A zero duration is accepted, unlike the negative one above.
    const double durations[] = {0.0, 0.05, 0.25};
    for (double duration : durations) {
        auto start = std::chrono::steady_clock::now();
        Thread::sleep(duration);
        double elapsed = secondsSince(start);
        EXPECT_GE(elapsed, duration);
        // A loaded machine may wake the thread late; a sleep in the wrong unit is far later.
        EXPECT_LT(elapsed, duration + 0.5);
    }
}

// A server thread sleeps between accept attempts: a signal the process handles meanwhile must
// neither end the sleep early nor raise out of the thread's body.
TEST(ThreadingThread, HandledSignalDoesNotCutASleepShort) {
    // This handler does nothing, but unlike ignoring the signal it still interrupts blocking
    // calls. sa_flags stays 0, so the calls are not restarted automatically, and the sleep itself
    // must carry on for the time left.
    struct sigaction ignore {};
    ignore.sa_handler = [](int) {};
    sigemptyset(&ignore.sa_mask);
    struct sigaction previous {};
    // The previous action is saved so it can be put back once the sleeper is done.
    ASSERT_EQ(sigaction(SIGUSR1, &ignore, &previous), 0);
    std::atomic<bool> started{false};
    std::atomic<bool> raised{false};
    double elapsed = 0;
    std::thread sleeper([&] {
        started = true;
        const auto start = std::chrono::steady_clock::now();
        try {
            Thread::sleep(0.3);
        } catch (const Exception&) {
            raised = true;
        }
        elapsed = secondsSince(start);
    });
    // The signals are sent only once the thread exists. One that lands before the sleep starts is
    // harmless because the handler does nothing.
    waitUntil(started);
    // Three signals about 40 ms apart all fall within the 0.3 s sleep.
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        pthread_kill(sleeper.native_handle(), SIGUSR1);
    }
    sleeper.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_FALSE(raised);
    // A sleep that was cut short, or that restarted with the full time without accounting, would
    // fail here or in the raised check.
    EXPECT_GE(elapsed, 0.3);
}

TEST(ThreadingThreadDeathTest, DestroyingARunningThreadEndsTheProcessWith255) {
#if defined(__SANITIZE_THREAD__)
    // The misuse itself (the destructor races with the running body) is what the thread
    // sanitizer reports, before the assert can end the process.
    GTEST_SKIP() << "deliberate misuse of a running thread";
#endif
    // Threadsafe style runs the statement in a freshly executed copy of the test program, which is
    // needed because the process already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The base destructor is reached while the body still runs.
            struct Endless : Thread {
                // Endless has no destructor of its own that stops the body, so delete reaches the
                // base destructor while the body is still sleeping in its loop.
                void main() override {
                    for (;;) Thread::sleep(0.01);
                }
            };
            Endless* thread = new Endless;
            thread->run();
            delete thread;
        },
        testing::ExitedWithCode(255),
        "\\*\\*\\*\\*\\* PACC assert failed \\*\\*\\*\\*\\*\nin .*:[0-9]+\n"
        "Destructor called without first cancelling the thread and waiting for its "
        "termination\\. Please correct the situation because it is potentially very "
        "hazardous!\n\\*{30}\n");
}

TEST(Timer, CountsMicroseconds) {
    PACC::Timer::calibrateCountPeriod();
    // A count period of 1e-6 after calibration means one count per microsecond. The 50 ms sleep
    // must then give at least 45000 counts (10% slack) and fewer than 1000000, or one second's
    // worth, which a wrong unit would pass.
    EXPECT_DOUBLE_EQ(PACC::Timer::getCountPeriod(), 1e-6);
    unsigned long long before = PACC::Timer::getCount();
    Thread::sleep(0.05);
    unsigned long long elapsed = PACC::Timer::getCount() - before;
    EXPECT_GE(elapsed, 45000ULL);
    EXPECT_LT(elapsed, 1000000ULL);
}
