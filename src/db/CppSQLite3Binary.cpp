// Text encoding of binary values and the holder that converts between binary and encoded form.
#include "db/CppSQLite3Binary.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "db/CppSQLite3Exception.h"

namespace {

const int kByteValues = 256;
// The escape byte starts a two-byte pair; the marker is written alone for an empty input.
const unsigned char kEscape = 1;
const unsigned char kApostrophe = '\'';
const unsigned char kEmptyMarker = 'x';

// Bytes needed for the encoding of length bytes, terminator included; -1 when it cannot be
// represented.
int encodedCapacity(int length) {
    if (length < 0) return -1;
    // The product is computed in long long so that 257 * length cannot overflow int. For example,
    // length 254 gives 3 + 257 = 260 bytes.
    long long capacity = 3 + (257LL * length) / 254;
    return capacity > INT_MAX ? -1 : static_cast<int>(capacity);
}

// The offset that leaves the fewest input bytes needing an escape.
int chooseOffset(const unsigned char* in, int n) {
    // A candidate offset c collides with input values c, c + 1 and c + 39 (mod 256), which become
    // 0, 1 and the apostrophe once c is subtracted. The offset with the fewest such bytes wins. 0
    // and the apostrophe are never tried because the offset itself is written as the first output
    // byte.
    int counts[kByteValues] = {0};
    for (int i = 0; i < n; i++) counts[in[i]]++;
    int best = n;
    int offset = 1;
    for (int candidate = 1; candidate < kByteValues; candidate++) {
        if (candidate == kApostrophe) continue;
        int hits = counts[candidate] + counts[(candidate + 1) & 0xff] +
                   counts[(candidate + kApostrophe) & 0xff];
        if (hits < best) {
            best = hits;
            offset = candidate;
            // Only a strictly smaller count replaces the best, so ties keep the lowest candidate;
            // a count of zero cannot be beaten.
            if (hits == 0) break;
        }
    }
    return offset;
}

}  // namespace

int sqlite3_encode_binary(const unsigned char* in, int n, unsigned char* out) {
    // Empty input becomes "x" with length 1, and decoding "x" yields zero bytes because the
    // terminator follows at once.
    if (n <= 0 || in == nullptr) {
        out[0] = kEmptyMarker;
        out[1] = 0;
        return 1;
    }
    int offset = chooseOffset(in, n);
    int j = 0;
    out[j++] = static_cast<unsigned char>(offset);
    for (int i = 0; i < n; i++) {
        // Escape codes 1, 2 and 3 stand for 0, 1 and the apostrophe, so no output byte is 0 or the
        // apostrophe.
        unsigned char x = static_cast<unsigned char>((in[i] - offset) & 0xff);
        if (x == 0 || x == 1 || x == kApostrophe) {
            out[j++] = kEscape;
            out[j++] = x == 0 ? 1 : (x == 1 ? 2 : 3);
        } else {
            out[j++] = x;
        }
    }
    out[j] = 0;
    return j;
}

int sqlite3_decode_binary(const unsigned char* in, unsigned char* out) {
    if (in[0] == 0) return 0;
    int offset = in[0];
    int i = 1;
    int j = 0;
    int c;
    // Decoding in place works because the output index stays behind the input index: the offset
    // byte writes nothing and each output byte consumes at least one input byte.
    while ((c = in[i++]) != 0) {
        if (c == kEscape) {
            c = in[i++];
            if (c == 1) {
                c = 0;
            } else if (c == 2) {
                c = 1;
            } else if (c == 3) {
                c = kApostrophe;
            } else {
                // Any other byte after an escape gives -1, including the terminator right after an
                // escape.
                return -1;
            }
        }
        out[j++] = static_cast<unsigned char>((c + offset) & 0xff);
    }
    return j;
}

CppSQLite3Binary::CppSQLite3Binary()
    : buffer_(nullptr), binaryLength_(0), bufferLength_(0), encodedLength_(0), encoded_(false) {}

CppSQLite3Binary::~CppSQLite3Binary() {
    clear();
}

// std::free on null does nothing, so clearing twice is harmless.
void CppSQLite3Binary::clear() {
    std::free(buffer_);
    buffer_ = nullptr;
    binaryLength_ = 0;
    bufferLength_ = 0;
    encodedLength_ = 0;
    encoded_ = false;
}

unsigned char* CppSQLite3Binary::allocBuffer(int length) {
    clear();
    // The capacity covers the encoded form. Length 0 still gets 3 bytes, enough for "x" and its
    // terminator.
    int capacity = encodedCapacity(length);
    if (capacity < 0) throw CppSQLite3Exception(CPPSQLITE_ERROR, CppSQLite3Text::kCannotAllocate);
    buffer_ = static_cast<unsigned char*>(std::malloc(capacity));
    if (buffer_ == nullptr) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, CppSQLite3Text::kCannotAllocate);
    }
    // The first binaryLength_ bytes are left for the caller to fill; nothing is written here.
    binaryLength_ = length;
    bufferLength_ = capacity;
    encoded_ = false;
    return buffer_;
}

void CppSQLite3Binary::setBinary(const unsigned char* data, int length) {
    // Null data is stored as zero bytes and later encodes as "x".
    if (data == nullptr) length = 0;
    unsigned char* buffer = allocBuffer(length);
    if (length > 0) std::memcpy(buffer, data, length);
}

void CppSQLite3Binary::setEncoded(const unsigned char* text) {
    clear();
    if (text == nullptr) text = reinterpret_cast<const unsigned char*>("");
    size_t length = std::strlen(reinterpret_cast<const char*>(text));
    // The check keeps length + 1 and the int fields within range.
    if (length >= static_cast<size_t>(INT_MAX)) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, CppSQLite3Text::kCannotAllocate);
    }
    buffer_ = static_cast<unsigned char*>(std::malloc(length + 1));
    if (buffer_ == nullptr) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, CppSQLite3Text::kCannotAllocate);
    }
    std::memcpy(buffer_, text, length + 1);
    encodedLength_ = static_cast<int>(length);
    bufferLength_ = encodedLength_ + 1;
    encoded_ = true;
}

const unsigned char* CppSQLite3Binary::getEncoded() {
    if (!encoded_) {
        // Encode from a copy into a buffer sized for this length (the current buffer may
        // come from a shorter encoded text).
        int length = binaryLength_;
        unsigned char* copy = static_cast<unsigned char*>(std::malloc(length > 0 ? length : 1));
        if (copy == nullptr) {
            throw CppSQLite3Exception(CPPSQLITE_ERROR, CppSQLite3Text::kCannotAllocate);
        }
        if (length > 0) std::memcpy(copy, buffer_, length);
        try {
            // allocBuffer frees the old buffer, which is why the bytes were copied first; on
            // failure the copy is freed and the exception passes on.
            allocBuffer(length);
        } catch (...) {
            std::free(copy);
            throw;
        }
        encodedLength_ = sqlite3_encode_binary(copy, length, buffer_);
        std::free(copy);
        encoded_ = true;
    }
    return buffer_;
}

const unsigned char* CppSQLite3Binary::getBinary() {
    if (encoded_) {
        // Decoding happens in place. If an escape is invalid the exception leaves the encoded text
        // and encoded_ unchanged.
        int length = sqlite3_decode_binary(buffer_, buffer_);
        if (length == -1) {
            throw CppSQLite3Exception(CPPSQLITE_ERROR, CppSQLite3Text::kCannotDecode);
        }
        binaryLength_ = length;
        encoded_ = false;
    }
    return buffer_;
}

int CppSQLite3Binary::getBinaryLength() {
    // Decoding first, when needed, makes the length match the binary form even after setEncoded.
    getBinary();
    return binaryLength_;
}
