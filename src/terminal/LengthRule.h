// The length rule of a terminal answer whose receipt follows a fixed head: once the head is in,
// the four length digits at its end tell how many receipt bytes follow, and ETX and LRC close
// the answer. Both servers' receives lengthen their expected count with it.
#pragma once

#include <cstddef>

namespace LengthRule {

constexpr std::size_t LENGTH_DIGITS = 4;
constexpr std::size_t CLOSING_BYTES = 2;  // ETX and LRC after the receipt

// A head that ends with the receipt length, and where that length stands.
struct ReceiptHead {
    std::size_t head;
    std::size_t lengthAt;
};

// The card payment answer ('P'): 52 bytes of head, the receipt length at 48.
constexpr ReceiptHead PAYMENT_HEAD = {52, 48};
// The PagoPA payment answer ('A'): 128 bytes of head, the receipt length at 124.
constexpr ReceiptHead PAGOPA_HEAD = {128, 124};

// Decimal value of the leading digits of the LENGTH_DIGITS characters at data[at] (none: 0);
// only the count bytes received are read.
std::size_t lengthField(const unsigned char* data, std::size_t count, std::size_t at);

// The whole answer's length once head.head bytes are in: the head, the receipt and the closing.
std::size_t lengthened(const ReceiptHead& head, const unsigned char* data, std::size_t count);

}  // namespace LengthRule
