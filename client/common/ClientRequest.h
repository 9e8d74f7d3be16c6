// Building a request text of a client operation: bounded formatting and the closing checksum.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace client {

// Length of the checksum that closes every request.
constexpr int kChecksumLength = 2;

// What formatRequest made of a request.
enum class RequestBuild {
    Ready,       // formatted whole and closed by its checksum
    TooLong,     // the text and its checksum do not fit
    ForeignText  // an argument put a field separator ';' or a control character into the text
};

// Formats the request into request (size bytes) and appends the two checksum characters of
// the whole formatted text. A cut request is never kept, since its checksum would make the cut
// text look whole; nor is one in which an argument (a caller's text) holds a ';' or a control
// character (below 0x20, or 0x7F) in the part the format takes of it: that text would start
// another field or break the request. The format itself holds no control character; its own
// ';' are the field separators. request is empty unless Ready.
RequestBuild formatRequest(char* request, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// formatRequest with the arguments as a va_list.
RequestBuild formatRequestList(char* request, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

}  // namespace client
