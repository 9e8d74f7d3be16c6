// The outcome, KO record and additional data of vantor's PagoPA operations.
#include "vantor/worker/PagoPa.h"

#include <cstring>

#include "base/BoundedCopy.h"
#include "base/ScopedLock.h"
#include "log/HostLogger.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"

namespace PagoPa {

namespace {
constexpr char OK[] = "OK";
constexpr char KO[] = "KO";
constexpr char EMPTY_PARTS[] = "$$$$$$$$";  // the eight empty parts after the message
}  // namespace

// Only the two message fields are written under DatiOper_mutex; the error number and state are set
// after the lock is released. A null msgEsito or msgErr leaves that field as it was, and a null
// errorCode keeps the current error number, but the state is set on every call.
void publish(const Outcome& outcome, DatiOperazione* record) {
    {
        ScopedLock lock(&DatiOper_mutex);
        if (outcome.msgEsito != nullptr) {
            std::memset(record->MsgEsito, 0, sizeof record->MsgEsito);
            copyText(record->MsgEsito, sizeof record->MsgEsito, outcome.msgEsito);
        }
        if (outcome.msgErr != nullptr) {
            std::memset(record->MsgErr, 0, sizeof record->MsgErr);
            copyText(record->MsgErr, sizeof record->MsgErr, outcome.msgErr);
        }
    }
    if (outcome.errorCode != nullptr) setNumErr(outcome.errorCode);
    setSTATO(outcome.state);
}

// OK stores text as MsgEsito, keeps MsgErr and sets state CONFERMATO; KO also stores message as
// MsgErr and records a host error. Any other outcome only logs a warning, changes nothing and
// returns false.
bool ElabDatiRispPA_v2(const std::string& /*code*/, const std::string& outcome,
                       const std::string& message, const std::string& text,
                       DatiOperazione* record) {
    if (outcome == OK) {
        publish({text.c_str(), nullptr, TRN_KO_TRAN_NOERR, CONFERMATO}, record);
        return true;
    }
    if (outcome == KO) {
        publish({text.c_str(), message.c_str(), TRN_KO_KO_HOST, TRN_KO}, record);
        return true;
    }
    Log::Host::logWarn("Esito risposta PA non gestito (%s)", outcome.c_str());
    return false;
}

// For message "X" this gives "KO$X" followed by eight dollar signs.
std::string koRecord(const std::string& message) {
    return std::string(KO) + "$" + message + EMPTY_PARTS;
}

std::string buildMsgEsitoKO(const std::string& code, const std::string& message) {
    // The code is compared whole, so only exactly PAGAMENTO_PA or CONFIRMATION_PA gets a record;
    // any other code gets an empty string.
    if (code == PAGAMENTO_PA || code == CONFIRMATION_PA) return koRecord(message);
    Log::Host::logWarn("buildMsgEsitoKO pagoPa non gestito");
    return std::string();
}

std::string getDatiAggiuntiviPagamentoPOSPA(const std::string& paymentId,
                                            const std::string& idTransaction,
                                            const std::string& rfu1, const std::string& rfu2) {
    // Each of the four parts is followed by "$", the last included: "P", "T", "", "" gives
    // "P$T$$$".
    return paymentId + "$" + idTransaction + "$" + rfu1 + "$" + rfu2 + "$";
}

}  // namespace PagoPa
