// kelsid's PIN pad worker: one operation from its hand-off to its recorded outcome.
#include "kelsid/worker/PinpadWorker.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

#include "base/BoundedCopy.h"
#include "base/UtilityText.h"
#include "base/Version.h"
#include "config/IniDidazizo.h"
#include "front/RequestHandOff.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/front/PinpadHandOff.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/front/TerminalRoad.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/KelsidText.h"
#include "kelsid/setup/PinpadTags.h"
#include "kelsid/setup/TerminalOperations.h"
#include "kelsid/setup/TerminalOutcome.h"
#include "kelsid/worker/CastlesOperation.h"
#include "kelsid/worker/OperationEnd.h"
#include "kelsid/worker/PinpadExchange.h"
#include "kelsid/worker/PinpadStorage.h"
#include "log/LogFormat.h"

namespace {

using PinpadTags::MAIN;
using PinpadTags::UNIT;

constexpr char POS_KEY[] = "POS";
constexpr int DTP_TICKET_FIELD = 4;
constexpr int DTP_DESCRIPTION_FIELD = 2;
constexpr int DTP_TRANSACTION_FIELD = 5;
constexpr int DTP_AMOUNT_FIELD = 7;
constexpr int DTP_CARD_FIELD = 8;
constexpr int DECIMAL = 10;

// The POS value of the payment INI for the log; empty when its key table was not read.
std::string posValue() {
    try {
        return Ini::Didazizo::getIniValue<std::string>(POS_KEY);
    } catch (const std::exception&) {
        return std::string();
    }
}

// Operations the driver runs whole from the request, on any terminal.
bool runByDriver(int op) {
    return op == TerminalOp::PAGAMENTO_DTP || op == TerminalOp::PAGAMENTO_ADV ||
           op == TerminalOp::STORNO_ADV || op == TerminalOp::PAGAMENTO_ADV_GET_RESULT;
}

// The terminal's port for the operation: the voucher port, the reprint port, or PORT_POS.
int posPort(int op, int terminalType) {
    const bool ownPorts =
        terminalType == TerminalType::INGENICO || terminalType == TerminalType::PELVORIA;
    if (ownPorts && TerminalOp::isBpeFamily(op)) return PORT_POS_BPE;
    if (ownPorts && op == TerminalOp::REPRINT_RECEIPT && PORTA_PELPAYMGR > 0) {
        Log::Pinpad::logInfo("%s %s Connecting with for Ristampa %s:%d", UNIT, MAIN, IP_POS,
                             PORTA_PELPAYMGR);
        return PORTA_PELPAYMGR;
    }
    return PORT_POS;
}

// The reprint is one exchange of the driver on a VERIFONE_VX terminal, or on the others when
// they have a reprint port.
bool reprintByDriver(int op, int terminalType) {
    return op == TerminalOp::REPRINT_RECEIPT &&
           (terminalType == TerminalType::VERIFONE_VX || PORTA_PELPAYMGR > 0);
}

void logEnd() {
    try {
        Log::Pinpad::logInfo("%s %s Termine della transazione....\n", UNIT, MAIN);
    } catch (...) {
        // The outcome is recorded all the same.
    }
}

}  // namespace

PinpadWorker::PinpadWorker(NotificationSender& sender)
    : driver_(new Port232()), storage_(new PinpadStorage()), sender_(sender) {
    storage_->clear();
    SerialPortValue = Port232::serialPortValueOf(SERIAL_PORT);
    copyText(VERSSION_SSA, sizeof VERSSION_SSA, Utility::getLibVersionOnlyDigits().c_str());
    const std::string version = Log::format(" v%s ", VER_TXT);
    Log::Pinpad::logInfo(
        "--------------------------------- Started Pinpad_Thread %s "
        "---------------------------------",
        version.c_str());
}

PinpadWorker::~PinpadWorker() = default;

void PinpadWorker::runOne() {
    Log::Pinpad::logInfo(
        "\n--------------------------------------\n---Attendo un messaggio dalla "
        "cassa---\n--------------------------------------");
    prepare();
    Front::TakenRequest taken = gPinpadHandOff.take(storage_->request, sizeof storage_->request);
    // The handlers write the hand-off data only while no request waits to be taken and the
    // state is not 103, so what they left is this operation's until its final state.
    const int op = tipoOper;
    owner_ = RecordOwner::current();
    EndRule::Outcome outcome;
    try {
        outcome = runOperation(op);
    } catch (const std::exception& e) {
        Log::Pinpad::logError("%s %s Eccezione durante l'operazione %s: %s", UNIT, MAIN,
                              Port232::GetCallName(op), e.what());
        outcome = EndRule::failure(op, TRN_KO_TMO_TRN);
    } catch (...) {
        Log::Pinpad::logError("%s %s Eccezione sconosciuta durante l'operazione %s", UNIT, MAIN,
                              Port232::GetCallName(op));
        outcome = EndRule::failure(op, TRN_KO_TMO_TRN);
    }
    // The record is whole and its notification kept when its final state appears, and the
    // final state is recorded while the request is still held: a request accepted after it is
    // queued and runs next, and nothing of this operation overwrites its 103.
    guarded(op, [this] { OperationEnd::cardData(followUp_); });
    guarded(op, [this] { OperationEnd::store(followUp_, *driver_, *storage_, sender_, owner_); });
    finish(outcome);
    guarded(op, [this] { OperationEnd::followUp(followUp_, sender_); });
    followUp_ = EndRule::Decision();
    taken.release();
}

void PinpadWorker::prepare() {
    storage_->clear();
    followUp_ = EndRule::Decision();
    std::memset(gpanCarta, 0, sizeof gpanCarta);
    std::memset(gtermid, 0, sizeof gtermid);
    gtipoCarta = CARD_TYPE_NONE;
    owner_ = RecordOwner::Owner();
}

EndRule::Outcome PinpadWorker::runOperation(int op) {
    Log::Pinpad::logInfo("%s %s Pinpad_Thread received signal to start", UNIT, MAIN);
    Log::Pinpad::logInfo(
        "%s %s Pinpad_Thread sbloccato: richiesta operazione numero %d (%s) con "
        "POS %s",
        UNIT, MAIN, op, Port232::GetCallName(op), posValue().c_str());
    const int terminalType = KelsidIni::terminalType();
    if (runByDriver(op)) return runMerchant(op);
    if (terminalType == TerminalType::CASTLES_PROT) return runCastles(op, terminalType);
    if (terminalType == TerminalType::GEMALTO) return runOnTerminal(op, terminalType);
    if (!TerminalType::isIngenicoFamily(terminalType)) return notAvailable(op, terminalType);
    return runOnTerminal(op, terminalType);
}

EndRule::Outcome PinpadWorker::runOnTerminal(int op, int terminalType) {
    openLink(op, terminalType);
    driver_->beginOperation();
    if (reprintByDriver(op, terminalType)) return reprint();
    PinpadExchange exchange(*driver_, *storage_, op, sender_);
    return endOfExchange(op, exchange.run());
}

// A Castles operation is one CB2 exchange on the driver's own link, which is closed after it.
EndRule::Outcome PinpadWorker::runCastles(int op, int terminalType) {
    openLink(op, terminalType);
    driver_->beginOperation();
    clearOutFrame();
    takeTransIndentSsa(tmp_TRANS_IDENT_SSA, sizeof tmp_TRANS_IDENT_SSA);
    const EndRule::Outcome outcome =
        CastlesOperation::ManageCastlesTransaction(*driver_, *storage_, op);
    driver_->Close();
    // The record an approval left goes to the SSA host once its outcome is recorded.
    followUp_.notify = true;
    return outcome;
}

void PinpadWorker::openLink(int op, int terminalType) {
    // A failed opening is logged by the driver; the exchange that follows fails and ends by
    // the end rule.
    if (TIPO_SCAMBIO_IMPORTO == KelsidIni::SCAMBIO_RS232) {
        driver_->openConfiguredSerial();
    } else if (TIPO_SCAMBIO_IMPORTO == KelsidIni::SCAMBIO_ETHERNET) {
        driver_->openConfiguredPos(posPort(op, terminalType));
    }
}

EndRule::Outcome PinpadWorker::reprint() {
    const std::size_t length = takeOutFrame(storage_->sendCopy, sizeof storage_->sendCopy);
    storage_->sendLength = length;
    if (driver_->ReceiveReceipt_Message_From_POS(reinterpret_cast<const char*>(storage_->sendCopy),
                                                 static_cast<int>(length),
                                                 TerminalOp::REPRINT_RECEIPT) == 1) {
        Log::Pinpad::logInfo("%s %s Changing state REPRINT_RECEIPT", UNIT, MAIN);
        return EndRule::outcomeOf(OP_OK);
    }
    return EndRule::outcomeOf(OP_KO, TRN_KO_KO_HOST);
}

EndRule::Outcome PinpadWorker::endOfExchange(int op, const EndRule::Outcome& own) {
    const int found = own.set ? own.state : getSTATO();
    Log::Pinpad::logInfo("%s %s Non ho niente da spedire o ricevere...(stato precedente: %d)", UNIT,
                         MAIN, found);
    // An outcome the exchange set itself stands.
    if (own.set) return own;
    EndRule::Facts facts;
    facts.outcome = esitoOperazione;
    facts.running = found == TRAN_IN_CORSO;
    facts.allSquare = esitoQuadratura;
    facts.bankClosed = EsitoChiusuraBankFlag;
    facts.notifications = SSA_NOTIFICATIONS == 1;
    followUp_ = EndRule::decide(op, facts);
    return OperationEnd::apply(followUp_);
}

EndRule::Outcome PinpadWorker::notAvailable(int op, int terminalType) {
    Log::Pinpad::logWarn("Operazione %s non disponibile con il terminale di tipo %d",
                         Port232::GetCallName(op), terminalType);
    return EndRule::outcomeOf(TerminalRoad::notAllowedState(op), ERR_PARAM_INI);
}

// A merchant-server operation: the driver stores the receipt and leaves the outcome, recorded
// once the hand-off is released.
EndRule::Outcome PinpadWorker::runMerchant(int op) {
    driver_->beginOperation();
    const char* request = storage_->request;
    if (op == TerminalOp::PAGAMENTO_DTP) {
        takeDtpTicket();
        runDtp();
    } else if (op == TerminalOp::PAGAMENTO_ADV) {
        driver_->pagamentoADV(request);
    } else if (op == TerminalOp::STORNO_ADV) {
        driver_->stornoADV(request);
    } else {
        driver_->pagamentoADVResultRetrieve(request);
    }
    const EndRule::Outcome& outcome = driver_->merchantOutcome();
    return outcome.set ? outcome : EndRule::failure(op, TRN_KO_MANC_CONN_HOST);
}

// The fields of a PGD request: description 2, transaction id 5, amount 7, card 8.
void PinpadWorker::runDtp() {
    char description[Port232::MERCHANT_FIELD_SIZE] = {0};
    char transactionId[Port232::MERCHANT_FIELD_SIZE] = {0};
    char amount[Port232::MERCHANT_FIELD_SIZE] = {0};
    char card[Port232::MERCHANT_FIELD_SIZE] = {0};
    const char* request = storage_->request;
    Kelsid::getFieldCSV(DTP_DESCRIPTION_FIELD, request, description,
                        static_cast<int>(sizeof description));
    Kelsid::getFieldCSV(DTP_TRANSACTION_FIELD, request, transactionId,
                        static_cast<int>(sizeof transactionId));
    Kelsid::getFieldCSV(DTP_AMOUNT_FIELD, request, amount, static_cast<int>(sizeof amount));
    Kelsid::getFieldCSV(DTP_CARD_FIELD, request, card, static_cast<int>(sizeof card));
    driver_->pagamentoDTP(std::strtol(amount, nullptr, DECIMAL), transactionId, card, description,
                          sizeof description);
}

// A DTP payment takes its request's ticket as the running one.
void PinpadWorker::takeDtpTicket() {
    char ticket[TICKET_SIZE] = {0};
    Kelsid::getFieldCSV(DTP_TICKET_FIELD, storage_->request, ticket,
                        static_cast<int>(sizeof ticket));
    setTicket(ticket);
}

void PinpadWorker::finish(const EndRule::Outcome& outcome) {
    std::memset(esitoOperazione, 0, sizeof esitoOperazione);
    esitoQuadratura = true;
    // Nothing of this operation is left for the next one to send or await.
    clearOutFrame();
    len_RS232_InBuff = 0;
    timeout_RS232 = 0;
    setCloseComm(true);
    // The state last: once it is final the listener may hand over the next request, whose data
    // nothing here touches any more.
    if (outcome.set) {
        if (outcome.code != nullptr) setNumErr(outcome.code);
        setSTATO(outcome.state);
    }
    logEnd();
}

void PinpadWorker::logFailureAfterOutcome(int op, const char* what) {
    if (what != nullptr)
        Log::Pinpad::logError("%s %s Eccezione dopo l'esito dell'operazione %s: %s", UNIT, MAIN,
                              Port232::GetCallName(op), what);
    else
        Log::Pinpad::logError("%s %s Eccezione sconosciuta dopo l'esito dell'operazione %s", UNIT,
                              MAIN, Port232::GetCallName(op));
}

// The steps around the recorded outcome never change it, and no failure of one may keep the
// state back or the hand-off from being released.
void PinpadWorker::guarded(int op, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        logFailureAfterOutcome(op, e.what());
    } catch (...) {
        logFailureAfterOutcome(op, nullptr);
    }
}
