// Standard Base64 text (A-Z, a-z, 0-9, '+', '/') read back into bytes.
#pragma once

#include <cstddef>

namespace Base64 {

// Decodes in up to its first character outside the alphabet ('=' and the terminator
// included) into out (capacity bytes), then writes a NUL after the bytes. Whole groups of four
// characters give three bytes; a last group of two or three characters gives one or two; a
// lone last character gives none. Decoding stops early when the next byte and the NUL would
// not fit. Returns the bytes written (the NUL not counted); 0 for capacity 0 (nothing written)
// or a null text.
std::size_t decode(const char* in, unsigned char* out, std::size_t capacity);

}  // namespace Base64
