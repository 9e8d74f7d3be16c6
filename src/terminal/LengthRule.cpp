// The receipt length rule of a terminal answer.
#include "terminal/LengthRule.h"

namespace LengthRule {

namespace {
constexpr unsigned DECIMAL = 10;
}  // namespace

std::size_t lengthField(const unsigned char* data, std::size_t count, std::size_t at) {
    std::size_t value = 0;
    if (data == nullptr) return value;
    // Stops at count as well, so a field cut off by a short receive yields only the digits that
    // arrived.
    for (std::size_t i = at; i < at + LENGTH_DIGITS && i < count; ++i) {
        const unsigned char c = data[i];
        if (c < '0' || c > '9') break;
        value = value * DECIMAL + (c - '0');
    }
    return value;
}

// Example: a payment head with "0120" at 48 gives 52 + 120 + 2 = 174 bytes.
std::size_t lengthened(const ReceiptHead& head, const unsigned char* data, std::size_t count) {
    return head.head + lengthField(data, count, head.lengthAt) + CLOSING_BYTES;
}

}  // namespace LengthRule
