// The one receive loop of a framed host answer: a wait before each receive, receives bounded by
// the caller's buffer, the announced total read from the frame's header, and how the read ended.
// The callers keep their own log lines through the steps below.
#pragma once

#include <climits>
#include <cstddef>
#include <functional>
#include <optional>

#include "hostlink/HostFrame.h"
#include "pacc/SocketException.h"
#include "pacc/SocketTCP.h"

namespace FramedReceive {

// How a read ended.
enum class End {
    Complete,          // the announced total is in
    TimedOut,          // nothing became ready within the wait
    SocketError,       // a receive failed (Result::error)
    HeaderIncomplete,  // the header was not whole after the first receive (headerOnFirstReceive)
    HeaderInvalid,     // the header announces no length
    TooLong,           // the announced total passes Plan::maxTotal
    BufferFull,        // the buffer filled before the total was in
    ReceiveLimit,      // Plan::maxReceives receives were made
};

// Reads the announced total from the first count bytes of data: HEADER_INCOMPLETE while
// more bytes are needed, HEADER_INVALID when they announce no length.
using HeaderReader = std::function<HostFrame::HeaderState(const char* data, std::size_t count,
                                                          unsigned long* total)>;

// The header of the MU and VAS frame after a merchant identifier of merchantLen characters.
HeaderReader merchantHeader(std::size_t merchantLen);

// The header of an SSA frame whose length digits stand at a fixed offset: judged once the
// offset and digits bytes are in; the total is the value of the leading decimal digits there
// (reading stops at the first other character; none reads as 0).
HeaderReader decimalAt(std::size_t offset, std::size_t digits);

// The header of an SSA frame whose length is field `field` (from 1) of the sep-separated
// bytes: judged once that field has ended (its separator is in) or maxChars of it are in; the
// total is the value of its leading decimal digits within maxChars (none reads as 0).
HeaderReader decimalField(int field, std::size_t maxChars, char sep);

// Where the bytes go and the rules of one read.
struct Plan {
    char* data = nullptr;                // the bytes received, from offset 0
    std::size_t room = 0;                // most bytes the receives write into data (no terminator)
    int waitSeconds = 0;                 // wait for readability before each receive
    unsigned chunkBytes = 0;             // most bytes one receive asks for
    int maxReceives = 0;                 // receives of one read; 0: no limit
    unsigned long maxTotal = ULONG_MAX;  // a larger announced total ends the read (TooLong)
    // The header is judged on the first receive only: still incomplete then, the read ends.
    bool headerOnFirstReceive = false;
    // No receive asks for bytes past the announced total; otherwise only the room bounds it.
    bool askWithinTotal = true;
    // A full buffer ends the read only once more bytes are ready (a wait that times out ends it
    // as TimedOut); otherwise it ends at once.
    bool fullOnlyWhenMoreArrives = false;
    // A header still unreadable when the buffer is full, or invalid, makes what came the whole
    // answer (its total is the bytes received); otherwise the read ends there.
    bool unreadableHeaderIsWhole = false;
};

// The state of a read.
struct Progress {
    std::size_t received = 0;  // bytes received (the last receive may pass the total)
    int receives = 0;          // receives made
    bool known = false;        // the total has been read from the header
    unsigned long total = 0;   // the announced total, once known
};

// What the caller does along the read; each step may be left empty.
struct Steps {
    std::function<void(const Progress&)> beforeReceive;
    std::function<void(const Progress&)> afterReceive;
    // The total is known (before the check against Plan::maxTotal).
    std::function<void(const Progress&)> announced;
    // The total fits: the buffer the answer moves to (it holds total bytes); the bytes received
    // so far, up to the total, are copied there. Null, or no step, keeps the caller's buffer.
    std::function<char*(const Progress&)> moveTo;
    // After each receive once the total is known.
    std::function<void(const Progress&)> counted;
};

struct Result {
    End end = End::Complete;
    Progress progress;
    char* data = nullptr;  // where the bytes are: Plan::data, or the buffer of Steps::moveTo
    std::optional<PACC::Socket::Exception> error;  // the failure of a SocketError
};

// Reads one framed answer from socket. Never writes past the room of the buffer in use and
// raises no socket exception (a failed receive ends the read as SocketError).
Result receive(PACC::Socket::TCP& socket, const Plan& plan, const HeaderReader& header,
               const Steps& steps = Steps());

}  // namespace FramedReceive
