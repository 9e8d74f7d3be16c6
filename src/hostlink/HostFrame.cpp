// The enciphered ';' frame of the MU and VAS hosts: composition and answer checks.
#include "hostlink/HostFrame.h"

#include <cstdio>
#include <cstring>

#include "base/Checksum.h"
#include "base/Hex.h"

namespace HostFrame {

namespace {

// Two check digits and the terminator snprintf writes.
constexpr std::size_t kCheckTextSize = kCheckDigits + 1;
constexpr std::size_t kLengthTextSize = 24;

}  // namespace

// With merchant "ABC" and a 16-character cipher, writes "ABC;0014;", the cipher, ';' and two check
// digits: 28 characters plus a terminator, and returns 28.
std::size_t compose(const char* merchant, const char* cipherHex, char* out, std::size_t outSize) {
    if (out == nullptr || outSize == 0) return 0;
    out[0] = '\0';
    if (merchant == nullptr || cipherHex == nullptr) return 0;
    const std::size_t m = std::strlen(merchant);
    const std::size_t c = std::strlen(cipherHex);
    const std::size_t announced = c + 1 + 1 + kCheckDigits;
    const std::size_t total = m + kOverhead + c;
    // Refused when LLLL would pass four hex digits or the frame and its terminator would not fit
    // outSize.
    if (announced > kMaxAnnounced || total + 1 > outSize) return 0;
    int n = std::snprintf(out, outSize, "%s;%04zx;%s;", merchant, announced, cipherHex);
    if (n < 0 || static_cast<std::size_t>(n) + kCheckDigits + 1 > outSize) {
        out[0] = '\0';
        return 0;
    }
    // The check digits cover the n characters written, the last ';' included, and replace the
    // terminator at out + n with two digits and a new terminator.
    checkDigitsOf(out, static_cast<std::size_t>(n), out + n);
    return total;
}

HeaderState announcedTotal(const char* data, std::size_t count, std::size_t merchantLen,
                           unsigned long* total) {
    if (data == nullptr || count < merchantLen + kHeaderAfterMerchant) return HEADER_INCOMPLETE;
    unsigned long length = 0;
    for (std::size_t i = 0; i < kLengthDigits; ++i) {
        const int digit = Hex::digitValue(data[merchantLen + 1 + i]);
        if (digit < 0) return HEADER_INVALID;
        length = length * 16 + static_cast<unsigned long>(digit);
    }
    // Adds back the merchant and ";LLLL" that LLLL does not count: "0014" after "ABC" gives 20 + 3
    // + 5 = 28.
    if (total != nullptr) *total = length + merchantLen + kHeaderAfterMerchant;
    return HEADER_OK;
}

void checkDigitsOf(const char* frame, std::size_t len, char* out) {
    std::snprintf(out, kCheckTextSize, "%02d", CalcolaMac(static_cast<int>(len), frame));
}

bool checkDigitsMatch(const char* frame, std::size_t len) {
    if (frame == nullptr || len < kCheckDigits) return false;
    char computed[kCheckTextSize];
    checkDigitsOf(frame, len - kCheckDigits, computed);
    return std::memcmp(computed, frame + len - kCheckDigits, kCheckDigits) == 0;
}

bool lengthFieldMatches(const char* field, std::size_t frameLen, std::size_t merchantLen,
                        long* expected) {
    // Negative when the frame is shorter than merchant and header; expected still receives it and
    // the match fails.
    const long value = static_cast<long>(frameLen) - static_cast<long>(merchantLen) -
                       static_cast<long>(kHeaderAfterMerchant);
    if (expected != nullptr) *expected = value;
    if (field == nullptr || value < 0) return false;
    char text[kLengthTextSize];
    std::snprintf(text, sizeof text, "%04lx", value);
    // strcmp takes the whole field, so it must be exactly the digits %04lx prints.
    return std::strcmp(text, field) == 0;
}

}  // namespace HostFrame
