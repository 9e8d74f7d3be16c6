// Giftcard::Manager over a scripted link, without a network: the kinds, the body and frame, the
// request and answer checks and the result of each outcome.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/UtilityText.h"
#include "hostlink/HostFrame.h"
#include "log/HostLogger.h"
#include "support/recording_logger.h"
#include "vantor/services/GiftcardManager.h"
#include "vantor/setup/VantorState.h"

namespace {

// kRupp must come back as the first body field and kMerchant as the first frame field. kCipher is
// what the link returns as the enciphered body, so the frame must carry it unchanged.
constexpr char kMerchant[] = "000000000000777";
constexpr char kRupp[] = "0000000000000777";
constexpr char kCipher[] = "00112233445566778899aabbccddeeff";

// A link that records the frame it is given and answers from the test's script.
class ScriptedLink : public Server::IServerComunicator {
  public:
    // The manager reads rupp and merchant from the link, so setting them here fixes the first
    // field of both the body and the frame.
    ScriptedLink() {
        rupp = kRupp;
        merchant = kMerchant;
    }
    // The frame is recorded before any throw and before the result is returned, so a throw or a
    // failed exchange still counts as one frame handed to the link.
    bool fullSendReceive(const std::string& request, std::string& answerBody) override {
        frames.push_back(request);
        if (raise) throw std::runtime_error("link broke");
        answerBody = answer;
        return exchanges;
    }
    // Each body is recorded even when enciphering fails. With enciphers false the cipher is empty
    // and the call returns false, and the cases then expect no frame to follow.
    bool encryptMessage(const std::string& body, std::string& cipher) override {
        bodies.push_back(body);
        cipher = enciphers ? kCipher : "";
        return enciphers;
    }
    bool decryptMessage(const std::string&, std::string&) override { return false; }
    bool connect() override { return true; }
    bool sendReceive(const std::string&, std::string&) override { return false; }

    // The answer has five fields: OK in the second gives code 000, the fourth comes back as data
    // and the fifth as message.
    std::string answer = "R;OK;;DATI;MESSAGGIO";
    bool exchanges = true;
    bool enciphers = true;
    bool raise = false;
    std::vector<std::string> frames;
    std::vector<std::string> bodies;
};

struct Result {
    bool ok;
    std::string message;
    std::string data;
    std::string code;
    int state;
};

// A request of eleven fields with the code and check mode given.
std::string request(const std::string& code, const std::string& check) {
    return "ECR;;" + code + ";42;2500;" + check + ";EAN13;CARD16;REF;RFU1;RFU2;5F";
}

class GiftcardManagerTest : public ::testing::Test {
  protected:
    // The recording logger replaces the host logger before the manager is built, so the exception
    // test can find its error line.
    void SetUp() override {
        log = std::make_shared<testsupport::RecordingLogger>();
        Log::Host::replace(log);
        link = new ScriptedLink();
        manager.reset(new Giftcard::Manager(&record, &recordMutex, link));
    }
    Result run(const std::string& code, const std::string& text) {
        // Everything starts false, empty or 0, so a field the manager leaves unset shows up as
        // such.
        Result r{false, "", "", "", 0};
        r.ok = manager->manageRequest(code, text, r.message, r.data, r.code, &r.state);
        return r;
    }
    DatiOperazione record = {};
    pthread_mutex_t recordMutex = PTHREAD_MUTEX_INITIALIZER;
    ScriptedLink* link = nullptr;  // owned by the manager
    std::unique_ptr<Giftcard::Manager> manager;
    std::shared_ptr<testsupport::RecordingLogger> log;
};

}  // namespace

// The kind depends only on the first two characters, so 7712 maps like 77. Unknown or too-short
// codes return false and must clear the kind, which starts as old.
TEST(GiftcardKinds, CodesMapOnTheirFirstTwoCharacters) {
    struct Case {
        const char* code;
        const char* kind;
    } cases[] = {{"77", "ACT"}, {"78", "REF"}, {"79", "RED"},   {"80", "BAL"},
                 {"81", "CAN"}, {"82", "BLO"}, {"7712", "ACT"}, {"83", ""},
                 {"7", ""},     {"", ""},      {"30", ""}};
    for (const auto& c : cases) {
        std::string kind = "old";
        EXPECT_EQ(Giftcard::Manager::tipoOpLibTotipoOpVas(c.code, kind), c.kind[0] != '\0')
            << c.code;
        EXPECT_EQ(kind, c.kind) << c.code;
    }
}

TEST_F(GiftcardManagerTest, OkGivesStateDataAndMessageAndSendsTheFrame) {
    // Every check value other than 0 counts as check mode, including a leading space and sign ("
    // +1") or a leading zero (01): state 105 and kind ACTCH. Only 0 gives 107 and ACT.
    for (const char* check : {"1", "0", " +1", "01"}) {
        link->frames.clear();
        link->bodies.clear();
        const Result r = run("77", request("77", check));
        const bool checkMode = std::string(check) != "0";
        EXPECT_TRUE(r.ok) << check;
        EXPECT_EQ(r.state, checkMode ? 105 : 107) << check;
        EXPECT_EQ(r.code, "000");
        EXPECT_EQ(r.data, "DATI");
        EXPECT_EQ(r.message, "MESSAGGIO");
        ASSERT_EQ(link->bodies.size(), 1u);
        const std::vector<std::string> f = Utility::splitCSV(link->bodies[0], ';');
        // There are ten fields and a trailing ';', and the split yields no empty eleventh field
        // for it.
        ASSERT_EQ(f.size(), 10u) << link->bodies[0];
        EXPECT_EQ(link->bodies[0].back(), ';');
        // f[6] is matched to itself, so only the other nine fields are checked.
        const std::vector<std::string> expected = {kRupp,    checkMode ? "ACTCH" : "ACT",
                                                   "CARD16", "L2.0.2.4|GIFTCARD|42",
                                                   "2500",   "REF",
                                                   f[6],     "EAN13",
                                                   "RFU1",   "RFU2"};
        EXPECT_EQ(f, expected);
        // The frame: merchant, length, cipher, check digits.
        ASSERT_EQ(link->frames.size(), 1u);
        const std::string frame = link->frames[0];
        // The last two characters are the check digits, verified below. The rest must be exactly
        // the merchant, length 0024 and the cipher, each followed by ';'.
        EXPECT_EQ(frame.substr(0, frame.size() - 2),
                  std::string(kMerchant) + ";0024;" + kCipher + ";");
        EXPECT_TRUE(HostFrame::checkDigitsMatch(frame.c_str(), frame.size())) << frame;
    }
}

// Every failure ends in state 104 with empty data. The frames column separates checks that stop
// before any frame (bad code, ten fields, check mode 2 or out of range, no cipher) from failures
// after the exchange. Only upper-case OK counts as success.
TEST_F(GiftcardManagerTest, FailuresGiveTheirCodeAndMessage) {
    struct Case {
        const char* name;
        std::string code;
        std::string text;
        std::string answer;
        bool exchanges;
        bool enciphers;
        const char* errorCode;
        const char* message;
        std::size_t frames;  // frames handed to the link
    } cases[] = {
        {"other code", "76", request("76", "0"), "R;OK;;D;M", true, true, "010", "INTERNAL ERROR",
         0},
        {"ten fields", "77", "ECR;;77;42;2500;0;EAN;CARD;REF;RFU1", "R;OK;;D;M", true, true, "010",
         "INTERNAL ERROR", 0},
        {"check mode 2", "77", request("77", "2"), "R;OK;;D;M", true, true, "010", "INTERNAL ERROR",
         0},
        {"check mode out of range", "77", request("77", "99999999999999999999"), "R;OK;;D;M", true,
         true, "010", "INTERNAL ERROR", 0},
        {"not enciphered", "77", request("77", "0"), "R;OK;;D;M", true, false, "003", "TCP ERROR",
         0},
        {"exchange failed", "77", request("77", "0"), "", false, true, "003", "TCP ERROR", 1},
        {"four answer fields", "80", request("80", "0"), "R;OK;;D", true, true, "010",
         "INTERNAL ERROR", 1},
        {"refused", "81", request("81", "0"), "R;KO;CARTA SCADUTA;X;Y", true, true, "011",
         "CARTA SCADUTA", 1},
        // A final ';' ends no empty field: a refusal needs five fields too.
        {"refused, four fields", "81", request("81", "0"), "R;KO;CARTA SCADUTA;;", true, true,
         "010", "INTERNAL ERROR", 1},
        {"refused, five fields", "82", request("82", "0"), "R;RSKO;NO;X;Y", true, true, "011", "NO",
         1},
        {"lower-case ok", "79", request("79", "0"), "R;ok;T;D;M", true, true, "011", "T", 1},
    };
    // Only frames is reset; every case sets answer, exchanges and enciphers itself, so no case
    // inherits link state.
    for (const auto& c : cases) {
        link->frames.clear();
        link->answer = c.answer;
        link->exchanges = c.exchanges;
        link->enciphers = c.enciphers;
        const Result r = run(c.code, c.text);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.state, 104) << c.name;
        EXPECT_EQ(r.code, c.errorCode) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.data, "") << c.name;
        EXPECT_EQ(link->frames.size(), c.frames) << c.name;
    }
}

// A throw from the link becomes code 010 with INTERNAL GENERIC ERROR, and its what() text appears
// in an E-level log line.
TEST_F(GiftcardManagerTest, AnExceptionInsideEndsTheOperation) {
    link->raise = true;
    const Result r = run("77", request("77", "1"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.state, 104);
    EXPECT_EQ(r.code, "010");
    EXPECT_EQ(r.message, "INTERNAL GENERIC ERROR");
    EXPECT_TRUE(log->has('E', "Exception generica nel flusso giftcard: link broke")) << log->dump();
}
