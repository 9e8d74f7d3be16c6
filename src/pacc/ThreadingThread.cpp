// Thread start-up, end, cancellation point, wait, sleep and the destructor check.
#include "pacc/ThreadingThread.h"

#include <cxxabi.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>

#include "pacc/PaccAssert.h"

namespace PACC {
namespace Threading {

namespace {
const double kWholeSecondSleep = 1000.0;  // from here on the fraction of a second is dropped

void reportUncaught(const char* what) {
    std::fprintf(stderr, "Thread::startup() uncaught exception: %s\n", what);
    std::fflush(stderr);
}
}  // namespace

Thread::Thread() : mCancel(false), mRunning(false), mStarted(false), mJoinable(false) {}

Thread::~Thread() {
    lock();
    if (mThread) {
        if (mRunning) {
            PACC_ASSERT_FAILED(
                "Destructor called without first cancelling the thread and waiting for its "
                "termination. Please correct the situation because it is potentially very "
                "hazardous!");
        }
        // Reclaims a thread whose body has finished but that was never joined.
        if (mJoinable) {
            int result = pthread_join(*mThread, nullptr);
            if (result != 0) {
                Exception failure(result, "Thread::~Thread() unable to join thread");
                std::fprintf(stderr, "%s\n", failure.getMessage().c_str());
            }
        }
    }
    unlock();
}

void Thread::run() {
    lock();
    if (mRunning) {
        unlock();
        throw Exception(Running, "Thread::run() thread is already running!");
    }
    mCancel = false;
    // The pthread_t is allocated on the first run() and reused by every later run.
    if (!mThread) {
        mThread.reset(new pthread_t);
    } else if (mJoinable) {
        pthread_join(*mThread, nullptr);  // the earlier body has returned already
        mJoinable = false;
    }
    // run() returns only after startup() has set mRunning, so a wait() right after run() does not
    // return early; mStarted is reset first so the flag from a previous run cannot end this wait
    // at once.
    mStarted = false;
    if (pthread_create(mThread.get(), nullptr, &Thread::startup, this) != 0) {
        unlock();
        throw Exception(OtherError, "Thread::run() can't create thread!");
    }
    // Set before waiting so that both the destructor and a later run() join this thread.
    mJoinable = true;
    while (!mStarted) Condition::wait(0);
    unlock();
}

// Runs on the new thread; object is the Thread that run() passed to pthread_create().
void* Thread::startup(void* object) {
    Thread* thread = static_cast<Thread*>(object);
    thread->lock();
    thread->mRunning = true;
    thread->mStarted = true;
    thread->signal();
    thread->unlock();
    try {
        thread->main();
    } catch (const Exception& e) {
        reportUncaught(e.getMessage().c_str());
    } catch (const std::exception& e) {
        reportUncaught(e.what());
    } catch (...) {
        // The unwinding of makeCancellationPoint() has no C++ type: let it end the thread.
        if (abi::__cxa_current_exception_type() == nullptr) throw;
        reportUncaught("unknown exception");
    }
    // Clears mRunning and wakes every wait() caller; a thread ended by makeCancellationPoint()
    // does the same there before pthread_exit().
    thread->finish();
    return nullptr;
}

void Thread::finish() {
    lock();
    mRunning = false;
    broadcast();
    unlock();
}

void Thread::makeCancellationPoint() {
    lock();
    // Cancellation takes effect only at these explicit checks; mRunning is cleared and waiters are
    // woken here because finish() is never reached after pthread_exit().
    if (mCancel) {
        mRunning = false;
        broadcast();
        unlock();
        pthread_exit(nullptr);
    }
    unlock();
}

bool Thread::isSelf() const {
    // False before the first run(), when no pthread_t exists yet.
    return mThread && pthread_equal(*mThread, pthread_self()) != 0;
}

void Thread::wait(bool takeLock) {
    // takeLock is false when the caller already holds this thread's lock.
    if (takeLock) lock();
    while (mRunning) Condition::wait(0);
    if (takeLock) unlock();
}

void Thread::sleep(double seconds) {
    if (seconds < 0) throw Exception(OtherError, "Thread::sleep() invalid time");
    timespec duration;
    if (seconds < kWholeSecondSleep) {
        // E.g. 2.5 s gives 2500000 us, so 2 s and 500000000 ns; from 1000 s on, e.g. 1000.7, only
        // the 1000 whole seconds are slept.
        long micros = static_cast<long>(seconds * 1000000.0);
        duration.tv_sec = micros / 1000000L;
        duration.tv_nsec = (micros % 1000000L) * 1000L;
    } else {
        duration.tv_sec = static_cast<time_t>(seconds);
        duration.tv_nsec = 0;
    }
    // A signal handled meanwhile cuts the sleep short: sleep on for the time that is left.
    int result;
    while ((result = nanosleep(&duration, &duration)) != 0 && errno == EINTR) {
    }
    if (result != 0) throw Exception(OtherError, "Thread::sleep() can't sleep");
}

}  // namespace Threading
}  // namespace PACC
