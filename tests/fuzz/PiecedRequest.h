// What the fuzz targets of the cash-register listeners share: a request sent in up to three
// pieces over a socket pair to a listener driven step by step (each piece is gathered before
// the next is sent; after the last the cash register ends its sending), the answer read to the
// close, and the tests of the answer.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "front/CashAnswer.h"
#include "front/RequestListener.h"
#include "fuzz/FuzzHome.h"
#include "pacc/SocketException.h"

namespace fuzzsupport {

constexpr std::size_t kCutBytes = 2;  // the two bytes before a request that say where to cut it

// What one request led to.
struct PiecedOutcome {
    std::size_t sent = 0;          // request bytes sent before the listener took the request
    std::size_t answerLength = 0;  // bytes of the answer, read to the close
};

// Opens a program's listener to the target: it is driven step by step, its pool never runs.
template <class Program>
class SteppedListener : public Program {
  public:
    using Program::Program;
    void hold(int descriptor) { this->holdConnection(descriptor); }
    void gatherWhatCame() { this->awaitActivity(0.0); }
    int due() { return this->takeDue(); }
    void serve(int descriptor) { this->main(descriptor, nullptr); }
};

// Reads to the close, at most room bytes; the length read.
inline std::size_t readToClose(int descriptor, char* answer, std::size_t room) {
    std::size_t total = 0;
    while (total < room) {
        const ssize_t n = ::read(descriptor, answer + total, room - total);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

// Sends request cut before cutA and cutB (each taken modulo size + 1) to listener, each piece
// once the one before it was gathered, until the listener takes the request; serves it and
// reads the answer into answer (room bytes). size is at least 1.
template <class Listener>
PiecedOutcome serveInPieces(Listener& listener, const std::uint8_t* request, std::size_t size,
                            std::uint8_t cutA, std::uint8_t cutB, char* answer, std::size_t room) {
    std::size_t ends[3] = {cutA % (size + 1), cutB % (size + 1), size};
    if (ends[0] > ends[1]) std::swap(ends[0], ends[1]);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) __builtin_trap();
    const int cashRegister = pair[1];
    listener.hold(pair[0]);
    PiecedOutcome outcome;
    int due = -1;
    for (std::size_t end : ends) {
        if (end > outcome.sent) {
            const std::size_t count = end - outcome.sent;
            require(::write(cashRegister, request + outcome.sent, count) ==
                    static_cast<ssize_t>(count));
            outcome.sent = end;
        }
        listener.gatherWhatCame();
        due = listener.due();
        if (due >= 0) break;
    }
    if (due < 0) {
        ::shutdown(cashRegister, SHUT_WR);  // the rest never comes
        listener.gatherWhatCame();
        due = listener.due();
    }
    require(due == pair[0]);
    try {
        listener.serve(due);  // owns and closes the descriptor
    } catch (const PACC::Socket::Exception&) {
        __builtin_trap();  // the cash register has sent and reads: nothing may fail on the socket
    }
    outcome.answerLength = readToClose(cashRegister, answer, room);
    ::close(cashRegister);
    return outcome;
}

// The length of the text the listener judged: the bytes sent, up to its bound, cut at a NUL.
inline std::size_t judgedLength(const std::uint8_t* request, std::size_t sent, std::size_t bound) {
    std::size_t length = sent < bound ? sent : bound;
    const void* nul = std::memchr(request, '\0', length);
    if (nul != nullptr) {
        length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - request);
    }
    return length;
}

// True when the judged text fails the listener's length or checksum test.
inline bool malformed(const std::uint8_t* request, std::size_t length) {
    return length < Front::kMinRequestLength ||
           !Front::endsWithChecksum(reinterpret_cast<const char*>(request), length);
}

inline bool isBare1011(const char* answer, std::size_t length) {
    return length == sizeof Front::kBare1011 - 1 &&
           std::memcmp(answer, Front::kBare1011, length) == 0;
}

// Every answer is the bare "1011" or a text closed by its checksum.
inline bool wellFormedAnswer(const char* answer, std::size_t length) {
    return isBare1011(answer, length) ||
           (length > Front::kChecksumLength && Front::endsWithChecksum(answer, length));
}

}  // namespace fuzzsupport
