// libvantor's bill operations: bill payments, postal bills and utility bills read from their
// barcode.
#include <cstring>

#include "client/vantor/VantorOperations.h"
#include "client/vantor/VantorStartingCall.h"

using vantorlib::StartingCall;
using vantorlib::StartTexts;
using vantorlib::textOf;

namespace {

constexpr const char* kSentText = "Messaggio inviato al vantor";
// Field 5 of the cancellation of a utility bill.
constexpr int kNoCommission = 0;

// Every bill operation names itself in the log and logs its request after kSentText.
constexpr StartTexts billTexts(const char* name, const char* logText) {
    return {name, logText, false, kSentText};
}

const StartTexts kBillRequest =
    billTexts("RichiestaBillPayment", "Call to Function RichiestaBillPayment");
const StartTexts kBillConfirm =
    billTexts("ConfirmBillPayment", "Call to Function ConfirmBillPayment");
const StartTexts kBillReprint =
    billTexts("RePrintBillPayment", "Call to Function RePrintBillPayment");
const StartTexts kPostalVerify =
    billTexts("VerificaBollettino", "Call to Function VerificaBollettino");
const StartTexts kPostalConfirm =
    billTexts("ConfermaBolletino", "Call to Function ConfermaBolletino");
const StartTexts kPostalState =
    billTexts("VerificaPagamentoBollettino", "Call to Function VerificaPagamentoBollettino");
const StartTexts kBarcodeVerify = {"VerificaUtenzaBarCode",
                                   "Call to Function VerificaUtenzaBarCode", false,
                                   "VerificaUtenzaBarCode: Messaggio inviato al vantor"};
const StartTexts kUtilityConfirm =
    billTexts("ConfermaPagamentoBollette", "Call to Function ConfermaPagamentoBollette");
const StartTexts kUtilityCancel = billTexts("AnnulloBollette", "Call to Function AnnulloBollette");

// Bill payments: two texts after the code (the ticket and the bill, or the bill and the
// transaction id). The bill number goes in front of the host's provider tag.
int billPayment(StartingCall& call, const char* code, const char* field4, const char* field5,
                const char* billNumber) {
    if (call.acceptsTexts(vantorlib::kBar, {billNumber})) {
        call.compose("ECR;EUR;%s;%s;%s;LAST", code, field4, field5);
    }
    return call.send();
}

// A bill amount as typed or read from the bar code: vantor keeps 24 characters of it and
// accepts no negative one.
bool billAmountFits(const char* amount) {
    const char* text = textOf(amount);
    return std::strlen(text) <= static_cast<std::size_t>(vantorlib::kBillAmountChars) &&
           std::strchr(text, '-') == nullptr;
}

// Verification of a postal or utility bill: the ticket and three texts.
// field6 is the bill amount.
int billVerification(StartingCall& call, const char* code, char* callerTicket, const char* field5,
                     const char* field6, const char* field7) {
    const char* ticket = call.newTicket(callerTicket);
    if (!billAmountFits(field6)) {
        call.refuse(vantorlib::kBadAmountText);
    } else {
        call.compose("ECR;EUR;%s;%s;%s;%s;%s;LAST", code, ticket, textOf(field5), textOf(field6),
                     textOf(field7));
    }
    return call.send();
}

// Confirmation and cancellation of a utility bill: the transaction code, the commission and
// two texts. The host reads the transaction code and the commission from one "<code>$<commission>"
// field; vantor keeps 9 characters of the commission.
int utilityBill(const StartTexts& texts, const char* code, const char* TransactionCode,
                int commission, const char* field6, const char* field7) {
    vantorlib::console("\nRicevuto da Cassa: %s", textOf(TransactionCode));
    StartingCall call(texts);
    if (call.acceptsTexts(vantorlib::kDollar, {TransactionCode}) &&
        call.acceptsAmount(commission, vantorlib::kNineDigitMax)) {
        call.compose("ECR;EUR;%s;%s;%d;%s;%s;LAST", code, textOf(TransactionCode), commission,
                     textOf(field6), textOf(field7));
    }
    return call.send();
}

}  // namespace

int RichiestaBillPayment(const char* BillNumber, char* ticket) {
    vantorlib::console("\nRicevuto da Cassa: %s", textOf(BillNumber));
    StartingCall call(kBillRequest);
    return billPayment(call, vantorlib::BILL_REQ, call.newTicket(ticket), textOf(BillNumber),
                       BillNumber);
}

int ConfirmBillPayment(const char* BillNumber, const char* TXID) {
    vantorlib::console("\nRicevuto da Cassa: %s - %s", textOf(BillNumber), textOf(TXID));
    StartingCall call(kBillConfirm);
    return billPayment(call, vantorlib::BILL_CON, textOf(BillNumber), textOf(TXID), BillNumber);
}

int RePrintBillPayment(const char* BillNumber, const char* TXID) {
    vantorlib::console("\nRicevuto da Cassa: %s - %s", textOf(BillNumber), textOf(TXID));
    StartingCall call(kBillReprint);
    return billPayment(call, vantorlib::BILL_RIS, textOf(BillNumber), textOf(TXID), BillNumber);
}

int VerificaBollettino(const char* IdUtenza, const char* ImportoBollettino,
                       const char* NumBollettino, char* ticket) {
    vantorlib::console("\nRicevuto da Cassa: %s", textOf(IdUtenza));
    StartingCall call(kPostalVerify);
    return billVerification(call, vantorlib::VER_POSTE, ticket, IdUtenza, ImportoBollettino,
                            NumBollettino);
}

int ConfermaBolletino(const char* TransactionCode) {
    vantorlib::console("\nRicevuto da Cassa: %s", textOf(TransactionCode));
    StartingCall call(kPostalConfirm);
    call.compose("ECR;EUR;%s;%s;LAST", vantorlib::CON_POSTE, textOf(TransactionCode));
    return call.send();
}

int VerificaPagamentoBollettino(const char* TransactionCode, const char* rfu1, const char* rfu2) {
    vantorlib::console("\nRicevuto da Cassa: %s", textOf(TransactionCode));
    StartingCall call(kPostalState);
    call.compose("ECR;EUR;%s;%s;%s;%s;LAST", vantorlib::VER_PAG_BOLL, textOf(TransactionCode),
                 textOf(rfu1), textOf(rfu2));
    return call.send();
}

// The identifiers 8020 and 3902 go out before 415; RFU1 to RFU3 are not sent.
int VerificaUtenzaBarCode(const char* ApplicationID_415, const char* ApplicationID_8020,
                          const char* ApplicationID_3902, const char* /*RFU1*/,
                          const char* /*RFU2*/, const char* /*RFU3*/, char* ticket) {
    StartingCall call(kBarcodeVerify);
    return billVerification(call, vantorlib::VER_BOLL_UTENZA, ticket, ApplicationID_8020,
                            ApplicationID_3902, ApplicationID_415);
}

int ConfermaPagamentoBollette(const char* TransactionCode, int CommissioneSuOperazione,
                              const char* RFU1, const char* RFU2) {
    return utilityBill(kUtilityConfirm, vantorlib::CONF_BOLL_UTENZA, TransactionCode,
                       CommissioneSuOperazione, RFU1, RFU2);
}

int AnnulloBollette(const char* TransactionCode, const char* RFU1, const char* RFU2) {
    return utilityBill(kUtilityCancel, vantorlib::ANN_BOLL_UTENZA, TransactionCode, kNoCommission,
                       RFU1, RFU2);
}
