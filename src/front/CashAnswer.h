// The checksum that closes the cash register's requests and answers, the answers in fixed
// buffers and the bare "1011".
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "pacc/SocketTCP.h"

namespace Front {

// Result of an accepted or answered request.
constexpr char kAccepted[] = "0";
// The four bytes, without fields or checksum, that answer a malformed request or a code
// outside the table.
constexpr char kBare1011[] = "1011";
// Characters of the checksum that closes every request and every other answer.
constexpr std::size_t kChecksumLength = 2;

// True when the last two of the len characters of text are the checksum (CalcolaCK, upper-case
// digits) of the others; false for a text shorter than the checksum.
bool endsWithChecksum(const char* text, std::size_t len);

// Sends the bare "1011". Raises PACC::Socket::Exception when it cannot be sent.
void sendBare1011(PACC::Socket::TCP* connection);

// Appends the two checksum characters (CalcolaCK) of the len characters in answer (size
// characters, terminator included) and terminates it. Returns the new length, or 0, with
// answer unchanged, when they do not fit.
std::size_t closeWithChecksum(char* answer, std::size_t len, std::size_t size);

// Closes the text in answer (capacity characters) with its checksum and sends the whole in one
// send; a text without room for the checksum is cut first, a capacity below 3 sends nothing.
// Raises PACC::Socket::Exception when the answer cannot be sent.
void sendWithChecksum(PACC::Socket::TCP* connection, char* answer, std::size_t capacity);

// A fixed answer buffer of N characters, formatted once and sent with its checksum.
template <std::size_t N>
struct AnswerBuffer {
    char text[N];

    // The text ends at the terminator vsnprintf writes; the rest of the buffer is never read.
    __attribute__((format(printf, 2, 3))) void format(const char* fmt, ...) {
        text[0] = '\0';
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(text, N, fmt, ap);
        va_end(ap);
    }
    void send(PACC::Socket::TCP* connection) { sendWithChecksum(connection, text, N); }
};

}  // namespace Front
