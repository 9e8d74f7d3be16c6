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
// The state of vantor's operation, as GetStatoChiBPE, GetStato and GetStatoRicarica read it.
constexpr std::size_t kVantorStateChars = 3;
// The receipt of vantor's voucher closing or totals (the tenth '|' part of the operation
// data), as GetScontrinoChiBPE appends it to the till's text.
constexpr std::size_t kClosingReceiptChars = 2000;
// vantor's error text of an operation, as GetMsgErr and BolletteGetMsgErr read it.
constexpr std::size_t kErrorTextChars = 99;
// vantor's error code of an operation, as GetNumErr reads it, and of a bill, as
// BolletteGetMsgErr reads it.
constexpr std::size_t kErrorCodeChars = 7;
constexpr std::size_t kBillErrorCodeChars = 4;
// The id of vantor's operation, as GetIdOperazione reads it.
constexpr std::size_t kOperationIdChars = 20;
// The bill receipt, as BolletteGetScontrino reads it.
constexpr std::size_t kBillReceiptChars = 4999;
// The transaction code and the bill data, as GetTransidOperation reads them.
constexpr std::size_t kTransactionCodeChars = 149;
constexpr std::size_t kBillDataChars = 1023;
// The outcome text of vantor's operation, as GetMsgEsito reads it.
constexpr std::size_t kOutcomeChars = 44999;
// The '|' parts of vantor's operation data as GetDatiOper reads them, in order: IdPIN, PIN,
// ScadenzaPIN, dato4, importo, dato6, terminale, DescrizioneServizio, riga1 to riga6,
// IdTransazione (cut to its length: vantor keeps up to 24) and msg_errore.
constexpr std::size_t kOperationDataParts = 16;
constexpr std::size_t kOperationDataChars[kOperationDataParts] = {
    20, 24, 8, 11, 10, 5, 19, 40, 4000, 40, 40, 40, 40, 40, 14, 100};
// GetDatiOperBP reads riga1 up to the whole data field of the answer.
constexpr std::size_t kOperationDataFieldChars = 49999;

}  // namespace FieldLimits
