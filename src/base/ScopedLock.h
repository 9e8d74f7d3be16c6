// Holds a POSIX mutex for the life of a scope, so that an exception never leaves it locked.
#pragma once

#include <pthread.h>

class ScopedLock {
  public:
    explicit ScopedLock(pthread_mutex_t* mutex) : mMutex(mutex) { pthread_mutex_lock(mMutex); }
    ~ScopedLock() { pthread_mutex_unlock(mMutex); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

  private:
    pthread_mutex_t* mMutex;
};
