// The natives of both bridges through the real client libraries against a fake kelsid or vantor
// on its fixed port, in a Java virtual machine of the invocation API: an answer one character
// longer than its Java array is 1010 with every output array as it was (never a part of the
// answer, never -1), a missing output array is -1 with nothing sent, an answer that the client
// library itself refuses (1010) leaves the arrays as they were, and every output and drawn
// ticket takes the longest text its library writes whole into an array it fills exactly.
#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/Hex.h"
#include "jni/jvm_driver.h"
#include "sim/FakeCashServer.h"
#include "support/cash_register.h"
#include "support/test_home.h"
#include "wire/FieldLimits.h"

using jnitest::filledArray;
using jnitest::javaEnv;
using jnitest::LoadedBridge;
using jnitest::LocalFrame;
using jnitest::shown;
using jnitest::textArray;

namespace {

constexpr int kKelsidPort = 30000;
constexpr int kVantorPort = 30101;
constexpr jint kAnswerTooLong = 1010;
// How long the fake server may take to record a request that was sent (a loaded machine).
constexpr int kConnectionWaitMs = 5000;
constexpr jchar kSentinel = 'x';

using Arrays = std::vector<jcharArray>;

// One query native: the server it asks, the answer (without checksum), the text each output
// array receives from it, and a call of the native with the given output arrays.
struct Query {
    const char* name;
    int port;
    std::string answer;
    std::vector<std::string> texts;
    std::function<jint(const Arrays&)> call;
};

class JniAnswerFit : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        testsupport::writeFile(testsupport::homeFile("EMV_didazizo.ini"), "DEBUG=N\n");
        testsupport::writeFile(testsupport::homeFile("QX7_MU_ricariche.ini"),
                               "DEBUG=N\nCOD_EAN_MAPPING=0\n");
        for (const char* library : {"libvantor.so", "libkelsid.so"}) {
            std::filesystem::copy_file(testsupport::buildDir() + "/" + library,
                                       testsupport::homeFile(library),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        env = javaEnv();
    }
    void TearDown() override { testsupport::resetHome(); }

    template <typename... Args>
    jint call(const LoadedBridge& bridge, const char* name, Args... args) const {
        return bridge.call(env, name, args...);
    }

    // Arrays filled with the sentinel, of the given lengths (-1: a null array).
    Arrays arrays(const std::vector<jsize>& lengths) const {
        Arrays out;
        for (const jsize n : lengths)
            out.push_back(n < 0 ? nullptr : filledArray(env, n, kSentinel));
        return out;
    }

    // Every non-null array still holds only the sentinel.
    void expectUntouched(const Arrays& out) const {
        for (std::size_t k = 0; k < out.size(); ++k) {
            if (out[k] == nullptr) continue;
            const std::string sentinels(env->GetArrayLength(out[k]), static_cast<char>(kSentinel));
            EXPECT_EQ(shown(env, out[k]), sentinels) << "array " << k;
        }
    }

    // Calls the native (call) with arrays of the given lengths against a fake server on port
    // answering answer: its result, the arrays and whether a request reached the server.
    jint ask(int port, const std::function<jint(const Arrays&)>& call, const std::string& answer,
             const std::vector<jsize>& lengths, Arrays* out, bool* sent) const {
        sim::FakeCashServer server(port, sim::FakeReply{{testsupport::withChecksum(answer)}});
        EXPECT_TRUE(server.listening());
        *out = arrays(lengths);
        const jint result = call(*out);
        EXPECT_FALSE(env->ExceptionCheck());
        env->ExceptionClear();
        lastRequest = requestOf(server, sent);
        return result;
    }
    jint ask(const Query& q, const std::string& answer, const std::vector<jsize>& lengths,
             Arrays* out, bool* sent) const {
        return ask(q.port, q.call, answer, lengths, out, sent);
    }

    // The request the server got, empty when none reached it; *sent tells whether one did.
    static std::string requestOf(const sim::FakeCashServer& server, bool* sent) {
        *sent = server.connectionAttempted() && server.waitConnections(1, kConnectionWaitMs) &&
                !server.connections()[0].request.empty();
        return *sent ? server.connections()[0].request : std::string();
    }

    JNIEnv* env = nullptr;
    // The request of the last ask, empty when none was sent.
    mutable std::string lastRequest;
};

std::vector<jsize> lengthsOf(const std::vector<std::string>& texts) {
    std::vector<jsize> lengths;
    for (const std::string& t : texts) lengths.push_back(static_cast<jsize>(t.size()));
    return lengths;
}

// A receipt as kelsid hands it on, of several lines.
const std::string kReceipt =
    "PAGAMENTO CON CARTA\nIMPORTO EUR 12,50\nAUT. 123456\nOPERAZIONE ESEGUITA\n";
const std::string kExtraData = "07|4000123412341234";
const std::string kClosingReceipt = "CHIUSURA BUONI\nTOTALE 3";

// An output array that does not take its answer: one character short of it (1010 once the
// answer came) or missing (-1 before anything is sent).
struct Unfit {
    const char* what;
    bool missing;
    jint result;
    bool sent;
};
const Unfit kUnfits[] = {{" one short", false, kAnswerTooLong, true},
                         {" missing", true, -1, false}};

TEST_F(JniAnswerFit, AnAnswerOneLongerThanItsArrayIs1010WithEveryArrayAsItWas) {
    LoadedBridge bridge("libkelsid-jni.so", testsupport::home());
    auto ticket = [&] { return textArray(env, "1234567890"); };
    const jint cassa = 3;
    const std::vector<Query> queries = {
        {"GetScontrino",
         kKelsidPort,
         "ECR;0003;GSC;1234567890;0;" + kReceipt + ";",
         {kReceipt},
         [&](const Arrays& o) {
             return call(bridge, KELSID("GetScontrino"), cassa, ticket(), o[0]);
         }},
        {"GetScontrinoDatiAgg",
         kKelsidPort,
         "ECR;0003;GSD;1234567890;0;" + kReceipt + ";" + kExtraData + ";",
         {kReceipt, kExtraData},
         [&](const Arrays& o) {
             return call(bridge, KELSID("GetScontrinoDatiAgg"), cassa, ticket(), o[0], o[1]);
         }},
        {"GetStato",
         kKelsidPort,
         "ECR;0003;GST;1234567890;0;105;",
         {"105"},
         [&](const Arrays& o) { return call(bridge, KELSID("GetStato"), cassa, ticket(), o[0]); }},
        {"GetMsgErrore",
         kKelsidPort,
         "ECR;0003;GER;1234567890;0;TEXT123;",
         {"TEXT123"},
         [&](const Arrays& o) {
             return call(bridge, KELSID("GetMsgErrore"), cassa, ticket(), o[0]);
         }},
        {"GetNumErrore",
         kKelsidPort,
         "ECR;0003;GNE;1234567890;0;011;",
         {"011"},
         [&](const Arrays& o) {
             return call(bridge, KELSID("GetNumErrore"), cassa, ticket(), o[0]);
         }},
        {"GetStatoChiBPE",
         kVantorPort,
         "ECR;0001;25;;0;107;",
         {"107"},
         [&](const Arrays& o) {
             return call(bridge, KELSID("GetStatoChiBPE"), textArray(env, "0001"), ticket(), o[0]);
         }},
        {"GetScontrinoChiBPE",
         kVantorPort,
         "ECR;;21;;0;4242|F2|F3|F4|F5|F6|F7|F8|F9|" + kClosingReceipt + "|F11;",
         {kClosingReceipt},
         [&](const Arrays& o) {
             return call(bridge, KELSID("GetScontrinoChiBPE"), jlong{0}, ticket(), o[0]);
         }},
    };
    for (const Query& q : queries) {
        const std::vector<jsize> exact = lengthsOf(q.texts);
        Arrays out;
        bool sent = false;
        {
            SCOPED_TRACE(std::string(q.name) + " into arrays just long enough");
            LocalFrame frame(env);
            EXPECT_EQ(ask(q, q.answer, exact, &out, &sent), 0);
            EXPECT_TRUE(sent);
            for (std::size_t k = 0; k < out.size(); ++k) EXPECT_EQ(shown(env, out[k]), q.texts[k]);
        }
        for (const Unfit& unfit : kUnfits) {
            for (std::size_t k = 0; k < exact.size(); ++k) {
                SCOPED_TRACE(std::string(q.name) + ": array " + std::to_string(k) + unfit.what);
                LocalFrame frame(env);
                std::vector<jsize> lengths = exact;
                lengths[k] = unfit.missing ? -1 : lengths[k] - 1;
                EXPECT_EQ(ask(q, q.answer, lengths, &out, &sent), unfit.result);
                EXPECT_EQ(sent, unfit.sent);
                expectUntouched(out);
            }
        }
    }
}

// libkelsid gives 1010 for an answer whose field is longer than its output (a state of eight
// characters, additional data of 150 after a receipt it has already written), libvantor for an
// error code of eight: the bridges copy nothing back, the arrays keep what they held.
TEST_F(JniAnswerFit, AnAnswerTheLibraryRefusesLeavesTheArraysOfBothBridges) {
    struct Refused {
        const char* bridge;
        Query query;
        std::vector<jsize> lengths;
    };
    LoadedBridge kelsid("libkelsid-jni.so", testsupport::home());
    LoadedBridge vantor("libvantor-jni.so", testsupport::home());
    auto ticket = [&] { return textArray(env, "1234567890"); };
    const jint cassa = 3;
    const std::vector<Refused> rows = {
        {"libkelsid-jni",
         {"GetStato",
          kKelsidPort,
          "ECR;0003;GST;1234567890;0;12345678;",
          {},
          [&](const Arrays& o) { return call(kelsid, KELSID("GetStato"), cassa, ticket(), o[0]); }},
         {20}},
        {"libkelsid-jni",
         {"GetScontrinoDatiAgg",
          kKelsidPort,
          "ECR;0003;GSD;1234567890;0;RICEVUTA;" + std::string(150, 'd') + ";",
          {},
          [&](const Arrays& o) {
              return call(kelsid, KELSID("GetScontrinoDatiAgg"), cassa, ticket(), o[0], o[1]);
          }},
         {200, 200}},
        {"libvantor-jni",
         {"GetNumErr",
          kVantorPort,
          "ECR;0001;26;;0;E0420000;",
          {},
          [&](const Arrays& o) {
              return call(vantor, RICARICHE("GetNumErr"), textArray(env, "0001"), o[0]);
          }},
         {6}},
    };
    for (const Refused& row : rows) {
        SCOPED_TRACE(std::string(row.bridge) + " " + row.query.name);
        LocalFrame frame(env);
        Arrays out;
        bool sent = false;
        EXPECT_EQ(ask(row.query, row.query.answer, row.lengths, &out, &sent), kAnswerTooLong);
        EXPECT_TRUE(sent);
        expectUntouched(out);
    }
}

// N of a copy-back that takes whatever text fits its array (N = the array's length or the
// text's), in place of a fixed N.
constexpr jsize kAsItFits = 0;

// One output of a native at its limit: the longest text its client library writes into it (the
// library's buffer less the terminator; riga1 of GetDatiOperBP: kLongRiga1 below), the least
// array the native accepts before the query (0: any) and the N of its copy-back.
struct Limit {
    const char* output;
    std::size_t longest;
    jsize needed;
    jsize copied;
    // IdTransazione: a longer text is cut to longest by the library, never refused.
    bool cutToLongest;

    // The longest text that comes back whole, and the array length it fills exactly.
    std::size_t whole() const {
        return copied == kAsItFits ? longest : std::min(longest, static_cast<std::size_t>(copied));
    }
    jsize exact() const { return copied == kAsItFits ? static_cast<jsize>(whole()) : copied; }
};

// An output copied as it fits its array (which must hold needed before the query), and one
// copied with a fixed N, which its array must hold before the query.
Limit asItFits(const char* output, std::size_t longest, jsize needed = 0) {
    return {output, longest, needed, kAsItFits, false};
}
Limit fixedCopy(const char* output, std::size_t longest, jsize copied, bool cut = false) {
    return {output, longest, copied, copied, cut};
}

// A query native with every output at its limit: the server it asks, its answer (without the
// checksum) around the outputs' texts in the order of outputs, and its call with the output
// arrays in that order. A text too long for its array is 1010 (GetMsgEsito alone: -1).
struct LimitedQuery {
    const char* name;
    int port;
    std::function<std::string(const std::vector<std::string>&)> answer;
    std::vector<Limit> outputs;
    std::function<jint(const Arrays&)> call;
    jint tooLong = kAnswerTooLong;
};

// A text of n letters that shows where it was cut, each output's starting at its own letter.
std::string lettersOf(std::size_t n, std::size_t output) {
    constexpr std::size_t kLetters = 26;
    std::string text(n, 'A');
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('A' + (output + i) % kLetters);
    return text;
}

// text as a Java array of n characters shows it: then U+0000 up to n.
std::string padded(const std::string& text, jsize n) {
    std::string shownText = text;
    for (std::size_t i = text.size(); i < static_cast<std::size_t>(n); ++i) shownText += "\\0";
    return shownText;
}

// text as vantor sends an outcome: two hexadecimal digits a character.
std::string hexOf(const std::string& text) {
    std::string hex;
    Hex::encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hex);
    return hex;
}

// vantor's operation data answer of the native with code: the data field's sixteen '|' parts
// after its first, parts[k] at place at[k], the other parts empty.
std::function<std::string(const std::vector<std::string>&)> operationData(
    const std::string& code, std::vector<std::size_t> at) {
    return [code, at](const std::vector<std::string>& texts) {
        std::vector<std::string> parts(FieldLimits::kOperationDataParts);
        for (std::size_t k = 0; k < at.size(); ++k) parts[at[k]] = texts[k];
        std::string data = "DATI";
        for (const std::string& part : parts) data += "|" + part;
        return "ECR;0001;" + code + ";;0;" + data + ";";
    };
}

// An answer of one output in field 6 after head.
std::function<std::string(const std::vector<std::string>&)> oneField(const std::string& head) {
    return [head](const std::vector<std::string>& t) { return head + t[0] + ";"; };
}

class OutputLimits : public JniAnswerFit {
  protected:
    // Each output's text of its whole() length.
    static std::vector<std::string> wholeTexts(const LimitedQuery& q) {
        std::vector<std::string> texts;
        for (std::size_t k = 0; k < q.outputs.size(); ++k)
            texts.push_back(lettersOf(q.outputs[k].whole(), k));
        return texts;
    }

    // Every output at its longest whole text into arrays it fills exactly: result 0, each text
    // copied whole. Then for each output in turn, the other outputs as before:
    //   - its array one shorter: -1 with nothing sent when the array is then shorter than the
    //     native accepts, else the native's refusal after the query; every array as it was;
    //   - one character more (and the library's longest, when longer than its copy): 1010 with
    //     every array as it was, or, for an output the library cuts, its text cut to longest.
    void expectLimits(const LimitedQuery& q) {
        const std::vector<std::string> texts = wholeTexts(q);
        std::vector<jsize> exact;
        for (const Limit& limit : q.outputs) exact.push_back(limit.exact());
        Arrays out;
        bool sent = false;
        {
            SCOPED_TRACE(std::string(q.name) + " with every output at its limit");
            LocalFrame frame(env);
            EXPECT_EQ(ask(q.port, q.call, q.answer(texts), exact, &out, &sent), 0);
            EXPECT_TRUE(sent);
            for (std::size_t k = 0; k < out.size(); ++k)
                EXPECT_EQ(shown(env, out[k]), padded(texts[k], exact[k])) << q.outputs[k].output;
        }
        for (std::size_t k = 0; k < q.outputs.size(); ++k) {
            expectOneShorter(q, texts, exact, k);
            expectLonger(q, texts, exact, k);
        }
    }

    void expectOneShorter(const LimitedQuery& q, const std::vector<std::string>& texts,
                          std::vector<jsize> lengths, std::size_t k) {
        const Limit& limit = q.outputs[k];
        SCOPED_TRACE(std::string(q.name) + " " + limit.output + " into an array one shorter");
        LocalFrame frame(env);
        lengths[k] -= 1;
        const bool refusedBefore = lengths[k] < limit.needed;
        Arrays out;
        bool sent = false;
        EXPECT_EQ(ask(q.port, q.call, q.answer(texts), lengths, &out, &sent),
                  refusedBefore ? -1 : q.tooLong);
        EXPECT_EQ(sent, !refusedBefore);
        expectUntouched(out);
    }

    void expectLonger(const LimitedQuery& q, const std::vector<std::string>& texts,
                      const std::vector<jsize>& exact, std::size_t k) {
        const Limit& limit = q.outputs[k];
        std::vector<std::size_t> lengths = {limit.whole() + 1};
        if (limit.longest > limit.whole() + 1) lengths.push_back(limit.longest);
        for (const std::size_t n : lengths) {
            SCOPED_TRACE(std::string(q.name) + " " + limit.output + " of " + std::to_string(n));
            LocalFrame frame(env);
            std::vector<std::string> longer = texts;
            longer[k] = lettersOf(n, k);
            Arrays out;
            bool sent = false;
            const jint result = ask(q.port, q.call, q.answer(longer), exact, &out, &sent);
            EXPECT_TRUE(sent);
            if (limit.cutToLongest) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(shown(env, out[k]), padded(longer[k].substr(0, limit.longest), exact[k]));
                continue;
            }
            EXPECT_EQ(result, kAnswerTooLong);
            expectUntouched(out);
        }
    }
};

TEST_F(OutputLimits, KelsidQueriesTakeTheirLongestAnswersWholeAndRefuseOneCharacterLess) {
    LoadedBridge bridge("libkelsid-jni.so", testsupport::home());
    auto ticket = [&] { return textArray(env, "1234567890"); };
    const jint cassa = 3;
    const std::string head = "ECR;0003;";
    // A query of the running card operation with one output: its code and that output.
    auto cardQuery = [&](const char* name, const char* code, const Limit& limit) {
        return LimitedQuery{name,
                            kKelsidPort,
                            oneField(head + code + ";1234567890;0;"),
                            {limit},
                            [&, name](const Arrays& o) {
                                const std::string native = KELSID("") + std::string(name);
                                return call(bridge, native.c_str(), cassa, ticket(), o[0]);
                            }};
    };
    const std::vector<LimitedQuery> queries = {
        cardQuery("GetScontrino", "GSC", asItFits("receipt", FieldLimits::kReceiptChars)),
        cardQuery("GetStato", "GST", asItFits("state", FieldLimits::kKelsidCodeChars)),
        cardQuery("GetMsgErrore", "GER", asItFits("text", FieldLimits::kKelsidCodeChars)),
        cardQuery("GetNumErrore", "GNE", asItFits("code", FieldLimits::kKelsidCodeChars)),
        {"GetScontrinoDatiAgg",
         kKelsidPort,
         [&](const std::vector<std::string>& t) {
             return head + "GSD;1234567890;0;" + t[0] + ";" + t[1] + ";";
         },
         {asItFits("receipt", FieldLimits::kReceiptChars),
          asItFits("extra", FieldLimits::kAdditionalDataChars)},
         [&](const Arrays& o) {
             return call(bridge, KELSID("GetScontrinoDatiAgg"), cassa, ticket(), o[0], o[1]);
         }},
        {"GetStatoChiBPE",
         kVantorPort,
         oneField("ECR;0001;25;;0;"),
         {asItFits("state", FieldLimits::kVantorStateChars)},
         [&](const Arrays& o) {
             return call(bridge, KELSID("GetStatoChiBPE"), textArray(env, "0001"), ticket(), o[0]);
         }},
        {"GetScontrinoChiBPE",
         kVantorPort,
         [](const std::vector<std::string>& t) {
             return "ECR;;21;;0;4242|F2|F3|F4|F5|F6|F7|F8|F9|" + t[0] + "|F11;";
         },
         {asItFits("receipt", FieldLimits::kClosingReceiptChars)},
         [&](const Arrays& o) {
             return call(bridge, KELSID("GetScontrinoChiBPE"), jlong{0}, ticket(), o[0]);
         }},
    };
    for (const LimitedQuery& q : queries) expectLimits(q);
}

// The places among GetDatiOper's sixteen outputs of those every operation-data native copies.
constexpr std::size_t kRiga1 = 8;
constexpr std::size_t kRiga2 = 9;
constexpr std::size_t kMsgErrore = 15;
// GetDatiOperBP takes riga1 as long as its answer allows: a riga1 ten times GetDatiOper's.
constexpr std::size_t kLongRiga1 = 40000;

TEST_F(OutputLimits, VantorQueriesTakeTheirLongestAnswersWholeAndRefuseOneCharacterLess) {
    LoadedBridge bridge("libvantor-jni.so", testsupport::home());
    auto cassa = [&] { return textArray(env, "0001"); };
    const jlong numScontrino = 42;
    auto sixteen = [&](const char* name) {
        return [&, name](const Arrays& o) {
            return call(bridge, name, cassa(), numScontrino, textArray(env, "OP"), o[0], o[1], o[2],
                        o[3], o[4], o[5], o[6], o[7], o[8], o[9], o[10], o[11], o[12], o[13], o[14],
                        o[15]);
        };
    };
    // The three outputs of GiftCard's GetDatiOper and of GetDatiOperBP, the others null.
    auto three = [&](const char* name) {
        return [&, name](const Arrays& o) {
            Arrays all(FieldLimits::kOperationDataParts, nullptr);
            all[kRiga1] = o[0];
            all[kRiga2] = o[1];
            all[kMsgErrore] = o[2];
            return sixteen(name)(all);
        };
    };
    const std::vector<Limit> operationLines = {
        asItFits("riga1", FieldLimits::kOperationDataChars[kRiga1]),
        asItFits("riga2", FieldLimits::kOperationDataChars[kRiga2]),
        asItFits("msg_errore", FieldLimits::kOperationDataChars[kMsgErrore])};
    std::vector<Limit> operationLinesBP = operationLines;
    operationLinesBP[0].longest = kLongRiga1;
    const auto* part = FieldLimits::kOperationDataChars;
    std::vector<LimitedQuery> queries = {
        {"GetIdOperazione",
         kVantorPort,
         oneField("ECR;0001;20;1234567890;0;"),
         {asItFits("IdOper", FieldLimits::kOperationIdChars)},
         [&](const Arrays& o) {
             return call(bridge, RICARICHE("GetIdOperazione"), cassa(),
                         textArray(env, "1234567890"), o[0]);
         }},
        {"Ricariche GetDatiOper",
         kVantorPort,
         operationData("21", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
         {fixedCopy("IdPIN", part[0], 30), fixedCopy("PIN", part[1], 30),
          fixedCopy("ScadenzaPIN", part[2], 9), fixedCopy("dato4", part[3], 12),
          fixedCopy("importo", part[4], 11), fixedCopy("dato6", part[5], 6),
          fixedCopy("terminale", part[6], 20), fixedCopy("DescrizioneServizio", part[7], 41),
          asItFits("riga1", part[kRiga1], 2001), fixedCopy("riga2", part[9], 50),
          fixedCopy("riga3", part[10], 50), fixedCopy("riga4", part[11], 50),
          fixedCopy("riga5", part[12], 50), fixedCopy("riga6", part[13], 50),
          fixedCopy("IdTransazione", part[14], 15, true), fixedCopy("msg_errore", part[15], 101)},
         sixteen(RICARICHE("GetDatiOper"))},
        {"GiftCard GetDatiOper", kVantorPort, operationData("21", {kRiga1, kRiga2, kMsgErrore}),
         operationLines, three(GIFTCARD("GetDatiOper"))},
        {"GiftCard GetDatiOperBP", kVantorPort, operationData("28", {kRiga1, kRiga2, kMsgErrore}),
         operationLinesBP, three(GIFTCARD("GetDatiOperBP"))},
        {"LibPelvoria GetDatiOperBP", kVantorPort,
         operationData("28", {kRiga1, kRiga2, kMsgErrore}), operationLinesBP,
         three(KELSID("GetDatiOperBP"))},
        {"GetTransidOperation",
         kVantorPort,
         [](const std::vector<std::string>& t) { return "ECR;;72;;0;" + t[0] + ";" + t[1] + ";"; },
         {fixedCopy("transCode", FieldLimits::kTransactionCodeChars, 150),
          fixedCopy("data", FieldLimits::kBillDataChars, 250)},
         [&](const Arrays& o) {
             return call(bridge, GIFTCARD("GetTransidOperation"), o[0], o[1]);
         }},
        // The error text comes first in the answer, the code after it.
        {"BolletteGetMsgErr",
         kVantorPort,
         [](const std::vector<std::string>& t) {
             return "ECR;0001;73;;0;" + t[1] + ";" + t[0] + ";";
         },
         {fixedCopy("code", FieldLimits::kBillErrorCodeChars, 5),
          fixedCopy("text", FieldLimits::kErrorTextChars, 150)},
         [&](const Arrays& o) {
             return call(bridge, GIFTCARD("BolletteGetMsgErr"), cassa(), o[0], o[1]);
         }},
        {"BolletteGetScontrino",
         kVantorPort,
         oneField("ECR;0001;74;0;"),
         {fixedCopy("receipt", FieldLimits::kBillReceiptChars, 5000)},
         [&](const Arrays& o) {
             return call(bridge, GIFTCARD("BolletteGetScontrino"), cassa(), o[0]);
         }},
        {"GetMsgEsito",
         kVantorPort,
         [](const std::vector<std::string>& t) { return "ECR;0001;19;;0;" + hexOf(t[0]) + ";"; },
         {asItFits("text", FieldLimits::kOutcomeChars)},
         [&](const Arrays& o) { return call(bridge, KELSID("GetMsgEsito"), cassa(), o[0]); },
         -1},
    };
    // The state and error queries each class serves.
    struct ClassQuery {
        const char* name;
        const char* native;
        const char* head;
        Limit limit;
    };
    const Limit state = asItFits("state", FieldLimits::kVantorStateChars);
    const Limit code = fixedCopy("code", FieldLimits::kErrorCodeChars, 4);
    const Limit text = fixedCopy("text", FieldLimits::kErrorTextChars, 101);
    const char* stateHead = "ECR;0001;25;;0;";
    const char* codeHead = "ECR;0001;26;;0;";
    const char* textHead = "ECR;0001;27;;0;";
    const std::vector<ClassQuery> classQueries = {
        {"Ricariche GetStato", RICARICHE("GetStato"), stateHead, state},
        {"Ricariche GetStatoRicarica", RICARICHE("GetStatoRicarica"), stateHead, state},
        {"GiftCard GetStato", GIFTCARD("GetStato"), stateHead, state},
        {"GiftCard GetStatoRicarica", GIFTCARD("GetStatoRicarica"), stateHead, state},
        {"LibPelvoria GetStato", KELSID("GetStato"), stateHead, state},
        {"Ricariche GetNumErr", RICARICHE("GetNumErr"), codeHead, code},
        {"GiftCard GetNumErr", GIFTCARD("GetNumErr"), codeHead, code},
        {"LibPelvoria GetNumErr", KELSID("GetNumErr"), codeHead, code},
        {"Ricariche GetMsgErr", RICARICHE("GetMsgErr"), textHead, text},
        {"GiftCard GetMsgErr", GIFTCARD("GetMsgErr"), textHead, text},
        {"LibPelvoria GetMsgErr", KELSID("GetMsgErr"), textHead, text},
    };
    for (const ClassQuery& c : classQueries) {
        queries.push_back({c.name,
                           kVantorPort,
                           oneField(c.head),
                           {c.limit},
                           [&, native = c.native](const Arrays& o) {
                               return call(bridge, native, cassa(), o[0]);
                           }});
    }
    for (const LimitedQuery& q : queries) expectLimits(q);
}

// A native whose entry draws the ticket of its request: the server it asks, the array length
// the ticket fills exactly (its ten characters, or eleven with N = 11: then U+0000) and its call
// with the ticket array.
struct DrawingNative {
    const char* name;
    int port;
    jsize exact;
    std::function<jint(jcharArray)> call;
};

constexpr std::size_t kTicketChars = 10;
constexpr jsize kTicketArray = 10;
constexpr jsize kTicketCopied = 11;
// The host's refusal the server answers: the library's result, after which the ticket drawn
// before the request left still comes back.
constexpr jint kHostRefusal = 100;
const std::string kRefusal = "ECR;0001;00;0123456789;100;";

class DrawnTickets : public JniAnswerFit {
  protected:
    // Into an array it fills exactly the ticket comes back whole (ten digits, the ticket of the
    // request sent) with the library's result; into one a character shorter the native calls
    // nothing: -1, the array as it was.
    void expectTicketLimit(const DrawingNative& row) {
        const auto call = [&row](const Arrays& o) { return row.call(o[0]); };
        Arrays out;
        bool sent = false;
        {
            SCOPED_TRACE(std::string(row.name) + " into an array the ticket fills");
            LocalFrame frame(env);
            EXPECT_EQ(ask(row.port, call, kRefusal, {row.exact}, &out, &sent), kHostRefusal);
            ASSERT_TRUE(sent);
            const std::string ticket = shown(env, out[0]).substr(0, kTicketChars);
            EXPECT_EQ(ticket.find_first_not_of("0123456789"), std::string::npos) << ticket;
            EXPECT_NE(lastRequest.find(ticket), std::string::npos) << lastRequest;
            EXPECT_EQ(shown(env, out[0]), padded(ticket, row.exact));
        }
        SCOPED_TRACE(std::string(row.name) + " into an array one shorter");
        LocalFrame frame(env);
        EXPECT_EQ(ask(row.port, call, kRefusal, {row.exact - 1}, &out, &sent), -1);
        EXPECT_FALSE(sent);
        expectUntouched(out);
    }
};

TEST_F(DrawnTickets, KelsidTicketArraysTakeTheTicketWholeAndOneShorterCallNothing) {
    LoadedBridge bridge("libkelsid-jni.so", testsupport::home());
    const jint cassa = 3;
    const jlong amount = 1250;
    auto t = [&] { return textArray(env, "1"); };
    auto row = [&](const char* name, int port, std::function<jint(jcharArray)> f) {
        return DrawingNative{name, port, kTicketArray, std::move(f)};
    };
    const std::vector<DrawingNative> rows = {
        row("Pagamento", kKelsidPort,
            [&](jcharArray o) {
                return call(bridge, KELSID("Pagamento"), cassa, cassa, amount, cassa, o);
            }),
        row("PagamentoPlus", kKelsidPort,
            [&](jcharArray o) {
                return call(bridge, KELSID("PagamentoPlus"), cassa, cassa, amount, cassa, o, t());
            }),
        row("PagamentoDTP", kKelsidPort,
            [&](jcharArray o) {
                return call(bridge, KELSID("PagamentoDTP"), amount, t(), t(), t(), o);
            }),
        row("PaymentBPE", kKelsidPort,
            [&](jcharArray o) { return call(bridge, KELSID("PaymentBPE"), amount, t(), o); }),
        row("ChiusuraBPE", kVantorPort,
            [&](jcharArray o) { return call(bridge, KELSID("ChiusuraBPE"), o); }),
        row("TotaliBPE", kVantorPort,
            [&](jcharArray o) { return call(bridge, KELSID("TotaliBPE"), o); }),
        row("BalanceBPE", kKelsidPort,
            [&](jcharArray o) { return call(bridge, KELSID("BalanceBPE"), o); }),
        row("PagamentoADV", kKelsidPort,
            [&](jcharArray o) {
                return call(bridge, KELSID("PagamentoADV"), cassa, amount, t(), t(), t(), o);
            }),
        row("StornoADV", kKelsidPort,
            [&](jcharArray o) {
                return call(bridge, KELSID("StornoADV"), cassa, amount, t(), t(), t(), t(), o);
            }),
        row("PagamentoADVGetResult", kKelsidPort,
            [&](jcharArray o) {
                return call(bridge, KELSID("PagamentoADVGetResult"), cassa, amount, t(), t(), t(),
                            o);
            }),
        row("VoidBPE", kKelsidPort,
            [&](jcharArray o) { return call(bridge, KELSID("VoidBPE"), amount, t(), o); }),
        row("PaymentCeliachia", kKelsidPort,
            [&](jcharArray o) {
                return call(bridge, KELSID("PaymentCeliachia"), amount, t(), t(), t(), t(), o);
            }),
    };
    for (const DrawingNative& r : rows) expectTicketLimit(r);
}

TEST_F(DrawnTickets, VantorTicketArraysTakeTheTicketWholeAndOneShorterCallNothing) {
    LoadedBridge bridge("libvantor-jni.so", testsupport::home());
    const jlong amount = 1250;
    const jlong flag = 1;
    auto t = [&] { return textArray(env, "1"); };
    auto row = [&](const char* name, std::function<jint(jcharArray)> f) {
        return DrawingNative{name, kVantorPort, kTicketCopied, std::move(f)};
    };
    const std::vector<DrawingNative> rows = {
        // The PIN sale copies its ticket into what its array holds.
        {"RichiestaPIN", kVantorPort, kTicketArray,
         [&](jcharArray o) {
             return call(bridge, RICARICHE("RichiestaPIN"), t(), amount, t(), amount, o);
         }},
        row("GiftCardActivation",
            [&](jcharArray o) {
                return call(bridge, GIFTCARD("GiftCardActivation"), amount, flag, t(), t(), o);
            }),
        row("GiftCardLoading",
            [&](jcharArray o) {
                return call(bridge, GIFTCARD("GiftCardLoading"), amount, flag, t(), t(), o);
            }),
        row("GiftCardPayment",
            [&](jcharArray o) {
                return call(bridge, GIFTCARD("GiftCardPayment"), amount, flag, t(), t(), t(), o);
            }),
        row("GiftCardBalance",
            [&](jcharArray o) { return call(bridge, GIFTCARD("GiftCardBalance"), t(), t(), o); }),
        row("GiftCardCancellation",
            [&](jcharArray o) {
                return call(bridge, GIFTCARD("GiftCardCancellation"), amount, t(), t(), t(), o);
            }),
        row("CheckAvailablityBP",
            [&](jcharArray o) {
                return call(bridge, GIFTCARD("CheckAvailablityBP"), amount, t(), t(), o);
            }),
        row("OpenTicketBC",
            [&](jcharArray o) {
                return call(bridge, GIFTCARD("OpenTicketBC"), amount, t(), t(), o);
            }),
        row("CloseTicketBC",
            [&](jcharArray o) {
                return call(bridge, GIFTCARD("CloseTicketBC"), amount, t(), t(), o);
            }),
        row("ValidationBuonoChiaroBC",
            [&](jcharArray o) {
                return call(bridge, GIFTCARD("ValidationBuonoChiaroBC"), amount, t(), t(), t(), o);
            }),
        row("VoidBuonoChiaroBC",
            [&](jcharArray o) {
                return call(bridge, GIFTCARD("VoidBuonoChiaroBC"), amount, t(), t(), t(), t(), o);
            }),
        row("RiallineamentoBC",
            [&](jcharArray o) { return call(bridge, GIFTCARD("RiallineamentoBC"), o); }),
        row("DematerializzazioneBP",
            [&](jcharArray o) { return call(bridge, GIFTCARD("DematerializzazioneBP"), t(), o); }),
        row("ReverseTransactionDBP",
            [&](jcharArray o) { return call(bridge, GIFTCARD("ReverseTransactionDBP"), t(), o); }),
        row("CommitTransactionDBP",
            [&](jcharArray o) { return call(bridge, GIFTCARD("CommitTransactionDBP"), t(), o); }),
        row("RiallineamentoDBP",
            [&](jcharArray o) { return call(bridge, GIFTCARD("RiallineamentoDBP"), o); }),
        row("VerificaUtenzaBarCode",
            [&](jcharArray o) {
                return call(bridge, GIFTCARD("VerificaUtenzaBarCode"), t(), t(), t(), t(), t(), t(),
                            o);
            }),
        row("RichiestaBillPayment",
            [&](jcharArray o) { return call(bridge, GIFTCARD("RichiestaBillPayment"), t(), o); }),
        row("VerificaBollettino",
            [&](jcharArray o) {
                return call(bridge, GIFTCARD("VerificaBollettino"), t(), t(), t(), o);
            }),
    };
    for (const DrawingNative& r : rows) expectTicketLimit(r);
}

}  // namespace
