// What vantor's PagoPA operations share: the outcome applied to the record and the shared state,
// the KO record the cash register reads after a refusal or a failure, and the additional data
// that a card payment of a notice sends to the PIN pad.
#pragma once

#include <string>

#include "vantor/setup/DatiOperazione.h"

namespace PagoPa {

// Applies an outcome of operation code to the record and the shared state, the state last:
// "OK": MsgEsito := text, "000", 107; "KO": MsgErr := message, MsgEsito := text, "100", 104.
// Any other outcome changes nothing and gives false.
bool ElabDatiRispPA_v2(const std::string& code, const std::string& outcome,
                       const std::string& message, const std::string& text, DatiOperazione* record);

// "KO", '$', the message and eight '$' (ten parts) for the codes "60" and "61"; empty for any
// other code.
std::string buildMsgEsitoKO(const std::string& code, const std::string& message);

// The KO record of any operation: "KO", '$', the message and eight '$'.
std::string koRecord(const std::string& message);

// paymentId, IdTransaction, RFU1 and RFU2, each followed by '$'.
std::string getDatiAggiuntiviPagamentoPOSPA(const std::string& paymentId,
                                            const std::string& idTransaction,
                                            const std::string& rfu1, const std::string& rfu2);

// Writes the texts of an outcome into the record (under its mutex), then the error code, then
// the state. A null text leaves its field as it is; each text is cut to its field.
struct Outcome {
    const char* msgEsito = nullptr;
    const char* msgErr = nullptr;
    const char* errorCode = nullptr;  // null: unchanged
    int state = 0;
};
void publish(const Outcome& outcome, DatiOperazione* record);

}  // namespace PagoPa
