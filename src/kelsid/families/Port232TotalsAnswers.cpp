// The Ingenico-family totals ("T") and closing ("C") answers, one per acquirer: the short form
// adds the acquirer's line under one header to the receipt, the long form the terminal's own
// receipt; both keep the operation's flags, build the record of an approved acquirer and await
// the next acquirer's answer while the terminal says one follows.
#include <cstring>

#include "kelsid/driver/NotificationRecord.h"
#include "kelsid/families/IngenicoParser.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/AnswerTexts.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/KelsidText.h"
#include "kelsid/setup/TerminalOperations.h"
#include "kelsid/setup/TerminalOutcome.h"

namespace IngenicoParser {

namespace {

using IngenicoAnswer::Frame;

constexpr char APPROVED[] = "00";
constexpr char REFUSED[] = "01";
constexpr char MORE_FOLLOWS = '1';
constexpr char LAST_ANSWER = '0';
// Bytes awaited for the next acquirer's short answer. DETAILED_ANSWER_BYTES applies instead after
// a long form when Abil_Scon_Dett is 1.
constexpr int SHORT_ANSWER_BYTES = 32;
constexpr int DETAILED_ANSWER_BYTES = 34;
// These are the values of Abil_Scon_Dett and NUM_PAGAMENTI_TOT_CHI_RECEIPT that the code compares
// against.
constexpr int DETAIL_OFF = 0;
constexpr int DETAIL_ON = 1;
constexpr int ADD_COUNTS_ON = 1;
constexpr std::size_t SECTION_SIZE = 256;
// A short form carries no receipt, so its record is given this receipt length.
constexpr int NO_RECEIPT = 0;

// One acquirer's answer.
struct Acquirer {
    // The fields of one acquirer's answer that the outcome, the flags, the record and the await
    // need; more is the flag byte at MORE_AT.
    bool closing;
    char outcome[IngenicoAnswer::OUTCOME_WIDTH + 1];
    char hostTotal[IngenicoAnswer::HOST_TOTAL_WIDTH + 1];
    char more;
};

Acquirer readAcquirer(const Call& call) {
    Acquirer a{};
    a.closing = call.op == TerminalOp::CHIUSURA;
    call.frame.text(IngenicoAnswer::OUTCOME_AT, IngenicoAnswer::OUTCOME_WIDTH, a.outcome,
                    sizeof a.outcome);
    call.frame.text(IngenicoAnswer::HOST_TOTAL_AT, IngenicoAnswer::HOST_TOTAL_WIDTH, a.hostTotal,
                    sizeof a.hostTotal);
    a.more = call.frame.at(IngenicoAnswer::MORE_AT);
    return a;
}

bool is(const Acquirer& a, const char* outcome) {
    return std::strcmp(a.outcome, outcome) == 0;
}

// A closing waits Tmo_Chiusura seconds for the next answer, and totals wait Tmo_Totali.
int waitSeconds(const Acquirer& a) {
    return a.closing ? Tmo_Chiusura : Tmo_Totali;
}

// Flag "0" ends the exchange; "1" awaits bytes more (none when bytes is 0); another flag
// leaves the await as it was.
void awaitNext(const Acquirer& a, int bytes) {
    // When bytes is 0 (Abil_Scon_Dett is neither 0 nor 1), flag "1" keeps the previous await.
    if (a.more == LAST_ANSWER) {
        expectNothing();
    } else if (a.more == MORE_FOLLOWS && bytes > 0) {
        expect(bytes, waitSeconds(a));
    }
}

void buildRecord(Call& call, const Acquirer& a, int receiptLength) {
    // A record is built only when PORT_SSA_SERVER is above zero and the outcome is "00". It
    // carries the whole received frame and the receipt length.
    if (PORT_SSA_SERVER <= 0 || !is(a, APPROVED)) return;
    const NotificationRecord::Totals totals{
        a.hostTotal, a.closing ? NotificationRecord::KIND_CLOSING : NotificationRecord::KIND_TOTALS,
        a.outcome, call.terminalId};
    const NotificationRecord::Answer answer{call.frame.bytes(), call.frame.length()};
    Port232::BuildiBrevicartMsgChiTot(totals, answer, receiptLength, call.record,
                                      call.recordCapacity);
}

// The operation's flags after one acquirer's outcome.
void keepOutcome(const Acquirer& a) {
    // Neither flag is reset here: a "00" closing only sets EsitoChiusuraBankFlag, and a "01"
    // outcome only clears esitoQuadratura.
    if (a.closing && is(a, APPROVED)) EsitoChiusuraBankFlag = true;
    if (is(a, REFUSED)) esitoQuadratura = false;
}

int shortForm(Call& call) {
    using namespace IngenicoAnswer;
    const Acquirer a = readAcquirer(call);
    writeOutcome(call, a.outcome);
    char cents[CENTS_WIDTH + 1];
    call.frame.text(CENTS_AT, CENTS_WIDTH, cents, sizeof cents);
    // sommaQuadrature == 0 marks the first acquirer, whose line goes under the header. The counter
    // is incremented only after line is built, so the first acquirer still sees 0.
    const AnswerTexts::TotalsLine line{
        a.closing,
        sommaQuadrature == 0,
        call.terminalId,
        a.outcome,
        static_cast<long long>(call.frame.number(HOST_TOTAL_AT, EUROS_WIDTH)),
        cents};
    ++sommaQuadrature;
    char section[SECTION_SIZE];
    AnswerTexts::totalsSection(line, section, sizeof section);
    keepOutcome(a);
    // true appends this acquirer's section to the receipt store after the earlier acquirers'
    // sections.
    setcScontr(section, true);
    awaitNext(a, SHORT_ANSWER_BYTES);
    buildRecord(call, a, NO_RECEIPT);
    return 1;
}

// The next answer's bytes after a long form: short or detailed as configured, 0 for neither.
int detailedAnswerBytes() {
    if (Abil_Scon_Dett == DETAIL_OFF) return SHORT_ANSWER_BYTES;
    if (Abil_Scon_Dett == DETAIL_ON) return DETAILED_ANSWER_BYTES;
    return 0;
}

// The converted receipt goes to the driver's text and is appended to the receipt store. On a
// Verifone VX with NUM_PAGAMENTI_TOT_CHI_RECEIPT equal to 1, the transaction counts are added to
// it first, within the converted buffer's size.
void storeTerminalReceipt(Call& call, std::size_t declared) {
    char converted[Port232::CONVERTED_SIZE];
    convertReceipt(call, IngenicoAnswer::TOTALS_RECEIPT_AT, declared, converted);
    call.driver.appendText(converted, std::strlen(converted));
    if (KelsidIni::terminalType() == TerminalType::VERIFONE_VX &&
        NUM_PAGAMENTI_TOT_CHI_RECEIPT == ADD_COUNTS_ON)
        CustomizeChiusuraReceipt_AddNumTrans(converted, static_cast<int>(sizeof converted));
    setcScontr(converted, true);
}

int longForm(Call& call) {
    using namespace IngenicoAnswer;
    // The declared length is checked before any field is read or any flag and counter changes, so
    // an unusable declaration leaves esitoQuadratura and sommaQuadrature as they were.
    const std::size_t declared = call.frame.number(TOTALS_RECEIPT_LENGTH_AT, LENGTH_WIDTH);
    if (declared >= 1 &&
        !declaredFits(call.frame, TOTALS_RECEIPT_AT, declared, Port232::RECEIPT_BYTES_SIZE)) {
        warnDeclaredLength(call, declared);
        expectNothing();
        return 0;
    }
    const Acquirer a = readAcquirer(call);
    writeOutcome(call, a.outcome);
    keepOutcome(a);
    // The acquirer is counted even when its receipt is missing.
    ++sommaQuadrature;
    if (declared < 1) {
        Log::Pinpad::logWarn("ScomponiMsgInIngenico: Scontrino non presente");
    } else {
        storeTerminalReceipt(call, declared);
    }
    // declared, which is 0 when the receipt is missing, becomes the record's receipt length.
    buildRecord(call, a, static_cast<int>(declared));
    awaitNext(a, detailedAnswerBytes());
    return 1;
}

int refuse(const Call& call) {
    // Only the closing warning is followed by the frame. Both kinds of answer end the exchange
    // with 0.
    if (call.op == TerminalOp::CHIUSURA) {
        Log::Pinpad::logWarn(
            "*** ATTENZIONE *** scomponiMsgInIngenico: Ricevuto messaggio di esito "
            "Chiusura di lunghezza pari a 32 ma senza codiceMsg C:");
        Log::Pinpad::logInfo("%s %s %s", TAG_UNIT, TAG_PARSER, call.frame.shown(false).c_str());
    } else {
        Log::Pinpad::logWarn(
            "*** ATTENZIONE *** scomponiMsgInIngenico: Ricevuto messaggio di esito "
            "Totali con lunghezza differente da 32:");
    }
    expectNothing();
    return 0;
}

}  // namespace

int totals(Call& call) {
    using namespace IngenicoAnswer;
    const bool closing = call.op == TerminalOp::CHIUSURA;
    // A totals answer with a code other than 'T' returns 1 and changes nothing. A closing goes on
    // whatever its code.
    if (!closing && call.code != 'T') return 1;
    const std::size_t length = call.frame.length();
    // A TOTALS_SHORT frame takes the short form, but for a closing only with code 'C'. Otherwise a
    // frame of at least TOTALS_LONG_MIN takes the long form, and any other length is refused.
    if (length == TOTALS_SHORT && (!closing || call.code == 'C')) return shortForm(call);
    if (length >= TOTALS_LONG_MIN) return longForm(call);
    return refuse(call);
}

}  // namespace IngenicoParser
