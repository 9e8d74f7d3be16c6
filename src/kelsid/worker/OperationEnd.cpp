// The closing steps of a terminal exchange: outcome, then notification, card company data,
// resend.
#include "kelsid/worker/OperationEnd.h"

#include <cstring>
#include <exception>
#include <string>

#include "base/BoundedCopy.h"
#include "config/Ranghi.h"
#include "hostlink/SsaServer.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/PinpadTags.h"
#include "kelsid/setup/TerminalOutcome.h"
#include "kelsid/worker/PinpadStorage.h"

namespace OperationEnd {

namespace {

using PinpadTags::MAIN;
using PinpadTags::UNIT;

constexpr char PAGOBANCOMAT_KEY[] = "PB";
constexpr char DATI_AGG_SEPARATOR[] = "|";

// The company code: what the SSA host returned, else the card ranges' code of the card. False
// when there is none.
bool companyCode(const PinpadStorage& storage, char* code, std::size_t size,
                 EndRule::CardData when) {
    if (storage.ssaResult[0] != '\0') {
        Log::Pinpad::logInfo("%s %s Card code returned by SSA: %s", UNIT, MAIN, storage.ssaResult);
        copyText(code, size, storage.ssaResult);
        return true;
    }
    Log::Pinpad::logInfo(
        "%s %s Card code not returned by SSA. Trying to get ranghi code from file. Tipo carta is "
        "%d",
        UNIT, MAIN, gtipoCarta);
    const char* card = gtipoCarta == CARD_TYPE_PAGOBANCOMAT ? PAGOBANCOMAT_KEY : gpanCarta;
    char found[Pos::Ranghi::CODE_SIZE] = {0};
    if (Pos::Ranghi::GetCompagnia(found, card, gtermid) == 1) {
        Log::Pinpad::logInfo("%s %s GetCompagnia returned code %s", UNIT, MAIN, found);
        copyText(code, size, found);
        return true;
    }
    if (when == EndRule::CardData::AfterRefusal)
        Log::Pinpad::logError("GetCompagnia returned false.");
    else
        Log::Pinpad::logInfo("%s %s GetCompagnia returned false.", UNIT, MAIN);
    return false;
}

// The additional data becomes the company code, "|" and the card number, in one write: the
// state is final already, so a cash register may read it at any moment.
void cardData(const PinpadStorage& storage, EndRule::CardData when) {
    char code[PinpadStorage::SSA_RESULT_SIZE] = {0};
    if (!companyCode(storage, code, sizeof code, when)) return;
    char data[DATIAGG_SIZE] = {0};
    std::size_t used = copyText(data, sizeof data, code);
    used += copyText(data + used, sizeof data - used, DATI_AGG_SEPARATOR);
    copyText(data + used, sizeof data - used, gpanCarta);
    setcDatiAgg(data, false);
}

// The stored notifications again, then the upload of the stored BMP records; neither changes
// the closing's outcome.
void resend(Port232& driver) {
    Server::Ssa* ssa = driver.getSsaLink();
    try {
        if (ssa != nullptr) ssa->SendFailTCPMsg(0);
    } catch (const std::exception& e) {
        Log::Pinpad::logError("%s %s Reinvio delle notifiche fallito: %s", UNIT, MAIN, e.what());
    }
    try {
        driver.SendFailBMPMsg();
    } catch (const std::exception& e) {
        Log::Pinpad::logError("%s %s Invio dei record BMP fallito: %s", UNIT, MAIN, e.what());
    }
}

}  // namespace

void notify(Port232& driver, PinpadStorage& storage) {
    const std::size_t length = strnlen(storage.record, sizeof storage.record);
    Server::Ssa* ssa = driver.getSsaLink();
    if (length > RECORD_NOT_SENT_MAX && ssa != nullptr) {
        std::memset(storage.ssaResult, 0, sizeof storage.ssaResult);
        try {
            ssa->sendTransactions(std::string(storage.record, length), true, storage.ssaResult);
        } catch (const std::exception& e) {
            Log::Pinpad::logError("%s %s Notifica SSA fallita: %s", UNIT, MAIN, e.what());
        }
        storage.ssaResult[sizeof storage.ssaResult - 1] = '\0';
    } else if (length > RECORD_NOT_SENT_MAX) {
        Log::Pinpad::logError("%s %s Collegamento SSA non disponibile: notifica non inviata", UNIT,
                              MAIN);
    }
    std::memset(storage.record, 0, sizeof storage.record);
}

EndRule::Outcome apply(const EndRule::Decision& decision) {
    if (decision.bankClosedLine)
        Log::Pinpad::logInfo("%s %s Atleast ONE BANK is with esito OK, So setting status OP_OK",
                             UNIT, MAIN);
    if (decision.clearBankFlag) EsitoChiusuraBankFlag = false;
    return decision.outcome;
}

void followUp(const EndRule::Decision& decision, Port232& driver, PinpadStorage& storage) {
    if (decision.notify) notify(driver, storage);
    if (decision.cardData != EndRule::CardData::None) cardData(storage, decision.cardData);
    if (decision.resend) resend(driver);
}

}  // namespace OperationEnd
