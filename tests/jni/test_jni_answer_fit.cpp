// The query natives of libkelsid-jni through the real libkelsid against a fake kelsid (or vantor)
// on its fixed port, in a Java virtual machine of the invocation API: an answer one character
// longer than its Java array is 1010 with every output array as it was (never a part of the
// answer, never -1), a missing output array is -1 with nothing sent, and an answer that the
// client library itself refuses (1010) leaves the arrays of both bridges as they were.
#include <gtest/gtest.h>
#include <jni.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "jni/jvm_driver.h"
#include "sim/FakeCashServer.h"
#include "support/cash_register.h"
#include "support/test_home.h"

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

    // Calls the native with arrays of the given lengths against a fake server answering
    // answer: its result, the arrays and whether a request reached the server.
    jint ask(const Query& q, const std::string& answer, const std::vector<jsize>& lengths,
             Arrays* out, bool* sent) const {
        sim::FakeCashServer server(q.port, sim::FakeReply{{testsupport::withChecksum(answer)}});
        EXPECT_TRUE(server.listening());
        *out = arrays(lengths);
        const jint result = q.call(*out);
        EXPECT_FALSE(env->ExceptionCheck());
        env->ExceptionClear();
        *sent = server.connectionAttempted() && server.waitConnections(1, kConnectionWaitMs) &&
                !server.connections()[0].request.empty();
        return result;
    }

    JNIEnv* env = nullptr;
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

}  // namespace
