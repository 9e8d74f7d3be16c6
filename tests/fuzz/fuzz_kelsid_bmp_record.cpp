// Fuzz target of the BMP record as the terminal driver reads it from the terminal: the first
// byte chooses how many of its bytes came before the wait and the room of the wait's buffer;
// the rest is the record, fed one byte at a time into a buffer of exactly that room as the
// driver's waits do. The wait must never take more than its room, complete only at the total
// the record announced, and the record check must agree with the check digits computed here.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz/FuzzDriver.h"
#include "kelsid/bmp/BmpRecord.h"
#include "kelsid/driver/Port232.h"

namespace {

constexpr std::size_t kHeader = 1;
constexpr std::size_t kBeforeChoices[] = {0, 3};
constexpr std::size_t kRoomChoices[] = {1, 2, 29, 30, 31, 64, 999, BmpRecord::RECORD_SIZE - 1};
constexpr std::size_t kRoomCount = sizeof kRoomChoices / sizeof kRoomChoices[0];
constexpr long kMaxTotal = 9999;  // four digits
constexpr unsigned kSumModulus = 65536;
constexpr unsigned kCheckModulus = 97;

// Feeds the record's bytes to a wait into a buffer of room + 1 bytes, as the driver does.
void checkWait(const std::uint8_t* record, std::size_t size, std::size_t before, std::size_t room) {
    std::vector<char> out(room + 1);
    BmpRecord::Wait wait = BmpRecord::begin(BmpRecord::FIRST_BYTES, before, room);
    for (std::size_t i = 0; i < size; ++i) {
        fuzzsupport::require(wait.count < room);
        out[wait.count] = static_cast<char>(record[i]);
        const BmpRecord::Verdict verdict = BmpRecord::take(wait, out.data());
        out[wait.count] = '\0';
        fuzzsupport::require(wait.count <= room);
        if (verdict == BmpRecord::Verdict::Complete) {
            fuzzsupport::require(wait.lengthened);
            const std::size_t first = static_cast<std::size_t>(BmpRecord::FIRST_BYTES) - before;
            fuzzsupport::require(static_cast<long>(before + wait.count) ==
                                 BmpRecord::announcedTotal(out.data(), first));
            return;
        }
        if (verdict == BmpRecord::Verdict::Full) {
            fuzzsupport::require(wait.count == room);
            return;
        }
    }
}

// The record is right when its last two characters are the check value of the rest, "%02d".
bool rightDigits(const std::uint8_t* record, std::size_t size) {
    if (size < BmpRecord::CHECK_DIGITS) return false;
    unsigned sum = 0;
    for (std::size_t i = 0; i + BmpRecord::CHECK_DIGITS < size; ++i)
        sum = (sum + record[i]) % kSumModulus;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02u", sum % kCheckModulus);
    return std::memcmp(digits, record + size - BmpRecord::CHECK_DIGITS, 2) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader || size - kHeader > BmpRecord::RECORD_SIZE) return 0;
    const std::size_t before = kBeforeChoices[data[0] % 2];
    const std::size_t room = kRoomChoices[(data[0] / 2) % kRoomCount];
    // An exact copy: a read past the record's length is caught.
    const std::vector<std::uint8_t> record(data + kHeader, data + size);
    const std::size_t length = record.size();
    const char* text = length == 0 ? nullptr : reinterpret_cast<const char*>(record.data());

    const long total = BmpRecord::announcedTotal(text, length);
    fuzzsupport::require(total >= 0 && total <= kMaxTotal);
    checkWait(record.data(), length, before, room);
    const int valid = fuzzsupport::quietDriver().verificaMsg_BMP(text, static_cast<int>(length));
    fuzzsupport::require(valid == (rightDigits(record.data(), length) ? 1 : 0));
    return 0;
}
