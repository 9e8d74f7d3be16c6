// The kelsid program with a Castles terminal on a pseudo-terminal (the emulator in CB2 framing)
// and its notifications to the SSA host simulator, driven over port 30000: approved payments of
// another card and of a PagoBancomat card one after the other on the same serial line, with
// their notification records; a refusal, a silent terminal, a terminal that is not ready,
// totals, and an approval read while a silent SSA host holds its record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostlink/ssa_pending_rows.h"
#include "kelsid/kelsid_program_run.h"
#include "sim/pinpad_castles.h"

using namespace kelsidrun;

namespace {

namespace castles = pinpadsim::castles;

// A device no other test links.
constexpr char kDevice[] = "ttyACM7";
constexpr char kSeriale[] = "ACM8";
constexpr char kShortWait[] = "2";  // TMO_PAGAMENTO: how long a silent terminal is awaited
const std::string kReadinessRequest = castles::bytesOf("010012DFFF6F083030303030303030");
const std::string kPaymentRequest =
    castles::bytesOf("050019DFFF7A0107DFFF6901FF9F0206000000001250");
const std::string kTotalsRequest = castles::bytesOf("050005DFFF7A0104");

class KelsidCastles : public KelsidProgramRun {
  protected:
    void startCastles() {
        pad.reset(new PinpadEmulator(pinpadsim::openPty(kDevice), pinpadsim::Framing::Cb2));
        start({{"TIPO_SCAMBIO_IMPORTO", "RS232"},
               {"SERIALE", kSeriale},
               {"POS", "CASTLES_PROT"},
               {"TMO_PAGAMENTO", kShortWait}});
    }
    void TearDown() override {
        stopKelsid();
        pad.reset();  // removes the device link
    }

    // The terminal's side of a ready terminal that answers the operation request with answer.
    void playOperation(const std::string& request, const std::string& answer) {
        pad->play({Step::expectFrame(kReadinessRequest), Step::pause(kFirstPollMs),
                   Step::sendBytes(castles::readiness(true)), Step::expectFrame(request),
                   Step::sendBytes(answer)});
    }
    // A payment on the running ticket up to its final state (and, refused, its error code).
    void payment(int state, const std::string& code = "") {
        startPayment();
        EXPECT_EQ(pollStates(), polledTo(state));
        expectScriptDone();
        if (!code.empty()) {
            EXPECT_EQ(ask("ECR;0001;GNE;" + t() + ";"), gne(code));
        }
    }
    std::string gsd(const std::string& receipt, const std::string& data) const {
        return withChecksum("ECR;0001;GSD;" + t() + ";0;" + receipt + ";" + data + ";");
    }
    std::size_t operationFrames() const { return frames().size(); }
};

TEST_F(KelsidCastles, PaymentsOneAfterTheOtherOnTheSameLineWithTheirRecords) {
    startCastles();
    playOperation(kPaymentRequest, castles::payment());
    payment(105);
    EXPECT_EQ(ask("ECR;0001;GSD;" + t() + ";"),
              gsd("PAGAMENTO\nEUR 12,50\n", "1|4000123412341234"));
    ASSERT_TRUE(ssa->waitServed(1, kScriptMs));
    const std::string first = ssa->received()[0].clear;
    EXPECT_NE(first.find("PEL-!-ZQLV.LIBR2;"), std::string::npos) << first;
    EXPECT_NE(first.find(";12345678;PGC;000001;20240312;104500;11;ACQUIRER SPA;EUR;"
                         "000000001250;4000123412341234;000123;OK;"),
              std::string::npos)
        << first;
    EXPECT_EQ(first.find("RANGHI"), std::string::npos) << first;

    // The second operation finds the serial line the first one used.
    castles::Payment pagobancomat;
    pagobancomat.applicationId = "a0000001410001";
    pagobancomat.cardNumber = "12345123456789";
    playOperation(kPaymentRequest, castles::payment(pagobancomat));
    payment(105);
    EXPECT_EQ(ask("ECR;0001;GSD;" + t() + ";"), gsd("PAGAMENTO\nEUR 12,50\n", "0|12345/12345678"));
    ASSERT_TRUE(ssa->waitServed(2, kScriptMs));
    EXPECT_NE(ssa->received()[1].clear.find(";PGB;000002;"), std::string::npos);
    EXPECT_EQ(operationFrames(), 4u);
}

TEST_F(KelsidCastles, RefusedSilentAndNotReadyPaymentsAndTotals) {
    startCastles();
    castles::Payment refused;
    refused.functionResult = "05";
    playOperation(kPaymentRequest, castles::payment(refused));
    payment(104, "011");
    EXPECT_EQ(operationFrames(), 2u);

    pad->play({Step::expectFrame(kReadinessRequest), Step::sendBytes(castles::readiness(true)),
               Step::expectFrame(kPaymentRequest)});
    payment(104, "009");
    EXPECT_EQ(operationFrames(), 4u);

    pad->play({Step::expectFrame(kReadinessRequest), Step::pause(kFirstPollMs),
               Step::sendBytes(castles::readiness(false))});
    payment(104, "009");
    EXPECT_EQ(operationFrames(), 5u);  // no operation frame after the readiness request
    EXPECT_EQ(ssa->received().size(), 0u);

    castles::Totals totals;
    totals.totals = "000000000000";
    totals.otherTotals = "000000012345";
    playOperation(kTotalsRequest, castles::totals(totals));
    ticket = "";
    EXPECT_EQ(ask("ECR;0001;RTT;"), withChecksum("ECR;0001;RTT;0;"));
    EXPECT_EQ(pollStates(), polledTo(109));
    expectScriptDone();
    EXPECT_EQ(ask("ECR;0001;GSC;;"), gsc("TOTALI\nTML 12345678\n"));
    ASSERT_TRUE(ssa->waitServed(1, kScriptMs));
    EXPECT_NE(ssa->received()[0].clear.find(";TOT;000001;"), std::string::npos);
    EXPECT_NE(ssa->received()[0].clear.find(";99;;EUR;12345;;000000;OK;"), std::string::npos)
        << ssa->received()[0].clear;
}

// A Castles approval is recorded before its notification goes out: the till reads 105 with
// its receipt and card and its confirmation is taken while a silent SSA host sits on the
// record, which stays stored for a later delivery.
TEST_F(KelsidCastles, TheApprovalIsReadAndConfirmedWhileASilentSsaHostHoldsItsRecord) {
    ssa->push(sim::SsaStep::silence());  // held until the test releases it
    startCastles();
    playOperation(kPaymentRequest, castles::payment());
    startPayment();
    EXPECT_EQ(pollStates(), polledTo(105));
    ASSERT_TRUE(ssa->waitReceived(1, kScriptMs));
    EXPECT_EQ(ask("ECR;0001;GSD;" + t() + ";"),
              gsd("PAGAMENTO\nEUR 12,50\n", "1|4000123412341234"));
    EXPECT_EQ(ask("ECR;0001;CON;" + t() + ";"), withChecksum("ECR;0001;CON;" + t() + ";0;"));
    EXPECT_EQ(ask("ECR;0001;GST;" + t() + ";"), gst(107));
    ssa->releaseHeld();
    EXPECT_TRUE(ssa->waitServed(1, kScriptMs));
    expectScriptDone();
    EXPECT_EQ(ssatest::pendingRows().size(), 1u);
}

}  // namespace
