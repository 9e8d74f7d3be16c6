// What the fields of a cash-register request to kelsid may hold beyond the protocol's own
// separators: the longest voucher data a terminal frame carries, and the character the SSA
// notification record reserves, which a transaction identifier bound for it must not hold.
#pragma once

#include <cstddef>

namespace RequestFieldLimits {

// The voucher data of a meal-voucher payment or void (BPE, BPS field 5) travels in a terminal
// frame field of this many characters.
constexpr std::size_t kVoucherDataMax = 512;

// The transaction identifier of PGMP (field 8) and STNP (field 6) goes into the SSA notification
// record, whose length placeholder is made of this character.
constexpr const char* kRecordPlaceholderChars = "&";

}  // namespace RequestFieldLimits
