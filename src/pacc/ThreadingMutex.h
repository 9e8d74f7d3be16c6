// A non-recursive POSIX mutex owned by an object.
#pragma once

#include <pthread.h>

#include <memory>

namespace PACC {
namespace Threading {

// Wraps one heap-allocated POSIX mutex with default attributes. Failures raise
// PACC::Threading::Exception.
class Mutex {
  public:
    Mutex();  // OtherError "Mutex::Mutex() can't create!"
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() const;     // WouldDeadLock "Mutex::lock() can't lock!"
    bool tryLock() const;  // false when held elsewhere; OtherError on any other failure
    void unlock() const;   // MutexNotOwned "Mutex::unlock() can't unlock!"

  protected:
    pthread_mutex_t* nativeMutex() const { return mMutex.get(); }

  private:
    std::unique_ptr<pthread_mutex_t> mMutex;
};

}  // namespace Threading
}  // namespace PACC
