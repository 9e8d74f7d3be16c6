// The BMP record a Verifone terminal sends for the SSA host, as the terminal driver reads it:
// the total length it announces, the count rule of the wait for its bytes (first a fixed number,
// then what the announced total leaves, never more than the room of the record buffer), and its
// check digits. Pure functions; the driver's receives and store use them.
#pragma once

#include <cstddef>

namespace BmpRecord {

constexpr std::size_t RECORD_SIZE = 10000;  // the buffer a record is received into
constexpr int FIRST_BYTES = 30;             // bytes of a record awaited before its length is read
constexpr int WAIT_SECONDS = 20;            // longest wait for a record
constexpr int TOTAL_FIELD = 3;              // the ';' field of the total length
constexpr std::size_t TOTAL_DIGITS = 4;     // most characters of the total length read
constexpr std::size_t CHECK_DIGITS = 2;

// The record's total length: the leading decimal digits of the third ';'-separated field of the
// first count bytes of data, at most four characters of it; 0 when the field is missing or
// starts with no digit.
long announcedTotal(const char* data, std::size_t count);

// How a wait for the bytes of a record stands after a byte.
enum class Verdict {
    More,        // go on waiting
    Lengthened,  // the first bytes are in; from now on the announced total is awaited
    Complete,    // the announced total is in
    Full,        // the room is used up: the record is cut here
};

// One wait for the bytes of a record (one call of the wait routines).
struct Wait {
    long awaited = 0;       // bytes of this call awaited before the next look
    long before = 0;        // bytes of the record received before this call
    std::size_t room = 0;   // most bytes this call may take
    std::size_t count = 0;  // bytes taken in this call
    bool lengthened = false;
};

// A wait for firstBytes bytes of a record in all (before of them came earlier) that may take at
// most room bytes.
Wait begin(int firstBytes, std::size_t before, std::size_t room);

// Counts the byte just stored at data[wait.count] (data: what this call took) and says how the
// wait stands. Once the awaited count is reached the first time, the announced total of data
// less the bytes received before becomes the awaited count; reaching it again completes the
// record. A total that is not more than the bytes already in is never reached again: the wait
// then ends by its time-out or when the room is full.
Verdict take(Wait& wait, const char* data);

// The check of a record's last two characters against "%02d" of CalcolaMac over the bytes
// before them.
struct Check {
    bool valid = false;
    char received[CHECK_DIGITS + 1] = {0};
    char computed[CHECK_DIGITS + 1] = {0};
};
Check checkDigits(const char* record, std::size_t length);

}  // namespace BmpRecord
