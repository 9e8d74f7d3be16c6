// The kelsid program settling payments with the merchant server (the SSA host simulator in its
// merchant role), driven over port 30000: fidelity-card payments with their status polling,
// advanced payments, reversals and result requests by pay type, and the QR display on the PIN
// pad emulator over TCP, whatever the configured link.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "kelsid/kelsid_program_run.h"
#include "sim/pinpad_qr.h"

using namespace kelsidrun;

namespace {

namespace qr = pinpadsim::qr;
using sim::SsaStep;

const std::string RUPP = "X000000000002024";
constexpr char DTP_FOOTER[] = "Kollumbra Transaction footer";
constexpr char ADV_FOOTER[] = "Kollumbra Transaction footer. Advanced payment message";
constexpr double kMerchantSeconds = 30.0;

std::string fidelityFailure(const std::string& message) {
    return "00000000$$KO$" + message + "$$\nTRANSAZIONE NON ESEGUITA\n\n" + message;
}

std::string advancedFailure(const std::string& message) {
    return "KO-" + message + "----\nTRANSAZIONE NON ESEGUITA\n\n" + message;
}

std::string fidelityBody(const std::string& id, const std::string& code,
                         const std::string& description, const std::string& terminalId = "",
                         const std::string& limit = "3") {
    return "500;" + id + ";" + code + ";FID123;" + description + ";" + limit + ";" + terminalId +
           ";" + DTP_FOOTER + ";";
}

std::string advancedBody(const std::string& reference, const std::string& code,
                         const std::string& card, const std::string& description,
                         const std::string& qrFlag) {
    return "1250;" + reference + ";" + code + ";" + card + ";" + description + ";3;" + qrFlag +
           ";" + ADV_FOOTER + ";free A;free B;";
}

// A reversal: the eight fields of a fidelity request, the payment reference second.
std::string reversalBody(const std::string& code, const std::string& description) {
    return "1250;REF9;" + code + ";W1;" + description + ";3;;" + DTP_FOOTER + ";";
}

class KelsidMerchant : public KelsidProgramRun {
  protected:
    // kelsid with the merchant server's identifier and time limits of a few seconds.
    void startMerchant(std::map<std::string, std::string> keys = {}) {
        keys.insert({"RUPP_ECOMM", RUPP});
        keys.insert({"TMO_PAGAMENTO_DTP", "3"});
        keys.insert({"TMO_PAGAMENTO_ADV", "3"});
        start(keys);
    }
    // The state the running operation ends in (answers before the worker took the ticket of a
    // DTP payment are passed over).
    std::string finalState() const {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(kMerchantSeconds);
        std::string answer;
        while (std::chrono::steady_clock::now() < until) {
            answer = ask("ECR;0001;GST;" + t() + ";");
            if (answer.find(";GST;" + t() + ";0;") != std::string::npos && answer != gst(103))
                return answer;
            usleep(kPollPauseUs);
        }
        return answer;
    }
    void pay(const std::string& description) const {
        ask("ECR;0001;GST;" + t() + ";");
        EXPECT_EQ(ask("ECR;" + description + ";PGD;" + t() + ";T1;;500;FID123;"),
                  withChecksum("ECR;0001;PGM;;0;"));
    }
    // A PAD, SAD or PAR request of the pay type for card (PAR: the payment id).
    void advanced(const std::string& kind, int payType, const std::string& card,
                  const std::string& reference = "free B") const {
        ask("ECR;0001;GST;" + t() + ";");
        EXPECT_EQ(ask("ECR;" + std::to_string(payType) + ";" + kind + ";" + t() + ";free A;" +
                      reference + ";;1250;" + card + ";"),
                  withChecksum("ECR;0001;" + kind + ";" + t() + ";0;"));
    }
    void expectEnd(int state, const std::string& code, const std::string& receipt) const {
        EXPECT_EQ(finalState(), gst(state));
        // The error code is read in a failed state only.
        if (state == 104) {
            EXPECT_EQ(ask("ECR;0001;GNE;" + t() + ";"), gne(code));
        }
        EXPECT_EQ(ask("ECR;0001;GSC;" + t() + ";"), gsc(receipt));
    }
    // The deciphered bodies of the merchant requests, in order.
    std::vector<std::string> bodies() const {
        std::vector<std::string> out;
        for (const auto& r : ssa->received())
            if (!r.code.empty()) out.push_back(r.body);
        return out;
    }
    std::vector<std::string> frameBodies() const {
        std::vector<std::string> out;
        for (const Unit& u : frames()) out.push_back(u.body);
        return out;
    }
};

TEST_F(KelsidMerchant, AFidelityPaymentEndsByTheMerchantServersAnswer) {
    SsaStep pieces = SsaStep::merchantPayment("OK", "VEN", "T9;Punti;120");
    pieces.chunks = {10, 30};
    SsaStep wrongCheck = SsaStep::merchantPayment("OK", "VEN", "T9");
    wrongCheck.badCheck = true;
    SsaStep wrongMarker = SsaStep::merchantPayment("OK", "VEN", "T9");
    wrongMarker.answerType = "PEL-!-ZQLV.LIBX";
    const struct {
        const char* name;
        std::vector<SsaStep> answers;  // empty: the server refuses connections
        int state;
        const char* code;
        std::string receipt;
    } rows[] = {
        {"accepted",
         {SsaStep::merchantPayment("OK", "VEN", "T9;Punti;120")},
         107,
         "000",
         "T9&Punti&120"},
        {"refused",
         {SsaStep::merchantPayment("KO", "VEN", "Carta;bloccata")},
         104,
         "011",
         "Carta&bloccata"},
        {"in pieces", {pieces}, 107, "000", "T9&Punti&120"},
        {"wrong check value", {wrongCheck}, 104, "001", fidelityFailure("CRC ERRATO")},
        {"wrong marker", {wrongMarker}, 104, "001", fidelityFailure("Merchant server error")},
        {"no server", {}, 104, "001", fidelityFailure("Errore Socket")},
    };
    for (const auto& r : rows) {
        nextRow();
        for (const SsaStep& a : r.answers) ssa->pushFor("DTP", a);
        if (r.answers.empty()) ssa->refuse();
        startMerchant();
        pay("Spesa");
        expectEnd(r.state, r.code, r.receipt);
        if (r.answers.empty()) continue;
        EXPECT_EQ(bodies(), std::vector<std::string>{fidelityBody("T1", "DTP", "Spesa")}) << r.name;
        EXPECT_EQ(ssa->received().at(0).rupp, RUPP) << r.name;
    }
}

// Fidelity and advanced requests whose amount the merchant server's body would not carry as
// the cash register meant it are answered "1011" and never reach the server: the next good
// payment is the first request it sees.
TEST_F(KelsidMerchant, MalformedAmountsNeverReachTheMerchantServer) {
    ssa->pushFor("DTP", SsaStep::merchantPayment("OK", "VEN", "T9"));
    startMerchant();
    const std::string bad[] = {
        "ECR;Spesa;PGD;" + t() + ";T1;;-500;FID123;",
        "ECR;Spesa;PGD;" + t() + ";T1;;5,00;FID123;",
        "ECR;Spesa;PGD;" + t() + ";T1;;;FID123;",
        "ECR;Spesa;PGD;" + t() + ";T1;;123456789;FID123;",
        "ECR;2;PAD;" + t() + ";free A;free B;;-1250;W1;",
        "ECR;2;PAD;" + t() + ";free A;free B;;12345678901;W1;",
        "ECR;2;SAD;" + t() + ";free A;REF9;;12.50;W1;",
        "ECR;2;PAR;" + t() + ";free A;free B;;;ID7;",
    };
    for (const std::string& request : bad) {
        const std::string answer = ask(request);
        ASSERT_GE(answer.size(), 2u) << request;
        const std::string text = answer.substr(0, answer.size() - 2);
        EXPECT_EQ(text.substr(text.size() - 6), ";1011;") << request << ": " << answer;
        EXPECT_EQ(ask("ECR;0001;GST;;"), withChecksum("ECR;0001;GST;;0;0;")) << request;
    }
    pay("Spesa");
    expectEnd(107, "000", "T9");
    EXPECT_EQ(bodies(), std::vector<std::string>{fidelityBody("T1", "DTP", "Spesa")});
    EXPECT_EQ(ssa->received().size(), 1u);
}

// A settled status answer is taken as it says, also one that comes after the time limit; only a
// payment still pending at the limit ends as out of time. With a limit of 3 s the second status
// request goes out only after the 3-second pause that follows the first answer, so its answer
// comes past the limit; the simulator holds it until the cash register has seen the payment
// still running.
TEST_F(KelsidMerchant, APaymentToConfirmIsPolledUntilSettledOrOutOfTime) {
    const std::string paid = "TERM0001;20261212;OK;Pagato";
    const std::string refused = "TERM0001;20261212;KO;Rifiutato";
    const struct {
        const char* name;
        const char* limit;  // TMO_PAGAMENTO_DTP
        int pending;        // status answers "OX" before the last
        const char* final;  // status of the last answer ("": none)
        std::string message;
        bool pastLimit;  // the last answer is held past the limit
        int state;
        const char* code;
        std::string receipt;
    } rows[] = {
        {"paid after two pending answers", "8", 2, "PG", paid, false, 107, "000",
         "TERM0001&20261212&OK&Pagato"},
        {"paid, answered past the time limit", "3", 1, "PG", paid, true, 107, "000",
         "TERM0001&20261212&OK&Pagato"},
        {"refused, answered past the time limit", "3", 1, "KO", refused, true, 104, "011",
         "TERM0001&20261212&KO&Rifiutato"},
        {"still pending at the time limit", "3", 4, "", "", false, 104, "011",
         fidelityFailure("Tempo Per Conferma Esaurito")},
    };
    for (const auto& r : rows) {
        nextRow();
        ssa->pushFor("DTP", SsaStep::merchantPayment("OK", "PCM", "TERM0001;Conferma"));
        for (int i = 0; i < r.pending; ++i)
            ssa->pushFor("GST", SsaStep::merchantStatus("OX", "TERM0001;;OX"));
        if (*r.final != '\0') {
            SsaStep last = SsaStep::merchantStatus(r.final, r.message);
            last.held = r.pastLimit;
            ssa->pushFor("GST", last);
        }
        startMerchant({{"ENABLED_TRANSID_VARIATION", "1"}, {"TMO_PAGAMENTO_DTP", r.limit}});
        pay("");
        if (r.pastLimit) {
            ASSERT_TRUE(ssa->waitHolding(kScriptMs)) << r.name;
            EXPECT_EQ(ask("ECR;0001;GST;" + t() + ";"), gst(103)) << r.name;
            ssa->release();
        }
        expectEnd(r.state, r.code, r.receipt);
        const std::vector<std::string> sent = bodies();
        ASSERT_GE(sent.size(), 2u) << r.name;
        // The composed id, the default description and the terminal id go into every status
        // request of the payment.
        const std::regex composed("[0-9]{14}T1");
        const std::string id = sent[0].substr(4, 16);
        EXPECT_TRUE(std::regex_match(id, composed)) << id;
        EXPECT_EQ(sent[0], fidelityBody(id, "DTP", "Payment with Fidelity Card", "", r.limit))
            << r.name;
        for (std::size_t i = 1; i < sent.size(); ++i)
            EXPECT_EQ(sent[i],
                      fidelityBody(id, "GST", "Payment with Fidelity Card", "TERM0001", r.limit))
                << r.name;
        if (*r.final != '\0') {
            EXPECT_EQ(sent.size(), static_cast<std::size_t>(r.pending) + 2) << r.name;
        }
    }
}

TEST_F(KelsidMerchant, AdvancedRequestsCarryTheCodeOfTheirPayType) {
    const struct {
        const char* kind;
        int payType;
        std::string card;
        std::string reference;
        std::string answer;
        std::string body;
        int state;
        const char* code;
    } rows[] = {
        {"PAD", 2, "W1", "free B", "OK-Pagato-PAY1-",
         advancedBody("", "SAP", "W1", "Payment with Fidelity Card SATISPAY", "1"), 107, "000"},
        {"PAD", 5, "W1", "free B", "OK-Pagato-PAY2-",
         advancedBody("", "CMW", "W1", "Payment with tarvo mobile wallet", "1"), 107, "000"},
        {"PAD", 4, "W1", "free B", "KO-Rifiutato", advancedBody("", "ADP", "W1", "PayType=4", "1"),
         104, "011"},
        {"SAD", 2, "W1", "REF9", "OK-Stornato",
         reversalBody("SAS", "Storno with Fidelity Card SATISPAY"), 107, "000"},
        {"SAD", 4, "W1", "REF9", "KO-Non stornabile", reversalBody("ADS", "PayType=4"), 104, "011"},
        {"PAR", 7, "PAY77", "free B", "OK-PAGATO",
         advancedBody("PAY77", "GSA", "", "PayType=7", ""), 107, "000"},
    };
    startMerchant();
    for (const auto& r : rows) {
        const std::string label = std::string(r.kind) + " " + std::to_string(r.payType);
        ssa->push(SsaStep::advanced(r.answer));
        const std::size_t before = bodies().size();
        advanced(r.kind, r.payType, r.card, r.reference);
        expectEnd(r.state, r.code, r.answer);
        const std::vector<std::string> sent = bodies();
        ASSERT_EQ(sent.size(), before + 1) << label;
        EXPECT_EQ(sent.back(), r.body) << label;
    }
}

TEST_F(KelsidMerchant, APaymentLeftToTheCashRegisterWaitsIn105UntilItsResultIsAsked) {
    const std::string text = "OX-Attesa-PAY1-https://q.example/a.b|x|y|";
    ssa->push(SsaStep::advanced(text));
    ssa->push(SsaStep::advanced("OK-PAGATO"));
    startMerchant({{"SHOW_QRCODE_POS", "0"}});
    advanced("PAD", 4, "W1");
    expectEnd(105, "000", text);
    advanced("PAR", 4, "PAY1");
    expectEnd(107, "000", "OK-PAGATO");
    EXPECT_EQ(bodies().back(), advancedBody("PAY1", "GSA", "", "PayType=4", ""));
    EXPECT_EQ(pad->connections(), 0);
}

TEST_F(KelsidMerchant, TheTerminalShowsTheQrCodeAndThenTheResult) {
    const struct {
        const char* name;
        std::map<std::string, std::string> keys;
        int payType;
        std::string qrData;
        std::string shown;
        qr::Reply forQr;
        std::string result;  // the result request's answer ("": none asked)
        std::string resultShown;
        bool handshake;
        int state;
        const char* code;
        std::string receipt;
    } rows[] = {
        {"paid",
         {},
         4,
         "ABC",
         "ABC",
         qr::Reply::Ack,
         "OK-PAGATO",
         "OK|PAGATO",
         false,
         107,
         "000",
         "OK-PAGATO"},
        {"customer does not pay",
         {},
         4,
         "ABC",
         "ABC",
         qr::Reply::Ack,
         "KO-Annullato",
         "KO|Err. Ricez. Msg",
         false,
         104,
         "001",
         advancedFailure("Err. Ricez. Msg")},
        // A merchant server silent on the result request ends it after TMO_PAGAMENTO_ADV.
        {"server silent on the result",
         {},
         4,
         "ABC",
         "ABC",
         qr::Reply::Ack,
         "(silent)",
         "KO|Err. Ricez. Msg",
         false,
         104,
         "001",
         advancedFailure("Err. Ricez. Msg")},
        {"QR code not acknowledged",
         {},
         4,
         "ABC",
         "ABC",
         qr::Reply::Nak,
         "",
         "",
         false,
         104,
         "009",
         advancedFailure("Invio dati fallito ETHERNET")},
        // A terminal of the voucher family on a serial line gets its frames, handshake included,
        // over TCP; pay type 7 shows its code decoded.
        {"serial line, Base64 code",
         {{"POS", "PELVORIA"}, {"TIPO_SCAMBIO_IMPORTO", "RS232"}, {"BPE_PROTOCOL_V2", "1"}},
         7,
         "pre|QUJD|x|",
         "pre|ABC|x|",
         qr::Reply::Ack,
         "OK-PAGATO",
         "OK|PAGATO",
         true,
         107,
         "000",
         "OK-PAGATO"},
    };
    for (const auto& r : rows) {
        nextRow();
        ssa->push(SsaStep::advanced("OX-Attesa-PAY1-" + r.qrData));
        if (r.result == "(silent)") {
            ssa->push(SsaStep::silence());
        } else if (!r.result.empty()) {
            ssa->push(SsaStep::advanced(r.result));
        }
        pad->play(qr::displayScript(r.forQr, qr::Reply::Ack, r.handshake));
        startMerchant(r.keys);
        advanced("PAD", r.payType, "W1");
        expectEnd(r.state, r.code, r.receipt);
        expectScriptDone();
        std::vector<std::string> expected(r.forQr == qr::Reply::Ack ? 1 : 3,
                                          qr::showQrBody(r.shown));
        if (!r.resultShown.empty()) expected.push_back(qr::showResultBody(r.resultShown));
        EXPECT_EQ(frameBodies(), expected) << r.name;
        int handshakes = 0;
        for (const Unit& u : pad->units()) handshakes += u.kind == Unit::Kind::Handshake ? 1 : 0;
        EXPECT_EQ(handshakes, r.handshake ? 1 : 0) << r.name;
        EXPECT_EQ(bodies().size(), r.result.empty() ? 1u : 2u) << r.name;
    }
    // The frames byte for byte.
    EXPECT_EQ(pinpadsim::frame(qr::showQrBody("ABC")),
              "\x02"
              "999999990BQABC\x03\x1D");
    EXPECT_EQ(pinpadsim::frame(qr::showResultBody("OK|PAGATO")),
              "\x02"
              "999999990BE009OK|PAGATO\x03\x04");
}

TEST_F(KelsidMerchant, ARequestThatCannotBeEncipheredFailsAtOnceWithoutTheServer) {
    startMerchant({{"RUPP_ECOMM", RUPP.substr(0, 15)}});
    const auto began = std::chrono::steady_clock::now();
    advanced("PAD", 4, "W1");
    expectEnd(104, "001", advancedFailure("Merchant server error"));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 2.0);
    EXPECT_EQ(ssa->connections(), 0);
}

}  // namespace
