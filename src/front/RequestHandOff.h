// Hand-off of an accepted request from the listener to the worker thread: one pending request
// at a time, copied into the program's shared request buffer and taken exactly once.
//
// Listener side (a submit handler): offer() copies the request under the buffer's mutex,
// marks it pending and signals the worker's condition variable under the worker's mutex.
// Worker side: take() waits with a predicate until a request is pending and not yet taken,
// copies it and returns a TakenRequest; the request stays pending (offer() refuses the next)
// until the TakenRequest releases it, explicitly or when it leaves scope. A program whose worker
// may take the next request while it finishes one queues it: it becomes pending at the release.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace Front {

class TakenRequest;

class HandOff {
  public:
    // shared: the program's request buffer (capacity characters, sMSG_IN) under sharedMutex
    // (msg_in_mutex); wake and wakeMutex: the worker's condition variable and its mutex, which
    // also guards the pending marks.
    constexpr HandOff(char* shared, std::size_t capacity, pthread_mutex_t* sharedMutex,
                      pthread_cond_t* wake, pthread_mutex_t* wakeMutex)
        : mShared(shared),
          mCapacity(capacity),
          mSharedMutex(sharedMutex),
          mWake(wake),
          mWakeMutex(wakeMutex) {}
    HandOff(const HandOff&) = delete;
    HandOff& operator=(const HandOff&) = delete;

    // True while a request is handed over and the worker has not released it yet.
    bool isPending() const;

    // Listener: copies the first len bytes of request (up to a NUL, cut to fit the buffer,
    // always terminated) into the cleared buffer, marks it pending and wakes the worker.
    // False, with nothing copied or signalled, when a request is already pending or request
    // is null. Only one thread may offer.
    bool offer(const char* request, std::size_t len);

    // Listener: offer(), also while the worker still finishes the request it took: this one
    // then runs next, taken once the worker releases that one. False, with nothing copied or
    // signalled, when a request waits to be taken already or request is null. Only one thread
    // may queue or offer.
    bool queue(const char* request, std::size_t len);

    // True when queue() would take a request now: none waits to be taken.
    bool canQueue() const;

    // Listener: copies a request into the cleared buffer for the record only, without handing
    // it over or waking the worker. Nothing is copied while a request is pending: the buffer
    // then belongs to that request until the worker releases it. False when nothing was copied.
    bool keep(const char* request, std::size_t len);

    // Worker: waits until a request is pending and not yet taken, copies it into out (at most
    // capacity - 1 bytes, terminated) and returns the guard that releases it.
    TakenRequest take(char* out, std::size_t capacity);

    // The same without the guard: returns the length copied; the caller calls release().
    std::size_t takeUnguarded(char* out, std::size_t capacity);

    // Worker: the request taken last has been started (or will not run); a new one may come.
    void release();

  private:
    // Clears the buffer and copies the text of request (at most len bytes) into it.
    void copyIn(const char* request, std::size_t len);

    char* mShared;
    std::size_t mCapacity;
    pthread_mutex_t* mSharedMutex;
    pthread_cond_t* mWake;
    pthread_mutex_t* mWakeMutex;
    bool mPending = false;  // guarded by *mWakeMutex: handed over, not yet released
    bool mTaken = false;    // guarded by *mWakeMutex: the worker has copied the pending request
    bool mNext = false;     // guarded by *mWakeMutex: a queued request waits for the release
};

// The worker's hold on a taken request: releases the hand-off once, when released explicitly
// or when it leaves scope (an exception included).
class TakenRequest {
  public:
    TakenRequest(TakenRequest&& other) noexcept;
    TakenRequest(const TakenRequest&) = delete;
    TakenRequest& operator=(const TakenRequest&) = delete;
    TakenRequest& operator=(TakenRequest&&) = delete;
    ~TakenRequest();

    // Characters of the request as copied.
    std::size_t length() const { return mLength; }
    // Releases the hand-off unless already released.
    void release();
    bool released() const { return mHandOff == nullptr; }

  private:
    friend class HandOff;
    TakenRequest(HandOff* handOff, std::size_t length) : mHandOff(handOff), mLength(length) {}

    HandOff* mHandOff;  // null once released
    std::size_t mLength;
};

}  // namespace Front
