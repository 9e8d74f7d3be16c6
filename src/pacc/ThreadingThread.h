// Base class of every long-lived thread: start, cooperative cancel, wait and sleep.
#pragma once

#include <pthread.h>

#include <atomic>
#include <memory>

#include "pacc/ThreadingCondition.h"
#include "pacc/ThreadingException.h"

namespace PACC {
namespace Threading {

// Derive, override main() and call run(). The object's own lock and condition report the
// thread's start and end. An exception that leaves main() is written to the error stream
// and ends only this thread, never the process. Destroying an object whose thread still
// runs is a programming error: the process ends with status 255 (derived classes that may
// still run call wait(true) in their destructor).
class Thread : public Condition {
  public:
    Thread();
    virtual ~Thread();

    // Starts main() in a new thread; returns once the new thread has started.
    // Raises Running "Thread::run() thread is already running!" or OtherError
    // "Thread::run() can't create thread!". A thread whose body has returned may run again.
    void run();

    void cancel() { mCancel = true; }  // asks the body to stop (cooperative)
    bool isRunning() const { return mRunning; }
    bool isSelf() const;  // true when called from this object's thread

    // Waits until the body has ended; lock=false when the caller already holds the lock.
    void wait(bool lock = true);

    // Suspends the calling thread for the whole time, also when a handled signal arrives
    // meanwhile; raises OtherError on a negative time or when the system refuses to sleep.
    static void sleep(double seconds);

    static void* startup(void* thread);  // native entry point

  protected:
    virtual void main() = 0;

    // For use inside main(): ends the calling thread at once when a cancel was asked.
    void makeCancellationPoint();

    bool isCancelled() const { return mCancel; }

  private:
    void finish();

    std::unique_ptr<pthread_t> mThread;
    std::atomic<bool> mCancel;
    std::atomic<bool> mRunning;
    bool mStarted;   // the start signal of the latest run(), guarded by the lock
    bool mJoinable;  // a native thread exists that was not joined yet
};

}  // namespace Threading
}  // namespace PACC
