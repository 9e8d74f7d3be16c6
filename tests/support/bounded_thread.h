// A test's own thread that must end within a limit: joined in time, or the test fails at once,
// naming what did not happen, instead of hanging until the test runner's limit ends it silently.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class BoundedThread {
  public:
    // Starts body on a thread of its own; what names what its end means, for the failure.
    BoundedThread(double limitSeconds, std::string what, std::function<void()> body);
    BoundedThread(const BoundedThread&) = delete;
    BoundedThread& operator=(const BoundedThread&) = delete;
    // Joins the thread unless join() did (a test that stopped early included).
    ~BoundedThread();

    // Waits up to the limit for body to return, then joins. Past the limit body still waits for
    // something that never comes and still uses the test's objects, so the thread can be neither
    // joined nor left: the test fails with "<what> did not happen within <limit> s" and its
    // process ends (CTest runs each test in a process of its own).
    void join();
    // Waits up to seconds for body to return: true when it did (the thread is then joined, as
    // it is once joined before), false when the wait ran out and the thread still runs (the test
    // goes on and makes body return, or ends it with join()).
    bool joinWithin(double seconds);

  private:
    const double limitSeconds_;
    const std::string what_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace testsupport
