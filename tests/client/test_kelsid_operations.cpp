// libkelsid's operations against a fake kelsid (port 30000) and a fake vantor (port 30101): the
// exact request of each operation, how answers become results and outputs, the requests that
// are refused before sending, the log lines, and the in-place replacement.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/client_test_util.h"
#include "client/kelsid/KelsidCall.h"
#include "client/kelsid/KelsidOperations.h"
#include "client/live_vantor.h"
#include "client/log_pattern.h"
#include "sim/FakeCashServer.h"
#include "support/cash_register.h"
#include "support/child_process.h"
#include "support/test_home.h"
#include "vantor/front/RequestFields.h"
#include "wire/KelsidFieldLimits.h"

using clienttest::isTicket;
using clienttest::kConnectionWaitMs;
using clienttest::kelsidLog;
using clienttest::kExchangeFailed;
using clienttest::kKelsidPort;
using clienttest::kVantorPort;
using clienttest::LoadedLibrary;
using clienttest::Outputs;
using sim::FakeCashServer;
using sim::FakeReply;
using testsupport::homeFile;
using testsupport::withChecksum;
using testsupport::writeFile;

namespace {

// Sentinel port: runAgainst starts no fake server for it, so the library finds nothing listening,
// and the cases expect 1009 with every output as it was.
constexpr int kNoServer = 0;  // no fake server: the exchange must fail
// How long the answer test waits for each of the two ports to be free before its first case, so
// its fake servers can bind them.
constexpr double kPortFreeSeconds = 90.0;
// Fill text the outputs start with, so a case can tell an output the operation left alone from one
// it wrote. A 4-byte output holds it as "kee", as the voucher state refusal expects.
constexpr const char* kKeep = "keep";
// Prefix carried by every line the library writes to its log; each log check prepends it to the
// text it looks for.
constexpr const char* kTag = "lib_v2.0.2.4 ";

// The operations, loaded from the built library under their plain names.
struct Api {
    // Holds only a reference, so the library must outlive the Api; runAgainst builds one per call
    // from the fixture's member.
    explicit Api(const LoadedLibrary& library) : lib(library) {}
    const LoadedLibrary& lib;
    // Each entry gives Api a member named after the operation, called as a.Name(...) with that
    // operation's arguments. PelReplace is the one not driven through a fake server; the last test
    // calls it directly.
    CLIENT_OP(Pagamento);
    CLIENT_OP(PagamentoPlus);
    CLIENT_OP(Conferma);
    CLIENT_OP(Storno);
    CLIENT_OP(StornoPlus);
    CLIENT_OP(Annulla);
    CLIENT_OP(RiStampaScontrino);
    CLIENT_OP(RiStampaScontrinoBPE);
    CLIENT_OP(GetStato);
    CLIENT_OP(GetNumErrore);
    CLIENT_OP(GetMsgErrore);
    CLIENT_OP(GetScontrino);
    CLIENT_OP(GetScontrinoDatiAgg);
    CLIENT_OP(RichiestaTotali);
    CLIENT_OP(Chiusura);
    CLIENT_OP(Apertura);
    CLIENT_OP(Riallineamento);
    CLIENT_OP(RiallineaChiave);
    CLIENT_OP(GetABI);
    CLIENT_OP(PaymentBPE);
    CLIENT_OP(VoidBPE);
    CLIENT_OP(BalanceBPE);
    CLIENT_OP(PaymentCeliachia);
    CLIENT_OP(PagamentoDTP);
    CLIENT_OP(PagamentoADV);
    CLIENT_OP(StornoADV);
    CLIENT_OP(PagamentoADVGetResult);
    CLIENT_OP(PagoPaMod3);
    CLIENT_OP(ChiusuraBPE);
    CLIENT_OP(TotaliBPE);
    CLIENT_OP(StornoCeliachia);
    CLIENT_OP(GetStatoChiBPE);
    CLIENT_OP(GetScontrinoChiBPE);
    CLIENT_OP(PelReplace);
};

// One call of an operation: the result, its outputs and the ticket it returned ("" if none).
struct Outcome {
    // Stays -1 only if the operation never ran; each Operation built below stores the call's
    // return value here.
    int result = -1;
    // Left empty by ticketed and plain operations, which is why their cases expect {} here.
    std::vector<std::string> outputs;
    // Filled only by ticketed operations; isTicket checks it against the case's returnsTicket
    // flag.
    std::string ticket;
};
using Operation = std::function<Outcome(const Api&, const std::string& fill)>;

// An operation that draws a ticket and returns it.
Operation ticketed(std::function<int(const Api&, char*)> call) {
    // Ignores the fill text: a ticketed operation has no outputs to prefill.
    return [call](const Api& api, const std::string&) {
        // Ten ticket characters plus the terminator, zeroed so an operation that writes nothing
        // leaves "" and isTicket reports no ticket.
        char ticket[11] = {};
        Outcome run;
        run.result = call(api, ticket);
        run.ticket = ticket;
        return run;
    };
}
// An operation without outputs.
Operation plain(std::function<int(const Api&)> call) {
    // The call's only product is its result; fill is unused.
    return [call](const Api& api, const std::string&) {
        Outcome run;
        run.result = call(api);
        return run;
    };
}
// An operation with outputs of the given sizes.
Operation withOutputs(std::vector<int> sizes, std::function<int(const Api&, Outputs&)> call) {
    // sizes and call are captured by value, so each run builds fresh Outputs prefilled with fill
    // and no case sees another's buffers.
    return [sizes, call](const Api& api, const std::string& fill) {
        Outputs out(sizes, fill);
        Outcome run;
        run.result = call(api, out);
        // Read after the call, so the texts show what the operation wrote or, where it refused,
        // the fill it left.
        run.outputs = out.texts();
        return run;
    };
}

// Worked request: receipt 42 goes as "000000000042", cash register 3 as "0003" and 1250 as
// "00001250". The argument 7 appears nowhere in the request the cases expect.
const Operation kPagamento =
    ticketed([](const Api& a, char* t) { return a.Pagamento(42, 3, 1250, 7, t); });
// The ticket passed has thirteen characters, but the expected request carries only "1234567890",
// its first ten.
const Operation kConferma = plain([](const Api& a) { return a.Conferma(42, 3, "1234567890XYZ"); });
// An 8-byte state output: "105" fits with its terminator.
const Operation kGetStato =
    withOutputs({8}, [](const Api& a, Outputs& o) { return a.GetStato(3, "1234567890", o[0]); });
// The same receipt and additional-data sizes the native test gives its buffers.
const Operation kGetScontrinoDatiAgg = withOutputs({7999, 150}, [](const Api& a, Outputs& o) {
    return a.GetScontrinoDatiAgg(3, "1234567890", o[0], o[1]);
});
// Eight bytes take "TEXT123" and its terminator; the answer test's "TEXT1234567" has eleven, so it
// gives 1010 and the output stays as filled.
const Operation kGetMsgErrore = withOutputs(
    {8}, [](const Api& a, Outputs& o) { return a.GetMsgErrore(3, "1234567890", o[0]); });
// Expected field "2ABCDE": the flag 1 becomes '2' (0 gives '1', see the short case) and the text
// is cut to five characters.
const Operation kRichiestaTotali =
    plain([](const Api& a) { return a.RichiestaTotali(3, "ABCDEFG", 1); });
// Sends "ECR;0003;CHI;17;": the first argument becomes the field after the code.
const Operation kChiusura = plain([](const Api& a) { return a.Chiusura(17, 3); });
// Sends "ECR;0003;APE;;" with an empty field after the code.
const Operation kApertura = plain([](const Api& a) { return a.Apertura(3); });
const Operation kAnnulla = plain([](const Api& a) { return a.Annulla(3, "1234567890"); });
// Its request goes without a cash-register field: "ECR;;PPA;<t>;1;EUR;00001250;A;B;C;D;E;".
const Operation kPagoPaMod3 = ticketed(
    [](const Api& a, char* t) { return a.PagoPaMod3('1', "A", "B", "C", 1250, "D", "E", t); });
// Goes to vantor, not kelsid, in vantor's layout: "ECR;EUR;CHI;<t>;;;0;LAST".
const Operation kChiusuraBPE = ticketed([](const Api& a, char* t) { return a.ChiusuraBPE(t); });
// Four bytes hold a three-digit state such as "107" with its terminator; on refusal they hold the
// fill cut to "kee".
const Operation kGetStatoChiBPE = withOutputs(
    {4}, [](const Api& a, Outputs& o) { return a.GetStatoChiBPE("000123", "x", o[0]); });
// The receipt text to extend starts as the fill text.
const Operation kGetScontrinoChiBPE = withOutputs(
    {4096}, [](const Api& a, Outputs& o) { return a.GetScontrinoChiBPE(0, "x", o[0]); });

// Each test starts from a reset home whose EMV_didazizo.ini sets DEBUG=N, so only the lines the
// library forces reach its log.
class KelsidOperationsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        // Written after the reset, so it survives into the test; the debug test overwrites it with
        // DEBUG=Y.
        writeFile(homeFile("EMV_didazizo.ini"), "DEBUG=N\n");
    }
    // Resets again, so files a test wrote do not carry into the next one.
    void TearDown() override { testsupport::resetHome(); }

    // Runs the operation against a fake server on port that answers reply (no server for
    // kNoServer); returns the outcome and the request seen ("" when nothing arrived).
    Outcome runAgainst(int port, const std::string& reply, const Operation& op,
                       std::string* request, const std::string& fill = "") {
        // Stays null for kNoServer, and the request stays "".
        std::unique_ptr<FakeCashServer> server;
        if (port != kNoServer) {
            // The server is given the one reply the case supplies, already with or without its
            // checksum as the case chose.
            server = std::make_unique<FakeCashServer>(port, FakeReply{{reply}});
            // EXPECT, not ASSERT: a port that could not be bound shows as a failure, and the case
            // still runs and fails on its own checks.
            EXPECT_TRUE(server->listening());
        }
        // The library is already loaded in the fixture; a new Api per call only binds to it.
        Api api(kelsid);
        ::testing::internal::CaptureStdout();
        // Stdout is captured around the call and the capture thrown away, so what the library
        // prints does not mix into the test output.
        Outcome run = op(api, fill);
        ::testing::internal::GetCapturedStdout();
        // Cleared first, so a refused-before-sending case reports "" and never a previous case's
        // request.
        request->clear();
        if (server) {
            // Waits only when a client did connect, so cases refused before sending do not spend
            // kConnectionWaitMs.
            if (server->connectionAttempted()) server->waitConnections(1, kConnectionWaitMs);
            const auto seen = server->connections();
            // Only the first connection's request counts; each operation here makes at most one
            // exchange.
            if (!seen.empty()) *request = seen[0].request;
        }
        return run;
    }

    // Loaded once per test; every test asserts loaded() before calling, and error() says why it
    // failed.
    LoadedLibrary kelsid{"kelsid"};
};

}  // namespace

TEST_F(KelsidOperationsTest, EveryOperationSendsItsRequestAndReadsItsAnswer) {
    // Without the library no operation can be called, so the test stops here.
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    struct Case {
        const char* label;
        int port;
        Operation op;
        std::string request;  // without checksum; kTicketMark stands for the ticket drawn
        std::string reply;    // without checksum
        std::vector<std::string> outputs;
        bool returnsTicket;
    };
    const Case cases[] = {
        {"Pagamento",
         kKelsidPort,
         kPagamento,
         "ECR;0003;PGM;<t>;000000000042;EUR;00001250;",
         "ECR;0003;PGM;1;0;",
         {},
         true},
        {"PagamentoPlus",
         kKelsidPort,
         ticketed(
             [](const Api& a, char* t) { return a.PagamentoPlus(42, 3, 1250, 7, t, "TRX DATA"); }),
         "ECR;0003;PGMP;<t>;000000000042;EUR;00001250;TRX DATA;",
         "ECR;0003;PGM;1;0;",
         {},
         true},
        {"Conferma",
         kKelsidPort,
         kConferma,
         "ECR;0003;CON;1234567890;000000000042;",
         "ECR;0003;CON;1234567890;0;",
         {},
         false},
        {"Storno",
         kKelsidPort,
         plain([](const Api& a) { return a.Storno(42, 3, "1234567890", 9); }),
         "ECR;0003;STN;1234567890;000000000042;",
         "ECR;0003;STN;1234567890;0;",
         {},
         false},
        {"StornoPlus",
         kKelsidPort,
         plain([](const Api& a) { return a.StornoPlus(42, 3, "1234567890", 9, "TRX"); }),
         "ECR;0003;STNP;1234567890;000000000042;TRX;",
         "ECR;0003;STN;1234567890;0;",
         {},
         false},
        {"Annulla",
         kKelsidPort,
         kAnnulla,
         "ECR;0003;ANN;1234567890;",
         "ECR;0003;ANN;1;0;",
         {},
         false},
        {"RiStampaScontrino",
         kKelsidPort,
         plain([](const Api& a) { return a.RiStampaScontrino("1234567890ABC"); }),
         "ECR;;RST;1234567890ABC;;EUR;;",
         "ECR;0003;RST;1234567890;0;",
         {},
         false},
        {"RiStampaScontrinoBPE",
         kKelsidPort,
         plain([](const Api& a) { return a.RiStampaScontrinoBPE("1234567890"); }),
         "ECR;;RBP;1234567890;;EUR;;",
         "ECR;0003;RBP;1234567890;0;",
         {},
         false},
        {"GetStato",
         kKelsidPort,
         kGetStato,
         "ECR;0003;GST;1234567890;",
         "ECR;0003;GST;1234567890;0;105;",
         {"105"},
         false},
        {"GetNumErrore",
         kKelsidPort,
         withOutputs(
             {8}, [](const Api& a, Outputs& o) { return a.GetNumErrore(3, "1234567890", o[0]); }),
         "ECR;0003;GNE;1234567890;",
         "ECR;0003;GNE;1234567890;0;011;",
         {"011"},
         false},
        {"GetMsgErrore",
         kKelsidPort,
         kGetMsgErrore,
         "ECR;0003;GER;1234567890;",
         "ECR;0003;GER;1234567890;0;TEXT123;",
         {"TEXT123"},
         false},
        {"GetScontrino",
         kKelsidPort,
         withOutputs({7999}, [](const Api& a,
                                Outputs& o) { return a.GetScontrino(3, "1234567890", o[0]); }),
         "ECR;0003;GSC;1234567890;",
         "ECR;0003;GSC;1234567890;0;RICEVUTA\nEUR 12,50\n;",
         {"RICEVUTA\nEUR 12,50\n"},
         false},
        {"GetScontrinoDatiAgg",
         kKelsidPort,
         kGetScontrinoDatiAgg,
         "ECR;0003;GSD;1234567890;",
         "ECR;0003;GSD;1234567890;0;RICEVUTA;07|4000123412341234;",
         {"RICEVUTA", "07|4000123412341234"},
         false},
        {"RichiestaTotali, detailed",
         kKelsidPort,
         kRichiestaTotali,
         "ECR;0003;RTT;;;EUR;2ABCDE;",
         "ECR;0003;RTT;0;",
         {},
         false},
        {"RichiestaTotali, short",
         kKelsidPort,
         plain([](const Api& a) { return a.RichiestaTotali(3, "ABCDEFG", 0); }),
         "ECR;0003;RTT;;;EUR;1ABCDE;",
         "ECR;0003;RTT;0;",
         {},
         false},
        {"Chiusura", kKelsidPort, kChiusura, "ECR;0003;CHI;17;", "ECR;0003;CHI;0;", {}, false},
        {"Apertura", kKelsidPort, kApertura, "ECR;0003;APE;;", "ECR;0003;APE;0;", {}, false},
        {"Riallineamento",
         kKelsidPort,
         plain([](const Api& a) { return a.Riallineamento(3); }),
         "ECR;0003;RIA;",
         "ECR;0003;RIA;0;",
         {},
         false},
        {"RiallineaChiave",
         kKelsidPort,
         plain([](const Api& a) { return a.RiallineaChiave(3, "KEYCODE9"); }),
         "ECR;0003;RCH;;;EUR;KEYCO;",
         "ECR;0003;RCH;0;",
         {},
         false},
        {"GetABI",
         kKelsidPort,
         plain([](const Api& a) { return a.GetABI(3); }),
         "ECR;0003;GAB;;;EUR;0;",
         "ECR;0003;GAB;0;",
         {},
         false},
        {"PaymentBPE",
         kKelsidPort,
         ticketed([](const Api& a, char* t) { return a.PaymentBPE(1250, "DATI", t); }),
         "ECR;;BPE;<t>;DATI;EUR;00001250;;",
         "ECR;;BPE;1;0;",
         {},
         true},
        {"VoidBPE",
         kKelsidPort,
         ticketed([](const Api& a, char* t) { return a.VoidBPE(1250, "DATI", t); }),
         "ECR;;BPS;<t>;DATI;EUR;00001250;;",
         "ECR;;BPS;1;0;",
         {},
         true},
        {"BalanceBPE",
         kKelsidPort,
         ticketed([](const Api& a, char* t) { return a.BalanceBPE(t); }),
         "ECR;;BBP;<t>;;EUR;;;",
         "ECR;;BBP;1;0;",
         {},
         true},
        {"PaymentCeliachia",
         kKelsidPort,
         ticketed([](const Api& a, char* t) {
             // Writable, because PaymentCeliachia rewrites the list in place; the lambda turns a
             // missing "123$456" rewrite into -1, so result 0 also proves that ';' became '$'.
             char list[] = "123;456";
             const int result = a.PaymentCeliachia(1250, "R0042", "DATI", list, "RIS", t);
             return std::string(list) == "123$456" ? result : -1;
         }),
         "ECR;;CEL;<t>;DATI;EUR;00001250;;123$456;RIS;R0042;",
         "ECR;;CEL;1;0;",
         {},
         true},
        {"PagamentoDTP",
         kKelsidPort,
         ticketed(
             [](const Api& a, char* t) { return a.PagamentoDTP(1250, "TX1", "CARD", "DESC", t); }),
         "ECR;DESC;PGD;<t>;TX1;EUR;00001250;CARD;",
         "ECR;0003;PGM;1;0;",
         {},
         true},
        {"PagamentoADV",
         kKelsidPort,
         ticketed(
             [](const Api& a, char* t) { return a.PagamentoADV(2, 1250, "CARD", "R1", "R2", t); }),
         "ECR;2;PAD;<t>;R1;R2;EUR;1250;CARD;",
         "ECR;0003;PAD;1;0;",
         {},
         true},
        {"StornoADV",
         kKelsidPort,
         ticketed([](const Api& a, char* t) {
             // Argument order differs from the request's: "R1" comes out before "R2", and "EXTRA"
             // after the card.
             return a.StornoADV(2, 1250, "CARD", "R2", "EXTRA", "R1", t);
         }),
         "ECR;2;SAD;<t>;R1;R2;EUR;1250;CARD;EXTRA;",
         "ECR;0003;SAD;1;0;",
         {},
         true},
        {"PagamentoADVGetResult",
         kKelsidPort,
         ticketed([](const Api& a, char* t) {
             // The last text ("PAYID") ends the request after the unpadded amount 1250.
             return a.PagamentoADVGetResult(2, 1250, "R1", "R2", "PAYID", t);
         }),
         "ECR;2;PAR;<t>;R1;R2;EUR;1250;PAYID;",
         "ECR;0003;PAR;1;0;",
         {},
         true},
        {"PagoPaMod3",
         kKelsidPort,
         kPagoPaMod3,
         "ECR;;PPA;<t>;1;EUR;00001250;A;B;C;D;E;",
         "ECR;;PPA;1;0;",
         {},
         true},
        {"ChiusuraBPE",
         kVantorPort,
         kChiusuraBPE,
         "ECR;EUR;CHI;<t>;;;0;LAST",
         "ECR;EUR;40;1;0;",
         {},
         true},
        {"TotaliBPE",
         kVantorPort,
         ticketed([](const Api& a, char* t) { return a.TotaliBPE(t); }),
         "ECR;EUR;TOT;<t>;;;0;LAST",
         "ECR;EUR;40;1;0;",
         {},
         true},
        {"StornoCeliachia",
         kVantorPort,
         plain([](const Api& a) { return a.StornoCeliachia("TX9", "DATA"); }),
         "ECR;EUR;SCE;<t>;TX9;DATA;0;LAST",
         "ECR;EUR;SCE;1;0;",
         {},
         false},
        {"GetStatoChiBPE",
         kVantorPort,
         kGetStatoChiBPE,
         "ECR;0001;25;;",
         "ECR;0001;25;;0;107;",
         {"107"},
         false},
        {"GetScontrinoChiBPE",
         kVantorPort,
         kGetScontrinoChiBPE,
         "ECR;;28;;;",
         "ECR;;21;;0;4242|F2|F3|F4|F5|F6|F7|F8|F9|CHIUSURA BUONI\nTOTALE 3|F11;",
         {"keepCHIUSURA BUONI\nTOTALE 3"},
         false},
    };
    // Started once for all cases: expectServedAtOnce replays each vantor request against it.
    clienttest::LiveVantor live;
    for (const Case& c : cases) {
        std::string request;
        // Every reply gets its checksum here; outputs start as "keep", so a written output shows
        // what the operation put there.
        const Outcome run = runAgainst(c.port, withChecksum(c.reply), c.op, &request, kKeep);
        EXPECT_EQ(run.result, 0) << c.label;
        // expectedRequest sets this when the request's ticket field passes its check; a case fails
        // if it stays false.
        bool ticketOk = false;
        // expectedRequest fills the <t> mark from the request seen; for ticketed cases it also
        // gets the ticket the call returned to compare.
        EXPECT_EQ(request,
                  clienttest::expectedRequest(c.request, request,
                                              c.returnsTicket ? &run.ticket : nullptr, &ticketOk))
            << c.label;
        EXPECT_TRUE(ticketOk) << c.label << ": " << request;
        // Outputs are compared whole, so an operation that wrote nothing must still match {} and a
        // partial write would show.
        EXPECT_EQ(run.outputs, c.outputs) << c.label;
        // vantor takes its requests whole: each closes every field its code reads, and its
        // listener serves it without waiting for more (kelsid's are served by its table test).
        if (c.port == kVantorPort) {
            // Checked on the request exactly as sent, checksum included.
            EXPECT_TRUE(RequestFields::closesNeeded(request.c_str(), request.size())) << request;
            live.expectServedAtOnce(request);
        }
    }
}

TEST_F(KelsidOperationsTest, AnswersBecomeResultsAndLeaveOutputsAsTheRulesSay) {
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    // Both ports must be free first: a fake server that cannot bind would turn every case into the
    // no-server result.
    ASSERT_TRUE(testsupport::waitPortFree(kKelsidPort, kPortFreeSeconds));
    ASSERT_TRUE(testsupport::waitPortFree(kVantorPort, kPortFreeSeconds));
    struct Case {
        const char* label;
        int port;
        Operation op;
        // Not given a checksum, so cases can send a bare "1011" or cut an answer short.
        std::string reply;  // sent as is
        int result;
        // Written only where the rules allow; "kee" and "keep" mark outputs left as filled.
        std::vector<std::string> outputs;  // prefilled with kKeep
        // A ticketed operation returns its ticket before the exchange, so even a failed connection
        // leaves one.
        bool returnsTicket = false;        // also when nothing was exchanged
    };
    const Case cases[] = {
        // The server's refusals pass through; outputs stay as they were.
        {"payment in a busy state",
         kKelsidPort,
         kPagamento,
         withChecksum("ECR;0003;PGM;1;1008;"),
         1008,
         {},
         true},
        {"confirmation of another ticket",
         kKelsidPort,
         kConferma,
         withChecksum("ECR;0003;CON;1;1012;"),
         1012,
         {}},
        {"state of another ticket",
         kKelsidPort,
         kGetStato,
         withChecksum("ECR;0003;GST;1;1012;;"),
         1012,
         {kKeep}},
        {"totals refused in field 4",
         kKelsidPort,
         kRichiestaTotali,
         withChecksum("ECR;0003;RTT;1008;"),
         1008,
         {}},
        {"closing refused in field 4",
         kKelsidPort,
         kChiusura,
         withChecksum("ECR;0003;CHI;1008;"),
         1008,
         {}},
        {"voucher receipt refused",
         kVantorPort,
         kGetScontrinoChiBPE,
         withChecksum("ECR;;21;;1008;"),
         1008,
         {kKeep}},
        {"voucher state refused",
         kVantorPort,
         kGetStatoChiBPE,
         withChecksum("ECR;0001;25;;1008;;"),
         1008,
         {"kee"}},
        // A result that is no number reads as 0.
        {"result not a number",
         kKelsidPort,
         kGetStato,
         withChecksum("ECR;0003;GST;1;OK;103;"),
         0,
         {"103"}},
        // Result 0 without the data field.
        {"state missing", kKelsidPort, kGetStato, "ECR;0003;GST;1;0", 1010, {kKeep}},
        // An answer without its closing checksum is not read at all, not even its first fields.
        {"additional data missing",
         kKelsidPort,
         kGetScontrinoDatiAgg,
         "ECR;0003;GSD;1;0;RICEVUTA",
         1010,
         {kKeep, kKeep}},
        {"receipt missing",
         kKelsidPort,
         kGetScontrinoDatiAgg,
         "ECR;0003;GSD;1;0",
         1010,
         {kKeep, kKeep}},
        {"voucher receipt without its tenth field",
         kVantorPort,
         kGetScontrinoChiBPE,
         withChecksum("ECR;;21;;0;4242|F2|F3;"),
         0,
         {kKeep}},
        // A field longer than its output is never returned cut: 1010, the output as it was.
        {"error text longer than its output",
         kKelsidPort,
         kGetMsgErrore,
         withChecksum("ECR;0003;GER;1;0;TEXT1234567;"),
         1010,
         {kKeep}},
        {"voucher receipt longer than 2000 characters",
         kVantorPort,
         kGetScontrinoChiBPE,
         withChecksum("ECR;;21;;0;4242|F2|F3|F4|F5|F6|F7|F8|F9|" + std::string(2001, 'r') +
                      "|F11;"),
         1010,
         {kKeep}},
        // kelsid's bare "1011" for the codes it has no handler for: the refusal, never a success.
        {"1011 to the opening", kKelsidPort, kApertura, "1011", 1011, {}},
        {"1011 to the cancellation", kKelsidPort, kAnnulla, "1011", 1011, {}},
        {"1011 to the PagoPA request", kKelsidPort, kPagoPaMod3, "1011", 1011, {}, true},
        {"1011 to the error text", kKelsidPort, kGetMsgErrore, "1011", 1011, {kKeep}},
        // Nothing listens: 1009, outputs untouched, the ticket already returned.
        {"payment, no kelsid", kNoServer, kPagamento, "", 1009, {}, true},
        {"state, no kelsid", kNoServer, kGetStato, "", 1009, {kKeep}},
        {"closing, no kelsid", kNoServer, kChiusura, "", 1009, {}},
        {"voucher closing, no vantor", kNoServer, kChiusuraBPE, "", 1009, {}, true},
        {"voucher receipt, no vantor", kNoServer, kGetScontrinoChiBPE, "", 1009, {kKeep}},
    };
    for (const Case& c : cases) {
        std::string request;
        const Outcome run = runAgainst(c.port, c.reply, c.op, &request, kKeep);
        // Every case with a server gets a request: nothing in this table is refused before
        // sending, and nothing reaches a port with no server.
        EXPECT_EQ(request.empty(), c.port == kNoServer) << c.label;
        EXPECT_EQ(run.result, c.result) << c.label;
        EXPECT_EQ(run.outputs, c.outputs) << c.label;
        // isTicket tells a drawn ticket from the empty buffer plain and output-only operations
        // leave.
        EXPECT_EQ(isTicket(run.ticket), c.returnsTicket) << c.label << ": " << run.ticket;
    }
}

// A request that would not fit is never sent: 1009, no connection, one forced line (DEBUG=N).
// kelsid reads whole every field of a request its buffer takes, and each field bound for a
// terminal frame or a notification record holds at most what that field carries; vantor takes
// one receive of 512 bytes.
TEST_F(KelsidOperationsTest, RequestsThatWouldNotFitAreRefusedBeforeSending) {
    // The limits below come from the library's own headers, so the just-fits cases follow them if
    // they change.
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    // Lengths of the requests without the caller's text, checksum included.
    const size_t paymentBase =
        std::string("ECR;0003;PGMP;0123456789;000000000042;EUR;00001250;;").size() + 2;
    // Worked length: "ECR;EUR;SCE;0123456789;;DATA;0;LAST" has 35 characters, plus 2 is 37, so the
    // just-fitting reversal carries 475 characters and the request comes to exactly 512.
    const size_t reversalBase = std::string("ECR;EUR;SCE;0123456789;;DATA;0;LAST").size() + 2;
    const size_t celiacBase =
        std::string("ECR;;CEL;0123456789;DATI;EUR;00001250;;;RIS;R1;").size() + 2;
    // Worked length: the fixed part has 40 characters, plus 2 is 42; the fidelity cases pass
    // kelsidLimit - 42 characters so the request is exactly the limit, or one over.
    const size_t fidelityBase = std::string("ECR;D;PGD;0123456789;;EUR;00001250;CARD;").size() + 2;
    // paymentBase is "ECR;0003;PGMP;0123456789;000000000042;EUR;00001250;;" (52 characters) plus
    // 2, i.e. 54, before the D characters.
    const auto paymentWith = [](size_t length) {
        return ticketed([length](const Api& a, char* t) {
            return a.PagamentoPlus(42, 3, 1250, 7, t, std::string(length, 'D').c_str());
        });
    };
    const auto reversalWith = [](size_t length) {
        return plain([length](const Api& a) {
            return a.StornoCeliachia(std::string(length, 'T').c_str(), "DATA");
        });
    };
    // Copied into a terminated, writable buffer, because PaymentCeliachia rewrites its list in
    // place.
    const auto celiacWith = [](std::string list) {
        return ticketed([list](const Api& a, char* t) {
            std::vector<char> buffer(list.begin(), list.end());
            buffer.push_back('\0');
            return a.PaymentCeliachia(1250, "R1", "DATI", buffer.data(), "RIS", t);
        });
    };
    const auto fidelityWith = [](size_t length) {
        return ticketed([length](const Api& a, char* t) {
            return a.PagamentoDTP(1250, std::string(length, 'T').c_str(), "CARD", "D", t);
        });
    };
    // The largest request kelsid is sent; the fidelity cases are sized to hit it exactly or pass
    // it by one.
    const size_t kelsidLimit = kelsidlib::kRequestSize - 1;
    // The forced line names the limit itself, so it follows kRequestSize.
    const std::string kelsidTooLong =
        "Richiesta oltre " + std::to_string(kelsidLimit) + " caratteri: non inviata";
    // vantor's bound is the 512 bytes of its one receive, written out as a fixed number.
    const std::string vantorTooLong = "Richiesta oltre 512 caratteri: non inviata";
    const std::string fieldTooLong = "testo oltre la lunghezza del suo campo: non inviata";
    const std::string brokenList =
        "PaymentCeliachia: testo con ';' o carattere di controllo: non inviata";
    // The longest transaction data and celiac list that pass; one more character is refused.
    const size_t dataMax = KelsidFields::kTransactionDataMax;
    const size_t listMax = KelsidFields::kEanListMax;
    const struct {
        const char* label;
        int port;
        Operation op;
        // For a sent case, the exact size of the request with checksum; matching it checks the
        // base sums above.
        size_t sentLength;       // 0: refused
        std::string forcedLine;  // for a refused one
    } cases[] = {
        {"payment data that just fits its record field", kKelsidPort, paymentWith(dataMax),
         paymentBase + dataMax, ""},
        {"payment data one too long", kKelsidPort, paymentWith(dataMax + 1), 0,
         "PagamentoPlus: " + fieldTooLong},
        {"celiac list of 1959", kKelsidPort, celiacWith(std::string(1959, '1')), celiacBase + 1959,
         ""},
        {"celiac list that just fits its frame field", kKelsidPort,
         celiacWith(std::string(listMax, '1')), celiacBase + listMax, ""},
        {"celiac list one too long", kKelsidPort, celiacWith(std::string(listMax + 1, '1')), 0,
         "PaymentCeliachia: " + fieldTooLong},
        // PelReplace leaves a list of 2000 characters or more with its ';'.
        {"celiac list of 2000 with ';'", kKelsidPort,
         celiacWith(std::string(1000, '1') + ";" + std::string(999, '2')), 0, brokenList},
        {"fidelity request that just fits", kKelsidPort, fidelityWith(kelsidLimit - fidelityBase),
         kelsidLimit, ""},
        {"fidelity request one too long", kKelsidPort, fidelityWith(kelsidLimit + 1 - fidelityBase),
         0, kelsidTooLong},
        {"voucher reversal that just fits", kVantorPort, reversalWith(512 - reversalBase), 512, ""},
        {"voucher reversal one too long", kVantorPort, reversalWith(513 - reversalBase), 0,
         vantorTooLong},
    };
    for (const auto& c : cases) {
        // The log grows across the test; only the part this case adds is examined.
        const std::string before = kelsidLog();
        std::string request;
        // The reply does not matter for refused cases, which never connect; sent cases read it as
        // success.
        const Outcome run = runAgainst(c.port, withChecksum("ECR;0003;PGM;1;0;"), c.op, &request);
        // A refused request gives the same 1009 as a failed exchange.
        EXPECT_EQ(run.result, c.sentLength == 0 ? kExchangeFailed : 0) << c.label;
        EXPECT_EQ(request.size(), c.sentLength) << c.label;
        const std::string added = kelsidLog().substr(before.size());
        if (c.sentLength == 0) {
            // With DEBUG=N the refusal is still logged: this single forced line, with its prefix.
            EXPECT_TRUE(clienttest::isLog(added, {kTag + c.forcedLine}))
                << c.label << ": " << added;
        } else {
            // A request that was sent adds nothing to the log while DEBUG=N.
            EXPECT_EQ(added, "") << c.label;
        }
    }
}

// A null text reads as empty; a null output is never written, and the result is the one a
// buffer would have given.
TEST_F(KelsidOperationsTest, NullTextsReadAsEmptyAndNullOutputsAreNotWritten) {
    // Null pointers reach the library as they are; every case must still give the expected result.
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    const struct {
        const char* label;
        int port;
        Operation op;
        std::string request;  // without checksum; kTicketMark: a ticket that is not returned
        std::string reply;
        int result;
    } cases[] = {
        {"payment without ticket output", kKelsidPort,
         plain([](const Api& a) { return a.Pagamento(42, 3, 1250, 7, nullptr); }),
         "ECR;0003;PGM;<t>;000000000042;EUR;00001250;", "ECR;0003;PGM;1;0;", 0},
        {"payment plus without data", kKelsidPort,
         plain([](const Api& a) { return a.PagamentoPlus(42, 3, 1250, 7, nullptr, nullptr); }),
         "ECR;0003;PGMP;<t>;000000000042;EUR;00001250;;", "ECR;0003;PGM;1;0;", 0},
        {"confirmation without ticket", kKelsidPort,
         plain([](const Api& a) { return a.Conferma(42, 3, nullptr); }),
         "ECR;0003;CON;;000000000042;", "ECR;0003;CON;;0;", 0},
        {"state without output", kKelsidPort,
         plain([](const Api& a) { return a.GetStato(3, nullptr, nullptr); }), "ECR;0003;GST;;",
         "ECR;0003;GST;;0;105;", 0},
        {"state without output, field missing", kKelsidPort,
         plain([](const Api& a) { return a.GetStato(3, "1234567890", nullptr); }),
         "ECR;0003;GST;1234567890;", "ECR;0003;GST;1;0", 1010},
        {"receipt and data without outputs", kKelsidPort,
         plain([](const Api& a) { return a.GetScontrinoDatiAgg(3, "1", nullptr, nullptr); }),
         "ECR;0003;GSD;1;", "ECR;0003;GSD;1;0;R;07|4000;", 0},
        {"celiac payment without texts", kKelsidPort, plain([](const Api& a) {
             return a.PaymentCeliachia(1250, nullptr, nullptr, nullptr, nullptr, nullptr);
         }),
         "ECR;;CEL;<t>;;EUR;00001250;;;;;", "ECR;;CEL;1;0;", 0},
        {"advanced payment without texts", kKelsidPort, plain([](const Api& a) {
             return a.StornoADV(1, 5, nullptr, nullptr, nullptr, nullptr, nullptr);
         }),
         "ECR;1;SAD;<t>;;;EUR;5;;;", "ECR;0003;SAD;1;0;", 0},
        {"voucher state without texts", kVantorPort,
         plain([](const Api& a) { return a.GetStatoChiBPE(nullptr, nullptr, nullptr); }),
         "ECR;;25;;", "ECR;;25;;0;105;", 0},
        {"voucher receipt without text", kVantorPort,
         plain([](const Api& a) { return a.GetScontrinoChiBPE(0, nullptr, nullptr); }),
         "ECR;;28;;;", "ECR;;21;;0;1|2|3|4|5|6|7|8|9|RICEVUTA;", 0},
    };
    for (const auto& c : cases) {
        std::string request;
        // A reply that does not end with ';' goes as it stands: no checksum to read as a field.
        const std::string reply = c.reply.back() == ';' ? withChecksum(c.reply) : c.reply;
        // No fill text: these calls pass null outputs, so there is nothing to prefill.
        const Outcome run = runAgainst(c.port, reply, c.op, &request);
        EXPECT_EQ(run.result, c.result) << c.label;
        bool ticketOk = false;
        // No ticket pointer is given: these calls have no ticket output, so <t> only has to look
        // like a ticket in the request.
        EXPECT_EQ(request, clienttest::expectedRequest(c.request, request, nullptr, &ticketOk))
            << c.label;
        EXPECT_TRUE(ticketOk) << c.label << ": " << request;
    }
}

// The advanced requests carry a 32-bit amount: sent unpadded; one those bits would carry as
// another amount (negative, or larger) is refused before sending (see the refusals below).
TEST_F(KelsidOperationsTest, AdvancedPaymentsSendTheLowBitsOfTheAmountUnpadded) {
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    const struct {
        // long, so the largest 31-bit value 2147483647 is passed without narrowing.
        long amount;
        const char* field;
    } cases[] = {{1250, "1250"}, {0, "0"}, {2147483647L, "2147483647"}};
    for (const auto& c : cases) {
        std::string request;
        // The result is not checked; only the amount field in the request counts.
        runAgainst(kKelsidPort, withChecksum("ECR;0003;PAD;1;0;"),
                   ticketed([&c](const Api& a, char* t) {
                       return a.PagamentoADV(2, c.amount, "CARD", "R1", "R2", t);
                   }),
                   &request);
        // Looks for the amount unpadded between ";EUR;" and ";CARD;", e.g. ";EUR;0;CARD;" for 0,
        // not eight digits.
        EXPECT_NE(request.find(std::string(";EUR;") + c.field + ";CARD;"), std::string::npos)
            << c.amount << ": " << request;
    }
}

// An amount its request field cannot carry as it is, and a text holding the '$' that closes
// each part of the celiac-diet terminal frame's data block, are refused before sending: 1009,
// nothing reaches the server, one forced line naming the operation and the reason.
TEST_F(KelsidOperationsTest, AmountsAndTextsTheirFieldsCannotCarryAreRefusedBeforeSending) {
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    // Any amount through the plain payment, to test its eight-digit field.
    const auto payment = [](long amount) {
        return ticketed(
            [amount](const Api& a, char* t) { return a.Pagamento(42, 3, amount, 7, t); });
    };
    // All texts are captured by value, so the c_str pointers stay valid while the call runs.
    const auto celiac = [](long amount, std::string receipt, std::string data, std::string list,
                           std::string reserved) {
        return ticketed([=](const Api& a, char* t) {
            std::vector<char> buffer(list.begin(), list.end());
            buffer.push_back('\0');
            return a.PaymentCeliachia(amount, receipt.c_str(), data.c_str(), buffer.data(),
                                      reserved.c_str(), t);
        });
    };
    // The reason part of each forced line; the operation name is prefixed per case.
    const std::string badAmount = "importo non valido: non inviata";
    const std::string splitText = "testo con separatore di campo: non inviata";
    const std::string tooLong = "testo oltre la lunghezza del suo campo: non inviata";
    const std::string foreignText = "testo con ';' o carattere di controllo: non inviata";
    const struct {
        const char* label;
        Operation op;
        std::string forcedLine;
    } cases[] = {
        {"negative payment", payment(-1250), "Pagamento: " + badAmount},
        {"payment of nine digits", payment(123456789), "Pagamento: " + badAmount},
        {"payment plus of nine digits", ticketed([](const Api& a, char* t) {
             // 100000000 has nine digits, one more than the eight-digit amount field.
             return a.PagamentoPlus(42, 3, 100000000, 7, t, "TRX");
         }),
         "PagamentoPlus: " + badAmount},
        {"negative meal voucher",
         ticketed([](const Api& a, char* t) { return a.PaymentBPE(-1, "DATI", t); }),
         "PaymentBPE: " + badAmount},
        {"meal-voucher reversal of nine digits",
         ticketed([](const Api& a, char* t) { return a.VoidBPE(999999999, "DATI", t); }),
         "VoidBPE: " + badAmount},
        {"negative celiac payment", celiac(-5, "R1", "D", "1", "X"),
         "PaymentCeliachia: " + badAmount},
        {"fidelity payment of nine digits", ticketed([](const Api& a, char* t) {
             return a.PagamentoDTP(123456789, "T1", "CARD", "D", t);
         }),
         "PagamentoDTP: " + badAmount},
        {"negative advanced payment", ticketed([](const Api& a, char* t) {
             return a.PagamentoADV(2, -7, "CARD", "R1", "R2", t);
         }),
         "PagamentoADV: " + badAmount},
        {"advanced payment past 32 bits", ticketed([](const Api& a, char* t) {
             // 4294968546 is 2^32 + 1250: its low 32 bits would go out as 1250, another amount, so
             // it is refused.
             return a.PagamentoADV(2, 4294968546L, "CARD", "R1", "R2", t);
         }),
         "PagamentoADV: " + badAmount},
        {"advanced reversal past 31 bits", ticketed([](const Api& a, char* t) {
             // 2147483648 is 2^31, the first amount the 31 positive bits of a signed 32-bit field
             // cannot hold.
             return a.StornoADV(2, 2147483648L, "CARD", "R2", "X", "R1", t);
         }),
         "StornoADV: " + badAmount},
        {"negative advanced result", ticketed([](const Api& a, char* t) {
             return a.PagamentoADVGetResult(2, -1, "R1", "R2", "ID", t);
         }),
         "PagamentoADVGetResult: " + badAmount},
        {"PagoPA notice of nine digits", ticketed([](const Api& a, char* t) {
             return a.PagoPaMod3('1', "A", "B", "C", 123456789, "D", "E", t);
         }),
         "PagoPaMod3: " + badAmount},
        {"celiac receipt number with '$'", celiac(1250, "R$1", "D", "1", "X"),
         "PaymentCeliachia: " + splitText},
        {"celiac data with '$'", celiac(1250, "R1", "$D", "1", "X"),
         "PaymentCeliachia: " + splitText},
        {"celiac reserved field with '$'", celiac(1250, "R1", "D", "1", "X$"),
         "PaymentCeliachia: " + splitText},
        // Each part of the celiac data block holds at most what its frame field carries.
        {"celiac receipt number of 15", celiac(1250, std::string(15, 'R'), "D", "1", "X"),
         "PaymentCeliachia: " + tooLong},
        {"celiac data of 513", celiac(1250, "R1", std::string(513, 'D'), "1", "X"),
         "PaymentCeliachia: " + tooLong},
        {"celiac reserved field of 512", celiac(1250, "R1", "D", "1", std::string(512, 'X')),
         "PaymentCeliachia: " + tooLong},
        // The transaction data lands in kelsid's notification record, whose length placeholder
        // is made of '&'.
        {"payment plus with '&' in its transaction data", ticketed([](const Api& a, char* t) {
             // '&' is refused here, while '$' and '|' in the same field are sent (see the next
             // test).
             return a.PagamentoPlus(42, 3, 1250, 7, t, "ID&&&X");
         }),
         "PagamentoPlus: " + splitText},
        {"reversal plus with '&' in its transaction data",
         plain([](const Api& a) { return a.StornoPlus(42, 3, "1234567890", 9, "ID&X"); }),
         "StornoPlus: " + splitText},
        // The voucher data travels in a terminal frame field of 512 characters.
        {"meal voucher data of 513", ticketed([](const Api& a, char* t) {
             return a.PaymentBPE(1250, std::string(513, 'V').c_str(), t);
         }),
         "PaymentBPE: " + tooLong},
        {"meal-voucher void data of 513", ticketed([](const Api& a, char* t) {
             return a.VoidBPE(1250, std::string(513, 'V').c_str(), t);
         }),
         "VoidBPE: " + tooLong},
        // A control character would end or break the terminal frame the field goes into.
        {"celiac receipt number with ETX", celiac(1250, "R\0031", "D", "1", "X"),
         "PaymentCeliachia: " + foreignText},
        {"celiac list with ETX", celiac(1250, "R1", "D", "8001\0038002", "X"),
         "PaymentCeliachia: " + foreignText},
        {"meal voucher data with STX",
         ticketed([](const Api& a, char* t) { return a.PaymentBPE(1250, "DA\x02TI", t); }),
         "PaymentBPE: " + foreignText},
    };
    for (const auto& c : cases) {
        const std::string before = kelsidLog();
        std::string request;
        const Outcome run =
            runAgainst(kKelsidPort, withChecksum("ECR;0003;PGM;1;0;"), c.op, &request);
        // kExchangeFailed is the 1009 the comment above names.
        EXPECT_EQ(run.result, kExchangeFailed) << c.label;
        // Empty: the fake server saw no request at all.
        EXPECT_EQ(request, "") << c.label;
        const std::string added = kelsidLog().substr(before.size());
        // Exactly one added line, naming the operation and the reason.
        EXPECT_TRUE(clienttest::isLog(added, {kTag + c.forcedLine})) << c.label << ": " << added;
    }
}

// What the fields carry still goes: amounts from 0 to the largest of eight digits, '$' where
// nothing splits on it (the meal voucher's data, a product list kelsid rewrites) and the '-'.
TEST_F(KelsidOperationsTest, AmountsAndTextsTheirFieldsCarryAreSent) {
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    const struct {
        const char* label;
        Operation op;
        std::string request;  // without checksum; <t> stands for the ticket drawn
    } cases[] = {
        {"payment of 0",
         ticketed([](const Api& a, char* t) { return a.Pagamento(42, 3, 0, 7, t); }),
         "ECR;0003;PGM;<t>;000000000042;EUR;00000000;"},
        {"payment of eight digits",
         ticketed([](const Api& a, char* t) { return a.Pagamento(42, 3, 99999999, 7, t); }),
         "ECR;0003;PGM;<t>;000000000042;EUR;99999999;"},
        {"meal voucher with '$' in its data",
         ticketed([](const Api& a, char* t) { return a.PaymentBPE(1250, "A$B", t); }),
         "ECR;;BPE;<t>;A$B;EUR;00001250;;"},
        {"meal voucher data of 512", ticketed([](const Api& a, char* t) {
             // 512 is accepted; the refusals above start at 513.
             return a.PaymentBPE(1250, std::string(512, 'V').c_str(), t);
         }),
         "ECR;;BPE;<t>;" + std::string(512, 'V') + ";EUR;00001250;;"},
        {"payment plus with '$' and '|' in its transaction data",
         ticketed(
             [](const Api& a, char* t) { return a.PagamentoPlus(42, 3, 1250, 7, t, "A$B|C"); }),
         "ECR;0003;PGMP;<t>;000000000042;EUR;00001250;A$B|C;"},
        {"celiac list with '$' and texts with '-'", ticketed([](const Api& a, char* t) {
             // Expected list "8001$8002$8003": the ';' becomes '$' and the '$' already there
             // stays.
             char list[] = "8001$8002;8003";
             return a.PaymentCeliachia(1250, "R-1", "D-1", list, "X-1", t);
         }),
         "ECR;;CEL;<t>;D-1;EUR;00001250;;8001$8002$8003;X-1;R-1;"},
        // kelsid turns every '$' of the list into the terminal's '-', however long the list.
        {"celiac list of 2000 with '$'", ticketed([](const Api& a, char* t) {
             // The same length whose ';' version is refused above passes when it already uses '$'.
             std::string list = std::string(1000, '1') + "$" + std::string(999, '2');
             return a.PaymentCeliachia(1250, "R1", "D", &list[0], "X", t);
         }),
         "ECR;;CEL;<t>;D;EUR;00001250;;" + std::string(1000, '1') + "$" + std::string(999, '2') +
             ";X;R1;"},
        {"fidelity payment of eight digits", ticketed([](const Api& a, char* t) {
             // 99999999, the largest eight-digit amount, goes as it is.
             return a.PagamentoDTP(99999999, "T1", "CARD", "D", t);
         }),
         "ECR;D;PGD;<t>;T1;EUR;99999999;CARD;"},
    };
    for (const auto& c : cases) {
        std::string request;
        const Outcome run =
            runAgainst(kKelsidPort, withChecksum("ECR;0003;PGM;1;0;"), c.op, &request);
        EXPECT_EQ(run.result, 0) << c.label;
        bool ticketOk = false;
        // The ticket returned must be the one the request carried.
        EXPECT_EQ(request, clienttest::expectedRequest(c.request, request, &run.ticket, &ticketOk))
            << c.label;
        EXPECT_TRUE(ticketOk) << c.label << ": " << request;
    }
}

TEST_F(KelsidOperationsTest, DebugLogTellsTheOperationAndItsOutcome) {
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    // Overwrites the fixture's DEBUG=N, so the exchanges below log in full.
    writeFile(homeFile("EMV_didazizo.ini"), "DEBUG=Y\n");
    std::string request;
    // Runs in turn: a success, a refusal (1012), no server, a voucher closing, a voucher receipt,
    // an advanced payment and GetABI; the log lines checked below come from these seven runs.
    runAgainst(kKelsidPort, withChecksum("ECR;0003;CON;1;0;"), kConferma, &request);
    runAgainst(kKelsidPort, withChecksum("ECR;0003;CON;1;1012;"), kConferma, &request);
    runAgainst(kNoServer, "", kConferma, &request);
    runAgainst(kVantorPort, withChecksum("ECR;EUR;40;1;0;"), kChiusuraBPE, &request);
    runAgainst(kVantorPort, withChecksum("ECR;;21;;0;1|2|3|4|5|6|7|8|9|RIC;"), kGetScontrinoChiBPE,
               &request);
    runAgainst(kKelsidPort, withChecksum("ECR;0003;PAD;1;0;"), ticketed([](const Api& a, char* t) {
                   return a.PagamentoADV(2, 1250, "CARD", "R-ONE", "R-TWO", t);
               }),
               &request);
    runAgainst(kKelsidPort, withChecksum("ECR;0003;GAB;0;"),
               plain([](const Api& a) { return a.GetABI(3); }), &request);
    // Read once after all runs; each expected text must appear as a whole line with the prefix.
    const std::string log = kelsidLog();
    for (const char* line :
         {"Conferma", "Invio dati OK", "Fine conferma: esito OK", "Errore su esito chiamata:",
          "1012", "Invio dati non riuscito", "Exception was caught:Could not bind to port.",
          "Call to Function ChiusuraBPE", "\nMessaggio inviato al vantor: ", "GetScontrinoChiBPE",
          "\ndatiOper", "1|2|3|4|5|6|7|8|9|RIC", "Fine GetScontrinoChiBPE: esito OK",
          "PagamentoADV", "rfu1", "R-ONE", "rfu2", "R-TWO", "getABI"})
        EXPECT_TRUE(clienttest::hasLogLine(log, std::string(kTag) + line))
            << line << " in [" << log << "]";
    // The voucher closing's request as sent, without its checksum.
    const size_t sent = log.find(std::string(kTag) + "\nMessaggio inviato al vantor: ");
    ASSERT_NE(sent, std::string::npos);
    // Searched from the logged header onward, so this finds the voucher closing's request itself.
    EXPECT_NE(log.find(std::string(kTag) + "ECR;EUR;CHI;", sent), std::string::npos) << log;
    // The request is logged ending in "LAST" and a newline, with no checksum after it.
    EXPECT_NE(log.find(";;;0;LAST\n", sent), std::string::npos) << log;
}

TEST_F(KelsidOperationsTest, PelReplaceWorksInPlaceOnShortTexts) {
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    Api api(kelsid);
    const struct {
        std::string text;
        const char* from;
        const char* to;
        // 1 when the text was processed, replaced or not; 0 when it is left untouched.
        int result;
        std::string after;
    } cases[] = {
        {"123;456;789", ";", "$", 1, "123$456$789"},
        {"no separator", ";", "$", 1, "no separator"},
        {"a--b--", "--", "-", 1, "a-b-"},
        {"a;b", ";", "<;>", 1, "a<;>b"},
        {std::string(1999, 'x') + "", "x", "y", 1, std::string(1999, 'y')},
        {std::string(1999, ';'), ";", "$", 1, std::string(1999, '$')},
        // Too long to start with, or to end with: unchanged.
        {std::string(2000, ';'), ";", "$", 0, std::string(2000, ';')},
        {std::string(1000, ';'), ";", "$$", 0, std::string(1000, ';')},
        {"a;b", "", "$", 0, "a;b"},
    };
    for (const auto& c : cases) {
        // Three times the text plus a terminator leaves room to grow, as "a;b" to "a<;>b".
        std::vector<char> buffer(c.text.size() * 3 + 1, '\0');
        // The zeros after the copy end the text, since only its bytes are copied.
        std::memcpy(buffer.data(), c.text.data(), c.text.size());
        // Labels use the first 20 characters, since some texts run to 2000.
        EXPECT_EQ(api.PelReplace(buffer.data(), c.from, c.to), c.result) << c.text.substr(0, 20);
        EXPECT_EQ(std::string(buffer.data()), c.after) << c.text.substr(0, 20);
    }
    char text[] = "a;b";
    // Each null argument gives 0; the last check shows text was left as it was.
    EXPECT_EQ(api.PelReplace(nullptr, ";", "$"), 0);
    EXPECT_EQ(api.PelReplace(text, nullptr, "$"), 0);
    EXPECT_EQ(api.PelReplace(text, ";", nullptr), 0);
    EXPECT_STREQ(text, "a;b");
}
