// Long answers through the real client libraries against a fake vantor and a fake kelsid: the
// outcome, operation-data and receipt queries return the whole text with result 0, or 1010 when
// it does not fit the caller's output, did not fit the answer buffer or stopped before the
// server closed; never a cut text with result 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/Hex.h"
#include "client/client_test_util.h"
#include "sim/FakeCashServer.h"
#include "support/cash_register.h"
#include "support/test_home.h"

using clienttest::kConnectionWaitMs;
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

constexpr int kFieldMissing = 1010;
constexpr const char* kKeep = "keep";
// The caller's outputs: vantor's outcome text, bill receipt and operation-data riga1, and
// kelsid's receipt.
constexpr int kOutcomeSize = 45000;
constexpr int kBillReceiptSize = 5000;
constexpr int kRiga1SizeBP = 50000;
constexpr int kKelsidReceiptSize = 7999;
// Pause between the pieces of an answer sent in several segments.
constexpr int kSegmentPauseMs = 150;

// A receipt of exactly length characters: lines of a PagoPA payment receipt, as the host sends
// them, repeated.
std::string receiptOf(size_t length) {
    static const char* const kLines[] = {
        "RICEVUTA DI PAGAMENTO PAGOPA\n", "ENTE CREDITORE: COMUNE DI ROMA\n",
        "CODICE AVVISO 3012 3456 7890 1234 56\n", "IMPORTO EUR 125,40 COMMISSIONE EUR 1,50\n",
        "ID TRANSAZIONE 4B7C9D0E1F2A3B4C\n"};
    std::string text;
    for (size_t i = 0; text.size() < length; ++i) text += kLines[i % 5];
    text.resize(length);
    return text;
}

std::string hexOf(const std::string& text) {
    std::string hex;
    Hex::encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hex);
    return hex;
}

// The answer as the server sends it, in pieces of at most piece bytes (0: one piece).
FakeReply replyOf(const std::string& answer, size_t piece = 0, bool holdOpen = false) {
    FakeReply reply;
    reply.pauseMs = kSegmentPauseMs;
    reply.holdOpen = holdOpen;
    if (piece == 0) piece = answer.size();
    for (size_t at = 0; at < answer.size(); at += piece)
        reply.chunks.push_back(answer.substr(at, piece));
    return reply;
}

std::string outcomeAnswer(const std::string& text) {
    return withChecksum("ECR;0001;21;;0;" + hexOf(text) + ";");
}
std::string billReceiptAnswer(const std::string& text) {
    return withChecksum("ECR;0001;74;0;" + text + ";");
}
std::string datiOperAnswer(const std::string& riga1) {
    return withChecksum("ECR;;21;;0;4242|ID|PIN|20271231|D4|1000|D6|TERM|PagoPA|" + riga1 +
                        "|R2|R3|R4|R5|R6|TRX|;");
}
std::string kelsidReceiptAnswer(const std::string& text) {
    return withChecksum("ECR;0003;GSC;1234567890;0;" + text + ";");
}

// One query of a library: its result and the text of its output.
struct QueryRun {
    int result;
    std::string output;
};
using Query = std::function<QueryRun(const LoadedLibrary& lib)>;

QueryRun oneOutput(int size, const char* fill, const std::function<int(char*)>& call) {
    Outputs out({size}, fill);
    const int result = call(out[0]);
    return {result, out.texts()[0]};
}

// A server's answer whose closing checksum was spoilt or lost on its way.
std::string withWrongChecksum(const std::string& text) {
    const std::string good = withChecksum(text);
    return text + (good.substr(text.size()) == "00" ? "01" : "00");
}

// The answer sent one byte at a time with pauseMs between them (still closed at its end).
FakeReply trickled(const std::string& answer, int pauseMs) {
    FakeReply reply;
    reply.pauseMs = pauseMs;
    for (const char c : answer) reply.chunks.emplace_back(1, c);
    return reply;
}

// The queries' signatures (libvantor and libkelsid both export a GetStato of their own, so their
// headers do not go together).
using TextQuery = int (*)(const char* cassa, char* out);
using DatiOperQuery = int (*)(const char*, unsigned long, const char*, char*, char*, char*, char*,
                              char*, char*, char*, char*, char*, char*, char*, char*, char*, char*,
                              char*, char*);
using ReceiptQuery = int (*)(int cassa, const char* ticket, char* out);

const Query kGetMsgEsito = [](const LoadedLibrary& lib) {
    const auto f = lib.function<TextQuery>("GetMsgEsito");
    // The caller zeroes the output: the decoding writes no terminator.
    return oneOutput(kOutcomeSize, "", [&](char* out) { return f("0001", out); });
};
const Query kBolletteGetScontrino = [](const LoadedLibrary& lib) {
    const auto f = lib.function<TextQuery>("BolletteGetScontrino");
    return oneOutput(kBillReceiptSize, kKeep, [&](char* out) { return f("0001", out); });
};
const Query kGetDatiOperBP = [](const LoadedLibrary& lib) {
    const auto f = lib.function<DatiOperQuery>("GetDatiOperBP");
    std::vector<int> sizes(16, 101);
    sizes[8] = kRiga1SizeBP;
    Outputs out(sizes, kKeep);
    const int result =
        f("0001", 0, "", out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8],
          out[9], out[10], out[11], out[12], out[13], out[14], out[15]);
    return QueryRun{result, out.texts()[8]};
};
const Query kVantorGetStato = [](const LoadedLibrary& lib) {
    const auto f = lib.function<TextQuery>("GetStato");
    return oneOutput(8, kKeep, [&](char* out) { return f("0001", out); });
};
const Query kKelsidGetStato = [](const LoadedLibrary& lib) {
    const auto f = lib.function<ReceiptQuery>("GetStato");
    return oneOutput(8, kKeep, [&](char* out) { return f(3, "1234567890", out); });
};
const Query kGetScontrino = [](const LoadedLibrary& lib) {
    const auto f = lib.function<ReceiptQuery>("GetScontrino");
    return oneOutput(kKelsidReceiptSize, kKeep, [&](char* out) { return f(3, "1234567890", out); });
};

struct Case {
    const char* label;
    const char* library;
    int port;
    FakeReply reply;
    Query query;
    int result;
    std::string output;
};

class WholeAnswers : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        writeFile(homeFile("QX7_MU_ricariche.ini"), "DEBUG=N\nCOD_EAN_MAPPING=0\n");
        writeFile(homeFile("EMV_didazizo.ini"), "DEBUG=N\n");
    }
    void TearDown() override { testsupport::resetHome(); }

    void runCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            LoadedLibrary lib(c.library);
            ASSERT_TRUE(lib.loaded()) << lib.error();
            FakeCashServer server(c.port, c.reply);
            ASSERT_TRUE(server.listening()) << c.label;
            ::testing::internal::CaptureStdout();
            const QueryRun run = c.query(lib);
            ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(run.result, c.result) << c.label;
            EXPECT_EQ(run.output.size(), c.output.size()) << c.label;
            EXPECT_TRUE(run.output == c.output) << c.label;
            EXPECT_TRUE(server.waitConnections(1, kConnectionWaitMs)) << c.label;
        }
    }
};

}  // namespace

TEST_F(WholeAnswers, LongTextsArriveWholeOrAre1010NeverCut) {
    const std::string pagoPa = receiptOf(2415);
    const std::string longest = receiptOf(kOutcomeSize - 1);
    const std::string billReceipt = receiptOf(kBillReceiptSize - 1);
    const std::string riga1 = receiptOf(44999);
    const std::string kelsidReceipt = receiptOf(kKelsidReceiptSize - 1);
    runCases({
        // The PagoPA receipt that one 4096-byte receive used to cut to 2040 characters.
        {"PagoPA receipt", "vantor", kVantorPort, replyOf(outcomeAnswer(pagoPa)), kGetMsgEsito, 0,
         pagoPa},
        {"PagoPA receipt in segments", "vantor", kVantorPort, replyOf(outcomeAnswer(pagoPa), 1000),
         kGetMsgEsito, 0, pagoPa},
        {"longest outcome vantor keeps", "vantor", kVantorPort, replyOf(outcomeAnswer(longest)),
         kGetMsgEsito, 0, longest},
        // One character more than the caller's output holds with its terminator.
        {"outcome longer than the output", "vantor", kVantorPort,
         replyOf(outcomeAnswer(longest + "X")), kGetMsgEsito, kFieldMissing, ""},
        {"outcome answer longer than the answer buffer", "vantor", kVantorPort,
         replyOf(outcomeAnswer(receiptOf(kOutcomeSize + 1000))), kGetMsgEsito, kFieldMissing, ""},
        {"bill receipt over 4096 bytes", "vantor", kVantorPort,
         replyOf(billReceiptAnswer(billReceipt), 3000), kBolletteGetScontrino, 0, billReceipt},
        {"bill receipt longer than the output", "vantor", kVantorPort,
         replyOf(billReceiptAnswer(billReceipt + "X")), kBolletteGetScontrino, kFieldMissing,
         kKeep},
        {"operation data with the record's longest text", "vantor", kVantorPort,
         replyOf(datiOperAnswer(riga1), 7000), kGetDatiOperBP, 0, riga1},
        {"kelsid receipt", "kelsid", kKelsidPort, replyOf(kelsidReceiptAnswer(kelsidReceipt), 2000),
         kGetScontrino, 0, kelsidReceipt},
        {"kelsid receipt longer than the output", "kelsid", kKelsidPort,
         replyOf(kelsidReceiptAnswer(kelsidReceipt + "X")), kGetScontrino, kFieldMissing, kKeep},
        {"kelsid answer longer than the answer buffer", "kelsid", kKelsidPort,
         replyOf(kelsidReceiptAnswer(receiptOf(12000))), kGetScontrino, kFieldMissing, kKeep},
    });
}

// A server that stops in the middle of an answer and keeps the connection open: after the
// library's wait the query gives 1010 and the output is left as it was.
TEST_F(WholeAnswers, AnswerThatStopsBeforeTheServerClosesIs1010) {
    const std::string pagoPa = receiptOf(2415);
    const std::string outcome = outcomeAnswer(pagoPa);
    const std::string receipt = kelsidReceiptAnswer(receiptOf(3000));
    runCases({
        {"outcome stopped", "vantor", kVantorPort,
         replyOf(outcome.substr(0, outcome.size() / 2), 0, true), kGetMsgEsito, kFieldMissing, ""},
        {"kelsid receipt stopped", "kelsid", kKelsidPort,
         replyOf(receipt.substr(0, receipt.size() / 2), 0, true), kGetScontrino, kFieldMissing,
         kKeep},
    });
    EXPECT_NE(clienttest::vantorLog().find("Risposta interrotta dopo"), std::string::npos);
    EXPECT_NE(clienttest::kelsidLog().find("Risposta interrotta dopo"), std::string::npos);
}

// An answer that the server's close cut, whose checksum is wrong or missing, is no answer: 1010
// and the output left as it was, never the fields that happened to arrive. The server's bare
// refusal, which has no checksum, still reads as 1011.
TEST_F(WholeAnswers, CutOrWronglyCheckedAnswersAre1010) {
    const std::string vantorState = withChecksum("ECR;0001;25;;0;105;");
    const std::string kelsidState = withChecksum("ECR;0003;GST;1234567890;0;105;");
    const std::string outcome = outcomeAnswer(receiptOf(3000));
    const std::string receipt = kelsidReceiptAnswer(receiptOf(3000));
    const size_t kCut = 5;
    runCases({
        {"vantor state whole", "vantor", kVantorPort, replyOf(vantorState), kVantorGetStato, 0,
         "105"},
        // Cut by five bytes it read as state "1" with result 0.
        {"vantor state cut", "vantor", kVantorPort,
         replyOf(vantorState.substr(0, vantorState.size() - kCut)), kVantorGetStato, kFieldMissing,
         kKeep},
        {"vantor state without checksum", "vantor", kVantorPort,
         replyOf(vantorState.substr(0, vantorState.size() - 2)), kVantorGetStato, kFieldMissing,
         kKeep},
        {"vantor state with a wrong checksum", "vantor", kVantorPort,
         replyOf(withWrongChecksum("ECR;0001;25;;0;105;")), kVantorGetStato, kFieldMissing, kKeep},
        {"outcome cut to three quarters", "vantor", kVantorPort,
         replyOf(outcome.substr(0, outcome.size() * 3 / 4)), kGetMsgEsito, kFieldMissing, ""},
        {"kelsid state cut", "kelsid", kKelsidPort,
         replyOf(kelsidState.substr(0, kelsidState.size() - kCut)), kKelsidGetStato, kFieldMissing,
         kKeep},
        {"kelsid state with a wrong checksum", "kelsid", kKelsidPort,
         replyOf(withWrongChecksum("ECR;0003;GST;1234567890;0;105;")), kKelsidGetStato,
         kFieldMissing, kKeep},
        {"kelsid receipt cut", "kelsid", kKelsidPort,
         replyOf(receipt.substr(0, receipt.size() - kCut)), kGetScontrino, kFieldMissing, kKeep},
        {"kelsid bare refusal", "kelsid", kKelsidPort, replyOf("1011"), kKelsidGetStato, 1011,
         kKeep},
    });
    EXPECT_NE(clienttest::vantorLog().find("senza checksum valido: scartata"), std::string::npos);
    EXPECT_NE(clienttest::kelsidLog().find("senza checksum valido: scartata"), std::string::npos);
}

// A server that trickles its answer a byte at a time cannot hold the till: the whole answer must
// be in within one deadline (5 s from its first byte), after which it is 1010. Trickled as here
// the answer would take more than twice as long and read as result 0.
TEST_F(WholeAnswers, TrickledAnswerIs1010AfterOneDeadline) {
    const int kPauseMs = 400;
    runCases({
        {"vantor state trickled", "vantor", kVantorPort,
         trickled(withChecksum("ECR;0001;25;;0;105;"), kPauseMs), kVantorGetStato, kFieldMissing,
         kKeep},
        {"kelsid state trickled", "kelsid", kKelsidPort,
         trickled(withChecksum("ECR;0003;GST;1234567890;0;105;"), kPauseMs), kKelsidGetStato,
         kFieldMissing, kKeep},
    });
    EXPECT_NE(clienttest::kelsidLog().find("Risposta interrotta dopo"), std::string::npos);
}
