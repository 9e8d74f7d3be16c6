// The one bounded copy into a fixed character buffer: never past its capacity, always
// terminated.
#pragma once

#include <cstddef>
#include <cstring>

// Copies at most len bytes of src, and no more than capacity - 1, into dst and terminates it.
// Returns the number of bytes copied; nothing is written when capacity is 0.
inline std::size_t copyBounded(char* dst, std::size_t capacity, const char* src, std::size_t len) {
    if (capacity == 0) return 0;
    if (len > capacity - 1) len = capacity - 1;
    if (len > 0) std::memcpy(dst, src, len);
    dst[len] = '\0';
    return len;
}

// The text of src (up to its terminator), bounded as above.
inline std::size_t copyText(char* dst, std::size_t capacity, const char* src) {
    if (capacity == 0) return 0;
    return copyBounded(dst, capacity, src, src == nullptr ? 0 : strnlen(src, capacity - 1));
}
