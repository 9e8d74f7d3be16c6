// Long answers through the real client libraries against a fake vantor and a fake kelsid: the
// outcome, operation-data and receipt queries return the whole text with result 0, or 1010 when
// it does not fit the caller's output, did not fit the answer buffer or stopped before the
// server closed; never a cut text with result 0, not even a cut that ends in the checksum of
// what it kept.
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

namespace {

// A cut answer that happens to end in the checksum of what it kept (about one cut in 256): it
// must read as no answer in every query that reads it, whatever field it stops after.

using TwoTextQuery = int (*)(const char* cassa, char* first, char* second);
using BillDataQuery = int (*)(char* transCode, char* datiBolletta);
using KelsidTwoQuery = int (*)(int cassa, const char* ticket, char* out, char* second);
using VoucherStateQuery = int (*)(const char* cassa, const char* unused, char* out);
using VoucherReceiptQuery = int (*)(int unused, const char* ticket, char* out);

// Variants of an answer's free text tried to find one with such cuts.
constexpr int kVariants = 3000;
// The outputs of one call, prefilled with fill: the result and their texts, each followed by '\n'.
QueryRun joined(const std::vector<int>& sizes, const char* fill,
                const std::function<int(Outputs&)>& call) {
    Outputs out(sizes, fill);
    const int result = call(out);
    std::string text;
    for (const std::string& t : out.texts()) text += t + "\n";
    return {result, text};
}

// A query of one library and what its outputs hold when nothing was written.
struct Reader {
    const char* name;
    const char* library;
    Query query;
    std::string untouched;
};

Reader textReader(const char* name, int size) {
    return {name, "vantor",
            [name, size](const LoadedLibrary& lib) {
                const auto f = lib.function<TextQuery>(name);
                return joined({size}, kKeep, [&](Outputs& o) { return f("0001", o[0]); });
            },
            std::string(kKeep) + "\n"};
}

Reader datiReader(const char* name) {
    return {name, "vantor",
            [name](const LoadedLibrary& lib) {
                const auto f = lib.function<DatiOperQuery>(name);
                std::vector<int> sizes(16, 101);
                sizes[8] = 4001;
                return joined(sizes, kKeep, [&](Outputs& o) {
                    return f("0001", 1, "42", o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8],
                             o[9], o[10], o[11], o[12], o[13], o[14], o[15]);
                });
            },
            [] {
                std::string all;
                for (int i = 0; i < 16; ++i) all += std::string(kKeep) + "\n";
                return all;
            }()};
}

Reader kelsidReader(const char* name, int size) {
    return {name, "kelsid",
            [name, size](const LoadedLibrary& lib) {
                const auto f = lib.function<ReceiptQuery>(name);
                return joined({size}, kKeep, [&](Outputs& o) { return f(3, "1234567890", o[0]); });
            },
            std::string(kKeep) + "\n"};
}

// One answer as its server writes it (without its checksum; variant picks its free text), the
// field that carries its result, and every query of either library that reads it.
struct CutCase {
    const char* label;
    int port;
    std::function<std::string(int variant)> body;
    int resultField;
    bool lookAlikeExists;  // a variant has a look-alike cut that keeps the result field
    std::vector<Reader> readers;
};

// The cuts of whole that end in the checksum of the characters before their last two.
struct LookAlikes {
    std::vector<size_t> cuts;  // their lengths
    bool keepResult = false;   // one keeps the result field whole
    bool atFieldEnd = false;   // one of those ends right after a field's ';'
};

LookAlikes lookAlikeCuts(const std::string& whole, int resultField) {
    LookAlikes found;
    size_t resultEnd = 0;
    for (int seen = 0; resultEnd < whole.size(); ++resultEnd)
        if (whole[resultEnd] == ';' && ++seen == resultField) break;
    unsigned char sum = 0;
    for (size_t kept = 0; kept + 2 < whole.size(); ++kept) {
        char ck[3];
        std::snprintf(ck, sizeof ck, "%02X", sum);
        if (whole[kept] == ck[0] && whole[kept + 1] == ck[1]) {
            found.cuts.push_back(kept + 2);
            found.keepResult = found.keepResult || kept > resultEnd;
            found.atFieldEnd = found.atFieldEnd || (kept > resultEnd && whole[kept - 1] == ';');
        }
        sum = static_cast<unsigned char>(sum ^ static_cast<unsigned char>(whole[kept]));
    }
    return found;
}

// The variant of c's answer whose look-alike cuts reach furthest: one right after a field that
// follows the result if there is one, else one that keeps the result, else the first.
int richestVariant(const CutCase& c) {
    int keeping = -1;
    for (int n = 0; n < kVariants; ++n) {
        const LookAlikes found = lookAlikeCuts(withChecksum(c.body(n)), c.resultField);
        if (found.atFieldEnd) return n;
        if (found.keepResult && keeping < 0) keeping = n;
    }
    return keeping < 0 ? 0 : keeping;
}

std::string withNumber(const char* text, int n) {
    return std::string(text) + " " + std::to_string(n);
}

std::string tenDigits(int n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010d", n);
    return digits;
}

std::vector<CutCase> cutCases() {
    const auto datiBody = [](int n) {
        return "ECR;0001;21;42;0;42|IDPIN|PIN|20271231|D4|1000|D6|TERM|PagoPA|" +
               withNumber("RICEVUTA DI PAGAMENTO PAGOPA", n) + "|R2|R3|R4|R5|R6|TRX|ERR;";
    };
    return {
        {"vantor state",
         kVantorPort,
         [](int n) { return "ECR;0001;25;;0;" + std::to_string(100 + n % 11) + ";"; },
         5,
         false,
         {textReader("GetStato", 8),
          textReader("GetStatoRicarica", 8),
          textReader("BolletteGetStato", 8),
          {"GetStatoChiBPE", "kelsid",
           [](const LoadedLibrary& lib) {
               const auto f = lib.function<VoucherStateQuery>("GetStatoChiBPE");
               return joined({8}, kKeep, [&](Outputs& o) { return f("0001", "", o[0]); });
           },
           std::string(kKeep) + "\n"}}},
        {"vantor error code",
         kVantorPort,
         [](int n) { return "ECR;0001;26;;0;" + std::to_string(100 + n % 900) + ";"; },
         5,
         true,
         {textReader("GetNumErr", 8)}},
        {"vantor error text",
         kVantorPort,
         [](int n) { return "ECR;0001;27;;0;" + withNumber("ERRORE PROVIDER", n) + ";"; },
         5,
         true,
         {textReader("GetMsgErr", 100)}},
        {"vantor bill error",
         kVantorPort,
         [](int n) { return "ECR;0001;73;;0;" + withNumber("ERRORE PROVIDER", n) + ";100;"; },
         5,
         true,
         {{"BolletteGetMsgErr", "vantor",
           [](const LoadedLibrary& lib) {
               const auto f = lib.function<TwoTextQuery>("BolletteGetMsgErr");
               return joined({5, 100}, kKeep, [&](Outputs& o) { return f("0001", o[0], o[1]); });
           },
           "keep\nkeep\n"}}},
        // The operation id is emptied before the exchange, whatever the answer.
        {"vantor operation id",
         kVantorPort,
         [](int n) { return "ECR;0001;20;" + tenDigits(n) + ";0;" + tenDigits(4200 + n) + ";"; },
         5,
         true,
         {{"GetIdOperazione", "vantor",
           [](const LoadedLibrary& lib) {
               const auto f =
                   lib.function<int (*)(const char*, const char*, char*)>("GetIdOperazione");
               return joined({21}, kKeep,
                             [&](Outputs& o) { return f("0001", "0000000490", o[0]); });
           },
           "\n"}}},
        {"vantor operation data",
         kVantorPort,
         datiBody,
         5,
         true,
         {datiReader("GetDatiOper"),
          datiReader("GetDatiOperBP"),
          {"GetScontrinoChiBPE", "kelsid",
           [](const LoadedLibrary& lib) {
               const auto f = lib.function<VoucherReceiptQuery>("GetScontrinoChiBPE");
               return joined({2001 + 4}, kKeep, [&](Outputs& o) { return f(0, "", o[0]); });
           },
           std::string(kKeep) + "\n"}}},
        {"vantor bill data",
         kVantorPort,
         [](int n) { return "ECR;;72;;0;" + withNumber("TRX", n) + ";ESITO OK;"; },
         5,
         true,
         {{"GetTransidOperation", "vantor",
           [](const LoadedLibrary& lib) {
               const auto f = lib.function<BillDataQuery>("GetTransidOperation");
               return joined({150, 1024}, kKeep, [&](Outputs& o) { return f(o[0], o[1]); });
           },
           "keep\nkeep\n"}}},
        {"vantor bill receipt",
         kVantorPort,
         [](int n) { return "ECR;0001;74;0;" + withNumber(receiptOf(1500).c_str(), n) + ";"; },
         4,
         true,
         {textReader("BolletteGetScontrino", kBillReceiptSize)}},
        {"vantor outcome",
         kVantorPort,
         [](int n) {
             return "ECR;0001;21;42;0;" + hexOf(withNumber(receiptOf(1000).c_str(), n)) + ";";
         },
         5,
         true,
         {textReader("GetMsgEsito", kOutcomeSize)}},
        {"kelsid state",
         kKelsidPort,
         [](int n) {
             return "ECR;0003;GST;" + tenDigits(n) + ";0;" + std::to_string(100 + n % 11) + ";";
         },
         5,
         false,
         {kelsidReader("GetStato", 8)}},
        {"kelsid error code",
         kKelsidPort,
         [](int n) {
             return "ECR;0003;GNE;" + tenDigits(n) + ";0;" + std::to_string(100 + n % 11) + ";";
         },
         5,
         true,
         {kelsidReader("GetNumErrore", 8)}},
        {"kelsid receipt",
         kKelsidPort,
         [](int n) {
             return "ECR;0003;GSC;1234567890;0;" + withNumber(receiptOf(1500).c_str(), n) + ";";
         },
         5,
         true,
         {kelsidReader("GetScontrino", kKelsidReceiptSize)}},
        {"kelsid receipt and data",
         kKelsidPort,
         [](int n) {
             return "ECR;0003;GSD;1234567890;0;" + withNumber(receiptOf(1500).c_str(), n) +
                    ";DATI AGGIUNTIVI;";
         },
         5,
         true,
         {{"GetScontrinoDatiAgg", "kelsid",
           [](const LoadedLibrary& lib) {
               const auto f = lib.function<KelsidTwoQuery>("GetScontrinoDatiAgg");
               return joined({kKelsidReceiptSize, 150}, kKeep,
                             [&](Outputs& o) { return f(3, "1234567890", o[0], o[1]); });
           },
           "keep\nkeep\n"}}},
    };
}

}  // namespace

TEST_F(WholeAnswers, CutEndingInTheChecksumOfTheRestIs1010InEveryQueryThatReadsIt) {
    LoadedLibrary vantor("vantor");
    LoadedLibrary kelsid("kelsid");
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    const auto ask = [&](const Reader& reader, int port, const std::string& answer) {
        FakeCashServer server(port, replyOf(answer));
        EXPECT_TRUE(server.listening());
        ::testing::internal::CaptureStdout();
        QueryRun run = reader.query(std::string(reader.library) == "vantor" ? vantor : kelsid);
        ::testing::internal::GetCapturedStdout();
        return run;
    };
    int fieldEnds = 0;
    for (const CutCase& c : cutCases()) {
        const std::string whole = withChecksum(c.body(richestVariant(c)));
        const LookAlikes found = lookAlikeCuts(whole, c.resultField);
        EXPECT_TRUE(found.keepResult || !c.lookAlikeExists) << c.label;
        fieldEnds += found.atFieldEnd ? 1 : 0;
        for (const Reader& reader : c.readers) {
            const QueryRun full = ask(reader, c.port, whole);
            EXPECT_EQ(full.result, 0) << c.label << " " << reader.name;
            EXPECT_NE(full.output, reader.untouched) << c.label << " " << reader.name;
            for (size_t cut : found.cuts) {
                const QueryRun run = ask(reader, c.port, whole.substr(0, cut));
                EXPECT_EQ(run.result, kFieldMissing)
                    << c.label << " " << reader.name << " cut to " << whole.substr(0, cut);
                EXPECT_EQ(run.output, reader.untouched)
                    << c.label << " " << reader.name << " cut to " << whole.substr(0, cut);
            }
        }
    }
    // Cuts right after a field's ';' whose next two characters pass for the checksum: only the
    // fields each reader needs tell them from a whole answer.
    EXPECT_GE(fieldEnds, 2);
}

namespace {

// A query with several outputs, the text each output receives from a whole answer, and the
// output whose text the cases stretch: the answer's last field unless told otherwise.
struct SeveralOutputs {
    const char* label;
    const char* library;
    int port;
    std::vector<int> sizes;
    std::vector<std::string> texts;
    size_t stretched;
    std::function<std::string(const std::vector<std::string>& texts)> answer;
    std::function<int(const LoadedLibrary& lib, Outputs& out)> call;
};

// The sixteen outputs of the operation data, riga1 of riga1Size bytes.
std::vector<int> datiSizes(int riga1Size) {
    return {21, 25, 9, 12, 11, 6, 20, 41, riga1Size, 41, 41, 41, 41, 41, 15, 101};
}
std::vector<std::string> datiTexts() {
    return {"IDPIN",  "PIN", "20271231", "D4", "1000", "D6", "TERM", "PagoPA",
            "RIGA 1", "R2",  "R3",       "R4", "R5",   "R6", "TRX",  "ERRORE"};
}
std::string datiAnswer(const std::vector<std::string>& texts) {
    std::string data = "42";
    for (const std::string& t : texts) data += "|" + t;
    return "ECR;0001;21;42;0;" + data + ";";
}
std::function<int(const LoadedLibrary&, Outputs&)> datiCall(const char* name) {
    return [name](const LoadedLibrary& lib, Outputs& o) {
        return lib.function<DatiOperQuery>(name)("0001", 1, "42", o[0], o[1], o[2], o[3], o[4],
                                                 o[5], o[6], o[7], o[8], o[9], o[10], o[11], o[12],
                                                 o[13], o[14], o[15]);
    };
}

std::vector<SeveralOutputs> severalOutputCases() {
    const size_t kMsgErrore = 15;
    const size_t kRiga2 = 9;
    return {
        {"GetDatiOper", "vantor", kVantorPort, datiSizes(4001), datiTexts(), kMsgErrore, datiAnswer,
         datiCall("GetDatiOper")},
        {"GetDatiOperBP", "vantor", kVantorPort, datiSizes(kRiga1SizeBP), datiTexts(), kMsgErrore,
         datiAnswer, datiCall("GetDatiOperBP")},
        // riga1 comes before it: once copied ahead of the refusal.
        {"GetDatiOper riga2", "vantor", kVantorPort, datiSizes(4001), datiTexts(), kRiga2,
         datiAnswer, datiCall("GetDatiOper")},
        // Outputs in the caller's order (code, text); the answer carries the text first.
        {"BolletteGetMsgErr",
         "vantor",
         kVantorPort,
         {5, 100},
         {"100", "ERRORE PROVIDER"},
         0,
         [](const std::vector<std::string>& t) {
             return "ECR;0001;73;;0;" + t[1] + ";" + t[0] + ";";
         },
         [](const LoadedLibrary& lib, Outputs& o) {
             return lib.function<TwoTextQuery>("BolletteGetMsgErr")("0001", o[0], o[1]);
         }},
        {"GetTransidOperation",
         "vantor",
         kVantorPort,
         {150, 1024},
         {"TRX 42", "ESITO OK"},
         1,
         [](const std::vector<std::string>& t) { return "ECR;;72;;0;" + t[0] + ";" + t[1] + ";"; },
         [](const LoadedLibrary& lib, Outputs& o) {
             return lib.function<BillDataQuery>("GetTransidOperation")(o[0], o[1]);
         }},
        {"GetScontrinoDatiAgg",
         "kelsid",
         kKelsidPort,
         {kKelsidReceiptSize, 150},
         {receiptOf(200), "DATI AGGIUNTIVI"},
         1,
         [](const std::vector<std::string>& t) {
             return "ECR;0003;GSD;1234567890;0;" + t[0] + ";" + t[1] + ";";
         },
         [](const LoadedLibrary& lib, Outputs& o) {
             return lib.function<KelsidTwoQuery>("GetScontrinoDatiAgg")(3, "1234567890", o[0],
                                                                        o[1]);
         }},
    };
}

}  // namespace

// The library's own 1010 for a field longer than its output leaves every output as the caller
// filled it, the ones whose fields came first included; the same answer with that field one
// character shorter fills them all.
TEST_F(WholeAnswers, FieldTooLongForItsOutputLeavesEveryOutputUntouched) {
    for (SeveralOutputs c : severalOutputCases()) {
        LoadedLibrary lib(c.library);
        ASSERT_TRUE(lib.loaded()) << lib.error();
        const size_t longest = static_cast<size_t>(c.sizes[c.stretched] - 1);
        c.texts[c.stretched] = std::string(longest, '7');
        for (const bool tooLong : {false, true}) {
            if (tooLong) c.texts[c.stretched] += "8";
            FakeCashServer server(c.port, replyOf(withChecksum(c.answer(c.texts))));
            ASSERT_TRUE(server.listening()) << c.label;
            Outputs out(c.sizes, kKeep);
            ::testing::internal::CaptureStdout();
            const int result = c.call(lib, out);
            ::testing::internal::GetCapturedStdout();
            const std::vector<std::string> expected =
                tooLong ? std::vector<std::string>(c.sizes.size(), kKeep) : c.texts;
            EXPECT_EQ(result, tooLong ? kFieldMissing : 0) << c.label << " too long " << tooLong;
            EXPECT_EQ(out.texts(), expected) << c.label << " too long " << tooLong;
            EXPECT_TRUE(server.waitConnections(1, kConnectionWaitMs)) << c.label;
        }
    }
}
