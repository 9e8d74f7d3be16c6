// The VAS and MU links against the host simulator: frame bytes, primary and backup addresses,
// answers in chunks, failures of the connection, of the answer and of its checks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "crypto/KeyMaterial.h"
#include "hostlink/MuServer.h"
#include "hostlink/VasServer.h"
#include "pacc/SocketException.h"
#include "sim/host_sim.h"
#include "support/cipher_fixture.h"
#include "support/recording_logger.h"

namespace {

using hostsim::BACKUP;
using hostsim::PRIMARY;
using hostsim::Reply;
using hostsim::requestFrame;
using testsupport::RecordingLogger;

const std::string kClearKey =
    "K1-bytes"
    "K2-bytes";
const std::string kMerchant = "MRC001";
const std::string kRupp = "RUPP0001";
const char kLoopback[] = "127.0.0.1";

my_unique_ptr<Crypto::Manager> workingKeyManager() {
    return my_unique_ptr<Crypto::Manager>(new Crypto::Manager(
        testsupport::wrapWorkingKey(kClearKey), KeyMaterial::SKEY1, KeyMaterial::SKEY2, false));
}

// Each test gets its own host simulator and recording logger. The simulator is built from the same
// key text and merchant as the links, so frames made on either side decipher on the other.
class VasLink : public ::testing::Test {
  protected:
    VasLink() : sim(hostsim::KeySet::tripleDes(kClearKey), kMerchant) {}

    // The link points at the simulator's primary and backup ports on loopback; receiveWaitS is the
    // receive wait in seconds.
    std::unique_ptr<Server::Vas> makeVas(int receiveWaitS = 5) {
        return makeVasAt(sim.port(PRIMARY), kLoopback, sim.port(BACKUP), kLoopback, receiveWaitS);
    }
    std::unique_ptr<Server::Vas> makeVasAt(unsigned port, const std::string& ip,
                                           unsigned backupPort, const std::string& backupIp,
                                           int receiveWaitS = 5) {
        // The 2000 is the value the connect warnings print as "Timeout:2000". Each link takes its
        // own key manager, which is why workingKeyManager builds a new one per call.
        return std::make_unique<Server::Vas>(
            static_cast<int>(port), ip, static_cast<int>(backupPort), backupIp, 2000, receiveWaitS,
            kRupp, kMerchant, "TDES", workingKeyManager(), logger);
    }
    // One exchange of the body "<rupp>;<text>" with a fresh link.
    bool exchange(const std::string& text, std::string& answer, int receiveWaitS = 5) {
        // A fresh link per call, so every exchange opens its own connection to the primary first.
        auto link = makeVas(receiveWaitS);
        return link->fullSendReceive(requestFrame(*link, link->getRupp() + ";" + text), answer);
    }

    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    hostsim::HostSim sim;
};

// Frame layout is merchant;length;cipher;check. In the example, 16 cipher digits + 4 = 20 = 0x14,
// which gives the "0014" field.
TEST_F(VasLink, FrameBytesAndExampleFrame) {
    // The example frame: merchant MRC001, a cipher of sixteen 0 digits.
    EXPECT_EQ(hostsim::frameOf("MRC001", std::string(16, '0')), "MRC001;0014;0000000000000000;58");

    sim.script(PRIMARY, Reply::good("OK;42;TESTO RISPOSTA"));
    auto link = makeVas();
    std::string request = requestFrame(*link, kRupp + ";00;1234567890;");
    // Length in lower-case "%04x" (cipher length + 4), check value "%02d".
    std::string cipher =
        request.substr(kMerchant.size() + 6, request.size() - kMerchant.size() - 9);
    char length[8];
    // Recomputes the announced length the way the link must have written it, for example 16 cipher
    // digits giving "0014".
    std::snprintf(length, sizeof length, "%04x", static_cast<unsigned>(cipher.size() + 4));
    EXPECT_EQ(request.substr(0, kMerchant.size() + 6), kMerchant + ";" + length + ";");
    EXPECT_EQ(cipher.find_first_not_of("0123456789abcdef"), std::string::npos);

    std::string answer;
    ASSERT_TRUE(link->fullSendReceive(request, answer)) << logger->dump();
    EXPECT_EQ(answer, "OK;42;TESTO RISPOSTA");
    // Waits until the simulator has recorded the frame, so received() is not read before the host
    // side has handled it.
    ASSERT_TRUE(sim.waitReceived(PRIMARY, 1));
    hostsim::Received got = sim.received(PRIMARY)[0];
    EXPECT_EQ(got.frame, request);
    EXPECT_TRUE(got.lengthOk);
    // lengthOk and checkOk are the simulator's own verdicts on the link's length field and check
    // value.
    EXPECT_TRUE(got.checkOk);
    ASSERT_TRUE(got.deciphered);
    EXPECT_EQ(got.body, kRupp + ";00;1234567890;");

    // The log lines below follow the exchange in order: creation, connect, send/receive, decipher
    // and finish.
    EXPECT_TRUE(
        logger->has('D', "Created VAS from libServer v1.0.0.0 and Crypto::Manager v.1.0.0.0"));
    EXPECT_TRUE(logger->has('D', "[VasServer] [connect] Connesso con server VAS"));
    EXPECT_TRUE(logger->has('I', "[VasServer] [fullSendReceive] (1) Connect"));
    EXPECT_TRUE(logger->has('I', "[VasServer] [fullSendReceive]  Ok Finito"));
    EXPECT_TRUE(logger->has('D', "[VasServer] [decryptMessage] Messaggio decifrato:\nOK;42;"));
    EXPECT_TRUE(logger->has('I', "[VasServer] [sendReceive] Messaggio ricevuto dal server:\n" +
                                     sim.answerFrame("OK;42;TESTO RISPOSTA")));
    // Nothing failed on the way.
    EXPECT_EQ(logger->count('W', ""), 0) << logger->dump();
    EXPECT_EQ(logger->count('E', ""), 0) << logger->dump();
}

// A refused primary costs exactly one connect warning before the link moves to the backup, logged
// with isBackup:true. Only the backup receives the frame.
TEST_F(VasLink, PrimaryRefusedThenBackup) {
    sim.refuse(PRIMARY);
    sim.script(BACKUP, Reply::good("OK;BACKUP"));
    std::string answer;
    ASSERT_TRUE(exchange("00", answer)) << logger->dump();
    EXPECT_EQ(answer, "OK;BACKUP");
    EXPECT_EQ(logger->count('W', "Errore connect VAS:Timeout:2000 Socket ErrCode:"), 1);
    EXPECT_TRUE(logger->has('D', "Connessione in corso a ip:127.0.0.1 port:" +
                                     std::to_string(sim.port(BACKUP)) + " isBackup:true"));
    EXPECT_TRUE(logger->has('D', "Connesso con server VAS"));
    EXPECT_EQ(sim.received(BACKUP).size(), 1u);
}

// With both addresses refused, there are two connect warnings and the exchange never reaches its
// send/receive step.
TEST_F(VasLink, BothRefused) {
    sim.refuse(PRIMARY);
    sim.refuse(BACKUP);
    std::string answer;
    EXPECT_FALSE(exchange("00", answer));
    EXPECT_EQ(logger->count('W', "Errore connect VAS:Timeout:"), 2);
    EXPECT_FALSE(logger->has(0, "(2) Send Receive"));
}

TEST_F(VasLink, HostNameThatDoesNotResolveLeavesTheLink) {
    // The backup would answer, but the failed lookup is not followed by it.
    auto link = makeVasAt(sim.port(PRIMARY), "no-such-host.invalid", sim.port(BACKUP), kLoopback);
    std::string request = requestFrame(*link, kRupp + ";00"), answer;
    // A failed name lookup escapes fullSendReceive as an exception instead of a false result. The
    // backup never sees a connection.
    EXPECT_THROW(link->fullSendReceive(request, answer), PACC::Socket::Exception);
    EXPECT_EQ(sim.accepted(BACKUP), 0);

    // No backup configured (the getter's sentinel): the primary failing, the lookup raises.
    sim.refuse(PRIMARY);
    auto noBackup = makeVasAt(sim.port(PRIMARY), kLoopback, 0, "errrrr.invalid");
    // Here the primary is refused and the backup name cannot be looked up, so the exception comes
    // from the backup attempt.
    EXPECT_THROW(noBackup->fullSendReceive(request, answer), PACC::Socket::Exception);
}

TEST_F(VasLink, PeerClosesHalfWay) {
    // The simulator sends half of the answer and closes. The link reports socket error 4 as a
    // warning and returns false.
    sim.script(PRIMARY, Reply::halfThenClose("OK;" + std::string(100, 'A')));
    std::string answer;
    EXPECT_FALSE(exchange("00", answer));
    EXPECT_TRUE(logger->has('W', "Errore sendReceive: Socket ErrCode:4 ErrDesc:"))
        << logger->dump();
}

TEST_F(VasLink, Silence) {
    sim.script(PRIMARY, Reply::silence());
    std::string answer;
    // A receive wait of 1 second keeps the test short. The timeout is hit on the first receive
    // cycle, numbered 0.
    EXPECT_FALSE(exchange("00", answer, 1));
    EXPECT_TRUE(logger->has('W', "Socket Timeout on Receive. Cycle Num: 0"));
}

TEST_F(VasLink, ChunkedAnswerIsJoined) {
    std::string body = "OK;" + std::string(300, 'B') + ";FINE";
    // The answer arrives in several pieces. The verbose "Totale:" line carries the whole frame
    // length, and the "datiDaLeggere:" lines count the remaining bytes down to 0.
    sim.script(PRIMARY, Reply::chunked(body, 3, 100));
    std::string answer;
    ASSERT_TRUE(exchange("00", answer)) << logger->dump();
    EXPECT_EQ(answer, body);
    int total = static_cast<int>(sim.answerFrame(body).size());
    EXPECT_TRUE(logger->has('V', "Totale: " + std::to_string(total)));
    std::vector<std::string> missing;
    for (const auto& line : logger->lines()) {
        if (line.text.find("datiDaLeggere: ") != std::string::npos) missing.push_back(line.text);
    }
    // At least two remaining-byte lines show the answer really took more than one receive.
    ASSERT_GE(missing.size(), 2u) << logger->dump();
    EXPECT_NE(missing.back().find("datiDaLeggere: 0"), std::string::npos);
}

TEST_F(VasLink, LongAnswerOverSeveralReceives) {
    std::string body = "OK;" + std::string(900, 'C');
    // A 900-character body gives a frame longer than one receive, so the link must loop until the
    // announced length is reached.
    sim.script(PRIMARY, Reply::good(body));
    std::string answer;
    ASSERT_TRUE(exchange("00", answer)) << logger->dump();
    EXPECT_EQ(answer, body);
}

TEST_F(VasLink, BytesBeyondTheAnnouncedLengthAreCut) {
    // Surplus in the first chunk, and surplus after a frame longer than one receive.
    for (const std::string& body : {std::string("OK;SHORT"), "OK;" + std::string(700, 'D')}) {
        // 1500 surplus bytes follow the frame. The logged frame must equal the announced frame
        // exactly, showing the surplus was dropped before decipher.
        sim.script(PRIMARY, Reply::extra(body, std::string(1500, 'X')));
        std::string answer;
        ASSERT_TRUE(exchange("00", answer)) << logger->dump();
        EXPECT_EQ(answer, body);
        EXPECT_TRUE(logger->has('I', "Messaggio ricevuto dal server:\n" + sim.answerFrame(body)));
    }
}

TEST_F(VasLink, WrongCheckValue) {
    sim.script(PRIMARY, Reply::wrongCheck("OK;1"));
    std::string answer;
    EXPECT_FALSE(exchange("00", answer));
    std::string frame = sim.answerFrame("OK;1");
    // The link logs the check it computed itself. That equals the last two characters of the
    // correct frame, so only the simulator's check was altered.
    EXPECT_TRUE(logger->has('I', "[VasServer] [decryptMessage] Errore crc. Crc Calcolato: " +
                                     frame.substr(frame.size() - 2)))
        << logger->dump();
}

TEST_F(VasLink, UpperCaseLengthIsReadButRefused) {
    // 160 cipher digits: length 0xa4.
    std::string body(75, 'E');
    // 75 characters encipher to 160 digits; 160 + 4 = 164 = 0xa4. The simulator announces "00A4",
    // which is long enough to read but fails the string comparison against lower-case "00a4".
    ASSERT_EQ(hostsim::KeySet::tripleDes(kClearKey).encipher(body).size(), 160u);
    sim.script(PRIMARY, Reply::upperLength(body));
    std::string answer;
    EXPECT_FALSE(exchange("00", answer));
    EXPECT_TRUE(logger->has('W', "Errore lenMsg: effettiva (hex) 00A4 attesa (hex) 00a4"))
        << logger->dump();
}

TEST_F(VasLink, WrongAnnouncedLength) {
    // Fewer characters announced: the cut frame fails its check value.
    sim.script(PRIMARY, Reply::wrongLength("OK;2", -2));
    std::string answer;
    EXPECT_FALSE(exchange("00", answer));
    EXPECT_TRUE(logger->has('I', "Errore crc. Crc Calcolato: "));
    // More announced than sent: the link waits for the rest and times out.
    sim.script(PRIMARY, Reply::wrongLength("OK;2", 2));
    EXPECT_FALSE(exchange("00", answer, 1));
    EXPECT_TRUE(logger->has('W', "Socket Timeout on Receive. Cycle Num: 1"));
}

TEST_F(VasLink, HostRefusesTheFrame) {
    sim.script(PRIMARY, Reply::notIdentified());
    std::string answer;
    EXPECT_FALSE(exchange("00", answer));
    EXPECT_TRUE(logger->has('W', "Ricevuto messaggio non valido"));
    EXPECT_TRUE(logger->has('I',
                            "[VasServer] [decryptMessage] Errore Messaggio non identificato "
                            ":03-MSG.NON IDENTIFICATO"));
}

TEST_F(VasLink, BadHeaderInTheFirstChunkFailsAtOnce) {
    struct Case {
        std::string raw;
        std::string line;
    };
    // Headers that are incomplete, negative or not hexadecimal.
    const Case cases[] = {
        {kMerchant + ";00", "Lunghezza messaggio non valida: intestazione incompleta"},
        {kMerchant + ";-014;0000", "Lunghezza messaggio non valida: -014"},
        {kMerchant + ";zz14;00", "Lunghezza messaggio non valida: zz14"},
    };
    for (const Case& c : cases) {
        const std::string& raw = c.raw;
        sim.script(PRIMARY, Reply::raw(raw));
        std::string answer;
        auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(exchange("00", answer, 3)) << raw;
        EXPECT_TRUE(logger->has('W', c.line)) << raw << "\n" << logger->dump();
        // Each bad header must fail in under 2 seconds although the receive wait is 3, so the link
        // gives up without waiting for more data.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << raw;
    }
    EXPECT_EQ(logger->count('W', "Lunghezza messaggio non valida"), 3);
}

TEST_F(VasLink, SeveralConnectionsStayOpenUntilTheLinksGo) {
    auto first = makeVas();
    auto second = makeVas();
    std::string answer;
    ASSERT_TRUE(first->fullSendReceive(requestFrame(*first, kRupp + ";1"), answer));
    ASSERT_TRUE(second->fullSendReceive(requestFrame(*second, kRupp + ";2"), answer));
    // After a successful exchange each link keeps its connection open; the two links hold two.
    EXPECT_EQ(sim.openConnections(), 2);
    // A second exchange starts again with the primary and replaces the connection.
    ASSERT_TRUE(first->fullSendReceive(requestFrame(*first, kRupp + ";3"), answer));
    // Two first exchanges plus the repeat on the first link make three connections accepted by the
    // primary.
    EXPECT_EQ(sim.accepted(PRIMARY), 3);
    first.reset();
    second.reset();
    // The simulator sees the closes asynchronously, so this polls for up to 100 × 20 ms = 2
    // seconds.
    for (int i = 0; i < 100 && sim.openConnections() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(sim.openConnections(), 0);
}

TEST_F(VasLink, AnswerFramesThatDecryptRefuses) {
    auto link = makeVas();
    // Appends a correct two-digit check value, so these cases get past the check and fail on a
    // later test.
    auto framed = [](const std::string& text) {
        char check[4];
        std::snprintf(check, sizeof check, "%02d", hostsim::checkValue(text));
        return text + check;
    };
    struct Case {
        std::string frame;
        char level;
        std::string line;
    };
    // The three deciphering cases announce lengths that agree with their cipher (2 + 4 = 0x06, 15
    // + 4 = 0x13, 16 + 4 = 0x14), so only deciphering rejects them. 0015 against sixteen digits
    // fails the length comparison instead.
    const Case cases[] = {
        {"", 'I', "Errore:03-MSG.NON IDENTIFICATO"},
        {"XYZ001;0014;0000000000000000;58", 'I', "Errore:03-MSG.NON IDENTIFICATO"},
        {"MRC001", 'W', "Messaggio incompleto"},
        {"MRC001;0", 'W', "Messaggio incompleto"},
        {framed("MRC001;abcdefg"), 'W', "Messaggio incompleto"},
        {framed("MRC001;0006;00;"), 'E', "Errore decifratura messaggio"},
        {framed("MRC001;0013;000000000000000;"), 'E', "Errore decifratura messaggio"},
        {framed("MRC001;0014;00000000000000zz;"), 'E', "Errore decifratura messaggio"},
        {framed("MRC001;0015;0000000000000000;"), 'W',
         "Errore lenMsg: effettiva (hex) 0015 attesa (hex) 0014"},
        {"MRC001;0014;0000000000000000;59", 'I', "Errore crc. Crc Calcolato: 58"},
    };
    for (const Case& c : cases) {
        logger->clear();
        std::string body = "untouched";
        // Every malformed frame yields false, with its own line at its own level.
        EXPECT_FALSE(link->decryptMessage(c.frame, body)) << c.frame;
        EXPECT_TRUE(logger->has(c.level, c.line)) << c.frame << "\n" << logger->dump();
    }
    // The example answer passes the frame checks and deciphers.
    std::string body;
    EXPECT_TRUE(link->decryptMessage("MRC001;0014;0000000000000000;58", body));
    std::string good = sim.answerFrame("OK;9");
    EXPECT_TRUE(link->decryptMessage(good, body));
    EXPECT_EQ(body, "OK;9");
}

TEST_F(VasLink, EncipherAndAlgorithm) {
    auto link = makeVas();
    std::string cipher = "x";
    EXPECT_FALSE(link->encryptMessage("", cipher));
    EXPECT_TRUE(logger->has('W', "Errore Cifratura Messaggio"));
    ASSERT_TRUE(link->encryptMessage("abc", cipher));
    // Three characters encipher to 16 hexadecimal digits.
    EXPECT_EQ(cipher.size(), 16u);
    EXPECT_TRUE(logger->has('D', "[VasServer] [encryptMessage] messaggio cifrato:\n" + cipher));

    logger->clear();
    EXPECT_THROW(
        {
            try {
                // The constructor refuses any algorithm but TDES. The inner handler checks the
                // message and rethrows, so EXPECT_THROW still sees the exception.
                Server::Vas(1, kLoopback, 2, kLoopback, 100, 1, kRupp, kMerchant, "DES",
                            workingKeyManager(), logger);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "ALGORITMO DI CIFRATURA NON SUPPORTATO");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_TRUE(logger->has('W', "Algoritmo di cifratura non TDES:DES"));
}

TEST_F(VasLink, MuLinkHasItsOwnTexts) {
    sim.refuse(PRIMARY);
    sim.script(BACKUP, Reply::good("OK;MU"));
    // The MU link runs the same primary-then-backup path but writes its own texts. Its creation
    // line carries no Crypto::Manager version.
    Server::Mu mu(static_cast<int>(sim.port(PRIMARY)), kLoopback,
                  static_cast<int>(sim.port(BACKUP)), kLoopback, 2000, 5, kRupp, kMerchant, "TDES",
                  workingKeyManager(), logger);
    std::string answer;
    ASSERT_TRUE(mu.fullSendReceive(requestFrame(mu, kRupp + ";00"), answer)) << logger->dump();
    EXPECT_EQ(answer, "OK;MU");
    EXPECT_TRUE(logger->has('D', "Created MU from libServer v1.0.0.0"));
    EXPECT_FALSE(logger->has('D', "Crypto::Manager v."));
    EXPECT_TRUE(logger->has('W', "Errore connect Mu:Timeout:2000 Socket ErrCode:"));
    EXPECT_TRUE(logger->has('D', "[MuServer] [connect] Connesso con server Mu"));
    // "3DES" is refused just like "DES"; among the names tried, only "TDES" builds a link.
    EXPECT_THROW(Server::Mu(1, kLoopback, 2, kLoopback, 100, 1, kRupp, kMerchant, "3DES",
                            workingKeyManager(), logger),
                 std::runtime_error);
}

}  // namespace
