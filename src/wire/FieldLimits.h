// The widths the cash-register protocol's two sides share beyond its separators: what a request
// field to kelsid may hold (the voucher data a terminal frame carries, the character the SSA
// notification record reserves), and the longest texts a server keeps for a till to read, each
// the size of the client library's output that reads it.
#pragma once

#include <cstddef>

namespace FieldLimits {

// The voucher data of a meal-voucher payment or void (BPE, BPS field 5) travels in a terminal
// frame field of this many characters.
constexpr std::size_t kVoucherDataMax = 512;

// The transaction identifier of PGMP (field 8) and STNP (field 6) goes into the SSA notification
// record, whose length placeholder is made of this character.
constexpr const char* kRecordPlaceholderChars = "&";

// The receipt of kelsid's running operation, as GetScontrino and GetScontrinoDatiAgg read it.
constexpr std::size_t kReceiptChars = 7998;
// The receipt of vantor's voucher closing or totals (the tenth '|' part of the operation
// data), as GetScontrinoChiBPE appends it to the till's text.
constexpr std::size_t kClosingReceiptChars = 2000;
// vantor's error text of an operation, as GetMsgErr reads it.
constexpr std::size_t kErrorTextChars = 99;

}  // namespace FieldLimits
