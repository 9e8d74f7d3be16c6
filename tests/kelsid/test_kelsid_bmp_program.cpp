// The kelsid program with a VERIFONE_VX terminal on the PIN pad emulator and the SSA host
// simulator, driven over port 30000: the BMP record a payment answer announces, or one that
// opens the terminal's transmission, is stored and acknowledged or refused with NAK; a closing
// sends the notifications kept while the host was down and then uploads the stored records
// between their reports, keeping the one the host refused, and a notification the host refused
// is not tried again between the records; a closing without records sends no report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostlink/ssa_pending_rows.h"
#include "kelsid/kelsid_program_run.h"
#include "support/day_log.h"
#include "support/pending_bmp_rows.h"

using namespace kelsidrun;

namespace {

namespace ingenico = pinpadsim::ingenico;
namespace verifone = pinpadsim::verifone;

constexpr char CARD[] = "4000123412341234";
constexpr char PINPAD_LOG[] = "_pinpad.log";
constexpr char NO_CONNECTION[] = "Unable to connect with server";
const std::map<std::string, std::string> VERIFONE = {{"POS", "VERIFONE_VX"}};

std::string recordOf(const std::vector<std::string>& fields, bool wrongCheck = false) {
    verifone::Record record;
    record.fields = fields;
    record.wrongCheck = wrongCheck;
    return verifone::bmpRecord(record);
}

// The terminal's side of a payment from the 'P' frame to the amount answer's ACK.
std::vector<Step> paymentStart() {
    return {Step::expectFrame(), Step::pause(kFirstPollMs),
            Step::sendAck(),     Step::sendFrame(ingenico::amountRequest()),
            Step::expectAck(),   Step::expectFrame(),
            Step::sendAck()};
}

// An approved payment whose answer announces a BMP record, the record sent after the ACK of
// that answer and what the record gets.
std::vector<Step> announcedRecord(const std::string& record, const Step& answer) {
    ingenico::Payment announcing;
    announcing.bmpFlag = '1';
    std::vector<Step> script = paymentStart();
    script.push_back(Step::sendFrame(ingenico::payment(announcing)));
    script.push_back(Step::expectAck());
    script.push_back(Step::sendBytes(record));
    script.push_back(answer);
    return script;
}

// A closing of one acquirer that squares.
std::vector<Step> closingScript() {
    ingenico::Totals closing;
    closing.code = 'C';
    return {Step::expectFrame(), Step::pause(kFirstPollMs), Step::sendAck(),
            Step::sendFrame(ingenico::totals(closing)), Step::expectAck()};
}

class KelsidBmp : public KelsidProgramRun {
  protected:
    void runClosing() {
        ticket = "";
        pad->play(closingScript());
        EXPECT_EQ(ask("ECR;0001;CHI;"), withChecksum("ECR;0001;CHI;0;"));
        EXPECT_EQ(pollStates(), polledTo(109));
        expectScriptDone();
    }
    std::vector<sim::SsaReceived> closingAfterAKeptNotification(const char* keptOutcome);
};

TEST_F(KelsidBmp, ARecordAPaymentAnnouncesIsStoredAndAckedOrRefusedWithNak) {
    const std::string good = recordOf({pinpadsim::kTerminalId, "FIRMA"});
    const std::string quoted = recordOf({pinpadsim::kTerminalId, "D'Annunzio", "'');--"});
    const std::string wrong = recordOf({pinpadsim::kTerminalId, "FIRMA"}, true);
    const struct {
        const char* name;
        std::string record;
        bool stored;
    } cases[] = {{"right check digits", good, true},
                 {"single quotes", quoted, true},
                 {"wrong check digits", wrong, false}};
    for (const auto& c : cases) {
        nextRow();
        pad->play(announcedRecord(c.record, c.stored ? Step::expectAck() : Step::expectNak()));
        start(VERIFONE);
        startPayment();
        EXPECT_EQ(pollStates(), polledTo(105)) << c.name;
        expectScriptDone();
        const std::vector<testsupport::BmpRow> rows = testsupport::bmpRows();
        if (c.stored) {
            ASSERT_EQ(rows.size(), 1u) << c.name;
            EXPECT_EQ(rows[0].text, c.record) << c.name;
            EXPECT_EQ(rows[0].length, static_cast<long>(c.record.size())) << c.name;
        } else {
            EXPECT_TRUE(rows.empty()) << c.name;
        }
    }
}

// The record in place of the payment answer ends the wait for that answer: the record is kept
// and the payment ends without an outcome.
TEST_F(KelsidBmp, ARecordOpeningTheTerminalsTransmissionIsStoredAndAcked) {
    const std::string record = recordOf({pinpadsim::kTerminalId, "FIRMA"});
    std::vector<Step> script = paymentStart();
    script.push_back(Step::sendBytes(record));
    script.push_back(Step::expectAck());
    pad->play(script);
    start(VERIFONE);
    startPayment();
    EXPECT_EQ(pollStates(), polledTo(104));
    EXPECT_EQ(ask("ECR;0001;GNE;" + t() + ";"), gne("009"));
    expectScriptDone();
    EXPECT_EQ(testsupport::bmpTexts(), std::vector<std::string>{record});
}

// Two records stored before and one received during a payment whose notification is kept
// while the host is down; the closing wakes the sender: the closing's notification (stored since
// the sender's last exchange) and the kept one go, then the three records.
const std::string FIRST = recordOf({pinpadsim::kTerminalId, "PRIMO"});
const std::string SECOND = recordOf({pinpadsim::kTerminalId, "SECONDO"});
const std::string THIRD = recordOf({pinpadsim::kTerminalId, "TERZO"});

// A payment while the host is down keeps its notification and stores the record its answer
// announces beside two stored before; then the host is back and the till closes: the closing's
// notification, the kept one (answered keptOutcome), the report, the three records (the second
// refused) and the last report. What the host received, in order.
std::vector<sim::SsaReceived> KelsidBmp::closingAfterAKeptNotification(const char* keptOutcome) {
    testsupport::insertBmpRows({FIRST, SECOND});
    ssa->refuse();
    pad->play(announcedRecord(THIRD, Step::expectAck()));
    start(VERIFONE);
    startPayment();
    EXPECT_EQ(pollStates(), polledTo(105));
    expectScriptDone();
    // The worker stores the record right after the state; the sender finds the host down. The
    // host listens again only once the sender's connect has failed: before it, the sender
    // would deliver the record then and there.
    EXPECT_TRUE(waitFor([] { return ssatest::pendingRows().size() == 1u; }));
    EXPECT_TRUE(waitFor([] { return testsupport::dayLogHas(PINPAD_LOG, NO_CONNECTION); }));
    EXPECT_EQ(testsupport::bmpTexts(), (std::vector<std::string>{FIRST, SECOND, THIRD}));

    ssa->listenAgain();
    for (const char* outcome : {"OK", keptOutcome, "OK", "OK", "KO", "OK", "OK"})
        ssa->push(sim::SsaStep::answer(outcome));
    runClosing();
    constexpr int kExchanges = 7;
    EXPECT_TRUE(ssa->waitServed(kExchanges, kScriptMs));
    return ssa->received();
}

// The notification kept first, then the upload: its report, the records in storing order and
// the last report; the record the host refused stays stored.
void expectKeptThenUpload(const std::vector<sim::SsaReceived>& got) {
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[0].clear.find(CARD), std::string::npos);  // the newer row first
    EXPECT_NE(got[1].clear.find(CARD), std::string::npos);
    EXPECT_EQ(got[2].type, "UPL");
    EXPECT_NE(got[2].clear.find(";NUR;3;" + std::string(pinpadsim::kTerminalId) + ";"),
              std::string::npos);
    EXPECT_EQ(got[3].raw, FIRST);
    EXPECT_EQ(got[4].raw, SECOND);
    EXPECT_EQ(got[5].raw, THIRD);
    EXPECT_EQ(got[6].type, "UPL");
    EXPECT_NE(got[6].clear.find(";UPN;2;" + std::string(pinpadsim::kTerminalId) + ";"),
              std::string::npos);
    for (const sim::SsaReceived& r : got) EXPECT_TRUE(r.checkOk) << r.raw;
    EXPECT_EQ(testsupport::bmpTexts(), std::vector<std::string>{SECOND});
}

TEST_F(KelsidBmp, AClosingSendsTheKeptNotificationThenUploadsTheRecords) {
    expectKeptThenUpload(closingAfterAKeptNotification("OK"));
    EXPECT_TRUE(ssatest::pendingRows().empty());
    EXPECT_TRUE(kelsid->running());
}

// Between the upload's records only the notifications stored since go: one the host refused
// waits for the sender's next try, not before every record.
TEST_F(KelsidBmp, ANotificationTheHostRefusedIsNotTriedAgainBetweenTheUploadsRecords) {
    expectKeptThenUpload(closingAfterAKeptNotification("KO"));
    EXPECT_EQ(ssatest::pendingRows().size(), 1u);
    EXPECT_TRUE(kelsid->running());
}

TEST_F(KelsidBmp, AClosingWithoutRecordsSendsNoReport) {
    start(VERIFONE);
    runClosing();
    ASSERT_TRUE(ssa->waitServed(1, kScriptMs));
    const std::vector<sim::SsaReceived> got = ssa->received();
    ASSERT_EQ(got.size(), 1u);  // the closing's own notification
    EXPECT_NE(got[0].type, "UPL");
}

}  // namespace
