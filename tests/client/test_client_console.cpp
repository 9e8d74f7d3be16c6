// Card numbers on the till's console: every text both client libraries print on standard output
// (the caller's texts, the requests, the answers) shows each card number masked as a log line
// shows it, with DEBUG on or off and with no server running, while the wire and the caller's
// outputs keep it whole; and libvantor's product-code log line, longer than its bound, is
// masked before it is cut.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/client_test_util.h"
#include "client/log_pattern.h"
#include "client/vantor/VantorOperations.h"
#include "sim/FakeCashServer.h"
#include "support/cash_register.h"
#include "support/child_process.h"
#include "support/test_home.h"

using clienttest::kConnectionWaitMs;
using clienttest::kKelsidPort;
using clienttest::kVantorPort;
using clienttest::LoadedLibrary;
using sim::FakeCashServer;
using sim::FakeReply;
using testsupport::homeFile;
using testsupport::withChecksum;
using testsupport::writeFile;

namespace {

constexpr int kNoServer = 0;  // nothing listens: the exchange fails
constexpr double kPortFreeSeconds = 90.0;
constexpr const char* kTag = " lib_v2.0.2.4 ";

// A card number the caller passes (and the requests carry), and one the answers carry.
const std::string kCard = "6011000990139424";
const std::string kAnswerCard = "4539578763621486";
const std::string kEan = "8001234567890";
// Digits a masked card number keeps in clear at its start and at its end.
constexpr std::size_t kShownHead = 6;
constexpr std::size_t kShownTail = 4;

std::string maskedForm(const std::string& card) {
    return card.substr(0, kShownHead) + std::string(card.size() - kShownHead - kShownTail, '*') +
           card.substr(card.size() - kShownTail);
}

// The hidden digits of card (after its first six, before its last four) that text shows in
// clear after a copy of its first six.
int hiddenDigitsShown(const std::string& text, const std::string& card) {
    const std::string head = card.substr(0, kShownHead);
    int shown = 0;
    for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1))
        for (std::size_t i = kShownHead; i + kShownTail < card.size() && at + i < text.size(); ++i)
            shown += text[at + i] == card[i] ? 1 : 0;
    return shown;
}

// libvantor's operations, loaded from the built library under their plain names.
struct VantorApi {
    explicit VantorApi(const LoadedLibrary& library) : lib(library) {}
    const LoadedLibrary& lib;
    CLIENT_OP(RichiestaPIN);
    CLIENT_OP(RichiestaPinAdvanced);
    CLIENT_OP(InquiryPIN);
    CLIENT_OP(ConfermaRicarica);
    CLIENT_OP(GetDatiOper);
    CLIENT_OP(GetDatiOperBP);
    CLIENT_OP(GiftCardActivation);
    CLIENT_OP(GiftCardBalance);
    CLIENT_OP(GiftCardCancellation);
    CLIENT_OP(GiftCardActivationV2);
    CLIENT_OP(GiftCardLoadingV2);
    CLIENT_OP(GiftCardBalanceV2);
    CLIENT_OP(GiftCardCancellationV2);
    CLIENT_OP(ValidationBuonoChiaroBC);
    CLIENT_OP(CheckAvailablityBP);
    CLIENT_OP(CommitTransactionBP);
    CLIENT_OP(DematerializzazioneBP);
    CLIENT_OP(RichiestaBillPayment);
};

// libkelsid's exports that print on the console: those it exchanges with vantor.
using KelsidReversal = int (*)(const char* transId, const char* dati);
using KelsidReceipt = int (*)(int, const char*, char* scontrino);
using KelsidExchange = int (*)(const char* request, char* answer);

// Both libraries, each with fresh globals.
struct Libraries {
    LoadedLibrary vantorLib{"vantor"};
    LoadedLibrary kelsidLib{"kelsid"};
    VantorApi vantor{vantorLib};
};

// One call: runs the operation and returns the caller's output that the answer fills ("" when
// none).
using Operation = std::function<std::string(const Libraries&)>;

// What one call printed and sent.
struct Printed {
    std::string console;
    std::string request;  // "" when no request arrived
    std::string output;
};

// Runs op with its standard output captured, against a fake server on port that answers answer
// (kNoServer: none).
Printed run(const Libraries& libs, int port, const std::string& answer, const Operation& op) {
    std::unique_ptr<FakeCashServer> server;
    if (port != kNoServer) {
        server = std::make_unique<FakeCashServer>(port, FakeReply{{answer}});
        EXPECT_TRUE(server->listening());
    }
    Printed printed;
    ::testing::internal::CaptureStdout();
    printed.output = op(libs);
    printed.console = ::testing::internal::GetCapturedStdout();
    if (server && server->connectionAttempted()) {
        EXPECT_TRUE(server->waitConnections(1, kConnectionWaitMs));
        const auto seen = server->connections();
        if (!seen.empty()) printed.request = seen[0].request;
    }
    return printed;
}

void writeInis(const std::string& debug, int mapping) {
    writeFile(homeFile("EMV_didazizo.ini"), "DEBUG=" + debug + "\n");
    writeFile(homeFile("QX7_MU_ricariche.ini"),
              "DEBUG=" + debug + "\nCOD_EAN_MAPPING=" + std::to_string(mapping) + "\n");
}

// The answer of vantor to a starting request (result 0), and to the operation data.
const std::string kStarted = withChecksum("ECR;EUR;40;0123456789;0;");
const std::string kDatiAnswer =
    withChecksum("ECR;0001;21;0000004242;0;4242|IDPIN|" + kAnswerCard +
                 "|20271231|D4|100|D6|TERM|DESCR|CARTA " + kAnswerCard + ";");

// A call of an operation that fills no output.
template <typename Call>
Operation plain(Call call) {
    return [call](const Libraries& libs) {
        call(libs.vantor);
        return std::string();
    };
}

// GetDatiOper or GetDatiOperBP: the PIN output, which the answer fills with its card number.
Operation datiOper(bool bp) {
    return [bp](const Libraries& libs) {
        clienttest::Outputs o(
            {21, 25, 9, 12, 11, 6, 20, 41, bp ? 50000 : 4001, 41, 41, 41, 41, 41, 15, 101}, "");
        const auto query = bp ? libs.vantor.GetDatiOperBP : libs.vantor.GetDatiOper;
        query("0001", 4711, "0000004242", o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8],
              o[9], o[10], o[11], o[12], o[13], o[14], o[15]);
        return o.texts()[1];
    };
}

// One operation whose console texts carry a card number.
struct ConsoleCase {
    const char* label;
    int port;
    std::string answer;
    Operation op;
    bool sendsCard;                    // the request carries kCard
    std::vector<std::string> printed;  // the cards the console shows, masked
    bool returnsAnswerCard = false;    // the caller's output gets kAnswerCard
};

std::vector<ConsoleCase> consoleCases() {
    char* const noTicket = nullptr;
    const char* card = kCard.c_str();
    const char* ean = kEan.c_str();
    const std::string voucherParams = "CARTA=" + kCard;
    const std::string receiptAnswer = withChecksum(
        "ECR;;21;;0;4242|F2|F3|F4|F5|F6|F7|F8|F9|CARTA " + kAnswerCard + "\nTOTALE 3|F11;");
    return {
        // "Ricevuto: <EAN>,<card>", the operation's name and the request, with no server too.
        {"gift-card balance, no server",
         kNoServer,
         "",
         plain([=](const VantorApi& a) { a.GiftCardBalance(ean, card, noTicket); }),
         false,
         {kCard}},
        {"PIN inquiry, no server",
         kNoServer,
         "",
         plain([=](const VantorApi& a) { a.InquiryPIN(card, "12345678", noTicket); }),
         false,
         {kCard}},
        {"gift-card balance",
         kVantorPort,
         kStarted,
         plain([=](const VantorApi& a) { a.GiftCardBalance(ean, card, noTicket); }),
         true,
         {kCard}},
        {"gift-card activation",
         kVantorPort,
         kStarted,
         plain([=](const VantorApi& a) { a.GiftCardActivation(1000, 0, ean, card, noTicket); }),
         true,
         {kCard}},
        {"gift-card cancellation",
         kVantorPort,
         kStarted,
         plain(
             [=](const VantorApi& a) { a.GiftCardCancellation(1000, ean, card, "TX", noTicket); }),
         true,
         {kCard}},
        {"second-generation activation",
         kVantorPort,
         kStarted,
         plain([=](const VantorApi& a) {
             a.GiftCardActivationV2(1, 1000, 0, ean, card, "R1", "R2");
         }),
         true,
         {kCard}},
        {"second-generation loading",
         kVantorPort,
         kStarted,
         plain([=](const VantorApi& a) { a.GiftCardLoadingV2(1, 1000, 0, ean, card, "R1", "R2"); }),
         true,
         {kCard}},
        {"second-generation balance",
         kVantorPort,
         kStarted,
         plain([=](const VantorApi& a) { a.GiftCardBalanceV2(1, ean, card, "R1", "R2"); }),
         true,
         {kCard}},
        {"second-generation cancellation",
         kVantorPort,
         kStarted,
         plain([=](const VantorApi& a) {
             a.GiftCardCancellationV2(1, 1000, ean, card, "TX", "R1", "R2");
         }),
         true,
         {kCard}},
        {"paper meal voucher",
         kVantorPort,
         kStarted,
         plain([=](const VantorApi& a) {
             a.ValidationBuonoChiaroBC(1, card, "SC1", "DEV1", noTicket);
         }),
         true,
         {kCard}},
        {"meal-voucher availability",
         kVantorPort,
         kStarted,
         plain([=](const VantorApi& a) { a.CheckAvailablityBP(1, "RUPP", card, noTicket); }),
         true,
         {kCard}},
        {"meal-voucher commit",
         kVantorPort,
         kStarted,
         plain([=](const VantorApi& a) { a.CommitTransactionBP(1, "RUPP", card, "TX"); }),
         true,
         {kCard}},
        {"electronic meal voucher",
         kVantorPort,
         kStarted,
         plain(
             [=](const VantorApi& a) { a.DematerializzazioneBP(voucherParams.c_str(), noTicket); }),
         true,
         {kCard}},
        {"bill payment",
         kVantorPort,
         kStarted,
         plain([=](const VantorApi& a) { a.RichiestaBillPayment(card, noTicket); }),
         true,
         {kCard}},
        // "Ricevuto: ..." and "\nInvio:<request>\n".
        {"PIN inquiry",
         kVantorPort,
         kStarted,
         plain([=](const VantorApi& a) { a.InquiryPIN(card, "12345678", noTicket); }),
         true,
         {kCard}},
        // The product code is sent cut to its product field, but printed whole.
        {"PIN sale",
         kVantorPort,
         kStarted,
         plain([=](const VantorApi& a) { a.RichiestaPIN("0001", 4711, card, 1000, noTicket); }),
         false,
         {kCard}},
        {"top-up confirmation",
         kVantorPort,
         kStarted,
         plain(
             [=](const VantorApi& a) { a.ConfermaRicarica("0001", 4711, card, "12345678", 1000); }),
         true,
         {kCard}},
        // "\ndatiOper:<data>": the answer's card number, whole in the caller's output.
        {"operation data", kVantorPort, kDatiAnswer, datiOper(false), false, {kAnswerCard}, true},
        {"operation data BP", kVantorPort, kDatiAnswer, datiOper(true), false, {kAnswerCard}, true},
        // libkelsid's "\nDati ricevuti: <answer>" after each exchange with vantor.
        {"celiac reversal",
         kVantorPort,
         withChecksum("ECR;EUR;SCE;1;0;" + kAnswerCard + ";"),
         [=](const Libraries& libs) {
             libs.kelsidLib.function<KelsidReversal>("StornoCeliachia")("TX9", card);
             return std::string();
         },
         true,
         {kAnswerCard}},
        {"voucher closing receipt",
         kVantorPort,
         receiptAnswer,
         [](const Libraries& libs) {
             std::vector<char> receipt(4096, '\0');
             libs.kelsidLib.function<KelsidReceipt>("GetScontrinoChiBPE")(0, "x", receipt.data());
             return std::string(receipt.data());
         },
         false,
         {kAnswerCard},
         true},
        {"exported exchange with vantor",
         kVantorPort,
         withChecksum("ECR;0001;21;;0;" + kAnswerCard + ";"),
         [=](const Libraries& libs) {
             std::vector<char> answer(4097, '\0');
             const std::string request = withChecksum("ECR;0001;21;" + kCard + ";");
             libs.kelsidLib.function<KelsidExchange>("InviaDatiMultiUtility")(request.c_str(),
                                                                              answer.data());
             return std::string(answer.data());
         },
         true,
         {kAnswerCard},
         true},
    };
}

class ClientConsole : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        writeInis(GetParam(), 0);
    }
    void TearDown() override { testsupport::resetHome(); }
};

TEST_P(ClientConsole, EveryPrintedCardNumberIsMaskedAndTheWireCarriesItWhole) {
    // Nothing else may listen on the ports: the rows without a server need vantor's free.
    ASSERT_TRUE(testsupport::waitPortFree(kVantorPort, kPortFreeSeconds));
    ASSERT_TRUE(testsupport::waitPortFree(kKelsidPort, kPortFreeSeconds));
    const Libraries libs;
    ASSERT_TRUE(libs.vantorLib.loaded()) << libs.vantorLib.error();
    ASSERT_TRUE(libs.kelsidLib.loaded()) << libs.kelsidLib.error();
    for (const ConsoleCase& c : consoleCases()) {
        SCOPED_TRACE(c.label);
        const Printed printed = run(libs, c.port, c.answer, c.op);
        for (const std::string& card : {kCard, kAnswerCard}) {
            EXPECT_EQ(printed.console.find(card), std::string::npos) << printed.console;
            EXPECT_EQ(hiddenDigitsShown(printed.console, card), 0) << printed.console;
        }
        // The texts were printed, their numbers masked, not left out.
        for (const std::string& card : c.printed)
            EXPECT_NE(printed.console.find(maskedForm(card)), std::string::npos) << printed.console;
        EXPECT_EQ(printed.request.find(kCard) != std::string::npos, c.sendsCard) << printed.request;
        EXPECT_EQ(printed.output.find(kAnswerCard) != std::string::npos, c.returnsAnswerCard)
            << printed.output;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, ClientConsole, ::testing::Values("Y", "N"));

// libvantor's log line of the product code ("Cod Ean: <code>", with the mapping on and DEBUG=Y)
// is cut to 1,023 characters; a code that ends in a card number is masked whole before the cut.
class VantorProductCodeLog : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        writeInis("Y", 1);
    }
    void TearDown() override { testsupport::resetHome(); }
};

TEST_F(VantorProductCodeLog, ACodeEndingInACardNumberIsMaskedBeforeTheLineIsCut) {
    const Libraries libs;
    ASSERT_TRUE(libs.vantorLib.loaded()) << libs.vantorLib.error();
    constexpr std::size_t kLineChars = 1023;
    const std::string head = "Cod Ean: ";
    // Where the cut falls in the code's card number: past its end (the whole line fits), after
    // 14 of its digits (a tail of hidden digits), after 12 (all six hidden), and past the whole
    // number (a code of 1,100 characters).
    const std::size_t cardEnds[] = {kLineChars - head.size(), kLineChars - head.size() + 2,
                                    kLineChars - head.size() + 4, 1100};
    using Call = std::function<void(const VantorApi&, const char* code)>;
    const std::vector<std::pair<const char*, Call>> operations = {
        {"RichiestaPIN",
         [](const VantorApi& a, const char* code) {
             a.RichiestaPIN("0001", 4711, code, 1000, nullptr);
         }},
        {"RichiestaPinAdvanced",
         [](const VantorApi& a, const char* code) {
             a.RichiestaPinAdvanced("0001", 4711, code, 1000, "RSSMRA80A01H501U", "R1", "R2", "x");
         }},
        {"InquiryPIN",
         [](const VantorApi& a, const char* code) { a.InquiryPIN("PIN0042", code, nullptr); }},
        {"ConfermaRicarica",
         [](const VantorApi& a, const char* code) {
             a.ConfermaRicarica("0001", 4711, "0000004242", code, 1000);
         }},
    };
    for (const auto& operation : operations) {
        const Call& call = operation.second;
        for (std::size_t length : cardEnds) {
            SCOPED_TRACE(std::string(operation.first) + ", code of " + std::to_string(length));
            const std::string filler(length - kCard.size(), 'A');
            const std::string code = filler + kCard;
            const std::string before = clienttest::vantorLog();
            const Printed printed = run(libs, kVantorPort, kStarted, [&](const Libraries& l) {
                call(l.vantor, code.c_str());
                return std::string();
            });
            const std::string added = clienttest::vantorLog().substr(before.size());
            EXPECT_EQ(hiddenDigitsShown(added, kCard), 0) << added;
            EXPECT_EQ(hiddenDigitsShown(printed.console, kCard), 0) << printed.console;
            const std::string line = (head + filler + maskedForm(kCard)).substr(0, kLineChars);
            EXPECT_TRUE(clienttest::hasLogLine(added, kTag + line)) << added;
        }
    }
}

}  // namespace
