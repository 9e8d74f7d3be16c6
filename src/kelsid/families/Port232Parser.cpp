// The Ingenico-family answer parser: the common start of every answer, the dispatch on the
// running operation, the amount request of a payment, the reprinted receipt, and the steps the
// kinds of answer share.
#include <cstring>

#include "base/BoundedCopy.h"
#include "kelsid/families/IngenicoParser.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/TerminalOperations.h"

namespace IngenicoParser {

namespace {

// Awaited after an Ingenico amount request is answered, with Tmo_Pagamento as the wait, so the
// payment outcome can follow.
constexpr int NEXT_PAYMENT_ANSWER_BYTES = 52;  // "P" without receipt, lengthened on receipt
// Every amount answer passes this transaction id to its builder, whichever family builds it.
constexpr long AMOUNT_TRANSACTION_ID = 1;
constexpr char APPROVED[] = "00";
constexpr char REFUSED[] = "01";

}  // namespace

// Wraps the received bytes in a bounded Frame view and reads the terminal id and message code
// once, so each step reads them from the Call. record and recordCapacity may be nullptr and 0, as
// when no notification record is built.
Call::Call(Port232& callDriver, int operation, const char* received, int length, char* answer,
           std::size_t answerSize, char* answerLengthText, char* outcomeText, char* recordText,
           std::size_t recordSize, const char* parserName)
    : driver(callDriver),
      op(operation),
      frame(received, length),
      answerFrame(answer),
      answerCapacity(answerSize),
      answerLength(answerLengthText),
      outcome(outcomeText),
      record(recordText),
      recordCapacity(recordSize),
      parser(parserName) {
    frame.text(IngenicoAnswer::TERMID_AT, IngenicoAnswer::TERMID_WIDTH, terminalId,
               sizeof terminalId);
    // code is the byte at CODE_AT; the per-operation steps branch on it, for example 'I', 'E',
    // 'T', 'C', 'R' or 'B'.
    code = frame.at(IngenicoAnswer::CODE_AT);
}

// Sets the globals numBytesAttesi and timeoutBytesAttesi to the byte count of the next awaited
// answer and the seconds to wait for it.
void expect(int bytes, int seconds) {
    numBytesAttesi = bytes;
    timeoutBytesAttesi = seconds;
}

// Zero bytes and zero seconds mark the exchange as awaiting no further answer.
void expectNothing() {
    expect(0, 0);
}

// The outcome buffer may be null. When it is present, it takes value through copyText within
// Port232::OUTCOME_SIZE bytes.
void writeOutcome(const Call& call, const char* value) {
    if (call.outcome != nullptr) copyText(call.outcome, Port232::OUTCOME_SIZE, value);
}

// True only when the declared length is below the destination size and the frame holds offset plus
// declared. For example, offset 37 and declared 100 need holds(137).
bool declaredFits(const IngenicoAnswer::Frame& frame, std::size_t offset, std::size_t declared,
                  std::size_t size) {
    return declared < size && frame.holds(offset + declared);
}

void warnDeclaredLength(const Call& call, std::size_t declared) {
    // The code is printed as its unsigned byte value, so a non-printing code still shows.
    Log::Pinpad::logWarn(
        "*** ATTENZIONE *** %s: Ricevuto messaggio con codice %d e lunghezza dichiarata %zu non "
        "contenuta nei %zu byte ricevuti o nello spazio di destinazione",
        call.parser, static_cast<int>(static_cast<unsigned char>(call.code)), declared,
        call.frame.length());
}

// out starts empty, so it is a terminated string even when nothing is extracted; it must have
// CONVERTED_SIZE bytes. A zero return from EstraiScontrino is logged as truncation, with the
// length written so far.
void convertReceipt(const Call& call, std::size_t offset, std::size_t declared, char* out) {
    out[0] = '\0';
    if (Port232::EstraiScontrino(call.frame.bytes() + offset, declared, out,
                                 Port232::CONVERTED_SIZE) == 0)
        Log::Pinpad::logWarn("*** ATTENZIONE *** %s: Scontrino troncato a %zu caratteri",
                             call.parser, std::strlen(out));
}

int amountRequest(Call& call) {
    // A frame that is not exactly AMOUNT_REQUEST_LENGTH long is refused with outcome "01", and no
    // further answer is awaited.
    if (call.frame.length() != IngenicoAnswer::AMOUNT_REQUEST_LENGTH) {
        Log::Pinpad::logWarn(
            "*** ATTENZIONE *** scomponiMsgInIngenico: Ricevuto messaggio di richiesta importo con "
            "lunghezza differente da 13 con codice I: %s",
            call.frame.shown(true).c_str());
        writeOutcome(call, REFUSED);
        expectNothing();
        return 0;
    }
    // The await is set before the answer is built; if the build fails, answerAmount replaces it
    // with expectNothing.
    expect(NEXT_PAYMENT_ANSWER_BYTES, Tmo_Pagamento);
    return answerAmount(call, &Port232::creaMsgOperazioniINGENICO2);
}

// The given builder writes a payment answer carrying the terminal id into answerFrame and its
// length text into answerLength. A builder returning 0 yields outcome "01"; any other return
// yields "00".
int answerAmount(Call& call, AmountAnswerBuilder build) {
    if (build(TerminalOp::PAGAMENTO, call.terminalId, AMOUNT_TRANSACTION_ID, call.answerFrame,
              call.answerCapacity, call.answerLength, Port232::ANSWER_LENGTH_SIZE) == 0) {
        Log::Pinpad::logWarn("*** ATTENZIONE *** %s: Risposta importo non costruita", call.parser);
        writeOutcome(call, REFUSED);
        expectNothing();
        return 0;
    }
    writeOutcome(call, APPROVED);
    return 1;
}

int reprint(Call& call) {
    using namespace IngenicoAnswer;
    // A code other than 'R' returns 0 and leaves the await as it was.
    if (call.code != 'R') {
        Log::Pinpad::logInfo(
            "%s %s Ricevuto messaggio per l'operazione di RISTAMPA_SCONTRINO senza codice R",
            TAG_UNIT, TAG_PARSER);
        return 0;
    }
    // A frame shorter than REPRINT_MIN, or a declared length below 1, returns 1 with nothing
    // stored.
    if (call.frame.length() < REPRINT_MIN) return 1;
    const std::size_t declared = call.frame.number(REPRINT_RECEIPT_LENGTH_AT, LENGTH_WIDTH);
    if (declared < 1) return 1;
    // A declared length that reaches past the frame, or is not below REPRINT_BYTES_SIZE, stores
    // nothing and ends the exchange.
    if (!declaredFits(call.frame, REPRINT_RECEIPT_AT, declared, Port232::REPRINT_BYTES_SIZE)) {
        warnDeclaredLength(call, declared);
        expectNothing();
        return 0;
    }
    char converted[Port232::CONVERTED_SIZE];
    convertReceipt(call, REPRINT_RECEIPT_AT, declared, converted);
    // The false flag makes the converted reprint replace the receipt store, whereas the totals
    // steps append with true.
    setcScontr(converted, false);
    expectNothing();
    return 1;
}

}  // namespace IngenicoParser

int Port232::scomponiMsgInIngenico(int op, const char* frame, int length, char* answerFrame,
                                   std::size_t answerCapacity, char* answerLength, char* outcome,
                                   char* record, std::size_t recordCapacity) {
    using namespace IngenicoParser;
    Call call(*this, op, frame, length, answerFrame, answerCapacity, answerLength, outcome, record,
              recordCapacity, PARSER_NAME);
    // The additional data is cleared before the dispatch. A BPE-family op goes to voucher; any
    // other unlisted op returns 1 with nothing changed.
    setcDatiAgg("", false);
    switch (op) {
        case TerminalOp::PAGAMENTO:
            return payment(call);
        case TerminalOp::STORNO:
            return reversal(call);
        case TerminalOp::TOTALI:
        case TerminalOp::CHIUSURA:
            return totals(call);
        case TerminalOp::REPRINT_RECEIPT:
            return reprint(call);
        default:
            return TerminalOp::isBpeFamily(op) ? voucher(call) : 1;
    }
}
