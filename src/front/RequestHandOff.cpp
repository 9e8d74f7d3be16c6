// Hand-off of an accepted request from the listener to the worker thread (see RequestHandOff.h).
#include "front/RequestHandOff.h"

#include <cstring>

#include "base/BoundedCopy.h"
#include "base/ScopedLock.h"

namespace Front {

bool HandOff::isPending() const {
    ScopedLock lock(mWakeMutex);
    return mPending;
}

void HandOff::copyIn(const char* request, std::size_t len) {
    const std::size_t textLen = strnlen(request, len);
    ScopedLock lock(mSharedMutex);
    std::memset(mShared, 0, mCapacity);
    copyBounded(mShared, mCapacity, request, textLen);
}

bool HandOff::keep(const char* request, std::size_t len) {
    if (request == nullptr || isPending()) return false;
    copyIn(request, len);
    return true;
}

bool HandOff::offer(const char* request, std::size_t len) {
    if (request == nullptr) return false;
    // Only one thread offers, so nothing can become pending between this test and the mark
    // below; the worker reads the buffer only while a request is pending.
    if (isPending()) return false;
    copyIn(request, len);
    ScopedLock lock(mWakeMutex);
    mPending = true;
    mTaken = false;
    pthread_cond_signal(mWake);
    return true;
}

bool HandOff::canQueue() const {
    ScopedLock lock(mWakeMutex);
    return !mPending || (mTaken && !mNext);
}

bool HandOff::queue(const char* request, std::size_t len) {
    if (request == nullptr) return false;
    // Only one thread queues or offers, so what canQueue saw holds until the mark below; the
    // worker copied the request it holds when it took it, so the buffer is free.
    if (!canQueue()) return false;
    copyIn(request, len);
    ScopedLock lock(mWakeMutex);
    if (mPending) {
        mNext = true;
        return true;
    }
    mPending = true;
    mTaken = false;
    pthread_cond_signal(mWake);
    return true;
}

TakenRequest HandOff::take(char* out, std::size_t capacity) {
    return TakenRequest(this, takeUnguarded(out, capacity));
}

std::size_t HandOff::takeUnguarded(char* out, std::size_t capacity) {
    {
        ScopedLock lock(mWakeMutex);
        while (!mPending || mTaken) pthread_cond_wait(mWake, mWakeMutex);
        mTaken = true;
    }
    ScopedLock lock(mSharedMutex);
    return copyBounded(out, capacity, mShared, strnlen(mShared, mCapacity));
}

void HandOff::release() {
    ScopedLock lock(mWakeMutex);
    mTaken = false;
    mPending = mNext;
    if (mNext) pthread_cond_signal(mWake);
    mNext = false;
}

TakenRequest::TakenRequest(TakenRequest&& other) noexcept
    : mHandOff(other.mHandOff), mLength(other.mLength) {
    other.mHandOff = nullptr;
}

TakenRequest::~TakenRequest() {
    release();
}

void TakenRequest::release() {
    if (mHandOff == nullptr) return;
    HandOff* handOff = mHandOff;
    mHandOff = nullptr;
    handOff->release();
}

}  // namespace Front
