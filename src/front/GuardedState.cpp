// Shared int and text stores under the program's mutexes (see GuardedState.h).
#include "front/GuardedState.h"

#include <cstring>

#include "base/BoundedCopy.h"
#include "base/ScopedLock.h"

namespace Front {

void GuardedValue::set(int value) {
    ScopedLock lock(mMutex);
    *mValue = value;
}

int GuardedValue::get() const {
    ScopedLock lock(mMutex);
    return *mValue;
}

void GuardedText::set(const char* text, Echo echo) {
    ScopedLock lock(mMutex);
    // Clearing the whole store leaves none of a longer earlier text past the new terminator.
    std::memset(mStore, 0, mCapacity);
    copyText(mStore, mCapacity, text);
    // echo runs with the mutex still held.
    if (echo != nullptr) echo(mStore);
}

void GuardedText::append(const char* text, Echo echo) {
    ScopedLock lock(mMutex);
    // With zero capacity, capacity - 1 would wrap around, so the function returns first.
    if (mCapacity == 0) return;
    // used is at most capacity - 1, so the copy always has room for a terminator. With capacity 8
    // and a 7-character store, the room is 1.
    const std::size_t used = strnlen(mStore, mCapacity - 1);
    copyText(mStore + used, mCapacity - used, text);
    if (echo != nullptr) echo(mStore);
}

void GuardedText::get(char* out, std::size_t size) const {
    ScopedLock lock(mMutex);
    if (size == 0) return;
    std::memset(out, 0, size);
    // limit bounds the copy by both out and the store: a size of 4 with a stored "abcdef" copies
    // "abc".
    const std::size_t limit = size - 1 < mCapacity ? size - 1 : mCapacity;
    copyBounded(out, size, mStore, strnlen(mStore, limit));
}

}  // namespace Front
