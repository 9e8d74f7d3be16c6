// The worker's top-up branches against the host simulator, in process: connection (primary,
// backup), request bodies, outcomes, answer checks and failures, both ciphers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "base/FieldCsv.h"
#include "config/IniFlat.h"
#include "config/IniRicariche.h"
#include "sim/host_sim.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/worker_fixture.h"

using hostsim::BACKUP;
using hostsim::PRIMARY;
using hostsim::Reply;
using workertest::kMerchant;
using workertest::kRupp;

using workertest::msgErr;
using workertest::numErr;

namespace {

// The run() dispatcher reads the two characters at positions 9 and 10 of each request. Here they
// are "00", so this request goes to ramoRichiestaPin; kConfirm carries "02" and kCancel carries
// "03".
const char kSale[] = "ECR;0001;00;0000012345;000000000042;EUR;00001000;TIM10;5F";
const char kConfirm[] = "ECR;0001;02;778899;000000000042;EUR;00001000;PRODUCT123456;5F";
const char kCancel[] = "ECR;0001;03;778899;000000000042;5F";

// Copies field n of text through getFieldCSV into a zeroed 2500-byte buffer. The frame checks
// below show that numbering starts at 1: field 1 of a frame is the merchant.
std::string field(const std::string& text, int n) {
    char out[2500] = {0};
    getFieldCSV(n, text.c_str(), out, sizeof out);
    return out;
}

// Each test calls start() itself, so it can choose the cipher and the host addresses. Calling it
// again inside a loop replaces both the simulator and the worker.
class WorkerExchange : public ::testing::Test {
  protected:
    // Builds a simulator whose key set matches algo. It points IP1/PORT1 at the simulator's
    // primary endpoint and IP2/PORT2 at its backup, then makes a prepared worker. State and error
    // code go back to 0 and "000" so that no result of an earlier test is read as this one's.
    void start(const char* algo = "TDES", const std::string& primaryHost = "127.0.0.1",
               const std::string& backupHost = "127.0.0.1") {
        // Any value other than exactly "DES" takes the triple-DES key set.
        const bool des = std::strcmp(algo, "DES") == 0;
        sim.reset(new hostsim::HostSim(des ? hostsim::KeySet::singleDes(workertest::kClearKeyDes)
                                           : hostsim::KeySet::tripleDes(workertest::kClearKeyTdes),
                                       kMerchant));
        workertest::configure({{"IP1", primaryHost},
                               {"PORT1", std::to_string(sim->port(PRIMARY))},
                               {"IP2", backupHost},
                               {"PORT2", std::to_string(sim->port(BACKUP))}},
                              algo);
        worker = workertest::preparedWorker();
        setSTATO(0);
        setNumErr("000");
    }
    // Several ifs, with no else: a request whose code at positions 9-10 is none of 00-03 calls no
    // branch. In that case state, code and text stay as they were.
    void run(const char* request) {
        if (request[9] == '0' && request[10] == '0') worker->ramoRichiestaPin(request);
        if (request[9] == '0' && request[10] == '1') worker->ramoEnquiryPin(request);
        if (request[9] == '0' && request[10] == '2') worker->ramoConferma(request);
        if (request[9] == '0' && request[10] == '3') worker->ramoAnnullo(request);
    }
    std::unique_ptr<hostsim::HostSim> sim;
    std::unique_ptr<HostThread> worker;
};

}  // namespace

// One frame must reach the primary and none the backup. The frame's length, check value and cipher
// must all verify, and its first field must be the merchant. The ticket is stored from the
// request, while IdOper comes from the host's answer.
TEST_F(WorkerExchange, SaleRequestSendsItsBodyAndStoresTheOperationId) {
    start();
    sim->script(PRIMARY, Reply::good(std::string(kRupp) + ";778899;OK;VENDITA OK"));
    run(kSale);
    EXPECT_EQ(getSTATO(), 105);
    EXPECT_EQ(numErr(), "000");
    EXPECT_STREQ(DatiOper.IdOper, "778899");
    EXPECT_STREQ(DatiOper.ticket, "0000012345");
    EXPECT_EQ(msgErr(), "");
    ASSERT_EQ(sim->received(PRIMARY).size(), 1u);
    const hostsim::Received r = sim->received(PRIMARY)[0];
    EXPECT_TRUE(r.lengthOk && r.checkOk && r.deciphered);
    EXPECT_EQ(field(r.frame, 1), kMerchant);
    // The '#' marks where bodyWithStamp expects 17 digits of stamp. The request's ticket field is
    // sent empty.
    EXPECT_TRUE(workertest::bodyWithStamp(
        r.body, std::string(kRupp) + ";;00;;000000000042;#;TIM10;00001000"))
        << r.body;
    EXPECT_EQ(sim->received(BACKUP).size(), 0u);
}

// The answer body after kRupp is id;outcome;text. KO maps to code 100 and RSKO to 200. ECKO,
// unknown words and "OKAY" keep 000; all end at 104 with the host text and no operation id. "OKAY"
// shows that only an exact OK counts as success.
TEST_F(WorkerExchange, HostOutcomesGiveStateCodeAndText) {
    start();
    struct Case {
        const char* body;
        int stato;
        const char* code;
        const char* text;
    } cases[] = {
        {";;KO;PRODOTTO NON DISPONIBILE", 104, "100", "PRODOTTO NON DISPONIBILE"},
        {";;RSKO;RETE NON DISPONIBILE", 104, "200", "RETE NON DISPONIBILE"},
        {";;ECKO;ERRORE HOST", 104, "000", "ERRORE HOST"},
        {";;BOH;ALTRO", 104, "000", "ALTRO"},
        {";;OKAY;ALTRO", 104, "000", "ALTRO"},
    };
    // start() is not repeated between cases. Each case relies on the branch overwriting state,
    // code, text and IdOper itself.
    for (const auto& c : cases) {
        sim->script(PRIMARY, Reply::good(std::string(kRupp) + c.body));
        run(kSale);
        EXPECT_EQ(getSTATO(), c.stato) << c.body;
        EXPECT_EQ(numErr(), c.code) << c.body;
        EXPECT_EQ(msgErr(), c.text) << c.body;
        EXPECT_STREQ(DatiOper.IdOper, "") << c.body;
    }
}

// The confirmation answer fills the PIN and the receipt lines. IGNORE_LOCAL in the second-line
// position leaves riga2 empty, and the '|' in the receipt text is stored as '#'. The request body
// gains PROVIDER_CHOICE after the amount.
TEST_F(WorkerExchange, ConfirmationStoresTheSaleAndCancellationEndsAt108) {
    start();
    sim->script(PRIMARY,
                Reply::good(std::string(kRupp) +
                            ";778899;OK;;PINID;1234567890;20271231;D10;00001000;D12;T1;TIM 10;"
                            "RICEVUTA|OK;IGNORE_LOCAL;r3;r4;r5;r6;TX1"));
    run(kConfirm);
    EXPECT_EQ(getSTATO(), 107);
    EXPECT_EQ(numErr(), "000");
    EXPECT_STREQ(DatiOper.PIN, "1234567890");
    EXPECT_STREQ(DatiOper.riga2, "");
    EXPECT_STREQ(DatiOper.riga3, "r3");
    EXPECT_STREQ(DatiOper.IdTransazione, "TX1");
    EXPECT_STREQ(DatiOper.MsgEsito, "RICEVUTA#OK");
    // The confirmation is the first frame of this test. The cancellation below is therefore read
    // at index 1.
    const std::string body = sim->received(PRIMARY)[0].body;
    EXPECT_TRUE(workertest::bodyWithStamp(body, std::string(kRupp) +
                                                    ";778899;02;;000000000042;#;PRODUCT123456;"
                                                    "00001000;;PROVIDER_CHOICE;"))
        << body;

    sim->script(PRIMARY, Reply::good(std::string(kRupp) + ";778899;OK;ANNULLATO"));
    run(kCancel);
    EXPECT_EQ(getSTATO(), 108);
    EXPECT_EQ(numErr(), "000");
    EXPECT_TRUE(workertest::bodyWithStamp(sim->received(PRIMARY)[1].body,
                                          std::string(kRupp) + ";778899;03;;000000000042;#;;"));
}

// The answer's last field chooses the parser. With TSP, the four lines are appended to MsgEsito,
// each followed by '\n', and riga2 stays empty. With any other value, MsgEsito holds only the text
// and l1 goes to riga2.
TEST_F(WorkerExchange, ProviderChoiceSelectsTheParserOfLongProductCodes) {
    start();
    const char request[] = "ECR;0001;02;778899;000000000042;EUR;00001000;PRODUCT123456;5F";
    const std::string head = std::string(kRupp) + ";778899;OK;;P;1;2;3;4;5;6;7;TEXT;l1;l2;l3;l4";
    sim->script(PRIMARY, Reply::good(head + ";;;;;TX;PROVIDER_CHOICE;TSP"));
    run(request);
    EXPECT_EQ(getSTATO(), 107);
    EXPECT_EQ(std::string(DatiOper.MsgEsito), "#TEXT\nl1\nl2\nl3\nl4\n");
    EXPECT_STREQ(DatiOper.riga2, "");

    sim->script(PRIMARY, Reply::good(head + ";;;;;TX;PROVIDER_CHOICE;OTHER"));
    run(request);
    EXPECT_EQ(std::string(DatiOper.MsgEsito), "#TEXT");
    EXPECT_STREQ(DatiOper.riga2, "l1");
}

// A refused confirmation still keeps the PIN id and the receipt text sent by the host; the receipt
// is stored with a leading '#'.
TEST_F(WorkerExchange, ConfirmationRefusedKeepsTheHostData) {
    start();
    sim->script(PRIMARY, Reply::good(std::string(kRupp) +
                                     ";778899;KO;PIN ESAURITI;PINID-KO;;;;;;;;RICEVUTA KO"));
    run(kConfirm);
    EXPECT_EQ(getSTATO(), 104);
    EXPECT_EQ(numErr(), "100");
    EXPECT_EQ(msgErr(), "PIN ESAURITI");
    EXPECT_STREQ(DatiOper.IdPIN, "PINID-KO");
    EXPECT_STREQ(DatiOper.MsgEsito, "#RICEVUTA KO");
}

// Covers a primary that refuses connections and a primary whose name cannot be resolved. Both must
// fall through to the backup, which receives exactly one frame.
TEST_F(WorkerExchange, BackupIsUsedWhenThePrimaryIsDownOrUnknown) {
    for (const char* primary : {"127.0.0.1", "no-such-host.invalid"}) {
        start("TDES", primary);
        sim->refuse(PRIMARY);
        sim->script(BACKUP, Reply::good(std::string(kRupp) + ";4242;OK;"));
        run(kSale);
        EXPECT_EQ(getSTATO(), 105) << primary;
        EXPECT_STREQ(DatiOper.IdOper, "4242") << primary;
        EXPECT_EQ(sim->received(BACKUP).size(), 1u) << primary;
    }
}

// The backup is either reachable but refusing, or unresolvable, and both cases end alike. The
// worker's own answer then carries ECKO in field 5, as a host refusal would.
TEST_F(WorkerExchange, NoAddressAnswering) {
    for (const char* backup : {"127.0.0.1", "no-such-host.invalid"}) {
        start("TDES", "no-such-host.invalid", backup);
        sim->refuse(PRIMARY);
        sim->refuse(BACKUP);
        run(kSale);
        EXPECT_EQ(getSTATO(), 104) << backup;
        EXPECT_EQ(numErr(), "002") << backup;
        EXPECT_EQ(msgErr(), "ERRORE TCP: SERVER RICARICHE") << backup;
        EXPECT_EQ(field(worker->getHostAnswer(), 5), "ECKO");
    }
}

// Code 003 means bytes arrived but the frame is wrong. Code 004 means too few bytes came before
// the timeout or the close; this is why five bytes of garbage give 004, while a longer garbage
// string gives 003.
TEST_F(WorkerExchange, BadAnswersGive003Or004) {
    start();
    const std::string ok = std::string(kRupp) + ";1;OK;";
    // 72 characters of body: LLLL "00a4", which has a letter to write in upper case.
    const std::string lettered = ok + std::string(72 - ok.size(), 'x');
    // The length field claims 0xffff with 6000 bytes behind it. This must be refused as bad data
    // rather than waited on.
    std::string huge = std::string(kMerchant) + ";ffff;" + std::string(6000, 'a');
    struct Case {
        const char* name;
        Reply reply;
        const char* code;
        const char* text;
    } cases[] = {
        {"wrong check", Reply::wrongCheck(ok), "003", "ERRORE DATI TCP"},
        {"short length", Reply::wrongLength(ok, -2), "003", "ERRORE DATI TCP"},
        {"upper-case length", Reply::upperLength(lettered), "003", "ERRORE DATI TCP"},
        {"not identified", Reply::notIdentified(), "003", "03-MSG.NON IDENTIFICATO"},
        {"over-long", Reply::raw(huge), "003", "ERRORE DATI TCP"},
        {"garbage", Reply::raw("HELLO THERE, THIS IS NO FRAME"), "003", "ERRORE DATI TCP"},
        {"short garbage", Reply::raw("HELLO"), "004", "ERRORE TIMEOUT RICEZIONE DATI TCP"},
        {"silence", Reply::silence(), "004", "ERRORE TIMEOUT RICEZIONE DATI TCP"},
        {"announces more", Reply::wrongLength(ok, 40), "004", "ERRORE TIMEOUT RICEZIONE DATI TCP"},
        {"closed", Reply::close(), "004", "ERRORE TIMEOUT RICEZIONE DATI TCP"},
        {"25 receives short", Reply::chunked(ok + std::string(900, 'x'), 30, 30), "003",
         "ERRORE DATI TCP"},
        {"half then closed", Reply::halfThenClose(ok), "004", "ERRORE TIMEOUT RICEZIONE DATI TCP"},
    };
    // One simulator serves every case, and each scripted reply is consumed by a single run.
    for (const auto& c : cases) {
        sim->script(PRIMARY, c.reply);
        run(kSale);
        EXPECT_EQ(getSTATO(), 104) << c.name;
        EXPECT_EQ(numErr(), c.code) << c.name;
        EXPECT_EQ(msgErr(), c.text) << c.name;
    }
}

// First, a 900-byte padded answer sent in small pieces must be put back together. Then an answer
// followed by extra bytes must still parse, and the extra bytes are ignored.
TEST_F(WorkerExchange, AnswersInSegmentsOrWithTrailingBytesAreRead) {
    start();
    sim->script(PRIMARY, Reply::chunked(std::string(kRupp) + ";31;OK;" + std::string(900, 'x'), 3));
    run(kSale);
    EXPECT_EQ(getSTATO(), 105);
    EXPECT_STREQ(DatiOper.IdOper, "31");
    sim->script(PRIMARY, Reply::extra(std::string(kRupp) + ";32;OK;", "TRAILING"));
    run(kSale);
    EXPECT_EQ(getSTATO(), 105);
    EXPECT_STREQ(DatiOper.IdOper, "32");
}

// With the DES configuration, field 3 of the sent frame, the cipher text, must be upper-case hex
// only.
TEST_F(WorkerExchange, SingleDesSale) {
    start("DES");
    sim->script(PRIMARY, Reply::good(std::string(kRupp) + ";5151;OK;"));
    run(kSale);
    EXPECT_EQ(getSTATO(), 105);
    EXPECT_STREQ(DatiOper.IdOper, "5151");
    const hostsim::Received r = sim->received(PRIMARY)[0];
    EXPECT_TRUE(r.deciphered && r.lengthOk && r.checkOk);
    EXPECT_TRUE(workertest::isUpperHex(field(r.frame, 3))) << r.frame;
    EXPECT_TRUE(workertest::bodyWithStamp(
        r.body, std::string(kRupp) + ";;00;;000000000042;#;TIM10;00001000"));
}

// Clearing the flag makes the configuration read fail inside the branch, which gives code 010. The
// flag is set back so the following tests in this process find the table initialized.
TEST_F(WorkerExchange, ConfigurationFailureEndsTheOperationAt104) {
    start();
    Ini::Ricariche::isInitialized = false;  // every getter of the key table raises
    run(kSale);
    EXPECT_EQ(getSTATO(), 104);
    EXPECT_EQ(numErr(), "010");
    EXPECT_EQ(msgErr(), "ERRORE GENERICO INTERNO");
    Ini::Ricariche::isInitialized = true;
}

// No start() runs here, so the default configuration puts both hosts on port 1. The check runs in
// a death-test child, so the lowered descriptor limit and the descriptors used up never reach the
// test process. The child reports its result only through its exit code.
TEST_F(WorkerExchange, SocketThatCannotBeCreatedGives002) {
    workertest::configure();
    worker = workertest::preparedWorker();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto withoutDescriptors = [this]() {
        run(kSale);  // once with descriptors: the sanitizer runtime has all it looks up
        // The first run may have left an error code. Resetting it lets the second run prove that
        // it writes 002 itself.
        setNumErr("000");
        // Use up every descriptor so that no socket can be opened.
        rlimit limit = {64, 64};
        // A limit of 64 makes the open loop below end after a few calls.
        setrlimit(RLIMIT_NOFILE, &limit);
        while (open("/dev/null", O_RDONLY) >= 0) {
        }
        run(kSale);
        const bool ok =
            getSTATO() == 104 && numErr() == "002" && msgErr() == "ERRORE TCP: SERVER RICARICHE";
        // _exit ends the child at once, without running destructors or atexit handlers of the
        // copied process.
        _exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(withoutDescriptors(), ::testing::ExitedWithCode(0), "");
}

// The simulator gets five endpoints. PORT1-4 go into the configuration, and the fifth port goes
// straight into the global that configure() had set from the MU port. Each case states which
// endpoint a function and code must reach on success.
TEST(WorkerConnections, EachFunctionGoesToItsAddresses) {
    // Endpoints: 0 MU primary, 1 MU backup, 2 VAS primary, 3 VAS backup, 4 new-protocol host.
    hostsim::HostSim sim(hostsim::KeySet::tripleDes(workertest::kClearKeyTdes), kMerchant, 5);
    std::map<std::string, std::string> keys;
    for (int i = 0; i < 4; ++i) keys["PORT" + std::to_string(i + 1)] = std::to_string(sim.port(i));
    workertest::configure(keys);
    PORTA_SERVER_NEW_PROTOCOL_EN = static_cast<int>(sim.port(4));
    auto worker = workertest::preparedWorker();
    using Call = std::function<int(HostThread&)>;
    struct Case {
        const char* name;
        Call call;
        int endpoint;
    } cases[] = {
        {"00", [](HostThread& w) { return w.ConnettiHost(0, 500, "00"); }, 0},
        {"00 swapped", [](HostThread& w) { return w.ConnettiHost(1, 500, "00"); }, 1},
        {"30", [](HostThread& w) { return w.ConnettiHost(0, 500, "30"); }, 2},
        {"70", [](HostThread& w) { return w.ConnettiHost(0, 500, "70"); }, 2},
        {"41 one attempt", [](HostThread& w) { return w.ConnettiHostBP(0, 500, "41"); }, 2},
        {"TOT", [](HostThread& w) { return w.ConnettiHostBP(0, 500, "TOT"); }, 2},
        {"64", [](HostThread& w) { return w.ConnettiHostBP(0, 500, "64"); }, 4},
        {"44", [](HostThread& w) { return w.ConnettiHostBillPayment(0, 500, "44"); }, 3},
    };
    for (const auto& c : cases) {
        int before[5];
        // The counts are taken before each call, so only the connection made by this call is
        // measured.
        for (int i = 0; i < 5; ++i) before[i] = sim.accepted(i);
        EXPECT_EQ(c.call(*worker), 1) << c.name;
        worker->deleteClientSocket();
        // The simulator counts accepted connections asynchronously. The loop waits up to 10
        // seconds, in 5 ms steps, for the target's count to move.
        for (int waited = 0; waited < 10000 && sim.accepted(c.endpoint) == before[c.endpoint];
             waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Exactly one new connection, on the target endpoint, and none elsewhere. This proves that
        // no backup or other host was tried.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(sim.accepted(i) - before[i], i == c.endpoint ? 1 : 0) << c.name << " " << i;
    }

    // The one-attempt functions try no backup.
    sim.refuse(2);
    setNumErr("000");
    // A refused VAS primary makes the call return 0 and set code 002. The locally built answer
    // carries the error text in field 6.
    EXPECT_EQ(worker->ConnettiHostBP(0, 500, "41"), 0);
    EXPECT_EQ(numErr(), "002");
    EXPECT_EQ(field(worker->getHostAnswer(), 6), "ERRORE TCP: SERVER RICARICHE");
    worker->deleteClientSocket();
}

// Only PORT3 and PORT4 are set, so code "47" must reach endpoint 2. The answer of more than 2000
// bytes is sent in pieces and must be read whole into the array, which is sized at run time.
TEST(WorkerConnections, SizedAnswerOfTheDynamicExchange) {
    hostsim::HostSim sim(hostsim::KeySet::tripleDes(workertest::kClearKeyTdes), kMerchant, 4);
    workertest::configure(
        {{"PORT3", std::to_string(sim.port(2))}, {"PORT4", std::to_string(sim.port(3))}});
    auto worker = workertest::preparedWorker();
    const std::string body = std::string(kRupp) + ";;OK;" + std::string(2000, 'y');
    sim.script(2, Reply::chunked(body, 4, 20));
    my_unique_ptr_array<char> answer;
    ASSERT_EQ(worker->ConnettiHost_dynamic(0, 500, "47", &answer), 1);
    char frame[HostThread::kFrameSize] = {0};
    // componiFrame wraps the body in a frame using the MU key set and returns 1 when it succeeds.
    ASSERT_EQ(worker->componiFrame("x;y", worker->keySetMu(), frame, sizeof frame), 1);
    unsigned announced = 0;
    ASSERT_EQ(worker->inviaRicevi_dynamic(frame, static_cast<unsigned>(std::strlen(frame)), &answer,
                                          &announced, 0, 0, 1, kMerchant),
              1);
    // answerFrame gives the exact frame the simulator sent. Both the announced length and the
    // received text must match it.
    const std::string expected = sim.answerFrame(body);
    EXPECT_EQ(announced, expected.size());
    EXPECT_EQ(std::string(answer.get()), expected);
    worker->deleteClientSocket();

    // No VAS address: the failure answer in an array of its own.
    sim.refuse(2);
    sim.refuse(3);
    setNumErr("000");
    // When neither VAS endpoint accepts, the call returns 0. The array then holds a failure
    // answer, with XXXX where a length would stand.
    EXPECT_EQ(worker->ConnettiHost_dynamic(0, 500, "48", &answer), 0);
    EXPECT_EQ(numErr(), "002");
    EXPECT_EQ(std::string(answer.get()),
              std::string(kMerchant) + ";XXXX;" + kRupp + ";;ECKO;ERRORE TCP: SERVER RICARICHE;;;");
    worker->deleteClientSocket();
}
