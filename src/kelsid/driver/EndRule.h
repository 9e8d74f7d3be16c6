// How a terminal exchange of the Ingenico family or a Gemalto terminal ends once nothing is left
// to send or await: by the outcome of the last answer and the operation, which closing steps run
// (notification, card company data, resend of stored rows, the bank rule) and which state and
// error code the cash register then reads. A pure decision: the PIN pad worker runs the steps.
#pragma once

namespace EndRule {

// The operations the rule tells apart.
enum class Group { CardPayment, Voucher, Totals, Confirmation, Other };
Group groupOf(int op);

// A final state and its error code (null: the code recorded before stays); not set: the state
// is left as it is.
struct Outcome {
    bool set = false;
    int state = 0;
    const char* code = nullptr;
};
Outcome outcomeOf(int state, const char* code = nullptr);

// The failure state of an operation with code: 104 for a payment or reversal, 110 otherwise.
Outcome failure(int op, const char* code);

// What the rule reads.
struct Facts {
    const char* outcome = "";    // esitoOperazione: "00", "01" or anything else
    bool running = true;         // the state is still 103 and the exchange set none itself
    bool allSquare = true;       // esitoQuadratura
    bool bankClosed = false;     // EsitoChiusuraBankFlag
    bool notifications = false;  // SSA_NOTIFICATIONS is 1
};

// Card company data after a refusal or an approval (the lines differ), or none.
enum class CardData { None, AfterRefusal, AfterApproval };

struct Decision {
    bool notify = false;  // send the notification record
    CardData cardData = CardData::None;
    bool resend = false;          // resend the stored notifications (closing only)
    bool bankClosedLine = false;  // the bank rule found a bank that closed
    bool clearBankFlag = false;   // 109 clears EsitoChiusuraBankFlag
    Outcome outcome;
};

Decision decide(int op, const Facts& facts);

}  // namespace EndRule
