// The request fields each vantor operation code needs: the last field that its handler or the
// worker's branch reads, so that the listener takes a request as whole only once its checksum
// closes them all (a shorter one waits for its rest, and once judged gets the bare "1011").
#pragma once

#include <cstddef>

namespace RequestFields {

// The last field read of each request layout (fields counted from 1).
constexpr int kCode = 3;                // the queries without a ticket, 99
constexpr int kTicket = 4;              // the data queries (19, 20, 21, 28), 48, CHI, TOT
constexpr int kReceiptNumber = 5;       // 03: the receipt number
constexpr int kTopUpProduct = 8;        // 00, 02: the product code
constexpr int kEnquiryIdPin = 9;        // 01: the PIN's id
constexpr int kGiftCardInfo = 8;        // 30 to 33: the card data
constexpr int kGiftCardTxref = 9;       // 34: the reference of the cancelled transaction
constexpr int kExternalAmount = 8;      // 64, 65: the amount
constexpr int kGiftCardV2Rfu2 = 11;     // 77 to 82: the second reserved text
constexpr int kVoucherRupp = 5;         // 43, 56: the voucher-service id
constexpr int kVoucherProgressive = 7;  // 40 to 42, 49 to 51: the progressive number
constexpr int kVoucherCode = 8;         // 52, 53: the voucher code of the host's list
constexpr int kVoucherParams = 5;       // 54, 55, 57: the parameters of the host's list
constexpr int kCoeliacData = 6;         // SCE: the reversal data
constexpr int kBillSecond = 5;          // 44 to 46, 70, 71: the bill, transaction or commission
constexpr int kBillNumber = 7;          // 47, 69: the bill number
constexpr int kPostalStateRfu2 = 6;     // 75: the second reserved text
constexpr int kNoticeRfu2 = 12;         // 60: the second reserved text
constexpr int kPagoPaRfu2 = 9;          // 61 to 63: the second reserved text
constexpr int kHybridRfu2 = 11;         // 76: the second reserved text

// The number of ';'-closed fields a request of code (field 3) needs before its checksum: the
// last field its handler or its branch reads, and no fewer than its field checks read. 0 for a
// code vantor does not serve (the listener answers it the bare "1011" whatever it holds).
std::size_t needed(const char* code);

// True when the length bytes of a request (ending with its checksum) close the fields its code
// needs, its code read as the listener keeps it: the listener's rule, for the request's senders.
bool closesNeeded(const char* request, std::size_t length);

}  // namespace RequestFields
