// The end rule of a terminal exchange, row by row: refused, approved while the operation still
// runs, and anything else.
#include "kelsid/driver/EndRule.h"

#include <cstring>

#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/TerminalOperations.h"

namespace EndRule {

namespace {

constexpr char OUTCOME_APPROVED[] = "00";
constexpr char OUTCOME_REFUSED[] = "01";

bool is(const char* outcome, const char* value) {
    return outcome != nullptr && std::strcmp(outcome, value) == 0;
}

// 109 also clears the bank flag.
void finalOk(Decision& d) {
    d.outcome = outcomeOf(OP_OK);
    d.clearBankFlag = true;
}

// A bank that closed makes the operation 109; without one it ends in 110 with code (null:
// the code recorded before stays).
void bankRule(Decision& d, const Facts& f, const char* code) {
    if (f.bankClosed) {
        d.bankClosedLine = true;
        finalOk(d);
        return;
    }
    d.outcome = outcomeOf(OP_KO, code);
}

// Stored notifications go again after a closing, when notifications are on.
bool resendAfter(int op, const Facts& f) {
    return op == TerminalOp::CHIUSURA && f.notifications;
}

Decision refused(int op, Group group, const Facts& f) {
    Decision d;
    switch (group) {
        case Group::CardPayment:
            d.notify = true;
            d.cardData = CardData::AfterRefusal;
            d.outcome = outcomeOf(TRN_KO, TRN_KO_KO_HOST);
            break;
        case Group::Voucher:
            d.outcome = outcomeOf(TRN_KO, TRN_KO_KO_HOST);
            break;
        case Group::Totals:
            d.notify = true;
            d.resend = resendAfter(op, f);
            bankRule(d, f, TRN_KO_KO_HOST);
            break;
        case Group::Confirmation:
        case Group::Other:
            bankRule(d, f, TRN_KO_KO_HOST);
            break;
    }
    return d;
}

Decision approved(int op, Group group, const Facts& f) {
    Decision d;
    switch (group) {
        case Group::CardPayment:
            d.notify = true;
            d.cardData = CardData::AfterApproval;
            d.outcome = outcomeOf(ATT_CONF);
            break;
        case Group::Voucher:
            d.outcome = outcomeOf(CONFERMATO);
            break;
        case Group::Totals:
            d.resend = resendAfter(op, f);
            if (f.allSquare) {
                d.notify = f.notifications;
                finalOk(d);
            } else {
                d.notify = true;
                bankRule(d, f, nullptr);
            }
            break;
        case Group::Confirmation:
        case Group::Other:
            d.notify = f.notifications;
            finalOk(d);
            break;
    }
    return d;
}

// No usable outcome: the terminal did not answer, or not usefully. A confirmation whose
// closing frame never reached the terminal must not stay at 103 either.
Decision noOutcome(int op, Group group, const Facts& f) {
    Decision d;
    if (group == Group::Confirmation && !f.running) return d;
    d.outcome = failure(op, TRN_KO_TMO_TRN);
    if (group == Group::Voucher) d.outcome = outcomeOf(OP_KO, TRN_KO_TMO_TRN);
    return d;
}

}  // namespace

Group groupOf(int op) {
    if (op == TerminalOp::PAGAMENTO || op == TerminalOp::STORNO) return Group::CardPayment;
    if (TerminalOp::isBpeFamily(op)) return Group::Voucher;
    if (op == TerminalOp::TOTALI || op == TerminalOp::CHIUSURA) return Group::Totals;
    if (op == TerminalOp::CONFERMA) return Group::Confirmation;
    return Group::Other;
}

Outcome outcomeOf(int state, const char* code) {
    Outcome o;
    o.set = true;
    o.state = state;
    o.code = code;
    return o;
}

Outcome failure(int op, const char* code) {
    return outcomeOf(groupOf(op) == Group::CardPayment ? TRN_KO : OP_KO, code);
}

Decision decide(int op, const Facts& facts) {
    const Group group = groupOf(op);
    if (is(facts.outcome, OUTCOME_REFUSED)) return refused(op, group, facts);
    if (is(facts.outcome, OUTCOME_APPROVED))
        return facts.running ? approved(op, group, facts) : Decision();
    return noOutcome(op, group, facts);
}

}  // namespace EndRule
