// libvantor's gift-card, meal-voucher, bill, PagoPA and hybrid-payment operations against a fake
// vantor: the exact request of each operation, its console and log texts, how its answer becomes
// its result, and the requests that are never sent.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/CardMask.h"
#include "client/client_test_util.h"
#include "client/live_vantor.h"
#include "client/log_pattern.h"
#include "client/vantor/VantorOperations.h"
#include "sim/FakeCashServer.h"
#include "support/cash_register.h"
#include "support/child_process.h"
#include "support/test_home.h"
#include "vantor/front/RequestFields.h"

using clienttest::isTicket;
using clienttest::kConnectionWaitMs;
using clienttest::kExchangeFailed;
using clienttest::kVantorPort;
using clienttest::LoadedLibrary;
using clienttest::vantorLog;
using sim::FakeCashServer;
using sim::FakeReply;
using testsupport::homeFile;
using testsupport::withChecksum;
using testsupport::writeFile;

namespace {

// The result the second test expects when the fake vantor answers with "1008" in field five; the
// operation hands that field back unchanged as its own result.
constexpr int kBusy = 1008;
// Ticket length the caller's buffer is sized for; call() adds one byte for the terminator and
// zero-fills the whole buffer, so an operation that writes no ticket leaves run.ticket empty.
constexpr size_t kTicketLength = 10;
// Prefix of every line the library appends to its log; the tests put it in front of each expected
// line before matching with clienttest::isLog.
constexpr const char* kTag = " lib_v2.0.2.4 ";
// Stands for the request as shown (without its checksum) in expected console and log texts.
constexpr const char* kShownMark = "<r>";
// Symbol under which the second-generation request builder is looked up, since it is not one of
// the Api operations; the pointer is called through BuildV2 without any check, so BuildV2 must
// keep exactly this symbol's parameter list.
constexpr const char* kBuildV2 = "_Z18buildMsgGiftcardV2PKciiiS0_S0_S0_S0_S0_Pc";
// Output size used by the builder test: a card text twice this long must come back cut to
// kBuildV2OutSize - 1 characters (4999), with the terminator at index 4999 and nothing written at
// index 5000.
constexpr int kBuildV2OutSize = 5000;
using BuildV2 = int (*)(const char*, int, int, int, const char*, const char*, const char*,
                        const char*, const char*, char*);

// The operations of gift cards, vouchers, bills, PagoPA and hybrid payments, loaded from the
// built library under their plain names.
struct Api {
    // Keeps only a reference to the library, so the LoadedLibrary must outlive the Api; call()
    // builds a fresh one from the fixture's member for each operation.
    explicit Api(const LoadedLibrary& library) : lib(library) {}
    const LoadedLibrary& lib;
    // Each entry makes one library operation callable as a member of the same name, as the lambdas
    // in allCases use it, for example a.GiftCardActivation(2500, 0, "800", "CARD0001", t).
    CLIENT_OP(GiftCardActivation);
    CLIENT_OP(GiftCardLoading);
    CLIENT_OP(GiftCardPayment);
    CLIENT_OP(GiftCardBalance);
    CLIENT_OP(GiftCardCancellation);
    // The two external gift-card operations take no ticket buffer: they make the ticket and send
    // it to vantor only.
    CLIENT_OP(Attivazione);
    CLIENT_OP(DisAttivazione);
    // Second-generation operations also take no ticket buffer; their requests carry an empty
    // ticket field, as in "ECR;;77;...".
    CLIENT_OP(GiftCardActivationV2);
    CLIENT_OP(GiftCardLoadingV2);
    CLIENT_OP(GiftCardPaymentV2);
    CLIENT_OP(GiftCardBlockV2);
    CLIENT_OP(GiftCardBalanceV2);
    CLIENT_OP(GiftCardCancellationV2);
    // From here the voucher, bill, PagoPA and hybrid operations; several take the ticket buffer
    // only to hand back the ticket they sent.
    CLIENT_OP(OpenTicketBC);
    CLIENT_OP(CloseTicketBC);
    CLIENT_OP(RiallineamentoBC);
    CLIENT_OP(ValidationBuonoChiaroBC);
    CLIENT_OP(VoidBuonoChiaroBC);
    CLIENT_OP(CheckAvailablityBP);
    CLIENT_OP(CommitTransactionBP);
    CLIENT_OP(ReverseTransactionBP);
    CLIENT_OP(RiallineamentoBP);
    CLIENT_OP(DematerializzazioneBP);
    CLIENT_OP(ReverseTransactionDBP);
    CLIENT_OP(CommitTransactionDBP);
    CLIENT_OP(RiallineamentoDBP);
    CLIENT_OP(RichiestaBillPayment);
    CLIENT_OP(ConfirmBillPayment);
    CLIENT_OP(RePrintBillPayment);
    CLIENT_OP(VerificaBollettino);
    CLIENT_OP(ConfermaBolletino);
    CLIENT_OP(VerificaPagamentoBollettino);
    CLIENT_OP(VerificaUtenzaBarCode);
    CLIENT_OP(ConfermaPagamentoBollette);
    CLIENT_OP(AnnulloBollette);
    CLIENT_OP(PagamentoPa);
    CLIENT_OP(ConfirmPagamentoPa);
    CLIENT_OP(VerificaStatoPa);
    CLIENT_OP(PagamentoPOSPA);
    CLIENT_OP(PaymentHybridBPE);
};

// One call of an operation with the caller's ticket buffer (11 bytes, zeroed).
using Operation = std::function<int(const Api&, char* ticket)>;

// One operation: its call, the request it must send (without checksum, clienttest::kTicketMark
// for the ticket), whether the caller gets the ticket, and its console text and log lines with
// DEBUG=Y (kShownMark for the request as shown).
struct Case {
    // Used by SCOPED_TRACE and, in bill(), as the operation name in the first expected log line,
    // so a bill case's label must be exactly the name the library logs.
    const char* label;
    Operation op;
    std::string request;
    // Chooses whether expectedRequest matches the ticket field against the caller's ticket, and
    // whether isTicket must hold for run.ticket, both after a successful exchange and when vantor
    // is unreachable.
    bool returnsTicket;
    // Compared with the captured stdout after each kShownMark is replaced by the sent request and
    // card numbers are masked; "" means the operation writes nothing to the console.
    std::string console;
    // Expected log lines, in order, without kTag; the test adds kTag to each one and replaces
    // kShownMark before matching.
    std::vector<std::string> log;
};

// Ends with kShownMark, so the console check puts the sent request, minus its checksum, where
// "<r>" stands.
const std::string kSentConsole = "\nMessaggio inviato al vantor: <r>";
// Fixed payload that RiallineamentoDBP sends between its ticket and "LAST"; its long digit runs
// are masked on the console and in the log, as masked() describes.
const std::string kRealignmentText =
    "COUP_CODE=000123456789000000123400-PROG=123-CASSA=E573829104662813-COD_DEV=123001-COD_SCON="
    "321-RFU_1=-RFU_2=-";

// A voucher operation's texts: it names itself in the log and on the console.
Case voucher(const char* label, Operation op, std::string request, bool returnsTicket,
             const std::string& received, const std::string& logName) {
    // The console text is received, a newline, the log name and kSentConsole; for OpenTicketBC
    // this gives "\nRicevuto: 7,SC001,DEV01\nCall to Function OpenTicketBC\nMessaggio inviato al
    // vantor: <r>". The log name is passed apart from the label because they can differ:
    // CheckAvailablityBP logs "CheckAvailabilityBP".
    return {
        label,    std::move(op), request, returnsTicket, received + "\n" + logName + kSentConsole,
        {logName}};
}

// A bill operation's texts: the request follows "Messaggio inviato al vantor" in the log.
Case bill(const char* label, Operation op, std::string request, bool returnsTicket,
          const std::string& received) {
    // The console gets only the received text, while the log gets three lines: "Call to Function "
    // plus the label, "Messaggio inviato al vantor", and then the request itself through
    // kShownMark.
    return {label,
            std::move(op),
            request,
            returnsTicket,
            received,
            {std::string("Call to Function ") + label, "Messaggio inviato al vantor", kShownMark}};
}

// Builds a fresh vector on every call, so each test runs every case with the same arguments.
// First-generation amounts are zero-padded to 8 digits, e.g. 2500 becomes "00002500";
// second-generation amounts are sent unpadded.
std::vector<Case> allCases() {
    return {
        // Gift cards of the first generation.
        {"GiftCardActivation",
         [](const Api& a, char* t) { return a.GiftCardActivation(2500, 0, "800", "CARD0001", t); },
         "ECR;0;30;<t>;800;EUR;00002500;CARD0001;",
         true,
         "\nRicevuto: 2500,0,800,CARD0001\nRichiamata la funzione GiftCardActivation" +
             kSentConsole,
         {"Richiamata la funzione GiftCardActivation"}},
        {"GiftCardLoading",
         [](const Api& a, char* t) { return a.GiftCardLoading(12345, 1, "801", "CARD0002", t); },
         "ECR;1;31;<t>;801;EUR;00012345;CARD0002;",
         true,
         "\nRicevuto: 12345,1,801,CARD0002\nRichiamata la funzione GiftCardLoading" + kSentConsole,
         {"Richiamata la funzione GiftCardLoading"}},
        {"GiftCardPayment",
         [](const Api& a, char* t) {
             // 99999999 is the widest 8-digit amount and is still sent; the fifth argument
             // "IGNORATO" does not appear in the expected request, and no log line is expected for
             // this operation.
             return a.GiftCardPayment(99999999, 1, "802", "CARD0003", "IGNORATO", t);
         },
         "ECR;1;32;<t>;802;EUR;99999999;CARD0003;",
         true,
         "\nRicevuto: 99999999,1,802,CARD0003" + kSentConsole,
         {}},
        {"GiftCardBalance",
         [](const Api& a, char* t) { return a.GiftCardBalance("800", "CARD0001", t); },
         "ECR;00;33;<t>;800;EUR;00000000;CARD0001;",
         true,
         "\nRicevuto: 800,CARD0001\nRichiamata la funzione GiftCardBalance" + kSentConsole,
         {"Richiamata la funzione GiftCardBalance"}},
        {"GiftCardCancellation",
         [](const Api& a, char* t) {
             // The transaction reference is added as a field after the card, and 700 is padded to
             // "00000700".
             return a.GiftCardCancellation(700, "800", "CARD0001", "TX-REF-1", t);
         },
         "ECR;00;34;<t>;800;EUR;00000700;CARD0001;TX-REF-1;",
         true,
         "\nRicevuto: 700,800,CARD0001\nRichiamata la funzione GiftCardCancellation" + kSentConsole,
         {"Richiamata la funzione GiftCardCancellation"}},
        // External gift cards: the ticket goes to vantor only.
        {"Attivazione",
         [](const Api& a, char*) { return a.Attivazione(1500, 1, "GC01", "900"); },
         "ECR;EUR;64;<t>;1;GC01;900;1500;LAST;",
         false,
         "",
         {"Call to Function Attivazione", "\nMessaggio inviato al vantor: ", kShownMark}},
        {"DisAttivazione",
         [](const Api& a, char*) { return a.DisAttivazione(1500, "GC01", "900"); },
         "ECR;EUR;65;<t>;0;GC01;900;1500;LAST;",
         false,
         "",
         {"Call to Function DisAttivazione", "\nMessaggio inviato al vantor: ", kShownMark}},
        // Gift cards of the second generation: no ticket.
        {"GiftCardActivationV2",
         [](const Api& a, char*) {
             // Both empty reserved texts and the missing transaction id become empty fields,
             // giving the trailing "CARD0001;;;;".
             return a.GiftCardActivationV2(3, 2500, 1, "800", "CARD0001", "", "");
         },
         "ECR;;77;3;2500;1;800;CARD0001;;;;",
         false,
         "GiftCardActivationV2: 3,2500,1,800,CARD0001,," + kSentConsole,
         {"Richiamata la funzione GiftCardActivationV2"}},
        {"GiftCardLoadingV2",
         [](const Api& a, char*) {
             // 2147483647 is the largest second-generation amount that is sent; the refusal test
             // shows 2147483648 is not.
             return a.GiftCardLoadingV2(3, 2147483647UL, 0, "800", "CARD0001", "R1", "R2");
         },
         "ECR;;78;3;2147483647;0;800;CARD0001;;R1;R2;",
         false,
         "\nRicevuto: 2147483647,0,800,CARD0001" + kSentConsole,
         {"Richiamata la funzione GiftCardLoadingV2"}},
        {"GiftCardPaymentV2",
         [](const Api& a, char*) {
             return a.GiftCardPaymentV2(4, 100, 1, "801", "CARD0002", "", "");
         },
         "ECR;;79;4;100;1;801;CARD0002;;;;",
         false,
         "\nRicevuto: 100,1,801,CARD0002" + kSentConsole,
         {"Richiamata la funzione GiftCardPaymentV2"}},
        {"GiftCardBlockV2",
         [](const Api& a, char*) { return a.GiftCardBlockV2(5, 0, 0, "802", "CARD0003", "", ""); },
         "ECR;;82;5;0;0;802;CARD0003;;;;",
         false,
         "\nRicevuto: 0,0,802,CARD0003" + kSentConsole,
         {"Richiamata la funzione GiftCardBlockV2"}},
        {"GiftCardBalanceV2",
         [](const Api& a, char*) { return a.GiftCardBalanceV2(3, "800", "CARD0001", "", ""); },
         "ECR;;80;3;0;0;800;CARD0001;;;;",
         false,
         "\nRicevuto: 800,CARD0001" + kSentConsole,
         {"Richiamata la funzione GiftCardBalanceV2"}},
        {"GiftCardCancellationV2",
         [](const Api& a, char*) {
             // The only second-generation case with a transaction id: "TXID9" fills the field that
             // the other V2 requests leave empty.
             return a.GiftCardCancellationV2(3, 2500, "800", "CARD0001", "TXID9", "R1", "R2");
         },
         "ECR;;81;3;2500;0;800;CARD0001;TXID9;R1;R2;",
         false,
         "\nRicevuto: 2500,800,CARD0001" + kSentConsole,
         {}},
        // Paper meal vouchers.
        voucher(
            "OpenTicketBC",
            [](const Api& a, char* t) { return a.OpenTicketBC(7, "SC001", "DEV01", t); },
            "ECR;EUR;49;<t>;SC001;DEV01;7;LAST", true, "\nRicevuto: 7,SC001,DEV01",
            "Call to Function OpenTicketBC"),
        voucher(
            "CloseTicketBC",
            [](const Api& a, char* t) { return a.CloseTicketBC(8, "SC002", "DEV02", t); },
            "ECR;EUR;50;<t>;SC002;DEV02;8;LAST", true, "\nRicevuto: 8,SC002,DEV02",
            "Call to Function CloseTicketBC"),
        voucher(
            "RiallineamentoBC", [](const Api& a, char* t) { return a.RiallineamentoBC(t); },
            "ECR;EUR;51;<t>;0000;0000;0;LAST", true, "", "Call to Function RiallineamentoBC"),
        voucher(
            "ValidationBuonoChiaroBC",
            [](const Api& a, char* t) {
                // The request reorders the arguments: store and device come first, then the amount
                // and then the voucher code, giving "SC003;DEV03;9;BUONO1".
                return a.ValidationBuonoChiaroBC(9, "BUONO1", "SC003", "DEV03", t);
            },
            "ECR;EUR;52;<t>;SC003;DEV03;9;BUONO1;LAST;", true, "\nRicevuto: 9,BUONO1,SC003",
            "Call to Function ValidationBuonoChiaroBC"),
        voucher(
            "VoidBuonoChiaroBC",
            [](const Api& a, char* t) {
                // The last argument "OPN77" takes the place of the currency field, which the other
                // voucher requests fill with "EUR".
                return a.VoidBuonoChiaroBC(10, "BUONO2", "SC004", "DEV04", "OPN77", t);
            },
            "ECR;OPN77;53;<t>;SC004;DEV04;10;BUONO2;LAST;", true, "\nRicevuto: 10,BUONO2,SC004",
            "Call to Function VoidBuonoChiaroBC"),
        // Meal vouchers by the voucher-service id.
        voucher(
            "CheckAvailablityBP",
            [](const Api& a, char* t) { return a.CheckAvailablityBP(42, "RUPP01", "COUP1", t); },
            "ECR;EUR;40;<t>;RUPP01;COUP1;42;LAST", true, "\nRicevuto: 42,RUPP01,COUP1",
            "Call to Function CheckAvailabilityBP"),
        voucher(
            "CommitTransactionBP",
            [](const Api& a, char*) {
                // The transaction code given by the caller goes into the ticket position ("TC01"),
                // so no ticket buffer is taken and none is handed back.
                return a.CommitTransactionBP(43, "RUPP01", "COUP1", "TC01");
            },
            "ECR;EUR;41;TC01;RUPP01;COUP1;43;LAST;", false, "\nRicevuto: 43,RUPP01,COUP1,TC01",
            "Call to Function CommitTransactionBP"),
        voucher(
            "ReverseTransactionBP",
            [](const Api& a, char*) {
                return a.ReverseTransactionBP(44, "RUPP01", "COUP1", "TC02");
            },
            "ECR;EUR;42;TC02;RUPP01;COUP1;44;LAST;", false, "\nRicevuto: 44,RUPP01,COUP1,TC02",
            "Call to Function ReverseTransactionBP"),
        voucher(
            "RiallineamentoBP", [](const Api& a, char*) { return a.RiallineamentoBP("R0001"); },
            "ECR;EUR;43;;R0001;;0;LAST;", false, "\nRicevuto: 0,R0001,,",
            "Call to Function RiallineamentoBP"),
        // Electronic meal vouchers.
        voucher(
            "DematerializzazioneBP",
            [](const Api& a, char* t) { return a.DematerializzazioneBP("P=1-Q=2", t); },
            "ECR;EUR;54;<t>;P=1-Q=2;LAST;", true, "\nRicevuto: P=1-Q=2",
            "Call to Function DematerializzazioneBP"),
        voucher(
            "ReverseTransactionDBP",
            [](const Api& a, char* t) { return a.ReverseTransactionDBP("P=3", t); },
            "ECR;EUR;55;<t>;P=3;LAST;", true, "\nRicevuto: P=3",
            "Call to Function ReverseTransactionDBP"),
        voucher(
            "CommitTransactionDBP",
            [](const Api& a, char* t) { return a.CommitTransactionDBP("P=4", t); },
            "ECR;EUR;57;<t>;P=4;LAST;", true, "\nRicevuto: P=4",
            "Call to Function CommitTransactionDBP"),
        voucher(
            "RiallineamentoDBP", [](const Api& a, char* t) { return a.RiallineamentoDBP(t); },
            "ECR;EUR;56;<t>;" + kRealignmentText + ";LAST", true, "",
            "Call to Function RiallineamentoDBP"),
        // Bill payments, postal bills and utility bills.
        bill(
            "RichiestaBillPayment",
            [](const Api& a, char* t) { return a.RichiestaBillPayment("BILL42", t); },
            "ECR;EUR;44;<t>;BILL42;LAST", true, "\nRicevuto da Cassa: BILL42"),
        bill(
            "ConfirmBillPayment",
            [](const Api& a, char*) { return a.ConfirmBillPayment("BILL42", "TX7"); },
            "ECR;EUR;45;BILL42;TX7;LAST", false, "\nRicevuto da Cassa: BILL42 - TX7"),
        bill(
            "RePrintBillPayment",
            [](const Api& a, char*) { return a.RePrintBillPayment("BILL43", "TX8"); },
            "ECR;EUR;46;BILL43;TX8;LAST", false, "\nRicevuto da Cassa: BILL43 - TX8"),
        bill(
            "VerificaBollettino",
            [](const Api& a, char* t) { return a.VerificaBollettino("UT01", "12,50", "NB01", t); },
            "ECR;EUR;47;<t>;UT01;12,50;NB01;LAST", true, "\nRicevuto da Cassa: UT01"),
        bill(
            "ConfermaBolletino", [](const Api& a, char*) { return a.ConfermaBolletino("TC1"); },
            "ECR;EUR;48;TC1;LAST", false, "\nRicevuto da Cassa: TC1"),
        bill(
            "VerificaPagamentoBollettino",
            [](const Api& a, char*) { return a.VerificaPagamentoBollettino("TC1", "A", "B"); },
            "ECR;EUR;75;TC1;A;B;LAST", false, "\nRicevuto da Cassa: TC1"),
        {"VerificaUtenzaBarCode",
         [](const Api& a, char* t) {
             // Only the first three texts are sent, in the order second, third, first
             // ("B8020;C3902;A415"); "X", "Y" and "Z" do not appear in the request.
             return a.VerificaUtenzaBarCode("A415", "B8020", "C3902", "X", "Y", "Z", t);
         },
         "ECR;EUR;69;<t>;B8020;C3902;A415;LAST",
         true,
         "",
         {"Call to Function VerificaUtenzaBarCode",
          "VerificaUtenzaBarCode: Messaggio inviato al vantor", kShownMark}},
        bill(
            "ConfermaPagamentoBollette",
            [](const Api& a, char*) { return a.ConfermaPagamentoBollette("TC2", 150, "R1", "R2"); },
            "ECR;EUR;70;TC2;150;R1;R2;LAST", false, "\nRicevuto da Cassa: TC2"),
        bill(
            "AnnulloBollette",
            [](const Api& a, char*) { return a.AnnulloBollette("TC3", "R1", "R2"); },
            "ECR;EUR;71;TC3;0;R1;R2;LAST", false, "\nRicevuto da Cassa: TC3"),
        // PagoPA notices and the hybrid payment.
        {"PagamentoPa",
         [](const Api& a, char* t) {
             // The amount 1234 is sent unpadded, in the field after the plate-like text "AB123CD".
             return a.PagamentoPa("QR", "XC", "AVV1", "ENTE1", "AB123CD", 1234, "R1", "R2", t);
         },
         "ECR;EUR;60;<t>;QR;XC;AVV1;ENTE1;AB123CD;1234;R1;R2;LAST;",
         true,
         "",
         {"Call to Function PagamentoPa", "Messaggio inviato al vantor:", kShownMark}},
        {"ConfirmPagamentoPa",
         [](const Api& a, char* t) {
             return a.ConfirmPagamentoPa("TX1", "CASSA", "RIC1", "R1", "R2", t);
         },
         "ECR;EUR;61;<t>;TX1;CASSA;RIC1;R1;R2;LAST;",
         true,
         "",
         {"Call to Function ConfirmPagamentoPA", "\nMessaggio inviato al vantor:", kShownMark}},
        {"VerificaStatoPa",
         [](const Api& a, char* t) { return a.VerificaStatoPa("TX1", "", "", t); },
         "ECR;EUR;62;<t>;TX1;;;;;LAST;",
         true,
         "",
         {"Call to Function VerificaStatoPa", "\nMessaggio inviato al vantor:", kShownMark}},
        {"PagamentoPOSPA",
         [](const Api& a, char* t) { return a.PagamentoPOSPA(1500, "PAY1", "TX2", "R1", "R2", t); },
         "ECR;EUR;63;<t>;1500;PAY1;TX2;R1;R2;LAST;",
         true,
         "",
         {"Call to Function PagamentoPOSPA", "Messaggio inviato al vantor:", kShownMark}},
        {"PaymentHybridBPE",
         [](const Api& a, char* t) {
             // The second amount is signed and sent with its sign as "-500"; the refusal and limit
             // tests show negative values are kept down to -2147483648.
             return a.PaymentHybridBPE("TERM9", 1000, -500, 1, "TX3", "R1", "R2", t);
         },
         "ECR;EUR;76;<t>;TERM9;1000;-500;1;TX3;R1;R2;LAST;",
         true,
         "",
         {"Call to Function PaymentHybridBPE", "Messaggio inviato al vantor:", kShownMark}},
    };
}

// text with every kShownMark replaced by shown.
std::string withShown(std::string text, const std::string& shown) {
    // The next search starts at at + shown.size(), just past the inserted text, so a shown request
    // that itself holds "<r>" is not replaced again and the loop always ends.
    for (size_t at = text.find(kShownMark); at != std::string::npos;
         at = text.find(kShownMark, at + shown.size()))
        text.replace(at, std::string(kShownMark).size(), shown);
    return text;
}

// text as the console and the log show it: every card number masked (the realignment's coupon
// code and till id are runs of a card number's length).
std::string masked(std::string text) {
    // Masks in place through the string's own bytes; the pointer and size stay within text, so the
    // length of the returned text is unchanged.
    CardMask::maskCardNumbers(text.data(), text.size());
    return text;
}

// What one call did: its result, the ticket the caller got, the request vantor saw ("" when
// none), the console text and the log lines it added.
struct CallRecord {
    // Starts at -1 and not 0, so a record whose operation never ran cannot pass for success.
    int result = -1;
    std::string ticket;
    // Left empty when no fake vantor ran or no connection reached it; the refusal tests check
    // exactly this.
    std::string request;
    std::string console;
    // Only the tail appended during the call, cut off the log as it was just before the call.
    std::string log;
};

class VantorServicesTest : public ::testing::Test {
  protected:
    // Every test starts from a reset home and DEBUG=N, so only forced lines reach the log unless a
    // test switches debug on.
    void SetUp() override {
        testsupport::resetHome();
        writeIni("N");
    }
    // Resetting again leaves no ini or log behind for the next test.
    void TearDown() override { testsupport::resetHome(); }

    // Replaces the whole ini file each time; the refusal tests depend on the DEBUG=N written by
    // SetUp, and the first test on DEBUG=Y.
    static void writeIni(const char* debug) {
        writeFile(homeFile("QX7_MU_ricariche.ini"),
                  std::string("DEBUG=") + debug + "\nCOD_EAN_MAPPING=0\n");
    }

    // Calls op with a fake vantor that answers reply (none when reply is null).
    CallRecord call(const Operation& op, const std::string* reply) {
        // The server lives only until call() returns; destroying it frees kVantorPort for the next
        // call in the same loop.
        std::unique_ptr<FakeCashServer> server;
        if (reply != nullptr) {
            // Each fake vantor answers with the one given reply text, checksummed or bare.
            server.reset(new FakeCashServer(kVantorPort, FakeReply{{*reply}}));
            // EXPECT rather than ASSERT, so the operation still runs and its result is still
            // checked when listening fails.
            EXPECT_TRUE(server->listening());
        }
        // The log snapshot is taken before the call, so run.log later holds only what this call
        // appended; this relies on the log only ever being added to.
        const std::string before = vantorLog();
        Api api(vantor);
        // Zero-filled so the copy into run.ticket stops at the first NUL even when the operation
        // writes nothing.
        char ticket[kTicketLength + 1] = {};
        CallRecord run;
        ::testing::internal::CaptureStdout();
        // Stdout is captured around the operation alone, so the fake server's own work adds
        // nothing to run.console.
        run.result = op(api, ticket);
        run.console = ::testing::internal::GetCapturedStdout();
        run.ticket = ticket;
        run.log = vantorLog().substr(before.size());
        if (server) {
            // Waits only when a connection was attempted, so a request that is never sent does not
            // cost kConnectionWaitMs.
            if (server->connectionAttempted()) server->waitConnections(1, kConnectionWaitMs);
            const auto seen = server->connections();
            // Only the first connection's request is kept; each case expects exactly one exchange.
            if (!seen.empty()) run.request = seen[0].request;
        }
        return run;
    }

    // Loaded once per fixture instance; each test asserts loaded() first and reports error() when
    // the library could not be found.
    LoadedLibrary vantor{"vantor"};
};

// The answer of vantor to a starting request: field 5 the result.
std::string answer(const std::string& result) {
    // Field five, counting from one, is the result: answer("1008") gives
    // "ECR;EUR;40;0123456789;1008;" plus its checksum, and the operation returns 1008.
    return withChecksum("ECR;EUR;40;0123456789;" + result + ";");
}

}  // namespace

TEST_F(VantorServicesTest, EveryOperationSendsItsRequestWithItsTexts) {
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    // Debug on, so the library writes the console and log texts each Case lists.
    writeIni("Y");
    const std::string accepted = answer("0");
    clienttest::LiveVantor live;
    for (const Case& c : allCases()) {
        SCOPED_TRACE(c.label);
        const CallRecord run = call(c.op, &accepted);
        EXPECT_EQ(run.result, 0);
        bool ticketOk = false;
        // The caller's ticket is passed only for operations that hand it back, so the ticket field
        // is matched against it; other operations get nullptr.
        const std::string expected = clienttest::expectedRequest(
            c.request, run.request, c.returnsTicket ? &run.ticket : nullptr, &ticketOk);
        EXPECT_EQ(run.request, expected);
        EXPECT_TRUE(ticketOk) << run.request;
        // vantor takes it whole: it closes every field its code reads, and its listener serves
        // it without waiting for more.
        EXPECT_TRUE(RequestFields::closesNeeded(run.request.c_str(), run.request.size()))
            << run.request;
        // Confirms that a live vantor takes this exact request in a single read.
        live.expectServedAtOnce(run.request);
        EXPECT_EQ(isTicket(run.ticket), c.returnsTicket) << run.ticket;
        // The last two characters are the checksum, as the 512-character test counts them, so
        // shown is the request as the console and the log print it.
        const std::string shown = run.request.substr(0, run.request.size() - 2);
        // Masked after substitution because the library masks card numbers in whatever it prints,
        // the request included.
        EXPECT_EQ(run.console, masked(withShown(c.console, shown)));
        std::vector<std::string> lines;
        for (const std::string& line : c.log) lines.push_back(kTag + withShown(line, shown));
        EXPECT_TRUE(clienttest::isLog(run.log, lines)) << "[" << run.log << "]";
    }
}

// Runs four exchanges per operation: busy, another code, a bare reply and no vantor at all.
TEST_F(VantorServicesTest, TheResultIsVantorsFieldFiveOr1009WithoutAnExchange) {
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    // Other test runs on this machine may hold vantor's port for a while.
    ASSERT_TRUE(testsupport::waitPortFree(kVantorPort, 90.0));
    const std::string busy = answer("1008");
    const std::string otherTicket = answer("1012");
    // A bare "1011" without fields or checksum must still come back as 1011.
    const std::string bare = "1011";  // no result field: the refusal it says
    for (const Case& c : allCases()) {
        SCOPED_TRACE(c.label);
        // Kept so its request can be checked: a busy answer still means the request was sent.
        CallRecord run = call(c.op, &busy);
        EXPECT_EQ(run.result, kBusy);
        EXPECT_FALSE(run.request.empty());
        EXPECT_EQ(call(c.op, &otherTicket).result, 1012);
        EXPECT_EQ(call(c.op, &bare).result, 1011);
        // Without vantor nothing is exchanged; a returned ticket is already out.
        run = call(c.op, nullptr);
        EXPECT_EQ(run.result, kExchangeFailed);
        EXPECT_EQ(isTicket(run.ticket), c.returnsTicket) << run.ticket;
    }
}

// Requests that are never sent: 1009, no connection, one forced line naming the cause
// (written with DEBUG=N).
TEST_F(VantorServicesTest, RequestsThatWouldReachVantorWrongAreNotSent) {
    // Every case here must fail with kExchangeFailed before any connection, even though a fake
    // vantor is listening and would accept.
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    // Five hundred characters plus the fixed fields of any request exceed 512, while the
    // 512-character test shows that exactly 512 is still sent.
    const std::string longText(500, 'L');
    const char* l = longText.c_str();
    const std::string tooLong = "Richiesta oltre 512 caratteri: non inviata";
    const struct {
        const char* label;
        Operation op;
        std::string line;
        bool returnsTicket;
    } cases[] = {
        // The first generation's amount and check flag have fields of 8 and 1 characters.
        {"amount of 9 digits",
         [](const Api& a, char* t) { return a.GiftCardActivation(100000000, 0, "800", "C", t); },
         "GiftCardActivation: importo oltre 8 cifre: non inviata", true},
        {"amount of 9 digits, cancellation",
         [](const Api& a, char* t) {
             // 123456789 has nine digits, one more than the cancellation's 8-digit amount field.
             return a.GiftCardCancellation(123456789, "800", "C", "TX", t);
         },
         "GiftCardCancellation: importo oltre 8 cifre: non inviata", true},
        {"negative flag",
         [](const Api& a, char* t) { return a.GiftCardLoading(100, -1, "800", "C", t); },
         "GiftCardLoading: flagModeCheck oltre 1 cifra: non inviata", true},
        {"flag of 2 digits",
         [](const Api& a, char* t) { return a.GiftCardPayment(100, 10, "800", "C", "", t); },
         "GiftCardPayment: flagModeCheck oltre 1 cifra: non inviata", true},
        // Longer than vantor's single receive of 512 bytes, one operation of each family.
        {"long balance", [l](const Api& a, char* t) { return a.GiftCardBalance("800", l, t); },
         tooLong, true},
        {"long external activation",
         [l](const Api& a, char*) { return a.Attivazione(1, 0, l, "900"); }, tooLong, false},
        {"long second generation",
         [l](const Api& a, char*) { return a.GiftCardBalanceV2(3, "800", "C", l, ""); }, tooLong,
         false},
        {"long voucher",
         [l](const Api& a, char* t) { return a.ValidationBuonoChiaroBC(1, l, "S", "D", t); },
         tooLong, true},
        {"long electronic voucher",
         [l](const Api& a, char* t) { return a.DematerializzazioneBP(l, t); }, tooLong, true},
        {"long postal bill",
         [l](const Api& a, char* t) { return a.VerificaBollettino("U", "1", l, t); }, tooLong,
         true},
        {"long notice",
         [l](const Api& a, char* t) { return a.PagamentoPa("QR", l, "A", "E", "T", 1, "", "", t); },
         tooLong, true},
        {"long hybrid payment",
         [l](const Api& a, char* t) { return a.PaymentHybridBPE("T", 1, 2, 1, l, "", "", t); },
         tooLong, true},
        // A caller's ';' would make another field.
        {"separator in a bill number",
         [](const Api& a, char* t) { return a.RichiestaBillPayment("B1;0;", t); },
         "RichiestaBillPayment: testo con ';' o carattere di controllo: non inviata", true},
        {"line end in a card",
         [](const Api& a, char*) { return a.GiftCardBlockV2(1, 1, 0, "800", "C\n1", "", ""); },
         "GiftCardBlockV2: testo con ';' o carattere di controllo: non inviata", false},
    };
    const std::string accepted = answer("0");
    // Each case must give kExchangeFailed, send no request, leave the ticket as the operation
    // hands it back and log exactly one forced line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CallRecord run = call(c.op, &accepted);
        EXPECT_EQ(run.result, kExchangeFailed);
        EXPECT_EQ(run.request, "");
        EXPECT_EQ(isTicket(run.ticket), c.returnsTicket) << run.ticket;
        EXPECT_TRUE(clienttest::isLog(run.log, {kTag + c.line})) << "[" << run.log << "]";
    }
}

// One refused call: its operation, the reason its forced line gives, and whether the caller
// already got a ticket.
struct Refused {
    // Shown by SCOPED_TRACE only; the forced line uses name, which can differ from it.
    const char* label;
    Operation op;
    // Operation name as the library spells it at the start of the forced line, e.g.
    // "CheckAvailablityBP".
    const char* name;
    bool returnsTicket;
};

// Calls each operation with a fake vantor listening: 1009, nothing reaches vantor, the ticket
// as the operation returns it and one forced line "<name>: <reason>" (DEBUG=N).
class VantorRefusalsTest : public VantorServicesTest {
  protected:
    // Shared check for refusals that all give the same reason; each case gets its own fake vantor
    // through call().
    void expectRefused(const std::vector<Refused>& cases, const std::string& reason) {
        ASSERT_TRUE(vantor.loaded()) << vantor.error();
        const std::string accepted = answer("0");
        for (const Refused& c : cases) {
            SCOPED_TRACE(c.label);
            const CallRecord run = call(c.op, &accepted);
            EXPECT_EQ(run.result, kExchangeFailed);
            EXPECT_EQ(run.request, "");
            EXPECT_EQ(isTicket(run.ticket), c.returnsTicket) << run.ticket;
            // The expected line is kTag, the name, ": " and the reason, for example "Attivazione:
            // importo non valido: non inviata".
            EXPECT_TRUE(clienttest::isLog(run.log, {kTag + std::string(c.name) + ": " + reason}))
                << "[" << run.log << "]";
        }
    }
};

// Amounts that are negative, wider than the field vantor keeps or sends them in, or beyond 32
// bits, one family after the other: before, a negative card amount reached the PIN pad as
// "-0012500" and a second-generation amount of 4294967396 went out as 100.
TEST_F(VantorRefusalsTest, AmountsTheirFieldCannotCarryAreNotSent) {
    // 4294967396 is 2^32 + 100 (4294967296 + 100); cut to 32 bits it would read 100, so it must be
    // refused whole.
    const unsigned long beyond32 = 4294967396UL;
    expectRefused(
        {
            {"external activation, negative",
             [](const Api& a, char*) { return a.Attivazione(-250, 0, "PIN", "900"); },
             "Attivazione", false},
            {"external deactivation, 10 digits",
             [](const Api& a, char*) { return a.DisAttivazione(1000000000, "PIN", "900"); },
             "DisAttivazione", false},
            {"second generation beyond 32 bits",
             [](const Api& a, char*) {
                 return a.GiftCardPaymentV2(1, beyond32, 0, "800", "C", "", "");
             },
             "GiftCardPaymentV2", false},
            {"second generation over the signed 32 bits",
             [](const Api& a, char*) {
                 // One above 2147483647, the largest second-generation amount that is sent.
                 return a.GiftCardActivationV2(1, 2147483648UL, 0, "800", "C", "", "");
             },
             "GiftCardActivationV2", false},
            {"second generation cancellation, the bits of -250",
             [](const Api& a, char*) {
                 // -250 passed as unsigned long becomes a value far beyond 32 bits, and it is
                 // refused like any other oversized amount.
                 return a.GiftCardCancellationV2(1, static_cast<unsigned long>(-250L), "800", "C",
                                                 "TX", "", "");
             },
             "GiftCardCancellationV2", false},
            {"postal bill, negative",
             [](const Api& a, char* t) { return a.VerificaBollettino("U", "-12,50", "N", t); },
             "VerificaBollettino", true},
            {"postal bill, 25 characters",
             [](const Api& a, char* t) {
                 // Twenty-five characters, one more than the 24-character bill amount that the
                 // limit test still sends.
                 return a.VerificaBollettino("U", std::string(25, '1').c_str(), "N", t);
             },
             "VerificaBollettino", true},
            {"utility bill amount, negative",
             [](const Api& a, char* t) {
                 return a.VerificaUtenzaBarCode("A415", "B8020", "-500", "", "", "", t);
             },
             "VerificaUtenzaBarCode", true},
            {"commission, negative",
             [](const Api& a, char*) { return a.ConfermaPagamentoBollette("TC", -150, "", ""); },
             "ConfermaPagamentoBollette", false},
            {"commission, 10 digits",
             [](const Api& a, char*) {
                 // Ten digits; the commission of 999999999 in the limit test is sent.
                 return a.ConfermaPagamentoBollette("TC", 1000000000, "", "");
             },
             "ConfermaPagamentoBollette", false},
            {"notice, negative",
             [](const Api& a, char* t) {
                 return a.PagamentoPa("QR", "X", "A", "E", "T", -1250, "", "", t);
             },
             "PagamentoPa", true},
            {"notice, 10 digits",
             [](const Api& a, char* t) {
                 return a.PagamentoPa("QR", "X", "A", "E", "T", 1000000000, "", "", t);
             },
             "PagamentoPa", true},
            {"notice paid by card, negative",
             [](const Api& a, char* t) { return a.PagamentoPOSPA(-12500, "PAY", "TX", "", "", t); },
             "PagamentoPOSPA", true},
            {"notice paid by card, 9 digits",
             [](const Api& a, char* t) {
                 // Nine digits; the card payment field takes up to eight, as 99999999 in the limit
                 // test shows.
                 return a.PagamentoPOSPA(100000000, "PAY", "TX", "", "", t);
             },
             "PagamentoPOSPA", true},
            {"hybrid card amount, negative",
             [](const Api& a, char* t) {
                 return a.PaymentHybridBPE("T", -1, 0, 1, "TX", "", "", t);
             },
             "PaymentHybridBPE", true},
            {"hybrid card amount, 9 digits",
             [](const Api& a, char* t) {
                 return a.PaymentHybridBPE("T", 100000000, 0, 1, "TX", "", "", t);
             },
             "PaymentHybridBPE", true},
            {"hybrid second amount beyond 32 bits",
             [](const Api& a, char* t) {
                 // Only the hybrid payment's second amount may be negative, down to -2147483648,
                 // but 4294967396 is beyond 32 bits and refused.
                 return a.PaymentHybridBPE("T", 100, 4294967396L, 1, "TX", "", "", t);
             },
             "PaymentHybridBPE", true},
        },
        "importo non valido: non inviata");
}

// A till text holding the character its host or the PIN pad splits its field on: before, a
// utility-bill reference "REF$999" made the host read the commission 999, a PagoPA payment id
// "PAYID$FAKE" tied the card payment to another transaction, and a '|' added list or tag
// entries in front of the service tag.
TEST_F(VantorRefusalsTest, TextsHoldingTheirReceiversSeparatorAreNotSent) {
    // The same character can be refused in one field and sent in another: each case here uses the
    // separator that this field's receiver splits on.
    expectRefused(
        {
            {"bar in an external card's head",
             [](const Api& a, char*) { return a.Attivazione(100, 0, "PIN|X", "900"); },
             "Attivazione", false},
            {"dash in an external card's head",
             [](const Api& a, char*) { return a.Attivazione(100, 0, "PIN-X", "900"); },
             "Attivazione", false},
            {"dash in an external card's product",
             [](const Api& a, char*) { return a.DisAttivazione(100, "PIN", "9-00"); },
             "DisAttivazione", false},
            {"bar in an availability coupon",
             [](const Api& a, char* t) { return a.CheckAvailablityBP(1, "R", "C|OTHER", t); },
             "CheckAvailablityBP", true},
            {"bar in a committed coupon",
             [](const Api& a, char*) {
                 return a.CommitTransactionBP(1, "R", "COUPON|OTHERLIST", "TX");
             },
             "CommitTransactionBP", false},
            {"bar in a reversed coupon",
             [](const Api& a, char*) { return a.ReverseTransactionBP(1, "R", "C|X", "TX"); },
             "ReverseTransactionBP", false},
            {"bar in a voucher code",
             [](const Api& a, char* t) { return a.ValidationBuonoChiaroBC(1, "B|X", "S", "D", t); },
             "ValidationBuonoChiaroBC", true},
            {"bar in a voided voucher code",
             [](const Api& a, char* t) { return a.VoidBuonoChiaroBC(1, "B|X", "S", "D", "7", t); },
             "VoidBuonoChiaroBC", true},
            {"bar in electronic voucher parameters",
             [](const Api& a, char* t) { return a.CommitTransactionDBP("P=1|X", t); },
             "CommitTransactionDBP", true},
            {"bar in a bill number",
             [](const Api& a, char* t) { return a.RichiestaBillPayment("B|X", t); },
             "RichiestaBillPayment", true},
            {"bar in a confirmed bill number",
             [](const Api& a, char*) { return a.ConfirmBillPayment("B|X", "TX"); },
             "ConfirmBillPayment", false},
            {"dollar in a utility-bill reference",
             [](const Api& a, char*) {
                 // The commission of 150 is valid, so the refusal comes only from the '$' in the
                 // reference.
                 return a.ConfermaPagamentoBollette("REF$999", 150, "", "");
             },
             "ConfermaPagamentoBollette", false},
            {"dollar in a cancelled reference",
             [](const Api& a, char*) { return a.AnnulloBollette("REF$1", "", ""); },
             "AnnulloBollette", false},
            {"dollar in a payment id",
             [](const Api& a, char* t) {
                 return a.PagamentoPOSPA(12500, "PAYID$FAKE", "IDTX", "R1", "R2", t);
             },
             "PagamentoPOSPA", true},
            {"dollar in a card payment's reserved text",
             [](const Api& a, char* t) {
                 return a.PagamentoPOSPA(12500, "PAY", "IDTX", "R1", "R$2", t);
             },
             "PagamentoPOSPA", true},
            {"ampersand in a hybrid transaction id",
             [](const Api& a, char* t) {
                 // The '&' is refused in the hybrid transaction id, while the limit test sends
                 // "TX$|" in the same field.
                 return a.PaymentHybridBPE("T", 100, 0, 1, "TX&&&", "", "", t);
             },
             "PaymentHybridBPE", true},
        },
        "testo con separatore di campo: non inviata");
}

// The limits are the fields' own: the widest amounts, a negative second amount of the hybrid
// payment and separators that no receiver of their field splits on are sent as before.
TEST_F(VantorServicesTest, AmountsAndTextsWithinTheirFieldsAreStillSent) {
    // Each case sits at or just inside a limit that the refusal tests step over, and must be sent
    // unchanged with result 0.
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    const std::string accepted = answer("0");
    const struct {
        const char* label;
        Operation op;
        std::string request;
    } cases[] = {
        {"second generation at 2147483647",
         [](const Api& a, char*) {
             // '$', '|' and '&' in a second-generation card are sent as they are, next to the
             // largest amount.
             return a.GiftCardPaymentV2(1, 2147483647UL, 0, "800", "C$|&", "", "");
         },
         "ECR;;79;1;2147483647;0;800;C$|&;;;;"},
        {"external amount of 9 digits",
         [](const Api& a, char*) { return a.Attivazione(999999999, 0, "PIN$&", "900"); },
         "ECR;EUR;64;<t>;0;PIN$&;900;999999999;LAST;"},
        {"commission of 9 digits, reference with a bar",
         [](const Api& a, char*) {
             return a.ConfermaPagamentoBollette("REF|1", 999999999, "", "");
         },
         "ECR;EUR;70;REF|1;999999999;;;LAST"},
        {"card payment of 8 digits, texts with bars",
         [](const Api& a, char*) {
             // A null ticket buffer is passed here, and the request must still go out with result
             // 0.
             return a.PagamentoPOSPA(99999999, "PAY|1", "TX&1", "", "", nullptr);
         },
         "ECR;EUR;63;<t>;99999999;PAY|1;TX&1;;;LAST;"},
        {"hybrid at its limits",
         [](const Api& a, char*) {
             // -2147483648 is the smallest signed 32-bit value; it goes out with its sign.
             return a.PaymentHybridBPE("T", 99999999, -2147483648L, 1, "TX$|", "", "", nullptr);
         },
         "ECR;EUR;76;<t>;T;99999999;-2147483648;1;TX$|;;;LAST;"},
        {"notice of 9 digits",
         [](const Api& a, char*) {
             return a.PagamentoPa("QR", "X", "A", "E", "T", 999999999, "", "", nullptr);
         },
         "ECR;EUR;60;<t>;QR;X;A;E;T;999999999;;;LAST;"},
        {"postal bill of 24 characters",
         [](const Api& a, char*) {
             // Twenty-four characters, the longest bill amount that is still sent.
             return a.VerificaBollettino("U", "12345678901234567890,123", "N", nullptr);
         },
         "ECR;EUR;47;<t>;U;12345678901234567890,123;N;LAST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CallRecord run = call(c.op, &accepted);
        EXPECT_EQ(run.result, 0);
        bool ticketOk = false;
        // No ticket is handed over, so expectedRequest checks the rest of the request without
        // comparing the ticket field to a caller's ticket.
        EXPECT_EQ(run.request,
                  clienttest::expectedRequest(c.request, run.request, nullptr, &ticketOk));
        EXPECT_TRUE(ticketOk) << run.request;
    }
}

// Checks the upper bound of the length limit: a request of exactly 512 characters is sent, while
// the long cases above are refused.
TEST_F(VantorServicesTest, ARequestOfExactly512CharactersIsSent) {
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    // "ECR;;80;3;0;0;800;" + card + ";;;;" and the checksum.
    const std::string card(512 - std::string("ECR;;80;3;0;0;800;;;;;").size() - 2, 'C');
    const std::string accepted = answer("0");
    const CallRecord run =
        call([&card](const Api& a,
                     char*) { return a.GiftCardBalanceV2(3, "800", card.c_str(), "", ""); },
             &accepted);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.request, withChecksum("ECR;;80;3;0;0;800;" + card + ";;;;"));
    EXPECT_EQ(run.request.size(), 512u);
}

TEST_F(VantorServicesTest, SecondGenerationBuilderWritesTheRequestText) {
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    // The builder is resolved by symbol and called straight, with no exchange and no fake vantor.
    const auto build = vantor.function<BuildV2>(kBuildV2);
    ASSERT_NE(build, nullptr);
    // Filled with 'x' so a missing terminator would show up in the comparison.
    std::vector<char> out(kBuildV2OutSize, 'x');
    // The return value is the length written: "ECR;;81;3;2500;0;800;CARD0001;TXID9;R1;R2;" has 42
    // characters.
    EXPECT_EQ(build("81", 3, 2500, 0, "800", "CARD0001", "TXID9", "R1", "R2", out.data()), 42);
    EXPECT_STREQ(out.data(), "ECR;;81;3;2500;0;800;CARD0001;TXID9;R1;R2;");
    // Null texts become empty fields and -1 keeps its sign, giving the 20 characters of
    // "ECR;;80;-1;0;0;;;;;;".
    EXPECT_EQ(build("80", -1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, out.data()), 20);
    EXPECT_STREQ(out.data(), "ECR;;80;-1;0;0;;;;;;");
    // A text longer than the request buffer is cut there: never beyond the caller's buffer.
    const std::string huge(static_cast<size_t>(kBuildV2OutSize) * 2, 'H');
    // One byte larger than kBuildV2OutSize and filled with 'G', so any write past the 5000 bytes
    // the builder may use would change the last byte.
    std::vector<char> guarded(kBuildV2OutSize + 1, 'G');
    EXPECT_EQ(build("80", 3, 0, 0, "800", huge.c_str(), "", "", "", guarded.data()),
              kBuildV2OutSize - 1);
    // The cut text ends with its terminator at index 4999, within the 5000 bytes.
    EXPECT_EQ(guarded[kBuildV2OutSize - 1], '\0');
    // The byte just past the builder's 5000 bytes is never written.
    EXPECT_EQ(guarded[kBuildV2OutSize], 'G');
}
