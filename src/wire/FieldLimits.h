// The longest texts a server keeps for a till to read, each the size of the client library's
// output that reads it (what a request field to kelsid may hold is in wire/KelsidFieldLimits.h).
#pragma once

#include <cstddef>

namespace FieldLimits {

// The receipt of kelsid's running operation, as GetScontrino and GetScontrinoDatiAgg read it.
constexpr std::size_t kReceiptChars = 7998;
// The additional data of kelsid's running operation, as GetScontrinoDatiAgg reads it.
constexpr std::size_t kAdditionalDataChars = 149;
// The state, error code and error text of kelsid's running operation, as GetStato, GetNumErrore
// and GetMsgErrore read them.
constexpr std::size_t kKelsidCodeChars = 7;
// The state of vantor's operation, as GetStatoChiBPE reads it.
constexpr std::size_t kVantorStateChars = 3;
// The receipt of vantor's voucher closing or totals (the tenth '|' part of the operation
// data), as GetScontrinoChiBPE appends it to the till's text.
constexpr std::size_t kClosingReceiptChars = 2000;
// vantor's error text of an operation, as GetMsgErr reads it.
constexpr std::size_t kErrorTextChars = 99;

}  // namespace FieldLimits
