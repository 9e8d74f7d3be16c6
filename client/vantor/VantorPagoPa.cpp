// libvantor's PagoPA notices (presented, confirmed, asked for their state, paid by card on the
// PIN pad) and the hybrid payment.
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

int PagamentoPa(const char* InputType, const char* XcodeValue, const char* CodiceAvviso,
                const char* CodiceEnte, const char* targa, int Amount, const char* RFU1,
                const char* RFU2, char* ticket) {
    StartingCall call(kNotice);
    call.compose("ECR;EUR;%s;%s;%s;%s;%s;%s;%s;%d;%s;%s;LAST;", vantorlib::PAGAMENTO_PA,
                 call.newTicket(ticket), textOf(InputType), textOf(XcodeValue),
                 textOf(CodiceAvviso), textOf(CodiceEnte), textOf(targa), Amount, textOf(RFU1),
                 textOf(RFU2));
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

int PagamentoPOSPA(int Amount, const char* paymentId, const char* IdTransaction, const char* RFU1,
                   const char* RFU2, char* ticket) {
    StartingCall call(kCardPayment);
    call.compose("ECR;EUR;%s;%s;%d;%s;%s;%s;%s;LAST;", vantorlib::PAGAMENTO_POSPA,
                 call.newTicket(ticket), Amount, textOf(paymentId), textOf(IdTransaction),
                 textOf(RFU1), textOf(RFU2));
    return call.send();
}

int PaymentHybridBPE(const char* TermId, long importoPos, long secondoImporto, int tipo,
                     const char* TransactionId, const char* RFU1, const char* RFU2, char* ticket) {
    StartingCall call(kHybrid);
    call.compose("ECR;EUR;%s;%s;%s;%ld;%ld;%d;%s;%s;%s;LAST;", vantorlib::PAYMENT_HYBRID,
                 call.newTicket(ticket), textOf(TermId), importoPos, secondoImporto, tipo,
                 textOf(TransactionId), textOf(RFU1), textOf(RFU2));
    return call.send();
}
