// The end rule of kelsid's terminal exchange as a table: for each outcome and operation group,
// which closing steps run and which state and error code the cash register reads; a
// confirmation whose closing frame never reached the terminal does not stay at 103.
#include <gtest/gtest.h>

#include <string>

#include "kelsid/driver/EndRule.h"
#include "kelsid/setup/TerminalOperations.h"
#include "wire/ResultCodes.h"

namespace {

using EndRule::CardData;

// Both sentinels mean the decision leaves something as it was. UNCHANGED means no outcome is set
// at all, and KEEP means an outcome is set without changing the code already recorded.
constexpr int UNCHANGED = -1;          // no state recorded
constexpr const char* KEEP = nullptr;  // the code recorded before stays

// The first fields are the facts given to EndRule::decide: the operation, the terminal's outcome
// text and four flags. The fields after "Expected." are the decision fields compared for that row.
struct Row {
    const char* name;
    int op;
    const char* outcome;
    bool running;
    bool allSquare;
    bool bankClosed;
    bool notifications;
    // Expected.
    bool notify;
    CardData cardData;
    bool resend;
    int state;
    const char* code;
    bool clearsBankFlag;
    // Defaults to false, so only the rows where a bank closed need to name it.
    bool bankLine = false;  // "Atleast ONE BANK is with esito OK" is logged
};

// A null code is mapped to a marker, so rows compare by text instead of by pointer and a kept code
// shows up readably on failure.
std::string codeText(const char* code) {
    return code == nullptr ? "<kept>" : code;
}

// In this table "00" is approval and "01" refusal. Any other outcome, empty or "xy", fails with
// "009", whatever the other flags say.
TEST(EndRule, EveryRowOfTheTable) {
    using namespace TerminalOp;
    const Row rows[] = {
        // Refused.
        {"refused payment", PAGAMENTO, "01", true, true, false, false, true, CardData::AfterRefusal,
         false, TRN_KO, "011", false},
        {"refused reversal", STORNO, "01", true, true, false, true, true, CardData::AfterRefusal,
         false, TRN_KO, "011", false},
        {"refused voucher", PAGAMENTO_BPE, "01", true, true, false, true, false, CardData::None,
         false, TRN_KO, "011", false},
        {"refused closing, a bank closed", CHIUSURA, "01", true, false, true, true, true,
         CardData::None, true, OP_OK, KEEP, true, true},
        {"refused closing, notifications off", CHIUSURA, "01", true, false, false, false, true,
         CardData::None, false, OP_KO, "011", false},
        {"refused totals", TOTALI, "01", true, false, false, true, true, CardData::None, false,
         OP_KO, "011", false},
        {"refused confirmation", CONFERMA, "01", true, true, false, true, false, CardData::None,
         false, OP_KO, "011", false},
        {"refused reprint, a bank closed", REPRINT_RECEIPT, "01", true, true, true, true, false,
         CardData::None, false, OP_OK, KEEP, true, true},
        // Approved while the operation still runs.
        {"approved payment", PAGAMENTO, "00", true, true, false, false, true,
         CardData::AfterApproval, false, ATT_CONF, KEEP, false},
        {"approved voucher", STORNO_BPE, "00", true, true, false, true, false, CardData::None,
         false, CONFERMATO, KEEP, false},
        {"closing squares", CHIUSURA, "00", true, true, false, true, true, CardData::None, true,
         OP_OK, KEEP, true},
        {"closing squares, notifications off", CHIUSURA, "00", true, true, false, false, false,
         CardData::None, false, OP_OK, KEEP, true},
        {"totals square", TOTALI, "00", true, true, false, true, true, CardData::None, false, OP_OK,
         KEEP, true},
        {"totals with a refusing bank earlier", TOTALI, "00", true, false, false, false, true,
         CardData::None, false, OP_KO, KEEP, false},
        {"closing with a refusing bank, another closed", CHIUSURA, "00", true, false, true, true,
         true, CardData::None, true, OP_OK, KEEP, true, true},
        {"approved confirmation", CONFERMA, "00", true, true, false, true, true, CardData::None,
         false, OP_OK, KEEP, true},
        {"approved reprint, notifications off", REPRINT_RECEIPT, "00", true, true, false, false,
         false, CardData::None, false, OP_OK, KEEP, true},
        // Approved, but the state is no longer 103.
        {"approved payment, state changed", PAGAMENTO, "00", false, true, false, true, false,
         CardData::None, false, UNCHANGED, KEEP, false},
        {"approved closing, state changed", CHIUSURA, "00", false, true, true, true, false,
         CardData::None, false, UNCHANGED, KEEP, false},
        // Anything else.
        {"silent payment", PAGAMENTO, "", true, true, false, true, false, CardData::None, false,
         TRN_KO, "009", false},
        {"silent reversal", STORNO, "xy", true, true, false, true, false, CardData::None, false,
         TRN_KO, "009", false},
        {"silent voucher", BALANCE_BPE, "", true, true, false, true, false, CardData::None, false,
         OP_KO, "009", false},
        {"silent closing", CHIUSURA, "", true, true, true, true, false, CardData::None, false,
         OP_KO, "009", false},
        {"silent reprint", REPRINT_RECEIPT, "", true, true, false, true, false, CardData::None,
         false, OP_KO, "009", false},
        {"closing frame never sent", CONFERMA, "", true, true, false, true, false, CardData::None,
         false, OP_KO, "009", false},
        {"confirmation already recorded", CONFERMA, "", false, true, false, true, false,
         CardData::None, false, UNCHANGED, KEEP, false},
    };
    for (const Row& r : rows) {
        EndRule::Facts f;
        f.outcome = r.outcome;
        f.running = r.running;
        f.allSquare = r.allSquare;
        f.bankClosed = r.bankClosed;
        f.notifications = r.notifications;
        const EndRule::Decision d = EndRule::decide(r.op, f);
        EXPECT_EQ(d.notify, r.notify) << r.name;
        EXPECT_EQ(d.cardData, r.cardData) << r.name;
        EXPECT_EQ(d.resend, r.resend) << r.name;
        EXPECT_EQ(d.clearBankFlag, r.clearsBankFlag) << r.name;
        EXPECT_EQ(d.bankClosedLine, r.bankLine) << r.name;
        // For these rows only the absence of an outcome is checked, so their state and code
        // columns are never compared.
        if (r.state == UNCHANGED) {
            EXPECT_FALSE(d.outcome.set) << r.name;
            continue;
        }
        ASSERT_TRUE(d.outcome.set) << r.name;
        EXPECT_EQ(d.outcome.state, r.state) << r.name;
        EXPECT_EQ(codeText(d.outcome.code), codeText(r.code)) << r.name;
    }
}

// Payments and reversals fail as TRN_KO. The other operations listed fail as OP_KO, and the given
// code is passed through unchanged.
TEST(EndRule, FailureStatesByOperation) {
    const struct {
        int op;
        int state;
    } rows[] = {
        {TerminalOp::PAGAMENTO, TRN_KO},      {TerminalOp::STORNO, TRN_KO},
        {TerminalOp::CONFERMA, OP_KO},        {TerminalOp::TOTALI, OP_KO},
        {TerminalOp::CHIUSURA, OP_KO},        {TerminalOp::PAGAMENTO_BPE, OP_KO},
        {TerminalOp::REPRINT_RECEIPT, OP_KO},
    };
    for (const auto& r : rows) {
        const EndRule::Outcome o = EndRule::failure(r.op, "009");
        EXPECT_TRUE(o.set) << r.op;
        EXPECT_EQ(o.state, r.state) << r.op;
        EXPECT_STREQ(o.code, "009") << r.op;
    }
}

}  // namespace
