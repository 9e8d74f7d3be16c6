// Base64 decoding over the caller's buffer (see Base64.h).
#include "base/Base64.h"

namespace {

constexpr int NOT_IN_ALPHABET = -1;
constexpr int BITS_PER_CHAR = 6;
constexpr int BITS_PER_BYTE = 8;
constexpr unsigned BYTE_MASK = 0xFF;

int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return NOT_IN_ALPHABET;
}

}  // namespace

namespace Base64 {

// Decoding stops at the first character outside the alphabet, so '=' padding, whitespace or the
// terminator ends it; "TWE=" yields two bytes and drops the two leftover bits. The output is
// always terminated, so at most capacity - 1 bytes are written, and a null input gives an empty
// result.
std::size_t decode(const char* in, unsigned char* out, std::size_t capacity) {
    if (out == nullptr || capacity == 0) return 0;
    std::size_t written = 0;
    if (in != nullptr) {
        unsigned bits = 0;
        int held = 0;
        for (const char* p = in; valueOf(*p) != NOT_IN_ALPHABET; ++p) {
            bits = (bits << BITS_PER_CHAR) | static_cast<unsigned>(valueOf(*p));
            held += BITS_PER_CHAR;
            if (held < BITS_PER_BYTE) continue;
            held -= BITS_PER_BYTE;
            // Stops while one byte is still free for the terminator.
            if (written + 1 >= capacity) break;
            out[written++] = static_cast<unsigned char>((bits >> held) & BYTE_MASK);
        }
    }
    out[written] = 0;
    return written;
}

}  // namespace Base64
