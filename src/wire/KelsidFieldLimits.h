// What kelsid takes in the request fields it puts into a terminal frame or a notification
// record: the longest text each of those frame and record fields carries, and the characters
// none of them may hold. kelsid refuses a request that breaks them as malformed ("1011",
// nothing handed over); libkelsid refuses it before sending (1009).
#pragma once

#include <cstddef>

namespace KelsidFields {

// The longest request kelsid reads: its request buffer less the terminator. kelsid reads every
// field of a request of this length whole.
constexpr std::size_t kRequestMax = 8999;

// Voucher data of BPE, BPS and CEL: the data field of the voucher frames.
constexpr int kVoucherDataField = 5;
constexpr std::size_t kVoucherDataMax = 512;

// The celiac-diet voucher (CEL): product codes, reserved field and receipt number, each a part
// of the frame's data block.
constexpr int kEanListField = 9;
constexpr std::size_t kEanListMax = 3999;
constexpr int kReservedField = 10;
constexpr std::size_t kReservedMax = 511;
constexpr int kCeliacReceiptField = 11;
constexpr std::size_t kCeliacReceiptMax = 14;

// Transaction identifier data of PGMP (field 8) and STNP (field 6): a field of the SSA
// notification record.
constexpr int kPaymentDataField = 8;
constexpr int kReversalDataField = 6;
constexpr std::size_t kTransactionDataMax = 499;

// Control characters (below 0x20, and 0x7F) never go into a terminal frame or a record: an
// STX or ETX there would end the frame early.
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr bool isControl(unsigned char c) {
    return c < kFirstPrintable || c == kDelete;
}
// The record's length placeholder "&&&" is made of this character: the transaction data never
// holds it.
constexpr char kRecordPlaceholderChar = '&';
// The celiac-diet data block closes each of its parts with this character: the voucher data,
// the reserved field and the receipt number never hold it (the product codes travel with '-'
// in its place).
constexpr char kCeliacPartEnd = '$';

}  // namespace KelsidFields
