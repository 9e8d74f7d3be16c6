// Card numbers through both client libraries, at every log level: the requests and answers
// that carry the PIN pad emulator's card number (as the terminal gives it, in 16 and in 19
// places, and written in hexadecimal) and card numbers written in groups (spaces, dashes, and
// their hexadecimal) are logged with the card masked, and no file the libraries write holds
// one in clear; the wire still carries it whole.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Hex.h"
#include "client/client_test_util.h"
#include "sim/FakeCashServer.h"
#include "sim/pinpad_answers.h"
#include "support/cash_register.h"
#include "support/test_home.h"

using clienttest::kKelsidPort;
using clienttest::kVantorPort;
using clienttest::LoadedLibrary;
using sim::FakeCashServer;
using sim::FakeReply;
using testsupport::homeFile;
using testsupport::withChecksum;
using testsupport::writeFile;

namespace {

// The emulator's card number, as the terminal pads it to its 19 places, and in hexadecimal.
const std::string kCard = pinpadsim::kCardNumber;
const std::string kPaddedCard = "000" + kCard;
// The digits a line cut through a card number would show beyond the six a masked one keeps.
const std::string kCardCutAfterHead = kCard.substr(0, 7);
// Card numbers as a host or terminal text writes them, in groups.
const std::string kSpacedCard = "4999 1111 2222 3334";
const std::string kDashedCard = "4999-1111-2222-3335";
const std::string kMaskedSpacedCard = "4999 11** **** 3334";
const std::string kMaskedDashedCard = "4999-11**-****-3335";
// Longer than a line of the socket log, which cuts a message there.
constexpr std::size_t kLongAnswer = 9000;
// The masked forms: first six and last four digits kept.
const std::string kMaskedCard =
    kCard.substr(0, 6) + std::string(kCard.size() - 10, '*') + kCard.substr(kCard.size() - 4);

std::string hexOf(const std::string& text) {
    std::string hex;
    Hex::encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hex);
    return hex;
}

// Every file in the working directory, as one text per file name.
std::vector<std::pair<std::string, std::string>> homeFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::homeFile(""))) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files.emplace_back(entry.path().filename().string(), text.str());
    }
    return files;
}

class LogMasking : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        const std::string debug = std::string("DEBUG=") + GetParam() + "\n";
        writeFile(homeFile("EMV_didazizo.ini"), debug);
        writeFile(homeFile("QX7_MU_ricariche.ini"), debug + "COD_EAN_MAPPING=0\n");
    }
    void TearDown() override { testsupport::resetHome(); }

    bool debugOn() const { return std::string(GetParam()) == "Y"; }

    // Runs call against a fake server on port that answers answer; the request it saw.
    template <typename Call>
    std::string against(int port, const std::string& answer, Call call) {
        FakeCashServer server(port, FakeReply{{answer}});
        EXPECT_TRUE(server.listening());
        ::testing::internal::CaptureStdout();
        call();
        ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(server.waitConnections(1, clienttest::kConnectionWaitMs));
        const auto seen = server.connections();
        return seen.empty() ? "" : seen[0].request;
    }
};

using AdvancedPayment = int (*)(int, long, const char*, const char*, const char*, char*);
using ReceiptAndData = int (*)(int, const char*, char*, char*);
using OutcomeQuery = int (*)(const char*, char*);

TEST_P(LogMasking, NoFileOfEitherLibraryHoldsACardNumberInClear) {
    {
        LoadedLibrary kelsid("kelsid");
        ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
        // The card in a request, and in the receipt and the additional data of an answer.
        const std::string request = against(kKelsidPort, withChecksum("ECR;0003;PAD;1;0;"), [&] {
            char ticket[11] = {};
            kelsid.function<AdvancedPayment>("PagamentoADV")(2, 1250, kCard.c_str(), "R1", "R2",
                                                             ticket);
        });
        EXPECT_NE(request.find(kCard), std::string::npos) << "the wire carries it whole";
        const std::string gsd =
            withChecksum("ECR;0003;GSD;1234567890;0;CARTA " + kCard + "\nCARTA " + kSpacedCard +
                         "\nCARTA " + kDashedCard + "\nEUR 12,50\n;PB|" + kPaddedCard + ";");
        against(kKelsidPort, gsd, [&] {
            std::vector<char> receipt(7999), data(150);
            EXPECT_EQ(kelsid.function<ReceiptAndData>("GetScontrinoDatiAgg")(
                          3, "1234567890", receipt.data(), data.data()),
                      0);
            EXPECT_EQ(std::string(data.data()), "PB|" + kPaddedCard) << "the till gets it whole";
        });
    }
    {
        LoadedLibrary vantor("vantor");
        ASSERT_TRUE(vantor.loaded()) << vantor.error();
        // The card in clear in one field and written in hexadecimal in the outcome, alone and
        // in groups.
        const std::string answer = withChecksum(
            "ECR;0001;21;" + kCard + ";0;" +
            hexOf("CARTA " + kCard + "\nPAN:" + kSpacedCard + "\nPAN:" + kDashedCard + "\n") + ";");
        against(kVantorPort, answer, [&] {
            std::vector<char> outcome(45000);
            EXPECT_EQ(vantor.function<OutcomeQuery>("GetMsgEsito")("0001", outcome.data()), 0);
        });
    }
    {
        LoadedLibrary kelsid("kelsid");
        ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
        // An answer longer than a line of libkelsid's socket log, full of card numbers:
        // whatever the head before it, one of these shifts puts the line's end inside one.
        std::string cards;
        while (cards.size() < kLongAnswer) cards += kCard + " ";
        for (std::size_t shift = 0; shift <= kCard.size(); ++shift) {
            const std::string gsd = withChecksum("ECR;0003;GSD;1234567890;0;" +
                                                 std::string(shift, 'x') + cards + ";PB|X;");
            against(kKelsidPort, gsd, [&] {
                std::vector<char> receipt(7999), data(150);
                kelsid.function<ReceiptAndData>("GetScontrinoDatiAgg")(3, "1234567890",
                                                                       receipt.data(), data.data());
            });
        }
    }
    const auto files = homeFiles();
    for (const auto& [name, text] : files) {
        for (const std::string& clear :
             {kCard, kPaddedCard, hexOf(kCard), kCardCutAfterHead, kSpacedCard, kDashedCard,
              hexOf(kSpacedCard), hexOf(kDashedCard)})
            EXPECT_EQ(text.find(clear), std::string::npos) << name << " holds " << clear;
    }
    // With DEBUG=Y the lines are there, masked; with DEBUG=N they are not written at all.
    EXPECT_EQ(clienttest::kelsidLog().find(kMaskedCard) != std::string::npos, debugOn())
        << clienttest::kelsidLog();
    EXPECT_EQ(clienttest::vantorLog().find(kMaskedCard) != std::string::npos, debugOn())
        << clienttest::vantorLog();
    for (const std::string& grouped : {kMaskedSpacedCard, kMaskedDashedCard})
        EXPECT_EQ(clienttest::kelsidLog().find(grouped) != std::string::npos, debugOn())
            << clienttest::kelsidLog();
}

// The digits of each card number in text a masked line must hide: those after its first six and
// before its last four, as positions in text.
std::vector<std::size_t> hiddenDigits(const std::string& text,
                                      const std::vector<std::string>& cards) {
    std::vector<std::size_t> hidden;
    for (const std::string& card : cards) {
        const std::size_t at = text.find(card);
        if (at == std::string::npos) continue;
        std::size_t digits = 0;
        for (char c : card) digits += std::isdigit(static_cast<unsigned char>(c)) ? 1 : 0;
        for (std::size_t i = 0, seen = 0; i < card.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(card[i]))) continue;
            if (seen >= 6 && seen + 4 < digits) hidden.push_back(at + i);
            ++seen;
        }
    }
    return hidden;
}

// Reads every copy of an answer in a log text (found by its head in clear, its outcome text in
// hexadecimal after it) as the characters it encodes: the hidden digits any copy shows in
// clear, and how many copies were read.
std::string hiddenDigitsShown(const std::string& log, const std::string& head,
                              const std::string& outcome, const std::vector<std::size_t>& hidden,
                              std::size_t& copies) {
    std::string shown;
    for (std::size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
        ++copies;
        const std::size_t hex = at + head.size();
        for (std::size_t digit : hidden) {
            const std::size_t pair = hex + 2 * digit;
            if (pair + 1 >= log.size() || log[pair] == '*' || log[pair + 1] == '*') continue;
            unsigned char byte = 0;
            if (Hex::decode(&log[pair], 1, &byte) && static_cast<char>(byte) == outcome[digit])
                shown += static_cast<char>(byte);
        }
    }
    return shown;
}

TEST_P(LogMasking, VantorOutcomeInHexadecimalShowsNoCardDigitInClear) {
    LoadedLibrary vantor("vantor");
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    // Card numbers in dashed groups after texts whose codes are decimal digits: 16 digits in an
    // outcome line, 15 and 14 in a receipt.
    const std::vector<std::string> cards = {kDashedCard, "3714-496353-98431", "3056-930902-5904"};
    const std::string outcome = "CARTA " + cards[0] + " FINE\nRICEVUTA\nCARTA " + cards[1] +
                                "\nCARTA " + cards[2] + "\nEUR 12,50\n";
    const std::string head = "ECR;0001;21;1234567890;0;";
    for (bool upper : {false, true}) {
        std::string hex;
        Hex::encode(reinterpret_cast<const unsigned char*>(outcome.data()), outcome.size(), hex,
                    upper);
        against(kVantorPort, withChecksum(head + hex + ";"), [&] {
            std::vector<char> text(45000);
            EXPECT_EQ(vantor.function<OutcomeQuery>("GetMsgEsito")("0001", text.data()), 0);
            EXPECT_EQ(std::string(text.data()), outcome) << "the caller gets it whole";
        });
    }
    std::size_t copies = 0;
    const auto hidden = hiddenDigits(outcome, cards);
    for (const auto& [name, text] : homeFiles())
        EXPECT_EQ(hiddenDigitsShown(text, head, outcome, hidden, copies), "") << name;
    // With DEBUG=Y the answers are logged, masked; with DEBUG=N they are not written at all.
    EXPECT_EQ(copies > 0, debugOn()) << clienttest::vantorLog();
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, LogMasking, ::testing::Values("Y", "N"));

}  // namespace
