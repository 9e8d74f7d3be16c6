// The frame exchange of one terminal operation of the Ingenico family or a Gemalto terminal.
#include "kelsid/worker/PinpadExchange.h"

#include <cstdlib>
#include <cstring>

#include "base/BoundedCopy.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/PinpadTags.h"
#include "kelsid/setup/TerminalOperations.h"
#include "kelsid/setup/TerminalOutcome.h"
#include "kelsid/worker/OperationEnd.h"
#include "kelsid/worker/PinpadStorage.h"
#include "terminal/TerminalFrame.h"

namespace {

using PinpadTags::MAIN;
using PinpadTags::UNIT;

// Frames of exactly this length are control frames (ACK or NAK); a sent frame longer than this is
// a data frame, which counts as an attempt and awaits an acknowledgement.
constexpr std::size_t CONTROL_LENGTH = TerminalFrame::CONTROL_LENGTH;
constexpr int CONTROL_BYTES = static_cast<int>(CONTROL_LENGTH);
constexpr char OUTCOME_REFUSED[] = "01";
constexpr char PRINT_REFUSED_OFF[] = "0";  // STAMPA_TR_KO_CASSA: a refusal is answered NAK
constexpr int SETTING_ON = 1;
// Base for reading the reply length, which the parser leaves as text.
constexpr int DECIMAL = 10;

// Emptied before each receive and after a failed send, so refusalAnsweredNak and the parsers never
// see an outcome left from an earlier frame.
void clearOutcome() {
    std::memset(esitoOperazione, 0, sizeof esitoOperazione);
}

// The terminal awaits the next part of totals or a closing.
bool nextPartAwaited(int op) {
    // Both the awaited count and its timeout must be positive; with either at zero the part just
    // received is the last one.
    return (op == TerminalOp::TOTALI || op == TerminalOp::CHIUSURA) && numBytesAttesi > 0 &&
           timeoutBytesAttesi > 0;
}

// A refused payment or reversal is answered NAK when the refusal is not printed at the till.
bool refusalAnsweredNak(int op) {
    // All three must hold: a refused outcome, a payment or reversal, and refusals not printed at
    // the till.
    return std::strcmp(esitoOperazione, OUTCOME_REFUSED) == 0 &&
           (op == TerminalOp::PAGAMENTO || op == TerminalOp::STORNO) &&
           std::strcmp(STAMPA_TR_KO_CASSA, PRINT_REFUSED_OFF) == 0;
}

}  // namespace

// The terminal type is read once here; parse and acceptAnswer branch on gemalto_ for the whole
// exchange.
PinpadExchange::PinpadExchange(Port232& driver, PinpadStorage& storage, int op,
                               NotificationSender& sender)
    : driver_(driver),
      storage_(storage),
      sender_(sender),
      op_(op),
      gemalto_(KelsidIni::terminalType() == TerminalType::GEMALTO) {}

// Passes repeat until nothing is queued to send and nothing is awaited; own_ is the outcome only
// end or a confirmed CONFERMA set.
EndRule::Outcome PinpadExchange::run() {
    while (!pass()) {
    }
    return own_;
}

// Sending comes before receiving, and receiveAwaited skips while a frame is queued, so an ACK, NAK
// or resend prepared in one pass goes out at the start of the next, before any further wait.
bool PinpadExchange::pass() {
    moveTransactionData();
    sendQueued();
    Port232::Sleep(PASS_SLEEP_MS);
    queuePendingReplies();
    receiveAwaited();
    Port232::Sleep(PASS_SLEEP_MS);
    return nothingLeft();
}

// Only newly taken data replaces tmp_TRANS_IDENT_SSA; otherwise the earlier value stays and is
// logged again.
void PinpadExchange::moveTransactionData() {
    char moved[TRANSACTION_DATA_SIZE] = {0};
    if (takeTransIndentSsa(moved, sizeof moved) > 0)
        copyText(tmp_TRANS_IDENT_SSA, sizeof tmp_TRANS_IDENT_SSA, moved);
    Log::Pinpad::logInfo("%s %s TRANSACTION IDENTIFIER DATA= %s", UNIT, MAIN, tmp_TRANS_IDENT_SSA);
}

// sendCopy has no terminator; sendLength bounds the text.
std::string PinpadExchange::sentText() const {
    return std::string(reinterpret_cast<const char*>(storage_.sendCopy), storage_.sendLength);
}

// takeOutFrame empties the queue into sendCopy, which resend later queues again unchanged.
void PinpadExchange::sendQueued() {
    const std::size_t length = takeOutFrame(storage_.sendCopy, sizeof storage_.sendCopy);
    if (length == 0) return;
    storage_.sendLength = length;
    Log::Pinpad::logInfo("%s %s Message is %s", UNIT, MAIN, sentText().c_str());
    const int sent =
        driver_.PutDati(reinterpret_cast<const char*>(storage_.sendCopy), static_cast<int>(length));
    Log::Pinpad::logInfo("%s %s Sono stati inviati %d bytes", UNIT, MAIN, static_cast<int>(length));
    const bool frame = length > CONTROL_LENGTH;
    if (frame) ++tentativo;
    // A failed send awaits no acknowledgement, and the frame is not queued again.
    if (sent != 1) {
        clearOutcome();
        Log::Pinpad::logError("*** ATTENZIONE *** Errore invio dati");
        return;
    }
    // Called after every successful send, control frames included; it acts only in the case
    // receiveAnnouncedRecord checks.
    receiveAnnouncedRecord();
    if (frame) awaitAck();
}

// Only a payment on a VERIFONE_VX terminal with notifications on, and only once an answer has been
// kept in lastAnswer.
void PinpadExchange::receiveAnnouncedRecord() {
    if (op_ != TerminalOp::PAGAMENTO || storage_.lastAnswer[0] == '\0' ||
        SSA_NOTIFICATIONS != SETTING_ON || KelsidIni::terminalType() != TerminalType::VERIFONE_VX)
        return;
    driver_.ReceiveBMP_Message_From_POS(storage_.lastAnswer, op_);
}

// The wait is read by receiveAwaited in this same pass, unless pending replies were just queued.
void PinpadExchange::awaitAck() {
    awaitingAck_ = true;
    len_RS232_InBuff = CONTROL_BYTES;
    timeout_RS232 = Port232::ACK_WAIT_SECONDS;
    Log::Pinpad::logInfo("%s %s Attendo ACK di conferma ricezione", UNIT, MAIN);
}

// Pending replies are emptied whether or not they fit the out queue; a reply that does not fit is
// logged and lost.
void PinpadExchange::queuePendingReplies() {
    if (storage_.pendingLength == 0) return;
    if (!appendOutFrame(storage_.pending, storage_.pendingLength))
        Log::Pinpad::logError("%s %s Risposte per il POS oltre la capienza del buffer: %d bytes",
                              UNIT, MAIN, static_cast<int>(storage_.pendingLength));
    std::memset(storage_.pending, 0, storage_.pendingLength);
    storage_.pendingLength = 0;
}

// Nothing is read while a frame waits to be sent or when nothing is awaited.
void PinpadExchange::receiveAwaited() {
    if (len_RS232_InBuff <= 0 || outFrameLength() != 0) return;
    clearOutcome();
    std::memset(storage_.receive, 0, sizeof storage_.receive);
    int count = 0;
    // The driver never stores more than the buffer holds, whatever the terminal announces.
    driver_.AttendiDati(op_, len_RS232_InBuff, timeout_RS232, storage_.receive,
                        sizeof storage_.receive, &count);
    // Clamped to leave one byte free, so acceptAnswer can terminate lastAnswer at count.
    if (count < 0) count = 0;
    if (static_cast<std::size_t>(count) >= sizeof storage_.receive)
        count = static_cast<int>(sizeof storage_.receive - 1);
    onReceived(count);
}

// Dispatch on the count: while an acknowledgement is awaited, a control-length frame is NAK, ACK
// (or any such frame in a payment) or a wrong acknowledgement. A longer frame is always an answer.
// A shorter one, zero included, is a missing acknowledgement when one was awaited, else a timeout
// that ends the exchange without setting own_.
void PinpadExchange::onReceived(int count) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(storage_.receive);
    const auto received = static_cast<std::size_t>(count);
    if (awaitingAck_ && received == CONTROL_LENGTH) {
        if (TerminalFrame::isControl(bytes, received, TerminalFrame::NAK)) return onNak();
        // In a payment any other 3 bytes count as the acknowledgement.
        if (TerminalFrame::isControl(bytes, received, TerminalFrame::ACK) ||
            op_ == TerminalOp::PAGAMENTO)
            return onAck();
        return onWrongAck();
    }
    if (received > CONTROL_LENGTH) return onAnswer(count);
    if (awaitingAck_) return onNoAck();
    Log::Pinpad::logInfo("%s %s Non ho ricevuto alcun dato. Termine attesa dati per timeout.", UNIT,
                         MAIN);
    stopAll();
}

// The handshake goes once per exchange. The next wait comes from numBytesAttesi and
// timeoutBytesAttesi; with either at zero nothing is awaited and the exchange ends after this
// pass.
void PinpadExchange::onAck() {
    awaitingAck_ = false;
    if (TerminalOp::isBpeFamily(op_) && BPE_PROTOCOL_V2 == SETTING_ON && !handshakeSent_)
        sendHandshake();
    clearOutFrame();
    const bool more = numBytesAttesi > 0 && timeoutBytesAttesi > 0;
    len_RS232_InBuff = more ? numBytesAttesi : 0;
    timeout_RS232 = more ? timeoutBytesAttesi : 0;
    // For a confirmation the acknowledgement itself is the outcome.
    if (op_ != TerminalOp::CONFERMA) return;
    own_ = EndRule::outcomeOf(CONFERMATO, TRN_KO_TRAN_NOERR);
    Log::Pinpad::logInfo(
        "%s %s Chiusura Scontrino inviata e ACK ricevuto dal pos. Cambio STATO in %d", UNIT, MAIN,
        CONFERMATO);
}

void PinpadExchange::sendHandshake() {
    Log::Pinpad::logInfo("%s %s Enabled BPE_PROTOCOL_V2. sending handshake message %s", UNIT, MAIN,
                         HANDSHAKE_BPE);
    if (driver_.PutDati(HANDSHAKE_BPE, HANDSHAKE_LENGTH) == 1)
        Log::Pinpad::logInfo("%s %s Sono stati inviati %d bytes of handshake", UNIT, MAIN,
                             HANDSHAKE_LENGTH);
    else
        Log::Pinpad::logWarn("Non Sono stati inviati %d bytes of handshake", HANDSHAKE_LENGTH);
    // Marked sent even after a failed send, so no second handshake is attempted.
    handshakeSent_ = true;
}

// tentativo counts in sendQueued, so with maxTentativi 3 a frame goes out three times: tentativo
// reaches 3 on the third send and the next NAK ends the exchange.
bool PinpadExchange::resend() {
    if (tentativo >= maxTentativi) return false;
    setOutFrame(storage_.sendCopy, storage_.sendLength);
    return true;
}

void PinpadExchange::onNak() {
    if (resend()) {
        Log::Pinpad::logWarn(
            "ACK/NACK non ricevuto o scorretto: tentativo %d - RIPROVO AD INVIARE IL MESSAGGIO %s",
            tentativo, sentText().c_str());
        return;
    }
    Log::Pinpad::logWarn("Tentativi terminati per l'invio del messaggio");
    // Out of attempts after a NAK: OP_KO with TRN_KO_KO_HOST.
    end(EndRule::outcomeOf(OP_KO, TRN_KO_KO_HOST));
}

void PinpadExchange::onWrongAck() {
    if (resend()) {
        Log::Pinpad::logWarn(
            "Ack/nack non ricevuto: tentativo %d - RIPROVO AD INVIARE IL MESSAGGIO %s", tentativo,
            sentText().c_str());
        return;
    }
    Log::Pinpad::logWarn("Tentativi terminati per l'invio del messaggio");
    // Out of attempts after a wrong acknowledgement: OP_KO with TRN_KO_TMO_TRN.
    end(EndRule::outcomeOf(OP_KO, TRN_KO_TMO_TRN));
}

void PinpadExchange::onNoAck() {
    Log::Pinpad::logWarn("Non ho ricevuto ACK e nemmeno NACK.");
    if (resend()) {
        Log::Pinpad::logInfo(
            "%s %s Ack/nack non ricevuto: tentativo %d - RIPROVO AD INVIARE IL MESSAGGIO %s", UNIT,
            MAIN, tentativo, sentText().c_str());
        return;
    }
    Log::Pinpad::logWarn("*** ATTENZIONE *** Tentativi terminati per l'invio del messaggio");
    // Out of attempts with no acknowledgement: the failure outcome EndRule::failure gives for this
    // operation.
    end(EndRule::failure(op_, TRN_KO_TMO_TRN));
}

// A frame that fails verification gets a NAK and nothing more is awaited; no attempt is counted,
// as the NAK is a control frame.
void PinpadExchange::onAnswer(int count) {
    if (driver_.verificaMsg(storage_.receive, count, op_) != 1) {
        Log::Pinpad::logWarn(
            "*** ATTENZIONE *** Verifica del msg ricevuto non corretta quindi invio il NACK ed "
            "esco...");
        stopAwaiting();
        prepareControl(TerminalFrame::NAK);
        return;
    }
    if (parse(count)) {
        acceptAnswer(count);
    } else {
        refuseAnswer();
    }
}

// Reply and its length are cleared first so that a parser that writes nothing leaves no earlier
// reply for keepReply. Only the Ingenico parser fills the notification record.
bool PinpadExchange::parse(int count) {
    std::memset(storage_.reply, 0, sizeof storage_.reply);
    std::memset(storage_.replyLength, 0, sizeof storage_.replyLength);
    if (gemalto_)
        return driver_.scomponiMsgInGemalto(op_, storage_.receive, count, storage_.reply,
                                            sizeof storage_.reply, storage_.replyLength,
                                            esitoOperazione) == 1;
    return driver_.scomponiMsgInIngenico(
               op_, storage_.receive, count, storage_.reply, sizeof storage_.reply,
               storage_.replyLength, esitoOperazione, storage_.record, sizeof storage_.record) == 1;
}

void PinpadExchange::acceptAnswer(int count) {
    // A good answer restores the full count of attempts for the next data frame.
    tentativo = 0;
    const bool nak = refusalAnsweredNak(op_);
    if (nak)
        Log::Pinpad::logInfo(
            "%s %s Preparato messaggio NACK da inviare al POS perchè esito negativo della "
            "transazione",
            UNIT, MAIN);
    else
        Log::Pinpad::logInfo("%s %s Preparato messaggio ACK da inviare al POS", UNIT, MAIN);
    stopAwaiting();
    // Checked after stopAwaiting, so totals or a closing wait again for their next part.
    const bool nextPart = nextPartAwaited(op_);
    if (nextPart) {
        len_RS232_InBuff = numBytesAttesi;
        timeout_RS232 = timeoutBytesAttesi;
    }
    // A Gemalto answer brings no notification record.
    if (!gemalto_) {
        std::memcpy(storage_.lastAnswer, storage_.receive, static_cast<std::size_t>(count));
        storage_.lastAnswer[count] = '\0';
        // Stored and handed to the sender: the part is acknowledged without waiting for the host.
        if (nextPart && SSA_NOTIFICATIONS == SETTING_ON)
            OperationEnd::notify(driver_, storage_, sender_);
    }
    // The reply goes to pending before the ACK or NAK is queued; queuePendingReplies moves it to
    // the out queue later in this pass.
    keepReply();
    prepareControl(nak ? TerminalFrame::NAK : TerminalFrame::ACK);
}

void PinpadExchange::refuseAnswer() {
    // Nothing is queued, so a frame the parser refuses gets neither ACK nor NAK.
    stopAll();
    end(EndRule::failure(op_, TRN_KO_KO_HOST));
    Log::Pinpad::logWarn(gemalto_ ? "*** ATTENZIONE *** ScomponiMsgInGemalto ha restituito FALSE "
                                    "quindi la transazione va in KO"
                                  : "*** ATTENZIONE *** ScomponiMsgInGemalto ha restituito FALSE "
                                    "quindi transazione non eseguita");
}

void PinpadExchange::keepReply() {
    // replyLength is terminated at its last byte so strtol stays inside it; text such as "0042"
    // gives 42 bytes.
    storage_.replyLength[sizeof storage_.replyLength - 1] = '\0';
    const long length = std::strtol(storage_.replyLength, nullptr, DECIMAL);
    // A length of zero, a negative one or text with no number keeps nothing.
    if (length <= 0) return;
    const auto bytes = static_cast<std::size_t>(length);
    // The length must fit both the reply buffer and the room left in pending; otherwise the reply
    // is logged and dropped whole.
    if (bytes > sizeof storage_.reply || bytes > sizeof storage_.pending - storage_.pendingLength) {
        Log::Pinpad::logError("%s %s Risposta per il POS oltre la capienza del buffer: %ld bytes",
                              UNIT, MAIN, length);
        return;
    }
    std::memcpy(storage_.pending + storage_.pendingLength, storage_.reply, bytes);
    storage_.pendingLength += bytes;
}

void PinpadExchange::prepareControl(const unsigned char* control) {
    setOutFrame(control, CONTROL_LENGTH);
}

void PinpadExchange::stopAwaiting() {
    len_RS232_InBuff = 0;
    timeout_RS232 = 0;
}

void PinpadExchange::stopAll() {
    clearOutFrame();
    stopAwaiting();
}

// Records the outcome and drops anything queued or awaited, so the current pass is the last.
void PinpadExchange::end(const EndRule::Outcome& outcome) {
    own_ = outcome;
    stopAll();
}

// Timeouts are not checked here; the driver's wait in receiveAwaited bounds each pass.
bool PinpadExchange::nothingLeft() {
    return outFrameLength() == 0 && len_RS232_InBuff == 0;
}
