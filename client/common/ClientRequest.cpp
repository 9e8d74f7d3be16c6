// Building a request text of a client operation: bounded formatting and the closing checksum.
#include "client/common/ClientRequest.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/Checksum.h"

namespace client {

bool formatRequest(char* request, size_t size, const char* format, ...) {
    if (request == nullptr || size == 0) return false;
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(request, size, format, args);
    va_end(args);
    if (length < 0 || static_cast<size_t>(length) + kChecksumLength >= size) {
        request[0] = '\0';
        return false;
    }
    char checksum[kChecksumLength + 1] = {};
    CalcolaCK(request, length, checksum);
    std::memcpy(request + length, checksum, sizeof checksum);
    return true;
}

}  // namespace client
