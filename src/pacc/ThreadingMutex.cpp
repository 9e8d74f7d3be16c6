// POSIX mutex wrapper of the thread layer.
#include "pacc/ThreadingMutex.h"

#include <cerrno>

#include "pacc/ThreadingException.h"

namespace PACC {
namespace Threading {

Mutex::Mutex() : mMutex(new pthread_mutex_t) {
    if (pthread_mutex_init(mMutex.get(), nullptr) != 0) {
        throw Exception(OtherError, "Mutex::Mutex() can't create!");
    }
}

Mutex::~Mutex() {
    // A mutex still held elsewhere cannot be destroyed: wait for its holder once and retry.
    while (pthread_mutex_destroy(mMutex.get()) == EBUSY) {
        pthread_mutex_lock(mMutex.get());
        pthread_mutex_unlock(mMutex.get());
    }
}

void Mutex::lock() const {
    if (pthread_mutex_lock(mMutex.get()) != 0) {
        throw Exception(WouldDeadLock, "Mutex::lock() can't lock!");
    }
}

bool Mutex::tryLock() const {
    int result = pthread_mutex_trylock(mMutex.get());
    if (result == 0) return true;
    if (result == EBUSY) return false;
    throw Exception(OtherError, "Mutex::trylock() can't trylock!");
}

void Mutex::unlock() const {
    if (pthread_mutex_unlock(mMutex.get()) != 0) {
        throw Exception(MutexNotOwned, "Mutex::unlock() can't unlock!");
    }
}

}  // namespace Threading
}  // namespace PACC
