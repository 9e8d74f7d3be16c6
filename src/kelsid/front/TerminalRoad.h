// The one road of kelsid's terminal-operation requests: the refusals by state and ticket, the
// fields taken, the answer, and the hand-off of the first terminal frame to the PIN pad worker.
// Each request code is a Plan: its differences are data, read by the road.
#pragma once

#include <cstddef>

#include "kelsid/front/RequestFieldRules.h"
#include "wire/ResultCodes.h"

namespace PACC {
namespace Socket {
class TCP;
}
}  // namespace PACC

namespace TerminalRoad {

// Terminal families by terminal type: 1 to 3 Ingenico, 5 Gemalto, 4 Castles, any other.
enum class Family { Ingenico, Gemalto, Castles, Other };
constexpr std::size_t FAMILY_COUNT = 4;
Family familyOf(int terminalType);

// States in which a request is accepted.
enum class StateRule {
    Standard,      // 0, 104, 105, 107, 109, 110
    Reversal,      // the same without 0
    Confirmation,  // 105 only
};
// The warning of a refusal by state.
enum class RefusalLine {
    WithColon,     // "Stato incongruente: %d"
    WithoutColon,  // "Stato incongruente %d"
    Confirmation,  // "Stato Incongruente perchè diverso da Attesa Conferma"
};
// Field 2 of the answer.
enum class CassaRule { Kept, FromRequest, Cleared };
// The running ticket.
enum class TicketRule {
    Kept,         // the ticket of an earlier request stays
    FromRequest,  // request field 4 becomes the running ticket
    Cleared,      // emptied
    Compared,     // request field 4 must equal it ("1012" otherwise)
};
// Answer layout: "ECR;<cassaID>;<code>;<ticket>;<result>;" or without the ticket.
enum class AnswerForm { Ticketed, Unticketed };
// The amount the first frame carries.
enum class AmountRule {
    None,         // 0
    Request,      // the request's amount (importo)
    LastPayment,  // the last payment's amount, read from _importo.txt into importo
};

// What one terminal family does with an accepted request.
enum class Step {
    Frame,           // the family's first frame, then await awaitBytes for timeout seconds
    ClosingFrame,    // Frame when ABIL_CHIUS_SCON is 1, Confirmed otherwise
    AwaitFirst,      // no frame: the worker first awaits awaitBytes for timeout seconds
    CastlesPayment,  // no frame: the Castles transaction with the request's amount
    Castles,         // no frame: the Castles transaction with its time-out
    NoFrame,         // no frame: the worker or the terminal driver reads the request
    NotAllowed,      // ended at once with the not-allowed state and "1013"
    Confirmed,       // ended at once with 107 and "000"
};

struct FamilyStep {
    Step step = Step::NotAllowed;
    int awaitBytes = 0;
    const int* timeout = nullptr;  // the configured seconds; null: 0
    int detailedAwaitBytes = 0;    // awaited instead when ABIL_SCON_DETT is 1; 0: none
    bool fixedTermid = false;      // the frame carries "99999999", not the id of _termid.txt
};

// One request field taken by a plan.
struct FieldTake {
    int pos = 0;
    char* target = nullptr;       // null: read for the log only
    std::size_t size = 0;         // characters of the target (or of the log's copy)
    const char* label = nullptr;  // log label of a field read for the log only
};
constexpr std::size_t MAX_TAKES = 5;
// Request fields every plan knows: the cash-register id, the operation code and the ticket.
constexpr int CASSA_FIELD = 2;
constexpr int CODE_FIELD = 3;
constexpr int TICKET_FIELD = 4;
constexpr std::size_t MAX_FIELD_RULES = 5;

// One request code.
struct Plan {
    const char* handler;  // the handler's name, tag of its log lines
    const char* code;     // the code its answer carries
    int op;               // tipoOper
    AnswerForm form = AnswerForm::Ticketed;
    StateRule states = StateRule::Standard;
    RefusalLine refusalLine = RefusalLine::WithColon;
    CassaRule cassa = CassaRule::Kept;
    TicketRule ticket = TicketRule::Kept;
    FieldTake takes[MAX_TAKES] = {};
    std::size_t takeCount = 0;
    // What the fields bound for a frame or a body must hold ("1011" otherwise).
    RequestFieldRules::Rule fieldRules[MAX_FIELD_RULES] = {};
    std::size_t fieldRuleCount = 0;
    // The highest request field the worker or the terminal driver reads on its own; 0: none.
    int workerFields = 0;
    bool resetsQuadrature = false;
    bool clearsReceipt = true;  // the previous operation's receipt and additional data are emptied
    bool copiesTransactionData = false;  // Ingenico family: TRANSACTION_DATI_AGG to the record
    AmountRule amount = AmountRule::None;
    long gemaltoNumber = 0;
    int notAllowedState = TRN_KO;
    FamilyStep steps[FAMILY_COUNT] = {};

    constexpr Plan(const char* handlerName, const char* answerCode, int operation)
        : handler(handlerName), code(answerCode), op(operation) {}

    constexpr Plan& unticketed() {
        form = AnswerForm::Unticketed;
        return *this;
    }
    constexpr Plan& accepts(StateRule rule, RefusalLine line) {
        states = rule;
        refusalLine = line;
        return *this;
    }
    constexpr Plan& answerCassa(CassaRule rule) {
        cassa = rule;
        return *this;
    }
    constexpr Plan& runningTicket(TicketRule rule) {
        ticket = rule;
        return *this;
    }
    // Field pos into target (size characters); a full table is left as it is.
    constexpr Plan& take(int pos, char* target, std::size_t size) {
        if (takeCount < MAX_TAKES) takes[takeCount++] = FieldTake{pos, target, size, nullptr};
        return *this;
    }
    // Field pos (width characters) read for the log only.
    constexpr Plan& logs(int pos, const char* label, std::size_t width) {
        if (takeCount < MAX_TAKES) takes[takeCount++] = FieldTake{pos, nullptr, width + 1, label};
        return *this;
    }
    // Field pos must be an amount of 1 to digits decimal digits; a full table is left as it is.
    constexpr Plan& amountField(int pos, std::size_t digits) {
        if (fieldRuleCount < MAX_FIELD_RULES)
            fieldRules[fieldRuleCount++] = RequestFieldRules::amount(pos, digits);
        return *this;
    }
    // A text bound for a frame or a record field of maxLength characters: no control
    // character, none of separators.
    constexpr Plan& frameText(int pos, std::size_t maxLength, const char* separators = "") {
        if (fieldRuleCount < MAX_FIELD_RULES)
            fieldRules[fieldRuleCount++] = RequestFieldRules::frameText(pos, maxLength, separators);
        return *this;
    }
    // The worker or the terminal driver reads the request's fields up to pos.
    constexpr Plan& workerReadsUpTo(int pos) {
        workerFields = pos;
        return *this;
    }
    // The fields a request of this code must close before its checksum: the highest one that
    // is taken, checked, compared or read by the worker.
    constexpr int fieldsNeeded() const {
        int last = CODE_FIELD;
        if (cassa == CassaRule::FromRequest && last < CASSA_FIELD) last = CASSA_FIELD;
        if ((ticket == TicketRule::FromRequest || ticket == TicketRule::Compared) &&
            last < TICKET_FIELD)
            last = TICKET_FIELD;
        for (std::size_t i = 0; i < takeCount && i < MAX_TAKES; ++i)
            if (takes[i].pos > last) last = takes[i].pos;
        for (std::size_t i = 0; i < fieldRuleCount && i < MAX_FIELD_RULES; ++i)
            if (fieldRules[i].pos > last) last = fieldRules[i].pos;
        return workerFields > last ? workerFields : last;
    }
    constexpr Plan& resetQuadrature() {
        resetsQuadrature = true;
        return *this;
    }
    constexpr Plan& keepReceipt() {
        clearsReceipt = false;
        return *this;
    }
    constexpr Plan& copyTransactionData() {
        copiesTransactionData = true;
        return *this;
    }
    constexpr Plan& frameAmount(AmountRule rule) {
        amount = rule;
        return *this;
    }
    constexpr Plan& gemaltoFrameNumber(long number) {
        gemaltoNumber = number;
        return *this;
    }
    constexpr Plan& refusedTerminalState(int state) {
        notAllowedState = state;
        return *this;
    }
    constexpr Plan& on(Family family, FamilyStep familyStep) {
        steps[static_cast<std::size_t>(family)] = familyStep;
        return *this;
    }
    // The same step on every family.
    constexpr Plan& onEvery(FamilyStep familyStep) {
        for (FamilyStep& s : steps) s = familyStep;
        return *this;
    }
};

// Serves one request of plan's code on conn: answers once and, when accepted, hands the
// operation to the worker (next, when it still finishes the previous one) or ends it at once.
// Any request but a confirmation takes the record over (RecordOwner). True when accepted. A
// request whose field breaks its rule is answered "1011" in the code's layout (the bare "1011"
// has no result field to read) and changes nothing, as a refusal by state does. A failed answer
// raises the socket's exception before anything is handed over.
bool run(const Plan& plan, PACC::Socket::TCP* conn, const char* request);

// True while an operation runs: its state is still 103, or the worker holds its request (it
// finishes it right after the final state). RIA, RCH and GAB, which write the record from the
// listener, are then refused; a terminal request is refused only at 103 (or while a request
// waits to be taken) and otherwise queued behind the one the worker finishes.
bool operationRunning();

// The fields a request served by handler (the member's name in the operation table) must close
// before its checksum; 0 for a handler no plan serves.
int fieldsNeeded(const char* handler);

// The state an operation ends in when the terminal cannot run it (104 or 110, with "1013"), as
// the plan of the request code that starts it says; 104 for an operation no plan starts.
int notAllowedState(int op);

}  // namespace TerminalRoad
