// libvantor's top-up, PIN sale and query operations against a fake vantor: the exact request of
// each operation, the product field, and how answers become results and outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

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
using clienttest::Outputs;
using clienttest::vantorLog;
using sim::FakeCashServer;
using sim::FakeReply;
using testsupport::homeFile;
using testsupport::withChecksum;
using testsupport::writeFile;

namespace {

// Drives each exported operation of the built vantor library against a FakeCashServer on vantor's
// port. It checks the exact request text each one sends, how it reads the answer into a result and
// outputs, and when it refuses to send at all. Each Operation lambda wraps one library call with
// fixed arguments and returns an Outcome. runAgainst starts a one-answer fake server, runs the
// Operation with its outputs prefilled by a chosen fill, and returns the first request the server
// saw. SetUp writes the ini with DEBUG=N and mapping off; tests that need other settings rewrite
// it before their calls and read the library's log afterwards. kKeep is the fill that shows which
// outputs an answer left untouched.
constexpr const char* kKeep = "keep";

// The operations, loaded from the built library under their plain names.
struct Api {
    // Holds the library by reference, so an Api must not outlive the LoadedLibrary it was built
    // from; in runAgainst it lives for a single call.
    explicit Api(const LoadedLibrary& library) : lib(library) {}
    const LoadedLibrary& lib;
    CLIENT_OP(RichiestaPIN);
    CLIENT_OP(RichiestaPinAdvanced);
    CLIENT_OP(InquiryPIN);
    CLIENT_OP(ConfermaRicarica);
    CLIENT_OP(Annullo);
    CLIENT_OP(GetIdOperazione);
    CLIENT_OP(GetDatiOper);
    CLIENT_OP(GetDatiOperBP);
    // oneOutput takes these members' addresses as pointers of type int (*)(const char*, char*), so
    // the single-output queries built through it must keep that signature.
    CLIENT_OP(GetStatoRicarica);
    CLIENT_OP(GetStato);
    CLIENT_OP(BolletteGetStato);
    CLIENT_OP(GetNumErr);
    CLIENT_OP(GetMsgErr);
    CLIENT_OP(BolletteGetMsgErr);
    CLIENT_OP(BolletteGetScontrino);
    CLIENT_OP(GetTransidOperation);
    CLIENT_OP(GetMsgEsito);
};

// One call of an operation: the result, its outputs and the ticket it returned ("" if none).
struct Outcome {
    // Stays at -1 if an Operation does not set it; operations without outputs leave outputs empty,
    // matching the {} expected in the tables.
    int result = -1;
    std::vector<std::string> outputs;
    std::string ticket;
};
using Operation = std::function<Outcome(const Api&, const std::string& fill)>;

// Buffer sizes, in argument order, of the 16 outputs GetDatiOper and GetDatiOperBP fill; the
// 4001-byte ninth buffer takes the field that may span lines, as RIGA1\nRIGA1b in the first test.
const std::vector<int> kDatiSizes = {21,   25, 9,  12, 11, 6,  20, 41,
                                     4001, 41, 41, 41, 41, 41, 15, 101};

// The cash register 000123 goes out as its first four characters and the amount 1000 as 00001000,
// as the RichiestaPIN case shows; the 11-byte buffer receives the drawn ticket, copied into
// Outcome.ticket.
Operation richiestaPin(const char* code) {
    return [code](const Api& api, const std::string&) {
        char ticket[11] = {};
        Outcome run;
        run.result = api.RichiestaPIN("000123", 4711, code, 1000, ticket);
        run.ticket = ticket;
        return run;
    };
}
// fiscal is captured by value so its c_str() stays valid while the lambda lives. Unlike the plain
// sale, this one sends cash register, amount and product whole and unpadded (000123, 1000,
// ABCDEFGHIJ); the final "x" does not appear in the expected request.
Operation advanced(const char* code, std::string fiscal = "RSSMRA80A01H501U") {
    return [code, fiscal](const Api& api, const std::string&) {
        Outcome run;
        run.result =
            api.RichiestaPinAdvanced("000123", 4711, code, 1000, fiscal.c_str(), "R1", "R2", "x");
        return run;
    };
}
// Inquiry sends empty cash register and amount fields and puts the product before the PIN, as in
// ECR;;01;<t>;;EUR;;|8001234567890;PIN0042;.
Operation inquiry(const char* code) {
    return [code](const Api& api, const std::string&) {
        char ticket[11] = {};
        Outcome run;
        run.result = api.InquiryPIN("PIN0042", code, ticket);
        run.ticket = ticket;
        return run;
    };
}
// The 25-digit operation id is sent cut to its first 20 digits and the 10-character product as
// ABCDE|, as the ConfermaRicarica case expects.
Operation conferma(const char* code) {
    return [code](const Api& api, const std::string&) {
        Outcome run;
        run.result = api.ConfermaRicarica("000123", 4711, "1234567890123456789012345", code, 1000);
        return run;
    };
}
// No outputs; the amount 4711 is sent padded to twelve digits after the operation id.
Outcome annullo(const Api& api, const std::string&) {
    Outcome run;
    run.result = api.Annullo("0001", 4711, "EPAY0001");
    return run;
}
// The single 21-byte output is prefilled, so the tables can show GetIdOperazione emptying it even
// when the answer is refused or incomplete.
Outcome getIdOperazione(const Api& api, const std::string& fill) {
    Outputs out({21}, fill);
    Outcome run;
    run.result = api.GetIdOperazione("0001", "0123456789XYZ", out[0]);
    run.outputs = out.texts();
    return run;
}
Operation datiOper(bool bp) {
    return [bp](const Api& api, const std::string& fill) {
        Outputs o(kDatiSizes, fill);
        // Both functions share one signature, so the same 16 buffers and arguments serve either;
        // in the first test they differ only in the code sent, 21 or 28.
        const auto f = bp ? api.GetDatiOperBP : api.GetDatiOper;
        Outcome run;
        run.result = f("0001", 4711, "0000004242", o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7],
                       o[8], o[9], o[10], o[11], o[12], o[13], o[14], o[15]);
        run.outputs = o.texts();
        return run;
    };
}
// Queries with the cash register and one output.
Operation oneOutput(int (*Api::*op)(const char*, char*), int size) {
    // size includes the terminator, so a size of 4 with fill keep leaves kee, the form seen in the
    // tables.
    return [op, size](const Api& api, const std::string& fill) {
        Outputs out({size}, fill);
        Outcome run;
        run.result = (api.*op)("0001", out[0]);
        run.outputs = out.texts();
        return run;
    };
}
// The 5-byte first output gets the code the answer carries last, and the 100-byte second one gets
// the text before it: 0;Bolletta scaduta;0042; gives 0042, then Bolletta scaduta.
Outcome bolletteGetMsgErr(const Api& api, const std::string& fill) {
    Outputs out({5, 100}, fill);
    Outcome run;
    run.result = api.BolletteGetMsgErr("0001", out[0], out[1]);
    run.outputs = out.texts();
    return run;
}
// Takes no cash register, and the request then carries an empty cash field: ECR;;72;;.
Outcome getTransid(const Api& api, const std::string& fill) {
    Outputs out({150, 1024}, fill);
    Outcome run;
    run.result = api.GetTransidOperation(out[0], out[1]);
    run.outputs = out.texts();
    return run;
}
Outcome getMsgEsito(const Api& api, const std::string&) {
    Outputs out({45000}, "");  // the caller zeroes it: the decoding writes no terminator
    Outcome run;
    run.result = api.GetMsgEsito("0001", out[0]);
    run.outputs = out.texts();
    return run;
}

// Shared by several tests; GetStato and BolletteGetStato are built inline with the same 4-byte
// size, and all three state queries send code 25.
const Operation kStato = oneOutput(&Api::GetStatoRicarica, 4);
const Operation kNumErr = oneOutput(&Api::GetNumErr, 8);
const Operation kMsgErr = oneOutput(&Api::GetMsgErr, 100);
const Operation kScontrino = oneOutput(&Api::BolletteGetScontrino, 5000);

// Pads the expected outputs to all 16 with rest, so datiWithFirst({a, b}, kKeep) describes an
// answer that filled only the first two buffers.
std::vector<std::string> datiWithFirst(std::vector<std::string> first, const std::string& rest) {
    while (first.size() < kDatiSizes.size()) first.push_back(rest);
    return first;
}

class VantorOperationsTest : public ::testing::Test {
  protected:
    // Each test starts from a clean home; tests that need debug lines or EAN mapping rewrite the
    // ini before their first call.
    void SetUp() override {
        testsupport::resetHome();
        writeFile(homeFile("QX7_MU_ricariche.ini"), "DEBUG=N\nCOD_EAN_MAPPING=0\n");
    }
    void TearDown() override { testsupport::resetHome(); }

    // Runs the operation against a fake vantor that answers reply; returns the request seen
    // ("" when nothing arrived).
    Outcome runAgainst(const std::string& reply, const Operation& op, std::string* request,
                       const std::string& fill = "") {
        // A new server per call binds kVantorPort and answers with reply; because the library
        // connects to that fixed port, only one runAgainst can be active at a time.
        FakeCashServer server(kVantorPort, FakeReply{{reply}});
        EXPECT_TRUE(server.listening());
        Api api(vantor);
        ::testing::internal::CaptureStdout();
        // Standard output is captured around the call alone, so console holds just what this
        // operation printed.
        Outcome run = op(api, fill);
        console = ::testing::internal::GetCapturedStdout();
        // Waits only when a connection was attempted, so an operation refused before connecting
        // costs no wait, and request then comes back "".
        if (server.connectionAttempted()) server.waitConnections(1, kConnectionWaitMs);
        const auto seen = server.connections();
        *request = seen.empty() ? "" : seen[0].request;
        return run;
    }

    // Constructed for each test; every test asserts loaded() first because every Api member is
    // looked up in it.
    LoadedLibrary vantor{"vantor"};
    std::string console;
};

}  // namespace

TEST_F(VantorOperationsTest, EveryOperationSendsItsRequestAndReadsItsAnswer) {
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    struct Case {
        const char* label;
        Operation op;
        std::string request;  // without checksum; kTicketMark stands for the ticket drawn
        std::string reply;    // without checksum
        int result;
        std::vector<std::string> outputs;
        bool returnsTicket;
    };
    // The first '|'-field, 4242, is the operation id the request named and is not copied out; the
    // other sixteen fields fill the sixteen outputs in order, and a newline inside a field stays
    // in it.
    const std::string dati =
        "4242|IDPIN01|PIN0123|20271231|D4|1000|D6|TERM01|Ricarica 10 EUR|RIGA1\nRIGA1b|R2|R3|R4|"
        "R5|R6|TRANSAZIONE1234567|Nessun errore";
    const std::vector<std::string> datiOut = {
        "IDPIN01",         "PIN0123",       "20271231", "D4", "1000", "D6", "TERM01",
        "Ricarica 10 EUR", "RIGA1\nRIGA1b", "R2",       "R3", "R4",   "R5", "R6",
        "TRANSAZIONE123",  "Nessun errore"};
    // Worked rules in this table: the sale sends 000123 as 0001, 4711 as 000000004711 and 1000 as
    // 00001000. The three state queries all send code 25. GetMsgEsito sends code 19 yet accepts an
    // answer coded 21. The receipt answer carries its result one field earlier than the others.
    const Case cases[] = {
        {"RichiestaPIN",
         richiestaPin("12345678"),
         "ECR;0001;00;<t>;000000004711;EUR;00001000;12345678|;",
         "ECR;0001;00;0123456789;0;",
         0,
         {},
         true},
        {"RichiestaPinAdvanced",
         advanced("ABCDEFGHIJ"),
         "ECR;000123;99;<t>;4711;EUR;1000;ABCDEFGHIJ;RSSMRA80A01H501U;R1;R2;",
         "ECR;EUR;76;0123456789;0;",
         0,
         {},
         false},
        {"InquiryPIN",
         inquiry("8001234567890"),
         "ECR;;01;<t>;;EUR;;|8001234567890;PIN0042;",
         "ECR;;01;;0;",
         0,
         {},
         true},
        {"ConfermaRicarica",
         conferma("ABCDEFGHIJ"),
         "ECR;0001;02;12345678901234567890;000000004711;EUR;00001000;ABCDE|;",
         "ECR;0001;02;12345678901234567890;0;",
         0,
         {},
         false},
        {"Annullo",
         annullo,
         "ECR;0001;03;EPAY0001;000000004711;",
         "ECR;0001;03;EPAY0001;0;",
         0,
         {},
         false},
        {"GetIdOperazione",
         getIdOperazione,
         "ECR;0001;20;0123456789;",
         "ECR;0001;20;0123456789;0;0000004242;",
         0,
         {"0000004242"},
         false},
        {"GetDatiOper", datiOper(false), "ECR;0001;21;0000004242;000000004711;",
         "ECR;0001;21;0000004242;0;" + dati + ";", 0, datiOut, false},
        {"GetDatiOperBP", datiOper(true), "ECR;0001;28;0000004242;000000004711;",
         "ECR;0001;21;0000004242;0;" + dati + ";", 0, datiOut, false},
        {"GetStatoRicarica", kStato, "ECR;0001;25;;", "ECR;0001;25;;0;105;", 0, {"105"}, false},
        {"GetStato",
         oneOutput(&Api::GetStato, 4),
         "ECR;0001;25;;",
         "ECR;0001;25;;0;0;",
         0,
         {"0"},
         false},
        {"BolletteGetStato",
         oneOutput(&Api::BolletteGetStato, 4),
         "ECR;0001;25;;",
         "ECR;0001;25;;0;107;",
         0,
         {"107"},
         false},
        {"GetNumErr", kNumErr, "ECR;0001;26;;", "ECR;0001;26;;0;E042;", 0, {"E042"}, false},
        {"GetMsgErr",
         kMsgErr,
         "ECR;0001;27;;",
         "ECR;0001;27;;0;Credito insufficiente;",
         0,
         {"Credito insufficiente"},
         false},
        {"BolletteGetMsgErr",
         bolletteGetMsgErr,
         "ECR;0001;73;;",
         "ECR;0001;73;;0;Bolletta scaduta;0042;",
         0,
         {"0042", "Bolletta scaduta"},
         false},
        {"BolletteGetScontrino",
         kScontrino,
         "ECR;0001;74;;",
         "ECR;0001;74;0;RICEVUTA\nTOTALE 10;",
         0,
         {"RICEVUTA\nTOTALE 10"},
         false},
        {"GetTransidOperation",
         getTransid,
         "ECR;;72;;",
         "ECR;;72;;0;TRX9;Bolletta 4711;",
         0,
         {"TRX9", "Bolletta 4711"},
         false},
        {"GetMsgEsito",
         getMsgEsito,
         "ECR;0001;19;;;",
         "ECR;0001;21;;0;4f4b2045736974;",
         0,
         {"OK Esit"},
         false},
    };
    // Created once for the loop and given every request the library sent.
    clienttest::LiveVantor live;
    for (const Case& c : cases) {
        std::string request;
        const Outcome run = runAgainst(withChecksum(c.reply), c.op, &request);
        EXPECT_EQ(run.result, c.result) << c.label;
        bool ticketOk = false;
        // The template's <t> is resolved by expectedRequest against the request seen. The returned
        // ticket is passed only for operations that hand one back, and ticketOk must be true for
        // each case.
        EXPECT_EQ(request,
                  clienttest::expectedRequest(c.request, request,
                                              c.returnsTicket ? &run.ticket : nullptr, &ticketOk))
            << c.label;
        EXPECT_TRUE(ticketOk) << c.label << ": " << request;
        // Whole vectors are compared, so an operation with no outputs must leave outputs empty.
        EXPECT_EQ(run.outputs, c.outputs) << c.label;
        // vantor takes it whole: it closes every field its code reads, and its listener serves
        // it without waiting for more.
        EXPECT_TRUE(RequestFields::closesNeeded(request.c_str(), request.size())) << request;
        live.expectServedAtOnce(request);
    }
}

TEST_F(VantorOperationsTest, RequestsCarryTheChecksumOfTheWholeText) {
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    const std::pair<Operation, std::string> cases[] = {
        {kStato, "ECR;0001;25;;52"},
        {kNumErr, "ECR;0001;26;;51"},
        {getMsgEsito, "ECR;0001;19;;;66"},
        {getTransid, "ECR;;72;;51"},
    };
    for (const auto& c : cases) {
        std::string request;
        // The same reply serves every case because only the request text, checksum included, is
        // checked.
        runAgainst("ECR;0001;25;;0;105;56", c.first, &request);
        EXPECT_EQ(request, c.second);
    }
}

TEST_F(VantorOperationsTest, AnswersBecomeResultsAndLeaveOutputsAsTheRulesSay) {
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    struct Case {
        const char* label;
        Operation op;
        std::string reply;  // sent as is
        int result;
        std::vector<std::string> outputs;  // prefilled with kKeep
    };
    // Sixteen copies of kKeep, the expected GetDatiOper outputs when an answer must leave every
    // buffer as it was.
    const std::vector<std::string> untouched(kDatiSizes.size(), kKeep);
    // Replies not passed through withChecksum lack the closing checksum, so they give 1010 even
    // when their visible fields would suffice; the bare 1011 also has no checksum and is read as
    // that refusal.
    const Case cases[] = {
        // vantor refuses: its value, outputs untouched (GetIdOperazione has emptied its own).
        {"sale in a busy state",
         richiestaPin("12345678"),
         withChecksum("ECR;0001;00;1;1008;"),
         1008,
         {}},
        {"other ticket",
         getIdOperazione,
         withChecksum("ECR;0001;20;0123456789;1012;;"),
         1012,
         {""}},
        {"error code outside 104", kNumErr, withChecksum("ECR;0001;26;;1008;;"), 1008, {kKeep}},
        {"other operation id", datiOper(false), withChecksum("ECR;0001;02;0000004242;1012;"), 1012,
         untouched},
        {"receipt result in field 4",
         kScontrino,
         withChecksum("ECR;0001;74;1008;;;"),
         1008,
         {kKeep}},
        {"confirmation refused",
         conferma("12345678"),
         withChecksum("ECR;0001;02;1;1008;"),
         1008,
         {}},
        // Result field that is no number reads as 0.
        {"result not a number", kStato, withChecksum("ECR;0001;25;;OK;105;"), 0, {"105"}},
        // A data field missing after result 0.
        {"state missing", kStato, "ECR;0001;25;;0", 1010, {"kee"}},
        // An answer without its closing checksum is not read at all, not even its first fields.
        {"bill error code missing",
         bolletteGetMsgErr,
         "ECR;0001;73;;0;Scaduta",
         1010,
         {kKeep, kKeep}},
        {"bill error text missing", bolletteGetMsgErr, "ECR;0001;73;;0", 1010, {kKeep, kKeep}},
        {"bill data missing", getTransid, "ECR;;72;;0;TRX9", 1010, {kKeep, kKeep}},
        {"receipt missing", kScontrino, "ECR;0001;74;0", 1010, {kKeep}},
        {"operation id missing", getIdOperazione, "ECR;0001;20;0123456789;0", 1010, {""}},
        // Operation data with only five '|'-fields fills the first four outputs.
        {"short operation data", datiOper(false),
         withChecksum("ECR;0001;21;4242;0;4242|IDPIN|PIN|20271231|D4;"), 0,
         datiWithFirst({"IDPIN", "PIN", "20271231", "D4"}, kKeep)},
        // A field longer than its output is never returned cut: 1010, the output as it was.
        {"long operation data", datiOper(false),
         withChecksum("ECR;0001;21;4242;0;4242|" + std::string(30, 'I') + "|" +
                      std::string(30, 'P') + ";"),
         1010, untouched},
        {"long error text",
         kMsgErr,
         withChecksum("ECR;0001;27;;0;" + std::string(150, 'x') + ";"),
         1010,
         {kKeep}},
        // vantor's bare "1011" has no result field: it is the refusal it says, never a success.
        {"1011 to a sale", richiestaPin("12345678"), "1011", 1011, {}},
        {"1011 to a confirmation", conferma("12345678"), "1011", 1011, {}},
        {"1011 to a state query", kStato, "1011", 1011, {"kee"}},
        {"1011 to the operation data", datiOper(false), "1011", 1011, untouched},
        {"1011 to the outcome", getMsgEsito, "1011", 1011, {""}},
        // Any other answer without a result field is a missing field.
        {"no result field to a sale",
         richiestaPin("12345678"),
         withChecksum("ECR;0001;00;"),
         1010,
         {}},
        // A malformed outcome text decodes up to the fault.
        {"bad outcome text", getMsgEsito, withChecksum("ECR;0001;21;;0;4f4G;"), 0, {"O"}},
    };
    for (const Case& c : cases) {
        std::string request;
        // Outputs are prefilled with kKeep, so an expected kKeep means the operation left that
        // buffer alone; a 4-byte output shows it as kee.
        const Outcome run = runAgainst(c.reply, c.op, &request, kKeep);
        // Each case still sends its request; these results come from reading the answer, not from
        // a refusal before connecting.
        EXPECT_FALSE(request.empty()) << c.label;
        EXPECT_EQ(run.result, c.result) << c.label;
        EXPECT_EQ(run.outputs, c.outputs) << c.label;
    }
}

TEST_F(VantorOperationsTest, WithoutVantorNothingIsExchangedAndTheTicketIsAlreadyOut) {
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    // Other test runs on this machine may hold vantor's port for a while.
    ASSERT_TRUE(testsupport::waitPortFree(kVantorPort, 90.0));
    // DEBUG=Y makes the per-operation lines appear in the log checked at the end.
    writeFile(homeFile("QX7_MU_ricariche.ini"), "DEBUG=Y\nCOD_EAN_MAPPING=0\n");
    Api api(vantor);
    ::testing::internal::CaptureStdout();
    char ticket[11] = {};
    // Nothing listens, so the call fails with 1009, yet the ticket is already drawn and written to
    // the buffer.
    EXPECT_EQ(api.RichiestaPIN("0001", 4711, "12345678", 1000, ticket), 1009);
    EXPECT_TRUE(isTicket(ticket)) << ticket;
    // Starts non-empty so the test can see GetIdOperazione clear it even when nothing is
    // exchanged.
    char id[21] = "keep";
    EXPECT_EQ(api.GetIdOperazione("0001", ticket, id), 1009);
    EXPECT_STREQ(id, "");
    // "kp" fits the 4-byte buffer and must survive the failed query unchanged.
    char state[4] = "kp";
    EXPECT_EQ(api.GetStatoRicarica("0001", state), 1009);
    EXPECT_STREQ(state, "kp");
    EXPECT_EQ(api.ConfermaRicarica("0001", 4711, "4242", "12345678", 1000), 1009);
    EXPECT_EQ(api.Annullo("0001", 4711, "4242"), 1009);
    char esito[16] = {};
    EXPECT_EQ(api.GetMsgEsito("0001", esito), 1009);
    ::testing::internal::GetCapturedStdout();
    const std::string log = vantorLog();
    for (const char* line : {" lib_v2.0.2.4 Richiesta PIN",
                             " lib_v2.0.2.4 Exception was caught:Could not bind to port.",
                             " lib_v2.0.2.4 Conferma: Invio dati non riuscito",
                             " lib_v2.0.2.4 Annullo: Invio dati non riuscito",
                             " lib_v2.0.2.4 GetMsgEsito: Invio dati non riuscito"})
        EXPECT_TRUE(clienttest::hasLogLine(log, line)) << line << " in [" << log << "]";
}

TEST_F(VantorOperationsTest, ProductFieldFollowsTheLengthOfTheCode) {
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    struct Case {
        Operation op;
        const char* label;
        std::string field;  // field 8 as sent
    };
    // From the table: an 8-character code is sent as code| and a 13-digit one as |code. A
    // 10-character code is cut to 8 characters for a sale but to 5 for an inquiry or a
    // confirmation, and a 3-character code goes out as ABC|. The advanced sale adds the bar only
    // to the 8-character code.
    const Case cases[] = {
        {richiestaPin("12345678"), "sale, 8", "12345678|"},
        {richiestaPin("8001234567890"), "sale, 13", "|8001234567890"},
        {richiestaPin("ABCDEFGHIJ"), "sale, 10", "ABCDEFGH|"},
        {richiestaPin("ABC"), "sale, 3", "ABC|"},
        {inquiry("12345678"), "inquiry, 8", "12345678|"},
        {inquiry("8001234567890"), "inquiry, 13", "|8001234567890"},
        {inquiry("ABCDEFGHIJ"), "inquiry, 10", "ABCDE|"},
        {conferma("ABCDEFGHIJ"), "confirmation, 10", "ABCDE|"},
        {conferma("8001234567890"), "confirmation, 13", "|8001234567890"},
        {advanced("12345678"), "advanced, 8", "12345678|"},
        {advanced("8001234567890"), "advanced, 13", "8001234567890"},
        {advanced("ABCDEFGHIJ"), "advanced, 10", "ABCDEFGHIJ"},
    };
    for (const Case& c : cases) {
        std::string request;
        // The reply only lets each call complete; only the request is examined.
        runAgainst(withChecksum("ECR;0001;00;1;0;"), c.op, &request);
        std::vector<std::string> fields;
        size_t start = 0;
        // Keeps only the text before each ';', so the trailing checksum is never a field and
        // fields[7] is the eighth field, the product.
        for (size_t semi; (semi = request.find(';', start)) != std::string::npos; start = semi + 1)
            fields.push_back(request.substr(start, semi - start));
        ASSERT_GE(fields.size(), 8u) << c.label << ": " << request;
        EXPECT_EQ(fields[7], c.field) << c.label << ": " << request;
    }
}

TEST_F(VantorOperationsTest, MappedProductCodeIsSentWhenTheMappingIsOn) {
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    writeFile(homeFile("QX7_MU_ricariche.ini"), "DEBUG=Y\nCOD_EAN_MAPPING=1\n");
    // The 13-digit code maps to an 8-digit one, which is then sent in the 8-character form
    // 87654321|; a code not in the file keeps its 13-digit form |8009999999999.
    writeFile(homeFile("Ean_Mapping.txt"), "8001234567890=87654321\n");
    std::string request;
    const Outcome mapped =
        runAgainst(withChecksum("ECR;0001;00;1;0;"), richiestaPin("8001234567890"), &request);
    // The ticket comes from the Outcome because each sale draws its own.
    EXPECT_EQ(request, withChecksum("ECR;0001;00;" + mapped.ticket +
                                    ";000000004711;EUR;00001000;87654321|;"));
    const Outcome unmapped =
        runAgainst(withChecksum("ECR;0001;00;1;0;"), richiestaPin("8009999999999"), &request);
    EXPECT_EQ(request, withChecksum("ECR;0001;00;" + unmapped.ticket +
                                    ";000000004711;EUR;00001000;|8009999999999;"));
    EXPECT_TRUE(
        clienttest::hasLogLine(vantorLog(), " lib_v2.0.2.4 Cod Ean Mapping is enabled in INI file"))
        << vantorLog();
}

TEST_F(VantorOperationsTest, RequestLongerThanVantorReadsIsNotSent) {
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    // Length of the advanced sale's request without the fiscal code, checksum included.
    const size_t base =
        std::string("ECR;0001;99;0123456789;4711;EUR;1000;12345678|;;R1;R2;").size() + 2;
    // base is 54 characters plus 2 for the checksum, 56. A fiscal code of 512 - 56 = 456
    // characters makes the request exactly 512 long. With 457 it becomes 513 and is refused with
    // 1009 before any connection, as is the 6000-character case.
    const auto sale = [](const std::string& fiscal) {
        return [fiscal](const Api& api, const std::string&) {
            Outcome run;
            run.result = api.RichiestaPinAdvanced("0001", 4711, "12345678", 1000, fiscal.c_str(),
                                                  "R1", "R2", "");
            return run;
        };
    };
    std::string request;
    const Outcome fits =
        runAgainst(withChecksum("ECR;EUR;76;1;0;"), sale(std::string(512 - base, 'F')), &request);
    EXPECT_EQ(fits.result, 0);
    EXPECT_EQ(request.size(), 512u);
    const Outcome tooLong =
        runAgainst(withChecksum("ECR;EUR;76;1;0;"), sale(std::string(513 - base, 'F')), &request);
    EXPECT_EQ(tooLong.result, 1009);
    EXPECT_EQ(request, "");
    const Outcome huge =
        runAgainst(withChecksum("ECR;EUR;76;1;0;"), sale(std::string(6000, 'F')), &request);
    // Each of the two refusals writes the same forced line despite DEBUG=N; the request that fit
    // adds nothing.
    EXPECT_EQ(huge.result, 1009);
    EXPECT_EQ(request, "");
    // DEBUG=N: only the forced line.
    EXPECT_TRUE(clienttest::isLog(vantorLog(),
                                  {" lib_v2.0.2.4 Richiesta oltre 512 caratteri: non inviata",
                                   " lib_v2.0.2.4 Richiesta oltre 512 caratteri: non inviata"}))
        << vantorLog();
}

TEST_F(VantorOperationsTest, DebugLogTellsTheOperationAndItsOutcome) {
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    writeFile(homeFile("QX7_MU_ricariche.ini"), "DEBUG=Y\nCOD_EAN_MAPPING=0\n");
    std::string request;
    // Masking keeps the first six and last four of the 25 digits and stars the 15 between: 123456,
    // 15 '*', then 2345.
    runAgainst(withChecksum("ECR;0001;02;4242;0;"), conferma("12345678"), &request);
    // The operation id, a run of 25 digits, is shown as a log line shows it: masked.
    EXPECT_EQ(console, "Ricevuto Conferma: 000123,4711,12345678,1000,123456***************2345");
    // The log is not reset between the two calls, so the expected lines cover both; with result
    // 1008 the error heading and the value come on separate lines after Invio dati OK.
    runAgainst(withChecksum("ECR;0001;02;4242;1008;"), conferma("12345678"), &request);
    EXPECT_TRUE(clienttest::isLog(
        vantorLog(),
        {" lib_v2.0.2.4 Conferma", " lib_v2.0.2.4 Cod Ean Mapping is not enabled in INI file",
         " lib_v2.0.2.4 Invio dati OK", " lib_v2.0.2.4 Fine conferma: esito OK",
         " lib_v2.0.2.4 Conferma", " lib_v2.0.2.4 Cod Ean Mapping is not enabled in INI file",
         " lib_v2.0.2.4 Invio dati OK",
         " lib_v2.0.2.4 Errore su esito chiamata:", " lib_v2.0.2.4 1008"}))
        << vantorLog();
}

// A caller's text with a ';' or a control character in what would be sent is refused: 1009,
// no connection, one forced line naming the operation (DEBUG=N).
TEST_F(VantorOperationsTest, CallerTextThatWouldBreakTheRequestIsNotSent) {
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    using TextCall = std::function<int(const Api&, const char* text)>;
    const struct {
        const char* name;
        TextCall call;
    } operations[] = {
        {"GetStatoRicarica",
         [](const Api& api, const char* t) {
             char state[4] = {};
             return api.GetStatoRicarica(t, state);
         }},
        {"Annullo", [](const Api& api, const char* t) { return api.Annullo("0001", 4711, t); }},
        {"RichiestaPinAdvanced",
         [](const Api& api, const char* t) {
             return api.RichiestaPinAdvanced("0001", 4711, "12345678", 1000, t, "R1", "R2", "");
         }},
        {"InquiryPIN",
         [](const Api& api, const char* t) {
             char ticket[11] = {};
             return api.InquiryPIN(t, "12345678", ticket);
         }},
        // The product code goes through its conversion first.
        {"ConfermaRicarica",
         [](const Api& api, const char* t) {
             return api.ConfermaRicarica("0001", 4711, "4242", t, 1000);
         }},
        {"GetIdOperazione",
         [](const Api& api, const char* t) {
             char id[21] = {};
             return api.GetIdOperazione("0001", t, id);
         }},
    };
    // Each operation is tried with a ';' between digits, a line feed, a carriage return and the
    // DEL character.
    const char* badTexts[] = {";99;", "0\n1", "0\r", "\x7f"};
    // One fake vantor for the whole table: none of the calls may reach it.
    FakeCashServer server(kVantorPort, FakeReply{{withChecksum("ECR;0001;25;;0;105;")}});
    ASSERT_TRUE(server.listening());
    Api api(vantor);
    for (const auto& op : operations) {
        for (const char* text : badTexts) {
            // The log only grows, so the part after before is what this one call wrote, and it
            // must be the single refusal line.
            const std::string before = vantorLog();
            const std::string label =
                std::string(op.name) + " with " + testing::PrintToString(text);
            ::testing::internal::CaptureStdout();
            EXPECT_EQ(op.call(api, text), kExchangeFailed) << label;
            ::testing::internal::GetCapturedStdout();
            const std::string line = std::string(" lib_v2.0.2.4 ") + op.name +
                                     ": testo con ';' o carattere di controllo: non inviata";
            EXPECT_TRUE(clienttest::isLog(vantorLog().substr(before.size()), {line}))
                << label << ": " << vantorLog();
        }
    }
    if (server.connectionAttempted()) server.waitConnections(1, kConnectionWaitMs);
    // The streamed message is evaluated only when the check fails, that is when a request did
    // arrive, so connections()[0] exists there.
    EXPECT_TRUE(server.connections().empty()) << server.connections()[0].request;
}

// A sale amount outside the 8 digits of its field (negative, 9 digits, beyond 32 bits) or a
// product code holding the '|' the product field puts around it would reach the MU host as
// another amount or another product: 1009, no connection, one forced line (DEBUG=N). The
// largest amount and a zero amount are still sent.
TEST_F(VantorOperationsTest, SaleTheMuHostWouldMisreadIsNotSent) {
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    using SaleCall = std::function<int(const Api&)>;
    const std::string badAmount = "importo non valido: non inviata";
    const std::string split = "testo con separatore di campo: non inviata";
    // One ticket buffer is shared by reference among the sale and inquiry lambdas; its content is
    // not checked here.
    char ticket[11] = {};
    const struct {
        const char* label;
        SaleCall call;
        const char* name;
        std::string reason;
    } refused[] = {
        {"negative sale",
         [&ticket](const Api& a) { return a.RichiestaPIN("0001", 1, "12345678", -150, ticket); },
         "RichiestaPIN", badAmount},
        {"sale of 9 digits",
         [&ticket](const Api& a) {
             return a.RichiestaPIN("0001", 1, "12345678", 100000000, ticket);
         },
         "RichiestaPIN", badAmount},
        {"sale beyond 32 bits",
         [&ticket](const Api& a) {
             // 4294967396 is 2^32 + 100; kept to 32 bits it would read as the valid amount 100, so
             // it has to be refused by its full value.
             return a.RichiestaPIN("0001", 1, "12345678", 4294967396L, ticket);
         },
         "RichiestaPIN", badAmount},
        {"negative confirmation",
         [](const Api& a) { return a.ConfermaRicarica("0001", 1, "ID1", "12345678", -1); },
         "ConfermaRicarica", badAmount},
        {"advanced sale of 9 digits",
         [](const Api& a) {
             return a.RichiestaPinAdvanced("0001", 1, "12345678", 100000000, "CF", "", "", "");
         },
         "RichiestaPinAdvanced", badAmount},
        {"bar in a sale's product",
         [&ticket](const Api& a) { return a.RichiestaPIN("0001", 1, "TIM|10", 1000, ticket); },
         "RichiestaPIN", split},
        {"bar in an inquiry's product",
         [&ticket](const Api& a) { return a.InquiryPIN("PIN1", "1234567890|12", ticket); },
         "InquiryPIN", split},
        {"bar in a confirmation's product",
         [](const Api& a) { return a.ConfermaRicarica("0001", 1, "ID1", "|VOD", 1000); },
         "ConfermaRicarica", split},
    };
    FakeCashServer server(kVantorPort, FakeReply{{withChecksum("ECR;0001;00;0123456789;0;")}});
    ASSERT_TRUE(server.listening());
    Api api(vantor);
    for (const auto& c : refused) {
        const std::string before = vantorLog();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(c.call(api), kExchangeFailed) << c.label;
        ::testing::internal::GetCapturedStdout();
        const std::string line = std::string(" lib_v2.0.2.4 ") + c.name + ": " + c.reason;
        EXPECT_TRUE(clienttest::isLog(vantorLog().substr(before.size()), {line}))
            << c.label << ": " << vantorLog();
    }
    if (server.connectionAttempted()) server.waitConnections(1, kConnectionWaitMs);
    // An ASSERT here, so the boundary sends below are counted from zero connections.
    ASSERT_TRUE(server.connections().empty()) << server.connections()[0].request;

    // 99999999 is the largest amount that fits eight digits and 0 the smallest accepted; both are
    // sent padded to eight digits.
    for (const long amount : {99999999L, 0L}) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(api.RichiestaPIN("0001", 1, "12345678", amount, ticket), 0) << amount;
        ::testing::internal::GetCapturedStdout();
    }
    // One connection per call, kept in the order the calls were made.
    server.waitConnections(2, kConnectionWaitMs);
    ASSERT_EQ(server.connections().size(), 2u);
    EXPECT_NE(server.connections()[0].request.find(";EUR;99999999;12345678|;"), std::string::npos)
        << server.connections()[0].request;
    EXPECT_NE(server.connections()[1].request.find(";EUR;00000000;12345678|;"), std::string::npos)
        << server.connections()[1].request;
}

TEST_F(VantorOperationsTest, StateQueryIsSentOnlyForACleanCashRegister) {
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    const struct {
        const char* cassa;
        int result;
        std::string request;  // "" when nothing may arrive
    } cases[] = {
        {";99;", kExchangeFailed, ""},
        {"00\n1", kExchangeFailed, ""},
        {"0001", 0, withChecksum("ECR;0001;25;;")},
        // Only four characters of the cash register are sent: the rest cannot break a field.
        {"0001;99;", 0, withChecksum("ECR;0001;25;;")},
    };
    for (const auto& c : cases) {
        // runAgainst overwrites it with the first request seen, or with "" when nothing arrived.
        std::string request = "none";
        const Outcome run = runAgainst(
            withChecksum("ECR;0001;25;;0;105;"),
            [&c](const Api& api, const std::string&) {
                char state[4] = {};
                Outcome outcome;
                outcome.result = api.GetStatoRicarica(c.cassa, state);
                return outcome;
            },
            &request);
        // 00\n1 is refused because the control character falls within the four characters sent,
        // while 0001;99; goes out as 0001.
        EXPECT_EQ(run.result, c.result) << testing::PrintToString(c.cassa);
        EXPECT_EQ(request, c.request) << testing::PrintToString(c.cassa);
    }
}
