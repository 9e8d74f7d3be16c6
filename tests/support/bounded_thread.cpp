// A test's own thread that must end within a limit (bounded_thread.h).
#include "support/bounded_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace testsupport {

// The thread member is declared last, so it starts only after limitSeconds_, what_, mutex_, ended_
// and done_ exist. body is moved into the lambda, so the thread never refers back to the
// constructor's argument.
BoundedThread::BoundedThread(double limitSeconds, std::string what, std::function<void()> body)
    : limitSeconds_(limitSeconds), what_(std::move(what)), thread_([this, work = std::move(body)] {
          work();
          // done_ is set under mutex_ before notifying, so joinWithin's predicate sees it even
          // when the notify came before its wait began.
          const std::lock_guard<std::mutex> lock(mutex_);
          done_ = true;
          ended_.notify_all();
      }) {}

BoundedThread::~BoundedThread() {
    if (thread_.joinable()) join();
}

bool BoundedThread::joinWithin(double seconds) {
    if (!thread_.joinable()) return true;
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done =
            ended_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return done_; });
    }
    // The thread is joined only once done_ is seen; after a timeout it stays joinable, so a later
    // join() or the destructor waits again.
    if (done) thread_.join();
    return done;
}

void BoundedThread::join() {
    if (joinWithin(limitSeconds_)) return;
    ADD_FAILURE() << what_ << " did not happen within " << limitSeconds_
                  << " s; the thread still waits, so the test ends here";
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit runs no destructors, so the joinable std::thread still running body is never
    // destroyed. The flushes keep the failure text already written.
    std::_Exit(EXIT_FAILURE);
}

}  // namespace testsupport
