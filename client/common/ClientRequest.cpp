// Building a request text of a client operation: bounded formatting and the closing checksum.
#include "client/common/ClientRequest.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/Checksum.h"

namespace client {

namespace {

constexpr char kFieldSeparator = ';';
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

size_t separatorsIn(const char* text, size_t length) {
    size_t count = 0;
    for (size_t i = 0; i < length; ++i) count += text[i] == kFieldSeparator ? 1 : 0;
    return count;
}

// Bytes are compared as unsigned, so bytes from 0x80 up are never taken for control characters.
bool holdsControlCharacter(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < kFirstPrintable || c == kDelete) return true;
    }
    return false;
}

// True when the formatted text has no separator but those of the format and no control
// character.
bool fieldsIntact(const char* format, const char* text, size_t length) {
    // A ';' brought in by an argument raises the count. With format "%s;%s" and arguments "a;" and
    // "b", the text "a;;b" holds 2 separators against 1, so the request is ForeignText.
    return separatorsIn(text, length) == separatorsIn(format, std::strlen(format)) &&
           !holdsControlCharacter(text, length);
}

}  // namespace

RequestBuild formatRequest(char* request, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const RequestBuild build = formatRequestList(request, size, format, args);
    va_end(args);
    return build;
}

RequestBuild formatRequestList(char* request, size_t size, const char* format, va_list args) {
    if (request == nullptr || size == 0) return RequestBuild::TooLong;
    const int length = std::vsnprintf(request, size, format, args);
    // Room is needed for the text, two checksum characters and the terminator. With size 10, a
    // length of 7 fits (7 + 2 < 10), while a length of 8 does not (10 >= 10).
    if (length < 0 || static_cast<size_t>(length) + kChecksumLength >= size) {
        request[0] = '\0';
        return RequestBuild::TooLong;
    }
    if (!fieldsIntact(format, request, static_cast<size_t>(length))) {
        request[0] = '\0';
        return RequestBuild::ForeignText;
    }
    char checksum[kChecksumLength + 1] = {};
    CalcolaCK(request, length, checksum);
    // Copies the two checksum characters and the checksum's zero terminator, closing the request
    // at length + 2.
    std::memcpy(request + length, checksum, sizeof checksum);
    return RequestBuild::Ready;
}

}  // namespace client
