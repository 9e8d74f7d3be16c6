// A POSIX condition variable used together with its own mutex.
#pragma once

#include <pthread.h>

#include <memory>

#include "pacc/ThreadingMutex.h"

namespace PACC {
namespace Threading {

// A Mutex plus one heap-allocated POSIX condition variable. signal(), broadcast() and
// wait() release the object's own lock before raising OtherError.
class Condition : public Mutex {
  public:
    Condition();  // OtherError "Threading::Condition() can't create!"
    ~Condition();

    void signal() const;
    void broadcast() const;

    // Called with the lock held. seconds <= 0 waits without limit; otherwise the wait ends
    // at a wall-clock deadline. Returns false when the time-out elapsed, true when woken.
    bool wait(double seconds = 0) const;

  private:
    std::unique_ptr<pthread_cond_t> mCondition;
};

}  // namespace Threading
}  // namespace PACC
