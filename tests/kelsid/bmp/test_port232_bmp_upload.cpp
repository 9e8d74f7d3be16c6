// The upload run of the stored BMP records against the SSA host simulator: the report of the
// rows found, each record in ID order and the report of the records accepted, each on a
// connection of its own; a row leaves the table right after the host accepted it, and nobody
// holds the database while the host is waited for; an empty table sends nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/BoundedCopy.h"
#include "config/RanghiFile.h"
#include "db/PendingRows.h"
#include "db/PendingTables.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/TerminalOperations.h"
#include "kelsid/setup/TerminalOutcome.h"
#include "sim/pinpad_answers.h"
#include "sim/ssa_host_sim.h"
#include "support/pending_bmp_rows.h"
#include "support/pinpad_driver_setup.h"

namespace {

using sim::SsaHostSim;
using sim::SsaStep;
using testsupport::bmpTexts;
using testsupport::insertBmpRows;

const std::string RUPP = "X000000000002024";  // the reports' identifier, of VERSSION_SSA 2024
constexpr char TERMID[] = "12345678";
constexpr int kServedMs = 10000;
constexpr int kShortBusyMs = 100;

// A report as the host must receive it: its length written over the placeholder and the check
// digits of everything before them.
std::string report(const std::string& kind, int count, const std::string& termid) {
    std::string text =
        "UPL;" + RUPP + ";***;" + kind + ";" + std::to_string(count) + ";" + termid + ";";
    char length[8];
    std::snprintf(length, sizeof length, "%03zu", text.size() + 2);
    text.replace(text.find("***"), 3, length);
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02d", SsaHostSim::mac(text));
    return text + digits;
}

// n records of the terminal, told apart by their body.
std::vector<std::string> records(int n, const std::string& termid = TERMID) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) {
        pinpadsim::verifone::Record record;
        record.fields = {termid, "FIRMA", "REC" + std::to_string(i)};
        out.push_back(pinpadsim::verifone::bmpRecord(record));
    }
    return out;
}

// An answer to a record whose body is no whole number of cipher blocks.
std::string undecipherable() {
    std::string text = "SIG;" + std::string(pinpadsim::verifone::kRecordIdentifier) + ";032;ABCDE";
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02d", SsaHostSim::mac(text));
    return text + digits;
}

class Port232BmpUpload : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        testsupport::useTerminalType(TerminalType::VERIFONE_VX);
        copyText(VERSSION_SSA, sizeof VERSSION_SSA, "2024");
        copyText(IP_SSA_SERVER, sizeof IP_SSA_SERVER, "127.0.0.1");
        PORT_SSA_SERVER = static_cast<int>(host.port());
        SSA_NOTIFICATIONS = 1;
        testsupport::writeFile(testsupport::homeFile("_termid.txt"), TERMID);
        driver = std::make_unique<Port232>();
    }
    void TearDown() override { SSA_NOTIFICATIONS = 0; }

    // The frames the host received, as sent.
    std::vector<std::string> sent() const {
        std::vector<std::string> raw;
        for (const sim::SsaReceived& r : host.received()) raw.push_back(r.raw);
        return raw;
    }

    testsupport::PinpadLogCapture log;
    SsaHostSim host;
    std::unique_ptr<Port232> driver;
};

TEST_F(Port232BmpUpload, ThreeRecordsBetweenTheirReportsAndOnlyTheAcceptedOnesLeave) {
    const std::vector<std::string> stored = records(3);
    insertBmpRows(stored);
    for (const char* outcome : {"OK", "OK", "KO", "OK", "OK"}) host.push(SsaStep::answer(outcome));
    EXPECT_EQ(driver->SendFailBMPMsg(), 1);
    ASSERT_TRUE(host.waitServed(5, kServedMs));
    EXPECT_EQ(sent(), (std::vector<std::string>{report("NUR", 3, TERMID), stored[0], stored[1],
                                                stored[2], report("UPN", 2, TERMID)}));
    for (const sim::SsaReceived& r : host.received()) {
        EXPECT_TRUE(r.complete && r.checkOk) << r.raw;
    }
    EXPECT_EQ(host.connections(), 5);
    // The report of a one-digit count and an 8-character terminal id is 42 bytes long.
    EXPECT_EQ(sent()[0].size(), 42u);
    EXPECT_EQ(sent()[0].substr(21, 3), "042");
    EXPECT_EQ(bmpTexts(), std::vector<std::string>{stored[1]});
}

TEST_F(Port232BmpUpload, ARecordLeavesOnlyWhenTheHostAnsweredOk) {
    const std::string record = records(1)[0];
    const struct {
        const char* name;
        SsaStep answer;
        bool deleted;
    } cases[] = {
        {"OK", SsaStep::answer("OK"), true},
        {"OK with wrong check digits",
         [] {
             SsaStep s = SsaStep::answer("OK");
             s.badCheck = true;
             return s;
         }(),
         true},
        {"KO", SsaStep::answer("KO"), false},
        {"another outcome", SsaStep::answer("NO"), false},
        {"not deciphered", SsaStep::rawAnswer(undecipherable()), false},
        {"cut short", SsaStep::closeMidAnswer(), false},
        {"under the link key",
         [] {
             SsaStep s = SsaStep::answer("OK");
             s.answerKeyHex = "0000000000000000";
             return s;
         }(),
         false},
    };
    int served = 0;
    for (const auto& c : cases) {
        testsupport::resetHome();
        testsupport::writeFile(testsupport::homeFile("_termid.txt"), TERMID);
        insertBmpRows({record});
        host.push(SsaStep::answer("OK"));
        host.push(c.answer);
        host.push(SsaStep::answer("OK"));
        EXPECT_EQ(driver->SendFailBMPMsg(), 1) << c.name;
        served += 3;
        ASSERT_TRUE(host.waitServed(served, kServedMs)) << c.name;
        EXPECT_EQ(host.received().back().raw, report("UPN", c.deleted ? 1 : 0, TERMID)) << c.name;
        EXPECT_EQ(bmpTexts().empty(), c.deleted) << c.name;
    }
}

TEST_F(Port232BmpUpload, NothingIsSentWithoutRowsOrWithNotificationsOff) {
    // No table at all: the run ends on the database error.
    EXPECT_EQ(driver->SendFailBMPMsg(), 0);
    EXPECT_TRUE(log.lines().has('E', "Exception in SendFailBMPMsg - Error Code: "));
    // An empty table.
    ASSERT_TRUE(PendingTables::create(nullptr));
    EXPECT_EQ(driver->SendFailBMPMsg(), 1);
    // Rows, but notifications off.
    insertBmpRows(records(2));
    SSA_NOTIFICATIONS = 0;
    EXPECT_EQ(driver->SendFailBMPMsg(), 0);
    EXPECT_TRUE(log.lines().has('I', "SSA_NOTIFICATIONS is disabled. Skipping SendFailBMPMsg.."));
    EXPECT_EQ(bmpTexts().size(), 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(host.connections(), 0);
}

TEST_F(Port232BmpUpload, AnUnreachableHostKeepsEveryRow) {
    const std::vector<std::string> stored = records(2);
    insertBmpRows(stored);
    host.refuse();
    EXPECT_EQ(driver->SendFailBMPMsg(), 1);
    EXPECT_EQ(bmpTexts(), stored);
    EXPECT_TRUE(log.lines().has(
        'E', "Unable to connect with server 127.0.0.1:" + std::to_string(host.port())));
}

TEST_F(Port232BmpUpload, WithoutTheTermidFileTheReportsCarryTheFirstRecordsTerminalId) {
    std::remove(testsupport::homeFile("_termid.txt").c_str());
    const std::vector<std::string> stored = records(1, "87654321");
    insertBmpRows(stored);
    EXPECT_EQ(driver->SendFailBMPMsg(), 1);
    ASSERT_TRUE(host.waitServed(3, kServedMs));
    EXPECT_EQ(sent(), (std::vector<std::string>{report("NUR", 1, "87654321"), stored[0],
                                                report("UPN", 1, "87654321")}));
}

// A refused answer that carries a card-range file still replaces Ranghi.ini during the run.
TEST_F(Port232BmpUpload, ACardRangeFileInTheAnswerToARecordReplacesRanghiIni) {
    const std::string ranges = "07:400000-499999:T1\n";
    insertBmpRows(records(1));
    host.push(SsaStep::answer("OK"));
    SsaStep withFile = SsaStep::answer("KO", "RANGHI_FILE", ranges);
    withFile.expectStatus = true;
    host.push(withFile);
    EXPECT_EQ(driver->SendFailBMPMsg(), 1);
    ASSERT_TRUE(host.waitServed(3, kServedMs));
    EXPECT_EQ(testsupport::readFile(RanghiFile::path()), ranges);
    EXPECT_EQ(host.statusRecords(), std::vector<std::string>{"SSA;" + RUPP + ";004;OK;"});
    EXPECT_EQ(bmpTexts().size(), 1u);
}

// While the host is waited for the database is free: a record stored meanwhile lands in the
// table and stays for the next run; each accepted row is deleted on its own answer, before the
// host has answered the record after it.
TEST_F(Port232BmpUpload, TheDatabaseIsFreeDuringTheUploadAndEachAcceptedRowLeavesOnItsAnswer) {
    const std::vector<std::string> stored = records(3);
    insertBmpRows(stored);
    for (int i = 0; i < 3; ++i) host.push(SsaStep::answer("OK"));  // the report, records 1 and 2
    SsaStep held = SsaStep::answer("OK");
    held.held = true;
    host.push(held);  // record 3
    std::thread run([this] { driver->SendFailBMPMsg(); });
    ASSERT_TRUE(host.waitHolding(kServedMs));
    EXPECT_EQ(bmpTexts(), std::vector<std::string>{stored[2]});
    EXPECT_TRUE(PendingRows::store(PendingRows::BMP, "NEW", kShortBusyMs).ok);
    host.release();
    run.join();
    EXPECT_EQ(bmpTexts(), std::vector<std::string>{"NEW"});
    EXPECT_EQ(host.received().back().raw, report("UPN", 3, TERMID));
}

}  // namespace
