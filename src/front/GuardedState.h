// Shared state between the listener and the worker: an int and a text of fixed capacity, each
// read and written only under a mutex that the program names (one mutex may guard several).
#pragma once

#include <pthread.h>

#include <cstddef>

namespace Front {

// An int of the program (such as the operation state) under its mutex.
class GuardedValue {
  public:
    constexpr GuardedValue(int* value, pthread_mutex_t* mutex) : mValue(value), mMutex(mutex) {}

    void set(int value);
    int get() const;

  private:
    int* mValue;
    pthread_mutex_t* mMutex;
};

// A text store of the program (capacity characters, always terminated) under its mutex.
class GuardedText {
  public:
    // Called with the stored text after a write, still under the mutex (a trace of the value).
    using Echo = void (*)(const char* stored);

    constexpr GuardedText(char* store, std::size_t capacity, pthread_mutex_t* mutex)
        : mStore(store), mCapacity(capacity), mMutex(mutex) {}

    // Clears the store and keeps at most capacity - 1 characters of text (null: empty).
    void set(const char* text, Echo echo = nullptr);
    // Appends as much of text as fits within capacity - 1 characters in all.
    void append(const char* text, Echo echo = nullptr);
    // Clears size characters of out and copies at most size - 1 characters of the text into it.
    void get(char* out, std::size_t size) const;

    std::size_t capacity() const { return mCapacity; }

  private:
    char* mStore;
    std::size_t mCapacity;
    pthread_mutex_t* mMutex;
};

}  // namespace Front
