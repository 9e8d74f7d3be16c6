// libvantor's meal-voucher operations: paper vouchers, vouchers by the voucher-service id and
// electronic vouchers.
#include "client/vantor/VantorOperations.h"
#include "client/vantor/VantorStartingCall.h"

using vantorlib::StartingCall;
using vantorlib::StartTexts;
using vantorlib::textOf;

namespace {

// Fields 5 to 7 of the paper vouchers' realignment.
constexpr const char* kNoReceipt = "0000";
constexpr const char* kNoDevice = "0000";
constexpr const char* kNoProgressive = "0";
// Field 5 of the electronic vouchers' realignment; vantor's realignment sends its own text.
constexpr const char* kRealignmentText =
    "COUP_CODE=000123456789000000123400-PROG=123-CASSA=E573829104662813-COD_DEV=123001-COD_SCON="
    "321-RFU_1=-RFU_2=-";
// Field 2 of the requests that carry no operation number.
constexpr const char* kCurrency = "EUR";

// Every voucher operation names itself in the log and again on the console, and shows its
// request on the console.
constexpr StartTexts voucherTexts(const char* name, const char* logText) {
    return {name, logText, true, nullptr};
}

const StartTexts kOpenTicket = voucherTexts("OpenTicketBC", "Call to Function OpenTicketBC");
const StartTexts kCloseTicket = voucherTexts("CloseTicketBC", "Call to Function CloseTicketBC");
const StartTexts kRealignmentBC =
    voucherTexts("RiallineamentoBC", "Call to Function RiallineamentoBC");
const StartTexts kValidation =
    voucherTexts("ValidationBuonoChiaroBC", "Call to Function ValidationBuonoChiaroBC");
const StartTexts kVoid = voucherTexts("VoidBuonoChiaroBC", "Call to Function VoidBuonoChiaroBC");
const StartTexts kAvailability =
    voucherTexts("CheckAvailablityBP", "Call to Function CheckAvailabilityBP");
const StartTexts kCommit =
    voucherTexts("CommitTransactionBP", "Call to Function CommitTransactionBP");
const StartTexts kReverse =
    voucherTexts("ReverseTransactionBP", "Call to Function ReverseTransactionBP");
const StartTexts kRealignmentBP =
    voucherTexts("RiallineamentoBP", "Call to Function RiallineamentoBP");
const StartTexts kDematerial =
    voucherTexts("DematerializzazioneBP", "Call to Function DematerializzazioneBP");
const StartTexts kReverseDBP =
    voucherTexts("ReverseTransactionDBP", "Call to Function ReverseTransactionDBP");
const StartTexts kCommitDBP =
    voucherTexts("CommitTransactionDBP", "Call to Function CommitTransactionDBP");
const StartTexts kRealignmentDBP =
    voucherTexts("RiallineamentoDBP", "Call to Function RiallineamentoDBP");

// Opening and closing of a paper-voucher ticket, and the availability check: two texts, then
// the progressive number.
// barredSecond: the second text (the availability check's coupon) goes in front of the tags of
// the host's voucher list.
int twoTextsAndProgressive(const StartTexts& texts, const char* code, unsigned long Progressive,
                           const char* first, const char* second, char* callerTicket,
                           bool barredSecond = false) {
    vantorlib::console("\nRicevuto: %lu,%s,%s", Progressive, textOf(first), textOf(second));
    StartingCall call(texts);
    const char* ticket = call.newTicket(callerTicket);
    if (call.acceptsTexts(barredSecond ? vantorlib::kBar : "", {second})) {
        call.compose("ECR;EUR;%s;%s;%s;%s;%lu;LAST", code, ticket, textOf(first), textOf(second),
                     Progressive);
    }
    return call.send();
}

// Validation and void of a paper voucher: field 2 is "EUR" or the number of the operation to
// void; the voucher code comes last and goes in front of the tag of the host's voucher list.
int paperVoucher(const StartTexts& texts, const char* code, const char* field2,
                 unsigned long Progressive, const char* CodiceBuono, const char* CodiceScontrino,
                 const char* CodiceDevice, char* callerTicket) {
    vantorlib::console("\nRicevuto: %lu,%s,%s", Progressive, textOf(CodiceBuono),
                       textOf(CodiceScontrino));
    StartingCall call(texts);
    const char* ticket = call.newTicket(callerTicket);
    if (call.acceptsTexts(vantorlib::kBar, {CodiceBuono})) {
        call.compose("ECR;%s;%s;%s;%s;%s;%lu;%s;LAST;", textOf(field2), code, ticket,
                     textOf(CodiceScontrino), textOf(CodiceDevice), Progressive,
                     textOf(CodiceBuono));
    }
    return call.send();
}

// Commit and reversal by the voucher-service id: the transaction code in field 4, no ticket; the
// coupon goes in front of the tag of the host's voucher list.
int voucherTransaction(const StartTexts& texts, const char* code, unsigned long Progressive,
                       const char* RUPP, const char* CouponCode, const char* TransactionCode) {
    vantorlib::console("\nRicevuto: %lu,%s,%s,%s", Progressive, textOf(RUPP), textOf(CouponCode),
                       textOf(TransactionCode));
    StartingCall call(texts);
    if (call.acceptsTexts(vantorlib::kBar, {CouponCode})) {
        call.compose("ECR;EUR;%s;%s;%s;%s;%lu;LAST;", code, textOf(TransactionCode), textOf(RUPP),
                     textOf(CouponCode), Progressive);
    }
    return call.send();
}

// The electronic vouchers' validation, reversal and commit: one text of parameters, which goes
// in front of the tags of the host's voucher list.
int electronic(const StartTexts& texts, const char* code, const char* input_param,
               char* callerTicket) {
    vantorlib::console("\nRicevuto: %s", textOf(input_param));
    StartingCall call(texts);
    const char* ticket = call.newTicket(callerTicket);
    if (call.acceptsTexts(vantorlib::kBar, {input_param})) {
        call.compose("ECR;EUR;%s;%s;%s;LAST;", code, ticket, textOf(input_param));
    }
    return call.send();
}

}  // namespace

int OpenTicketBC(unsigned long Progressive, const char* CodiceScontrino, const char* CodiceDevice,
                 char* ticket) {
    return twoTextsAndProgressive(kOpenTicket, vantorlib::OPEN_TICK, Progressive, CodiceScontrino,
                                  CodiceDevice, ticket);
}

int CloseTicketBC(unsigned long Progressive, const char* CodiceScontrino, const char* CodiceDevice,
                  char* ticket) {
    return twoTextsAndProgressive(kCloseTicket, vantorlib::CLOSE_TICK, Progressive, CodiceScontrino,
                                  CodiceDevice, ticket);
}

int CheckAvailablityBP(unsigned long Progressive, const char* RUPP, const char* CouponCode,
                       char* ticket) {
    return twoTextsAndProgressive(kAvailability, vantorlib::CHK_AVAIL, Progressive, RUPP,
                                  CouponCode, ticket, true);
}

int RiallineamentoBC(char* ticket) {
    char drawn[client::kTicketSize] = {};
    client::drawRequestTicket(drawn, ticket);  // before its texts
    StartingCall call(kRealignmentBC);
    call.compose("ECR;EUR;%s;%s;%s;%s;%s;LAST", vantorlib::RIAL_BC, drawn, kNoReceipt, kNoDevice,
                 kNoProgressive);
    return call.send();
}

int ValidationBuonoChiaroBC(unsigned long Progressive, const char* CodiceBuono,
                            const char* CodiceScontrino, const char* CodiceDevice, char* ticket) {
    return paperVoucher(kValidation, vantorlib::VALID_BC, kCurrency, Progressive, CodiceBuono,
                        CodiceScontrino, CodiceDevice, ticket);
}

int VoidBuonoChiaroBC(unsigned long Progressive, const char* CodiceBuono,
                      const char* CodiceScontrino, const char* CodiceDevice, const char* NUM_OPE,
                      char* ticket) {
    return paperVoucher(kVoid, vantorlib::VOID_BC, NUM_OPE, Progressive, CodiceBuono,
                        CodiceScontrino, CodiceDevice, ticket);
}

int CommitTransactionBP(unsigned long Progressive, const char* RUPP, const char* CouponCode,
                        const char* TransactionCode) {
    return voucherTransaction(kCommit, vantorlib::COMM_TRN, Progressive, RUPP, CouponCode,
                              TransactionCode);
}

int ReverseTransactionBP(unsigned long Progressive, const char* RUPP, const char* CouponCode,
                         const char* TransactionCode) {
    return voucherTransaction(kReverse, vantorlib::REV_TRN, Progressive, RUPP, CouponCode,
                              TransactionCode);
}

int RiallineamentoBP(const char* RUPP) {
    vantorlib::console("\nRicevuto: %s,%s,%s,%s", kNoProgressive, textOf(RUPP), "", "");
    StartingCall call(kRealignmentBP);
    call.compose("ECR;EUR;%s;%s;%s;%s;%s;LAST;", vantorlib::RIAL_BP, "", textOf(RUPP), "",
                 kNoProgressive);
    return call.send();
}

int DematerializzazioneBP(const char* input_param, char* ticket) {
    return electronic(kDematerial, vantorlib::DEMATERIAL_BP, input_param, ticket);
}

int ReverseTransactionDBP(const char* input_param, char* ticket) {
    return electronic(kReverseDBP, vantorlib::DEREVERSAL_BP, input_param, ticket);
}

int CommitTransactionDBP(const char* input_param, char* ticket) {
    return electronic(kCommitDBP, vantorlib::DECOMMIT_BP, input_param, ticket);
}

int RiallineamentoDBP(char* ticket) {
    char drawn[client::kTicketSize] = {};
    client::drawRequestTicket(drawn, ticket);  // before its texts
    StartingCall call(kRealignmentDBP);
    call.compose("ECR;EUR;%s;%s;%s;LAST", vantorlib::DE_RIA_DBP, drawn, kRealignmentText);
    return call.send();
}
