// The BMP record's announced length, the count rule of its wait and its check digits.
#include "kelsid/bmp/BmpRecord.h"

#include <cstring>

#include "hostlink/HostFrame.h"

namespace BmpRecord {

namespace {

constexpr char SEPARATOR = ';';
constexpr int DECIMAL = 10;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Skips TOTAL_FIELD - 1 separators and reads up to TOTAL_DIGITS leading digits of the next field.
// For example, a field of "12x" gives 12. It returns 0 when data is null or a separator is
// missing.
long announcedTotal(const char* data, std::size_t count) {
    if (data == nullptr) return 0;
    const std::size_t end = strnlen(data, count);  // the record is text: a NUL ends it
    std::size_t at = 0;
    for (int field = 1; field < TOTAL_FIELD; ++field) {
        const void* separator = std::memchr(data + at, SEPARATOR, end - at);
        if (separator == nullptr) return 0;
        at = static_cast<std::size_t>(static_cast<const char*>(separator) - data) + 1;
    }
    long total = 0;
    for (std::size_t i = 0; i < TOTAL_DIGITS && at + i < end && isDigit(data[at + i]); ++i)
        total = total * DECIMAL + (data[at + i] - '0');
    return total;
}

// The first awaited count is the bytes before the record's length can be read, less those already
// held. For example, firstBytes 40 with before 10 waits for 30.
Wait begin(int firstBytes, std::size_t before, std::size_t room) {
    Wait wait;
    wait.before = static_cast<long>(before);
    wait.awaited = static_cast<long>(firstBytes) - wait.before;
    wait.room = room;
    return wait;
}

// The first time count reaches awaited, the length announced in data replaces it. For example, a
// total of 100 with before 10 gives 90, and reaching it again means Complete. Otherwise, a count
// at room gives Full, even on the call that lengthened the wait.
Verdict take(Wait& wait, const char* data) {
    ++wait.count;
    const bool reached = static_cast<long>(wait.count) == wait.awaited;
    Verdict verdict = Verdict::More;
    if (reached && !wait.lengthened) {
        wait.awaited = announcedTotal(data, wait.count) - wait.before;
        wait.lengthened = true;
        verdict = Verdict::Lengthened;
    } else if (reached) {
        return Verdict::Complete;
    }
    return wait.count >= wait.room ? Verdict::Full : verdict;
}

// The last CHECK_DIGITS bytes are the received digits, and the computed ones cover only the bytes
// before them. A null or shorter record returns Check as default-built.
Check checkDigits(const char* record, std::size_t length) {
    Check check;
    if (record == nullptr || length < CHECK_DIGITS) return check;
    const std::size_t covered = length - CHECK_DIGITS;
    std::memcpy(check.received, record + covered, CHECK_DIGITS);
    HostFrame::checkDigitsOf(record, covered, check.computed);
    check.valid = std::memcmp(check.received, check.computed, CHECK_DIGITS) == 0;
    return check;
}

}  // namespace BmpRecord
