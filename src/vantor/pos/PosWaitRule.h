// When a wait of vantor's PIN pad channel is over: the expected byte count, lengthened once by
// the receipt length of a payment or PagoPA answer, and the caller's buffer, which the wait
// never fills past its last byte. No I/O: the serial and the Ethernet wait feed it each byte.
#pragma once

#include <cstddef>

namespace Pos {
namespace WaitRule {

// One wait's progress.
struct State {
    std::size_t expected = 0;  // bytes to have before the rule looks at them
    std::size_t limit = 0;     // most bytes the wait may store (capacity - 1)
    bool lengthened = false;   // at most one lengthening per wait
};

// A wait for expected bytes into a buffer of capacity bytes (one stays for the terminator).
State begin(int expected, std::size_t capacity);

enum class Verdict {
    More,      // go on reading
    Complete,  // the expected bytes are in
    Full,      // the buffer is full: the wait ends with what it has
};

// After the count-th byte was stored in data, for an operation kind on a terminal type: a
// terminal of the Ingenico message set lengthens a payment answer at 52 bytes and a PagoPA
// answer at 128 by the receipt length they carry, and is complete at any other expected count;
// any other terminal type waits for its time-out (or the limit).
Verdict next(int terminalType, int kind, const unsigned char* data, std::size_t count,
             State& state);

}  // namespace WaitRule
}  // namespace Pos
