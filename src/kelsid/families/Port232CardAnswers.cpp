// The Ingenico-family answers of a card payment ("P") and a card reversal ("S"): outcome, card
// and terminal id for the PIN pad worker, the receipt for the cash register (a fixed one when
// an approved answer has none), the additional data, and the notification record of an
// approved answer.
#include <cstring>

#include "base/BoundedCopy.h"
#include "kelsid/driver/NotificationRecord.h"
#include "kelsid/families/IngenicoParser.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/AnswerTexts.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/TermidImporto.h"
#include "kelsid/setup/TerminalOutcome.h"

namespace IngenicoParser {

namespace {

using IngenicoAnswer::Frame;

constexpr char APPROVED[] = "00";
constexpr char PAYMENT_DONE[] = "\nPAGAMENTO ESEGUITO\n";
constexpr char REVERSAL_DONE[] = "\nSTORNO ESEGUITO\n";
constexpr char CARD_TYPE_DEBIT[] = "2";
constexpr char CARD_TYPE_OTHER_TEXT[] = "4";
constexpr char DATI_AGG_DEBIT[] = "0";
constexpr char DATI_AGG_OTHER[] = "1";
constexpr char DATI_AGG_SEPARATOR[] = "|";
constexpr char NO_CARD_TYPE[] = "";
// One card-type character plus its terminator.
constexpr std::size_t CARD_TYPE_TEXT_SIZE = 2;

// What a payment and a reversal answer share.
struct CardAnswer {
    char outcome[IngenicoAnswer::OUTCOME_WIDTH + 1];
    char card[IngenicoAnswer::CARD_WIDTH + 1];
    std::size_t receiptAt;
    std::size_t declared;  // receipt length
    int kind;              // NotificationRecord::KIND_PAYMENT or KIND_REVERSAL
    char cardType[CARD_TYPE_TEXT_SIZE];
};

// Value-initialising a zeroes cardType, so its second byte stays the terminator once payment
// stores the first; declared is 0 when no digits stand at lengthAt.
CardAnswer readCard(const Frame& frame, std::size_t lengthAt, std::size_t receiptAt, int kind) {
    CardAnswer a{};
    frame.text(IngenicoAnswer::OUTCOME_AT, IngenicoAnswer::OUTCOME_WIDTH, a.outcome,
               sizeof a.outcome);
    frame.text(IngenicoAnswer::CARD_AT, IngenicoAnswer::CARD_WIDTH, a.card, sizeof a.card);
    a.receiptAt = receiptAt;
    a.declared = frame.number(lengthAt, IngenicoAnswer::LENGTH_WIDTH);
    a.kind = kind;
    return a;
}

bool approved(const CardAnswer& a) {
    // Only the exact text "00" counts; an outcome cut short by the ETX is not approved.
    return std::strcmp(a.outcome, APPROVED) == 0;
}

NotificationRecord::Payment recordPayment(const Call& call, const CardAnswer& a) {
    return {importo, a.kind, a.outcome, a.card, a.cardType, call.terminalId};
}

void appendCardToDatiAgg(const CardAnswer& a) {
    // The separator and card are added after the card-type character. In a payment with a receipt
    // this runs twice: once in payment and again in paymentWithReceipt, after the card type has
    // been set anew from the receipt.
    setcDatiAgg(DATI_AGG_SEPARATOR, true);
    setcDatiAgg(a.card, true);
}

// Approved without receipt: the fixed receipt and the record without one.
void storeFixedReceipt(Call& call, const CardAnswer& a, const char* text) {
    call.driver.appendText(text, std::strlen(text));
    setcScontr(text, false);
    // The record is built only when PORT_SSA_SERVER is positive, and here it carries no receipt.
    if (PORT_SSA_SERVER > 0)
        Port232::BuildiBrevicartMsgWithOutScontrino(recordPayment(call, a), call.record,
                                                    call.recordCapacity);
}

// The converted receipt for the text buffer and the receipt store; into converted.
void storeReceipt(Call& call, const CardAnswer& a, char* converted) {
    // converted must hold Port232::CONVERTED_SIZE bytes; convertReceipt replaces whatever it held.
    convertReceipt(call, a.receiptAt, a.declared, converted);
    call.driver.appendText(converted, std::strlen(converted));
    setcScontr(converted, false);
}

void buildFullRecord(Call& call, const CardAnswer& a, const char* converted) {
    // A refused answer builds no record even when it carries a receipt.
    if (PORT_SSA_SERVER <= 0 || !approved(a)) return;
    const NotificationRecord::Answer answer{call.frame.bytes(), call.frame.length()};
    Port232::BuildiBrevicartMsg(recordPayment(call, a), answer, converted, call.record,
                                call.recordCapacity);
}

// Card type "2" or "4" of the answer: gtipoCarta and the additional data's first character.
void takeCardType(char type) {
    // Any other character leaves gtipoCarta and the additional data as they were.
    if (type == CARD_TYPE_DEBIT[0]) {
        gtipoCarta = CARD_TYPE_PAGOBANCOMAT;
        setcDatiAgg(DATI_AGG_DEBIT, false);
    } else if (type == CARD_TYPE_OTHER_TEXT[0]) {
        gtipoCarta = CARD_TYPE_OTHER;
        setcDatiAgg(DATI_AGG_OTHER, false);
    }
}

// The card and terminal id of a payment answer for the worker.
void keepPaymentCard(const Call& call, const CardAnswer& a) {
    const char* digits = a.card;
    while (*digits == '0') ++digits;
    copyText(gpanCarta, sizeof gpanCarta, digits);
    // A payment saves the terminal id only when approved, whereas reversal saves it before even
    // checking the code.
    if (approved(a)) SalvaTermidImporto(TERMIDLOGFILE, call.terminalId);
    copyText(gtermid, sizeof gtermid, call.terminalId);
}

// With a receipt the card type follows the receipt, whatever the answer said.
void paymentWithReceipt(Call& call, CardAnswer& a) {
    char converted[Port232::CONVERTED_SIZE];
    storeReceipt(call, a, converted);
    // The debit choice is made from the converted receipt text, overriding the character read at
    // CARD_TYPE_AT.
    const bool debit = AnswerTexts::isPagoBancomat(converted);
    copyText(a.cardType, sizeof a.cardType, debit ? CARD_TYPE_DEBIT : CARD_TYPE_OTHER_TEXT);
    setcDatiAgg(debit ? DATI_AGG_DEBIT : DATI_AGG_OTHER, false);
    appendCardToDatiAgg(a);
    buildFullRecord(call, a, converted);
}

void logNoReceipt(bool payment) {
    if (payment) {
        Log::Pinpad::logInfo("%s %s ScomponiMsgInIngenico: Scontrino non presente", TAG_UNIT,
                             TAG_PARSER);
    } else {
        Log::Pinpad::logInfo("%s %s Scontrino non presente", TAG_UNIT, TAG_PARSER);
    }
}

// The answer's declared receipt fits what was received and the receipt's place.
bool receiptUsable(const Call& call, const CardAnswer& a) {
    // A declared length of 0 means no receipt and always passes; otherwise the receipt must end
    // before the ETX and fit in RECEIPT_BYTES_SIZE - 1 bytes.
    if (a.declared < 1 ||
        declaredFits(call.frame, a.receiptAt, a.declared, Port232::RECEIPT_BYTES_SIZE))
        return true;
    // On a refusal the caller returns 0 before any outcome is written and the exchange ends.
    warnDeclaredLength(call, a.declared);
    expectNothing();
    return false;
}

// Each refusal logs the frame with the card masked, ends the exchange and returns 0; the two flags
// only choose the warning text.
int refuse(const char* shownFrame, bool shortAnswer, bool payment) {
    if (payment && shortAnswer) {
        Log::Pinpad::logWarn(
            "*** ATTENZIONE *** scomponiMsgInIngenico: Ricevuto messaggio di esito "
            "pagamento con lunghezza <> da 55 con codice P: %s",
            shownFrame);
    } else if (payment) {
        Log::Pinpad::logWarn(
            "*** ATTENZIONE *** scomponiMsgInIngenico: Ricevuto messaggio per "
            "l'operazione di pagamento con codice non atteso: %s",
            shownFrame);
    } else if (shortAnswer) {
        Log::Pinpad::logWarn(
            "*** ATTENZIONE *** scomponiMsgInIngenico: Ricevuto messaggio di esito "
            "storno con lunghezza <> da 38: %s",
            shownFrame);
    } else {
        Log::Pinpad::logWarn(
            "*** ATTENZIONE *** scomponiMsgInIngenico: Ricevuto messaggio per "
            "l'operazione di storno con codice non atteso: %s",
            shownFrame);
    }
    expectNothing();
    return 0;
}

}  // namespace

int payment(Call& call) {
    using namespace IngenicoAnswer;
    if (call.code == 'I') return amountRequest(call);
    // Any code other than "I" or "P" is refused as unexpected.
    if (call.code != 'P') return refuse(call.frame.shown(true).c_str(), false, true);
    // With PAYMENT_MIN 54 the ETX is at 52 or later, so the receipt length at 48 to 51 and the
    // card type at 32 lie before it.
    if (call.frame.length() < PAYMENT_MIN)
        return refuse(call.frame.shown(true).c_str(), true, true);
    CardAnswer a = readCard(call.frame, PAYMENT_RECEIPT_LENGTH_AT, PAYMENT_RECEIPT_AT,
                            NotificationRecord::KIND_PAYMENT);
    if (!receiptUsable(call, a)) return 0;
    writeOutcome(call, a.outcome);
    // The raw character at CARD_TYPE_AT may be neither '2' nor '4'; it is still kept for the
    // record.
    a.cardType[0] = call.frame.at(CARD_TYPE_AT);
    takeCardType(a.cardType[0]);
    appendCardToDatiAgg(a);
    keepPaymentCard(call, a);
    // Three cases: a declared receipt is converted, an approved answer without one gets the fixed
    // text, and a refusal without one is only logged.
    if (a.declared >= 1) {
        paymentWithReceipt(call, a);
    } else if (approved(a)) {
        storeFixedReceipt(call, a, PAYMENT_DONE);
    } else {
        logNoReceipt(true);
    }
    // Every answer handled here ends the exchange, and returns 1 whatever its outcome.
    expectNothing();
    return 1;
}

int reversal(Call& call) {
    using namespace IngenicoAnswer;
    // holds(11) checks that the code byte at 10 precedes the ETX; the terminal id is saved even
    // when the answer is then refused.
    if (call.frame.holds(CODE_AT + 1)) SalvaTermidImporto(TERMIDLOGFILE, call.terminalId);
    if (call.code != 'S') return refuse(call.frame.shown(true).c_str(), false, false);
    // With REVERSAL_MIN 38 the ETX is at 36 or later, so the receipt length at 32 to 35 is
    // readable.
    if (call.frame.length() < REVERSAL_MIN)
        return refuse(call.frame.shown(true).c_str(), true, false);
    CardAnswer a = readCard(call.frame, REVERSAL_RECEIPT_LENGTH_AT, REVERSAL_RECEIPT_AT,
                            NotificationRecord::KIND_REVERSAL);
    if (!receiptUsable(call, a)) return 0;
    writeOutcome(call, a.outcome);
    // A reversal answer carries no card type, so the record gets an empty one.
    copyText(a.cardType, sizeof a.cardType, NO_CARD_TYPE);
    appendCardToDatiAgg(a);
    if (a.declared >= 1) {
        char converted[Port232::CONVERTED_SIZE];
        storeReceipt(call, a, converted);
        buildFullRecord(call, a, converted);
    } else if (approved(a)) {
        storeFixedReceipt(call, a, REVERSAL_DONE);
    } else {
        logNoReceipt(false);
    }
    expectNothing();
    return 1;
}

}  // namespace IngenicoParser
