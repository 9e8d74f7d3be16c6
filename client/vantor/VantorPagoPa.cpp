// libvantor's PagoPA notices (presented, confirmed, asked for their state, paid by card on the
// PIN pad) and the hybrid payment.
#include <climits>

#include "client/vantor/VantorOperations.h"
#include "client/vantor/VantorStartingCall.h"

using vantorlib::StartingCall;
using vantorlib::StartTexts;
using vantorlib::textOf;

namespace {

const StartTexts kNotice = {"PagamentoPa", "Call to Function PagamentoPa", false,
                            "Messaggio inviato al vantor:"};
const StartTexts kConfirm = {"ConfirmPagamentoPa", "Call to Function ConfirmPagamentoPA", false,
                             "\nMessaggio inviato al vantor:"};
const StartTexts kState = {"VerificaStatoPa", "Call to Function VerificaStatoPa", false,
                           "\nMessaggio inviato al vantor:"};
const StartTexts kCardPayment = {"PagamentoPOSPA", "Call to Function PagamentoPOSPA", false,
                                 "Messaggio inviato al vantor:"};
const StartTexts kHybrid = {"PaymentHybridBPE", "Call to Function PaymentHybridBPE", false,
                            "Messaggio inviato al vantor:"};

}  // namespace

// The notice's amount: vantor keeps 9 characters of it.
int PagamentoPa(const char* InputType, const char* XcodeValue, const char* CodiceAvviso,
                const char* CodiceEnte, const char* targa, int Amount, const char* RFU1,
                const char* RFU2, char* ticket) {
    StartingCall call(kNotice);
    const char* drawn = call.newTicket(ticket);
    if (call.acceptsAmount(Amount, vantorlib::kNineDigitMax)) {
        call.compose("ECR;EUR;%s;%s;%s;%s;%s;%s;%s;%d;%s;%s;LAST;", vantorlib::PAGAMENTO_PA, drawn,
                     textOf(InputType), textOf(XcodeValue), textOf(CodiceAvviso),
                     textOf(CodiceEnte), textOf(targa), Amount, textOf(RFU1), textOf(RFU2));
    }
    return call.send();
}

int ConfirmPagamentoPa(const char* IdTransaction, const char* PaymentSource,
                       const char* PaymentReceipt, const char* RFU1, const char* RFU2,
                       char* ticket) {
    StartingCall call(kConfirm);
    call.compose("ECR;EUR;%s;%s;%s;%s;%s;%s;%s;LAST;", vantorlib::CONFIRMATION_PA,
                 call.newTicket(ticket), textOf(IdTransaction), textOf(PaymentSource),
                 textOf(PaymentReceipt), textOf(RFU1), textOf(RFU2));
    return call.send();
}

// Fields 6 and 7 go out empty.
int VerificaStatoPa(const char* IdTransaction, const char* RFU1, const char* RFU2, char* ticket) {
    StartingCall call(kState);
    call.compose("ECR;EUR;%s;%s;%s;;;%s;%s;LAST;", vantorlib::VERIFICA_STATO_PA,
                 call.newTicket(ticket), textOf(IdTransaction), textOf(RFU1), textOf(RFU2));
    return call.send();
}

// The card payment's amount goes to the PIN pad in 8 digits; the four texts go to it as '$'
// parts of one field.
int PagamentoPOSPA(int Amount, const char* paymentId, const char* IdTransaction, const char* RFU1,
                   const char* RFU2, char* ticket) {
    StartingCall call(kCardPayment);
    const char* drawn = call.newTicket(ticket);
    if (call.acceptsTexts(vantorlib::kDollar, {paymentId, IdTransaction, RFU1, RFU2}) &&
        call.acceptsAmount(Amount, vantorlib::kEightDigitMax)) {
        call.compose("ECR;EUR;%s;%s;%d;%s;%s;%s;%s;LAST;", vantorlib::PAGAMENTO_POSPA, drawn,
                     Amount, textOf(paymentId), textOf(IdTransaction), textOf(RFU1), textOf(RFU2));
    }
    return call.send();
}

// The amount paid on the PIN pad goes there in 8 digits; vantor reads the second amount as a
// signed 32-bit number; the transaction id goes into the card payment's notification record,
// whose length placeholder is "&&&".
int PaymentHybridBPE(const char* TermId, long importoPos, long secondoImporto, int tipo,
                     const char* TransactionId, const char* RFU1, const char* RFU2, char* ticket) {
    StartingCall call(kHybrid);
    const char* drawn = call.newTicket(ticket);
    // The second amount is a signed 32-bit number: negative is allowed.
    const bool accepted = call.acceptsTexts(vantorlib::kAmpersand, {TransactionId}) &&
                          call.acceptsAmount(importoPos, vantorlib::kEightDigitMax);
    if (accepted && (secondoImporto < INT_MIN || secondoImporto > INT_MAX)) {
        call.refuse(vantorlib::kBadAmountText);
    } else if (accepted) {
        call.compose("ECR;EUR;%s;%s;%s;%ld;%ld;%d;%s;%s;%s;LAST;", vantorlib::PAYMENT_HYBRID, drawn,
                     textOf(TermId), importoPos, secondoImporto, tipo, textOf(TransactionId),
                     textOf(RFU1), textOf(RFU2));
    }
    return call.send();
}
