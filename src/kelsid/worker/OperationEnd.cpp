// The closing steps of a terminal exchange: outcome, card company data and the notification
// stored before the final state, the sender's wake-up after a closing.
#include "kelsid/worker/OperationEnd.h"

#include <cstring>
#include <string>

#include "base/BoundedCopy.h"
#include "config/Ranghi.h"
#include "hostlink/SsaServer.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/PinpadTags.h"
#include "kelsid/setup/TerminalOutcome.h"
#include "kelsid/worker/NotificationSender.h"
#include "kelsid/worker/PinpadStorage.h"

namespace OperationEnd {

namespace {

using PinpadTags::MAIN;
using PinpadTags::UNIT;

constexpr char PAGOBANCOMAT_KEY[] = "PB";
constexpr char DATI_AGG_SEPARATOR[] = "|";

// The card ranges' company code of the card into code (size bytes); false when there is none.
bool rangesCode(char* code, std::size_t size, EndRule::CardData when) {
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

// The record into the store, which keeps it somewhere whenever it can.
void keep(Server::Ssa& ssa, char* record) {
    if (ssa.SaveFailMsgToDB(record) != 1)
        Log::Pinpad::logError("%s %s Notifica SSA non memorizzata", UNIT, MAIN);
}

}  // namespace

void cardDataText(const char* code, const char* card, char* out, std::size_t size) {
    if (size == 0) return;
    out[0] = '\0';
    std::size_t used = copyText(out, size, code);
    used += copyText(out + used, size - used, DATI_AGG_SEPARATOR);
    copyText(out + used, size - used, card);
}

void cardData(const EndRule::Decision& decision) {
    if (decision.cardData == EndRule::CardData::None) return;
    char code[Pos::Ranghi::CODE_SIZE] = {0};
    if (!rangesCode(code, sizeof code, decision.cardData)) return;
    // One write: the additional data never shows half of it.
    char data[DATIAGG_SIZE] = {0};
    cardDataText(code, gpanCarta, data, sizeof data);
    setcDatiAgg(data, false);
}

void notify(Port232& driver, PinpadStorage& storage, NotificationSender& sender,
            const RecordOwner::Owner* codeFor) {
    const std::size_t length = strnlen(storage.record, sizeof storage.record);
    Server::Ssa* ssa = driver.getSsaLink();
    if (length > RECORD_NOT_SENT_MAX && ssa == nullptr) {
        Log::Pinpad::logError("%s %s Collegamento SSA non disponibile: notifica non inviata", UNIT,
                              MAIN);
    } else if (length > RECORD_NOT_SENT_MAX) {
        // A record the link cannot frame is set aside by the store: nobody sends it, so no
        // company code comes for it and the sender has nothing new to deliver.
        const bool sent = Server::Ssa::fitsTheLink(std::string(storage.record, length));
        // Awaited before the row exists, so a run under way cannot deliver it unnoticed.
        if (sent && codeFor != nullptr)
            sender.expectCode(std::string(storage.record, length), *codeFor, gpanCarta);
        keep(*ssa, storage.record);
        if (sent) sender.wake();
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

void store(const EndRule::Decision& decision, Port232& driver, PinpadStorage& storage,
           NotificationSender& sender, const RecordOwner::Owner& owner) {
    if (decision.notify)
        notify(driver, storage, sender,
               decision.cardData != EndRule::CardData::None ? &owner : nullptr);
}

void followUp(const EndRule::Decision& decision, NotificationSender& sender) {
    // The stored notifications again, then the upload of the stored BMP records.
    if (decision.resend) sender.wake(true);
}

}  // namespace OperationEnd
