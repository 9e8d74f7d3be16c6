// The SSA host's answers: outcome, company code, card-range file written whole or not at all,
// and the status record that acknowledges it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/RanghiFile.h"
#include "hostlink/SsaServer.h"
#include "hostlink/ssa_log_lines.h"
#include "sim/ssa_host_sim.h"
#include "support/recording_logger.h"
#include "support/test_home.h"

namespace {

using Server::Ssa;
using sim::SsaHostSim;
using sim::SsaStep;
using testsupport::RecordingLogger;

// These are fixed fields of every answer frame the simulator builds; parse uses TYPE's length to
// find where the body starts.
const std::string RUPP = "X000000000002024";
const std::string TYPE = "PEL-!-ZQLV.LIBR";
// This is the card-range file's content before each test; every case that must not save checks
// that the file still holds exactly this.
const std::string OLD_RANGHI = "01:400000-499999:T1\n";

struct Parsed {
    int rc = -1;
    std::string outcome;
    std::string result;
};

class SsaAnswer : public ::testing::Test {
  protected:
    // Each test gets a fresh home directory and a known card-range file, so a save or a failed
    // save shows in the file's content.
    void SetUp() override {
        testsupport::resetHome();
        testsupport::writeFile(RanghiFile::path(), OLD_RANGHI);
    }

    // Parses the answer with the given body as the link does after deciphering it.
    Parsed parse(const std::string& body, bool badCheck = false) {
        // The simulator builds the whole frame, with a wrong check value when badCheck is set. The
        // deciphered text passed alongside is the frame's first TYPE.size() + 22 bytes followed by
        // the body.
        std::string frame = SsaHostSim::buildAnswer(TYPE, RUPP, body, badCheck);
        std::string text = frame.substr(0, TYPE.size() + 22) + body;
        std::vector<char> t(text.begin(), text.end()), f(frame.begin(), frame.end());
        // The text is NUL-terminated, while the length passed leaves the terminator out.
        t.push_back('\0');
        // This is two letters and a terminator, zero-filled so that an answer with no outcome
        // reads back as empty.
        char outcome[3] = {0};
        std::vector<char> result(2048, 0);
        // The seed lets the table tell a parse that wrote nothing apart from one that wrote an
        // empty string.
        std::strcpy(result.data(), "untouched");
        Parsed p;
        p.rc = ssa->ParseMsgIn(t.data(), static_cast<int>(text.size()), f.data(),
                               static_cast<int>(f.size()), outcome, result.data());
        p.outcome = outcome;
        p.result = result.data();
        return p;
    }

    std::shared_ptr<RecordingLogger> log = std::make_shared<RecordingLogger>();
    // The one test that connects passes the simulator's address and port to ConnettiHost itself.
    std::unique_ptr<Ssa> ssa{new Ssa(1, "127.0.0.1", "2024", log)};
};

TEST_F(SsaAnswer, OutcomeAndPayloadTable) {
    struct Case {
        std::string body;
        int rc;
        const char* outcome;
        const char* result;
    };
    // Only an OK outcome gives rc 1, and the first two letters are taken, so "OKAY" counts as OK,
    // while lower case or an empty field leaves the outcome empty. A company code is cut to two
    // characters ("123" gives "12"), and the key must match in case and length. No case touches
    // the file on disk.
    const std::vector<Case> cases = {
        {"OK;x;y;;;", 1, "OK", "untouched"},
        {"KO;x;y;;;", 0, "KO", "untouched"},
        {"OKAY;x;y;;;", 1, "OK", "untouched"},
        {"ok;x;y;;;", 0, "", "untouched"},
        {";x;y;;;", 0, "", "untouched"},
        {"OK;x;y;RANGHI_CODE;05;", 1, "OK", "05"},
        {"KO;x;y;RANGHI_CODE;123;", 0, "KO", "12"},
        {"OK;x;y;RANGHI_CODEX;05;", 1, "OK", "untouched"},
        {"OK;x;y;ranghi_file;01:1-2:T;", 1, "OK", "untouched"},
        {"OK;x;y;RANGHI_FILE;;", 1, "OK", ""},
        {"", 0, "", "untouched"},
    };
    for (const Case& c : cases) {
        log->clear();
        Parsed p = parse(c.body);
        EXPECT_EQ(p.rc, c.rc) << c.body;
        EXPECT_EQ(p.outcome, c.outcome) << c.body;
        EXPECT_EQ(p.result, c.result) << c.body;
        EXPECT_EQ(testsupport::readFile(RanghiFile::path()), OLD_RANGHI) << c.body;
    }
    log->clear();
    parse("OK;x;y;;;");
    EXPECT_TRUE(
        ssatest::hasLine(*log, 'I', "[SsaServer] [ParseMsgIn] Notify Operazione Eseguita OK"));
    parse("KO;x;y;;;");
    EXPECT_TRUE(ssatest::hasLine(*log, 'W', "Notify Operazione Non Eseguita"));
    // An outcome that is not recognised logs nothing at all.
    log->clear();
    parse("ok;x;y;;;");
    EXPECT_TRUE(log->lines().empty());
}

// The card-range file is written byte for byte and acknowledged with the 28-byte status
// record on the connection of the answer, whatever the outcome.
TEST_F(SsaAnswer, CardRangeFileIsSavedAndAcknowledged) {
    // This host reads no request and sends nothing; it only waits for the status record the link
    // sends back after saving, on the connection ConnettiHost opens before the parse.
    SsaHostSim host;
    SsaStep step;
    step.readRequest = false;
    step.silent = true;
    step.expectStatus = true;
    host.push(step);
    ASSERT_TRUE(ssa->ConnettiHost(2000, "127.0.0.1", static_cast<int>(host.port())));
    const std::string file = "01:400000-499999:T1\r\n05:510000-559999:T2";
    // A KO outcome still saves and acknowledges the file: rc stays 0, while the file and the
    // result hold the text with its inner CR LF unchanged.
    Parsed p = parse("KO;x;y;RANGHI_FILE;" + file + ";");
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.outcome, "KO");
    EXPECT_EQ(p.result, file);
    EXPECT_EQ(testsupport::readFile(RanghiFile::path()), file);
    ASSERT_TRUE(host.waitServed(1, 5000));
    ASSERT_EQ(host.statusRecords().size(), 1u);
    EXPECT_EQ(host.statusRecords()[0], "SSA;X000000000009999;004;OK;");
    // The length is checked apart from the text, so a padded or trimmed record fails too.
    EXPECT_EQ(host.statusRecords()[0].size(), 28u);
    EXPECT_TRUE(ssatest::hasLine(*log, 'I',
                                 "[SsaServer] [SaveRanghiData] Saving RanghiData to File. "
                                 "path is " +
                                     RanghiFile::path()));
}

TEST_F(SsaAnswer, CardRangeTextThatDidNotFitIsNotSaved) {
    // At 600 bytes the text is more than the result takes: 511 characters are handed over, and the
    // cut text is never written.
    const std::string file(600, '7');
    Parsed p = parse("OK;x;y;RANGHI_FILE;" + file + ";");
    EXPECT_EQ(p.rc, 1);
    EXPECT_EQ(p.result, file.substr(0, 511));
    EXPECT_EQ(testsupport::readFile(RanghiFile::path()), OLD_RANGHI);
    EXPECT_TRUE(log->has('E', "Card-range file not saved"));
}

TEST_F(SsaAnswer, BadCheckValueLogsAndKeepsTheCardRanges) {
    // A wrong check value still returns the outcome and rc, but keeps the old file.
    Parsed p = parse("OK;x;y;RANGHI_FILE;09:1-9:T9;", true);
    EXPECT_EQ(p.rc, 1);
    EXPECT_EQ(p.outcome, "OK");
    EXPECT_EQ(testsupport::readFile(RanghiFile::path()), OLD_RANGHI);
    EXPECT_TRUE(log->has('E', "ERROR CALCOLO MAC: Received: "));
    EXPECT_TRUE(log->has('E', "Card-range file not saved"));
    // A company code is still handed over.
    log->clear();
    // After clear, a count of one shows the error is logged once per parse.
    p = parse("OK;x;y;RANGHI_CODE;07;", true);
    EXPECT_EQ(p.result, "07");
    EXPECT_EQ(log->count('E', "ERROR CALCOLO MAC: Received: "), 1);
}

TEST_F(SsaAnswer, FailedWriteLeavesTheOldFile) {
    // A directory where the temporary file would go: the write cannot happen.
    const std::string temporary = RanghiFile::path() + "." + std::to_string(::getpid()) + ".tmp";
    ASSERT_EQ(::mkdir(temporary.c_str(), 0755), 0);
    char text[] = "02:1-2:T2";
    // A return of 0 with the old content intact shows that the file is only replaced through the
    // temporary file.
    EXPECT_EQ(ssa->SaveRanghiData(text), 0);
    EXPECT_EQ(testsupport::readFile(RanghiFile::path()), OLD_RANGHI);
    EXPECT_TRUE(ssatest::hasLine(*log, 'E',
                                 "Unable to open the file to write the ranghi Msg, check the log"));
    ::rmdir(temporary.c_str());
    // Once the directory is gone the same call succeeds, replaces the file and leaves no temporary
    // behind.
    EXPECT_EQ(ssa->SaveRanghiData(text), 1);
    EXPECT_EQ(testsupport::readFile(RanghiFile::path()), "02:1-2:T2");
    EXPECT_FALSE(testsupport::fileExists(temporary));
}

}  // namespace
