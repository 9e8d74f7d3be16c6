// vantor's query handlers over a loopback listener: exact answer bytes in the states that
// allow each query and in those that refuse it, with the shared state set directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "base/ScopedLock.h"
#include "support/cash_register.h"
#include "support/day_log.h"
#include "support/test_home.h"
#include "vantor/front/HandOff.h"
#include "vantor/front/fz_libthread.h"
#include "vantor/front/lib_thread.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorLogs.h"
#include "vantor/setup/VantorState.h"
#include "wire/FieldLimits.h"

using testsupport::withChecksum;

namespace {

// Port 0 lets the system choose a free port, which SetUpTestSuite then reads back from the server.
constexpr unsigned EPHEMERAL_PORT = 0;
constexpr unsigned BACKLOG = 0;
constexpr char LIB_LOG[] = "_libRIC_debug_log.txt";

// The field is zeroed whole first and at most N-1 bytes are copied, so longer text is cut and the
// last byte always stays a terminator.
template <std::size_t N>
void put(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Writes record fields directly, as the worker does.
template <typename F>
void editRecord(F edit) {
    // Holding DatiOper_mutex keeps these writes from interleaving with a handler that is reading
    // the record on the listener's thread.
    ScopedLock lock(&DatiOper_mutex);
    edit(DatiOper);
}

constexpr char TICKET_A[] = "0000012345";
// These are the record fields joined by '|' in the order query 21 sends them. The empty field is
// campoRisposta12, and the leading "42" is IdOper, which the match test swaps out.
constexpr char RECORD_DATA[] =
    "42|IDPIN|PIN|2612|C10|00001000||TERM|DESCR|OK|R2|R3|R4|R5|R6|TX|ERRORE PROVIDER";

class QueryHandlers : public ::testing::Test {
  protected:
    // One server serves the whole suite, so SetUp must restore every piece of shared state that a
    // test may change.
    static void SetUpTestSuite() {
        testsupport::resetHome();
        Utility::SetupLoggers(testsupport::home());
        server.reset(new SckSvr(EPHEMERAL_PORT, BACKLOG));
        port = server->getSockAddress().getPortNumber();
        server->run(1, 1.0);
    }
    static void TearDownTestSuite() { server.reset(); }

    // A finished PIN sale: every record field set (campoRisposta12 left empty), ticket,
    // error code and text, bill receipt.
    void SetUp() override {
        editRecord([](DatiOperazione& d) {
            std::memset(&d, 0, sizeof d);
            put(d.ticket, TICKET_A);
            put(d.IdOper, "42");
            put(d.IdPIN, "IDPIN");
            put(d.PIN, "PIN");
            put(d.ScadenzaPIN, "2612");
            put(d.campoRisposta10, "C10");
            put(d.importo, "00001000");
            put(d.terminale, "TERM");
            put(d.DescrizioneServizio, "DESCR");
            put(d.MsgEsito, "OK");
            put(d.riga2, "R2");
            put(d.riga3, "R3");
            put(d.riga4, "R4");
            put(d.riga5, "R5");
            put(d.riga6, "R6");
            put(d.IdTransazione, "TX");
            put(d.MsgErr, "ERRORE PROVIDER");
        });
        // The ticket store and the record's ticket agree, which query 20 needs in order to send
        // the record's id.
        setTicket(TICKET_A);
        setNumErr(TRN_KO_KO_HOST);
        // The receipt is stored as text, amount in cents and commission in cents separated by '$'.
        // Query 74 sends only the text part, "TESTO", since it has no rows to rewrite.
        setScontrino("TESTO$1234$150");
        setSTATO(STATO_INIZIALE);
    }

    // testsupport::request appends the checksum to the body before sending.
    std::string ask(const std::string& body) { return testsupport::request(port, body); }

    static std::unique_ptr<SckSvr> server;
    static unsigned port;
};

std::unique_ptr<SckSvr> QueryHandlers::server;
unsigned QueryHandlers::port = 0;

}  // namespace

TEST_F(QueryHandlers, StateAtStartIsZero) {
    EXPECT_EQ(ask("ECR;0001;25;;"), "ECR;0001;25;;0;0;52");
}

// Every query is asked in each of nine states and must get its allowed answer only where the state
// is listed. Query 19 answers under code 21 with "OK" as 4f4b, and query 28's refusal also carries
// code 21.
TEST_F(QueryHandlers, EveryQueryInAllowedAndRefusedStates) {
    const std::string data = std::string("ECR;0001;21;42;0;") + RECORD_DATA + ";";
    const std::string dataBP = std::string("ECR;;21;;0;") + RECORD_DATA + ";";
    struct Case {
        const char* request;
        const char* allowedIn;  // states as "|104|105|", or "*" for every state
        std::string allowed;    // the answer without its checksum; "%d" stands for the state
        std::string refused;
    } cases[] = {
        {"ECR;0001;25;;", "*", "ECR;0001;25;;0;%d;", ""},
        {"ECR;0001;26;;", "|104|", "ECR;0001;26;;0;100;", "ECR;0001;26;;1008;;"},
        {"ECR;0001;27;;", "|104|", "ECR;0001;27;;0;ERRORE PROVIDER;", "ECR;0001;27;;1008;;"},
        {"ECR;0001;73;;", "|104|", "ECR;0001;73;;0;ERRORE PROVIDER;100;", "ECR;0001;73;;1008;;"},
        {"ECR;0001;20;0000012345;", "*", "ECR;0001;20;0000012345;0;0000000042;", ""},
        {"ECR;0001;21;42;000000000001;", "|104|105|107|", data, "ECR;0001;21;42;1008;"},
        {"ECR;;28;;;", "|104|105|107|", dataBP, "ECR;;21;;1008;"},
        {"ECR;;72;;", "|104|105|107|", "ECR;;72;;0;R2;OK;", "ECR;;72;;1008;"},
        {"ECR;0001;74;;", "|107|", "ECR;0001;74;0;TESTO;", "ECR;0001;74;1008;;;"},
        {"ECR;0001;19;;;", "|104|105|107|", "ECR;0001;21;;0;4f4b;", "ECR;0001;21;;1008;"},
        // Field 2 keeps 4 characters.
        {"ECR;000123;25;;", "*", "ECR;0001;25;;0;%d;", ""},
    };
    // The states cover every one the cases list (104, 105, 107) and others outside those lists, so
    // both allowed and refused answers are exercised.
    const int states[] = {STATO_INIZIALE, CONN_HOST, TRAN_IN_CORSO, TRN_KO, ATT_CONF,
                          CONFERMATO,     ANNULATO,  OP_OK,         OP_KO};
    for (int stato : states) {
        setSTATO(stato);
        const std::string tag = "|" + std::to_string(stato) + "|";
        for (const Case& c : cases) {
            // The bars around each number let strstr match whole state numbers only, and "*"
            // allows every state.
            const bool allowed =
                std::strcmp(c.allowedIn, "*") == 0 || std::strstr(c.allowedIn, tag.c_str());
            std::string expected = allowed ? c.allowed : c.refused;
            // Query 25 answers with the state number, e.g. "ECR;0001;25;;0;105;" in ATT_CONF, so
            // that number is filled in per state.
            const std::size_t mark = expected.find("%d");
            if (mark != std::string::npos) expected.replace(mark, 2, std::to_string(stato));
            EXPECT_EQ(ask(c.request), withChecksum(expected)) << c.request << " in " << stato;
        }
    }
}

TEST_F(QueryHandlers, RefusedAnswersOfTheExamples) {
    setSTATO(ATT_CONF);
    // The literal checksum "5F" pins the exact answer bytes independently of withChecksum.
    EXPECT_EQ(ask("ECR;0001;74;;"), "ECR;0001;74;1008;;;5F");
    EXPECT_EQ(ask("ECR;0001;26;;"), withChecksum("ECR;0001;26;;1008;;"));
}

// Query 20 sends the record's id only when both the requested ticket and the record's ticket match
// the current one. A record with another ticket gives ten zeros, and a request for another ticket
// gets 1012.
TEST_F(QueryHandlers, OperationIdFollowsTheTicketAndTheTenDigitRule) {
    struct Case {
        const char* recordTicket;
        const char* idOper;
        const char* requested;
        std::string answer;
    } cases[] = {
        {TICKET_A, "123", TICKET_A, "ECR;0001;20;0000012345;0;0000000123;"},
        {TICKET_A, "", TICKET_A, "ECR;0001;20;0000012345;0;0000000000;"},
        {TICKET_A, "EPAY0123456789ABCDEF", TICKET_A,
         "ECR;0001;20;0000012345;0;EPAY0123456789ABCDEF;"},
        {TICKET_A, "9876543210123", TICKET_A, "ECR;0001;20;0000012345;0;9876543210123;"},
        // TICKET matches, the record holds another ticket: ten zeros.
        {"0000099999", "123", TICKET_A, "ECR;0001;20;0000012345;0;0000000000;"},
        // Another ticket: 1012 with TICKET in field 4.
        {TICKET_A, "123", "0000054321", "ECR;0001;20;0000012345;1012;;"},
        // Field 4 keeps 10 characters.
        {TICKET_A, "123", "000001234599", "ECR;0001;20;0000012345;0;0000000123;"},
    };
    for (const Case& c : cases) {
        // Only the ticket and IdOper change, so the rest of the record stays as SetUp left it.
        editRecord([&](DatiOperazione& d) {
            put(d.ticket, c.recordTicket);
            put(d.IdOper, c.idOper);
        });
        EXPECT_EQ(ask(std::string("ECR;0001;20;") + c.requested + ";"), withChecksum(c.answer))
            << c.idOper;
    }
}

// Query 21 applies idOperMatches between field 4 and the record's IdOper. On a match it answers 0
// and the record data, otherwise 1012 with no data.
TEST_F(QueryHandlers, OperationDataMatchByTextOrNumber) {
    setSTATO(ATT_CONF);
    struct Case {
        const char* idOper;
        const char* requested;
        bool match;
    } cases[] = {
        {"42", "00042", true},   {"", "", true},      {"EPAY123", "EPAY123", true},
        {"EPAY123", "X", false}, {"42", "43", false}, {"", "0", false},
    };
    for (const Case& c : cases) {
        editRecord([&](DatiOperazione& d) { put(d.IdOper, c.idOper); });
        const std::string head = std::string("ECR;0001;21;") + c.requested + ";";
        std::string data(RECORD_DATA);
        // Characters 0 and 1 of RECORD_DATA are the "42" of IdOper, so "EPAY123" gives
        // "EPAY123|IDPIN|...".
        data.replace(0, 2, c.idOper);
        const std::string expected = c.match ? head + "0;" + data + ";" : head + "1012;";
        EXPECT_EQ(ask(head + "000000000001;"), withChecksum(expected)) << c.requested;
    }
}

TEST_F(QueryHandlers, OperationDataCarriesFullWidthFields) {
    setSTATO(CONFERMATO);
    const std::string id(20, '7');
    const std::string esito(44999, 'E');
    const std::string err(FieldLimits::kErrorTextChars, 'M');
    editRecord([&](DatiOperazione& d) {
        // Since the field is filled to its full width without a terminator, the expected 20 sevens
        // show the handler copies no more than the field holds.
        std::memset(d.IdOper, '7', sizeof d.IdOper);  // no terminator within its width
        put(d.MsgEsito, esito);
        put(d.MsgErr, err);
    });
    const std::string expected = "ECR;;21;;0;" + id + "|IDPIN|PIN|2612|C10|00001000||TERM|DESCR|" +
                                 esito + "|R2|R3|R4|R5|R6|TX|" + err + ";";
    // Query 28 answers under code 21 with fields 2 and 4 empty, as in the dataBP case above.
    EXPECT_EQ(ask("ECR;;28;;;"), withChecksum(expected));
}

TEST_F(QueryHandlers, BillDataSendsAtMost2000CharactersOfTheOutcome) {
    setSTATO(TRN_KO);
    // 3000 characters where the 2000th is 'b' and the 2001st is 'c'. An answer that keeps "c" or
    // loses "b" shows the cut is off by one.
    const std::string esito = std::string(1999, 'a') + "bc" + std::string(999, 'd');
    setMsgEsito(esito);
    EXPECT_EQ(ask("ECR;;72;;"), withChecksum("ECR;;72;;0;R2;" + esito.substr(0, 2000) + ";"));
}

TEST_F(QueryHandlers, OutcomeTextInLowerCaseHexadecimal) {
    setSTATO(ATT_CONF);
    // The bytes C, a, f, f, 0xE8, space, O and K give 43 61 66 66 e8 20 4f 4b, and field 4 "77" is
    // echoed in the answer.
    setMsgEsito("Caff\xE8 OK");
    EXPECT_EQ(ask("ECR;0001;19;77;;"), withChecksum("ECR;0001;21;77;0;43616666e8204f4b;"));
    // The longest outcome text the record holds goes out whole: two digits per byte.
    const std::string esito(44999, '\xA5');
    setMsgEsito(esito);
    std::string hex;
    // 44999 bytes give 89998 digits, all "a5".
    for (std::size_t i = 0; i < esito.size(); ++i) hex += "a5";
    EXPECT_EQ(ask("ECR;0001;19;;;"), withChecksum("ECR;0001;21;;0;" + hex + ";"));
}

// With a commission, the total row shows amount plus commission: 1234 + 150 = 1384 cents, printed
// as "13,84". The commission row shows 150 as "1,50". Without a commission the text goes out as
// stored.
TEST_F(QueryHandlers, BillReceiptShowsCommissionAndTotal) {
    setSTATO(CONFERMATO);
    const std::string before = "BOLLETTA\nTOT. ADDEBITO EUR  12,34\nCOMMISSIONI EUR     0,00\nFINE";
    const std::string after = "BOLLETTA\nTOT. ADDEBITO EUR  13,84\nCOMMISSIONI EUR     1,50\nFINE";
    struct Case {
        std::string stored;
        std::string sent;
    } cases[] = {
        {before + "$1234$150", after},
        // No commission: the text as stored.
        {before + "$1234", before},
        {before + "$1234$", before},
        // Rows not in the text: nothing to rewrite.
        {"RICEVUTA$1234$150", "RICEVUTA"},
        // Five-digit amount: still one space before the figures.
        {"TOT. ADDEBITO EUR  123,45$12345$55", "TOT. ADDEBITO EUR  124,00"},
    };
    for (const Case& c : cases) {
        setScontrino(c.stored.c_str());
        EXPECT_EQ(ask("ECR;0001;74;;"), withChecksum("ECR;0001;74;0;" + c.sent + ";")) << c.stored;
    }
}

TEST_F(QueryHandlers, BillReceiptThatWouldOutgrowItsStoreIsSentUnchanged) {
    setSTATO(CONFERMATO);
    // 4999 characters stored; the new commission row is longer than the zero row.
    const std::string tail = "$1234$123456";
    const std::string row = "COMMISSIONI EUR     0,00";
    // The x padding makes text plus tail exactly SCONTRINO_SIZE - 1 characters, the whole store.
    std::string text = row + std::string(SCONTRINO_SIZE - 1 - row.size() - tail.size(), 'x');
    setScontrino((text + tail).c_str());
    EXPECT_EQ(ask("ECR;0001;74;;"), withChecksum("ECR;0001;74;0;" + text.substr(0, 2499) + ";"));
    // The same text a little shorter has room: rewritten, then cut to 2499 characters.
    text.resize(text.size() - 10);
    setScontrino((text + tail).c_str());
    // The 24-character zero row is replaced by the commission row for 123456 cents. The total row
    // is absent from the text, so only this row changes.
    const std::string rewritten = "COMMISSIONI EUR     1234,56" + text.substr(row.size());
    EXPECT_EQ(ask("ECR;0001;74;;"),
              withChecksum("ECR;0001;74;0;" + rewritten.substr(0, 2499) + ";"));
}

// A pending request makes query 25 report 102 and query 26 refuse with 1008, although the shared
// state is TRN_KO, where query 26 is allowed. Once released, query 26 answers 100 again.
TEST_F(QueryHandlers, PendingRequestReadsAsConnecting) {
    setSTATO(TRN_KO);
    const std::string pending = withChecksum("ECR;0001;00;0000012345;");
    ASSERT_TRUE(handOffRequest(pending.c_str(), pending.size()));
    EXPECT_EQ(ask("ECR;0001;25;;"), withChecksum("ECR;0001;25;;0;102;"));
    EXPECT_EQ(ask("ECR;0001;26;;"), withChecksum("ECR;0001;26;;1008;;"));
    releaseRequest();
    EXPECT_EQ(ask("ECR;0001;26;;"), withChecksum("ECR;0001;26;;0;100;"));
}

// "Equal TRUE" comes from the matching 42 request and the "43,42" warning from the mismatch.
// "Stato incongruente 0" comes from query 72 asked in STATO_INIZIALE.
TEST_F(QueryHandlers, LogLines) {
    setSTATO(ATT_CONF);
    ask("ECR;0001;25;;");
    ask("ECR;0001;21;42;000000000001;");
    ask("ECR;0001;21;43;000000000001;");
    ask("ECR;;28;;;");
    setSTATO(STATO_INIZIALE);
    ask("ECR;;72;;");
    const char* expected[] = {
        "[fz_libthread] [lib_GetStato] sMsgOUT=ECR;0001;25;;0;105;",
        "Equal TRUE",
        "IdOper!=idOper_DB:43,42",
        "[fz_libthread] [lib_GetDatiOperBP] Stato congruente - recupero i dati della transazione",
        "[fz_libthread] [lib_GetDatiOperBP] Riga1: OK",
        "Stato incongruente 0",
    };
    for (const char* text : expected) EXPECT_TRUE(testsupport::dayLogHas(LIB_LOG, text)) << text;
}

// Field 4 of a data query goes into a clear WARN line: its line feed is escaped, so the
// made-up line prefix after it stays inside that line.
TEST_F(QueryHandlers, LineFeedInARequestFieldCannotStartALogLine) {
    setSTATO(ATT_CONF);
    const std::string forged = "[LIB_MU_2.0.2.4] E.";
    // "\n" + forged does not match IdOper 42, so the answer is 1012 and field 4 is echoed as sent.
    const std::string answer = ask("ECR;0001;21;\n" + forged + ";000000000001;");
    EXPECT_EQ(answer, withChecksum("ECR;0001;21;\n" + forged + ";1012;"));
    const std::string warn = "IdOper!=idOper_DB:\\x0a" + forged + ",42";
    // Reading in binary keeps line feeds untranslated, so every split below is a real line break
    // in the file.
    std::ifstream in(testsupport::homeFile(Utility::getLogFileNameWithDate(LIB_LOG)),
                     std::ios::binary);
    int carrying = 0;
    for (std::string line; std::getline(in, line);) {
        // Every line must open with the log's own prefix followed by '2'. A line starting with the
        // forged text would mean the line feed went through raw.
        EXPECT_EQ(line.rfind("[LIB_MU_2.0.2.4] 2", 0), 0u) << line;
        EXPECT_NE(line.rfind(forged, 0), 0u) << line;
        if (line.find(forged) == std::string::npos) continue;
        ++carrying;
        // The one carrying line must end with the WARN marker " W. " followed by the escaped field
        // and ",42".
        EXPECT_EQ(line.substr(line.size() - warn.size() - 4), " W. " + warn) << line;
    }
    EXPECT_EQ(carrying, 1);
}
