// kelsid's terminal-operation requests over a loopback listener, with the test in the worker's
// place: the answers, what each code hands over (request, first frame, awaits, state 103) on
// each terminal family, the refusals by state, ticket and running exchange that change
// nothing, the confirmation with and without the closing receipt, and the bounded fields.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "config/IniDidazizo.h"
#include "kelsid/front/CashListener.h"
#include "kelsid/front/PinpadHandOff.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "support/cash_register.h"
#include "support/day_log.h"
#include "support/elapsed.h"
#include "support/kelsid_store_reads.h"
#include "support/test_home.h"

using testsupport::withChecksum;

using kelsidstore::datiAgg;
using kelsidstore::errorCode;
using kelsidstore::receipt;
using kelsidstore::runningTicket;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned EPHEMERAL_PORT = 0;
constexpr double SILENCE_LIMIT_S = 2.0;
constexpr char LIB_LOG[] = "_lib.log";
constexpr char TICKET_A[] = "1234567890";
constexpr char TICKET_B[] = "2222222222";
constexpr char RECEIPT[] = "RICEVUTA\n";
constexpr char DATI_AGG[] = "PB|4111";
constexpr char TERMID[] = "12345678";
constexpr char LAST_AMOUNT[] = "4321";
constexpr int UNSET = -1;

// Configured time-outs, each one different so that a row shows which one it took.
constexpr int TMO_IMPORTO_S = 11;
constexpr int TMO_PAGAMENTO_S = 12;
constexpr int TMO_STORNO_S = 13;
constexpr int TMO_TOTALI_S = 14;
constexpr int TMO_CHIUSURA_S = 15;
constexpr int TMO_BPE_S = 16;

// STX, body, ETX and the check byte folded from 0x7F over STX through ETX.
Bytes framed(const std::string& body) {
    if (body.empty()) return {};
    Bytes out{0x02};
    for (char c : body) out.push_back(static_cast<unsigned char>(c));
    out.push_back(0x03);
    unsigned char lrc = 0x7F;
    for (unsigned char b : out) lrc ^= b;
    out.push_back(lrc);
    return out;
}

// What the worker finds when it takes a request.
struct Taken {
    bool handed = false;
    std::string request;
    Bytes frame;
    int awaited = UNSET;
    int seconds = UNSET;
};

class TerminalHandlers : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        testsupport::resetHome();
        Utility::SetupLoggers(testsupport::home());
        Ini::Didazizo::setKnownTipoPos(Ini::Didazizo::kTipoPosAll);
        server.reset(new SckSvr(EPHEMERAL_PORT, 4, SILENCE_LIMIT_S));
        port = server->getSockAddress().getPortNumber();
        server->run(1, 1.0);
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        take();  // nothing left over from an earlier test
        terminal("INGENICO");
        Tmo_Importo = TMO_IMPORTO_S;
        Tmo_Pagamento = TMO_PAGAMENTO_S;
        Tmo_Storno = TMO_STORNO_S;
        Tmo_Totali = TMO_TOTALI_S;
        Tmo_Chiusura = TMO_CHIUSURA_S;
        TMO_BPE = TMO_BPE_S;
        Abil_Scon_Dett = 0;
        Abil_Chius_Scon = 0;
        testsupport::writeFile(testsupport::homeFile("_termid.txt"), TERMID);
        testsupport::writeFile(testsupport::homeFile("_importo.txt"), LAST_AMOUNT);
        recorded(TICKET_A, STATO_INIZIALE);
    }

    // The payment INI with the terminal name pos; null: the INI is not read (type 0).
    static void terminal(const char* pos) {
        if (pos == nullptr) {
            Ini::Didazizo::isInitialized = false;
            return;
        }
        std::string ini =
            testsupport::readFile(std::string(PELVORIA_SOURCE_DIR) + "/sample/EMV_didazizo.ini");
        ini.replace(ini.find("POS=INGENICO"), 12, std::string("POS=") + pos);
        testsupport::writeFile(testsupport::homeFile("payment.ini"), ini);
        ASSERT_TRUE(Ini::Didazizo::leggiIni(testsupport::homeFile("payment.ini")));
    }

    // An operation recorded with its ticket, state, receipt and additional data; the state is
    // written last, so that the listener, which reads it first, sees all the test wrote before.
    static void recorded(const char* ticket, int state) {
        numBytesAttesi = timeoutBytesAttesi = len_RS232_InBuff = timeout_RS232 = UNSET;
        setTicket(ticket);
        setNumErr("");
        setcScontr(RECEIPT, false);
        setcDatiAgg(DATI_AGG, false);
        setSTATO(state);
    }

    static std::string ask(const std::string& body) { return testsupport::request(port, body); }

    // The worker's part: takes the pending request, if any, and releases it at once.
    static Taken take() {
        Taken t;
        if (!gPinpadHandOff.isPending()) return t;
        char request[MSG_IN_SIZE] = {0};
        gPinpadHandOff.takeUnguarded(request, sizeof request);
        t.handed = true;
        t.request = request;
        Bytes frame(RS232_OUT_SIZE);
        frame.resize(getOutFrame(frame.data(), frame.size()));
        t.frame = frame;
        t.awaited = numBytesAttesi;
        t.seconds = timeoutBytesAttesi;
        gPinpadHandOff.release();
        return t;
    }

    static std::unique_ptr<SckSvr> server;
    static unsigned port;
};

std::unique_ptr<SckSvr> TerminalHandlers::server;
unsigned TerminalHandlers::port = 0;

TEST_F(TerminalHandlers, TheTableNamesEachHandlerInTheListenersOrder) {
    const struct {
        const char* code;
        const char* handler;  // null: not served
    } rows[] = {
        {"PGM", "lib_pagamento"},
        {"PGD", "lib_pagamentoDTP"},
        {"PAD", "lib_pagamentoADV"},
        {"SAD", "lib_stornoADV"},
        {"PAR", "lib_PagamentoADVGetResult"},
        {"BPE", "lib_pagamentoBPE"},
        {"CEL", "lib_pagamentoCeliachia"},
        {"BPS", "lib_stornoBPE"},
        {"BBP", "lib_BalanceBPE"},
        {"RST", "lib_RePrintReceipt"},
        {"RBP", "lib_RePrintReceiptBPE"},
        {"PGMP", "lib_pagamentoPlus"},
        {"STN", "lib_storno"},
        {"STNP", "lib_stornoPlus"},
        {"CON", "lib_conferma"},
        {"CONF", "lib_conferma"},
        {"RTT", "lib_richiestatotali"},
        {"RTTX", "lib_richiestatotali"},
        {"CHIU", "lib_chiusura"},
        {"PGMX", nullptr},
        {"STNX", nullptr},
        {"BPEX", nullptr},
        {"CO", nullptr},
    };
    for (const auto& r : rows) {
        const Operation* op = findOperation(r.code);
        if (r.handler == nullptr) {
            EXPECT_EQ(op, nullptr) << r.code;
            continue;
        }
        ASSERT_NE(op, nullptr) << r.code;
        EXPECT_STREQ(op->handler, r.handler) << r.code;
        EXPECT_EQ(op->kind, Front::OperationKind::Submit) << r.code;
    }
    // Field 3 is kept to four characters: a longer code beginning with PGMP is served as PGMP.
    EXPECT_EQ(ask("ECR;0001;PGMPX;" + std::string(TICKET_B) + ";R1;EUR;1;D;"),
              withChecksum("ECR;0001;PGM;" + std::string(TICKET_B) + ";0;"));
    EXPECT_TRUE(take().handed);
}

TEST_F(TerminalHandlers, APaymentIsAnsweredThenHandedOverWithItsFirstFrame) {
    testsupport::writeFile(testsupport::homeFile("_termid.txt"), "1234567890");  // cut to 8
    const std::string pgm = "ECR;0001;PGM;1234567890;R42;EUR;1250;";
    EXPECT_EQ(ask(pgm), "ECR;0001;PGM;1234567890;0;05");
    EXPECT_EQ(getSTATO(), TRAN_IN_CORSO);
    EXPECT_EQ(errorCode(), "000");
    const Taken t = take();
    ASSERT_TRUE(t.handed);
    EXPECT_EQ(t.request, withChecksum(pgm));
    EXPECT_EQ(t.frame, framed("123456780P000002000"));
    EXPECT_EQ(len_RS232_OutBuff, 22);
    EXPECT_EQ(t.awaited, 13);
    EXPECT_EQ(t.seconds, TMO_IMPORTO_S);
    EXPECT_EQ(tipoOper, TerminalOp::PAGAMENTO);
    EXPECT_STREQ(importo, "1250");
    EXPECT_STREQ(terminalID, "12345678");
    EXPECT_EQ(tentativo, 0);
    EXPECT_FALSE(getCloseComm());
    EXPECT_EQ(runningTicket(), TICKET_A);
    EXPECT_EQ(receipt(), "");  // the previous operation's receipt is emptied
    EXPECT_EQ(ask("ECR;0001;GST;1234567890;"), withChecksum("ECR;0001;GST;1234567890;0;103;"));
}

TEST_F(TerminalHandlers, EveryCodeOnAnIngenicoFamilyTerminal) {
    const std::string a = TICKET_A;
    const std::string b = TICKET_B;
    const struct {
        std::string request;  // after "ECR;"
        std::string answer;   // after "ECR;"
        int op;
        std::string frame;  // body of the first frame; empty: none
        int awaited;
        int seconds;
        std::string ticketAfter;
        const char* termid;
    } rows[] = {
        {"0001;PGMP;" + b + ";R1;EUR;700;DATI;", "0001;PGM;" + b + ";0;", TerminalOp::PAGAMENTO,
         "123456780P000002000", 13, TMO_IMPORTO_S, b, TERMID},
        {"0001;STN;" + a + ";R1;", "0001;STN;" + a + ";0;", TerminalOp::STORNO, "123456780S", 36,
         TMO_STORNO_S, a, TERMID},
        {"0001;STNP;" + a + ";R1;DATI;", "0001;STN;" + a + ";0;", TerminalOp::STORNO, "123456780S",
         36, TMO_STORNO_S, a, TERMID},
        {"0001;RTT;1;2;", "0001;RTT;0;", TerminalOp::TOTALI, "999999990T", 32, TMO_TOTALI_S, "",
         "99999999"},
        {"0001;CHIU;1;", "0001;CHI;0;", TerminalOp::CHIUSURA, "999999990C", 32, TMO_CHIUSURA_S, "",
         "99999999"},
        {"0001;BPE;" + b + ";ADD;;1250;", ";BPE;" + b + ";0;", TerminalOp::PAGAMENTO_BPE,
         "123456780BP000012500003ADD", 53, TMO_BPE_S, b, TERMID},
        {"0001;BPS;" + b + ";ADD;;1250;", ";BPS;" + b + ";0;", TerminalOp::STORNO_BPE,
         "123456780BS000012500003ADD", 53, TMO_BPE_S, b, TERMID},
        {"0001;CEL;" + b + ";ADD;;1250;;8001$8002;RFU;R1;", ";CEL;" + b + ";0;",
         TerminalOp::PAGAMENTO_CELIACHIA, "123456780BZ000012500021R1$ADD$8001-8002$RFU$", 53,
         TMO_BPE_S, b, TERMID},
        {"0001;BBP;" + b + ";", "0009;BBP;" + b + ";0;", TerminalOp::BALANCE_BPE,
         "999999990BB00000000", 53, TMO_BPE_S, b, "99999999"},
        {"0001;RST;" + b + ";", "0009;RST;" + a + ";0;", TerminalOp::REPRINT_RECEIPT,
         "999999990R100000000000", 15, TMO_PAGAMENTO_S, a, "99999999"},
        {"0001;RBP;" + b + ";", "0009;RBP;" + a + ";0;", TerminalOp::RISTAMPA_SCONTRINO_BPE,
         "999999990BR00000000", 53, TMO_BPE_S, a, "99999999"},
        {"DESCR;PGD;" + b + ";T1;;500;CARD;", "0009;PGM;" + a + ";0;", TerminalOp::PAGAMENTO_DTP,
         "", UNSET, UNSET, a, TERMID},
        {"1;PAD;" + b + ";;;;500;CARD;", "0009;PAD;" + b + ";0;", TerminalOp::PAGAMENTO_ADV, "",
         UNSET, UNSET, b, "99999999"},
        {"1;SAD;" + b + ";;;;500;CARD;", "0009;SAD;" + b + ";0;", TerminalOp::STORNO_ADV, "", UNSET,
         UNSET, b, TERMID},
        {"1;PAR;" + b + ";;;;500;ID;", "0009;PAR;" + b + ";0;",
         TerminalOp::PAGAMENTO_ADV_GET_RESULT, "", UNSET, UNSET, b, "99999999"},
    };
    for (const auto& r : rows) {
        recorded(TICKET_A, ATT_CONF);
        ask("ECR;0009;GST;;");  // the cash-register id of an earlier request
        EXPECT_EQ(ask("ECR;" + r.request), withChecksum("ECR;" + r.answer)) << r.request;
        EXPECT_EQ(getSTATO(), TRAN_IN_CORSO) << r.request;
        EXPECT_EQ(errorCode(), "000") << r.request;
        const Taken t = take();
        ASSERT_TRUE(t.handed) << r.request;
        EXPECT_EQ(t.request, withChecksum("ECR;" + r.request)) << r.request;
        EXPECT_EQ(t.frame, framed(r.frame)) << r.request;
        EXPECT_EQ(t.awaited, r.awaited) << r.request;
        EXPECT_EQ(t.seconds, r.seconds) << r.request;
        EXPECT_EQ(tipoOper, r.op) << r.request;
        EXPECT_EQ(runningTicket(), r.ticketAfter) << r.request;
        EXPECT_STREQ(terminalID, r.termid) << r.request;
        EXPECT_EQ(receipt(), "") << r.request;
    }
}

TEST_F(TerminalHandlers, RequestDataReachTheHandOff) {
    recorded(TICKET_A, OP_OK);
    ask("ECR;0001;PGMP;" + std::string(TICKET_B) + ";R1;EUR;700;TRANS-PGMP;");
    take();
    EXPECT_STREQ(TRANSACTION_DATI_AGG, "TRANS-PGMP");
    char copied[TRANSACTION_DATA_SIZE];
    getTransIndentSsa(copied, sizeof copied);
    EXPECT_STREQ(copied, "TRANS-PGMP");

    // A reversal sends the last payment's amount: on a Gemalto terminal it is in the frame.
    terminal("GEMALTO");
    recorded(TICKET_B, ATT_CONF);
    ask("ECR;0001;STN;" + std::string(TICKET_B) + ";R1;");
    EXPECT_EQ(take().frame, framed("123456780S000043210000000000" + std::string(26, '0')));
    EXPECT_STREQ(importo, LAST_AMOUNT);

    terminal("INGENICO");
    recorded(TICKET_B, ATT_CONF);
    ask("ECR;0001;CEL;" + std::string(TICKET_B) + ";ADD;;1250;;8001$8002;RFU;R123;");
    take();
    EXPECT_STREQ(AddDati, "ADD");
    EXPECT_STREQ(ListEan, "8001-8002");
    EXPECT_STREQ(RFU, "RFU");
    EXPECT_STREQ(ReceiptNumber, "R123");
}

// The cash-register id and the ticket keep their first characters; the data bound for a frame
// or a record fill their fields whole (a longer one is refused, see below).
TEST_F(TerminalHandlers, EveryCopyIntoTheHandOffIsBoundedByItsField) {
    const std::string longTicket(30, '7');
    const std::string longestAmount(8, '5');  // a longer one is refused whole
    const std::string longestData(499, 'D');
    recorded(TICKET_A, OP_OK);
    EXPECT_EQ(
        ask("ECR;000123;PGMP;" + longTicket + ";R1;EUR;" + longestAmount + ";" + longestData + ";"),
        withChecksum("ECR;0001;PGM;" + std::string(10, '7') + ";0;"));
    take();
    EXPECT_EQ(runningTicket(), std::string(10, '7'));
    EXPECT_EQ(std::string(importo), longestAmount);
    EXPECT_EQ(std::string(TRANSACTION_DATI_AGG), longestData);
    char copied[TRANSACTION_DATA_SIZE];
    getTransIndentSsa(copied, sizeof copied);
    EXPECT_EQ(std::string(copied), longestData);

    recorded(TICKET_A, OP_OK);
    ask("ECR;0001;BPE;" + std::string(TICKET_B) + ";" + std::string(512, 'D') + ";;1250;");
    const Taken t = take();
    EXPECT_EQ(std::string(AddDati), std::string(512, 'D'));
    EXPECT_EQ(t.frame, framed("123456780BP000012500512" + std::string(512, 'D')));
}

// A celiac-diet request as long as its fields allow, its list far past 2,000 characters, hands
// every field over whole, and the frame carries them all.
TEST_F(TerminalHandlers, ACeliacRequestPastTwoThousandCharactersIsTakenWhole) {
    for (std::size_t listLength : {1959u, 2101u, 3999u}) {
        std::string list(listLength, '8');
        list[4] = '$';
        std::string sent = list;
        sent[4] = '-';
        const std::string data(512, 'A');
        const std::string rfu(511, 'U');
        const std::string number(14, '1');
        recorded(TICKET_A, OP_OK);
        EXPECT_EQ(ask("ECR;0001;CEL;" + std::string(TICKET_B) + ";" + data + ";;1250;;" + list +
                      ";" + rfu + ";" + number + ";"),
                  withChecksum("ECR;;CEL;" + std::string(TICKET_B) + ";0;"))
            << listLength;
        const Taken t = take();
        EXPECT_EQ(std::string(ListEan), sent) << listLength;
        EXPECT_EQ(std::string(RFU), rfu) << listLength;
        EXPECT_EQ(std::string(ReceiptNumber), number) << listLength;
        const std::string block = number + "$" + data + "$" + sent + "$" + rfu + "$";
        char length[8];
        std::snprintf(length, sizeof length, "%04zu", block.size());
        EXPECT_EQ(t.frame, framed("123456780BZ00001250" + std::string(length) + block))
            << listLength;
    }
}

TEST_F(TerminalHandlers, RefusalsAnswerInTheCodesLayoutAndChangeNothing) {
    const std::string a = TICKET_A;
    const std::string b = TICKET_B;
    constexpr int OUTSIDE = 108;  // a state kelsid never accepts a request in
    const struct {
        int state;
        std::string request;  // after "ECR;"
        std::string answer;   // after "ECR;"
    } cases[] = {
        // An operation runs: the stored cash-register id and the running ticket.
        {TRAN_IN_CORSO, "0001;PGM;" + b + ";R1;EUR;100;", "0009;PGM;" + a + ";1008;"},
        {TRAN_IN_CORSO, "0001;PGMP;" + b + ";R1;EUR;100;X;", "0009;PGM;" + a + ";1008;"},
        {TRAN_IN_CORSO, "0001;STN;" + a + ";R1;", "0009;STN;" + a + ";1008;"},
        {TRAN_IN_CORSO, "0001;RTT;", "0009;RTT;1008;"},
        {TRAN_IN_CORSO, "0001;CHI;", "0009;CHI;1008;"},
        {TRAN_IN_CORSO, "0001;CON;" + a + ";", "0009;CON;" + a + ";1008;"},
        {TRAN_IN_CORSO, "0001;BPE;" + b + ";X;;100;", "0009;BPE;" + a + ";1008;"},
        {TRAN_IN_CORSO, "0001;BPS;" + b + ";X;;100;", "0009;BPS;" + a + ";1008;"},
        {TRAN_IN_CORSO, "0001;BBP;" + b + ";", "0009;BBP;" + a + ";1008;"},
        {TRAN_IN_CORSO, "0001;CEL;" + b + ";X;;100;;1$2;;R;", "0009;CEL;" + a + ";1008;"},
        {TRAN_IN_CORSO, "0001;RST;", "0009;RST;" + a + ";1008;"},
        {TRAN_IN_CORSO, "0001;RBP;", "0009;RBP;" + a + ";1008;"},
        {TRAN_IN_CORSO, "D;PGD;" + b + ";T;;100;C;", "0009;PGM;" + a + ";1008;"},
        {TRAN_IN_CORSO, "1;PAD;" + b + ";;;;100;C;", "0009;PAD;" + a + ";1008;"},
        {TRAN_IN_CORSO, "1;SAD;" + b + ";;;;100;C;", "0009;SAD;" + a + ";1008;"},
        {TRAN_IN_CORSO, "1;PAR;" + b + ";;;;100;I;", "0009;PAR;" + a + ";1008;"},
        // The state refuses: the request's cash-register id (none for the vouchers).
        {STATO_INIZIALE, "0001;STN;" + a + ";R1;", "0001;STN;" + a + ";1008;"},
        {STATO_INIZIALE, "0001;STNP;" + a + ";R1;X;", "0001;STN;" + a + ";1008;"},
        {OP_OK, "0001;CON;" + a + ";", "0001;CON;" + a + ";1008;"},
        {STATO_INIZIALE, "0001;CONF;" + a + ";", "0001;CON;" + a + ";1008;"},
        {OUTSIDE, "0001;PGM;" + b + ";R1;EUR;100;", "0001;PGM;" + a + ";1008;"},
        {OUTSIDE, "0001;RTT;", "0001;RTT;1008;"},
        {OUTSIDE, "0001;BPE;" + b + ";X;;100;", ";BPE;" + a + ";1008;"},
        // The ticket differs: the running ticket.
        {ATT_CONF, "0001;STN;" + b + ";R1;", "0001;STN;" + a + ";1012;"},
        {OP_KO, "0001;STNP;" + b + ";R1;X;", "0001;STN;" + a + ";1012;"},
        {ATT_CONF, "0001;CON;" + b + ";", "0001;CON;" + a + ";1012;"},
    };
    for (const auto& c : cases) {
        std::strcpy(TRANSACTION_DATI_AGG, "BEFORE");
        std::strcpy(importo, "999");
        tipoOper = TerminalOp::PAGAMENTO;
        recorded(TICKET_A, c.state);
        setNumErr("011");
        ask("ECR;0009;GST;;");
        EXPECT_EQ(ask("ECR;" + c.request), withChecksum("ECR;" + c.answer)) << c.request;
        EXPECT_EQ(getSTATO(), c.state) << c.request;
        EXPECT_EQ(errorCode(), "011") << c.request;
        EXPECT_EQ(runningTicket(), TICKET_A) << c.request;
        EXPECT_EQ(receipt(), RECEIPT) << c.request;
        EXPECT_EQ(datiAgg(), DATI_AGG) << c.request;
        EXPECT_FALSE(gPinpadHandOff.isPending()) << c.request;
        EXPECT_EQ(tipoOper, TerminalOp::PAGAMENTO) << c.request;
        EXPECT_STREQ(TRANSACTION_DATI_AGG, "BEFORE") << c.request;
        EXPECT_STREQ(importo, "999") << c.request;
    }
    EXPECT_TRUE(testsupport::dayLogHas(LIB_LOG, "Stato incongruente: 103"));
    EXPECT_TRUE(testsupport::dayLogHas(LIB_LOG, "Stato incongruente 0"));
    EXPECT_TRUE(
        testsupport::dayLogHas(LIB_LOG, "Stato Incongruente perchè diverso da Attesa Conferma"));
    EXPECT_TRUE(
        testsupport::dayLogHas(LIB_LOG, "[lib_thread] [lib_conferma] Ticket non corrispondente"));
}

// An amount its frame or body cannot carry as it is (a sign, a comma, letters, blanks, too
// many digits, none at all) and a celiac-diet text holding the '$' that closes each part of the
// frame's data block are answered "1011" in the code's layout, before anything is taken or
// handed over: the previous operation stays as it was.
TEST_F(TerminalHandlers, AmountsAndTextsTheirFieldsCannotCarryAreRefusedWith1011) {
    const std::string b = TICKET_B;
    const std::string a = TICKET_A;
    const std::string stx(1, '\x02');
    const std::string etx(1, '\x03');
    const struct {
        std::string request;  // after "ECR;"
        std::string answer;   // after "ECR;"
        int field;            // the field the log line names
    } cases[] = {
        {"0001;PGM;" + b + ";R1;EUR;-1250;", "0001;PGM;" + a + ";1011;", 7},
        {"0001;PGM;" + b + ";R1;EUR;12,50;", "0001;PGM;" + a + ";1011;", 7},
        {"0001;PGM;" + b + ";R1;EUR;;", "0001;PGM;" + a + ";1011;", 7},
        {"0001;PGM;" + b + ";R1;EUR;123456789;", "0001;PGM;" + a + ";1011;", 7},
        {"0001;PGM;" + b + ";R1;EUR;" + std::string(40, '1') + ";", "0001;PGM;" + a + ";1011;", 7},
        {"0001;PGM;" + b + ";R1;EUR;12A0;", "0001;PGM;" + a + ";1011;", 7},
        {"0001;PGM;" + b + ";R1;EUR; 1250;", "0001;PGM;" + a + ";1011;", 7},
        {"0001;PGM;" + b + ";R1;EUR;+1250;", "0001;PGM;" + a + ";1011;", 7},
        {"0001;PGMP;" + b + ";R1;EUR;12.50;DATI;", "0001;PGM;" + a + ";1011;", 7},
        {"0001;BPE;" + b + ";ADD;;-1;", ";BPE;" + a + ";1011;", 7},
        {"0001;BPS;" + b + ";ADD;;;", ";BPS;" + a + ";1011;", 7},
        {"0001;CEL;" + b + ";ADD;;123456789;;8001;RFU;R1;", ";CEL;" + a + ";1011;", 7},
        {"0001;CEL;" + b + ";A$D;;1250;;8001;RFU;R1;", ";CEL;" + a + ";1011;", 5},
        {"0001;CEL;" + b + ";ADD;;1250;;8001;R$U;R1;", ";CEL;" + a + ";1011;", 10},
        {"0001;CEL;" + b + ";ADD;;1250;;8001;RFU;$R1;", ";CEL;" + a + ";1011;", 11},
        {"DESCR;PGD;" + b + ";T1;;-500;CARD;", "0009;PGM;" + a + ";1011;", 7},
        {"DESCR;PGD;" + b + ";T1;;5,00;CARD;", "0009;PGM;" + a + ";1011;", 7},
        {"DESCR;PGD;" + b + ";T1;;;CARD;", "0009;PGM;" + a + ";1011;", 7},
        {"DESCR;PGD;" + b + ";T1;;123456789;CARD;", "0009;PGM;" + a + ";1011;", 7},
        {"2;PAD;" + b + ";;;;-1250;CARD;", "0009;PAD;" + a + ";1011;", 8},
        {"2;PAD;" + b + ";;;;12345678901;CARD;", "0009;PAD;" + a + ";1011;", 8},
        {"2;SAD;" + b + ";;;;12,50;CARD;", "0009;SAD;" + a + ";1011;", 8},
        {"2;PAR;" + b + ";;;;;ID;", "0009;PAR;" + a + ";1011;", 8},
        // A control character would end a terminal frame early; a text longer than the frame
        // or record field that carries it would be cut; the record's placeholder character.
        {"0001;BPE;" + b + ";DATI" + etx + "AGG;;1250;", ";BPE;" + a + ";1011;", 5},
        {"0001;BPS;" + b + ";" + stx + "DATI;;1250;", ";BPS;" + a + ";1011;", 5},
        {"0001;BPE;" + b + ";D\x7f;;1250;", ";BPE;" + a + ";1011;", 5},
        {"0001;BPE;" + b + ";" + std::string(513, 'D') + ";;1250;", ";BPE;" + a + ";1011;", 5},
        {"0001;CEL;" + b + ";A\tD;;1250;;8001;RFU;R1;", ";CEL;" + a + ";1011;", 5},
        {"0001;CEL;" + b + ";ADD;;1250;;8001" + etx + "8002;RFU;R1;", ";CEL;" + a + ";1011;", 9},
        {"0001;CEL;" + b + ";ADD;;1250;;" + std::string(4000, '8') + ";RFU;R1;",
         ";CEL;" + a + ";1011;", 9},
        {"0001;CEL;" + b + ";ADD;;1250;;8001;R\nU;R1;", ";CEL;" + a + ";1011;", 10},
        {"0001;CEL;" + b + ";ADD;;1250;;8001;" + std::string(512, 'U') + ";R1;",
         ";CEL;" + a + ";1011;", 10},
        {"0001;CEL;" + b + ";ADD;;1250;;8001;RFU;R" + etx + "1;", ";CEL;" + a + ";1011;", 11},
        {"0001;CEL;" + b + ";ADD;;1250;;8001;RFU;" + std::string(15, '1') + ";",
         ";CEL;" + a + ";1011;", 11},
        {"0001;PGMP;" + b + ";R1;EUR;1250;ID&&&X;", "0001;PGM;" + a + ";1011;", 8},
        {"0001;PGMP;" + b + ";R1;EUR;1250;ID" + etx + "X;", "0001;PGM;" + a + ";1011;", 8},
        {"0001;PGMP;" + b + ";R1;EUR;1250;" + std::string(500, 'D') + ";",
         "0001;PGM;" + a + ";1011;", 8},
        {"0001;STNP;" + a + ";R1;ID&X;", "0001;STN;" + a + ";1011;", 6},
        {"0001;STNP;" + a + ";R1;" + std::string(500, 'D') + ";", "0001;STN;" + a + ";1011;", 6},
    };
    for (const auto& c : cases) {
        std::strcpy(importo, "999");
        std::strcpy(AddDati, "BEFORE");
        tipoOper = TerminalOp::STORNO;
        recorded(TICKET_A, OP_OK);
        ask("ECR;0009;GST;;");
        const std::size_t logBefore = testsupport::readDayLog(LIB_LOG).size();
        EXPECT_EQ(ask("ECR;" + c.request), withChecksum("ECR;" + c.answer)) << c.request;
        EXPECT_EQ(getSTATO(), OP_OK) << c.request;
        EXPECT_FALSE(gPinpadHandOff.isPending()) << c.request;
        EXPECT_EQ(runningTicket(), TICKET_A) << c.request;
        EXPECT_EQ(receipt(), RECEIPT) << c.request;
        EXPECT_EQ(tipoOper, TerminalOp::STORNO) << c.request;
        EXPECT_STREQ(importo, "999") << c.request;
        EXPECT_STREQ(AddDati, "BEFORE") << c.request;
        const std::vector<testsupport::LogEntry> log = testsupport::readDayLog(LIB_LOG);
        const std::string line = "Campo " + std::to_string(c.field) + " non valido";
        bool warned = false;
        for (std::size_t i = logBefore; i < log.size(); ++i)
            warned =
                warned || (log[i].letter == "W" && log[i].body.find(line) != std::string::npos);
        EXPECT_TRUE(warned) << c.request;
    }
}

// What the frames and bodies carry as it is still runs: amounts of one to eight digits (ten for
// the advanced requests), zero among them, and the '$' where nothing splits on it: the product
// list (sent with '-' between codes) and the meal voucher's data, which its length field bounds.
TEST_F(TerminalHandlers, AmountsAndTextsTheirFieldsCarryRunAsBefore) {
    const std::string b = TICKET_B;
    const struct {
        std::string request;  // after "ECR;0001;"
        std::string frame;    // body of the first frame; empty: none
    } rows[] = {
        {"PGM;" + b + ";R1;EUR;0;", "123456780P000002000"},
        {"PGM;" + b + ";R1;EUR;00000000;", "123456780P000002000"},
        {"PGM;" + b + ";R1;EUR;99999999;", "123456780P000002000"},
        {"BPE;" + b + ";A$D;;00001250;", "123456780BP000012500003A$D"},
        {"BPS;" + b + ";ADD;;99999999;", "123456780BS999999990003ADD"},
        {"CEL;" + b + ";A-D;;1;;8001$8002;R-U;R-1;",
         "123456780BZ000000010022R-1$A-D$8001-8002$R-U$"},
        {"PGD;" + b + ";T1;;0;CARD;", ""},
        {"PAD;" + b + ";;;;2147483647;CARD;", ""},
        {"SAD;" + b + ";;;;0;CARD;", ""},
        {"PAR;" + b + ";;;;1250;ID;", ""},
    };
    for (const auto& r : rows) {
        recorded(TICKET_A, OP_OK);
        const std::string answer = ask("ECR;0001;" + r.request);
        EXPECT_NE(answer.find(";0;"), std::string::npos) << r.request << ": " << answer;
        EXPECT_EQ(getSTATO(), TRAN_IN_CORSO) << r.request;
        const Taken t = take();
        ASSERT_TRUE(t.handed) << r.request;
        EXPECT_EQ(t.frame, framed(r.frame)) << r.request;
    }
}

// A celiac-diet request whose first piece ends, after its amount, with two characters that are
// the checksum of what came before looks whole: it waits for its rest, and the terminal gets the
// whole request's list, reserved field and receipt number.
TEST_F(TerminalHandlers, ACeliacRequestSplitAfterALookalikeChecksumWaitsForItsRest) {
    const std::string head = "ECR;;CEL;" + std::string(TICKET_B) + ";ADD;EUR;00001250;;";
    const std::string lookalike = withChecksum(head).substr(head.size());
    const std::string list = lookalike + "01$8002";
    const std::string whole = withChecksum(head + list + ";RFU;R1;");
    recorded(TICKET_A, OP_OK);
    const std::vector<std::string> pieces = {head + lookalike, whole.substr(head.size() + 2)};
    EXPECT_EQ(testsupport::exchangeInPieces(port, pieces, std::chrono::milliseconds(50)),
              withChecksum("ECR;;CEL;" + std::string(TICKET_B) + ";0;"));
    const Taken t = take();
    ASSERT_TRUE(t.handed);
    EXPECT_EQ(t.request, whole);
    EXPECT_STREQ(ListEan, (lookalike + "01-8002").c_str());
    const std::string block = "R1$ADD$" + lookalike + "01-8002$RFU$";
    char length[8];
    std::snprintf(length, sizeof length, "%04zu", block.size());
    EXPECT_EQ(t.frame, framed("123456780BZ00001250" + std::string(length) + block));
}

TEST_F(TerminalHandlers, NothingStartsWhileTheWorkerHoldsTheLastRequest) {
    const std::string first = "ECR;0001;PGM;" + std::string(TICKET_A) + ";R1;EUR;1250;";
    EXPECT_EQ(ask(first), withChecksum("ECR;0001;PGM;" + std::string(TICKET_A) + ";0;"));
    ASSERT_TRUE(gPinpadHandOff.isPending());
    // Not even a realignment may end the recorded operation while the exchange still runs.
    EXPECT_EQ(ask("ECR;0001;RIA;"), withChecksum("ECR;0001;RIA;1008;"));
    EXPECT_EQ(getSTATO(), TRAN_IN_CORSO);
    for (const std::string code : {"PGM", "RTT", "STN", "BPE"}) {
        const std::string request = "ECR;0001;" + code + ";" + TICKET_B + ";R1;EUR;700;";
        const std::string answer =
            code == "RTT" ? "ECR;0001;RTT;1008;" : "ECR;0001;" + code + ";" + TICKET_A + ";1008;";
        EXPECT_EQ(ask(request), withChecksum(answer)) << code;
    }
    EXPECT_EQ(runningTicket(), TICKET_A);
    EXPECT_EQ(getSTATO(), TRAN_IN_CORSO);
    // The request under way is the one the worker finds, with its own frame and amount.
    const Taken t = take();
    EXPECT_EQ(t.request, withChecksum(first));
    EXPECT_EQ(t.frame, framed("123456780P000002000"));
    EXPECT_STREQ(importo, "1250");
    // Once the exchange has ended with its outcome, the next request starts.
    setSTATO(ATT_CONF);
    EXPECT_EQ(ask("ECR;0001;PGM;" + std::string(TICKET_B) + ";R1;EUR;700;"),
              withChecksum("ECR;0001;PGM;" + std::string(TICKET_B) + ";0;"));
    EXPECT_TRUE(take().handed);
}

// The worker has recorded 105 and still finishes the payment: the confirmation is taken and
// queued behind it (its 103 at once), a realignment is refused, and nothing else starts until
// the confirmation has been taken.
TEST_F(TerminalHandlers, AConfirmationAt105IsTakenWhileTheWorkerFinishesThePayment) {
    const std::string a = TICKET_A;
    Abil_Chius_Scon = 1;  // the confirmation sends the closing frame
    EXPECT_EQ(ask("ECR;0001;PGM;" + a + ";R1;EUR;1250;"),
              withChecksum("ECR;0001;PGM;" + a + ";0;"));
    char request[MSG_IN_SIZE] = {0};
    gPinpadHandOff.takeUnguarded(request, sizeof request);
    setSTATO(ATT_CONF);  // the worker's outcome; it has not released the payment yet
    EXPECT_EQ(ask("ECR;0001;RIA;"), withChecksum("ECR;0001;RIA;1008;"));
    EXPECT_EQ(ask("ECR;0001;CON;" + a + ";"), withChecksum("ECR;0001;CON;" + a + ";0;"));
    EXPECT_EQ(getSTATO(), TRAN_IN_CORSO);
    EXPECT_EQ(ask("ECR;0001;PGM;" + std::string(TICKET_B) + ";R1;EUR;700;"),
              withChecksum("ECR;0001;PGM;" + a + ";1008;"));
    // The release hands the confirmation over.
    gPinpadHandOff.release();
    const Taken t = take();
    ASSERT_TRUE(t.handed);
    EXPECT_EQ(t.request, withChecksum("ECR;0001;CON;" + a + ";"));
    EXPECT_FALSE(gPinpadHandOff.isPending());

    // Without the closing frame the confirmation ends at once, also while the worker holds.
    Abil_Chius_Scon = 0;
    recorded(TICKET_A, STATO_INIZIALE);
    EXPECT_EQ(ask("ECR;0001;PGM;" + a + ";R1;EUR;1250;"),
              withChecksum("ECR;0001;PGM;" + a + ";0;"));
    gPinpadHandOff.takeUnguarded(request, sizeof request);
    setSTATO(ATT_CONF);
    EXPECT_EQ(ask("ECR;0001;CON;" + a + ";"), withChecksum("ECR;0001;CON;" + a + ";0;"));
    EXPECT_EQ(getSTATO(), CONFERMATO);
    gPinpadHandOff.release();
    EXPECT_FALSE(gPinpadHandOff.isPending());
}

TEST_F(TerminalHandlers, TerminalFamilies) {
    const std::string a = TICKET_A;
    const struct {
        const char* pos;      // null: the payment INI was not read
        std::string request;  // after "ECR;0001;"
        int state;
        const char* error;
        std::string frame;  // body; empty: none
        int awaited;
        int seconds;
        int firstAwait;  // len_RS232_InBuff
        int firstSeconds;
    } rows[] = {
        {"GEMALTO", "PGM;" + a + ";R1;EUR;1250;", TRAN_IN_CORSO, "000", "", UNSET, UNSET, 13,
         TMO_IMPORTO_S},
        {"GEMALTO", "STN;" + a + ";R1;", TRAN_IN_CORSO, "000",
         "123456780S000043210000000000" + std::string(26, '0'), 35, TMO_STORNO_S, UNSET, UNSET},
        {"GEMALTO", "RTT;", TRAN_IN_CORSO, "000",
         "123456780T000000000000000000" + std::string(27, '0'), 37, TMO_TOTALI_S, UNSET, UNSET},
        {"GEMALTO", "CHI;", TRAN_IN_CORSO, "000",
         "123456780C000000000000000001" + std::string(26, '0'), 37, TMO_CHIUSURA_S, UNSET, UNSET},
        {"GEMALTO", "BPE;" + a + ";X;;1250;", TRN_KO, "1013", "", UNSET, UNSET, UNSET, UNSET},
        {"GEMALTO", "RST;", TRN_KO, "1013", "", UNSET, UNSET, UNSET, UNSET},
        {"GEMALTO", "PAD;" + a + ";;;;1;C;", TRAN_IN_CORSO, "000", "", UNSET, UNSET, UNSET, UNSET},
        {"CASTLES_PROT", "PGM;" + a + ";R1;EUR;1250;", TRAN_IN_CORSO, "000", "", UNSET,
         TMO_PAGAMENTO_S, UNSET, UNSET},
        {"CASTLES_PROT", "STN;" + a + ";R1;", TRAN_IN_CORSO, "000", "", UNSET, TMO_STORNO_S, UNSET,
         UNSET},
        {"CASTLES_PROT", "RTT;", TRAN_IN_CORSO, "000", "", UNSET, TMO_TOTALI_S, UNSET, UNSET},
        {"CASTLES_PROT", "CHI;", TRAN_IN_CORSO, "000", "", UNSET, TMO_CHIUSURA_S, UNSET, UNSET},
        {"CASTLES_PROT", "CEL;" + a + ";X;;1250;;1;;R;", TRN_KO, "1013", "", UNSET, UNSET, UNSET,
         UNSET},
        {"NONE", "PGM;" + a + ";R1;EUR;1250;", TRN_KO, "1013", "", UNSET, UNSET, UNSET, UNSET},
        {"NONE", "PGMP;" + a + ";R1;EUR;1250;X;", TRN_KO, "1013", "", UNSET, UNSET, UNSET, UNSET},
        {"NONE", "STN;" + a + ";R1;", OP_KO, "1013", "", UNSET, UNSET, UNSET, UNSET},
        {"NONE", "STNP;" + a + ";R1;X;", OP_KO, "1013", "", UNSET, UNSET, UNSET, UNSET},
        {"NONE", "RTT;", OP_KO, "1013", "", UNSET, UNSET, UNSET, UNSET},
        {"NONE", "CHI;", OP_KO, "1013", "", UNSET, UNSET, UNSET, UNSET},
        {"NONE", "BPS;" + a + ";X;;1250;", TRN_KO, "1013", "", UNSET, UNSET, UNSET, UNSET},
        {"NONE", "BBP;" + a + ";", TRN_KO, "1013", "", UNSET, UNSET, UNSET, UNSET},
        {"NONE", "RBP;", TRN_KO, "1013", "", UNSET, UNSET, UNSET, UNSET},
        {"NONE", "PGD;" + a + ";T;;1;C;", TRAN_IN_CORSO, "000", "", UNSET, UNSET, UNSET, UNSET},
        {"NONE", "SAD;" + a + ";;;;1;C;", TRAN_IN_CORSO, "000", "", UNSET, UNSET, UNSET, UNSET},
        {nullptr, "PGM;" + a + ";R1;EUR;1250;", TRN_KO, "1013", "", UNSET, UNSET, UNSET, UNSET},
        {nullptr, "RTT;", OP_KO, "1013", "", UNSET, UNSET, UNSET, UNSET},
    };
    for (const auto& r : rows) {
        terminal(r.pos);
        recorded(TICKET_A, OP_OK);
        gAmountCastles = UNSET;
        const std::string label =
            std::string(r.pos == nullptr ? "not read" : r.pos) + " " + r.request;
        const std::string answer = ask("ECR;0001;" + r.request);
        EXPECT_NE(answer.find(";0;"), std::string::npos) << label << ": " << answer;
        EXPECT_EQ(getSTATO(), r.state) << label;
        EXPECT_EQ(errorCode(), r.error) << label;
        EXPECT_EQ(gPinpadHandOff.isPending(), r.state == TRAN_IN_CORSO) << label;
        const Taken t = take();
        if (!t.handed) continue;
        EXPECT_EQ(t.frame, framed(r.frame)) << label;
        EXPECT_EQ(t.awaited, r.awaited) << label;
        EXPECT_EQ(t.seconds, r.seconds) << label;
        EXPECT_EQ(len_RS232_InBuff, r.firstAwait) << label;
        EXPECT_EQ(timeout_RS232, r.firstSeconds) << label;
        if (std::string(r.pos) == "CASTLES_PROT" && r.request.rfind("PGM", 0) == 0) {
            EXPECT_EQ(gAmountCastles, 1250) << label;
        }
    }
    // The ended request leaves nothing running: the error code is read and the next starts.
    terminal("NONE");
    recorded(TICKET_A, OP_OK);
    ask("ECR;0001;PGM;" + a + ";R1;EUR;1250;");
    EXPECT_EQ(ask("ECR;0001;GNE;" + a + ";"), withChecksum("ECR;0001;GNE;" + a + ";0;1013;"));
    EXPECT_TRUE(testsupport::dayLogHas(
        LIB_LOG,
        "[lib_thread] [lib_pagamento] Cerco di cambiare stato in TRN_KO. Stato attuale: 109"));
    terminal("INGENICO");
    EXPECT_EQ(ask("ECR;0001;PGM;" + a + ";R1;EUR;1250;"),
              withChecksum("ECR;0001;PGM;" + a + ";0;"));
    EXPECT_TRUE(take().handed);
}

TEST_F(TerminalHandlers, ConfirmationWithAndWithoutTheClosingReceipt) {
    const std::string con = "ECR;0001;CON;" + std::string(TICKET_A) + ";";
    const std::string accepted = withChecksum("ECR;0001;CON;" + std::string(TICKET_A) + ";0;");
    sommaQuadrature = 3;
    recorded(TICKET_A, ATT_CONF);
    EXPECT_EQ(ask(con), accepted);
    EXPECT_EQ(getSTATO(), CONFERMATO);
    EXPECT_EQ(errorCode(), "000");
    EXPECT_FALSE(gPinpadHandOff.isPending());
    EXPECT_EQ(sommaQuadrature, 0);
    // The confirmed payment's receipt stays readable.
    EXPECT_EQ(ask("ECR;0001;GSD;" + std::string(TICKET_A) + ";"),
              withChecksum("ECR;0001;GSD;" + std::string(TICKET_A) + ";0;" + RECEIPT + ";" +
                           DATI_AGG + ";"));

    Abil_Chius_Scon = 1;
    for (const char* pos : {"GEMALTO", "CASTLES_PROT", "NONE"}) {
        terminal(pos);
        recorded(TICKET_A, ATT_CONF);
        EXPECT_EQ(ask(con), accepted) << pos;
        EXPECT_EQ(getSTATO(), CONFERMATO) << pos;
        EXPECT_FALSE(gPinpadHandOff.isPending()) << pos;
    }

    terminal("VERIFONE_VX");
    recorded(TICKET_A, ATT_CONF);
    EXPECT_EQ(ask(con), accepted);
    EXPECT_EQ(getSTATO(), TRAN_IN_CORSO);
    EXPECT_EQ(errorCode(), "000");
    const Taken t = take();
    ASSERT_TRUE(t.handed);
    EXPECT_EQ(t.frame, framed("123456780Z00"));
    EXPECT_EQ(t.awaited, 0);
    EXPECT_EQ(t.seconds, 0);
    EXPECT_EQ(tipoOper, TerminalOp::CONFERMA);
    EXPECT_EQ(receipt(), RECEIPT);
    EXPECT_TRUE(testsupport::dayLogHas(
        LIB_LOG, "[lib_thread] [lib_conferma] Funzione Chiusura Scontrino Abilitata"));
}

TEST_F(TerminalHandlers, TotalsAwaitTheDetailedAnswerOnlyWhenAsked) {
    const struct {
        int detail;
        const char* frame;
        int awaited;
    } rows[] = {{0, "999999990T", 32}, {1, "999999991T", 34}, {2, "999999992T", 32}};
    for (const auto& r : rows) {
        Abil_Scon_Dett = r.detail;
        recorded(TICKET_A, OP_OK);
        EXPECT_EQ(ask("ECR;0001;RTT;"), withChecksum("ECR;0001;RTT;0;"));
        const Taken t = take();
        EXPECT_EQ(t.frame, framed(r.frame)) << r.detail;
        EXPECT_EQ(t.awaited, r.awaited) << r.detail;
        EXPECT_EQ(t.seconds, TMO_TOTALI_S) << r.detail;
    }
}

TEST_F(TerminalHandlers, AdvancedReversalTakesItsTicketAndBalanceSendsNoStaleAmount) {
    recorded(TICKET_A, OP_OK);
    ask("ECR;0001;GST;;");  // the cash-register id the reversal answers with
    EXPECT_EQ(ask("ECR;1;SAD;" + std::string(TICKET_B) + ";;;;500;C;"),
              withChecksum("ECR;0001;SAD;" + std::string(TICKET_B) + ";0;"));
    take();
    // The cash register polls the reversal with its own ticket.
    EXPECT_EQ(ask("ECR;0001;GST;" + std::string(TICKET_B) + ";"),
              withChecksum("ECR;0001;GST;" + std::string(TICKET_B) + ";0;103;"));

    recorded(TICKET_A, CONFERMATO);
    ask("ECR;0001;BPE;" + std::string(TICKET_A) + ";X;;1250;");
    take();
    recorded(TICKET_A, CONFERMATO);
    ask("ECR;0001;BBP;" + std::string(TICKET_B) + ";");
    EXPECT_EQ(take().frame, framed("999999990BB00000000"));
}

// The text up to and with its n-th ';' (all of it when it has fewer).
std::string firstFields(const std::string& text, std::size_t n) {
    std::size_t end = 0;
    for (std::size_t closed = 0; closed < n && end < text.size(); ++end) {
        if (text[end] == ';') ++closed;
    }
    return text.substr(0, end);
}

// Every request libkelsid sends to kelsid, on a listener whose pause is long enough to show a
// wait: the fields its code needs as the listener keeps them (what the handler takes, checks or
// compares, or the worker reads: 0 for a code that needs its code field only), the whole request
// served well under the pause and handed over (codes outside the table get the bare "1011" as
// promptly), and the request one field short held for the pause, then the bare "1011" with
// nothing handed over and the state unchanged.
TEST_F(TerminalHandlers, EveryCodeWaitsForTheFieldsItReadsAndRunsWholeAtOnce) {
    constexpr double kPauseS = 6.0;
    constexpr double kSilenceS = 60.0;  // never reached: the pause judges a cut request
    constexpr double kAnswerWaitS = 3 * kPauseS;
    constexpr std::size_t kCodeField = 3;
    const std::string t = TICKET_A;
    const struct {
        const char* code;
        std::size_t needed;   // requestFieldsNeeded
        std::string request;  // as libkelsid writes it, without its checksum
        bool served;          // false: outside the table
    } rows[] = {
        {"PGM", 7, "ECR;0003;PGM;" + t + ";000000000042;EUR;00001250;", true},
        {"PGMP", 8, "ECR;0003;PGMP;" + t + ";000000000042;EUR;00001250;TRX DATA;", true},
        {"CON", 4, "ECR;0003;CON;" + t + ";000000000042;", true},
        {"STN", 5, "ECR;0003;STN;" + t + ";000000000042;", true},
        {"STNP", 6, "ECR;0003;STNP;" + t + ";000000000042;TRX;", true},
        {"RST", 3, "ECR;;RST;" + t + "ABC;;EUR;;", true},
        {"RBP", 3, "ECR;;RBP;" + t + ";;EUR;;", true},
        {"RTT", 3, "ECR;0003;RTT;;;EUR;2ABCDE;", true},
        {"CHI", 3, "ECR;0003;CHI;17;", true},
        {"BPE", 7, "ECR;;BPE;" + t + ";DATI;EUR;00001250;;", true},
        {"BPS", 7, "ECR;;BPS;" + t + ";DATI;EUR;00001250;;", true},
        {"BBP", 4, "ECR;;BBP;" + t + ";;EUR;;;", true},
        {"CEL", 11, "ECR;;CEL;" + t + ";DATI;EUR;00001250;;123$456;RIS;R0042;", true},
        {"PGD", 8, "ECR;DESC;PGD;" + t + ";TX1;EUR;00001250;CARD;", true},
        {"PAD", 9, "ECR;2;PAD;" + t + ";R1;R2;EUR;1250;CARD;", true},
        {"SAD", 9, "ECR;2;SAD;" + t + ";R1;R2;EUR;1250;CARD;EXTRA;", true},
        {"PAR", 9, "ECR;2;PAR;" + t + ";R1;R2;EUR;1250;PAYID;", true},
        {"GST", 0, "ECR;0003;GST;" + t + ";", true},
        {"GNE", 0, "ECR;0003;GNE;" + t + ";", true},
        {"GSC", 0, "ECR;0003;GSC;" + t + ";", true},
        {"GSD", 0, "ECR;0003;GSD;" + t + ";", true},
        {"RIA", 0, "ECR;0003;RIA;", true},
        {"RCH", 0, "ECR;0003;RCH;;;EUR;KEYCO;", true},
        {"GAB", 0, "ECR;0003;GAB;;;EUR;0;", true},
        {"ANN", 0, "ECR;0003;ANN;" + t + ";", false},
        {"GER", 0, "ECR;0003;GER;" + t + ";", false},
        {"APE", 0, "ECR;0003;APE;;", false},
        {"PPA", 0, "ECR;;PPA;" + t + ";1;EUR;00001250;A;B;C;D;E;", false},
    };
    Abil_Chius_Scon = 1;  // the confirmation, too, hands over its frame
    SckSvr listener(EPHEMERAL_PORT, Front::kListenBacklog, kSilenceS, kPauseS);
    listener.run(1, 1.0);
    const unsigned own = listener.getSockAddress().getPortNumber();

    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(requestFieldsNeeded(r.code), r.needed);
        recorded(TICKET_A, ATT_CONF);  // a state and ticket every code accepts
        const auto start = std::chrono::steady_clock::now();
        const std::string answer =
            testsupport::exchange(own, withChecksum(r.request), kAnswerWaitS);
        EXPECT_LT(testsupport::secondsSince(start), kPauseS / 2);
        if (!r.served) {
            EXPECT_EQ(answer, "1011");
            continue;
        }
        EXPECT_EQ(answer.rfind("ECR;", 0), 0u) << answer;
        const bool terminal = r.needed > 0;
        const Taken taken = take();
        EXPECT_EQ(taken.handed, terminal);
        if (terminal) {
            EXPECT_EQ(taken.request, withChecksum(r.request));
        }
    }

    recorded(TICKET_A, ATT_CONF);
    std::vector<std::future<std::string>> answers;
    std::vector<const char*> codes;
    for (const auto& r : rows) {
        if (!r.served) continue;
        codes.push_back(r.code);
        const std::size_t closes = r.needed > kCodeField ? r.needed : kCodeField;
        const std::string shorter = withChecksum(firstFields(r.request, closes - 1));
        answers.push_back(std::async(std::launch::async, [own, shorter] {
            return testsupport::exchange(own, shorter, kAnswerWaitS);
        }));
    }
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].get(), "1011") << codes[i];
    }
    EXPECT_GE(testsupport::secondsSince(start), kPauseS / 2);
    EXPECT_FALSE(gPinpadHandOff.isPending());
    EXPECT_EQ(getSTATO(), ATT_CONF);
    EXPECT_EQ(runningTicket(), TICKET_A);
}

}  // namespace
