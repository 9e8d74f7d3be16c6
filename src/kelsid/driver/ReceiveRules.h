// How a terminal answer is received byte by byte without knowing its length in advance: the
// expected length grows from the length fields the answer carries, per terminal type and
// operation, and never past the buffer that holds it. No I/O: the serial and the socket
// receives of the driver feed it each byte they store.
#pragma once

#include <cstddef>

namespace ReceiveRules {

// Which receive asks: the serial and socket receives of an answer apply the length rules (a
// Castles answer ends at its expected length only on the serial line); the plain receive of the
// Castles exchange has no length rules and no signature record.
enum class Channel { Serial, Socket, Plain };

// One receive's progress.
struct State {
    std::size_t expected = 0;  // bytes to have before the next rule applies
    std::size_t limit = 0;     // most bytes the receive may store
    bool lengthened = false;   // a length field has lengthened expected
    std::size_t bpeMark = 0;   // meal-voucher answers: where the second length field ends
};

// A receive that awaits `expected` bytes first into room for `limit` bytes.
State begin(std::size_t expected, std::size_t limit);

enum class Verdict {
    More,      // go on reading
    Complete,  // the answer is in
    Full,      // the buffer is full before the answer is: the receive ends with what it has
};

// What the rule that applied did, for the receive's log.
enum class Event {
    None,             // no rule applied, or one that changes nothing
    Lengthened,       // an Ingenico-family length field lengthened expected
    GemaltoEtxLrc,    // a Gemalto answer without ETX at 33: two more bytes for ETX and LRC
    GemaltoReceipt,   // a Gemalto receipt length lengthened expected
    GemaltoComplete,  // a Gemalto answer is complete
    FamilyComplete,   // an Ingenico-family answer is complete
    CastlesComplete,  // a Castles answer is complete (plain receive)
};

struct Step {
    Verdict verdict = Verdict::More;
    Event event = Event::None;
};

// Decimal value of the leading digits of the 4 characters at data[at] (none: 0); only the
// count bytes received are read.
std::size_t lengthField(const unsigned char* data, std::size_t count, std::size_t at);

// True when the count bytes received are the 3-byte signature record header "SIG" that a
// VERIFONE_VX terminal may send while a payment answer is awaited.
bool signature(int terminalType, int op, Channel channel, const unsigned char* data,
               std::size_t count);

// True when a rule is due: the count has reached the expected length or the limit.
bool due(const State& state, std::size_t count);

// After the count-th byte was stored in data: applies the first matching rule of the terminal
// type and operation (when due) and updates state. A lengthened expected beyond the limit
// makes the receive stop at the limit (Full).
Step next(int terminalType, int op, Channel channel, const unsigned char* data, std::size_t count,
          State& state);

}  // namespace ReceiveRules
