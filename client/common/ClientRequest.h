// Building a request text of a client operation: bounded formatting and the closing checksum.
#pragma once

#include <cstddef>

namespace client {

// Length of the checksum that closes every request.
constexpr int kChecksumLength = 2;

// Formats the request into request (size bytes) and appends the two checksum characters of
// the whole formatted text. False, with an empty request, when the text and its checksum do not
// fit: a cut request is never sent, since its checksum would make the cut text look whole.
bool formatRequest(char* request, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace client
