// The Gemalto answer parser: the amount request and the "E" outcomes of payments, reversals,
// totals and closings, read at Gemalto's offsets with the bounded frame view and the steps the
// Ingenico-family parser shares; it builds no notification record.
#include <cstring>

#include "kelsid/families/IngenicoParser.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/AnswerTexts.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/TermidImporto.h"
#include "kelsid/setup/TerminalOperations.h"
#include "kelsid/setup/TerminalOutcome.h"

namespace {

using IngenicoParser::Call;
using IngenicoParser::expect;
using IngenicoParser::expectNothing;
using IngenicoParser::TAG_UNIT;
using IngenicoParser::writeOutcome;

constexpr char TAG_PARSER[] = "[scomponiMsgInGemalto]";
constexpr char PARSER_NAME[] = "scomponiMsgInGemalto";

// Offsets from 0 at STX; terminal id, code, outcome and card number (masked in the warnings in
// clear) sit where the Ingenico family has them.
constexpr std::size_t CARD_TYPE_AT = 32;
constexpr std::size_t RECEIPT_LENGTH_AT = 33;
constexpr std::size_t RECEIPT_LENGTH_WIDTH = 4;
constexpr std::size_t RECEIPT_AT = 37;
constexpr std::size_t HOST_TOTAL_AT = 13;
constexpr std::size_t EUROS_WIDTH = 17;
constexpr std::size_t CENTS_AT = 30;
constexpr std::size_t CENTS_WIDTH = 2;
constexpr std::size_t MORE_AT = 32;

// Answer lengths.
constexpr std::size_t AMOUNT_REQUEST_LENGTH = 13;
constexpr std::size_t OUTCOME_SHORT = 35;         // payment or reversal without receipt
constexpr std::size_t OUTCOME_WITH_RECEIPT = 37;  // this length or more: with receipt
constexpr std::size_t TOTALS_LENGTH = 37;

constexpr char REFUSED[] = "01";
constexpr char MORE_FOLLOWS = '1';
constexpr char LAST_ANSWER = '0';
constexpr char DATI_AGG_SEPARATOR[] = "|";
constexpr std::size_t SECTION_SIZE = 256;

// Every byte of a receipt the declared length admits converts to at most four characters.
constexpr std::size_t MOST_CHARACTERS_PER_BYTE = 4;
static_assert((Port232::GEMALTO_RECEIPT_BYTES_SIZE - 1) * MOST_CHARACTERS_PER_BYTE <
                  Port232::CONVERTED_SIZE,
              "an admitted receipt always converts whole");

// The terminal id into _termid.txt, when the frame holds all of it.
void saveTerminalId(const Call& call) {
    if (!call.frame.holds(IngenicoAnswer::TERMID_AT + IngenicoAnswer::TERMID_WIDTH)) return;
    SalvaTermidImporto(TERMIDLOGFILE, call.terminalId);
    Log::Pinpad::logInfo("%s %s Salvato sul file %s il termID %s", TAG_UNIT, TAG_PARSER,
                         TERMIDLOGFILE, call.terminalId);
}

// A warning in clear (the card number masked) with the frame; the exchange ends unusable.
int refuseShown(const char* line, const Call& call) {
    Log::Pinpad::logWarn(line, call.frame.shown(true).c_str());
    expectNothing();
    return 0;
}

// A warning without the frame, which follows in an information line when shown.
int refuseWithFrame(const char* line, const Call& call, bool showFrame) {
    Log::Pinpad::logWarn("%s", line);
    if (showFrame)
        Log::Pinpad::logInfo("%s %s %s", TAG_UNIT, TAG_PARSER, call.frame.shown(false).c_str());
    expectNothing();
    return 0;
}

int onAmountRequest(Call& call) {
    if (call.frame.length() != AMOUNT_REQUEST_LENGTH) {
        writeOutcome(call, REFUSED);
        return refuseShown(
            "*** ATTENZIONE *** Ricevuto messaggio di richiesta importo con lunghezza differente "
            "da 13: %s",
            call);
    }
    Log::Pinpad::logInfo("%s %s Ricevuto messaggio di richiesta importo: %s", TAG_UNIT, TAG_PARSER,
                         call.frame.shown(false).c_str());
    // The answer awaits the 35-byte outcome.
    return IngenicoParser::answerAmount(call, &Port232::creaMsgOperazioniGEMALTO2);
}

// Outcome, card and card type of a payment or reversal outcome, for the log and the outcome.
void readCardOutcome(Call& call) {
    char outcome[IngenicoAnswer::OUTCOME_WIDTH + 1];
    call.frame.text(IngenicoAnswer::OUTCOME_AT, IngenicoAnswer::OUTCOME_WIDTH, outcome,
                    sizeof outcome);
    writeOutcome(call, outcome);
    Log::Pinpad::logInfo("%s %s Esito %s, tipo carta %c: %s", TAG_UNIT, TAG_PARSER, outcome,
                         call.frame.at(CARD_TYPE_AT), call.frame.shown(true).c_str());
}

// An outcome with receipt: the additional data is the card type and "|"; the converted receipt
// replaces the receipt store. A declared length past the ETX or the receipt's place makes the
// answer unusable, with nothing stored.
int cardOutcomeWithReceipt(Call& call, bool logMissingReceipt) {
    const std::size_t declared = call.frame.number(RECEIPT_LENGTH_AT, RECEIPT_LENGTH_WIDTH);
    if (declared >= 1 && !IngenicoParser::declaredFits(call.frame, RECEIPT_AT, declared,
                                                       Port232::GEMALTO_RECEIPT_BYTES_SIZE)) {
        IngenicoParser::warnDeclaredLength(call, declared);
        expectNothing();
        return 0;
    }
    readCardOutcome(call);
    const char cardType[] = {call.frame.at(CARD_TYPE_AT), '\0'};
    setcDatiAgg(cardType, false);
    setcDatiAgg(DATI_AGG_SEPARATOR, true);
    if (declared >= 1) {
        char converted[Port232::CONVERTED_SIZE];
        IngenicoParser::convertReceipt(call, RECEIPT_AT, declared, converted);
        call.driver.appendText(converted, std::strlen(converted));
        setcScontr(converted, false);
    } else if (logMissingReceipt) {
        Log::Pinpad::logWarn("Scontrino non presente");
    }
    expectNothing();
    return 1;
}

// An outcome without receipt: read and logged, nothing stored.
int cardOutcomeShort(Call& call) {
    readCardOutcome(call);
    expectNothing();
    return 1;
}

int onPayment(Call& call) {
    if (call.code == 'I') return onAmountRequest(call);
    if (call.code != 'E')
        return refuseShown(
            "*** ATTENZIONE *** Ricevuto messaggio per l'operazione di pagamento con lunghezza non "
            "attesa: %s",
            call);
    const std::size_t length = call.frame.length();
    if (length >= OUTCOME_WITH_RECEIPT) return cardOutcomeWithReceipt(call, true);
    if (length == OUTCOME_SHORT) return cardOutcomeShort(call);
    return refuseShown(
        "*** ATTENZIONE *** Ricevuto messaggio di esito pagamento con lunghezza <> da 35 o "
        "maggiore uguale di 37: %s",
        call);
}

int onReversal(Call& call) {
    if (call.code != 'E')
        return refuseWithFrame(
            "*** ATTENZIONE *** Ricevuto messaggio di esito Storno con codiceMsg diverso da E:",
            call, true);
    const std::size_t length = call.frame.length();
    if (length >= OUTCOME_WITH_RECEIPT) return cardOutcomeWithReceipt(call, false);
    if (length == OUTCOME_SHORT) return cardOutcomeShort(call);
    return refuseWithFrame(
        "*** ATTENZIONE *** Ricevuto messaggio di esito Storno con lunghezza differente da 35 o "
        "maggiore uguale di 37:",
        call, true);
}

// Flag "1" awaits the next acquirer's answer, "0" ends the exchange, another flag leaves the
// await as it was.
void awaitNext(char more, bool closing) {
    if (more == LAST_ANSWER) {
        expectNothing();
    } else if (more == MORE_FOLLOWS) {
        expect(static_cast<int>(TOTALS_LENGTH), closing ? Tmo_Chiusura : Tmo_Totali);
    }
}

// One acquirer's totals or closing: its line (under the header for the first) is appended to
// the receipt store.
int acquirer(Call& call, bool closing) {
    char outcome[IngenicoAnswer::OUTCOME_WIDTH + 1];
    call.frame.text(IngenicoAnswer::OUTCOME_AT, IngenicoAnswer::OUTCOME_WIDTH, outcome,
                    sizeof outcome);
    char cents[CENTS_WIDTH + 1];
    call.frame.text(CENTS_AT, CENTS_WIDTH, cents, sizeof cents);
    setcDatiAgg("", false);
    writeOutcome(call, outcome);
    const AnswerTexts::TotalsLine line{
        closing,
        sommaQuadrature == 0,
        call.terminalId,
        outcome,
        static_cast<long long>(call.frame.number(HOST_TOTAL_AT, EUROS_WIDTH)),
        cents};
    char section[SECTION_SIZE];
    AnswerTexts::totalsSection(line, section, sizeof section);
    if (std::strcmp(outcome, REFUSED) == 0) esitoQuadratura = false;
    ++sommaQuadrature;
    setcScontr(section, true);
    awaitNext(call.frame.at(MORE_AT), closing);
    return 1;
}

int onTotals(Call& call) {
    const bool closing = call.op == TerminalOp::CHIUSURA;
    const bool sized = call.frame.length() == TOTALS_LENGTH;
    if (call.code == 'E' && sized) return acquirer(call, closing);
    if (closing)
        return refuseWithFrame(
            "*** ATTENZIONE *** Ricevuto messaggio di esito Chiusura di lunghezza pari a 37 ma "
            "senza codiceMsg E:",
            call, true);
    if (call.code != 'E')
        return refuseWithFrame(
            "*** ATTENZIONE *** Ricevuto messaggio di esito Totali con codiceMsg diverso da E:",
            call, false);
    return refuseWithFrame(
        "*** ATTENZIONE *** Ricevuto messaggio di esito Totali con lunghezza differente da 37:",
        call, false);
}

}  // namespace

int Port232::scomponiMsgInGemalto(int op, const char* frame, int length, char* answerFrame,
                                  std::size_t answerCapacity, char* answerLength, char* outcome) {
    Call call(*this, op, frame, length, answerFrame, answerCapacity, answerLength, outcome, nullptr,
              0, PARSER_NAME);
    saveTerminalId(call);
    switch (op) {
        case TerminalOp::PAGAMENTO:
            return onPayment(call);
        case TerminalOp::STORNO:
            return onReversal(call);
        case TerminalOp::TOTALI:
        case TerminalOp::CHIUSURA:
            return onTotals(call);
        default:
            return 1;
    }
}
