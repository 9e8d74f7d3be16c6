// POSIX condition variable wrapper of the thread layer.
#include "pacc/ThreadingCondition.h"

#include <sys/time.h>

#include <cerrno>
#include <cmath>

#include "pacc/ThreadingException.h"

namespace PACC {
namespace Threading {

namespace {
const long kNanosPerSecond = 1000000000L;

// Absolute wall-clock deadline `seconds` from now.
timespec deadlineAfter(double seconds) {
    timeval now;
    gettimeofday(&now, nullptr);
    timespec deadline;
    // pthread_cond_timedwait() takes an absolute time, so whole seconds and the fraction are added
    // to now separately; e.g. now 10.700000 s and seconds 1.5 give 11 s and 1200000000 ns, carried
    // below to 12 s and 200000000 ns.
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(seconds);
    deadline.tv_nsec =
        now.tv_usec * 1000L + static_cast<long>(1e9 * (seconds - std::floor(seconds)));
    if (deadline.tv_nsec > kNanosPerSecond - 1) {
        deadline.tv_nsec -= kNanosPerSecond;
        deadline.tv_sec += 1;
    }
    return deadline;
}
}  // namespace

Condition::Condition() : mCondition(new pthread_cond_t) {
    if (pthread_cond_init(mCondition.get(), nullptr) != 0) {
        throw Exception(OtherError, "Threading::Condition() can't create!");
    }
}

Condition::~Condition() {
    // Destroying fails with EBUSY while a thread still waits, so waiters are woken until the
    // destroy succeeds.
    while (pthread_cond_destroy(mCondition.get()) == EBUSY) {
        pthread_cond_broadcast(mCondition.get());
    }
}

void Condition::signal() const {
    if (pthread_cond_signal(mCondition.get()) != 0) {
        unlock();
        throw Exception(OtherError, "Condition::signal() invalid condition!");
    }
}

void Condition::broadcast() const {
    if (pthread_cond_broadcast(mCondition.get()) != 0) {
        unlock();
        throw Exception(OtherError, "Condition::broadcast() invalid condition!");
    }
}

bool Condition::wait(double seconds) const {
    int result;
    if (seconds <= 0) {
        result = pthread_cond_wait(mCondition.get(), nativeMutex());
    } else {
        timespec deadline = deadlineAfter(seconds);
        result = pthread_cond_timedwait(mCondition.get(), nativeMutex(), &deadline);
    }
    // A true result may also be a spurious wake-up, so callers recheck their condition in a loop,
    // as Thread::wait() does.
    if (result == 0) return true;
    if (result == ETIMEDOUT) return false;
    unlock();
    throw Exception(OtherError, "Condition::wait() invalid condition!");
}

}  // namespace Threading
}  // namespace PACC
